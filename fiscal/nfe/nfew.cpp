/*
 * Turns the NF-e/NFC-e document model into its XML text, writing group by group through the shared
 * Gerador, which collects the text, the nesting level and the alerts. GeraXmlNFe sets the values
 * that depend on the layout version, builds the access key, writes infNFe and then the part after
 * it; the Gera... methods rely on those values, so they run only from there. Data that fails a
 * check adds an alert and stays in the text, so a document can be complete and still be reported
 * as not valid. The position where infNFe ended is remembered, which lets GeraXmlNFeAposInfNFe
 * redo the supplement, signature and protocol alone. Version and model (55 or 65) decide which
 * fields appear and where.
 */
#include "fiscal/nfe/nfew.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/codes/xmlescape.h"
#include "fiscal/nfe/layouttxt.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Takes the place of the recipient's name when the document is issued in the test environment; see
// XNomeDestDoXml.
constexpr std::string_view kHomologacaoDest = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

// The view does not own the text: it is good only while the string passed in lives and is
// unchanged, which holds for the duration of a GravaCampo call.
std::string_view SV(const std::string& s) { return s; }

}  // namespace

TNFeW::TNFeW(TNFe& nfe) : NFe(nfe) {
    Gerador.TagsSemNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
    Gerador.Opcoes.QuebraLinha = ";";
}

// Keeps only the digits of the Id, so the "NFe" prefix drops out. GeraXmlNFe rewrites the Id from
// the key it builds, so a name asked for before that call reflects the Id the model held until
// then.
std::string TNFeW::ObtemNomeArquivo() const { return OnlyNumber(NFe.infNFe.ID) + "-nfe.xml"; }

// An offset given explicitly wins; an empty one leaves the choice to the issuer's state, ide.cUF.
// Callers write the result in fields of exactly 25 characters.
std::string TNFeW::DataHoraComFuso(DateTime dataHora, const std::string& fuso) const {
    return fuso.empty() ? pcnAuxiliar::DateTimeWithTimeZone(dataHora, NFe.ide.cUF)
                        : pcnAuxiliar::DateTimeTodhUTC(dataHora, fuso);
}

// Called after the repeated groups have been written: the limit is reported but no occurrence is
// cut from the XML.
void TNFeW::AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao, int maximo) {
    Gerador.GravaAlerta(ID, TAG, Descricao, std::string(kMsgOcorrencias) + std::to_string(maximo));
}

// Opens a group whose tag carries one attribute. The value is escaped here, because the whole
// string reaches GravaGrupo as a ready-made tag and a quote or ampersand in the value would break
// it. The caller closes the group with "/" and the plain name.
void TNFeW::GravaGrupoComAtributo(std::string_view nome, std::string_view atributo, std::string_view valor,
                                  std::string_view ID) {
    std::string grupo(nome);
    grupo.append(" ").append(atributo).append("=\"");
    EscapaXML(grupo, valor);
    grupo.append("\"");
    Gerador.GravaGrupo(grupo, ID);
}

// Returns true when no alert was raised; on false the XML is still complete and the reasons are in
// ListaDeAlertas. It also writes back into the model: infNFe.ID, ide.cDV and ide.cNF are replaced
// by the values of the key built here.
bool TNFeW::GeraXmlNFe() {
    TGerador& g = Gerador;
    g.ListaDeAlertas.clear();
    // Invalidated before anything is written, so that an exception halfway through cannot leave a
    // mark that refers to an earlier text.
    fimInfNFe_.valido = false;

    // Two decimals are fixed: a version of 4 becomes "4.00". The same attribute text is reused in
    // nfeProc, infNFe and protNFe, so the three agree.
    char versao[32];
    std::snprintf(versao, sizeof versao, "%.2f", V());
    VersaoLayout = versao;
    AtributoVersao = "versao=\"" + VersaoLayout + "\"";
    // Formats for the item and tax groups. Version 3.10 and later give percentages four decimals
    // and a maximum size of 7, earlier ones two decimals and 5; unit values get ten decimals from
    // 2.00 and four before it.
    UsaQuatroDecimais = V() >= 3.1;
    TipoCampoPercentual = UsaQuatroDecimais ? tcDe4 : tcDe2;
    MaxPercentual = UsaQuatroDecimais ? 7 : 5;
    TipoCampoValorUnitario = V() >= 2.0 ? tcDe10 : tcDe4;

    // When the avulsa group has a CNPJ, the key is built with it instead of the issuer's own.
    // GeraAvulsa applies the same trimmed test, so the key and the presence of the group go
    // together.
    const std::string& emissor = Aparado(NFe.avulsa.CNPJ).empty() ? NFe.emit.CNPJCPF : NFe.avulsa.CNPJ;
    // The key needs the layout's number for the emission type, so it is taken from the text code
    // that is also written in tpEmis, not from the enum's position.
    int tpEmisNumero = std::atoi(TipoEmissaoToStr(NFe.ide.tpEmis).c_str());
    ChaveAcesso = MontarChaveAcesso(NFe.ide.cUF, NFe.ide.dEmi, emissor, NFe.ide.serie, NFe.ide.nNF, tpEmisNumero,
                                    NFe.ide.cNF, NFe.ide.mod);
    NFe.infNFe.ID = "NFe" + ChaveAcesso;
    // Both fields are read back from the finished key, so that cDV and cNF in ide cannot differ
    // from the Id attribute. GeraIde must therefore run after this point.
    NFe.ide.cDV = ExtrairDigitoChave(NFe.infNFe.ID);
    NFe.ide.cNF = static_cast<std::int32_t>(ExtrairCodigoChave(NFe.infNFe.ID));

    // An empty layout is loaded when no TXT is wanted, replacing one left by an earlier run.
    g.CarregaLayoutTXT(Opcoes.GerarTXTSimultaneamente ? ObtemLayoutTXT(VersaoLayout) : std::string());
    g.ArquivoFormatoXML.clear();
    g.ArquivoFormatoTXT.clear();
    // An estimate to spare reallocations, not a limit: ten items reserve 4096 + 2048 * 10 = 24576
    // bytes, and a longer document simply grows the string.
    g.ArquivoFormatoXML.reserve(4096 + 2048 * static_cast<std::size_t>(NFe.det.Count()));

    g.GravaGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    // Decided once and passed on, so that the nfeProc opened here is closed in GeraAposInfNFe
    // under the same condition.
    bool comProtocolo = !NFe.procNFe.nProt.empty();
    if (comProtocolo) {
        g.GravaGrupo("nfeProc " + AtributoVersao + " xmlns=\"" + std::string(kNamespace) + "\"");
    }
    g.GravaGrupo("NFe xmlns=\"" + std::string(kNamespace) + "\"");
    std::string infNFe = "infNFe " + AtributoVersao + " Id=\"";
    EscapaXML(infNFe, NFe.infNFe.ID);
    infNFe.append("\"");
    g.GravaGrupo(infNFe);
    GeraInfNFe();
    g.GravaGrupo("/infNFe");
    // Taken right after the closing tag and before the rest is written: text length, number of
    // alerts and nesting level are what a later rewind needs. The mark is valid only without the
    // TXT output, whose text is not recorded here.
    fimInfNFe_ = {g.ArquivoFormatoXML.size(),     g.ListaDeAlertas.size(), g.TagNivel, g.Opcoes.Nivel, comProtocolo,
                  !Opcoes.GerarTXTSimultaneamente};
    return GeraAposInfNFe(comProtocolo);
}

// Rewinds to the end of infNFe and writes the rest again, for a supplement, signature or protocol
// that changed since GeraXmlNFe. Changes to fields inside infNFe are not picked up; they need a
// full GeraXmlNFe. False means nothing was touched and the full generation is required; true means
// the rest was rewritten, not that it has no alerts.
bool TNFeW::GeraXmlNFeAposInfNFe() {
    TGerador& g = Gerador;
    // The presence of a protocol must match too, since the nfeProc tag stands before infNFe and a
    // rewind cannot add or remove it. The tag compared has nine characters, hence the 9 in the
    // position and in the length.
    const FimInfNFe& f = fimInfNFe_;
    // The text must still be the one that ended there.
    if (!f.valido || Opcoes.GerarTXTSimultaneamente || f.comProtocolo != !NFe.procNFe.nProt.empty() ||
        g.ArquivoFormatoXML.size() < f.tamanho || g.ListaDeAlertas.size() < f.alertas ||
        g.ArquivoFormatoXML.compare(f.tamanho - 9, 9, "</infNFe>") != 0)
        return false;
    // Text, alerts and nesting go back together: leaving old alerts would report them twice, and
    // leaving the old level would indent the new tags from the wrong depth.
    g.ArquivoFormatoXML.resize(f.tamanho);
    g.ListaDeAlertas.resize(f.alertas);
    g.TagNivel = f.tagNivel;
    g.Opcoes.Nivel = f.nivel;
    GeraAposInfNFe(f.comProtocolo);
    return true;
}

// Writes what follows infNFe: the supplement, the Signature, the end of NFe and, for the
// distribution form, the protocol. Both entry points end here, with Gerador standing just after
// the closing infNFe tag and AtributoVersao already set. Returns true when the whole document,
// infNFe included, has no alerts.
bool TNFeW::GeraAposInfNFe(bool comProtocolo) {
    TGerador& g = Gerador;
    if (!NFe.infNFeSupl.qrCode.empty()) {
        g.GravaGrupo("infNFeSupl");
        const std::string& qr = NFe.infNFeSupl.qrCode;
        // A QR code URL that joins its parameters with "&" is not valid as plain XML text, so it
        // is wrapped in CDATA. The form with the single "?p=" parameter goes out bare.
        std::string qrTexto = qr.find("?p=") != std::string::npos ? qr : "<![CDATA[" + qr + "]]>";
        g.GravaCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, SV(qrTexto), "Texto com o QR-Code impresso no DANFE NFC-e.",
                     false);
        if (V() >= 4.0) {
            g.GravaCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, SV(NFe.infNFeSupl.urlChave),
                         "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
        }
        g.GravaGrupo("/infNFeSupl");
    }

    const TSignature& sig = NFe.Signature;
    // A signature with only some of the three values filled is neither signed nor unsigned: both
    // conditional options then leave the element out, and only taSempre writes it.
    bool assinada = !sig.DigestValue.empty() && !sig.SignatureValue.empty() && !sig.X509Certificate.empty();
    bool semAssinatura = sig.DigestValue.empty() && sig.SignatureValue.empty() && sig.X509Certificate.empty();
    bool gravaAssinatura = false;
    switch (Opcoes.GerarTagAssinatura) {
        case taSempre:
            gravaAssinatura = true;
            break;
        case taNunca:
            break;
        case taSomenteSeAssinada:
            gravaAssinatura = assinada;
            break;
        case taSomenteParaNaoAssinada:
            gravaAssinatura = semAssinatura;
            break;
    }
    if (gravaAssinatura) {
        // Thrown with the text already ending inside NFe. The mark at the end of infNFe stays as
        // it was, so once a writer is set GeraXmlNFeAposInfNFe can finish the document if the mark
        // was valid.
        if (GeradorAssinatura == nullptr) {
            throw std::logic_error("TNFeW: no writer for the Signature element");
        }
        // The signature's reference has to be "#" followed by the Id of infNFe, the element being
        // signed. Set before the writer is called, because the writer receives the model's
        // Signature.
        NFe.Signature.URI = "#NFe" + OnlyNumber(NFe.infNFe.ID);
        g.GravaTexto(GeradorAssinatura->GeraAssinatura(NFe.Signature, g.Opcoes.IdentarXML));
    }
    g.GravaGrupo("/NFe");

    // The protocol is a sibling of NFe inside nfeProc, so it can come only after NFe is closed.
    if (comProtocolo) {
        g.GravaTexto(GeraProtNFe());
        g.GravaGrupo("/nfeProc");
    }

    g.GeraArquivoTXT(NFe.infNFe.ID);
    return g.ListaDeAlertas.empty();
}

// The protocol block of the distribution form. The values come from SEFAZ's
// answer and are escaped so that any text keeps the document well formed.
std::string TNFeW::GeraProtNFe() const {
    const TProcNFe& p = NFe.procNFe;
    std::string s;
    s.reserve(512);
    s.append("<protNFe ").append(AtributoVersao).append("><infProt>");
    s.append("<tpAmb>").append(TipoAmbienteToStr(p.tpAmb)).append("</tpAmb>");
    s.append("<verAplic>");
    EscapaXML(s, p.verAplic);
    s.append("</verAplic><chNFe>");
    EscapaXML(s, p.chNFe);
    s.append("</chNFe><dhRecbto>");
    // From 3.10 the receipt time carries its offset. Earlier layouts have no room for one, so the
    // time is first converted to the local time of the issuer's state and then written without it.
    if (V() >= 3.1) {
        s.append(DataHoraComFuso(p.dhRecbto));
    } else {
        s.append(pcnAuxiliar::DateTimeTodh(pcnAuxiliar::ConverterDataHoraUF(NFe.ide.cUF, p.dhRecbto)));
    }
    s.append("</dhRecbto><nProt>");
    EscapaXML(s, p.nProt);
    s.append("</nProt><digVal>");
    EscapaXML(s, p.digVal);
    s.append("</digVal><cStat>").append(std::to_string(p.cStat)).append("</cStat><xMotivo>");
    EscapaXML(s, p.xMotivo);
    s.append("</xMotivo>");
    // The two message fields are written as a pair when either is present; a text without a code
    // therefore comes with a cMsg of 0.
    if (p.cMsg > 0 || !p.xMsg.empty()) {
        s.append("<cMsg>").append(std::to_string(p.cMsg)).append("</cMsg><xMsg>");
        EscapaXML(s, p.xMsg);
        s.append("</xMsg>");
    }
    s.append("</infProt></protNFe>");
    return s;
}

// The layout is a sequence, so the order of these calls is the order of the elements and cannot be
// changed freely. Most optional groups decide for themselves whether they have anything to write;
// the ones tested here depend on version or model.
void TNFeW::GeraInfNFe() {
    GeraIde();
    GeraEmit();
    GeraAvulsa();
    // Only model 65 may go without a recipient, and only when it has no document, no foreign
    // identification and no "EX" state. Every other model gets the group even if its fields are
    // empty, so that the gaps are reported.
    if (!NFe.dest.CNPJCPF.empty() || !NFe.dest.idEstrangeiro.empty() || NFe.dest.enderDest.UF == "EX" ||
        NFe.ide.mod != 65) {
        GeraDest();
    }
    GeraRetirada();
    GeraEntrega();
    GeraAutXML();
    GeraDet();
    GeraTotal();
    GeraTransp();
    GeraCobr();
    // At 3.10 a model 65 document gets the payment group and a model 55 does not; at 4.00 both do.
    if ((V() >= 3.0 && NFe.ide.mod != 55) || V() >= 4.0) {
        GeraPag();
    }
    if (V() >= 4.0) {
        GeraInfIntermed();
    }
    GeraInfAdic();
    GeraExporta();
    GeraCompra();
    GeraCana();
    if (V() >= 4.0) {
        GeraInfRespTec();
    }
}

// Writes the identification group, whose fields change name, format and position between versions.
// It expects the Id and cDV set by GeraXmlNFe. A code that fails its table check is written first
// and reported afterwards, a pattern the other groups follow.
void TNFeW::GeraIde() {
    TGerador& g = Gerador;
    const TIde& ide = NFe.ide;
    g.GravaGrupo("ide", "B01");
    g.GravaCampo(tcInt, "B02", "cUF", 2, 2, 1, std::int64_t{ide.cUF}, "Código IBGE da UF");
    if (!CodigoUFValido(ide.cUF)) {
        g.GravaAlerta("B02", "cUF", "Código IBGE da UF", kMsgInvalido);
    }
    // Padded and written as text to keep the leading zeros: a code of 1234 must appear as
    // 00001234, the same eight digits it has in the key.
    std::string cNF = PreencherZerosEsquerda(ExtrairCodigoChave(NFe.infNFe.ID), 8);
    g.GravaCampo(tcStr, "B03", "cNF", 8, 8, 1, SV(cNF), "Código do Documento Fiscal");
    g.GravaCampo(tcStr, "B04", "natOp", 1, 60, 1, SV(ide.natOp), "Descrição da Natureza da Operação");
    if (V() < 4.0) {
        g.GravaCampo(tcStr, "B05", "indPag", 1, 1, 1, IndicadorPagamentoToStr(ide.indPag),
                     "Indicador da forma de pagamento");
    }
    g.GravaCampo(tcInt, "B06", "mod", 2, 2, 1, std::int64_t{ide.mod}, "Modelo do Documento Fiscal");
    g.GravaCampo(tcInt, "B07", "serie", 1, 3, 1, std::int64_t{ide.serie}, "Série do Documento Fiscal");
    g.GravaCampo(tcInt, "B08", "nNF", 1, 9, 1, std::int64_t{ide.nNF}, "Numero do Documento Fiscal");
    // From 3.00 date and time share one field with offset, and the exit time is written only for
    // model 55. Before that the date stands alone, and hSaiEnt is written only when there is an
    // exit date for it to complete.
    if (V() >= 3.0) {
        g.GravaCampo(tcStr, "B09", "dhEmi", 25, 25, 1, DataHoraComFuso(ide.dEmi, ide.dhEmiFuso), "Data de emissão");
        if (ide.mod == 55 && !ide.dSaiEnt.IsZero()) {
            g.GravaCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0, DataHoraComFuso(ide.dSaiEnt),
                         "Data de saída ou entrada da mercadoria/produto");
        }
    } else {
        g.GravaCampo(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão");
        g.GravaCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt, "Data de saída ou entrada da mercadoria/produto");
        if (ide.dSaiEnt.ToDays() > 0) {
            g.GravaCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
                         "Hora de saída ou entrada da mercadoria/produto");
        }
    }
    g.GravaCampo(tcStr, "B11", "tpNF", 1, 1, 1, TipoNFeToStr(ide.tpNF), "Tipo do Documento Fiscal");
    if (V() >= 3.0) {
        g.GravaCampo(tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoToStr(ide.idDest), "Destino da Operação");
    }
    g.GravaCampo(tcInt, "B12", "cMunFG", 7, 7, 1, std::int64_t{ide.cMunFG}, "Código do Município FG");
    if (!CodigoMunicipioValido(ide.cMunFG)) {
        g.GravaAlerta("B12", "cMunFG", "Código do Município FG", kMsgInvalido);
    }
    // The references moved within ide: before 3.00 they come here, ahead of tpImp, and from 3.00
    // they close the group. The two tests are complementary, so they are written once.
    if (V() < 3.0) {
        GeraNFref();
    }
    // GeraNFref passes its own group IDs, so the level ID is set back to that of ide for the
    // fields that follow.
    g.IDNivel = "B01";
    g.GravaCampo(tcStr, "B21", "tpImp", 1, 1, 1, TipoImpressaoToStr(ide.tpImp),
                 "Formato de Impressão do Documento Auxiliar");
    g.GravaCampo(tcStr, "B22", "tpEmis", 1, 1, 1, TipoEmissaoToStr(ide.tpEmis), "Tipo de Emissão");
    g.GravaCampo(tcInt, "B23", "cDV", 1, 1, 1, std::int64_t{ide.cDV}, "Digito Verificador");
    g.GravaCampo(tcStr, "B24", "tpAmb", 1, 1, 1, TipoAmbienteToStr(ide.tpAmb), "Identificação do Ambiente");
    g.GravaCampo(tcStr, "B25", "finNFe", 1, 1, 1, FinalidadeNFeToStr(ide.finNFe), "Finalidade de emissão da NFe");
    if (V() >= 3.0) {
        g.GravaCampo(tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
                     "Indicador de Operação com Consumidor Final");
        g.GravaCampo(tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorToStr(ide.indPres),
                     "Indicador de Presença do Consumidor Final");
    }
    if (V() >= 4.0) {
        g.GravaCampo(tcStr, "B25b", "indIntermed", 1, 1, 0, IndIntermedToStr(ide.indIntermed),
                     "Indicador de Intermediador/marketplace");
    }
    g.GravaCampo(tcStr, "B26", "procEmi", 1, 1, 1, ProcessoEmissaoToStr(ide.procEmi), "Processo de emissão do DF-e");
    g.GravaCampo(tcStr, "B27", "verProc", 1, 20, 1, SV(ide.verProc), "Versão do processo de emissão");
    // Either the date or the justification is enough to start the contingency fields, and then
    // both are written as required, so a half-filled entry shows up instead of vanishing.
    if (ide.dhCont.ToDays() > 0 || !ide.xJust.empty()) {
        // Date and time take 19 characters; an offset such as -03:00 adds six, which gives the 25
        // of the newer layouts.
        if (V() >= 3.0) {
            g.GravaCampo(tcStr, "B28", "dhCont", 25, 25, 1, DataHoraComFuso(ide.dhCont, ide.dhContFuso),
                         "Data e Hora da entrada em contingência");
        } else {
            g.GravaCampo(tcStr, "B28", "dhCont", 19, 19, 1, pcnAuxiliar::DateTimeTodh(ide.dhCont),
                         "Data e Hora da entrada em contingência");
        }
        g.GravaCampo(tcStr, "B29", "xJust", 1, 256, 1, SV(ide.xJust), "Justificativa da entrada em contingência");
    }
    if (V() >= 3.0) {
        GeraNFref();
    }
    g.GravaGrupo("/ide");
}

// Writes one NFref per item. The tests inside are independent, so each item should fill just one
// kind of reference: two kinds would land in the same NFref, and an item with none gives an empty
// group.
void TNFeW::GeraNFref() {
    const TNFrefCollection& refs = NFe.ide.NFref;
    for (int i = 0; i < refs.Count(); ++i) {
        const TNFrefCollectionItem& r = refs[i];
        Gerador.GravaGrupo("NFref", "B12a");
        if (!r.refNFe.empty() || !r.refNFeSig.empty()) {
            GeraRefNFe(i);
        }
        // For paper invoices the number tells whether the reference exists; the key and ECF
        // references are recognised by a non-empty text.
        if (r.refNF.nNF > 0) {
            GeraRefNF(i);
        }
        if (r.refNFP.nNF > 0) {
            GeraRefNFP(i);
        }
        if (!r.refCTe.empty()) {
            GeraRefCTe(i);
        }
        if (!r.refECF.nCOO.empty()) {
            GeraRefECF(i);
        }
        Gerador.GravaGrupo("/NFref");
    }
    // 999 references raise nothing; the 1000th raises the alert, with all of them already written.
    if (refs.Count() >= 1000) {
        AlertaOcorrencias("B12a", "NFref", "Quantidade de Documento Fiscal", 999);
    }
}

// refNFe has precedence: refNFeSig is written only when it is empty. The caller has made sure that
// at least one is filled.
void TNFeW::GeraRefNFe(int i) {
    const TNFrefCollectionItem& r = NFe.ide.NFref[i];
    if (!r.refNFe.empty()) {
        Gerador.GravaCampo(tcEsp, "B13", "refNFe", 44, 44, 1, OnlyNumber(r.refNFe),
                           "Chave de acesso das NF-e referenciadas");
        if (!ChaveAcessoValida(r.refNFe)) {
            Gerador.GravaAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", kMsgInvalido);
        }
    } else {
        Gerador.GravaCampo(tcEsp, "B13", "refNFeSig", 44, 44, 1, OnlyNumber(r.refNFeSig),
                           "Chave de acesso das NF-e referenciadas");
    }
}

void TNFeW::GeraRefNF(int i) {
    TGerador& g = Gerador;
    const TRefNF& r = NFe.ide.NFref[i].refNF;
    g.GravaGrupo("refNF", "B14");
    g.GravaCampo(tcInt, "B15", "cUF", 2, 2, 1, std::int64_t{r.cUF}, "Código IBGE da UF");
    if (!CodigoUFValido(r.cUF)) {
        g.GravaAlerta("B15", "cUF", "Código IBGE da UF", kMsgInvalido);
    }
    g.GravaCampo(tcEsp, "B16", "AAMM", 4, 4, 1, SV(r.AAMM), "Ano e Mês");
    if (!AAMMValido(r.AAMM)) {
        g.GravaAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
    }
    g.GravaCampoCNPJ("B17", r.CNPJ, 1058, true);
    g.GravaCampo(tcInt, "B18", "mod", 2, 2, 1, std::int64_t{r.mod}, "Modelo do Documento Fiscal");
    // The list of accepted models depends on the layout version, which is why the version goes
    // along with the model.
    if (!ModeloNFRefValido(r.mod, V())) {
        g.GravaAlerta("B18", "mod", "Modelo do Documento Fiscal", "Modelo de documento inválido");
    }
    g.GravaCampo(tcInt, "B19", "serie", 1, 3, 1, std::int64_t{r.serie}, "Série do Documento Fiscal");
    g.GravaCampo(tcInt, "B20", "nNF", 1, 9, 1, std::int64_t{r.nNF}, "Numero do Documento Fiscal");
    g.GravaGrupo("/refNF");
}

void TNFeW::GeraRefNFP(int i) {
    TGerador& g = Gerador;
    const TRefNFP& r = NFe.ide.NFref[i].refNFP;
    g.GravaGrupo("refNFP", "B20a");
    g.GravaCampo(tcInt, "B20b", "cUF", 2, 2, 1, std::int64_t{r.cUF}, "Código IBGE da UF");
    if (!CodigoUFValido(r.cUF)) {
        g.GravaAlerta("B20b", "cUF", "Código IBGE da UF", kMsgInvalido);
    }
    g.GravaCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, SV(r.AAMM), "Ano e Mês");
    if (!AAMMValido(r.AAMM)) {
        g.GravaAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
    }
    // One value serves two possible tags, CNPJ or CPF, each with its own field ID.
    g.GravaCampoCNPJCPF("B20d", "B20e", r.CNPJCPF, true, true);
    g.GravaCampo(tcStr, "B20f", "IE", 1, 14, 1, SV(r.IE), "Inscrição Estadual");
    g.GravaCampo(tcInt, "B20f", "mod", 2, 2, 1, SV(r.mod), "Modelo do Documento Fiscal");
    g.GravaCampo(tcInt, "B20g", "serie", 1, 3, 1, std::int64_t{r.serie}, "Série do Documento Fiscal");
    g.GravaCampo(tcInt, "B20h", "nNF", 1, 9, 1, std::int64_t{r.nNF}, "Numero do Documento Fiscal");
    g.GravaGrupo("/refNFP");
}

void TNFeW::GeraRefCTe(int i) {
    const TNFrefCollectionItem& r = NFe.ide.NFref[i];
    Gerador.GravaCampo(tcEsp, "B20i", "refCTe", 44, 44, 1, OnlyNumber(r.refCTe),
                       "Chave de acesso do CT-e referenciado");
    if (!ChaveAcessoValida(r.refCTe)) {
        Gerador.GravaAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", kMsgInvalido);
    }
}

void TNFeW::GeraRefECF(int i) {
    TGerador& g = Gerador;
    const TRefECF& r = NFe.ide.NFref[i].refECF;
    g.GravaGrupo("refECF", "B20j");
    g.GravaCampo(tcStr, "B20k", "mod", 2, 2, 1, ECFModRefToStr(r.mod), "Modelo do Documento Fiscal");
    g.GravaCampo(tcInt, "B20l", "nECF", 3, 3, 1, SV(r.nECF), "Número de ordem seqüencial do ECF");
    g.GravaCampo(tcInt, "B20m", "nCOO", 6, 6, 1, SV(r.nCOO), "Número do Contador de Ordem de Operação - COO");
    g.GravaGrupo("/refECF");
}

void TNFeW::GeraEmit() {
    TGerador& g = Gerador;
    const TEmit& e = NFe.emit;
    g.GravaGrupo("emit", "C01");
    g.GravaCampoCNPJCPF("C02", "C02a", e.CNPJCPF, true, true);
    g.GravaCampo(tcStr, "C03", "xNome", 2, 60, 1, SV(e.xNome), "Razão social ou Nome");
    g.GravaCampo(tcStr, "C04", "xFant", 1, 60, 0, SV(e.xFant), "Nome fantasia");
    GeraEnderEmit();
    g.IDNivel = "C01";
    // The exemption word has to be kept apart, because OnlyNumber would reduce it to nothing. A
    // punctuated registration such as 123.456.789 becomes 123456789.
    std::string ie = Aparado(e.IE) == "ISENTO" ? std::string("ISENTO") : OnlyNumber(e.IE);
    g.GravaCampo(tcStr, "C17", "IE", 0, 14, 1, SV(ie), "Inscrição Estadual");
    // The check is optional and does not apply to documents issued by the tax office itself. It
    // uses the state of ide.cUF, the one that also goes into the key, rather than the state of the
    // address.
    if (Opcoes.ValidarInscricoes() && NFe.ide.procEmi != peAvulsaFisco) {
        if (e.IE.empty()) {
            g.GravaAlerta("C17", "IE", "Inscrição Estadual", kMsgVazio);
        } else if (!IEValida(e.IE, CodigoUFparaUF(NFe.ide.cUF))) {
            g.GravaAlerta("C17", "IE", "Inscrição Estadual", kMsgInvalido);
        }
    }
    g.GravaCampo(tcStr, "C18", "IEST", 2, 14, 0, SV(e.IEST), "Inscrição Estadual do Substituto tributário");
    g.GravaCampo(tcStr, "C19", "IM", 1, 15, 0, SV(e.IM), "Inscrição Municipal");
    // The CNAE accompanies the municipal registration: without an IM it is left out even when
    // filled.
    if (!e.IM.empty()) {
        g.GravaCampo(tcStr, "C20", "CNAE", 7, 7, 0, SV(e.CNAE), "Classificação Nacional de Atividades Econômicas");
    }
    if (V() >= 2.0) {
        g.GravaCampo(tcStr, "C21", "CRT", 1, 1, 1, CRTToStr(e.CRT), "Código de Regime Tributário");
    }
    g.GravaGrupo("/emit");
}

// Fills the three output parameters with the municipality to be written and leaves the model
// untouched. Without NormatizarMunicipios the values are those of the model, or the fixed foreign
// ones; with it, a missing code or a missing name is looked up from the other.
void TNFeW::AjustaMunicipio(std::string& xUF, std::string& xMun, std::int32_t& cMun, std::int32_t cPais,
                            const std::string& UF, const std::string& Mun, std::int32_t codMun) {
    // A country code left unset (0) is Brazil: only a foreign country makes
    // the address "EXTERIOR".
    if (cPais == kCodigoPaisBrasil || cPais == 0) {
        cMun = codMun;
        xMun = Mun;
        xUF = UF;
    } else {
        cMun = 9999999;
        xMun = "EXTERIOR";
        xUF = "EX";
    }
    if (!Opcoes.NormatizarMunicipios) {
        return;
    }
    // Only one lookup happens. A code of 0 with the name Campinas and state SP looks for the code;
    // a filled code with an empty name looks for the name. Foreign addresses have both values
    // fixed above and take neither path.
    if (cMun == 0 && xMun != "EXTERIOR") {
        cMun = ObterCodigoMunicipio(xMun, xUF, Opcoes.PathArquivoMunicipios);
    } else if (xMun.empty() && cMun != 9999999) {
        // The lookup works on a copy of the state, so that if it comes back empty the state
        // already known is kept.
        std::string uf = xUF;
        xMun = ObterMunicipioPorCodigo(cMun, uf, Opcoes.PathArquivoMunicipios, true);
        if (!uf.empty()) {
            xUF = uf;
        }
    }
}

// The issuer is treated as Brazilian whatever enderEmit.cPais holds: the country code is fixed
// both for the municipality and in the cPais field, so this address never turns into "EXTERIOR".
void TNFeW::GeraEnderEmit() {
    TGerador& g = Gerador;
    const TenderEmit& e = NFe.emit.enderEmit;
    std::string xUF, xMun;
    std::int32_t cMun = 0;
    AjustaMunicipio(xUF, xMun, cMun, kCodigoPaisBrasil, e.UF, e.xMun, e.cMun);
    g.GravaGrupo("enderEmit", "C05");
    g.GravaCampo(tcStr, "C06", "xLgr", 2, 60, 1, SV(e.xLgr), "Logradouro");
    g.GravaCampo(tcStr, "C07", "nro", 1, 60, 1, SV(e.nro), "Número do Logradouro");
    g.GravaCampo(tcStr, "C08", "xCpl", 1, 60, 0, SV(e.xCpl), "Complemento");
    g.GravaCampo(tcStr, "C09", "xBairro", 2, 60, 1, SV(e.xBairro), "Bairro");
    g.GravaCampo(tcInt, "C10", "cMun", 1, 7, 1, std::int64_t{cMun}, "Código IBGE do município");
    if (!CodigoMunicipioValido(cMun)) {
        g.GravaAlerta("C10", "cMun", "Código IBGE do município", kMsgInvalido);
    }
    g.GravaCampo(tcStr, "C11", "xMun", 2, 60, 1, SV(xMun), "Nome do município");
    g.GravaCampo(tcStr, "C12", "UF", 2, 2, 1, SV(xUF), "Sigla da UF");
    if (!SiglaUFValida(xUF)) {
        g.GravaAlerta("C12", "UF", "Sigla da UF", kMsgInvalido);
    }
    g.GravaCampo(tcInt, "C13", "CEP", 8, 8, 1, std::int64_t{e.CEP}, "CEP");
    g.GravaCampo(tcInt, "C14", "cPais", 4, 4, 0, std::int64_t{kCodigoPaisBrasil}, "Código do País");
    g.GravaCampo(tcStr, "C15", "xPais", 1, 60, 0, SV(e.xPais), "Nome do País");
    g.GravaCampo(tcStr, "C16", "fone", 6, 14, 0, OnlyNumber(e.fone), "Telefone");
    g.GravaGrupo("/enderEmit");
}

// Writes nothing when the CNPJ is blank, the usual case of a document issued by the seller. The
// group comes between emit and dest.
void TNFeW::GeraAvulsa() {
    const TAvulsa& a = NFe.avulsa;
    if (Aparado(a.CNPJ).empty()) {
        return;
    }
    TGerador& g = Gerador;
    g.GravaGrupo("avulsa", "D01");
    g.GravaCampo(tcStr, "D02", "CNPJ", 14, 14, 1, SV(a.CNPJ), "CNPJ(MF)");
    g.GravaCampo(tcStr, "D03", "xOrgao", 1, 60, 1, SV(a.xOrgao), "Orgão emitente");
    g.GravaCampo(tcStr, "D04", "matr", 1, 60, 1, SV(a.matr), "Matrícula do agente");
    g.GravaCampo(tcStr, "D05", "xAgente", 1, 60, 1, SV(a.xAgente), "Nome do agente");
    g.GravaCampo(tcStr, "D06", "fone", 6, 14, 0, OnlyNumber(a.fone), "Telefone");
    g.GravaCampo(tcStr, "D07", "UF", 2, 2, 1, SV(a.UF), "Sigla da UF");
    if (!SiglaUFValida(a.UF)) {
        g.GravaAlerta("D07", "UF", "Sigla da UF", kMsgInvalido);
    }
    g.GravaCampo(tcStr, "D08", "nDAR", 1, 60, 0, SV(a.nDAR), "Número do Documento Arrecadação de Receita");
    g.GravaCampo(tcDat, "D09", "dEmi", 10, 10, 0, a.dEmi, "Data de emissão");
    g.GravaCampo(tcDe2, "D10", "vDAR", 1, 15, 0, a.vDAR,
                 "Valor total constante no Documento de arrecadação de Receita");
    g.GravaCampo(tcStr, "D11", "repEmi", 1, 60, 1, SV(a.repEmi), "Repartição Fiscal emitente");
    g.GravaCampo(tcDat, "D12", "dPag", 10, 10, 0, a.dPag, "Data de pagamento do Documento de Arrecadação");
    g.GravaGrupo("/avulsa");
}

// Writes the recipient, with looser demands for model 65, where document, name and address may be
// missing. The model is not read-only here: before 3.10 indIEDest is overwritten.
void TNFeW::GeraDest() {
    TGerador& g = Gerador;
    TDest& d = NFe.dest;
    bool nfe55 = NFe.ide.mod == 55;
    g.GravaGrupo("dest", "E01");
    std::int32_t cPais = d.enderDest.cPais;
    // From 3.00 a foreign identification or a foreign country selects idEstrangeiro, which may be
    // empty; a country of 0 counts as unset, not foreign. Otherwise the CNPJ or CPF is written,
    // required only for model 55.
    if (V() >= 3.0 && (!d.idEstrangeiro.empty() || (cPais != 0 && cPais != kCodigoPaisBrasil))) {
        g.GravaCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, SV(d.idEstrangeiro),
                     "Documento de Identificação do Estrangeiro");
    } else {
        g.GravaCampoCNPJCPF("E02", "E03", d.CNPJCPF, nfe55, true);
    }
    std::string_view xNome = XNomeDestDoXml(NFe);
    g.GravaCampo(tcStr, "E04", "xNome", 2, 60, nfe55 ? 1 : 0, xNome, "Razão social ou Nome");
    // Receives from GeraEnderDest the state actually written, which the IE check below uses. It
    // stays empty when the address is skipped.
    std::string UF;
    if (nfe55 || !d.enderDest.xLgr.empty()) {
        GeraEnderDest(UF);
    }
    g.IDNivel = "E01";
    if (V() >= 3.1) {
        g.GravaCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, IndIEDestToStr(d.indIEDest),
                     "Indicador da IE do Destinatário");
    } else {
        // These layouts have no such indicator. Setting it to contributor keeps an inIsento left
        // in the model from suppressing the IE in the test that follows.
        d.indIEDest = inContribuinte;
    }
    // Before 3.00 the IE tag is written even when empty; from 3.00 it needs a value. An exempt
    // recipient has none at all.
    if (d.indIEDest != inIsento && (!d.IE.empty() || V() < 3.0)) {
        std::string ie;
        bool grava = true;
        if (d.IE.empty()) {
            ie.clear();
        } else if (d.IE == "ISENTO") {
            ie = "ISENTO";
        } else {
            // An IE made only of blanks is not empty(), so it gets this far. For model 65 the tag
            // is dropped; for model 55 it is written with no digits.
            if (NFe.ide.mod == 65 && Aparado(d.IE).empty()) {
                grava = false;
            }
            ie = OnlyNumber(d.IE);
        }
        if (grava) {
            g.GravaCampo(tcStr, "E17", "IE", 0, 14, 1, SV(ie), "Inscrição Estadual");
            if (Opcoes.ValidarInscricoes() && !d.IE.empty() && d.IE != "ISENTO" && !IEValida(d.IE, UF)) {
                g.GravaAlerta("E17", "IE", "Inscrição Estadual", kMsgInvalido);
            }
        }
    }
    g.GravaCampo(tcStr, "E18", "ISUF", 8, 9, 0, SV(d.ISUF), "Inscrição na SUFRAMA");
    if (Opcoes.ValidarInscricoes() && !d.ISUF.empty() && !InscricaoSUFRAMAValida(d.ISUF)) {
        g.GravaAlerta("E18", "ISUF", "Inscrição na SUFRAMA", kMsgInvalido);
    }
    g.GravaCampo(tcStr, "E18a", "IM", 1, 15, 0, SV(d.IM), "Inscrição Municipal");
    g.GravaCampo(tcStr, "E19", "email", 1, 60, 0, SV(d.email), "Endereço de E-mail");
    g.GravaGrupo("/dest");
}

// Writes the recipient's address and hands the adjusted state back through UF: "EX" for a foreign
// country, otherwise the model's state, possibly corrected by the municipality lookup.
void TNFeW::GeraEnderDest(std::string& UF) {
    TGerador& g = Gerador;
    const TenderDest& e = NFe.dest.enderDest;
    std::string xMun;
    std::int32_t cMun = 0;
    AjustaMunicipio(UF, xMun, cMun, e.cPais, e.UF, e.xMun, e.cMun);
    g.GravaGrupo("enderDest", "E05");
    g.GravaCampo(tcStr, "E06", "xLgr", 2, 60, 1, SV(e.xLgr), "Logradouro");
    g.GravaCampo(tcStr, "E07", "nro", 1, 60, 1, SV(e.nro), "Número do Logradouro");
    g.GravaCampo(tcStr, "E08", "xCpl", 1, 60, 0, SV(e.xCpl), "Complemento");
    g.GravaCampo(tcStr, "E09", "xBairro", 1, 60, 1, SV(e.xBairro), "Bairro");
    g.GravaCampo(tcInt, "E10", "cMun", 1, 7, 1, std::int64_t{cMun}, "Código IBGE do município");
    if (!CodigoMunicipioValido(cMun)) {
        g.GravaAlerta("E10", "cMun", "Código IBGE do município", kMsgInvalido);
    }
    g.GravaCampo(tcStr, "E11", "xMun", 2, 60, 1, SV(xMun), "Nome do município");
    g.GravaCampo(tcStr, "E12", "UF", 2, 2, 1, SV(UF), "Sigla da UF");
    if (!SiglaUFValida(UF)) {
        g.GravaAlerta("E12", "UF", "Sigla da UF", kMsgInvalido);
    }
    g.GravaCampo(tcInt, "E13", "CEP", 8, 8, 0, std::int64_t{e.CEP}, "CEP");
    g.GravaCampo(tcInt, "E14", "cPais", 2, 4, 0, std::int64_t{e.cPais}, "Código do País");
    // A country of 0 means not informed and is not checked; for any other, only a result of 1 from
    // the lookup is accepted.
    if (e.cPais > 0 && VerificarCodigoPais(e.cPais) != 1) {
        g.GravaAlerta("E14", "cPais", "Código do País", kMsgInvalido);
    }
    g.GravaCampo(tcStr, "E15", "xPais", 2, 60, 0, SV(e.xPais), "Nome do País");
    g.GravaCampo(tcStr, "E16", "fone", 6, 14, 0, OnlyNumber(e.fone), "Telefone");
    g.GravaGrupo("/enderDest");
}

namespace {

// Pick-up and delivery places: one layout, IDs F.. or G..
template <class Local>
void GravaLocal(TGerador& g, const Local& l, char letra, const std::string& UF, const std::string& xMun,
                std::int32_t cMun) {
    // Builds the field ID from the group's letter: 'F' and "02a" give "F02a", so alerts point to
    // the right group although the code is shared.
    auto id = [letra](const char* resto) { return std::string(1, letra) + resto; };
    g.GravaCampoCNPJCPF(id("02"), id("02a"), l.CNPJCPF, true, false);
    g.GravaCampo(tcStr, id("02b"), "xNome", 2, 60, 0, SV(l.xNome), "Razão social ou Nome");
    g.GravaCampo(tcStr, id("03"), "xLgr", 2, 60, 1, SV(l.xLgr), "Logradouro");
    g.GravaCampo(tcStr, id("04"), "nro", 1, 60, 1, SV(l.nro), "Número do Logradouro");
    g.GravaCampo(tcStr, id("05"), "xCpl", 1, 60, 0, SV(l.xCpl), "Complemento");
    g.GravaCampo(tcStr, id("06"), "xBairro", 1, 60, 1, SV(l.xBairro), "Bairro");
    // Municipality and state come from the parameters, not from the place itself, because the
    // caller may have adjusted them.
    g.GravaCampo(tcInt, id("07"), "cMun", 1, 7, 1, std::int64_t{cMun}, "Código IBGE do município");
    if (!CodigoMunicipioValido(cMun)) {
        g.GravaAlerta(id("07"), "cMun", "Código IBGE do município", kMsgInvalido);
    }
    g.GravaCampo(tcStr, id("08"), "xMun", 2, 60, 1, SV(xMun), "Nome do município");
    g.GravaCampo(tcStr, id("09"), "UF", 2, 2, 1, SV(UF), "Sigla da UF");
    if (!SiglaUFValida(UF)) {
        g.GravaAlerta(id("09"), "UF", "Sigla da UF", kMsgInvalido);
    }
    g.GravaCampo(tcInt, id("10"), "CEP", 8, 8, 0, std::int64_t{l.CEP}, "CEP");
    g.GravaCampo(tcInt, id("11"), "cPais", 2, 4, 0, std::int64_t{l.cPais}, "Código do País");
    if (l.cPais > 0 && VerificarCodigoPais(l.cPais) != 1) {
        g.GravaAlerta(id("11"), "cPais", "Código do País", kMsgInvalido);
    }
    g.GravaCampo(tcStr, id("12"), "xPais", 2, 60, 0, SV(l.xPais), "Nome do País");
    g.GravaCampo(tcStr, id("13"), "fone", 6, 14, 0, OnlyNumber(l.fone), "Telefone");
    g.GravaCampo(tcStr, id("14"), "email", 1, 60, 0, SV(l.email), "Endereço de E-mail");
    // An exempt place has the word written as it is; otherwise the digits go out as an optional
    // field, so an empty IE is no error here.
    if (Aparado(l.IE) == "ISENTO") {
        g.GravaCampo(tcStr, id("15"), "IE", 0, 14, 1, std::string_view("ISENTO"), "Inscrição Estadual");
    } else {
        g.GravaCampo(tcStr, id("15"), "IE", 2, 14, 0, OnlyNumber(l.IE), "Inscrição Estadual");
    }
}

}  // namespace

// The street decides whether the group exists: with a blank xLgr nothing is written, whatever the
// other fields hold. The municipality passes through AjustaMunicipio before it is written.
void TNFeW::GeraRetirada() {
    const TRetirada& r = NFe.retirada;
    if (Aparado(r.xLgr).empty()) {
        return;
    }
    std::string UF, xMun;
    std::int32_t cMun = 0;
    AjustaMunicipio(UF, xMun, cMun, NFe.emit.enderEmit.cPais, r.UF, r.xMun, r.cMun);
    Gerador.GravaGrupo("retirada", "F01");
    GravaLocal(Gerador, r, 'F', UF, xMun, cMun);
    Gerador.GravaGrupo("/retirada");
}

// Follows the same rule of the blank street. The municipality goes out exactly as the model holds
// it, so its code, name and state must be filled beforehand.
void TNFeW::GeraEntrega() {
    const TEntrega& e = NFe.entrega;
    if (Aparado(e.xLgr).empty()) {
        return;
    }
    Gerador.GravaGrupo("entrega", "G01");
    GravaLocal(Gerador, e, 'G', e.UF, e.xMun, e.cMun);
    Gerador.GravaGrupo("/entrega");
}

void TNFeW::GeraAutXML() {
    const TautXMLCollection& lista = NFe.autXML;
    for (const TautXMLCollectionItem& a : lista) {
        Gerador.GravaGrupo("autXML", "G50");
        Gerador.GravaCampoCNPJCPF("G51", "G52", a.CNPJCPF, true, true);
        Gerador.GravaGrupo("/autXML");
    }
    // Ten authorised readers are accepted; an eleventh raises the alert but is still written.
    if (lista.Count() > 10) {
        AlertaOcorrencias("G50", "autXML", "", 10);
    }
}

// Writes one det per item: product, taxes, returned tax when there is any, and the notes, in the
// layout's order. The nItem attribute comes from the model and not from the loop position, so
// items must already be numbered when the document is generated.
void TNFeW::GeraDet() {
    TGerador& g = Gerador;
    for (int i = 0; i < NFe.det.Count(); ++i) {
        const TDetCollectionItem& item = NFe.det[i];
        std::string nItem = std::to_string(item.prod.nItem);
        g.GravaGrupo("det nItem=\"" + nItem + "\"", "H01");
        GeraProd(i);
        GeraImposto(i);
        // The returned percentage decides: at zero the whole impostoDevol group is omitted.
        if (item.pDevol.raw() > 0) {
            GeraImpostoDevol(i);
        }
        // Product and tax groups have moved the level ID, so it returns to that of the item before
        // infAdProd.
        g.IDNivel = "H01";
        g.GravaCampo(tcStr, "V01", "infAdProd", 1, 500, 0, SV(item.infAdProd), "Informações adicionais do Produto");
        GeraObsItem(i);
        g.GravaGrupo("/det");
    }
    if (NFe.det.Count() > 990) {
        AlertaOcorrencias("H02", "nItem", "Numero do item", 990);
    }
}

// The recipient's name as it appears in the XML, for any code that must show or compare the same
// text. The view points either to the constant or into nfe.dest.xNome, so it must not outlive nfe
// or a change to that name.
std::string_view XNomeDestDoXml(const TNFe& nfe) {
    return nfe.ide.tpAmb == taHomologacao ? kHomologacaoDest : std::string_view(nfe.dest.xNome);
}

}  // namespace pdv
