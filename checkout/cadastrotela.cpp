#include "checkout/cadastrotela.h"

#include "backoffice/dadospessoais.h"
#include "backoffice/consultasretaguarda.h"
#include "checkout/duranteoperacao.h"
#include "checkout/vendatela.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

constexpr std::int64_t kMaiorCpf = 99999999999LL;  // 11 digits

std::string Preenche(std::int64_t numero, int digitos) {
    return Format("%.*lld", digitos, static_cast<long long>(numero));
}

}  // namespace

bool EnderecoWeb(const std::string& url) {
    const std::string u = LowerCase(Trim(url));
    return (StartsWith(u, "http://") && u.size() > 7) || (StartsWith(u, "https://") && u.size() > 8);
}

TCadastroTela::TCadastroTela(TConsultasRetaguarda& retaguarda, TRetagPessoa& pessoa, TVendaTela& venda,
                             IVisorCadastro& visor)
    : retaguarda_(retaguarda), pessoa_(pessoa), venda_(venda), visor_(visor) {}

void TCadastroTela::InicializaTela() {
    visor_.GravaLog(" * CADASTRO");
    Alterado = false;
}

std::string TCadastroTela::TextoDocumento(const TRetagDadosPessoa& pessoa) {
    const std::int64_t numero = pessoa.cpf_cnpj;
    if (numero <= 0)
        return std::to_string(numero);
    if (numero > kMaiorCpf)
        return Preenche(numero, 14);
    // Up to 11 digits: a CPF, or a CNPJ that begins with three or more zeros.
    // Shown without its zeros it would be searched as a CPF.
    const bool cnpj =
        pessoa.pjuridica || (!ValidarCPF(Preenche(numero, 11)).empty() && ValidarCNPJ(Preenche(numero, 14)).empty());
    return cnpj ? Preenche(numero, 14) : std::to_string(numero);
}

void TCadastroTela::MostraMensagem(const std::string& texto) {
    Mensagem = texto;
    MensagemVermelha = texto.compare(0, 4, "ERRO") == 0;
    visor_.Atualiza();
}

void TCadastroTela::LimpaCampos() {
    for (TEdit* e : {&CodPessoa, &CpfCnpj, &NomeRazao, &Email, &Telefone})
        e->texto.clear();
}

void TCadastroTela::HabilitaEdicao() {
    for (TEdit* e : {&CpfCnpj, &NomeRazao, &Email, &Telefone})
        e->habilitado = true;
    SalvarHabilitado = true;
    CorrigirHabilitado = true;
    visor_.Atualiza();
    if (Trim(NomeRazao.texto).empty())
        visor_.Foca(kNome);
    else if (Trim(Email.texto).empty())
        visor_.Foca(kEmail);
    else if (Trim(Telefone.texto).empty())
        visor_.Foca(kTelefone);
    else
        visor_.Foca(kSalvar);
}

void TCadastroTela::MostraPessoa(std::int64_t idPessoa, const std::string& documento) {
    // The form shows the customer asked for, never merely the last one
    // searched here: the sale screen's own, or, when the sale carries one
    // it does not show (a sale reopened while the back office was out of
    // reach), the back office's record of it, searched by its code.
    if (idPessoa > 0 && pessoa_.pessoa.id_pessoa != idPessoa) {
        if (venda_.PessoaIdentificada.pessoa.id_pessoa == idPessoa) {
            pessoa_.pessoa = venda_.PessoaIdentificada.pessoa;
        } else {
            pessoa_.Limpa();
            MostraPessoa(-1, documento);
            CodPessoa.texto = std::to_string(idPessoa);
            BuscaPessoa(CodPessoa.texto, false, false);
            return;
        }
    }
    // A sale without a customer (-1, or 0 for a document not registered)
    // opens an empty form: never the last customer's, with its "ID PESSOA".
    if (idPessoa > 0) {
        const TRetagDadosPessoa& p = pessoa_.pessoa;
        MostraMensagem("ID PESSOA = " + std::to_string(p.id_pessoa));
        CodPessoa.habilitado = false;
        CodPessoa.texto = std::to_string(p.id_pessoa);
        NomeRazao.texto = p.xnome;
        CpfCnpj.texto = TextoDocumento(p);
        Email.texto = p.email;
        Telefone.texto = p.telef_com;
        Alterado = false;
        HabilitaEdicao();
        return;
    }
    LimpaCampos();
    for (TEdit* e : {&NomeRazao, &Email, &Telefone, &CodPessoa})
        e->habilitado = false;
    SalvarHabilitado = false;
    CorrigirHabilitado = false;
    MostraMensagem("Digite o CPF ou CNPJ e pressione ENTER");
    CpfCnpj.habilitado = true;
    if (!documento.empty())
        CpfCnpj.texto = documento;
    Alterado = false;  // filled by the program, not typed
    visor_.Atualiza();
    visor_.Foca(kCpfCnpj);
}

void TCadastroTela::BuscaPessoa(const std::string& texto, bool porDocumento, bool ehCnpj) {
    std::int64_t numero = 0;
    if (!TryStrToInt64(texto, numero) || numero < 0) {
        MostraMensagem("ERRO: Código inválido");
        return;
    }
    Documento.clear();
    if (porDocumento) {
        Documento = Preenche(numero, ehCnpj ? 14 : 11);
        const std::string erro = ehCnpj ? ValidarCNPJ(Documento) : ValidarCPF(Documento);
        if (!erro.empty()) {
            MostraMensagem("ERRO: " + erro);
            return;
        }
    }
    visor_.Cursor(true);
    visor_.ProcessaEventos();
    const Status resposta = retaguarda_.WS_Pessoa_Get(nullptr, pessoa_, numero, porDocumento);
    visor_.GravaLog(Format("WS_Pessoa_Get (%s,%s) = %s",
                           porDocumento ? MascaraDado(Documento).c_str() : std::to_string(numero).c_str(),
                           porDocumento ? "True" : "False", resposta.text().c_str()));
    MostraMensagem(resposta.text());
    visor_.Cursor(false);
    if (resposta.ok()) {
        MostraPessoa(pessoa_.pessoa.id_pessoa, Documento);
        return;
    }
    if (!porDocumento)
        return;
    // Not registered (or the back office out of reach): a new customer.
    pessoa_.Limpa();
    pessoa_.pessoa.cpf_cnpj = 0;
    venda_.IdentificaPessoa(pessoa_.pessoa, {});
    LimpaCampos();
    CodPessoa.texto = "NOVO";
    CpfCnpj.texto = Documento;
    Alterado = false;
    HabilitaEdicao();
}

Status TCadastroTela::GravaPessoa() {
    Status resposta;
    {
        const TDuranteOperacao salvar(SalvarHabilitado, false);
        visor_.Cursor(true);
        visor_.ProcessaEventos();
        const std::string documento = Trim(CpfCnpj.texto);
        const bool juridica = documento.size() > 11;
        std::int64_t numero = 0;
        if (!TryStrToInt64(documento, numero))
            numero = 0;
        std::string nome = Trim(NomeRazao.texto);
        if (nome.empty()) {
            const std::string email = Trim(Email.texto);
            const auto arroba = email.find('@');
            // The at sign as the fourth character or later: the part before it.
            nome = arroba != std::string::npos && arroba >= 3 ? UpperCase(email.substr(0, arroba)) : "CONSUMIDOR";
        }
        resposta = retaguarda_.WS_Pessoa_Post(pessoa_.pessoa.id_pessoa, nome, Email.texto, Telefone.texto, numero,
                                              juridica, pessoa_);
        visor_.GravaLog("WS_Pessoa_Post() = " + resposta.text());
        MostraMensagem(resposta.text());
        visor_.Cursor(false);
    }
    visor_.Atualiza();
    visor_.ProcessaEventos();
    return resposta;
}

void TCadastroTela::Salvar() {
    if (Alterado) {
        const Status status = GravaPessoa();
        if (!status.ok()) {
            MostraMensagem(status.text());
            return;
        }
    }
    const std::string documento = Documento;
    MostraPessoa(pessoa_.pessoa.id_pessoa, documento);
    venda_.IdentificaPessoa(pessoa_.pessoa, documento);
    venda_.IdentificaCupom();
    visor_.VoltaParaVenda();
}

void TCadastroTela::Corrigir() {
    const std::string base = Producao ? UrlWebProducao : UrlWebTeste;
    const std::string url = base + Format("/#/persons/%d", pessoa_.pessoa.id_pessoa);
    visor_.GravaLog("OpenURL() = " + url);
    if (EnderecoWeb(url))
        visor_.AbreEndereco(url);
}

void TCadastroTela::AlternaCampoBusca() {
    if (SalvarHabilitado)
        return;
    if (CodPessoa.habilitado) {
        CodPessoa.habilitado = false;
        CpfCnpj.habilitado = true;
        visor_.Atualiza();
        visor_.Foca(kCpfCnpj);
    } else {
        CpfCnpj.habilitado = false;
        CodPessoa.habilitado = true;
        visor_.Atualiza();
        visor_.Foca(kCodigo);
    }
    visor_.ProcessaEventos();
}

void TCadastroTela::CodigoConfirmado() { BuscaPessoa(Trim(CodPessoa.texto), false, false); }

void TCadastroTela::CpfCnpjConfirmado() {
    // A CPF or CNPJ is written with its dots, dash and slash as often as
    // without (529.982.247-25, 11.222.333/0001-81): those go, anything else
    // stays and is refused as a code.
    std::string texto;
    for (const char c : Trim(CpfCnpj.texto))
        if (c != '.' && c != '-' && c != '/' && c != ' ')
            texto += c;
    BuscaPessoa(texto, true, texto.size() > 11);
}

}  // namespace pdv
