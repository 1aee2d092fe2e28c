/*
 * Writes the request that voids a range of invoice numbers and reads one back, with or without its
 * answer. GerarXML derives ID before writing, since the infInut attribute, the length check and
 * ObterNomeArquivo depend on it; doubtful fields are recorded as alerts while the text is still
 * completed. LerXML loads a file and passes its text to LerXMLFromString, which fills the request
 * fields from infInut, then the signature, then RetInutNFe through a second reader over the same
 * text.
 */
#include "fiscal/sefaz/inutnfe.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/sefaz/signature.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {
const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
}

bool TinutNFe::GerarXML() {
    TGerador& g = Gerador;
    const std::string digitos = OnlyNumber(CNPJ);
    // The year of the numbers always takes two digits, also 2000 itself.
    if (ano > 99)
        ano %= 100;
    // For state code 51 an 11-digit document gets three leading zeros, so the ID has 14 document
    // digits whichever kind was given.
    const std::string documento = (cUF == 51 && digitos.size() == 11 ? "000" : "") + digitos;
    // The parts add up to 43 characters: "ID" 2, state 2, year 2, document 14, model 2, series 3
    // and two numbers of 9. State 35, year 24, model 55, series 1 and numbers 10 to 12 give
    // "ID3524", the CNPJ, then "55001000000010000000012".
    ID = "ID" + Format("%.2d", cUF) + Format("%.2d", ano) + documento + Format("%.2d", mod) + Format("%.3d", serie) +
         Format("%.9d", nNFIni) + Format("%.9d", nNFFin);

    g.ArquivoFormatoXML.clear();
    g.GravaGrupo("inutNFe xmlns=\"" + std::string(kNameSpaceNFe) + "\" versao=\"" + versao + "\"");
    g.GravaGrupo("infInut Id=\"" + ID + "\"");
    // The numeric parts are zero-padded, so a short ID means document digits are lacking: an empty
    // CNPJ leaves 29 characters.
    if (ID.size() < 43)
        g.GravaAlerta("DP04", "ID", "", "ID de inutilização inválido");
    g.GravaCampo(tcStr, "DP05", "tpAmb", 1, 1, 1, std::string_view(TipoAmbienteToStr(tpAmb)),
                 "Identificação do Ambiente");
    g.GravaCampo(tcStr, "DP06", "xServ", 10, 10, 1, std::string_view("INUTILIZAR"));
    g.GravaCampo(tcInt, "DP07", "cUF", 2, 2, 1, std::int64_t{cUF}, "Código IBGE da UF");
    if (!CodigoUFValido(cUF))
        g.GravaAlerta("DP07", "cUF", "Código IBGE da UF", kMsgInvalido);
    g.GravaCampo(tcInt, "DP08", "ano", 2, 2, 1, std::int64_t{ano}, "Ano");
    if (cUF == 51) {
        g.GravaCampoCNPJCPF("DP09", "DP09", digitos, true, true);
    } else {
        g.GravaCampo(tcStr, "DP09", "CNPJ", 14, 14, 1, std::string_view(digitos), "CNPJ(MF)");
        if (!CNPJValido(digitos))
            g.GravaAlerta("DP09", "CNPJ", "CNPJ(MF)", kMsgInvalido);
    }
    g.GravaCampo(tcInt, "DP10", "mod", 2, 2, 1, std::int64_t{mod}, "Modelo do Documento Fiscal");
    g.GravaCampo(tcInt, "DP11", "serie", 1, 3, 1, std::int64_t{serie}, "Série do Documento Fiscal");
    g.GravaCampo(tcInt, "DP12", "nNFIni", 1, 9, 1, std::int64_t{nNFIni}, "Numero inicial");
    g.GravaCampo(tcInt, "DP13", "nNFFin", 1, 9, 1, std::int64_t{nNFFin}, "Numero final");
    if (nNFFin < nNFIni)
        g.GravaAlerta("DP13", "nNFFin", "Numero final", "O numero final não pode ser menor que o inicial");
    // Line breaks become ";" here; the field writer escapes the text, once.
    const std::string justificativa =
        pcnAuxiliar::FiltrarTexto(g.Opcoes.RetirarEspacos, xJust, g.Opcoes.RetirarAcentos, true, ";");
    g.GravaCampo(tcStr, "CP14", "xJust", 15, 255, 1, std::string_view(justificativa), "Justificativa");
    g.GravaGrupo("/infInut");
    // An unsigned request has an empty URI and gets no signature block; one that was read with its
    // signature is written with it again.
    if (!Signature.URI.empty())
        g.GravaTexto(TGeradorAssinaturaDSig().GeraAssinatura(Signature, g.Opcoes.IdentarXML));
    g.GravaGrupo("/inutNFe");
    return g.ListaDeAlertas.empty();
}

bool TinutNFe::LerXML(const std::string& arquivo) {
    TLeitor l;
    l.CarregaArquivo(arquivo);
    return LerXMLFromString(l.Arquivo);
}

bool TinutNFe::LerXMLFromString(const std::string& texto) {
    TRetInutNFe resposta;
    TLeitor& l = Leitor;
    l.Arquivo = texto;
    // The request's infInut: the one inside inutNFe when the text holds it.
    const bool comPedido = !l.ExtraiGrupo(1, "inutNFe").empty();
    if (!(comPedido ? l.ExtraiGrupo(2, "infInut") : l.ExtraiGrupo(1, "infInut")).empty()) {
        XML = texto;
        ID = l.LeAtributo("Id=", "infInut");
        versao = l.LeAtributo("versao", "infInut");
        bool ok = false;
        tpAmb = StrToTipoAmbiente(ok, l.LeCampo(tcStr, "tpAmb").AsString());
        cUF = l.LeCampo(tcInt, "cUF").AsInteger();
        ano = l.LeCampo(tcInt, "ano").AsInteger();
        CNPJ = cUF == 51 ? l.LeCampoCNPJCPF() : l.LeCampo(tcStr, "CNPJ").AsString();
        mod = l.LeCampo(tcInt, "mod").AsInteger();
        serie = l.LeCampo(tcInt, "serie").AsInteger();
        nNFIni = l.LeCampo(tcInt, "nNFIni").AsInteger();
        nNFFin = l.LeCampo(tcInt, "nNFFin").AsInteger();
        xJust = l.LeCampo(tcStr, "xJust").AsString();
    }
    LeAssinatura(l, 1, Signature);
    // The answer is parsed by its own reader, so the positions and groups of Leitor stay those of
    // the request.
    resposta.Leitor.Arquivo = texto;
    const bool lido = resposta.LerXml();
    if (ID.empty()) {
        ID = resposta.Id;
        tpAmb = resposta.tpAmb;
    }
    TRetInutNFe& r = RetInutNFe;
    r.Id = resposta.Id;
    r.tpAmb = resposta.tpAmb;
    r.verAplic = resposta.verAplic;
    r.cStat = resposta.cStat;
    r.xMotivo = resposta.xMotivo;
    r.cUF = resposta.cUF;
    r.xJust = resposta.xJust;
    r.ano = resposta.ano;
    r.CNPJ = resposta.CNPJ;
    r.modelo = resposta.modelo;
    r.serie = resposta.serie;
    r.nNFIni = resposta.nNFIni;
    r.nNFFin = resposta.nNFFin;
    r.dhRecbto = resposta.dhRecbto;
    r.nProt = resposta.nProt;
    // The result speaks only for the answer: the request fields can be filled even when it is
    // false.
    return lido;
}

std::string TinutNFe::ObterNomeArquivo() const { return OnlyNumber(ID) + "-ped-inu.xml"; }

}  // namespace pdv
