/*
 * Keeps the component's settings in five sections under one TConfiguracoes, and copies them, saves
 * them to an ini file and loads them back. Each section refers to the root, through which it finds
 * the SSL object of the owner, the ini section name SessaoIni and the file key ChaveCifraIni.
 * Setters of connection settings store the value and pass it on to that SSL object when there is
 * an owner. SessaoIni and ChaveCifraIni have to be set before LerIni or GravarIni, since without
 * them the session settings are skipped and the encrypted values are not used.
 */
#include "fiscal/sefaz/configuracoes.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/diariogravacoes.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>

namespace pdv {

namespace {

// Used by FormatoAlerta when the configured text holds none of the markers.
const char* const kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

// One row ties a library choice to the three parts it stands for. SetSSLLib reads the table from
// choice to parts, RecalcularSSLLib from parts to choice.
struct LinhaSSLLib {
    TSSLLib lib;
    TSSLCryptLib cry;
    TSSLHttpLib http;
    TSSLXmlSignLib xs;
};
// No two rows may have the same three parts, or the way back from parts to choice would be
// ambiguous; libCapicom and libCapicomSoap differ only in the HTTP part. libCustom has no row, as
// it names any other combination.
constexpr LinhaSSLLib kTabelaSSLLib[] = {
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXml},
    {libCapicomSoap, cryCapicom, httpIndy, xsMsXml},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
};

std::string PastaDoPrograma() { return ExtractFilePath(ExecutablePath()); }

// The count is not stored with the encrypted value, so changing it makes every value already saved
// in an ini file undecipherable.
constexpr int kIteracoes = 100000;

// Turns the file key into a 32-byte AES-256 key with PBKDF2. The salt must point to 16 bytes and
// the output to 32; false means that the output is not to be used.
bool DerivarChave(const std::string& chave, const unsigned char* sal, unsigned char* saida) {
    return PKCS5_PBKDF2_HMAC(chave.data(), static_cast<int>(chave.size()), sal, 16, kIteracoes, EVP_sha256(), 32,
                             saida) == 1;
}

}  // namespace

// A value outside the listed ones gives an empty text.
std::string OrdenacaoPathNome(TTagOrdenacaoPath item) {
    switch (item) {
        case opNenhum:
            return "(nenhum)";
        case opCNPJ:
            return "CNPJ";
        case opModelo:
            return "Modelo";
        case opData:
            return "Data";
        case opLiteral:
            return "Literal";
        case opIE:
            return "IE";
    }
    return {};
}

// Encrypts with AES-256-GCM and returns Base64 of salt (16 bytes), IV (12), ciphertext and tag
// (16), the layout DecifrarSegredoIni takes apart. GCM keeps the length, so a 10-byte text gives
// 54 bytes before Base64. Salt and IV are drawn anew on each call, so the same text gives a
// different value every time it is saved. A failure raises, so the caller never gets a partial
// value to write.
std::string CifrarSegredoIni(const std::string& texto, const std::string& chave) {
    unsigned char sal[16], iv[12], tag[16], k[32];
    if (RAND_bytes(sal, sizeof sal) != 1 || RAND_bytes(iv, sizeof iv) != 1 || !DerivarChave(chave, sal, k))
        throw EVIRiDFeException::Create("Falha ao cifrar valor do arquivo de configuração");
    std::string cifrado(texto.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    // The steps depend on their order: the && chain stops at the first failure, and the tag can be
    // fetched only after the final step.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cifrado.data()), &n,
                          reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cifrado.data()) + n, &m) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // OPENSSL_cleanse is used because a plain memset of a variable about to go out of scope may be
    // optimised away. It runs before the result is tested, so the failure path clears the key as
    // well.
    OPENSSL_cleanse(k, sizeof k);
    if (!ok)
        throw EVIRiDFeException::Create("Falha ao cifrar valor do arquivo de configuração");
    std::string bruto(reinterpret_cast<char*>(sal), 16);
    bruto.append(reinterpret_cast<char*>(iv), 12);
    bruto += cifrado;
    bruto.append(reinterpret_cast<char*>(tag), 16);
    return Base64Encode(bruto);
}

// Reverses CifrarSegredoIni. An empty value, bad Base64, a value that is too short, a wrong key
// and altered data all give an empty text instead of an exception, so the caller cannot tell them
// from an encrypted empty text.
std::string DecifrarSegredoIni(const std::string& valor, const std::string& chave) {
    std::string bruto;
    // 44 is the size of salt, IV and tag together (16 + 12 + 16). The test also keeps the
    // subtraction below from wrapping around.
    if (valor.empty() || !Base64Decode(valor, bruto) || bruto.size() < 44)
        return {};
    unsigned char k[32];
    const auto* p = reinterpret_cast<const unsigned char*>(bruto.data());
    if (!DerivarChave(chave, p, k))
        return {};
    const std::size_t tamanho = bruto.size() - 44;
    std::string texto(tamanho, '\0');
    unsigned char tag[16];
    // The tag follows the ciphertext, which starts at byte 28. With 54 raw bytes the ciphertext
    // has 10 and the tag takes bytes 38 to 53. It is copied because the OpenSSL call takes a
    // non-const pointer.
    std::copy(p + 28 + tamanho, p + 44 + tamanho, tag);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    // The expected tag has to be set before the final step, which is where GCM compares it. Until
    // that step succeeds the decrypted text is unverified.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, p + 16) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(texto.data()), &n, p + 28,
                                      static_cast<int>(tamanho)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(texto.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(k, sizeof k);
    if (!ok) {
        // The update step may already have written unverified text here, so it is wiped and an
        // empty text is returned in its place.
        ApagarSegredo(texto);
        return {};
    }
    return texto;
}

// ---- TGeralConf ----

TGeralConf::TGeralConf(TConfiguracoes& raiz) : raiz_(raiz) {}

// The numeric form of the emission code, 0 when the code is not a number. GravarIni stores the
// enum value itself, not this number.
int TGeralConf::FormaEmissaoCodigo() const { return StrToIntDef(TipoEmissaoToStr(FormaEmissao), 0); }

// One known marker is enough to accept the configured text; an empty one, or one without markers,
// would give alerts that say nothing about the field, so the default stands in.
std::string TGeralConf::FormatoAlerta() const {
    for (const char* marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
        if (formatoAlerta_.find(marca) != std::string::npos)
            return formatoAlerta_;
    return kFormatoAlertaPadrao;
}

// Applies the three parts of the chosen row. libCustom matches no row and so leaves the parts as
// they are.
void TGeralConf::SetSSLLib(TSSLLib valor) {
    // Recalculation is held off so that sslLib_ keeps its old value until all three parts are in
    // place, instead of passing through the mixed combinations in between.
    recalcular_ = false;
    try {
        for (const LinhaSSLLib& l : kTabelaSSLLib)
            if (l.lib == valor) {
                SetSSLCryptLib(l.cry);
                SetSSLHttpLib(l.http);
                SetSSLXmlSignLib(l.xs);
            }
    } catch (...) {
        // Without this reset, one failed setter would leave later changes of a part unable to
        // update sslLib_.
        recalcular_ = true;
        throw;
    }
    recalcular_ = true;
    sslLib_ = valor;
}

// The SSL object is told first: if it raises, the stored value and sslLib_ stay as they were.
// Without an owner the value is only stored. The HTTP and signature setters follow the same order.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib valor) {
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->SetSSLCryptLib(valor);
    sslCryptLib_ = valor;
    RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib valor) {
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->SetSSLHttpLib(valor);
    sslHttpLib_ = valor;
    RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib valor) {
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->SetSSLXmlSignLib(valor);
    sslXmlSignLib_ = valor;
    RecalcularSSLLib();
}

void TGeralConf::RecalcularSSLLib() {
    if (!recalcular_)
        return;
    // Starts from libCustom, which remains when the three current parts match no row. For example,
    // cryOpenSSL and xsLibXml2 with httpWinHttp are custom.
    sslLib_ = libCustom;
    for (const LinhaSSLLib& l : kTabelaSSLLib)
        if (l.cry == sslCryptLib_ && l.http == sslHttpLib_ && l.xs == sslXmlSignLib_)
            sslLib_ = l.lib;
}

void TGeralConf::Assign(const TGeralConf& o) {
    // For a named library this already sets the parts. The three calls that follow are needed for
    // libCustom, whose parts are in no row, and they also settle sslLib_ again from the copied
    // parts.
    SetSSLLib(o.SSLLib());
    SetSSLCryptLib(o.SSLCryptLib());
    SetSSLHttpLib(o.SSLHttpLib());
    SetSSLXmlSignLib(o.SSLXmlSignLib());
    FormaEmissao = o.FormaEmissao;
    Salvar = o.Salvar;
    ExibirErroSchema = o.ExibirErroSchema;
    SetFormatoAlerta(o.FormatoAlerta());
    RetirarAcentos = o.RetirarAcentos;
    RetirarEspacos = o.RetirarEspacos;
    IdentarXML = o.IdentarXML;
    ValidarDigest = o.ValidarDigest;
}

// The library parts go to the common section "DFe" and the rest to the session's own section,
// which is skipped when it has no name. sslLib_ is not written, because reading the parts back
// derives it. Enums are stored as numbers, so reordering their values would change the meaning of
// existing files.
void TGeralConf::GravarIni(IniFile& ini) const {
    ini.WriteInteger("DFe", "SSLCryptLib", sslCryptLib_);
    ini.WriteInteger("DFe", "SSLHttpLib", sslHttpLib_);
    ini.WriteInteger("DFe", "SSLXmlSignLib", sslXmlSignLib_);
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    ini.WriteInteger(s, "FormaEmissao", FormaEmissao);
    ini.WriteBool(s, "SalvarGer", Salvar);
    ini.WriteBool(s, "ExibirErroSchema", ExibirErroSchema);
    ini.WriteString(s, "FormatoAlerta", FormatoAlerta());
    ini.WriteBool(s, "RetirarAcentos", RetirarAcentos);
    ini.WriteBool(s, "RetirarEspacos", RetirarEspacos);
    ini.WriteBool(s, "IdentarXML", IdentarXML);
    ini.WriteBool(s, "ValidarDigest", ValidarDigest);
}

// Current values serve as defaults, so a key absent from the file leaves its setting unchanged.
// The library parts go through their setters to reach the SSL object and recalculate sslLib_.
void TGeralConf::LerIni(const IniFile& ini) {
    SetSSLCryptLib(static_cast<TSSLCryptLib>(ini.ReadInteger("DFe", "SSLCryptLib", sslCryptLib_)));
    SetSSLHttpLib(static_cast<TSSLHttpLib>(ini.ReadInteger("DFe", "SSLHttpLib", sslHttpLib_)));
    SetSSLXmlSignLib(static_cast<TSSLXmlSignLib>(ini.ReadInteger("DFe", "SSLXmlSignLib", sslXmlSignLib_)));
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    FormaEmissao = static_cast<TpcnTipoEmissao>(ini.ReadInteger(s, "FormaEmissao", FormaEmissao));
    Salvar = ini.ReadBool(s, "SalvarGer", Salvar);
    ExibirErroSchema = ini.ReadBool(s, "ExibirErroSchema", ExibirErroSchema);
    SetFormatoAlerta(ini.ReadString(s, "FormatoAlerta", FormatoAlerta()));
    RetirarAcentos = ini.ReadBool(s, "RetirarAcentos", RetirarAcentos);
    RetirarEspacos = ini.ReadBool(s, "RetirarEspacos", RetirarEspacos);
    IdentarXML = ini.ReadBool(s, "IdentarXML", IdentarXML);
    ValidarDigest = ini.ReadBool(s, "ValidarDigest", ValidarDigest);
}

// ---- TWebServicesConf ----

TWebServicesConf::TWebServicesConf(TConfiguracoes& raiz) : raiz_(raiz) {}

void TWebServicesConf::SetUF(const std::string& valor) {
    const int codigo = pcnAuxiliar::UFparaCodigoUF(valor);
    // The code must convert back to exactly the same text, as "SP" gives 35 and 35 gives "SP".
    // Anything else is ignored without an error and the earlier state stays, so uf_ and ufCodigo_
    // always change together.
    if (codigo <= 0 || CodigoUFparaUF(codigo) != valor)
        return;
    uf_ = valor;
    ufCodigo_ = codigo;
}

// An equal value returns before the SSL object is touched; a changed one is stored and then passed
// on when there is an owner. The setters below, down to SetArquivoCA, work the same way.
void TWebServicesConf::SetProxyHost(const std::string& valor) {
    if (valor == proxyHost_)
        return;
    proxyHost_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->ProxyHost = valor;
}

void TWebServicesConf::SetProxyPort(const std::string& valor) {
    if (valor == proxyPort_)
        return;
    proxyPort_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->ProxyPort = valor;
}

void TWebServicesConf::SetProxyUser(const std::string& valor) {
    if (valor == proxyUser_)
        return;
    proxyUser_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->ProxyUser = valor;
}

void TWebServicesConf::SetProxyPass(const std::string& valor) {
    if (valor == proxyPass_)
        return;
    proxyPass_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->ProxyPass = valor;
}

void TWebServicesConf::SetTimeOut(std::int32_t valor) {
    if (valor == timeOut_)
        return;
    timeOut_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->TimeOut = valor;
}

void TWebServicesConf::SetTimeOutPorThread(bool valor) {
    if (valor == timeOutPorThread_)
        return;
    timeOutPorThread_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->TimeOutPorThread = valor;
}

void TWebServicesConf::SetSSLType(TSSLType valor) {
    if (valor == sslType_)
        return;
    sslType_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->SSLType = valor;
}

void TWebServicesConf::SetArquivoCA(const std::string& valor) {
    if (valor == arquivoCA_)
        return;
    arquivoCA_ = valor;
    if (TDFeSSL* ssl = raiz_.SSL())
        ssl->ArquivoCA = valor;
}

// Replaces the whole list of service parameters with the lines of the text; nothing is merged.
void TWebServicesConf::SetParamsTexto(const std::string& texto) { params_ = SplitLines(texto); }

// An empty result covers no file name, a missing file and a file that cannot be read, and makes
// LerParams use the built-in table.
std::string TWebServicesConf::LerParamsIniServicos() const {
    const std::string arquivo = Trim(raiz_.Arquivos().IniServicos());
    if (arquivo.empty() || !FileExists(arquivo))
        return {};
    return ReadFileText(arquivo).value_or("");
}

std::string TWebServicesConf::LerParamsInterno() const { return kServicosNFeEmbutidos; }

// The external file takes the place of the built-in table as a whole, so it has to hold every
// service needed: a service missing from it is not looked up in the built-in one.
void TWebServicesConf::LerParams() {
    std::string texto = LerParamsIniServicos();
    if (texto.empty())
        texto = LerParamsInterno();
    SetParamsTexto(texto);
}

// Goes through the setters so that the values also reach this object's SSL object. A UF that SetUF
// refuses leaves the present one. params_ is copied directly, being already split into lines.
void TWebServicesConf::Assign(const TWebServicesConf& o) {
    Visualizar = o.Visualizar;
    SetUF(o.UF());
    Ambiente = o.Ambiente;
    SetProxyHost(o.ProxyHost());
    SetProxyPort(o.ProxyPort());
    SetProxyUser(o.ProxyUser());
    SetProxyPass(o.ProxyPass());
    AguardarConsultaRet = o.AguardarConsultaRet;
    SetTentativas(o.Tentativas());
    SetIntervaloTentativas(o.IntervaloTentativas());
    AjustaAguardaConsultaRet = o.AjustaAguardaConsultaRet;
    Salvar = o.Salvar;
    SetTimeOut(o.TimeOut());
    SetTimeOutPorThread(o.TimeOutPorThread());
    QuebradeLinha = o.QuebradeLinha;
    SetSSLType(o.SSLType());
    SetArquivoCA(o.ArquivoCA());
    NomeRecursoServicos = o.NomeRecursoServicos;
    params_ = o.params_;
    TimeZoneConf.Assign(o.TimeZoneConf);
}

void TWebServicesConf::GravarIni(IniFile& ini) const {
    ini.WriteString("DFe", "UF", uf_);
    ini.WriteInteger("DFe", "TimeZone.Modo", TimeZoneConf.ModoDeteccao());
    ini.WriteString("DFe", "TimeZone.Str", TimeZoneConf.TimeZoneStr());
    ini.WriteString("Proxy", "Servidor", proxyHost_);
    ini.WriteString("Proxy", "Porta", proxyPort_);
    ini.WriteString("Proxy", "Usuario", proxyUser_);
    // The proxy password goes to the file only under the file key, and
    // then encrypted, never in clear.
    if (!Trim(raiz_.ChaveCifraIni).empty())
        ini.WriteString("Proxy", "Senha", CifrarSegredoIni(proxyPass_, raiz_.ChaveCifraIni));
    else
        ini.DeleteKey("Proxy", "Senha");
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    ini.WriteInteger(s, "Ambiente", Ambiente);
    ini.WriteBool(s, "SalvarWS", Salvar);
    ini.WriteInteger(s, "Timeout", timeOut_);
    ini.WriteBool(s, "TimeoutPorThread", timeOutPorThread_);
    ini.WriteBool(s, "Visualizar", Visualizar);
    ini.WriteBool(s, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
    ini.WriteInteger(s, "AguardarConsultaRet", AguardarConsultaRet);
    ini.WriteInteger(s, "IntervaloTentativas", intervaloTentativas_);
    ini.WriteInteger(s, "Tentativas", tentativas_);
    ini.WriteInteger(s, "SSLType", sslType_);
    ini.WriteString(s, "QuebradeLinha", QuebradeLinha);
    ini.WriteString(s, "ArquivoCA", arquivoCA_);
}

void TWebServicesConf::LerIni(const IniFile& ini) {
    SetUF(ini.ReadString("DFe", "UF", uf_));
    TimeZoneConf.SetModoDeteccao(
        static_cast<TTimeZoneModoDeteccao>(ini.ReadInteger("DFe", "TimeZone.Modo", TimeZoneConf.ModoDeteccao())));
    TimeZoneConf.SetTimeZoneStr(ini.ReadString("DFe", "TimeZone.Str", TimeZoneConf.TimeZoneStr()));
    SetProxyHost(ini.ReadString("Proxy", "Servidor", proxyHost_));
    SetProxyPort(ini.ReadString("Proxy", "Porta", proxyPort_));
    SetProxyUser(ini.ReadString("Proxy", "Usuario", proxyUser_));
    // The password is replaced only when the file has one and a file key is set; otherwise the
    // present one stays. A value that does not decrypt comes back empty and so clears the
    // password.
    if (ini.ValueExists("Proxy", "Senha") && !Trim(raiz_.ChaveCifraIni).empty())
        SetProxyPass(DecifrarSegredoIni(ini.ReadString("Proxy", "Senha", ""), raiz_.ChaveCifraIni));
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    Ambiente = static_cast<TpcnTipoAmbiente>(ini.ReadInteger(s, "Ambiente", Ambiente));
    Salvar = ini.ReadBool(s, "SalvarWS", Salvar);
    SetTimeOut(ini.ReadInteger(s, "Timeout", timeOut_));
    SetTimeOutPorThread(ini.ReadBool(s, "TimeoutPorThread", timeOutPorThread_));
    Visualizar = ini.ReadBool(s, "Visualizar", Visualizar);
    AjustaAguardaConsultaRet = ini.ReadBool(s, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
    // Read in 64 bits to hold the full unsigned range up to 4294967295. The cast keeps the low 32
    // bits, so -1 in the file becomes 4294967295.
    AguardarConsultaRet = static_cast<std::uint32_t>(ini.ReadInt64(s, "AguardarConsultaRet", AguardarConsultaRet));
    SetIntervaloTentativas(static_cast<std::uint32_t>(ini.ReadInt64(s, "IntervaloTentativas", intervaloTentativas_)));
    SetTentativas(ini.ReadInteger(s, "Tentativas", tentativas_));
    SetSSLType(static_cast<TSSLType>(ini.ReadInteger(s, "SSLType", sslType_)));
    QuebradeLinha = ini.ReadString(s, "QuebradeLinha", QuebradeLinha);
    SetArquivoCA(ini.ReadString(s, "ArquivoCA", arquivoCA_));
}

// ---- TCertificadosConf ----

TCertificadosConf::TCertificadosConf(TConfiguracoes& raiz) : raiz_(raiz) {
    // Without an owner there is no SSL object to hold the certificate settings, so the section
    // creates one of its own.
    if (!raiz_.SSL())
        semComponente_ = std::make_unique<TDFeSSL>();
}

TCertificadosConf::~TCertificadosConf() = default;

// Gives the owner's SSL object or, without an owner, the private one. The dereference relies on
// the constructor having created it in exactly that case.
TDFeSSL& TCertificadosConf::Fonte() const {
    if (TDFeSSL* ssl = raiz_.SSL())
        return *ssl;
    return *semComponente_;
}

void TCertificadosConf::Assign(const TCertificadosConf& o) {
    SetDadosPFX(o.DadosPFX());
    SetSenha(o.Senha());
    SetNumeroSerie(o.NumeroSerie());
    SetArquivoPFX(o.ArquivoPFX());
    SetURLPFX(o.URLPFX());
    VerificarValidade = o.VerificarValidade;
}

void TCertificadosConf::GravarIni(IniFile& ini) const {
    ini.WriteString("DFe", "URLPFX", URLPFX());
    ini.WriteString("DFe", "ArquivoPFX", ArquivoPFX());
    // The certificate and its password are written only encrypted under the
    // file key; without one they stay out of the file.
    const std::string& chave = raiz_.ChaveCifraIni;
    if (!Trim(chave).empty()) {
        // An empty certificate is written as an empty text, which reads back as empty. The
        // password is encrypted even when empty, so the file does not show whether there is one.
        ini.WriteString("DFe", "DadosPFX", DadosPFX().empty() ? "" : CifrarSegredoIni(DadosPFX(), chave));
        ini.WriteString("DFe", "Senha", CifrarSegredoIni(Senha(), chave));
    } else {
        // Clears what an earlier save with a file key may have left.
        ini.DeleteKey("DFe", "DadosPFX");
        ini.DeleteKey("DFe", "Senha");
    }
    ini.WriteString("DFe", "NumeroSerie", NumeroSerie());
    ini.WriteBool("DFe", "VerificarValidade", VerificarValidade);
}

// The paths, the serial number and the validity flag keep their present value when the key is
// absent. The certificate data and the password do not: without a file key, without an entry or
// with a value that does not decrypt, they become empty.
void TCertificadosConf::LerIni(const IniFile& ini) {
    SetURLPFX(ini.ReadString("DFe", "URLPFX", URLPFX()));
    SetArquivoPFX(ini.ReadString("DFe", "ArquivoPFX", ArquivoPFX()));
    const std::string& chave = raiz_.ChaveCifraIni;
    const bool comChave = !Trim(chave).empty();
    SetDadosPFX(comChave ? DecifrarSegredoIni(ini.ReadString("DFe", "DadosPFX", ""), chave) : std::string());
    SetSenha(comChave ? DecifrarSegredoIni(ini.ReadString("DFe", "Senha", ""), chave) : std::string());
    SetNumeroSerie(ini.ReadString("DFe", "NumeroSerie", NumeroSerie()));
    VerificarValidade = ini.ReadBool("DFe", "VerificarValidade", VerificarValidade);
}

// ---- TArquivosConf ----

TArquivosConf::TArquivosConf(TConfiguracoes& raiz) : raiz_(raiz) {}

// Completes a folder setting: an empty one becomes the program folder plus sub, but only when
// there is an owner, and a non-empty result ends in a path delimiter. Without an owner, empty
// stays empty, so callers must be ready for that.
std::string TArquivosConf::PastaPadrao(const std::string& valor, const std::string& sub) const {
    std::string v = valor;
    if (v.empty() && raiz_.Owner())
        v = PastaDoPrograma() + sub;
    v = Trim(v);
    return v.empty() ? v : IncludeTrailingPathDelimiter(v);
}

// The completed path is written back to the member even though the method is const, so the default
// is settled at the first call.
std::string TArquivosConf::PathSalvar() const { return pathSalvar_ = PastaPadrao(pathSalvar_, "Docs"); }

void TArquivosConf::RegistraPastasDocumentos() const {
    for (const std::string& raiz : PastasDocumentos())
        JournalWritesUnder(raiz);
}

std::string TArquivosConf::PathSchemas() const { return pathSchemas_ = PastaPadrao(pathSchemas_, "Schemas"); }

// The default name is built from NomeRecursoServicos at the first call and then kept, so a later
// change of that name does not move the file. It needs the web services section, which Criar
// builds before this one.
std::string TArquivosConf::IniServicos() const {
    if (iniServicos_.empty() && raiz_.Owner())
        iniServicos_ = PastaDoPrograma() + raiz_.WebServices().NomeRecursoServicos + ".ini";
    return iniServicos_;
}

// Together with SetSepararPorDia, keeps the rule that day folders exist only inside month folders:
// turning months off turns days off, and turning days on turns months on.
void TArquivosConf::SetSepararPorMes(bool valor) {
    separarPorMes_ = valor;
    if (!valor)
        separarPorDia_ = false;
}

void TArquivosConf::SetSepararPorDia(bool valor) {
    separarPorDia_ = valor;
    if (valor)
        separarPorMes_ = true;
}

// Builds the folder for a document level by level, in the order of OrdenacaoPath, creates it if
// needed and returns it. An empty pasta starts from PathSalvar.
std::string TArquivosConf::MontaPath(const std::string& pasta, const std::string& literal, const std::string& cnpj,
                                     const std::string& ie, DateTime data, const std::string& modeloDescr) {
    std::string p = pasta.empty() ? PathSalvar() : pasta;
    // An empty order is filled from the flags: CNPJ, IE, model, date, literal. The list stays in
    // the member, and later calls use it as it stands.
    if (OrdenacaoPath.empty()) {
        if (SepararPorCNPJ)
            OrdenacaoPath.push_back(opCNPJ);
        if (SepararPorIE)
            OrdenacaoPath.push_back(opIE);
        if (SepararPorModelo)
            OrdenacaoPath.push_back(opModelo);
        if (SepararPorAno || separarPorMes_ || separarPorDia_)
            OrdenacaoPath.push_back(opData);
        if (AdicionarLiteral)
            OrdenacaoPath.push_back(opLiteral);
    }
    auto anexar = [&p](const std::string& x) { p = IncludeTrailingPathDelimiter(p) + x; };
    for (TTagOrdenacaoPath item : OrdenacaoPath) {
        switch (item) {
            case opNenhum:
                break;
            case opCNPJ: {
                std::string x = OnlyNumber(cnpj);
                // Falls back to the CNPJ of the certificate. The pointer needs no test because
                // SSL() is null only without an owner. With no digits in either source the level
                // is left out.
                if (x.empty() && raiz_.Owner())
                    x = OnlyNumber(raiz_.SSL()->CertCNPJ());
                if (!x.empty())
                    anexar(x);
                break;
            }
            case opModelo: {
                std::string x = modeloDescr;
                if (x.empty() && raiz_.Owner())
                    x = raiz_.Owner()->NomeModeloDFe();
                anexar(x);
                break;
            }
            case opData: {
                // A zero date means today.
                const DateTime d = data.IsZero() ? DateTime::Now() : data;
                if (SepararPorAno)
                    anexar(d.Format("yyyy"));
                if (separarPorMes_) {
                    // Under a year folder the month alone is enough: 5 March 2024 gives 2024, 03
                    // and, with days on, 05. Without the year folder it gives 202403, so that
                    // equal months of different years stay apart.
                    anexar(SepararPorAno ? d.Format("mm") : d.Format("yyyymm"));
                    if (separarPorDia_)
                        anexar(d.Format("dd"));
                }
                break;
            }
            case opLiteral:
                // A path that already ends in the literal does not get it a second time.
                if (!literal.empty() && !EndsWith(p, literal))
                    anexar(literal);
                break;
            case opIE: {
                const std::string x = OnlyNumber(ie);
                if (!x.empty())
                    anexar(x);
                break;
            }
        }
    }
    if (!DirectoryExists(p))
        ForceDirectories(p);
    return p;
}

// Gives the root of the downloads. An empty PathDownload takes the value of PathSalvar and keeps
// it from then on.
std::string TArquivosConf::BaseDownload(const std::string& nome) {
    if (DownloadDFe.PathDownload.empty())
        DownloadDFe.PathDownload = PathSalvar();
    std::string base = DownloadDFe.PathDownload;
    if (DownloadDFe.SepararPorNome && !nome.empty()) {
        std::string limpo;
        // Keeps only letters and digits, so a name cannot add folder levels or characters a folder
        // name refuses: "Loja 1-A" becomes "Loja1A". The cast is needed because isalnum is
        // undefined for negative char values.
        for (char c : nome)
            if (std::isalnum(static_cast<unsigned char>(c)))
                limpo += c;
        base = IncludeTrailingPathDelimiter(base) + limpo;
    }
    return base;
}

std::string TArquivosConf::GetPathDownload(const std::string& nome, const std::string& cnpj, const std::string& ie,
                                           DateTime data) {
    return MontaPath(BaseDownload(nome), "Down", cnpj, ie, data);
}

std::string TArquivosConf::GetPathDownloadEvento(TpcnTpEvento tipo, const std::string& nome, const std::string& cnpj,
                                                 const std::string& ie, DateTime data) {
    std::string pasta = MontaPath(BaseDownload(nome), "Evento", cnpj, ie, data);
    // With literals on, each event type gets its own folder below "Evento". MontaPath has created
    // only the levels above it, so this last one is created here.
    if (AdicionarLiteral) {
        pasta = IncludeTrailingPathDelimiter(pasta) + TpEventoToNome(tipo);
        ForceDirectories(pasta);
    }
    return pasta;
}

void TArquivosConf::Assign(const TArquivosConf& o) {
    // The getters settle the defaults of the source object first, so this one receives finished
    // paths instead of working out its own.
    pathSalvar_ = o.PathSalvar();
    pathSchemas_ = o.PathSchemas();
    iniServicos_ = o.IniServicos();
    Salvar = o.Salvar;
    AdicionarLiteral = o.AdicionarLiteral;
    SepararPorCNPJ = o.SepararPorCNPJ;
    SepararPorIE = o.SepararPorIE;
    SepararPorModelo = o.SepararPorModelo;
    SepararPorAno = o.SepararPorAno;
    // The month and day flags are copied directly, as the source already keeps the rule that days
    // imply months.
    separarPorMes_ = o.separarPorMes_;
    separarPorDia_ = o.separarPorDia_;
    DownloadDFe = o.DownloadDFe;
    OrdenacaoPath = o.OrdenacaoPath;
}

// Writes the paths with their defaults filled in, so the file names them explicitly. OrdenacaoPath
// is neither written here nor read by LerIni.
void TArquivosConf::GravarIni(IniFile& ini) const {
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    ini.WriteString(s, "PathSalvar", PathSalvar());
    ini.WriteString(s, "PathSchemas", PathSchemas());
    ini.WriteString(s, "IniServicos", IniServicos());
    ini.WriteBool(s, "SalvarArq", Salvar);
    ini.WriteBool(s, "AdicionarLiteral", AdicionarLiteral);
    ini.WriteBool(s, "SepararPorCNPJ", SepararPorCNPJ);
    ini.WriteBool(s, "SepararPorIE", SepararPorIE);
    ini.WriteBool(s, "SepararPorModelo", SepararPorModelo);
    ini.WriteBool(s, "SepararPorAno", SepararPorAno);
    ini.WriteBool(s, "SepararPorMes", separarPorMes_);
    ini.WriteBool(s, "SepararPorDia", separarPorDia_);
    ini.WriteString(s, "Download.PathDownload", DownloadDFe.PathDownload);
    ini.WriteBool(s, "Download.SepararPorNome", DownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const IniFile& ini) {
    const std::string& s = raiz_.SessaoIni;
    if (s.empty())
        return;
    pathSalvar_ = ini.ReadString(s, "PathSalvar", PathSalvar());
    pathSchemas_ = ini.ReadString(s, "PathSchemas", PathSchemas());
    iniServicos_ = ini.ReadString(s, "IniServicos", IniServicos());
    Salvar = ini.ReadBool(s, "SalvarArq", Salvar);
    AdicionarLiteral = ini.ReadBool(s, "AdicionarLiteral", AdicionarLiteral);
    SepararPorCNPJ = ini.ReadBool(s, "SepararPorCNPJ", SepararPorCNPJ);
    SepararPorIE = ini.ReadBool(s, "SepararPorIE", SepararPorIE);
    SepararPorModelo = ini.ReadBool(s, "SepararPorModelo", SepararPorModelo);
    SepararPorAno = ini.ReadBool(s, "SepararPorAno", SepararPorAno);
    // The month is set before the day. A file with months off and days on thus ends with both on;
    // in the opposite order, turning months off would switch the days off again.
    SetSepararPorMes(ini.ReadBool(s, "SepararPorMes", separarPorMes_));
    SetSepararPorDia(ini.ReadBool(s, "SepararPorDia", separarPorDia_));
    DownloadDFe.PathDownload = ini.ReadString(s, "Download.PathDownload", DownloadDFe.PathDownload);
    DownloadDFe.SepararPorNome = ini.ReadBool(s, "Download.SepararPorNome", DownloadDFe.SepararPorNome);
}

// ---- TRespTecConf ----

void TRespTecConf::Assign(const TRespTecConf& o) {
    IdCSRT = o.IdCSRT;
    CSRT = o.CSRT;
}

void TRespTecConf::GravarIni(IniFile& ini) const {
    // The CSRT is a secret code: it is only read from a file, never written.
    if (!raiz_.SessaoIni.empty())
        ini.WriteInteger(raiz_.SessaoIni, "IdCSRT", IdCSRT);
}

void TRespTecConf::LerIni(const IniFile& ini) {
    if (raiz_.SessaoIni.empty())
        return;
    IdCSRT = ini.ReadInteger(raiz_.SessaoIni, "IdCSRT", IdCSRT);
    // Since GravarIni leaves the CSRT out, a file it created has no such key, and the default
    // keeps the value in memory from being lost.
    CSRT = ini.ReadString(raiz_.SessaoIni, "CSRT", CSRT);
}

// ---- TConfiguracoes ----

TConfiguracoes::TConfiguracoes(TVIRiDFe* owner) : owner_(owner) { Criar(); }

// Sets the key under which secrets are stored in the ini file; it must come before LerIni and
// GravarIni. Base64 turns the raw bytes into text, so the Trim tests for an empty key cannot strip
// a byte that happens to be a blank.
void TConfiguracoes::DefineChaveEstacao(const StationKey& chave) { ChaveCifraIni = Base64Encode(chave.Bytes()); }

TConfiguracoes::~TConfiguracoes() = default;

// Null without an owner, which is why the sections test it before passing a value on.
TDFeSSL* TConfiguracoes::SSL() const { return owner_ ? &owner_->SSL() : nullptr; }

// Runs from the constructor body, when owner_ is already set. The certificates section calls SSL()
// while being built, so an owner must be able to answer SSL() at that moment.
void TConfiguracoes::Criar() {
    geral_ = CriarGeral();
    webServices_ = CriarWebServices();
    certificados_ = CriarCertificados();
    arquivos_ = CriarArquivos();
    respTec_ = CriarRespTec();
}

std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeral() { return std::make_unique<TGeralConf>(*this); }
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServices() {
    return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificados() {
    return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivos() { return std::make_unique<TArquivosConf>(*this); }
std::unique_ptr<TRespTecConf> TConfiguracoes::CriarRespTec() { return std::make_unique<TRespTecConf>(*this); }

// Copies the five sections only. The owner, SessaoIni and ChaveCifraIni remain those of this
// object.
void TConfiguracoes::Assign(const TConfiguracoes& o) {
    geral_->Assign(*o.geral_);
    webServices_->Assign(*o.webServices_);
    certificados_->Assign(*o.certificados_);
    arquivos_->Assign(*o.arquivos_);
    respTec_->Assign(*o.respTec_);
}

void TConfiguracoes::GravarIni(IniFile& ini) const {
    geral_->GravarIni(ini);
    webServices_->GravarIni(ini);
    certificados_->GravarIni(ini);
    arquivos_->GravarIni(ini);
    respTec_->GravarIni(ini);
}

void TConfiguracoes::LerIni(const IniFile& ini) {
    geral_->LerIni(ini);
    webServices_->LerIni(ini);
    certificados_->LerIni(ini);
    arquivos_->LerIni(ini);
    respTec_->LerIni(ini);
}

// Loads service parameters from a given file in place of the present list. A missing file raises;
// one that exists but cannot be read counts as an empty text, with no return to the built-in table
// as in LerParams.
void TConfiguracoes::LerArquivoParams(const std::string& arquivo) {
    if (!FileExists(arquivo))
        throw EVIRiDFeException::Create("Arquivo de Parâmetro não encontrado: " + arquivo);
    webServices_->SetParamsTexto(ReadFileText(arquivo).value_or(""));
}

}  // namespace pdv
