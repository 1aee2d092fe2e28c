/*
 * Builds the Signature element with its values left blank, computes Base64 SHA-1 hashes and cuts
 * pieces out of fiscal XML by text search, without an XML parser. MontarModeloAssinatura takes its
 * method identifiers from AlgoritmosAssinatura. The file and stream hashes read the whole content
 * into memory and end in CalcularHashDados, which shares Sha1Base64 with the CSRT hash. No state
 * is kept here, but DataHoraAtualNoFuso writes the process-wide time zone setting.
 */
#include "fiscal/codes/assinatura.h"

#include "fiscal/codes/dfeexception.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <openssl/sha.h>

#include <istream>
#include <iterator>
#include <optional>
#include <regex>

namespace pdv {

namespace {

std::string ElementoAlgoritmo(std::string_view nome, std::string_view algoritmo) {
    return "<" + std::string(nome) + " Algorithm=\"" + std::string(algoritmo) + "\" />";
}

std::string Sha1Base64(std::string_view dados) {
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), hash);
    // The hash is 20 raw bytes that may include zeros, so its length is passed explicitly.
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(hash), sizeof hash));
}

std::string CalcularHashDados(const std::string& dados, std::string_view token) {
    if (dados.empty())
        throw EVIRiDFeException::Create("Dados não especificados");
    // The token goes in as it is; just the data is turned into Base64 before hashing.
    return Sha1Base64(std::string(token) + Base64Encode(dados));
}

// The content of the first element of that name, a namespace prefix allowed
// and letter case ignored, without its tags.
std::string ConteudoDoElemento(std::string_view xml, std::string_view tag) {
    // Puts a backslash before regex metacharacters so that the tag matches literally: "a.b"
    // becomes "a\.b".
    const std::string nome = std::regex_replace(std::string(tag), std::regex(R"([.^$|()\[\]{}*+?\\-])"), R"(\$&)");
    // After the name comes either ">" or a blank and attributes, so looking for "CN" does not stop
    // at "<CNPJ>".
    const std::regex abre("<([A-Za-z0-9_.-]+:)?" + nome + R"((\s[^>]*)?>)", std::regex::icase);
    const std::regex fecha("</([A-Za-z0-9_.-]+:)?" + nome + R"(\s*>)", std::regex::icase);
    // The match results hold iterators into the searched string, so texto and resto must outlive
    // inicio and fim.
    std::string texto(xml);
    std::smatch inicio;
    if (!std::regex_search(texto, inicio, abre))
        return {};
    std::string resto = inicio.suffix();
    std::smatch fim;
    if (!std::regex_search(resto, fim, fecha))
        return {};
    return resto.substr(0, fim.position(0));
}

}  // namespace

// The returned views point at string literals and stay valid after the call.
TAlgoritmosAssinatura AlgoritmosAssinatura(TSSLDgst digest) {
    if (digest == dgstSHA256)
        return {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "http://www.w3.org/2001/04/xmlenc#sha256"};
    if (digest == dgstSHA512)
        return {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", "http://www.w3.org/2001/04/xmlenc#sha512"};
    return {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", "http://www.w3.org/2000/09/xmldsig#sha1"};
}

bool XmlContemAssinatura(std::string_view xml) { return LowerCase(xml).find("<signature") != std::string::npos; }

std::string MontarModeloAssinatura(std::string_view uri, bool comX509, std::string_view idSignature, TSSLDgst digest,
                                   std::string_view idSignatureValue) {
    const auto [metodoAssinatura, metodoDigest] = AlgoritmosAssinatura(digest);
    std::string s = "<Signature xmlns=\"" + std::string(kNamespaceDSig) + "\"" + std::string(idSignature) + ">";
    s += "<SignedInfo>";
    s += ElementoAlgoritmo("CanonicalizationMethod", kAlgoritmoC14N);
    s += ElementoAlgoritmo("SignatureMethod", metodoAssinatura);
    // An empty URI makes the reference cover the whole document that holds the signature.
    s += "<Reference URI=\"" + (uri.empty() ? std::string() : "#" + std::string(uri)) + "\">";
    s += "<Transforms>";
    // Transforms run in written order: the signature is first taken out of the document, then the
    // rest is canonicalised for the digest.
    s += ElementoAlgoritmo("Transform", kAlgoritmoEnveloped);
    s += ElementoAlgoritmo("Transform", kAlgoritmoC14N);
    s += "</Transforms>";
    s += ElementoAlgoritmo("DigestMethod", metodoDigest);
    s += "<DigestValue></DigestValue>";
    s += "</Reference>";
    s += "</SignedInfo>";
    s += "<SignatureValue" + std::string(idSignatureValue) + "></SignatureValue>";
    s += "<KeyInfo>";
    if (comX509)
        s += "<X509Data><X509Certificate></X509Certificate></X509Data>";
    s += "</KeyInfo>";
    s += "</Signature>";
    return s;
}

std::string ExtrairURIReferencia(std::string_view xml, std::string_view elementoDocumento,
                                 std::string_view atributoId) {
    const std::string atributo = atributoId.empty() ? "Id" : std::string(atributoId);
    std::size_t inicio = 0;
    if (!elementoDocumento.empty()) {
        inicio = xml.find("<" + std::string(elementoDocumento));
        if (inicio == std::string_view::npos)
            return {};
    }
    // Starts at the element found above, so an equal attribute of an earlier element is passed
    // over.
    std::size_t posAtributo = xml.find(atributo + "=", inicio);
    if (posAtributo == std::string_view::npos)
        return {};
    std::size_t aspas1 = xml.find('"', posAtributo + 2);
    if (aspas1 == std::string_view::npos)
        throw EVIRiDFeException::Create("Não encontrei inicio do URI: aspas inicial");
    std::size_t aspas2 = xml.find('"', aspas1 + 1);
    if (aspas2 == std::string_view::npos)
        throw EVIRiDFeException::Create("Não encontrei inicio do URI: aspas final");
    // With Id="NFe35" at position 0, aspas1 is 3 and aspas2 is 9, so 5 characters are copied from
    // position 4.
    return std::string(xml.substr(aspas1 + 1, aspas2 - aspas1 - 1));
}

std::string CalcularHashCSRT(std::string_view csrt, std::string_view chave) {
    return Sha1Base64(std::string(csrt) + std::string(chave));
}

std::string CalcularHashConteudo(std::istream& conteudo, std::string_view token) {
    // A stream already read to its end carries failure flags that would make seekg fail, so they
    // are cleared first. The stream is left at its end.
    conteudo.clear();
    conteudo.seekg(0, std::ios::beg);
    return CalcularHashDados(std::string((std::istreambuf_iterator<char>(conteudo)), std::istreambuf_iterator<char>()),
                             token);
}

std::string CalcularHashArquivo(const std::string& arquivo, std::string_view token) {
    if (arquivo.empty())
        throw EVIRiDFeException::Create("Path Arquivo não especificados");
    const std::optional<std::string> dados = ReadFileText(arquivo);
    if (!dados)
        throw EVIRiDFeException::Create("Arquivo:  " + arquivo + "não encontrado");
    // A file that exists but is empty still throws, from the check in CalcularHashDados.
    return CalcularHashDados(*dados, token);
}

std::string ExtrairGrupoComNamespace(std::string_view xml, std::string_view tag, std::string_view ns) {
    const std::string declaracao = ObtemDeclaracaoXML(xml);
    const std::string abre = "<" + std::string(tag) + " xmlns";
    const std::string fecha = "</" + std::string(tag) + ">";
    std::string grupo;
    std::size_t inicio = xml.find(abre);
    // A missing start tag passes npos on to fim, so one test below covers both searches.
    std::size_t fim = inicio == std::string_view::npos ? inicio : xml.find(fecha, inicio + abre.size());
    if (fim != std::string_view::npos && fim > inicio + abre.size()) {
        grupo = std::string(xml.substr(inicio, fim + fecha.size() - inicio));
    } else {
        // Reached when xmlns does not directly follow the name. This search also accepts a prefix
        // or another letter case, and the rebuilt start tag carries neither the prefix nor the old
        // attributes. Empty content gives an empty result, as an absent element does.
        std::string conteudo = ConteudoDoElemento(xml, tag);
        if (!conteudo.empty())
            grupo = "<" + std::string(tag) + " xmlns=\"" + std::string(ns) + "\">" + conteudo + fecha;
    }
    return grupo.empty() ? std::string() : declaracao + grupo;
}

DateTime DataHoraAtualNoFuso(const TTimeZoneConf& conf, std::string_view uf) {
    const DateTime agora = DateTime::Now();
    if (conf.ModoDeteccao() == tzSistema)
        return agora;
    // Stored before GetUTC is called, which receives just the state and the time, not conf.
    TimeZoneConfGlobal().Assign(conf);
    const std::string offset = GetUTC(uf, agora);
    const DateTime utc = DataHoraParaUTC(agora, GetUTCSistema());
    // The offset counts minutes west of UTC, hence the minus sign: 180 minutes move the time back
    // 10800 seconds.
    return utc.AddSeconds(-static_cast<std::int64_t>(OffsetParaMinutosOeste(offset)) * 60);
}

std::string ObtemDeclaracaoXML(std::string_view xml) {
    if (!StartsWith(xml, "<?xml"))
        return {};
    const std::size_t fim = xml.find("?>");
    // The 2 added keeps the closing "?>" in the result; a declaration without it counts as none.
    return fim == std::string_view::npos ? std::string() : std::string(xml.substr(0, fim + 2));
}

std::string RemoverDeclaracaoXML(const std::string& xml) {
    const std::size_t inicio = xml.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos || xml.compare(inicio, 5, "<?xml") != 0)
        return xml;
    const std::size_t fim = xml.find("?>", inicio);
    // Blanks before the declaration go with it, while a line break after it stays.
    return fim == std::string::npos ? xml : xml.substr(fim + 2);
}

}  // namespace pdv
