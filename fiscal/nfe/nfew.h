#pragma once
// Writer of an NF-e (model 55) or NFC-e (model 65) in the national XML
// layout, versions 2.00 to 4.00. It builds the access key, writes the
// document frame (with nfeProc and protNFe when the document carries its
// authorisation protocol), every group of infNFe, infNFeSupl and the
// Signature element, through a TGerador. Bad contents never raise: each
// broken rule is an alert line of Gerador.ListaDeAlertas, and GeraXmlNFe
// returns true only when there is none.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/servicosschemas.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/pcnnfe.h"

namespace pdv {

// When the Signature element is written.
enum TpcnTagAssinatura : std::uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };

// When the fields of rejections 938 and 906 are forced out.
enum TForcarGeracaoTag : std::uint8_t { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };

// Writes the Signature element of a document from its signature values
// (URI already set to "#NFe" + key). Supplied by the signing module.
class TGeradorAssinatura {
public:
    virtual ~TGeradorAssinatura() = default;
    virtual std::string GeraAssinatura(const TSignature& assinatura, bool identarXML) = 0;
};

class TNFeW {
public:
    // The writer's own options (the generator's are TGeradorOpcoes).
    class TGeradorOpcoes {
    public:
        bool GerarTagIPIparaNaoTributado() const { return true; }
        bool GerarTXTSimultaneamente = false;
        bool NormatizarMunicipios = false;
        TpcnTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
        std::string PathArquivoMunicipios;
        bool ValidarInscricoes() const { return false; }
        bool ValidarListaServicos() const { return false; }
        bool CamposFatObrigatorios = true;
        TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
        TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;
    };

    explicit TNFeW(TNFe& nfe);

    TGerador Gerador;
    TNFe& NFe;
    TGeradorOpcoes Opcoes;
    std::int32_t IdCSRT = 0;
    std::string CSRT;
    TpcnVersaoDF VersaoDF = ve400;
    TpcnModeloDF ModeloDF = moNFCe;
    TpcnTipoAmbiente tpAmb = taProducao;
    TpcnTipoEmissao tpEmis = teNormal;
    // Writer of the Signature element; needed only when one is written.
    TGeradorAssinatura* GeradorAssinatura = nullptr;

    bool GeraXmlNFe();
    // Writes again only what follows infNFe (infNFeSupl, the signature, the
    // closing tags) in the text of the last GeraXmlNFe, whose infNFe stays as
    // it was written: for a model changed only there. False, with nothing
    // done, when that text is not at hand (another text written since, a
    // protocol added or dropped, or the TXT form written beside it).
    bool GeraXmlNFeAposInfNFe();
    std::string ObtemNomeArquivo() const;

    // NF-e namespace.
    static constexpr std::string_view kNamespace = "http://www.portalfiscal.inf.br/nfe";

private:
    // What follows infNFe, and the end of the text.
    bool GeraAposInfNFe(bool comProtocolo);
    // Where the last GeraXmlNFe closed infNFe, with the writer's state there.
    struct FimInfNFe {
        std::size_t tamanho = 0;
        std::size_t alertas = 0;
        std::string tagNivel;
        std::int32_t nivel = 0;
        bool comProtocolo = false;
        bool valido = false;
    };
    FimInfNFe fimInfNFe_;

    // Frame and header groups.
    void GeraInfNFe();
    void GeraIde();
    void GeraNFref();
    void GeraRefNFe(int i);
    void GeraRefNF(int i);
    void GeraRefNFP(int i);
    void GeraRefCTe(int i);
    void GeraRefECF(int i);
    void GeraEmit();
    void GeraEnderEmit();
    void GeraAvulsa();
    void GeraDest();
    void GeraEnderDest(std::string& UF);
    void GeraRetirada();
    void GeraEntrega();
    void GeraAutXML();
    void AjustaMunicipio(std::string& xUF, std::string& xMun, std::int32_t& cMun, std::int32_t cPais,
                         const std::string& UF, const std::string& Mun, std::int32_t codMun);
    void GeraDet();
    std::string GeraProtNFe() const;
    // With the offset given (the document's own), else the setting's.
    std::string DataHoraComFuso(DateTime dataHora, const std::string& fuso = {}) const;

    // Items.
    void GeraProd(int i);
    void GeraNVE(int i);
    void GeraCredPresumido(int i);
    void GeraDI(int i);
    void GeraAdi(int i, int j);
    void GeraDetExport(int i);
    void GeraRastro(int i);
    void GeraVeicProd(int i);
    void GeraMed(int i);
    void GeraArma(int i);
    void GeraComb(int i);
    void GeraCIDE(int i);
    void GeraEncerrante(int i);
    void GeraOrigComb(int i);
    void GeraICMSComb(int i);
    void GeraICMSInter(int i);
    void GeraICMSCons(int i);
    void GeraImposto(int i);
    void ChecaGTIN(std::string_view ID, std::string_view TAG, std::string_view Descricao, const std::string& valor);

    // Item taxes.
    void GeraICMS(int i);
    bool ForcarTagRejeicao938() const;
    bool ForcarTagRejeicao906() const;
    std::string SufixoGrupoICMS(TpcnCSTIcms CST) const;
    void GeraIPI(int i);
    void GeraII(int i);
    void GeraPIS(int i);
    void GeraPISST(int i);
    void GeraCOFINS(int i);
    void GeraCOFINSST(int i);
    void GeraISSQN(int i);
    void GeraICMSUFDest(int i);
    void GeraImpostoDevol(int i);
    void GeraObsItem(int i);
    void GeraObsItemGrupo(std::string_view grupo, std::string_view idGrupo, std::string_view idAlerta,
                          std::string_view idTexto, std::string_view xCampo, const std::string& xTexto);

    // Totals and closing groups.
    void GeraTotal();
    void GeraICMSTot();
    void GeraISSQNtot();
    void GeraRetTrib();
    void GeraTransp();
    void GeraTransporta();
    void GeraRetTransp();
    void GeraVeicTransp();
    void GeraReboque();
    void GeraVol();
    void GeraLacres(int i);
    void GeraCobr();
    void GeraFat();
    void GeraDup();
    void GeraPag();
    void GeraInfIntermed();
    void GeraInfAdic();
    void GeraObsCont();
    void GeraObsFisco();
    void GeraProcRef();
    void GeraExporta();
    void GeraCompra();
    void GeraCana();
    void GeraForDia();
    void GeraDeduc();
    void GeraInfRespTec();

    void AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao, int maximo);
    // Opening tag with an attribute whose value is escaped for XML.
    void GravaGrupoComAtributo(std::string_view nome, std::string_view atributo, std::string_view valor,
                               std::string_view ID);

    // Version state of the current run.
    double V() const { return NFe.infNFe.Versao; }
    std::string VersaoLayout;
    std::string AtributoVersao;
    bool UsaQuatroDecimais = false;
    TpcnTipoCampo TipoCampoPercentual = tcDe2;
    TpcnTipoCampo TipoCampoValorUnitario = tcDe10;
    int MaxPercentual = 5;
    std::string ChaveAcesso;
};

// The texts the writer puts in the XML in place of the model's own: in
// homologation, the first item's description of an NFC-e and the consumer's
// name carry the environment's notice. The print-outs show these, so a
// receipt says what its XML says.
std::string_view XProdDoXml(const TNFe& nfe, const TProd& prod);
std::string_view XNomeDestDoXml(const TNFe& nfe);

}  // namespace pdv
