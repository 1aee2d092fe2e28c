#include "fiscal/sefaz/reteventonfe.h"

#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/tiposevento.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

template <class F>
auto Conv(F f, const std::string& texto) {
    bool ok = false;
    return f(ok, texto);
}

}  // namespace

void TRetEventoNFe::LerEvento() {
    TLeitor& l = Leitor;
    if (l.ExtraiGrupo(2, "infEvento").empty())
        return;
    TInfEvento& e = InfEvento;
    auto S = [&l](const char* tag) { return l.LeCampo(tcStr, tag).AsString(); };
    e.Id = l.LeAtributo("Id", "infEvento");
    e.cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
    e.tpAmb = Conv(StrToTipoAmbiente, S("tpAmb"));
    e.CNPJ = S("CNPJ");
    if (e.CNPJ.empty())
        e.CNPJ = S("CPF");
    e.chNFe = S("chNFe");
    e.dhEvento = l.LeCampo(tcDatHor, "dhEvento").AsDateTime();
    e.tpEvento = Conv(StrToTpEventoNFe, S("tpEvento"));
    e.nSeqEvento = l.LeCampo(tcInt, "nSeqEvento").AsInteger();
    e.versaoEvento = Format("%.2f", l.LeCampo(tcDe2, "verEvento").AsFloat());

    if (!l.ExtraiGrupo(3, "detEvento").empty()) {
        TDetEvento& d = *e.detEvento;
        d.descEvento = S("descEvento");
        d.xCorrecao = S("xCorrecao");
        d.DefinirxCondUso(S("xCondUso"));
        d.nProt = S("nProt");
        d.xJust = S("xJust");
        d.cOrgaoAutor = l.LeCampo(tcInt, "cOrgaoAutor").AsInteger();
        d.tpAutor = Conv(StrToTipoAutor, S("tpAutor"));
        d.verAplic = S("verAplic");
        d.dhEmi = l.LeCampo(tcDatHor, "dhEmi").AsDateTime();
        d.tpNF = Conv(StrToTipoNFe, S("tpNF"));
        d.IE = S("IE");
        d.dhEntrega = l.LeCampo(tcDatHor, "dhEntrega").AsDateTime();
        d.nDoc = S("nDoc");
        d.xNome = S("xNome");
        d.latGPS = l.LeCampo(tcDe6, "latGPS").AsFloat();
        d.longGPS = l.LeCampo(tcDe6, "longGPS").AsFloat();
        d.hashComprovante = S("hashComprovante");
        d.dhHashComprovante = l.LeCampo(tcDatHor, "dhHashComprovante").AsDateTime();
        d.nProtEvento = S("nProtEvento");
        d.tpAutorizacao = Conv(StrToAutorizacao, S("tpAutorizacao"));
        d.dhTentativaEntrega = l.LeCampo(tcDatHor, "dhTentativaEntrega").AsDateTime();
        d.nTentativa = l.LeCampo(tcInt, "nTentativa").AsInteger();
        d.tpMotivo = Conv(StrToTpMotivo, S("tpMotivo"));
        d.xJustMotivo = S("xJustMotivo");
        d.hashTentativaEntrega = S("hashTentativaEntrega");
        d.dhHashTentativaEntrega = l.LeCampo(tcDatHor, "dhHashTentativaEntrega").AsDateTime();

        if (!l.ExtraiGrupo(4, "dest").empty()) {
            d.dest->UF = S("UF");
            d.dest->CNPJCPF = l.LeCampoCNPJCPF();
            d.dest->idEstrangeiro = S("idEstrangeiro");
            d.dest->IE = S("IE");
            d.vNF = Money::FromDouble(l.LeCampo(tcDe2, "vNF").AsFloat());
            d.vICMS = Money::FromDouble(l.LeCampo(tcDe2, "vICMS").AsFloat());
            d.vST = Money::FromDouble(l.LeCampo(tcDe2, "vST").AsFloat());
        }
        for (int j = 1;; ++j) {
            if (l.ExtraiGrupo(4, "autXML", "", j).empty())
                break;
            d.autXML->NovoItem().CNPJCPF = l.LeCampoCNPJCPF();
        }
    }
}

void TRetEventoNFe::LerResposta() {
    TLeitor& l = Leitor;
    auto S = [&l](const char* tag) { return l.LeCampo(tcStr, tag).AsString(); };
    const bool lote = !l.ExtraiGrupo(1, "retEnvEvento").empty();
    versao = l.LeAtributo("versao", lote ? "retEnvEvento" : "retEvento");
    idLote = l.LeCampo(tcInt64, "idLote").AsInt64();
    tpAmb = Conv(StrToTipoAmbiente, S("tpAmb"));
    verAplic = S("verAplic");
    cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
    cStat = l.LeCampo(tcInt, "cStat").AsInteger();
    xMotivo = S("xMotivo");
    for (int i = 1;; ++i) {
        const std::string grupo = l.ExtraiGrupo(2, "infEvento", "", i);
        if (grupo.empty())
            break;
        TRetInfEvento& r = retEvento.NovoItem().RetInfEvento;
        r.XML = SanitizeUtf8(grupo);
        r.Id = l.LeAtributo("Id", "infEvento");
        r.tpAmb = Conv(StrToTipoAmbiente, S("tpAmb"));
        r.verAplic = S("verAplic");
        r.cOrgao = l.LeCampo(tcInt, "cOrgao").AsInteger();
        r.cStat = l.LeCampo(tcInt, "cStat").AsInteger();
        r.xMotivo = S("xMotivo");
        r.chNFe = S("chNFe");
        r.tpEvento = Conv(StrToTpEventoNFe, S("tpEvento"));
        r.xEvento = S("xEvento");
        r.nSeqEvento = l.LeCampo(tcInt, "nSeqEvento").AsInteger();
        r.CNPJDest = S("CNPJDest");
        if (r.CNPJDest.empty())
            r.CNPJDest = S("CPFDest");
        r.emailDest = S("emailDest");
        r.cOrgaoAutor = l.LeCampo(tcInt, "cOrgaoAutor").AsInteger();
        r.dhRegEvento = l.LeCampo(tcDatHor, "dhRegEvento").AsDateTime();
        r.nProt = S("nProt");
        for (int j = 1; !l.ExtraiGrupo(3, "chNFePend", "", j).empty(); ++j) {
            r.chNFePend->NovoItem().chNFePend = l.LeCampo(tcStr, "chNFePend").AsString();
        }
    }
}

bool TRetEventoNFe::LerXml() {
    TLeitor& l = Leitor;
    l.SetGrupo(l.Arquivo);
    bool resultado = false;
    try {
        retEvento.Clear();
        // The event of a procEventoNFe comes first; the answer's groups are
        // then looked for in the answer alone, so that the event's own
        // infEvento is not taken for a result.
        std::string resposta = l.Arquivo;
        if (!l.ExtraiGrupo(1, "evento").empty()) {
            LerEvento();
            if (!l.ExtraiGrupo(1, "evento").empty() && !l.ExtraiGrupo(2, "Signature").empty()) {
                Signature.URI = l.LeAtributo("URI", "Reference");
                Signature.DigestValue = l.LeCampo(tcStr, "DigestValue").AsString();
                Signature.SignatureValue = l.LeCampo(tcStr, "SignatureValue").AsString();
                Signature.X509Certificate = l.LeCampo(tcStr, "X509Certificate").AsString();
            }
            resultado = true;
            const std::size_t fim = l.Arquivo.find("</evento>");
            if (fim != std::string::npos)
                resposta = l.Arquivo.substr(fim + 9);
        }
        // The answer is read from the text after the event; Arquivo is put
        // back however the reading ends.
        struct Restaurar {
            TLeitor& l;
            std::string texto;
            ~Restaurar() { l.Arquivo = std::move(texto); }
        } restaurar{l, l.Arquivo};
        l.Arquivo = resposta;
        if (!l.ExtraiGrupo(1, "retEnvEvento").empty() || !l.ExtraiGrupo(1, "retEvento").empty()) {
            LerResposta();
            resultado = true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return resultado;
}

}  // namespace pdv
