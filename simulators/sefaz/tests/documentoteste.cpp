/*
 * Builds the signed XML that tests send to the SEFAZ simulator: NFC-e notes, two kinds of
 * cancellation event, and the SOAP envelope around them. A note starts from a fixture file whose
 * text is edited by search and replace, then parsed and signed; events are put together as strings
 * and signed the same way. One fixed CNPJ runs through the access key, the certificate and the
 * events, so the pieces agree with one another. CertificadoEmissor has to run first, because its
 * path is what the signing functions take as emissor. AssinarNota starts libxmlsec1 itself, while
 * the two event functions expect it to be running already.
 */
#include "simulators/sefaz/tests/documentoteste.h"

#include "simulators/sefaz/sefazsim.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/sha.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "simulators/sefaz/assinaturaxmlsec.h"

namespace pdv::sim::teste {
namespace {

// Shared by the access key, the certificate and the events; the fixture names the same CNPJ, so a
// change here has to reach that file too.
const char* const kCnpj = "11222333000181";
// Goes into the hash that ends the QR code, never into the URL as readable text.
const char* const kCsc = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
const char* const kNs = "http://www.portalfiscal.inf.br/nfe";

// Changes the first occurrence only. A missing text throws, so a fixture that no longer has the
// expected value stops the test instead of passing through unedited.
std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
    const std::size_t p = texto.find(de);
    if (p == std::string::npos)
        throw std::runtime_error("documento de teste sem " + de);
    return texto.replace(p, de.size(), para);
}

// From "<tag>" to its "</tag>", replaced by novo.
std::string TrocarElemento(const std::string& texto, const std::string& tag, const std::string& novo) {
    // Matches the bare tag only, so an element written with attributes is not found. The first
    // opening and first closing tags are taken, which suits elements that occur once or whose
    // first occurrence is the one wanted.
    const std::size_t a = texto.find("<" + tag + ">");
    const std::size_t b = texto.find("</" + tag + ">");
    if (a == std::string::npos || b == std::string::npos)
        throw std::runtime_error("documento de teste sem " + tag);
    // The 3 counts the "</" and ">" around the name. novo must bring its own tags, since the old
    // ones go away with the content.
    return texto.substr(0, a) + novo + texto.substr(b + tag.size() + 3);
}

// The weight of each of the 43 digits of an access key, left to right (the
// manual counts them from the right: 2, 3, ..., 9, and again from 2).
constexpr std::string_view kPesosDaChave = "4329876543298765432987654329876543298765432";

// Needs at least 43 decimal digits, as the index is not checked; anything past the 43rd is
// ignored. A key starting 35 adds 3 x 4 + 5 x 3 = 27 from its first two digits.
int SomaPonderada(std::string_view chave43) {
    int soma = 0;
    for (std::size_t i = 0; i < kPesosDaChave.size(); ++i)
        soma += (chave43[i] - '0') * (kPesosDaChave[i] - '0');
    return soma;
}

// 11 less the remainder of the weighted sum by 11; 0 when it is 0 or 1.
int DigitoDaSoma(int soma) { return soma % 11 < 2 ? 0 : 11 - soma % 11; }

// Upper case hexadecimal, 40 characters; b holds two digits and the terminating zero.
std::string Sha1Hex(const std::string& texto) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d);
    std::string r;
    char b[3];
    for (unsigned char c : d) {
        std::snprintf(b, sizeof b, "%02X", c);
        r += b;
    }
    return r;
}

// The enveloped signature (RSA-SHA1, C14N, as the NF-e layout asks) over
// the element whose Id is id, appended to the root.
std::string Assinar(const std::string& xml, const std::string& elemento, const std::string& id,
                    const std::string& emissor) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "doc.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        throw std::runtime_error("documento de teste mal formado");
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    xmlNodePtr assinado = nullptr;
    // Only direct children of the root are looked at, so the element to sign must sit right below
    // it, as infNFe and infEvento do.
    for (xmlNodePtr n = raiz->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST elemento.c_str()))
            assinado = n;
    // Without a DTD, libxml2 does not know that the attribute Id is an identifier; registering it
    // is what lets the reference "#id" find the element.
    xmlAddID(nullptr, doc, BAD_CAST id.c_str(), xmlHasProp(assinado, BAD_CAST "Id"));
    // The signature is first built as an empty template; xmlSecDSigCtxSign later fills in the
    // digest, the signature value and the certificate.
    xmlNodePtr sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    xmlAddChild(raiz, sig);
    xmlNodePtr ref =
        xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha1Id, nullptr, BAD_CAST("#" + id).c_str(), nullptr);
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
    xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId);
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr)));
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    // The password must be the one CertificadoEmissor protects the file with.
    ctx->signKey = xmlSecCryptoAppPkcs12Load(emissor.c_str(), "1234", nullptr, nullptr);
    // The result is kept rather than thrown at once, so that the context (which owns the key) and
    // the document are released on failure too.
    const bool ok = ctx->signKey && xmlSecDSigCtxSign(ctx, sig) >= 0;
    xmlSecDSigCtxDestroy(ctx);
    std::string r;
    if (ok) {
        xmlBufferPtr buf = xmlBufferCreate();
        // Dumps the root alone, with no XML declaration, so the result can go inside an envelope.
        // Formatting is off because added white space would alter the signed content and break the
        // digest.
        xmlNodeDump(buf, doc, raiz, 0, 0);
        r.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
        xmlBufferFree(buf);
    }
    xmlFreeDoc(doc);
    if (!ok)
        throw std::runtime_error("assinatura de teste falhou");
    return r;
}

}  // namespace

const std::vector<ChaveConhecida>& ChavesConhecidas() {
    static const std::vector<ChaveConhecida> chaves = {
        // The NF-e manual's worked example: 644 = 11 x 58 + 6, digit 11 - 6.
        {"52060433009911002506550120000007800267301615", 644},
        // A published example key: 679 = 11 x 61 + 8, digit 3.
        {"35080599999090910270550010000000015180051273", 679},
        // Keys of two NF-e SEFAZ authorised (remainders 1 and 10: digits 0 and 1).
        {"35170358716523000119550010000000301000000300", 496},
        {"43180906929383000163550010000000261000010301", 527},
        // Worked by hand, remainder 0 (319 = 11 x 29): digit 0.
        {"35240311222333000181650010000001001000000040", 319},
    };
    return chaves;
}

// Reads the first 43 digits and returns the 44th. The table check runs on the first call; if it
// throws, the static stays unset and the next call checks again.
int DigitoDaChave(const std::string& chave43) {
    // The formula answers for every key the simulator is sent: it must give
    // the known keys their own digits first.
    static const bool conferida = [] {
        for (const ChaveConhecida& k : ChavesConhecidas()) {
            const std::string_view chave = k.chave;
            if (SomaPonderada(chave.substr(0, 43)) != k.soma || DigitoDaSoma(k.soma) != chave[43] - '0')
                throw std::logic_error("digito da chave de teste difere da chave conhecida " + std::string(chave));
        }
        return true;
    }();
    (void)conferida;
    return DigitoDaSoma(SomaPonderada(chave43));
}

// doc is inserted as it stands, without escaping, so it must be well-formed XML without a
// declaration of its own. servico completes the namespace of nfeDadosMsg.
std::string EnvelopeSoap12(const std::string& servico, const std::string& doc) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           servico + "\">" + doc + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

std::string CertificadoEmissor(const TestPki& pki) {
    TestPki::A1Request a1;
    a1.commonName = std::string("LOJA TESTE LTDA:") + kCnpj;
    a1.otherNameOid = "2.16.76.1.3.3";
    a1.otherNameValue = kCnpj;
    const std::string arquivo = pki.Folder() + "/emissor.pfx";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Another call with the same folder overwrites it.
    std::ofstream(arquivo, std::ios::binary) << pki.MakeA1Pkcs12(a1, "1234", TestPki::PfxForm::Default);
    return arquivo;
}

// The order matters: the key comes first because the Id, cDV and QR code derive from it, all edits
// inside infNFe come before the signature, and only the off-line QR code is written after it.
NotaAssinada AssinarNota(const NotaTeste& nota, const std::string& emissor) {
    PrepararVerificacao("");  // libxmlsec1 started once for the process
    std::ifstream f(PDV_SOURCE_DIR "/fiscal/sefaz/tests/data/nfce.xml");
    std::stringstream lido;
    lido << f.rdbuf();
    std::string xml = lido.str();
    // Drops whatever precedes the root element. If the fixture could not be read, find gives npos
    // and substr throws.
    xml = xml.substr(xml.find("<NFe"));
    const std::string dhEmi = nota.dhEmi.empty() ? SefazSim::DataHoraAgora() : nota.dhEmi;
    char campos[64];
    // Always 23 characters when nNF fits in 9 digits, tpEmis in 1 and cNF in 8; wider values would
    // shift the key and the offset 15 used below.
    std::snprintf(campos, sizeof campos, "65001%09d%d%08d", nota.nNF, nota.tpEmis, nota.cNF);
    // 2 + 4 + 14 + 23 = 43 digits. The year and month come from fixed positions in dhEmi:
    // 2026-12-05 gives 2612.
    const std::string chave43 = "35" + dhEmi.substr(2, 2) + dhEmi.substr(5, 2) + kCnpj + campos;
    NotaAssinada r;
    r.chave = chave43 + std::to_string(DigitoDaChave(chave43));
    xml = Trocar(xml, "NFe35261211222333000181650010000012341123456787", "NFe" + r.chave);
    // Taken from the key text to keep the leading zeros: 42 becomes 00000042. nNF below is written
    // without them.
    xml = TrocarElemento(xml, "cNF", "<cNF>" + std::string(campos + 15, 8) + "</cNF>");
    xml = TrocarElemento(xml, "nNF", "<nNF>" + std::to_string(nota.nNF) + "</nNF>");
    xml = TrocarElemento(xml, "dhEmi", "<dhEmi>" + dhEmi + "</dhEmi>");
    xml = TrocarElemento(xml, "tpEmis", "<tpEmis>" + std::to_string(nota.tpEmis) + "</tpEmis>");
    xml = TrocarElemento(xml, "cDV", "<cDV>" + r.chave.substr(43) + "</cDV>");
    if (nota.tpEmis == 9)
        xml = Trocar(xml, "</verProc>",
                     "</verProc><dhCont>" + dhEmi + "</dhCont><xJust>SEM COMUNICACAO COM A SEFAZ</xJust>");
    if (!nota.ultimosItens.empty()) {
        // The last item's det, once for each item given, and totals that
        // add up: the first item's 96.22 and theirs.
        const std::size_t a = xml.find("<det nItem=\"2\">");
        const std::size_t b = xml.find("</det>", a) + 6;
        const std::string modelo = xml.substr(a, b - a);
        std::string dets;
        long long centavos = 9622;
        int n = 2;
        for (const ItemTeste& item : nota.ultimosItens) {
            // Numbering goes on from 2, since the first det stays as the fixture has it.
            std::string det = Trocar(modelo, "<det nItem=\"2\">", "<det nItem=\"" + std::to_string(n++) + "\">");
            det = TrocarElemento(det, "xProd", "<xProd>" + item.xProd + "</xProd>");
            // The two zeros turn a price with two decimals into one with four, 12.50 into 12.5000,
            // so vProd must come with exactly two.
            det = TrocarElemento(det, "vUnCom", "<vUnCom>" + item.vProd + "00</vUnCom>");
            det = TrocarElemento(det, "vProd", "<vProd>" + item.vProd + "</vProd>");
            det = TrocarElemento(det, "vUnTrib", "<vUnTrib>" + item.vProd + "00</vUnTrib>");
            dets += det;
            // Rounding matters because a decimal price is not exact in binary: 0.29 x 100 falls
            // just below 29 and would truncate to 28. Items of 10.00 and 3.78 give 9622 + 1000 +
            // 378 = 11000, written as 110.00.
            centavos += std::llround(std::stod(item.vProd) * 100);
        }
        xml = xml.substr(0, a) + dets + xml.substr(b);
        char total[32];
        std::snprintf(total, sizeof total, "%lld.%02lld", centavos / 100, centavos % 100);
        xml = TrocarElemento(xml, "vNF", "<vNF>" + std::string(total) + "</vNF>");
        // Found by its value, since each det has a vProd as well and the tag alone would match the
        // first item's.
        xml = Trocar(xml, "<vProd>150.00</vProd>", "<vProd>" + std::string(total) + "</vProd>");
        xml = TrocarElemento(xml, "vPag", "<vPag>" + std::string(total) + "</vPag>");
    }
    xml = Trocar(xml, "<vICMS>0.00</vICMS>", "<vICMS>" + nota.vICMS + "</vICMS>");
    std::string partes;
    if (!nota.destCpf.empty())
        partes += "<dest><CPF>" + nota.destCpf + "</CPF><indIEDest>9</indIEDest></dest>";
    for (const std::string& cnpj : nota.autXml)
        partes += "<autXML><CNPJ>" + cnpj + "</CNPJ></autXML>";
    // dest has to precede autXML, the order the NF-e layout sets after emit; with neither given,
    // the text stays as it was.
    xml = Trocar(xml, "</emit>", "</emit>" + partes);
    // The hash covers exactly this text followed by kCsc, so what goes in the URL and what is
    // hashed must stay the same string.
    const std::string parametros = r.chave + "|2|2|1";
    xml = TrocarElemento(xml, "qrCode",
                         "<qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + parametros +
                             "|" + Sha1Hex(parametros + kCsc) + "]]></qrCode>");
    xml = TrocarElemento(xml, "urlChave",
                         "<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica</urlChave>");
    r.xml = Assinar(xml, "infNFe", "NFe" + r.chave, emissor);
    if (nota.tpEmis == 9) {
        // Off line, QR code version 2 names the day, the total and the
        // document's digest (its Base64 text in hexadecimal) too; it lies
        // outside what the signature covers, so it is written after it.
        const auto texto = [&](const std::string& tag) {
            const std::size_t a = r.xml.find("<" + tag + ">") + tag.size() + 2;
            return r.xml.substr(a, r.xml.find("</" + tag + ">", a) - a);
        };
        std::string digVal;
        char b[3];
        // Each Base64 character becomes two lower case digits, "A" giving 41, so the 28 characters
        // of a SHA-1 digest become 56.
        for (unsigned char c : texto("DigestValue")) {
            std::snprintf(b, sizeof b, "%02x", c);
            digVal += b;
        }
        // Positions 8 and 9 of dhEmi are the day: 2026-12-05 gives 05.
        const std::string offline = r.chave + "|2|2|" + dhEmi.substr(8, 2) + "|" + texto("vNF") + "|" + digVal + "|1";
        r.xml = TrocarElemento(r.xml, "qrCode",
                               "<qrCode><![CDATA[https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + offline +
                                   "|" + Sha1Hex(offline + kCsc) + "]]></qrCode>");
    }
    return r;
}

std::string AssinarSubstituicao(const std::string& chave, const std::string& nProt, const std::string& chNFeRef,
                                const std::string& emissor, const std::string& cOrgaoAutor) {
    // The Id joins the event type, the 44-digit key and the sequence number in two digits; the
    // first and last must match tpEvento and nSeqEvento in the body.
    const std::string id = "ID110112" + chave + "01";
    const std::string xml = std::string("<evento xmlns=\"") + kNs + "\" versao=\"1.00\"><infEvento Id=\"" + id +
                            "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCnpj + "</CNPJ><chNFe>" + chave +
                            "</chNFe><dhEvento>" + SefazSim::DataHoraAgora() +
                            "</dhEvento><tpEvento>110112</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</"
                            "verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento por substituicao</"
                            "descEvento><cOrgaoAutor>" +
                            cOrgaoAutor + "</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>PDV 1.0</verAplic><nProt>" +
                            nProt + "</nProt><xJust>NFC-e emitida em contingencia off-line</xJust><chNFeRef>" +
                            chNFeRef + "</chNFeRef></detEvento></infEvento></evento>";
    return Assinar(xml, "infEvento", id, emissor);
}

// Differs from the substitution event in its type, 110111, which appears in both the Id and
// tpEvento, and in carrying no cOrgaoAutor or chNFeRef.
std::string AssinarCancelamento(const std::string& chave, const std::string& nProt, const std::string& emissor) {
    const std::string id = "ID110111" + chave + "01";
    const std::string xml = std::string("<evento xmlns=\"") + kNs + "\" versao=\"1.00\"><infEvento Id=\"" + id +
                            "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCnpj + "</CNPJ><chNFe>" + chave +
                            "</chNFe><dhEvento>" + SefazSim::DataHoraAgora() +
                            "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</"
                            "verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" +
                            nProt +
                            "</nProt><xJust>Cancelamento de teste do simulador</xJust></detEvento></"
                            "infEvento></evento>";
    return Assinar(xml, "infEvento", id, emissor);
}

}  // namespace pdv::sim::teste
