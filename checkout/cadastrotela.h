#pragma once
// The customer identification screen's behaviour, without Qt: the search
// of a person on the back office by code or by CPF/CNPJ, the form of a new
// or known customer, its registration and the identification of the sale.
// The Qt frame (tframecadastro.h) shows what this class holds and forwards
// the keys.
#include <cstdint>
#include <string>

#include "records/retag_pessoa.h"
#include "platform/status.h"

namespace pdv {

class TConsultasRetaguarda;
class TVendaTela;

// An address the program may hand to the desktop's browser: http or https
// with something after the scheme, never a local file or another program's
// scheme.
bool EnderecoWeb(const std::string& url);

// What the customer screen asks of the frame and of the main window.
class IVisorCadastro {
public:
    virtual ~IVisorCadastro() = default;
    virtual void Atualiza() {}
    virtual void ProcessaEventos() {}
    virtual void Cursor(bool /*ocupado*/) {}
    // Focus: 0 code, 1 CPF/CNPJ, 2 name, 3 e-mail, 4 phone, 5 the save button.
    virtual void Foca(int /*campo*/) {}
    // Shows the sale page with its entry field enabled and focused.
    virtual void VoltaParaVenda() {}
    // Opens an address in the desktop's browser.
    virtual void AbreEndereco(const std::string& /*url*/) {}
    virtual void GravaLog(const std::string& /*linha*/) {}
};

class TCadastroTela {
public:
    enum Campo { kCodigo = 0, kCpfCnpj, kNome, kEmail, kTelefone, kSalvar };

    TCadastroTela(TConsultasRetaguarda& retaguarda, TRetagPessoa& pessoa, TVendaTela& venda, IVisorCadastro& visor);

    void InicializaTela();
    void MostraPessoa(std::int64_t idPessoa, const std::string& documento);
    void BuscaPessoa(const std::string& texto, bool porDocumento, bool ehCnpj);
    Status GravaPessoa();
    void MostraMensagem(const std::string& texto);
    void HabilitaEdicao();
    void LimpaCampos();
    void AlternaCampoBusca();

    // ENTER in the code and in the CPF/CNPJ fields.
    void CodigoConfirmado();
    void CpfCnpjConfirmado();
    // A change typed in name, e-mail, phone or CPF/CNPJ.
    void CampoAlterado() { Alterado = true; }
    void Salvar();  // "Identificar Cupom"
    void Corrigir();  // the person's page of the back office's web application

    // Base addresses of the back office's web application (settings).
    std::string UrlWebProducao, UrlWebTeste;
    bool Producao = false;  // the login's environment

    // ---- What the frame shows ----
    struct TEdit {
        std::string texto;
        bool habilitado = false;
    };
    TEdit CodPessoa, CpfCnpj, NomeRazao, Email, Telefone;
    bool SalvarHabilitado = false;
    bool CorrigirHabilitado = false;
    std::string Mensagem;
    bool MensagemVermelha = false;
    std::string Documento;  // the last searched CPF/CNPJ, zero-padded
    bool Alterado = false;

    // The CPF/CNPJ of a person as it is shown: a company's (or a number
    // whose check digits only hold as a CNPJ) with its 14 digits, leading
    // zeros included, so it is searched again as a CNPJ; a CPF as a plain
    // number.
    static std::string TextoDocumento(const TRetagDadosPessoa& pessoa);

private:
    TConsultasRetaguarda& retaguarda_;
    TRetagPessoa& pessoa_;
    TVendaTela& venda_;
    IVisorCadastro& visor_;
};

}  // namespace pdv
