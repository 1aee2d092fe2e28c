/*
 * Builds, reads and names batches of NF-e events: corrections, cancellations, recipient
 * statements, EPEC, delivery receipts and the like. Events enter the Evento list either from INI
 * text through LerFromIni or from event XML through LerXML and LerXMLFromString. GerarXML then
 * walks that list and writes the batch into Gerador, calling GerarDetalhe for the part that
 * depends on the event type. Problems found while writing become alerts in Gerador and do not stop
 * the output, whereas unusable INI input and unnamed event types raise EVIRiDFeException. An event
 * type therefore has to be handled alike in the writer, the INI reader and the file naming.
 */
#include "fiscal/sefaz/enveventonfe.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "fiscal/sefaz/signature.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <charconv>

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
const char* const kTextoAtorInteressado =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

// Date and time with the UTC offset of the state.
std::string DataHoraUF(DateTime d, const std::string& uf) {
    // The offset is looked up for the state and for the date itself, so the same state can yield
    // different offsets on different dates.
    return pcnAuxiliar::DateTimeTodhUTC(d, pcnAuxiliar::GetUTC(uf, d));
}
// Takes the numeric state code used in cOrgao and cOrgaoAutor and turns it into the state
// abbreviation that the other overload needs.
std::string DataHoraUF(DateTime d, int cUF) { return DataHoraUF(d, CodigoUFparaUF(cUF)); }

// The recipient's statements about a note. GerarXML needs to tell them apart because their author
// is not the issuer whose document is inside the access key.
bool Manifestacao(TpcnTpEvento t) {
    return t == teManifDestConfirmacao || t == teManifDestCiencia || t == teManifDestDesconhecimento ||
           t == teManifDestOperNaoRealizada;
}

// Reads the leading digits and ignores what follows them. Empty text, text that does not start
// with a number and a value too large for 64 bits all give 0, because from_chars leaves v
// untouched on failure.
std::int64_t Inteiro(const std::string& texto) {
    std::int64_t v = 0;
    std::from_chars(texto.data(), texto.data() + texto.size(), v);
    return v;
}

// Accepts a comma or a point as the decimal sign, whatever the locale: "1234,56" becomes "1234.56"
// and gives 1234.56. The text must carry no thousands separators. Empty or non-numeric text gives
// 0, so a missing INI value and an explicit zero look the same to the caller.
double Decimal(const std::string& texto) {
    const std::string t = ReplaceAll(Trim(texto), ",", ".");
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// Tries the display format first and the machine format second, and the first one that parses
// wins, so the order decides any text that both would accept. Empty or unreadable text gives a
// default DateTime and raises no error.
DateTime DataHoraTexto(const std::string& texto) {
    const std::string t = Trim(texto);
    if (t.empty())
        return DateTime();
    for (const FormatSettings& fs : {FormatSettings::Display(), FormatSettings::Machine()})
        if (auto d = DateTime::ParseDateTime(t, fs))
            return *d;
    return DateTime();
}

}  // namespace

// The Id is "ID", the event type code, the digits of the access key and the sequence padded to two
// digits, so sequence 1 ends in "01". With a six-digit type and a 44-digit key that makes 2 + 6 +
// 44 + 2 = 54 characters, the length GerarXML checks for.
std::string TEventoNFe::MontarId(const TInfEvento& evento) {
    return "ID" + evento.ObtemTipoEventoStr() + OnlyNumber(evento.chNFe) + Format("%.2d", evento.nSeqEvento);
}

// Writes the whole batch even when something is wrong with it: a false result means that alerts
// exist, and the text is still in Gerador.ArquivoFormatoXML. The call also changes the events,
// since each Id is computed again and stored.
bool TEventoNFe::GerarXML() {
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    const std::string ns = std::string("xmlns=\"") + kNameSpaceNFe + "\" versao=\"" + Versao + "\"";
    g.GravaGrupo("envEvento " + ns);
    g.GravaCampo(tcInt64, "HP03", "idLote", 1, 15, 1, idLote, "Numero do Lote");
    // The order of the fields below is the element order of the output, so a new field has to go
    // in at its place in the event layout and not at the end.
    for (TInfEventoCollectionItem& item : Evento) {
        TInfEvento& e = item.InfEvento;
        // Overwrites any Id read earlier. The Id depends on type, key and sequence, so changing
        // one of them on an event that already has a signature yields an Id other than the one
        // that was signed.
        e.Id = MontarId(e);
        g.GravaGrupo("evento " + ns);
        g.GravaGrupo("infEvento Id=\"" + e.Id + "\"");
        // A key with missing digits or an empty type code shortens the Id below 54 characters,
        // which is how this test catches them.
        if (e.Id.size() < 54)
            g.GravaAlerta("HP07", "ID", "", "ID de Evento inválido");
        g.GravaCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, std::int64_t{e.ObtemcOrgao()});
        g.GravaCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, std::string_view(TipoAmbienteToStr(e.tpAmb)),
                     "Identificação do Ambiente");

        // The author is the document given on the event. When that has no digits, the issuer's
        // document is taken from the access key.
        std::string autor = OnlyNumber(e.CNPJ);
        if (autor.empty())
            autor = ExtrairCNPJCPFChave(e.chNFe);
        // In series 910 to 969 the 14 positions hold a CPF with three zeros in front, so
        // "00012345678901" becomes "12345678901" and is then written as CPF rather than CNPJ.
        // Recipient statements are left out because the series in the key describes the issuer and
        // says nothing about the recipient who signs the statement.
        if (autor.size() == 14 && !Manifestacao(e.tpEvento)) {
            const std::int64_t serie = ExtrairSerieChave(e.chNFe);
            if (serie >= 910 && serie <= 969)
                autor = autor.substr(3, 11);  // a natural person's CPF in those series
        }
        if (autor.size() == 14) {
            g.GravaCampo(tcStr, "HP10", "CNPJ", 14, 14, 1, std::string_view(autor), "CNPJ(MF)");
            if (!CNPJValido(autor))
                g.GravaAlerta("HP10", "CNPJ", "CNPJ(MF)", kMsgInvalido);
        } else if (autor.size() == 11) {
            g.GravaCampo(tcStr, "HP11", "CPF", 11, 11, 1, std::string_view(autor), "CPF");
            if (!CPFValido(autor))
                g.GravaAlerta("HP11", "CPF", "CPF", kMsgInvalido);
        }
        g.GravaCampo(tcStr, "HP12", "chNFe", 44, 44, 1, std::string_view(e.chNFe), "Chave do DFe");
        if (!ChaveAcessoValida(e.chNFe))
            g.GravaAlerta("HP12", "chNFe", "", "Chave de NFe inválida");
        // The offset comes from the state of the event's own cOrgao. The temporary string lives
        // until the call ends, which is what keeps the string_view valid.
        g.GravaCampo(tcStr, "HP13", "dhEvento", 1, 50, 1, std::string_view(DataHoraUF(e.dhEvento, e.ObtemcOrgao())));
        g.GravaCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, Inteiro(e.ObtemTipoEventoStr()));
        g.GravaCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, std::int64_t{e.nSeqEvento});
        g.GravaCampo(tcStr, "HP16", "verEvento", 1, 4, 1, std::string_view(Versao));
        g.GravaGrupo("detEvento versao=\"" + Versao + "\"");
        GerarDetalhe(e);
        g.GravaGrupo("/detEvento");
        g.GravaGrupo("/infEvento");
        // A signature is written only when the item already carries one, as after
        // LerXMLFromString; events from LerFromIni come out unsigned. It stands after infEvento
        // and inside evento, beside the element it signs.
        if (!item.Signature.URI.empty())
            g.GravaTexto(TGeradorAssinaturaDSig().GeraAssinatura(item.Signature, g.Opcoes.IdentarXML));
        g.GravaGrupo("/evento");
    }
    g.GravaGrupo("/envEvento");
    return g.ListaDeAlertas.empty();
}

// Writes the content of detEvento: the description for every type, then the fields of the given
// type. Types without a case, such as teManifDestCiencia, consist of the description alone.
// e.detEvento must not be null.
void TEventoNFe::GerarDetalhe(const TInfEvento& e) {
    TGerador& g = Gerador;
    const TDetEvento& d = *e.detEvento;
    g.GravaCampo(tcStr, "HP19", "descEvento", 4, 60, 1, std::string_view(e.ObtemDescricaoEvento()));
    // Writes the fields that several event types share at the start of their detail. idAutor is
    // the field id reported for verAplic, not for the author.
    auto autorAplicativo = [&](const char* idAutor, bool comTipo) {
        g.GravaCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, std::int64_t{d.cOrgaoAutor});
        if (comTipo)
            g.GravaCampo(tcStr, "P21", "tpAutor", 1, 1, 1, std::string_view(TipoAutorToStr(d.tpAutor)));
        g.GravaCampo(tcStr, idAutor, "verAplic", 1, 20, 1, std::string_view(d.verAplic));
    };
    switch (e.tpEvento) {
        case teCCe:
            g.GravaCampo(tcStr, "HP20", "xCorrecao", 15, 1000, 1, std::string_view(d.xCorrecao));
            g.GravaCampo(tcStr, "HP20a", "xCondUso", 1, 5000, 1, std::string_view(d.xCondUso));
            break;
        case teCancelamento:
            g.GravaCampo(tcStr, "HP20", "nProt", 15, 15, 1, std::string_view(d.nProt));
            g.GravaCampo(tcStr, "HP21", "xJust", 15, 255, 1, std::string_view(d.xJust));
            break;
        case teManifDestOperNaoRealizada:
            g.GravaCampo(tcStr, "HP21", "xJust", 15, 255, 1, std::string_view(d.xJust));
            break;
        case teCancSubst:
            g.GravaCampo(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, std::int64_t{d.cOrgaoAutor});
            // The author type is fixed at 1 for this event; d.tpAutor is not consulted.
            g.GravaCampo(tcInt, "HP21", "tpAutor", 1, 1, 1, std::int64_t{1});
            g.GravaCampo(tcStr, "HP22", "verAplic", 1, 20, 1, std::string_view(d.verAplic));
            g.GravaCampo(tcStr, "HP23", "nProt", 15, 15, 1, std::string_view(d.nProt));
            g.GravaCampo(tcStr, "HP30", "xJust", 15, 255, 1, std::string_view(d.xJust));
            g.GravaCampo(tcStr, "HP31", "chNFeRef", 44, 44, 1, std::string_view(d.chNFeRef), "Chave do DFe");
            // This is the second access key of the event, separate from the chNFe checked in
            // GerarXML. An invalid one is still written and adds an alert.
            if (!ChaveAcessoValida(d.chNFeRef))
                g.GravaAlerta("HP31", "chNFeRef", "", "Chave de NFe Refenciada inválida");
            break;
        case teEPECNFe:
            autorAplicativo("P22", true);
            // Dates inside the detail take their offset from cOrgaoAutor, not from the cOrgao used
            // for dhEvento, so both codes must be filled in.
            g.GravaCampo(tcStr, "P23", "dhEmi", 1, 50, 1, std::string_view(DataHoraUF(d.dhEmi, d.cOrgaoAutor)));
            g.GravaCampo(tcStr, "P24", "tpNF", 1, 1, 1, std::string_view(TipoNFeToStr(d.tpNF)));
            g.GravaCampo(tcStr, "P25", "IE", 2, 14, 1, std::string_view(d.IE));
            GerarDestinatarioEPEC(e);
            break;
        case tePedProrrog1:
        case tePedProrrog2:
            g.GravaCampo(tcStr, "P19", "nProt", 15, 15, 1, std::string_view(d.nProt));
            for (const TitemPedidoCollectionItem& i : *d.itemPedido) {
                // Attributes belong in the opening call only; the closing call names the bare
                // element after the slash.
                g.GravaGrupo("itemPedido numItem=\"" + std::to_string(i.numItem) + "\"");
                g.GravaCampo(tcDe2, "P22", "qtdeItem", 1, 15, 1, i.qtdeItem, "***");
                g.GravaGrupo("/itemPedido");
            }
            break;
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            // The 54 characters match the length of the Id that MontarId builds.
            g.GravaCampo(tcStr, "P19", "idPedidoCancelado", 54, 54, 1, std::string_view(d.idPedidoCancelado));
            g.GravaCampo(tcStr, "P20", "nProt", 15, 15, 1, std::string_view(d.nProt));
            break;
        case teComprEntregaNFe:
            autorAplicativo("P22", true);
            g.GravaCampo(tcStr, "P30", "dhEntrega", 25, 25, 1, std::string_view(DataHoraUF(d.dhEntrega, d.cOrgaoAutor)),
                         "Data de emissão");
            g.GravaCampo(tcStr, "P31", "nDoc", 2, 20, 1, std::string_view(d.nDoc));
            g.GravaCampo(tcStr, "P32", "xNome", 2, 60, 1, std::string_view(d.xNome));
            g.GravaCampo(tcDe6, "P33", "latGPS", 1, 10, 0, d.latGPS);
            g.GravaCampo(tcDe6, "P34", "longGPS", 1, 11, 0, d.longGPS);
            g.GravaCampo(tcStr, "P35", "hashComprovante", 28, 28, 1, std::string_view(d.hashComprovante));
            g.GravaCampo(tcStr, "P36", "dhHashComprovante", 25, 25, 1,
                         std::string_view(DataHoraUF(d.dhHashComprovante, d.cOrgaoAutor)), "Data de emissão");
            break;
        case teCancComprEntregaNFe:
            autorAplicativo("P22", true);
            g.GravaCampo(tcStr, "P23", "nProtEvento", 15, 15, 1, std::string_view(d.nProtEvento));
            break;
        case teAtorInteressadoNFe:
            autorAplicativo("P22", true);
            for (const auto& a : *d.autXML) {
                g.GravaGrupo("autXML");
                g.GravaCampoCNPJCPF("P24", "P25", a.CNPJCPF, true, true);
                g.GravaGrupo("/autXML");
            }
            g.GravaCampo(tcStr, "P26", "tpAutorizacao", 1, 1, 1, std::string_view(AutorizacaoToStr(d.tpAutorizacao)));
            // The declaration is a fixed text and goes out only with taPermite; a d.xCondUso set
            // on the event is not used here.
            if (d.tpAutorizacao == taPermite)
                g.GravaCampo(tcStr, "P27", "xCondUso", 1, 255, 1, std::string_view(kTextoAtorInteressado));
            break;
        case teInsucessoEntregaNFe:
            g.GravaCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, std::int64_t{d.cOrgaoAutor});
            g.GravaCampo(tcStr, "P21", "verAplic", 1, 20, 1, std::string_view(d.verAplic));
            // This event takes the offset from the state abbreviation in d.UF and not from
            // cOrgaoAutor, so d.UF has to be set before writing.
            g.GravaCampo(tcStr, "P30", "dhTentativaEntrega", 25, 25, 1,
                         std::string_view(DataHoraUF(d.dhTentativaEntrega, d.UF)), "Data de emissão");
            g.GravaCampo(tcInt, "P31", "nTentativa", 3, 3, 0, std::int64_t{d.nTentativa});
            g.GravaCampo(tcStr, "P32", "tpMotivo", 1, 1, 1, std::string_view(TpMotivoToStr(d.tpMotivo)));
            g.GravaCampo(tcStr, "P33", "xJustMotivo", 25, 250, 0, std::string_view(d.xJustMotivo));
            g.GravaCampo(tcDe6, "P34", "latGPS", 1, 10, 0, d.latGPS);
            g.GravaCampo(tcDe6, "P35", "longGPS", 1, 11, 0, d.longGPS);
            g.GravaCampo(tcStr, "P36", "hashTentativaEntrega", 20, 20, 1, std::string_view(d.hashTentativaEntrega));
            // An unset date is passed on as empty text; without the test the zero date would be
            // formatted as if it were a real moment.
            g.GravaCampo(
                tcStr, "P37", "dhHashTentativaEntrega", 25, 25, 0,
                std::string_view(d.dhHashTentativaEntrega.IsZero() ? std::string()
                                                                   : DataHoraUF(d.dhHashTentativaEntrega, d.UF)),
                "Data de emissão");
            break;
        case teCancInsucessoEntregaNFe:
            g.GravaCampo(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, std::int64_t{d.cOrgaoAutor});
            g.GravaCampo(tcStr, "P21", "verAplic", 1, 20, 1, std::string_view(d.verAplic));
            g.GravaCampo(tcStr, "P22", "nProtEvento", 15, 15, 1, std::string_view(d.nProtEvento));
            break;
        default:
            break;
    }
}

// The layout depends on the model inside the access key. For model 55 the dest group is always
// written and encloses the state registration and the totals, vST included. For other models dest
// is optional, holds only the identification, and the totals follow it outside the group without
// vST.
void TEventoNFe::GerarDestinatarioEPEC(const TInfEvento& e) {
    TGerador& g = Gerador;
    const TDetEvento& d = *e.detEvento;
    const TDestinatario& dest = *d.dest;
    const bool nfe = ExtrairModeloChave(e.chNFe) == "55";
    auto documento = [&] {
        g.GravaCampo(tcStr, "P27", "UF", 2, 2, 1, std::string_view(dest.UF));
        const std::string digitos = OnlyNumber(dest.CNPJCPF);
        // A foreign id, or the state "EX", takes precedence over any CNPJ or CPF, so only one kind
        // of document is written. Otherwise the number of digits decides: 11 for CPF, 14 for CNPJ.
        if (!dest.idEstrangeiro.empty() || dest.UF == "EX") {
            g.GravaCampo(tcStr, "P30", "idEstrangeiro", 5, 20, 1, std::string_view(dest.idEstrangeiro));
        } else if (digitos.size() == 11) {
            g.GravaCampo(tcStr, "P29", "CPF", 11, 11, 1, std::string_view(digitos), "CPF");
            if (!CPFValido(digitos))
                g.GravaAlerta("P29", "CPF", "CPF", kMsgInvalido);
        } else if (digitos.size() == 14) {
            g.GravaCampo(tcStr, "P28", "CNPJ", 14, 14, 1, std::string_view(digitos), "CNPJ(MF)");
            if (!CNPJValido(digitos))
                g.GravaAlerta("P28", "CNPJ", "CNPJ(MF)", kMsgInvalido);
        }
    };
    auto valores = [&](bool comST) {
        g.GravaCampo(tcDe2, "P32", "vNF", 1, 15, 1, d.vNF, "Valor Total do DF-e");
        g.GravaCampo(tcDe2, "P33", "vICMS", 1, 15, 1, d.vICMS, "Valor do ICMS");
        if (comST)
            g.GravaCampo(tcDe2, "P34", "vST", 1, 15, 1, d.vST, "Valor TOTAL Icms substituição Tributária");
    };
    if (nfe) {
        g.GravaGrupo("dest");
        documento();
        if (!dest.IE.empty())
            g.GravaCampo(tcStr, "P31", "IE", 2, 14, 1, std::string_view(dest.IE));
        valores(true);
        g.GravaGrupo("/dest");
        return;
    }
    // The group needs a state and some document. If either is absent it is left out entirely, so
    // no half-filled dest appears.
    if (!dest.UF.empty() && (!dest.CNPJCPF.empty() || !dest.idEstrangeiro.empty())) {
        g.GravaGrupo("dest");
        documento();
        g.GravaGrupo("/dest");
    }
    valores(false);
}

// Corrections, cancellations and recipient statements are named by the batch number, EPEC and
// extension requests by the key of the first event. With no events that key is empty and the name
// is just the suffix. Types without a case, such as teComprEntregaNFe, raise an exception.
std::string TEventoNFe::ObterNomeArquivo(TpcnTpEvento tipo) const {
    const std::string chave = Evento.empty() ? std::string() : Evento[0].InfEvento.chNFe;
    switch (tipo) {
        case teCCe:
            return std::to_string(idLote) + "-cce.xml";
        case teCancelamento:
        case teCancSubst:
            return std::to_string(idLote) + "-can-eve.xml";
        case teManifDestConfirmacao:
        case teManifDestCiencia:
        case teManifDestDesconhecimento:
        case teManifDestOperNaoRealizada:
            return std::to_string(idLote) + "-man-des.xml";
        case teEPECNFe:
            return chave + "-ped-epec.xml";
        case tePedProrrog1:
        case tePedProrrog2:
            return chave + "-ped-prorr.xml";
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            return chave + "-can-prorr.xml";
        default:
            throw EVIRiDFeException::Create("Obter nome do arquivo de Evento não Implementado!");
    }
}

bool TEventoNFe::LerXML(const std::string& arquivo) {
    TLeitor l;
    l.CarregaArquivo(arquivo);
    return LerXMLFromString(l.Arquivo);
}

// Appends one event to the list without clearing it, so several files can be gathered by repeated
// calls; the caller clears Evento when starting over. The item is added even when the result is
// false. idLote is not touched.
bool TEventoNFe::LerXMLFromString(const std::string& texto) {
    TRetEventoNFe leitor;
    leitor.Leitor.Arquivo = texto;
    const bool resultado = leitor.LerXml();
    TInfEventoCollectionItem& item = Evento.NovoItem();
    item.XML = texto;
    TInfEvento& e = item.InfEvento;
    const TInfEvento& lido = leitor.InfEvento;
    e.Id = lido.Id;
    e.tpAmb = lido.tpAmb;
    e.CNPJ = lido.CNPJ;
    e.chNFe = lido.chNFe;
    e.dhEvento = lido.dhEvento;
    e.tpEvento = lido.tpEvento;
    e.nSeqEvento = lido.nSeqEvento;
    e.versaoEvento = lido.versaoEvento;
    e.cOrgao = lido.ObtemcOrgao();
    // Every field of the detail, the conditions of use as the type gives
    // them and, of the parties, the first only.
    TDetEvento& d = *e.detEvento;
    d.Assign(*lido.detEvento);
    d.DefinirxCondUso(d.xCondUso);
    while (d.autXML->Count() > 1)
        d.autXML->Delete(d.autXML->Count() - 1);
    // Keeping the signature is what lets GerarXML write it out again with the event.
    item.Signature = leitor.Signature;
    // Only the first reply is copied. Without one, RetInfEvento keeps its initial values.
    if (!leitor.retEvento.empty()) {
        const TRetInfEvento& r = leitor.retEvento[0].RetInfEvento;
        TRetInfEvento& ret = item.RetInfEvento;
        ret.Id = r.Id;
        ret.tpAmb = r.tpAmb;
        ret.verAplic = r.verAplic;
        ret.cOrgao = r.cOrgao;
        ret.cStat = r.cStat;
        ret.xMotivo = r.xMotivo;
        ret.chNFe = r.chNFe;
        ret.tpEvento = r.tpEvento;
        ret.xEvento = r.xEvento;
        ret.nSeqEvento = r.nSeqEvento;
        ret.CNPJDest = r.CNPJDest;
        ret.emailDest = r.emailDest;
        ret.cOrgaoAutor = r.cOrgaoAutor;
        ret.dhRegEvento = r.dhRegEvento;
        ret.nProt = r.nProt;
        ret.XML = r.XML;
    }
    return resultado;
}

// Replaces the event list with the one in the INI. The list is cleared before the input is
// examined, so an exception leaves it empty. Failures are reported by exception, not by the
// result.
bool TEventoNFe::LerFromIni(const std::string& iniOuArquivo, bool cartaCorrecao) {
    Evento.Clear();
    IniFile ini("");
    // Text with both square brackets is taken as INI content, and a single non-blank line without
    // them as a file path. A path containing both brackets would thus be read as content. Blank
    // input and several lines without a section raise an exception.
    if (iniOuArquivo.find('[') != std::string::npos && iniOuArquivo.find(']') != std::string::npos) {
        ini.LoadText(iniOuArquivo);
    } else if (iniOuArquivo.find('\n') == std::string::npos && !Trim(iniOuArquivo).empty()) {
        if (!FileExists(iniOuArquivo))
            throw EVIRiDFeException::Create("Arquivo: " + iniOuArquivo + " não encontrado.");
        ini = IniFile(iniOuArquivo);
    } else {
        throw EVIRiDFeException::Create("String INI informada não é válida.");
    }
    // The batch number falls back from the EVENTO section to CCE, and then to 0.
    idLote = ini.ReadInt64("EVENTO", "idLote", ini.ReadInt64("CCE", "idLote", 0));
    // Sections run EVENTO001, EVENTO002 and so on, and the first one without a chNFe ends the
    // reading. Numbering must have no gaps: if EVENTO002 is missing, EVENTO003 is not read.
    for (int n = 1;; ++n) {
        const std::string secao = Format("EVENTO%.3d", n);
        const std::string chave = ini.ReadString(secao, "chNFe", "FIM");
        if (chave == "FIM" || chave.empty())
            break;
        TInfEvento& e = Evento.NovoItem().InfEvento;
        TDetEvento& d = *e.detEvento;
        bool ok = false;
        e.cOrgao = ini.ReadInteger(secao, "cOrgao", 0);
        e.CNPJ = ini.ReadString(secao, "CNPJ", "");
        e.chNFe = chave;
        e.dhEvento = DataHoraTexto(ini.ReadString(secao, "dhEvento", ""));
        // With cartaCorrecao every section becomes a correction, whatever its tpEvento says. The
        // type has to be known before the detail is read, since it selects the fields below.
        e.tpEvento = cartaCorrecao ? teCCe : StrToTpEventoNFe(ok, ini.ReadString(secao, "tpEvento", ""));
        e.nSeqEvento = ini.ReadInteger(secao, "nSeqEvento", 1);
        e.versaoEvento = ini.ReadString(secao, "versaoEvento", "1.00");
        if (e.tpEvento == teEPECNFe) {
            d.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
            d.tpAutor = StrToTipoAutor(ok, ini.ReadString(secao, "tpAutor", "1"));
            d.verAplic = ini.ReadString(secao, "verAplic", "1.0");
            d.dhEmi = DataHoraTexto(ini.ReadString(secao, "dhEmi", ""));
            d.tpNF = StrToTipoNFe(ok, ini.ReadString(secao, "tpNF", "1"));
            d.IE = ini.ReadString(secao, "IE", "");
            // The recipient comes from the single DEST section, not from the numbered one, so all
            // EPEC events of one INI share it.
            d.dest->UF = ini.ReadString("DEST", "DestUF", "");
            d.dest->CNPJCPF = ini.ReadString("DEST", "DestCNPJCPF", "");
            d.dest->IE = ini.ReadString("DEST", "DestIE", "");
            d.vNF = Money::FromDouble(Decimal(ini.ReadString(secao, "vNF", "")));
            d.vICMS = Money::FromDouble(Decimal(ini.ReadString(secao, "vICMS", "")));
            d.vST = Money::FromDouble(Decimal(ini.ReadString(secao, "vST", "")));
        } else {
            // Fields read for every type except EPEC, whether the type uses them or not;
            // GerarDetalhe later writes only those that belong to it. The switch below adds the
            // rest and may replace some of these values.
            d.xCorrecao = ini.ReadString(secao, "xCorrecao", "");
            d.DefinirxCondUso(ini.ReadString(secao, "xCondUso", ""));
            d.nProt = ini.ReadString(secao, "nProt", "");
            d.xJust = ini.ReadString(secao, "xJust", "");
            d.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
            d.verAplic = ini.ReadString(secao, "verAplic", "1.0");
            d.chNFeRef = ini.ReadString(secao, "chNFeRef", "");
            d.nProtEvento = ini.ReadString(secao, "nProtEvento", "");
        }
        auto autor = [&](bool comTipo) {
            d.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 0);
            if (comTipo)
                d.tpAutor = StrToTipoAutor(ok, ini.ReadString(secao, "tpAutor", "1"));
            d.verAplic = ini.ReadString(secao, "verAplic", "1.0");
        };
        switch (e.tpEvento) {
            case teComprEntregaNFe:
                autor(true);
                d.dhEntrega = DataHoraTexto(ini.ReadString(secao, "dhEntrega", ""));
                d.nDoc = ini.ReadString(secao, "nDoc", "");
                d.xNome = ini.ReadString(secao, "xNome", "");
                d.latGPS = Decimal(ini.ReadString(secao, "latGPS", ""));
                d.longGPS = Decimal(ini.ReadString(secao, "longGPS", ""));
                d.hashComprovante = ini.ReadString(secao, "hashComprovante", "");
                d.dhHashComprovante = DataHoraTexto(ini.ReadString(secao, "dhHashComprovante", ""));
                break;
            case teCancComprEntregaNFe:
                autor(true);
                d.nProtEvento = ini.ReadString(secao, "nProtEvento", "");
                break;
            case teAtorInteressadoNFe:
                autor(true);
                d.tpAutorizacao = StrToAutorizacao(ok, ini.ReadString(secao, "tpAutorizacao", "0"));
                // Sections autXML01, autXML02 and so on, up to the first without digits in
                // CNPJCPF. Their names carry no event number, so each event of this type in the
                // INI receives the same parties.
                for (int i = 1;; ++i) {
                    const std::string s = Format("autXML%.2d", i);
                    const std::string digitos = OnlyNumber(ini.ReadString(s, "CNPJCPF", ""));
                    if (digitos.empty())
                        break;
                    d.autXML->NovoItem().CNPJCPF = digitos;
                }
                break;
            case teInsucessoEntregaNFe:
                // Reads the key again because the default differs: an absent cOrgaoAutor was set
                // to 0 above and becomes 92 here.
                d.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 92);
                d.verAplic = ini.ReadString(secao, "verAplic", "1.0");
                d.dhTentativaEntrega = DataHoraTexto(ini.ReadString(secao, "dhTentativaEntrega", ""));
                d.nTentativa = ini.ReadInteger(secao, "nTentativa", 1);
                d.tpMotivo = StrToTpMotivo(ok, ini.ReadString(secao, "tpMotivo", "1"));
                d.xJustMotivo = ini.ReadString(secao, "xJustMotivo", "");
                d.hashTentativaEntrega = ini.ReadString(secao, "hashTentativaEntrega", "");
                d.dhHashTentativaEntrega = DataHoraTexto(ini.ReadString(secao, "dhHashTentativaEntrega", ""));
                d.UF = ini.ReadString(secao, "UF", "");
                break;
            case teCancInsucessoEntregaNFe:
                d.cOrgaoAutor = ini.ReadInteger(secao, "cOrgaoAutor", 92);
                d.verAplic = ini.ReadString(secao, "verAplic", "1.0");
                d.nProtEvento = ini.ReadString(secao, "nProtEvento", "");
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace pdv
