/*
 * Reads event XML into objects, both the event that was sent and SEFAZ's answer to it, which may
 * stand in the same text. LerXml looks for each in turn and hands over to a reader for that part.
 * The readers share one Leitor whose current group decides where the next field is looked up, so
 * the order of group extractions matters as much as the field names. A batch answer and a single
 * answer end in the same result list.
 */
#include "fiscal/sefaz/reteventonfe.h"

#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/sefaz/signature.h"
#include "platform/strutils.h"

#include <cstdio>
#include <exception>

namespace pdv {

namespace {

TpcnTipoAmbiente Ambiente(const std::string& texto) {
    // The success flag is dropped, so an unknown or absent text takes whatever value the
    // conversion falls back to.
    bool ok = false;
    return StrToTipoAmbiente(ok, texto);
}

TpcnTpEvento TipoEvento(const std::string& texto) {
    bool ok = false;
    return StrToTpEventoNFe(ok, texto);
}

}  // namespace

bool TRetEventoNFe::LerXml() {
    // A new read describes a new answer: the results of an earlier one
    // must not be taken for this one's.
    retEvento.Clear();
    bool resultado = false;
    try {
        // An event alone is enough for true; a text with an event and an answer goes on and fills
        // both parts.
        if (!Leitor.ExtraiGrupo(1, "evento").empty()) {
            LerEvento();
            resultado = true;
        }
        std::string raiz(Leitor.ExtraiGrupo(1, "retEnvEvento"));
        // The batch root is tried first, because a batch also contains retEvento elements and
        // would otherwise be mistaken for a single answer.
        if (raiz.empty())
            raiz = Leitor.ExtraiGrupo(1, "retEvento");
        if (raiz.empty())
            return resultado;
        LerResposta();
        // True says that the answer was read, not that an event was accepted: that is told by
        // cStat, of the batch and of each result. A refused batch without results leaves retEvento
        // empty.
        return true;
    } catch (const std::exception&) {
        // Fields read before the exception keep their new values, so after false the object may be
        // partly filled.
        return false;
    }
}

void TRetEventoNFe::LerEvento() {
    TLeitor& l = Leitor;
    if (!l.ExtraiGrupo(2, "infEvento").empty()) {
        TInfEvento& e = InfEvento;
        e.Id = l.LeAtributo("Id", "infEvento");
        e.cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
        e.tpAmb = Ambiente(l.LeCampo(tcStr, "tpAmb").AsString());
        e.CNPJ = l.LeCampo(tcStr, "CNPJ").AsString();
        // The author is identified by CNPJ or CPF; both go into the one field.
        if (e.CNPJ.empty())
            e.CNPJ = l.LeCampo(tcStr, "CPF").AsString();
        e.chNFe = l.LeCampo(tcStr, "chNFe").AsString();
        e.dhEvento = l.LeCampo(tcDatHor, "dhEvento").AsDateTime();
        e.tpEvento = TipoEvento(l.LeCampo(tcStr, "tpEvento").AsString());
        e.nSeqEvento = l.LeCampo(tcInt, "nSeqEvento").AsInteger();
        // Normalised to two decimals, so "1" and "1.00" both give "1.00".
        e.versaoEvento = Format("%.2f", l.LeCampo(tcDe2, "verEvento").AsFloat());

        if (!l.ExtraiGrupo(3, "detEvento").empty()) {
            TDetEvento& d = *e.detEvento;
            bool ok = false;
            d.descEvento = l.LeCampo(tcStr, "descEvento").AsString();
            d.xCorrecao = l.LeCampo(tcStr, "xCorrecao").AsString();
            d.DefinirxCondUso(l.LeCampo(tcStr, "xCondUso").AsString());
            d.nProt = l.LeCampo(tcStr, "nProt").AsString();
            d.xJust = l.LeCampo(tcStr, "xJust").AsString();
            d.cOrgaoAutor = l.LeCampo(tcInt, "cOrgaoAutor").AsInteger();
            d.tpAutor = StrToTipoAutor(ok, l.LeCampo(tcStr, "tpAutor").AsString());
            d.verAplic = l.LeCampo(tcStr, "verAplic").AsString();
            d.dhEmi = l.LeCampo(tcDatHor, "dhEmi").AsDateTime();
            d.tpNF = StrToTipoNFe(ok, l.LeCampo(tcStr, "tpNF").AsString());
            d.IE = l.LeCampo(tcStr, "IE").AsString();
            d.dhEntrega = l.LeCampo(tcDatHor, "dhEntrega").AsDateTime();
            d.nDoc = l.LeCampo(tcStr, "nDoc").AsString();
            d.xNome = l.LeCampo(tcStr, "xNome").AsString();
            d.latGPS = l.LeCampo(tcDe6, "latGPS").AsFloat();
            d.longGPS = l.LeCampo(tcDe6, "longGPS").AsFloat();
            d.hashComprovante = l.LeCampo(tcStr, "hashComprovante").AsString();
            d.dhHashComprovante = l.LeCampo(tcDatHor, "dhHashComprovante").AsDateTime();
            d.nProtEvento = l.LeCampo(tcStr, "nProtEvento").AsString();
            d.tpAutorizacao = StrToAutorizacao(ok, l.LeCampo(tcStr, "tpAutorizacao").AsString());
            d.dhTentativaEntrega = l.LeCampo(tcDatHor, "dhTentativaEntrega").AsDateTime();
            d.nTentativa = l.LeCampo(tcInt, "nTentativa").AsInteger();
            d.tpMotivo = StrToTpMotivo(ok, l.LeCampo(tcStr, "tpMotivo").AsString());
            d.xJustMotivo = l.LeCampo(tcStr, "xJustMotivo").AsString();
            d.hashTentativaEntrega = l.LeCampo(tcStr, "hashTentativaEntrega").AsString();
            d.dhHashTentativaEntrega = l.LeCampo(tcDatHor, "dhHashTentativaEntrega").AsDateTime();

            // From here dest is the current group, so the totals below are read from inside it as
            // well, and stay untouched when the event has no dest.
            if (!l.ExtraiGrupo(4, "dest").empty()) {
                TDestinatario& dest = *d.dest;
                dest.UF = l.LeCampo(tcStr, "UF").AsString();
                dest.CNPJCPF = l.LeCampoCNPJCPF();
                dest.idEstrangeiro = l.LeCampo(tcStr, "idEstrangeiro").AsString();
                dest.IE = l.LeCampo(tcStr, "IE").AsString();
                d.vNF = Money::FromDouble(l.LeCampo(tcDe2, "vNF").AsFloat());
                d.vICMS = Money::FromDouble(l.LeCampo(tcDe2, "vICMS").AsFloat());
                d.vST = Money::FromDouble(l.LeCampo(tcDe2, "vST").AsFloat());
            }
            for (int j = 1;; ++j) {
                // Selected again on each turn, since the dest above or the autXML of the previous
                // turn has become the current group. With two autXML, j = 3 finds nothing and ends
                // the loop.
                l.ExtraiGrupo(3, "detEvento");
                if (l.ExtraiGrupo(4, "autXML", "", j).empty())
                    break;
                d.autXML->NovoItem().CNPJCPF = l.LeCampoCNPJCPF();
            }
        }
    }
    // Goes back to the whole event, because the signature stands beside infEvento and not inside
    // it.
    l.ExtraiGrupo(1, "evento");
    LeAssinatura(l, 2, Signature);
}

void TRetEventoNFe::LerResposta() {
    TLeitor& l = Leitor;
    // The header fields must be read before the extractions below, while the root found by LerXml
    // is still the current group.
    versao = l.LeAtributo("versao", "");
    idLote = l.LeCampo(tcInt64, "idLote").AsInt64();
    tpAmb = Ambiente(l.LeCampo(tcStr, "tpAmb").AsString());
    verAplic = l.LeCampo(tcStr, "verAplic").AsString();
    cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
    cStat = l.LeCampo(tcInt, "cStat").AsInteger();
    xMotivo = l.LeCampo(tcStr, "xMotivo").AsString();
    // Copied, because the next extraction moves the reader's current group.
    const std::string raiz(l.Grupo());
    // Asks for the batch root again and compares: the same text means a batch, while a single
    // retEvento root does not match.
    const bool lote = l.ExtraiGrupo(1, "retEnvEvento") == raiz;

    // One result per retEvento of a batch (each holds one infEvento); the
    // groups are taken in document order whatever attributes they carry.
    for (int i = 1;; ++i) {
        // Puts the root back at level 1, where the test above searched for another element, so
        // that the level 2 extractions look inside the answer.
        l.Niveis.at(1) = raiz;
        std::string grupo;
        if (lote) {
            if (l.ExtraiGrupo(2, "retEvento", "", i).empty())
                break;
            grupo = l.ExtraiGrupo(3, "infEvento");
        } else if (i == 1) {
            grupo = l.ExtraiGrupo(2, "infEvento");
        }
        if (grupo.empty())
            break;
        TRetInfEvento& r = retEvento.NovoItem().RetInfEvento;
        // Keeps the text of this infEvento with the result, made valid UTF-8 first.
        r.XML = SanitizeUtf8(grupo);
        r.Id = l.LeAtributo("Id", "infEvento");
        r.tpAmb = Ambiente(l.LeCampo(tcStr, "tpAmb").AsString());
        r.verAplic = l.LeCampo(tcStr, "verAplic").AsString();
        r.cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
        r.cStat = l.LeCampo(tcInt, "cStat").AsInteger();
        r.xMotivo = l.LeCampo(tcStr, "xMotivo").AsString();
        r.chNFe = l.LeCampo(tcStr, "chNFe").AsString();
        r.tpEvento = TipoEvento(l.LeCampo(tcStr, "tpEvento").AsString());
        r.xEvento = l.LeCampo(tcStr, "xEvento").AsString();
        r.nSeqEvento = l.LeCampo(tcInt, "nSeqEvento").AsInteger();
        r.CNPJDest = l.LeCampo(tcStr, "CNPJDest").AsString();
        // A recipient who is a person comes with a CPF, kept in the same field.
        if (r.CNPJDest.empty())
            r.CNPJDest = l.LeCampo(tcStr, "CPFDest").AsString();
        r.emailDest = l.LeCampo(tcStr, "emailDest").AsString();
        r.cOrgaoAutor = l.LeCampo(tcInt, "cOrgaoAutor").AsInteger();
        r.dhRegEvento = l.LeCampo(tcDatHor, "dhRegEvento").AsDateTime();
        r.nProt = l.LeCampo(tcStr, "nProt").AsString();
        for (int j = 1;; ++j) {
            // Level 4 is set to this result's infEvento, so the level 5 search finds the pending
            // keys of this event and not those of its neighbours.
            l.Niveis.at(4) = grupo;
            const std::string pend(l.ExtraiGrupo(5, "chNFePend", "", j));
            if (pend.empty())
                break;
            // The extracted element is itself the field, so its key is read under the same name.
            r.chNFePend->NovoItem().chNFePend = l.LeCampo(tcStr, "chNFePend").AsString();
        }
    }
}

}  // namespace pdv
