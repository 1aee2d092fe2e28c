// The NFC-e QR-code text (national layouts 1.00 and 2.00) and the
// consultation address printed under it.

#include "fiscal/codes/conversao.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"
#include "platform/timezone.h"
#include "platform/validador.h"

#include <openssl/evp.h>

namespace pdv {

namespace {

// SHA-1 gives 20 bytes, hence 40 hexadecimal characters. The length comes from OpenSSL through
// tamanho, and the buffer has the largest size a digest can need.
std::string Sha1Hexadecimal(const std::string& texto) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_Digest(texto.data(), texto.size(), digest, &tamanho, EVP_sha1(), nullptr) != 1)
        throw EVIRiNFeException("Falha ao calcular o hash do QR Code");
    return TextoParaHex(std::string_view(reinterpret_cast<const char*>(digest), tamanho));
}

// States whose consultation portals read the hexadecimal texts in lower case.
bool HexaMinusculo(int cUF) { return cUF == 35 || cUF == 41 || cUF == 50; }

}  // namespace

// The document's layout has the last word. Up to 3.10 the result is veqr000 whatever is
// configured; above it, a configured veqr000 is raised to veqr100 and a newer choice such as
// veqr200 is kept.
TpcnVersaoQrCode TVIRiNFe::EscolheVersaoQRCode(TpcnVersaoQrCode configurada, TpcnVersaoDF versaoDF) const {
    if (versaoDF <= ve310)
        return veqr000;
    if (configurada == veqr000 || configurada == veqr100)
        return veqr100;
    return configurada;
}

std::string TVIRiNFe::ObterURLConsultaNFCe(int cUF, TpcnTipoAmbiente tpAmb, double versao) {
    bool ok = false;
    // Chosen the same way as in MontaURLQRCode, so the address printed under the code and the one
    // inside it follow the same version.
    const TpcnVersaoQrCode v = EscolheVersaoQRCode(Configuracoes().Geral().VersaoQRCode, DblToVersaoDF(ok, versao));
    return URLDoServicoNoIni("NFCe", CodigoUFparaUF(cUF), tpAmb, "URL-ConsultaNFCe", VersaoQrCodeToDbl(v));
}

std::string TVIRiNFe::MontaURLQRCode(int cUF, TpcnTipoAmbiente tpAmb, const std::string& chave,
                                     const std::string& destinatario, DateTime dhEmi, Money vNF, Money vICMS,
                                     const std::string& digestValue, double versao) {
    const TGeralConfNFe& geral = Configuracoes().Geral();
    // The hash proves the text was made by the holder of the CSC: without a
    // configured one no valid text can be built.
    if (Trim(geral.CSC()).empty() || StrToIntDef(Trim(geral.IdCSC()), 0) <= 0)
        throw EVIRiNFeException("CSC e IdCSC não configurados: impossível montar o QR Code da NFC-e");

    bool ok = false;
    const TpcnVersaoQrCode v = EscolheVersaoQRCode(geral.VersaoQRCode, DblToVersaoDF(ok, versao));
    const std::string uf = CodigoUFparaUF(cUF);
    const std::string base = URLDoServicoNoIni("NFCe", uf, tpAmb, "URL-QRCode", VersaoQrCodeToDbl(v));

    const std::string chaveNumerica = OnlyNumber(chave);
    const std::string dest = Trim(destinatario);
    // The hexadecimal form is taken from the characters of the text: the emission with its UTC
    // offset, and the digest exactly as it stands in the signature.
    std::string dhEmiHexa = TextoParaHex(pcnAuxiliar::DateTimeTodhUTC(dhEmi, GetUTCUF(uf, dhEmi)));
    std::string digValHexa = TextoParaHex(digestValue);
    if (HexaMinusculo(cUF)) {
        dhEmiHexa = LowerCase(dhEmiHexa);
        digValHexa = LowerCase(digValHexa);
    }
    const int idCSC = StrToIntDef(Trim(geral.IdCSC()), 0);
    // The older layout wants the identifier padded to six digits, the newer one without padding: 1
    // becomes "000001" or "1". The same text enters the hash and the address, so both must use
    // this variable.
    const std::string idToken = v < veqr200 ? Format("%.6d", idCSC) : Format("%d", idCSC);
    const std::string textoVNF = vNF.ToFixed(2, FormatSettings::Machine());
    const std::string textoVICMS = vICMS.ToFixed(2, FormatSettings::Machine());
    const std::string tpAmbCodigo = TipoAmbienteToStr(tpAmb);

    std::string parametros;
    if (v < veqr200) {
        parametros = "chNFe=" + chaveNumerica + "&nVersao=100&tpAmb=" + tpAmbCodigo;
        if (!dest.empty())
            parametros += "&cDest=" + dest;
        parametros += "&dhEmi=" + dhEmiHexa + "&vNF=" + textoVNF + "&vICMS=" + textoVICMS + "&digVal=" + digValHexa +
                      "&cIdToken=";
    } else {
        parametros = chaveNumerica + "|2|" + tpAmbCodigo + "|";
        // Position 34 of the key holds the emission type and positions 20 and 21 the model. The
        // size test comes first, so a short key counts as online and is not indexed out of range.
        const bool offLine =
            chaveNumerica.size() >= 35 && chaveNumerica[34] == '9' && chaveNumerica.substr(20, 2) != "59";
        // Offline documents also carry the day, the total and the digest: emitted on the 5th for
        // 10.00, the text gains "05|10.00|" and the digest. Online ones stop after the
        // environment.
        if (offLine)
            parametros += Format("%.2d", dhEmi.DayOfMonth()) + "|" + textoVNF + "|" + digValHexa + "|";
    }
    // The CSC takes part only in the hash input and is not placed in the address. Order and
    // separators must match what is published below, as the portal repeats this calculation.
    const std::string hash = Sha1Hexadecimal(parametros + idToken + geral.CSC());

    // The configured address may already have a query part, so the joining character depends on
    // it. The newer layout below likewise adds "?p=" only when the address lacks it.
    if (v < veqr200)
        return base + (base.find('?') == std::string::npos ? "?" : "&") + parametros + idToken + "&cHashQRCode=" + hash;
    return base + (base.find("?p=") == std::string::npos ? "?p=" : "") + parametros + idToken + "|" + hash;
}

}  // namespace pdv
