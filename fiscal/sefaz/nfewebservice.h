#pragma once
// What every NF-e SEFAZ service shares (component status, the service's
// layout in the services list, the version text, the SOAP header rule),
// and the service-status query.

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/sefaz/configuracoesnfe.h"
#include "fiscal/sefaz/consstatserv.h"
#include "fiscal/sefaz/dfewebservice.h"

namespace pdv {

// The state whose authoriser answers: the contingency authoriser of SVC-AN /
// SVC-RS when the configured emission form is one of them, else uf.
std::string UFDoAutorizador(const TConfiguracoesNFe& conf, const std::string& uf);

// The address and names of the layout's service in the component's services
// list, by the configured model, state (or the contingency authoriser of
// SVC-AN / SVC-RS), environment and layout version; versao takes the
// version found.
void BuscarServicoNFePorLayout(TVIRiDFe& componente, const TConfiguracoesNFe& conf, TLayOut layout, double& versao,
                               std::string& url, std::string& servico, std::string& soapAction);

class TNFeWebService : public TDFeWebService {
public:
    explicit TNFeWebService(TVIRiDFe* owner);

    TStatusVIRiNFe Status = stIdle;
    TLayOut Layout = LayNfeStatusServico;
    TConfiguracoesNFe* ConfiguracoesNFe = nullptr;

    std::string NomeClasse() const override { return "TNFeWebService"; }

    // The model of an access key (characters 21 and 22), else the configured one.
    TpcnModeloDF ModeloDaChave(const std::string& chave) const;

protected:
    void InicializarServico() override;
    void FinalizarServico() override;
    void DefinirURL() override;
    std::string GerarVersaoDadosSoap() override;
    void Limpar() override;

    // The address and names of the layout's service in the services list,
    // by the configured model, state (or contingency authoriser),
    // environment and layout version.
    void BuscarServicoPorLayout(TLayOut layout, double& versao, std::string& url, std::string& servico,
                                std::string& soapAction);
    std::string ObterVersaoServico(TLayOut layout);
    // URL, Servico, SoapAction and VersaoServico from the services list for
    // the model, state, environment and layout at the layout version given.
    void DefinirURLDoIni(TpcnModeloDF modelo, const std::string& uf, TpcnTipoAmbiente ambiente, TLayOut layout,
                         TpcnVersaoDF versao);
    // The header element's name as it was before the call.
    const std::string& CabecalhoSalvo() const { return cabecalhoSalvo_; }
    // The component status set when a call ends.
    virtual TStatusVIRiNFe StatusAoEncerrar() const { return stIdle; }

private:
    TSSLType sslTypeSalvo_ = LT_TLSv1_2;
    std::string cabecalhoSalvo_;
    bool emServico_ = false;
};

class TNFeStatusServico : public TNFeWebService {
public:
    explicit TNFeStatusServico(TVIRiDFe* owner);

    std::string NomeClasse() const override { return "TNFeStatusServico"; }

    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::int32_t cUF = 0;
    DateTime dhRecbto;
    std::int32_t TMed = 0;
    DateTime dhRetorno;
    std::string xObs;

protected:
    void Limpar() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool RespostaEmArvore() const override { return true; }
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string MontarMensagemErro(const std::exception& e) override;
};

}  // namespace pdv
