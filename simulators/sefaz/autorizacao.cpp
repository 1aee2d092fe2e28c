// The batch authorisation service (enviNFe → retEnviNFe), synchronous or
// not, plain or zipped (the core unpacks nfeDadosMsgZip). Each document is
// checked as an authoriser does before it is given 100: its signature
// (libxmlsec1, against the trusted CA), the signing certificate's CNPJ
// against the issuer, environment and state, the access key against its
// fields and check digit, the issue time, a key or number authorised
// already (a used number never takes a second key), the NFC-e QR-code and
// consultation addresses against the state's published ones, the
// QR code (version 2: its hash with the issuer's CSC; version 3 off line:
// its signature) and the totals.
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/chaveacesso.h"

#include "simulators/sefaz/assinaturaxmlsec.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/base.h"
#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/distribuicao.h"
#include "simulators/sefaz/enderecos.h"
#include "simulators/sefaz/leituraxml.h"
#include "simulators/sefaz/roteiro.h"
#include "simulators/sefaz/sefazsim.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace pdv::sim {

// extern is needed on both: a const at name-space scope would otherwise be private to this source.
extern const char* const kSefazConsultaNfceCsv;  // resources/sefaz/nfce-consulta.csv
extern const char* const kSefazQrCodeNfceCsv;  // resources/sefaz/nfce-qrcode.csv

// ---- settings ----

bool LerCenarioAutorizacao(std::string_view texto, CenarioAutorizacao& cenario, int& atrasoMs) {
    // Blanks are dropped and letters lowered before the comparison, so " Atraso: 250\n" reads as
    // "atraso:250" and gives the Atraso scenario with 250 ms. An unknown name, or a delay that is
    // negative, unreadable or too large for an int, gives false, and the outputs are then not to
    // be used.
    std::string t;
    for (char c : texto)
        if (!std::isspace(static_cast<unsigned char>(c)))
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    atrasoMs = 0;
    static const std::map<std::string, CenarioAutorizacao> nomes = {
        {"100", CenarioAutorizacao::Normal},           {"204", CenarioAutorizacao::Duplicidade204},
        {"103", CenarioAutorizacao::Assincrono},       {"digval", CenarioAutorizacao::DigValErrado},
        {"539", CenarioAutorizacao::Duplicidade539},   {"656", CenarioAutorizacao::ConsumoIndevido656},
        {"704", CenarioAutorizacao::Atrasada704},      {"999", CenarioAutorizacao::Erro999},
        {"cortar", CenarioAutorizacao::CortarConexao}, {"http500", CenarioAutorizacao::Http500},
    };
    if (auto it = nomes.find(t); it != nomes.end()) {
        cenario = it->second;
        return true;
    }
    if (t.rfind("atraso:", 0) == 0 && t.size() > 7) {
        try {
            atrasoMs = std::stoi(t.substr(7));
        } catch (...) {
            return false;
        }
        cenario = CenarioAutorizacao::Atraso;
        return atrasoMs >= 0;
    }
    return false;
}

void SefazAutorizacaoConfig::DefinirCenario(CenarioAutorizacao cenario, int atrasoMs) {
    // Scenario and delay change under one lock, so that Cenario cannot pair the new one with the
    // old other.
    std::lock_guard<std::mutex> trava(mutex_);
    cenario_ = cenario;
    atrasoMs_ = atrasoMs;
}

void SefazAutorizacaoConfig::DefinirArquivoCenario(const std::string& arquivo) {
    std::lock_guard<std::mutex> trava(mutex_);
    arquivo_ = arquivo;
}

CenarioAutorizacao SefazAutorizacaoConfig::Cenario(int& atrasoMs) const {
    std::lock_guard<std::mutex> trava(mutex_);
    // The file is read again at each request and wins over the scenario set by DefinirCenario, so
    // it can be edited while the simulator runs. When it cannot be opened or names no known
    // scenario, the set one applies, and its delay replaces whatever the attempt left in atrasoMs.
    if (!arquivo_.empty()) {
        std::ifstream f(arquivo_);
        std::stringstream texto;
        texto << f.rdbuf();
        CenarioAutorizacao lido;
        if (f && LerCenarioAutorizacao(texto.str(), lido, atrasoMs))
            return lido;
    }
    atrasoMs = atrasoMs_;
    return cenario_;
}

void SefazAutorizacaoConfig::RegistrarCsc(const std::string& cnpj, const std::string& idCsc, const std::string& csc) {
    // The CSC is kept under the first eight digits of the CNPJ, which a company's branches share,
    // and its id as a number: "000001" and "1" are the same. ConferirQrCodeV2 looks it up in the
    // same form.
    Cscs(sim_).Registrar(cnpj.substr(0, 8), std::atoi(idCsc.c_str()), csc);
}

void SefazAutorizacaoConfig::GuardarLote(const std::string& nRec, Lote lote) {
    // Responder calls this from within its own Executar, so the code relies on Executar accepting
    // a nested call.
    sim_.Base().Executar([&](sqlite3* db) {
        SefazConsulta q(db,
                        "INSERT OR REPLACE INTO lotes (nRec, protocolos, consultasRestantes, cUF) VALUES (?, ?, ?, ?)");
        q.Texto(1, nRec).Texto(2, lote.protocolos).Inteiro(3, lote.consultasRestantes).Inteiro(4, lote.cUF);
        q.Passo();
    });
}

// Returns the count as it stood before this query: a batch kept with 2 answers 2, then 1, then 0
// from there on. Reading and lowering share one Executar so that two queries do not see the same
// count. An unknown receipt gives nullopt.
std::optional<SefazAutorizacaoConfig::Lote> SefazAutorizacaoConfig::ConsultarLote(const std::string& nRec) {
    std::optional<Lote> atual;
    sim_.Base().Executar([&](sqlite3* db) {
        SefazConsulta q(db, "SELECT protocolos, consultasRestantes, cUF FROM lotes WHERE nRec = ?");
        q.Texto(1, nRec);
        if (!q.Passo())
            return;
        atual = Lote{q.Coluna(0), static_cast<int>(q.ColunaInteiro(1)), static_cast<int>(q.ColunaInteiro(2))};
        // Stops at zero, so the count does not go below it.
        if (atual->consultasRestantes > 0) {
            SefazConsulta menos(db, "UPDATE lotes SET consultasRestantes = consultasRestantes - 1 WHERE nRec = ?");
            menos.Texto(1, nRec);
            menos.Passo();
        }
    });
    return atual;
}

SefazAutorizacaoConfig& ConfigAutorizacao(SefazSim& sim) { return sim.Estado<SefazAutorizacaoConfig>(); }

namespace {

// ---- reading the request ----

std::string Digitos(const std::string& t) {
    std::string d;
    for (char c : t)
        if (std::isdigit(static_cast<unsigned char>(c)))
            d += c;
    return d;
}

// A decimal of the layout ("9.00") in hundredths.
long long Centavos(const std::string& texto) {
    // Whole hundredths let the totals be compared exactly, which floating point would not. A field
    // that is missing or unreadable counts as 0.
    if (texto.empty())
        return 0;
    const std::size_t ponto = texto.find('.');
    std::string inteiro = texto.substr(0, ponto);
    std::string fracao = ponto == std::string::npos ? "" : texto.substr(ponto + 1);
    // Padded or cut to two digits: "9.5" gives "50" and so 950, "9" gives 900, and "1.239" gives
    // 123, cut and not rounded.
    fracao = (fracao + "00").substr(0, 2);
    try {
        return std::stoll(inteiro.empty() ? "0" : inteiro) * 100 + std::stoll(fracao);
    } catch (...) {
        return 0;
    }
}

// Seconds since the epoch of a layout date-time with its offset; -1 when unreadable.
long long Instante(const std::string& dh) {
    std::tm tm{};
    int oh = 0, om = 0;
    char sinal = '+';
    if (dh.size() < 19 || std::sscanf(dh.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return -1;
    // The offset begins at the twentieth character, the sign, and needs the full 25 characters; a
    // shorter text is taken as UTC.
    if (dh.size() >= 25) {
        sinal = dh[19];
        std::sscanf(dh.c_str() + 20, "%2d:%2d", &oh, &om);
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as if they were UTC, whatever the machine's zone, and the offset is
    // then taken away: 12:00:00-03:00 becomes 12:00 plus three hours, 15:00 UTC.
    const long long local = timegm(&tm);
    const long long deslocamento = (oh * 3600 + om * 60) * (sinal == '-' ? -1 : 1);
    return local - deslocamento;
}

std::string Sha1Hex(const std::string& texto) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d);
    static const char* const hex = "0123456789ABCDEF";
    std::string r;
    // Two upper-case digits for each byte, high half first: 0x3F gives "3F". ConferirQrCodeV2
    // raises the received hash to upper case to match.
    for (unsigned char b : d) {
        r += hex[b >> 4];
        r += hex[b & 15];
    }
    return r;
}

std::string Maiusculas(std::string t) {
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

const char* const kVerAplic = "SIMSEFAZ-1.0";

const char* const kHash464 = "Rejeicao: Codigo de Hash no QR-Code difere do calculado";

std::vector<std::string> Campos(const std::string& parametros) {
    std::vector<std::string> r;
    // Empty fields are kept, so positions hold: "a||b" gives three fields, and an empty text gives
    // one empty field.
    std::size_t de = 0;
    for (std::size_t p = parametros.find('|'); p != std::string::npos; p = parametros.find('|', de)) {
        r.push_back(parametros.substr(de, p - de));
        de = p + 1;
    }
    r.push_back(parametros.substr(de));
    return r;
}

// Version 2: the hash of the parameters with the issuer's CSC, whose id
// the text names.
std::optional<SefazRejeicao> ConferirQrCodeV2(const SefazChamada& c, const std::string& parametros,
                                              const std::string& emissor) {
    // Works from the end of the text: in "chave|2|1|000001|HASH" the last bar precedes the hash
    // and the one before it the CSC's id, so the count of fields ahead of them does not matter
    // here.
    const std::size_t ultima = parametros.rfind('|');
    // A bar at position 0 has nothing before it; searching from ultima - 1 would wrap round to the
    // end of the text.
    const std::size_t penultima =
        ultima == std::string::npos || ultima == 0 ? std::string::npos : parametros.rfind('|', ultima - 1);
    if (penultima == std::string::npos)
        return SefazRejeicao{464, kHash464};
    const std::string idCsc = parametros.substr(penultima + 1, ultima - penultima - 1);
    // An id the issuer has not registered is told apart from a wrong hash: 462 here, 464 below.
    const std::optional<std::string> csc = Cscs(c.sim).Codigo(emissor.substr(0, 8), std::atoi(idCsc.c_str()));
    if (!csc)
        return SefazRejeicao{462,
                             "Rejeicao: Codigo Identificador do CSC no QR-Code nao existe na base de dados da SEFAZ"};
    // The hash covers everything before the last bar followed directly by the CSC, with no bar
    // between the two: "chave|2|1|000001" and then the code.
    if (Maiusculas(parametros.substr(ultima + 1)) != Sha1Hex(parametros.substr(0, ultima) + *csc))
        return SefazRejeicao{464, kHash464};
    return std::nullopt;
}

// Version 3 carries no CSC: on line the key, version and environment
// alone; off line also the day, the total and the recipient, signed
// (RSA with SHA-1, in Base64) by the certificate that signed the document.
std::optional<SefazRejeicao> ConferirQrCodeV3(const xmlNode* nfe, const std::vector<std::string>& campos,
                                              bool offline) {
    if (!offline)
        return campos.size() == 3 ? std::nullopt : std::optional<SefazRejeicao>(SefazRejeicao{464, kHash464});
    // Seven signed fields and the signature make eight.
    if (campos.size() != 8)
        return SefazRejeicao{464, kHash464};
    // Rebuilds the signed text, fields 0 to 6 joined by bars without a closing one; field 7 is the
    // signature over it.
    std::string dados = campos[0];
    for (std::size_t i = 1; i < 7; ++i)
        dados += "|" + campos[i];
    // The key comes from the certificate inside the document's own Signature. Its chain is not
    // examined here, which is why Conferir calls this after its certificate and signature checks.
    const std::string der = DecodificarBase64(ValorXml(nfe, {"Signature", "KeyInfo", "X509Data", "X509Certificate"}));
    const std::string assinatura = DecodificarBase64(campos[7]);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Each condition guards the next: the key is taken from cert only when it was read. An absent
    // certificate or an empty signature ends in 464 like a wrong one.
    const bool valida =
        cert && md && !assinatura.empty() &&
        EVP_DigestVerifyInit(md, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(cert)) == 1 &&
        EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                         reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) == 1;
    // Freed after the verification because X509_get0_pubkey lends the certificate's key and does
    // not hand it over. Both calls accept null.
    EVP_MD_CTX_free(md);
    X509_free(cert);
    if (!valida)
        return SefazRejeicao{464, kHash464};
    return std::nullopt;
}

// A consultation address compared as the states write it: without the
// scheme, case or a closing "/".
std::string EnderecoComparavel(std::string url) {
    for (char& ch : url)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* esquema : {"https://", "http://"})
        if (url.rfind(esquema, 0) == 0)
            url = url.substr(std::string(esquema).size());
    // Strips any run of closing slashes and blanks, which also takes off the carriage return a
    // list's line may end with.
    while (!url.empty() && (url.back() == '/' || std::isspace(static_cast<unsigned char>(url.back()))))
        url.pop_back();
    return url;
}

// The address a state publishes for the environment in one of the
// built-in lists (the consultation address, urlChave, is the list's third
// column; the QR code's, its fourth); empty when it has none.
std::string EnderecoPublicado(const char* csv, std::size_t coluna, const std::string& uf, int ambiente) {
    std::istringstream linhas(csv);
    std::string linha;
    // The closing comma makes the environment match whole: "SP,2," does not match a line that
    // begins "SP,20,". The first line that matches decides.
    const std::string prefixo = uf + "," + std::to_string(ambiente) + ",";
    while (std::getline(linhas, linha)) {
        if (linha.rfind(prefixo, 0) != 0)
            continue;
        std::istringstream campos(linha);
        std::string campo;
        // coluna counts from zero, so coluna + 1 fields are read and the last one is kept. A line
        // with too few fields gives an empty address, which both callers refuse.
        for (std::size_t i = 0; i <= coluna; ++i)
            if (!std::getline(campos, campo, ','))
                return {};
        return EnderecoComparavel(campo);
    }
    return {};
}

// urlChave must be the state's published consultation address of the
// environment; any other (another environment's, an unknown one) is refused.
std::optional<SefazRejeicao> ConferirUrlChave(const std::string& urlChave, const std::string& cUF, int ambiente) {
    const std::string publicado =
        EnderecoPublicado(kSefazConsultaNfceCsv, 2, SiglaUf(std::atoi(cUF.c_str())), ambiente);
    // A state missing from the list is refused as well, since there is nothing to compare with.
    if (publicado.empty() || EnderecoComparavel(urlChave) != publicado)
        return SefazRejeicao{878,
                             "Rejeicao: Endereco do site da UF da Consulta por chave de acesso diverge do previsto"};
    return std::nullopt;
}

// The QR code's address (up to its "?") must be the state's published QR
// address of the environment.
std::optional<SefazRejeicao> ConferirEnderecoQrCode(const std::string& qrCode, const std::string& cUF, int ambiente) {
    const std::string publicado = EnderecoPublicado(kSefazQrCodeNfceCsv, 3, SiglaUf(std::atoi(cUF.c_str())), ambiente);
    // Without a "?" find gives npos and the whole text is compared.
    if (publicado.empty() || EnderecoComparavel(qrCode.substr(0, qrCode.find('?'))) != publicado)
        return SefazRejeicao{395, "Rejeicao: Endereco do site da UF da Consulta via QR Code diverge do previsto"};
    return std::nullopt;
}

// What a cancellation by substitution compares, read from the document.
void DadosDeSubstituicao(const xmlNode* nfe, SefazNotaAutorizada& nota) {
    const xmlNode* inf = FilhoXml(nfe, "infNFe");
    const xmlNode* dest = FilhoXml(inf, "dest");
    // The first kind of identifier found is kept, with its name in front ("CPF:..."), so that
    // equal digits of different kinds do not compare equal. dest stays empty when the document
    // names no recipient.
    for (const char* id : {"CNPJ", "CPF", "idEstrangeiro"})
        if (nota.dest.empty() && FilhoXml(dest, id))
            nota.dest = std::string(id) + ":" + ValorXml(dest, {id});
    nota.vNF = ValorXml(inf, {"total", "ICMSTot", "vNF"});
    nota.vICMS = ValorXml(inf, {"total", "ICMSTot", "vICMS"});
    for (const xmlNode* det : FilhosXml(inf, "det")) {
        const xmlNode* prod = FilhoXml(det, "prod");
        std::string item;
        // A bar after each field, even an empty one, keeps neighbours apart: "ab" and "c" differ
        // from "a" and "bc". Changing the fields or their order changes the text that items are
        // compared by.
        for (const char* campo : {"cProd", "cEAN", "xProd", "NCM", "CFOP", "uCom", "qCom", "vUnCom", "vProd"})
            item += ValorXml(prod, {campo}) + "|";
        nota.itens.push_back(std::move(item));
    }
}

struct Resultado {
    int cStat = 0;
    std::string xMotivo;
    std::string chave;  // 44 digits (zeros when the document has none)
    std::string digVal;
};

// The checks of one document, in the authoriser's order; 100 when it passes.
Resultado Conferir(const SefazChamada& c, const xmlNode* nfe, CenarioAutorizacao cenario) {
    // The first check that fails decides the answer, so the order of the checks is part of the
    // behaviour. A scenario can force some refusals on the way but does not skip a check.
    Resultado r;
    const xmlNode* inf = FilhoXml(nfe, "infNFe");
    const xmlNode* ide = FilhoXml(inf, "ide");
    const xmlNode* emit = FilhoXml(inf, "emit");
    const std::string id = AtributoXml(inf, "Id");
    // "NFe" and 44 digits make 47 characters. Any other Id gives zeros, so chave has 44 characters
    // in either case and the cuts made from it further on stay in range.
    r.chave = id.size() == 47 && id.rfind("NFe", 0) == 0 && Digitos(id.substr(3)).size() == 44 ? id.substr(3)
                                                                                               : std::string(44, '0');
    // Fills r and returns a copy, so a refusal carries the key, and the digest once that has been
    // set.
    auto rejeitar = [&r](int cStat, std::string xMotivo) {
        r.cStat = cStat;
        r.xMotivo = std::move(xMotivo);
        return r;
    };

    const SefazAssinaturaVerificada assinatura = VerificarAssinatura(nfe, c.sim.Config().clientCaFile);
    if (!assinatura.certificadoConfiavel)
        return rejeitar(290, "Rejeicao: Certificado Assinatura invalido");
    if (!assinatura.assinaturaValida)
        return rejeitar(297, "Rejeicao: Assinatura difere do calculado");
    // Taken after the signature has verified, so refusals 290 and 297 carry no digVal.
    r.digVal = assinatura.digestValue;

    const std::string cnpjEmit = ValorXml(emit, {"CNPJ"});
    // Branches share the first eight digits: 12345678000199 may sign for 12345678000270. An issuer
    // known by its CPF has no CNPJ to compare and passes on.
    if (!cnpjEmit.empty() && cnpjEmit.substr(0, 8) != assinatura.cnpjCertificado.substr(0, 8))
        return rejeitar(213, "Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");

    if (auto rej = c.ConferirAmbiente(ValorXml(ide, {"tpAmb"})))
        return rejeitar(rej->cStat, rej->xMotivo);
    if (auto rej = c.ConferirUf(ValorXml(ide, {"cUF"})))
        return rejeitar(rej->cStat, rej->xMotivo);
    if (auto rej = ConferirContingencia(ValorXml(ide, {"tpEmis"}), ValorXml(ide, {"xJust"}), ValorXml(ide, {"dhCont"})))
        return rejeitar(rej->cStat, rej->xMotivo);

    const std::string chave = r.chave;
    // Tested before the fields are compared: 253 says that the key is inconsistent in itself, 502
    // that it does not match the document.
    if (!ChaveComDigitoValido(chave))
        return rejeitar(253, "Rejeicao: Digito Verificador da chave de acesso composta invalida");
    const std::string dhEmi = ValorXml(ide, {"dhEmi"});
    // Keeps the digits alone, fitted to the width from the right: "1" in width 3 is "001", and an
    // 11-digit CPF gets three zeros in front to fill 14.
    auto numero = [](const std::string& t, std::size_t largura) {
        std::string d = Digitos(t);
        return d.size() >= largura ? d.substr(d.size() - largura) : std::string(largura - d.size(), '0') + d;
    };
    const std::string emissor = cnpjEmit.empty() ? ValorXml(emit, {"CPF"}) : cnpjEmit;
    // The key rebuilt from the fields: state 2, year and month 4, issuer 14, model 2, series 3,
    // number 9, emission type 1, cNF 8 and check digit 1, 44 in all. From a dhEmi of
    // "2024-05-10..." positions 2 and 5 give "24" and "05", so "2405".
    const std::string composta =
        numero(ValorXml(ide, {"cUF"}), 2) + (dhEmi.size() >= 7 ? dhEmi.substr(2, 2) + dhEmi.substr(5, 2) : "") +
        numero(emissor, 14) + numero(ValorXml(ide, {"mod"}), 2) + numero(ValorXml(ide, {"serie"}), 3) +
        numero(ValorXml(ide, {"nNF"}), 9) + numero(ValorXml(ide, {"tpEmis"}), 1) + numero(ValorXml(ide, {"cNF"}), 8) +
        numero(ValorXml(ide, {"cDV"}), 1);
    if (composta != chave)
        return rejeitar(502,
                        "Rejeicao: Erro na Chave de Acesso - Campo Id nao corresponde a concatenacao dos campos "
                        "correspondentes");

    const bool nfce = ValorXml(ide, {"mod"}) == "65";
    const long long emissao = Instante(dhEmi);
    const long long agora = std::time(nullptr);
    // Five minutes of tolerance for clocks that differ.
    if (emissao > agora + 5 * 60)
        return rejeitar(703, "Rejeicao: Data-Hora de Emissao posterior ao horario de recebimento");
    // An NFC-e with tpEmis 1 must arrive within five minutes of its issue; other emission types
    // are exempt, as they may be sent later. The scenario forces 704 for NFC-e alone. An
    // unreadable date is -1 and so counts as very old here and in the check that follows.
    if ((nfce && ValorXml(ide, {"tpEmis"}) == "1" && emissao < agora - 5 * 60) ||
        (nfce && cenario == CenarioAutorizacao::Atrasada704))
        return rejeitar(704, "Rejeicao: NFC-e com Data-Hora de emissao atrasada");
    if (!nfce && emissao < agora - 30LL * 24 * 3600)
        return rejeitar(228, "Rejeicao: Data de Emissao muito atrasada");

    SefazAutorizados& autorizados = Autorizados(c.sim);
    // The duplicate names the protocol the authoriser keeps for the key.
    if (const std::optional<SefazNotaAutorizada> autorizada = autorizados.Buscar(chave))
        return rejeitar(
            204, "Rejeicao: Duplicidade de NF-e [nProt:" + autorizada->nProt + "][dhAut:" + autorizada->dhRecbto + "]");
    // Placed after the real search, so a key already kept still gets the answer that names its
    // protocol.
    if (cenario == CenarioAutorizacao::Duplicidade204)
        return rejeitar(204, "Rejeicao: Duplicidade de NF-e");
    const int mod = std::atoi(ValorXml(ide, {"mod"}).c_str());
    const int serie = std::atoi(ValorXml(ide, {"serie"}).c_str());
    const int nNF = std::atoi(ValorXml(ide, {"nNF"}).c_str());
    // The key itself was not found above, so a key found for this number belongs to another
    // document.
    std::optional<std::string> outra = autorizados.ChaveDoNumero(emissor, mod, serie, nNF);
    if (cenario == CenarioAutorizacao::Duplicidade539 && !outra) {
        // Another key for the same number: cNF changed, check digit again.
        std::string k = chave.substr(0, 35) + "00000000";
        // The first 35 digits run up to the emission type; eight of cNF and the new check digit
        // bring the key back to 44.
        outra = k + std::to_string(DigitoChave(k));
    }
    // A used number keeps its key for good: cancelled (by substitution
    // too) or not, a second key for it is a duplicate.
    if (outra)
        return rejeitar(539, "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe:" + *outra + "]");
    bool inutilizada = false;
    // Both ends of a range are included: 10 to 12 covers 10, 11 and 12. The number is bound twice,
    // once for each end.
    c.sim.Base().Executar([&](sqlite3* db) {
        SefazConsulta q(db,
                        "SELECT 1 FROM faixas WHERE cnpj = ? AND modelo = ? AND serie = ? AND nIni <= ? AND ? <= nFin");
        q.Texto(1, emissor).Inteiro(2, mod).Inteiro(3, serie).Inteiro(4, nNF).Inteiro(5, nNF);
        inutilizada = q.Passo();
    });
    if (inutilizada)
        return rejeitar(206, "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ");

    if (nfce) {
        const std::string qr = ValorXml(nfe, {"infNFeSupl", "qrCode"});
        // Without "p=" the parameters are empty, which end as a single empty field and are refused
        // with 464 by the version 2 check.
        const std::size_t p = qr.find("p=");
        const std::string parametros = p == std::string::npos ? "" : qr.substr(p + 2);
        if (const auto rej = ConferirEnderecoQrCode(qr, ValorXml(ide, {"cUF"}), c.Ambiente()))
            return rejeitar(rej->cStat, rej->xMotivo);
        if (const auto rej =
                ConferirUrlChave(ValorXml(nfe, {"infNFeSupl", "urlChave"}), ValorXml(ide, {"cUF"}), c.Ambiente()))
            return rejeitar(rej->cStat, rej->xMotivo);
        // The second field is the version. Anything but "3", a missing version included, is judged
        // as version 2. Off line is told by tpEmis 9, not by the QR code itself.
        const std::vector<std::string> campos = Campos(parametros);
        if (campos.size() >= 3 && campos[1] == "3") {
            if (const auto rej = ConferirQrCodeV3(nfe, campos, ValorXml(ide, {"tpEmis"}) == "9"))
                return rejeitar(rej->cStat, rej->xMotivo);
        } else if (const auto rej = ConferirQrCodeV2(c, parametros, emissor)) {
            return rejeitar(rej->cStat, rej->xMotivo);
        }
    }

    const xmlNode* tot = FilhoXml(FilhoXml(inf, "total"), "ICMSTot");
    // Items whose indTot is not 1 stay out of the sum, as they do not form part of the document's
    // total.
    long long itens = 0;
    for (const xmlNode* det : FilhosXml(inf, "det")) {
        const xmlNode* prod = FilhoXml(det, "prod");
        if (ValorXml(prod, {"indTot"}) == "1")
            itens += Centavos(ValorXml(prod, {"vProd"}));
    }
    auto t = [tot](const char* nome) { return Centavos(ValorXml(tot, {nome})); };
    if (itens != t("vProd"))
        return rejeitar(564, "Rejeicao: Total do Produto / Servico difere do somatorio dos itens");
    // Products less discount and relieved ICMS, plus the taxes and charges added on top: 100.00
    // with 10.00 of discount and 5.00 of freight is 10000 - 1000 + 500 = 9500. Absent totals count
    // as 0. Services are read on their own because they sit in ISSQNtot, outside the group t
    // reads.
    const long long esperado = t("vProd") - t("vDesc") - t("vICMSDeson") + t("vST") + t("vFCPST") + t("vFrete") +
                               t("vSeg") + t("vOutro") + t("vII") + t("vIPI") + t("vIPIDevol") +
                               Centavos(ValorXml(inf, {"total", "ISSQNtot", "vServ"}));
    if (esperado != t("vNF"))
        return rejeitar(610, "Rejeicao: Total da NF difere do somatorio dos Valores compoe o valor Total da NF.");
    if (nfce) {
        const xmlNode* pag = FilhoXml(inf, "pag");
        long long pago = 0;
        bool semPagamento = false;
        for (const xmlNode* det : FilhosXml(pag, "detPag")) {
            pago += Centavos(ValorXml(det, {"vPag"}));
            // A single payment of type 90 (no payment) lifts the comparison for the document.
            semPagamento = semPagamento || ValorXml(det, {"tPag"}) == "90";
        }
        // What was paid less the change must equal the total: 50.00 handed over with 7.50 back
        // settles 42.50.
        if (!semPagamento && pago - Centavos(ValorXml(pag, {"vTroco"})) != t("vNF"))
            return rejeitar(767, "Rejeicao: NFC-e com somatorio dos pagamentos diferente do total da Nota Fiscal");
    }
    r.cStat = 100;
    r.xMotivo = "Autorizado o uso da NF-e";
    return r;
}

std::string ProtNFe(int ambiente, const Resultado& r, const std::string& dhRecbto, const std::string& nProt,
                    const std::string& digVal) {
    // An empty nProt marks a document that was not kept: neither the Id nor the nProt element is
    // written. digVal comes apart from r because Decidir may replace it.
    return std::string("<protNFe versao=\"4.00\"><infProt") + (nProt.empty() ? "" : " Id=\"ID" + nProt + "\"") + ">" +
           ElementoXml("tpAmb", std::to_string(ambiente)) + ElementoXml("verAplic", kVerAplic) +
           ElementoXml("chNFe", r.chave) + ElementoXml("dhRecbto", dhRecbto) +
           (nProt.empty() ? "" : ElementoXml("nProt", nProt)) + (digVal.empty() ? "" : ElementoXml("digVal", digVal)) +
           ElementoXml("cStat", std::to_string(r.cStat)) + ElementoXml("xMotivo", r.xMotivo) + "</infProt></protNFe>";
}

void AplicarFalha(SefazSim& sim, SefazAutorizacaoConfig& cfg, CenarioAutorizacao cenario, int atrasoMs) {
    SefazFalha falha = SefazFalha::Nenhuma;
    if (cenario == CenarioAutorizacao::Atraso)
        falha = SefazFalha::Atraso;
    else if (cenario == CenarioAutorizacao::CortarConexao)
        falha = SefazFalha::CortarConexao;
    else if (cenario == CenarioAutorizacao::Http500)
        falha = SefazFalha::Http500;
    // falhaDoCenario remembers that the standing fault came from a scenario. On return to a
    // scenario without one, just such a fault is cleared, and a fault set on the simulator by
    // other means stays.
    if (falha != SefazFalha::Nenhuma) {
        sim.SetFalha(falha, atrasoMs);
        cfg.falhaDoCenario = true;
    } else if (cfg.falhaDoCenario) {
        sim.SetFalha(SefazFalha::Nenhuma);
        cfg.falhaDoCenario = false;
    }
}

// The party's CNPJ, or its CPF when it has none.
std::string CnpjOuCpf(const xmlNode* parte) {
    std::string cnpj = ValorXml(parte, {"CNPJ"});
    return cnpj.empty() ? ValorXml(parte, {"CPF"}) : cnpj;
}

// The authorised document handed by the distribution to the parties it
// names: its recipient (the summary) and those authorised to read its XML
// (autXML: the document with its protocol).
void Distribuir(const SefazChamada& c, const xmlNode* nfe, const SefazNotaAutorizada& nota) {
    const xmlNode* inf = FilhoXml(nfe, "infNFe");
    std::vector<SefazDistribuicao::Interessado> interessados;
    const xmlNode* dest = FilhoXml(inf, "dest");
    // The flag tells whether the party receives the whole document: false for the recipient, true
    // for the autXML parties.
    interessados.push_back({CnpjOuCpf(dest), false});
    for (const xmlNode* aut : FilhosXml(inf, "autXML"))
        interessados.push_back({CnpjOuCpf(aut), true});
    const std::string ns = SefazSim::NameSpaceNFe;
    // Uses the protocol text already kept in nota, so the parties read the same protNFe that the
    // issuer is sent.
    const std::string procNFe =
        "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\">" + SerializarXml(nfe) + nota.protNFe + "</nfeProc>";
    const xmlNode* emit = FilhoXml(inf, "emit");
    // The element's name must agree with what CnpjOuCpf put in nota.cnpj.
    const bool emitCnpj = !ValorXml(emit, {"CNPJ"}).empty();
    const std::string resNFe = "<resNFe xmlns=\"" + ns + "\" versao=\"1.01\">" + ElementoXml("chNFe", nota.chave) +
                               ElementoXml(emitCnpj ? "CNPJ" : "CPF", nota.cnpj) +
                               ElementoXml("xNome", ValorXml(emit, {"xNome"})) +
                               ElementoXml("IE", ValorXml(emit, {"IE"})) + ElementoXml("dhEmi", nota.dhEmi) +
                               ElementoXml("tpNF", ValorXml(inf, {"ide", "tpNF"})) + ElementoXml("vNF", nota.vNF) +
                               ElementoXml("digVal", nota.digVal) + ElementoXml("dhRecbto", nota.dhRecbto) +
                               ElementoXml("nProt", nota.nProt) + ElementoXml("cSitNFe", "1") + "</resNFe>";
    Distribuicao(c.sim).DocumentoAutorizado(nota.chave, interessados, procNFe, resNFe);
}

// One document of the batch: checked, and when it passes given its
// protocol and kept (with what the distribution hands its parties); its
// protNFe.
std::string Decidir(const SefazChamada& c, const xmlNode* nfe, CenarioAutorizacao cenario,
                    const std::optional<PassoRoteiro>& passo, const std::string& dhRecbto) {
    Resultado r = Conferir(c, nfe, cenario);
    // Applied after the checks, so a step of the script has the last word over their result.
    if (passo)
        AplicarPassoRoteiro(*passo, r.cStat, r.xMotivo);
    const int cUF = std::atoi(r.chave.substr(0, 2).c_str());
    // 150 (authorised out of time) is kept like 100. A step with processar false answers with its
    // code but takes no protocol and stores nothing.
    if ((r.cStat != 100 && r.cStat != 150) || (passo && !passo->processar))
        return ProtNFe(c.Ambiente(), r, dhRecbto, "", r.digVal);
    SefazAutorizados& autorizados = Autorizados(c.sim);
    const std::string nProt = autorizados.NovoProtocolo(cUF);
    std::string digVal = r.digVal;
    // The altered digest goes into both the answer and the stored note, so the two agree.
    if (cenario == CenarioAutorizacao::DigValErrado)
        digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    const std::string prot = ProtNFe(c.Ambiente(), r, dhRecbto, nProt, digVal);
    const xmlNode* inf = FilhoXml(nfe, "infNFe");
    const xmlNode* ide = FilhoXml(inf, "ide");
    const xmlNode* emit = FilhoXml(inf, "emit");
    SefazNotaAutorizada nota;
    nota.chave = r.chave;
    nota.nProt = nProt;
    nota.digVal = digVal;
    nota.dhRecbto = dhRecbto;
    nota.dhEmi = ValorXml(ide, {"dhEmi"});
    nota.protNFe = prot;
    nota.cnpj = CnpjOuCpf(emit);
    nota.modelo = std::atoi(ValorXml(ide, {"mod"}).c_str());
    nota.serie = std::atoi(ValorXml(ide, {"serie"}).c_str());
    nota.nNF = std::atoi(ValorXml(ide, {"nNF"}).c_str());
    nota.cStat = r.cStat;
    DadosDeSubstituicao(nfe, nota);
    // Runs inside the transaction that Responder opens, together with the distribution that
    // follows.
    autorizados.Registrar(nota);
    Distribuir(c, nfe, nota);
    return prot;
}

std::string Responder(const SefazChamada& c) {
    SefazAutorizacaoConfig& cfg = ConfigAutorizacao(c.sim);
    int atrasoMs = 0;
    // A step of the script wins over the standing scenario.
    const std::optional<PassoRoteiro> passo = Roteiro(c.sim).Proximo();
    CenarioAutorizacao cenario = cfg.Cenario(atrasoMs);
    if (passo) {
        cenario = passo->cenario;
        atrasoMs = passo->atrasoMs;
    }
    AplicarFalha(c.sim, cfg, cenario, atrasoMs);
    // Sets up a cut connection but lets the processing go on, so that a client can lose the answer
    // to a document that was authorised and kept.
    if (passo && passo->respostaPerdida)
        c.sim.SetFalhaUmaVez(SefazFalha::CortarConexao);

    const std::vector<const xmlNode*> documentos = FilhosXml(c.documento, "NFe");
    const std::string cUFDoc = documentos.empty() ? "" : ValorXml(documentos[0], {"infNFe", "ide", "cUF"});
    // Read once, so the batch and the protocols in it bear the same time.
    const std::string dhRecbto = SefazSim::DataHoraAgora();
    auto retorno = [&](int cStat, const std::string& xMotivo, const std::string& resto) {
        return "<retEnviNFe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"4.00\">" +
               ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", kVerAplic) +
               ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
               ElementoXml("cUF", std::to_string(c.UfResposta(cUFDoc))) + ElementoXml("dhRecbto", dhRecbto) + resto +
               "</retEnviNFe>";
    };
    // The refusals from here to the transaction concern the whole batch: they carry no protNFe,
    // and no document has been decided or kept yet.
    if (auto t = c.ConferirTamanho())
        return retorno(t->cStat, t->xMotivo, "");
    if (!c.requisicao.schemaValido)
        return retorno(225, "Rejeicao: Falha no Schema XML do lote de NFe", "");
    if (cenario == CenarioAutorizacao::ConsumoIndevido656)
        return retorno(656, "Rejeicao: Consumo Indevido", "");
    if (cenario == CenarioAutorizacao::Erro999)
        return retorno(999, "Rejeicao: Erro nao catalogado", "");
    const bool sincrono = c.Valor({"indSinc"}) == "1";
    if (sincrono && documentos.size() > 1)
        return retorno(452, "Rejeicao: Solicitada resposta sincrona para Lote com mais de uma NF-e (indSinc=1)", "");

    SefazAutorizados& autorizados = Autorizados(c.sim);
    std::string protocolos;
    // The batch is decided and kept in one transaction of the authoriser's
    // memory (its documents, their protocols and the receipt committed
    // together before the answer leaves): requests for the same key or
    // number at the same instant are decided one after the other, as if
    // sent so.
    std::string resposta;
    c.sim.Base().Executar([&](sqlite3*) {
        // Each document is kept before the next is decided, so the same key twice in a batch gives
        // 204 for the second. One refused document does not stop the others.
        for (const xmlNode* nfe : documentos)
            protocolos += Decidir(c, nfe, cenario, passo, dhRecbto);
        const bool emProcessamento = passo && passo->emProcessamento;
        // A synchronous request may still get a receipt, when the scenario or the step calls for
        // it. The documents have been decided and kept by then; what changes is how the protocols
        // reach the client.
        if (sincrono && cenario != CenarioAutorizacao::Assincrono && !emProcessamento) {
            resposta = retorno(104, "Lote processado", protocolos);
            return;
        }
        const int cUF = c.UfResposta(cUFDoc);
        // Receipts are numbered by the same method as protocols.
        const std::string nRec = autorizados.NovoProtocolo(cUF);
        SefazAutorizacaoConfig::Lote lote;
        lote.protocolos = protocolos;
        // ConsultarLote lowers this by one at each query: 1000000 in effect never runs out, the
        // scenario uses the configured number, and 0 leaves nothing to wait for.
        lote.consultasRestantes = emProcessamento                             ? 1000000
                                  : cenario == CenarioAutorizacao::Assincrono ? cfg.ConsultasEmProcessamento
                                                                              : 0;
        lote.cUF = cUF;
        cfg.GuardarLote(nRec, std::move(lote));
        resposta = retorno(103, "Lote recebido com sucesso",
                           "<infRec>" + ElementoXml("nRec", nRec) + ElementoXml("tMed", "1") + "</infRec>");
    });
    return resposta;
}

// The constant exists for its initialiser, which registers Responder for enviNFe as the program
// starts.
const bool registrado = RegistrarServicoSefaz({"NfeAutorizacao", "enviNFe", "enviNFe_v4.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
