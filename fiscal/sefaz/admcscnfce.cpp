/*
 * Builds the CSC administration request as XML, reads the answer back into fields, and masks CSC
 * codes in text. The request fields are set before GerarXML, which leaves its text in Gerador;
 * Leitor.Arquivo is set before LerXml, which fills the answer fields and the code list. The
 * masking function shares no state with either class and works on plain text, so it does not need
 * XML that parses.
 */
#include "fiscal/sefaz/admcscnfce.h"

#include <cstdio>
#include <string_view>

namespace pdv {

// The text and the alerts are cleared first, so the result speaks only of this run and a second
// call does not append to the first text.
bool TAdmCSCNFCe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.GravaGrupo("admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + Versao + "\"");
    const std::string ambiente = TipoAmbienteToStr(tpAmb);
    const std::string operacao = IndOperacaoToStr(indOp);
    Gerador.GravaCampo(tcStr, "AP03", "tpAmb", 1, 1, 1, ambiente, "Identificação do Ambiente");
    Gerador.GravaCampo(tcStr, "AP04", "indOp", 1, 1, 1, operacao, "Indicador de Operação");
    Gerador.GravaCampo(tcStr, "AP05", "raizCNPJ", 8, 8, 1, raizCNPJ, "Raiz do CNPJ");
    if (indOp == ioRevogaCSC) {
        char id[32];
        // Zero padding gives the fixed six characters the field asks for: 7 becomes "000007".
        std::snprintf(id, sizeof id, "%06lld", static_cast<long long>(idCsc));
        const std::string textoId = id;
        Gerador.GravaGrupo("dadosCsc");
        Gerador.GravaCampo(tcStr, "AP07", "idCsc", 6, 6, 1, textoId, "Identificador do CSC");
        Gerador.GravaCampo(tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
        Gerador.GravaGrupo("/dadosCsc");
    }
    Gerador.GravaGrupo("/admCscNFCe");
    return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObtemNomeArquivo() const { return DateTime::Now().Format("yyyymmddhhnnss") + "-ped-csc.xml"; }

bool TRetAdmCSCNFCe::LerXml() {
    try {
        Leitor.SetGrupo(Leitor.Arquivo);
        if (Leitor.ExtraiGrupo(1, "retAdmCscNFCe").empty()) {
            return false;
        }
        bool ok = false;
        versao = Leitor.LeAtributo("versao", "retAdmCscNFCe");
        tpAmb = StrToTipoAmbiente(ok, Leitor.LeCampo(tcStr, "tpAmb").AsString());
        indOp = StrToIndOperacao(ok, Leitor.LeCampo(tcStr, "indOp").AsString());
        cStat = Leitor.LeCampo(tcInt, "cStat").AsInteger();
        xMotivo = Leitor.LeCampo(tcStr, "xMotivo").AsString();
        dadosCsc.Clear();
        // Groups are numbered from 1, and the first number without a dadosCsc ends the loop. The
        // two reads inside depend on ExtraiGrupo having just selected that group.
        for (int i = 1; !Leitor.ExtraiGrupo(2, "dadosCsc", "", i).empty(); ++i) {
            TRetdadosCscCollectionItem& item = dadosCsc.NovoItem();
            item.idCsc = Leitor.LeCampo(tcInt, "idCsc").AsInteger();
            item.codigoCsc = Leitor.LeCampo(tcStr, "codigoCsc").AsString();
        }
        // After a true result the list holds at least one item; an answer without codes gives one
        // item with id 0 and an empty code.
        if (dadosCsc.empty()) {
            dadosCsc.NovoItem();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The content of every codigoCsc start tag written between abre and fecha
// replaced by "***": "<" and ">" in a document, "&lt;" and "&gt;" in one
// sent escaped as a result's text.
std::string MascararCodigoCscEntre(const std::string& xml, std::string_view abre, std::string_view fecha) {
    std::string r;
    r.reserve(xml.size());
    std::size_t copiado = 0;
    std::size_t busca = 0;
    while (true) {
        std::size_t inicio = xml.find("codigoCsc", busca);
        if (inicio == std::string::npos) {
            break;
        }
        // Moves past the 9 letters of the name, so a name that is not masked is not found again.
        busca = inicio + 9;
        // A start tag ("<codigoCsc>" or "<prefixo:codigoCsc ...>"), not the end tag.
        const std::size_t a = xml.rfind(abre, inicio);
        const std::size_t f = xml.find(fecha, inicio);
        // The name must stand inside a tag opened at a: no other opening or closing mark lies
        // between a and the name. End tags are refused, and so are self-closing ones, whose
        // following text is not their content.
        const bool inicioDeTag = a != std::string::npos && f != std::string::npos &&
                                 xml.compare(a + abre.size(), 1, "/") != 0 && xml.find(abre, a + 1) >= inicio &&
                                 xml.find(fecha, a + 1) >= inicio && xml[f - 1] != '/';
        const std::size_t fim = inicioDeTag ? xml.find(abre, f + fecha.size()) : std::string::npos;
        if (fim == std::string::npos) {
            continue;
        }
        // Copies up to the end of the start tag and resumes at the next opening mark. In
        // "<codigoCsc>ABC</codigoCsc>" that is 11 characters, then "***", then the rest from
        // position 14.
        r.append(xml, copiado, f + fecha.size() - copiado);
        r += "***";
        copiado = busca = fim;
    }
    r.append(xml, copiado, std::string::npos);
    return r;
}

}  // namespace

std::string MascararCodigoCsc(const std::string& xml) {
    return MascararCodigoCscEntre(MascararCodigoCscEntre(xml, "<", ">"), "&lt;", "&gt;");
}

}  // namespace pdv
