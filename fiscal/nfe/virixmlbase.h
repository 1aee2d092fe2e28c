#pragma once
// Typed reading of values from the XML DOM wrappers, the reading of a
// signature element, two code conversions, a few text helpers and the
// document a SEFAZ answer carries.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "fiscal/nfe/signature.h"
#include "fiscal/nfe/textoxml.h"
#include "fiscal/nfe/valorlido.h"
#include "fiscal/nfe/virixmldocument.h"
#include "platform/datetime.h"
#include "platform/strutils.h"

namespace pdv {

enum class TVIRiTipoCampo : std::uint8_t {
    tcStr,
    tcInt,
    tcInt64,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe5,
    tcDe6,
    tcDe7,
    tcDe8,
    tcDe10,
    tcHor,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBool,
    tcStrOrig,
    tcNumStr,
    tcDatUSA
};

enum class TVIRiTipoAmbiente : std::uint8_t { taProducao, taHomologacao };
enum class TVIRiTipoEmissao : std::uint8_t {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};
enum class TVIRiTagAssinatura : std::uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };

// Order of a date's parts.
enum class TOrdemData : std::uint8_t { AnoMesDia, DiaMesAno, MesDiaAno };
// The order that a format text such as "DD/MM/YYYY" gives.
TOrdemData OrdemDoFormato(const std::string& formato);
// A fiscal date-time text read as the wall-clock value written, whatever its
// time zone: "2024-03-05T14:07:09-03:00", "2024-03-05", "05/03/2024 10:20",
// "20240305", "2024-03"; a year 0000 gives day zero. Throws EVIRiException
// when the text is no date or time.
DateTime LeDataHoraTexto(const std::string& texto, TOrdemData ordem);
// The digits of the text as an integer, a minus sign before them kept;
// nullopt when no digit or out of range.
std::optional<std::int64_t> LeInteiroTolerante(std::string_view texto);
// "." and "," both read as the decimal separator; with several, all but the
// last are dropped. 0 when it cannot be read.
double LeDecimalTolerante(std::string_view texto);

// A hook that can take over the conversion of any field: set handled to
// keep its result. Empty by default.
using TLeCampoNoHook = std::function<void(const TVIRiXmlNode* no, TVIRiTipoCampo tipo, const std::string& conteudo,
                                          TValorLido& resultado, bool& tratado)>;
extern TLeCampoNoHook OnLeCampoNo;

// The node's trimmed content converted by the type; a missing node reads as
// empty, 0 or false.
TValorLido LeCampoNo(const TVIRiXmlNode* no, TVIRiTipoCampo tipo);
// An attribute's value, trimmed; empty for a missing attribute.
std::string LeConteudoNo(const TVIRiXmlAttribute* atributo);
// The child "CNPJ", or "CPF" when that is blank.
std::string LeCNPJCPFNo(const TVIRiXmlNode* no);
// URI, DigestValue, SignatureValue and X509Certificate of a Signature
// element, found by local name (prefixed or not).
void LeAssinaturaNo(const TVIRiXmlNode* no, TSignature& assinatura);

// The value whose code matches the text (case ignored, the last match
// winning); ok false and the first value when none does.
template <class T>
T StrParaEnumerado(bool& ok, const std::string& texto, std::span<const char* const> codigos,
                   std::span<const T> valores) {
    ok = false;
    T r = valores.empty() ? T{} : valores[0];
    const std::string alvo = UpperCase(texto);
    for (std::size_t i = 0; i < codigos.size() && i < valores.size(); ++i)
        if (UpperCase(codigos[i]) == alvo) {
            ok = true;
            r = valores[i];
        }
    return r;
}

// The code at the value's (last) position; empty when it is not listed.
template <class T>
std::string EnumeradoParaStr(T valor, std::span<const char* const> codigos, std::span<const T> valores) {
    std::string r;
    for (std::size_t i = 0; i < codigos.size() && i < valores.size(); ++i)
        if (valores[i] == valor)
            r = codigos[i];
    return r;
}

std::string TipoEmissaoParaStr(TVIRiTipoEmissao valor);
TVIRiTipoEmissao StrParaTipoEmissao(bool& ok, const std::string& texto);
std::string TipoAmbienteParaStr(TVIRiTipoAmbiente valor);
TVIRiTipoAmbiente StrParaTipoAmbiente(bool& ok, const std::string& texto);

// Text helpers.
std::string CodificarMaiorMenor(const std::string& texto);
std::string InserirCDATA(const std::string& texto);
std::string RetirarCDATA(const std::string& texto);
std::string RetirarPrefixos(const std::string& texto, const std::vector<std::string>& prefixos);
std::string RetirarPrefixosConhecidos(const std::string& texto);
std::string TextoBooleano(const std::string& texto);

// The document a SEFAZ answer's result element carries, as every reader of
// the answer reads it. The element holds it either as elements (its
// content is the document, unchanged here) or escaped, as the element's
// text (entities, character references or a CDATA section): then the text
// is decoded once, by DecodificarEntidades, blanks around it and an XML
// declaration at its head dropped (the declaration told the encoding of
// bytes that are UTF-8 now). erro, the reason in Portuguese, when an
// escaped text cannot be decoded or, decoded once, is still escaped (the
// document was escaped twice); the document is then not given.
struct TDocumentoDaResposta {
    std::string texto;
    bool escapado = false;
    std::string erro;
};
TDocumentoDaResposta DocumentoDaResposta(const std::string& conteudo);

}  // namespace pdv
