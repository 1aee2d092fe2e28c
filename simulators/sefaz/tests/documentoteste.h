#pragma once
// Signed documents for the simulator's own tests, made as an issuer's
// program would send them: the test NFC-e (its number, code, time, and
// optionally its recipient and a party authorised to read it) with its
// access key, QR code (version 2, the test issuer's CSC) and enveloped
// signature, and cancellation events, signed with libxmlsec1 by an
// A1 certificate of the test CA that names the issuer's CNPJ.

#include <string>
#include <vector>

#include "simulators/pki/testpki.h"

namespace pdv::sim::teste {

// An item in place of the test NFC-e's last one (its name and value; the
// rest of it, taxes included, as the last one's).
struct ItemTeste {
    std::string xProd;
    std::string vProd;  // "53.78", two decimals
};

struct NotaTeste {
    int nNF = 1;
    int cNF = 12345678;
    int tpEmis = 1;
    std::string dhEmi;  // empty: now, in -03:00
    std::string destCpf;  // empty: no recipient
    std::vector<std::string> autXml;  // CNPJs authorised to read the XML
    // Empty: the test NFC-e's own two items; otherwise its first item and
    // these, the totals and the payment made to match.
    std::vector<ItemTeste> ultimosItens;
    std::string vICMS = "0.00";  // the total's vICMS
};

// Access keys whose check digit (modulo 11) is known from outside this
// code: published examples, keys of authorised NF-e, and one worked by
// hand, each with the weighted sum of its first 43 digits.
struct ChaveConhecida {
    const char* chave;
    int soma;
};
const std::vector<ChaveConhecida>& ChavesConhecidas();

// The check digit of the test keys (43 digits), computed from the weights
// as data; before its first answer it gives every known key its own digit
// and sum, or throws std::logic_error.
int DigitoDaChave(const std::string& chave43);

// The signer: the A1 (RSA, PKCS#12 under the password "1234") of the test
// issuer made by the CA, written in its folder; the file's path.
std::string CertificadoEmissor(const TestPki& pki);

// The signed NFe element and its access key.
struct NotaAssinada {
    std::string chave;
    std::string xml;
};
NotaAssinada AssinarNota(const NotaTeste& nota, const std::string& emissor);

// A cancellation (110111) of the key under its protocol, signed: the
// evento element.
std::string AssinarCancelamento(const std::string& chave, const std::string& nProt, const std::string& emissor);
// A cancellation by substitution (110112) of the key under its protocol,
// naming its substitute (chNFeRef) and the author's state, signed.
std::string AssinarSubstituicao(const std::string& chave, const std::string& nProt, const std::string& chNFeRef,
                                const std::string& emissor, const std::string& cOrgaoAutor = "35");

// A SOAP 1.2 request of the service (its WSDL name, "NFeAutorizacao4")
// carrying the document in nfeDadosMsg.
std::string EnvelopeSoap12(const std::string& servico, const std::string& doc);

}  // namespace pdv::sim::teste
