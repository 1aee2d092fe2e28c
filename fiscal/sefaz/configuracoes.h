#pragma once
// The configuration tree of the fiscal component: general options and the
// libraries of the signing facade, web services (state, environment, proxy,
// time-outs, services list), certificate, folders and the technical
// responsible. Settings the facade needs are forwarded to it as they change.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/senhaprotegida.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/stationkey.h"
#include "platform/timezone.h"

#include <cstdint>
#include <memory>
#include <string>

#include "fiscal/codes/tiposevento.h"
#include <vector>

namespace pdv {

class TVIRiDFe;
class TConfiguracoes;

enum TSSLLib : std::uint8_t { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };
enum TTagOrdenacaoPath : std::uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

// Display name of a folder level in the order list.
std::string OrdenacaoPathNome(TTagOrdenacaoPath item);

// Secrets written to a settings file: AES-256-GCM under a key derived from
// the file key (PBKDF2-SHA256), as Base64. Decifrar gives empty text when the
// value does not open under the key.
std::string CifrarSegredoIni(const std::string& texto, const std::string& chave);
std::string DecifrarSegredoIni(const std::string& valor, const std::string& chave);

class TGeralConf {
public:
    explicit TGeralConf(TConfiguracoes& raiz);
    virtual ~TGeralConf() = default;

    TSSLLib SSLLib() const { return sslLib_; }
    void SetSSLLib(TSSLLib valor);
    TSSLCryptLib SSLCryptLib() const { return sslCryptLib_; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return sslHttpLib_; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return sslXmlSignLib_; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);

    TpcnTipoEmissao FormaEmissao = teNormal;
    int FormaEmissaoCodigo() const;
    bool Salvar = true;
    bool ExibirErroSchema = true;
    std::string FormatoAlerta() const;
    void SetFormatoAlerta(const std::string& valor) { formatoAlerta_ = valor; }
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    bool ValidarDigest = true;

    virtual void Assign(const TGeralConf& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);

protected:
    TConfiguracoes& raiz_;

private:
    void RecalcularSSLLib();

    TSSLLib sslLib_ = libNone;
    TSSLCryptLib sslCryptLib_ = cryNone;
    TSSLHttpLib sslHttpLib_ = httpNone;
    TSSLXmlSignLib sslXmlSignLib_ = xsNone;
    std::string formatoAlerta_;
    bool recalcular_ = true;
};

class TWebServicesConf {
public:
    explicit TWebServicesConf(TConfiguracoes& raiz);
    virtual ~TWebServicesConf() = default;

    bool Visualizar = false;
    const std::string& UF() const { return uf_; }
    void SetUF(const std::string& valor);  // one of the 27 abbreviations, else ignored
    int UFCodigo() const { return ufCodigo_; }
    TpcnTipoAmbiente Ambiente = taHomologacao;
    int AmbienteCodigo() const { return Ambiente == taProducao ? 1 : 2; }

    const std::string& ProxyHost() const { return proxyHost_; }
    void SetProxyHost(const std::string& valor);
    const std::string& ProxyPort() const { return proxyPort_; }
    void SetProxyPort(const std::string& valor);
    const std::string& ProxyUser() const { return proxyUser_; }
    void SetProxyUser(const std::string& valor);
    const std::string& ProxyPass() const { return proxyPass_; }
    void SetProxyPass(const std::string& valor);

    std::uint32_t AguardarConsultaRet = 0;
    int Tentativas() const { return tentativas_; }
    void SetTentativas(int valor) { tentativas_ = valor <= 0 ? 5 : valor; }
    std::uint32_t IntervaloTentativas() const { return intervaloTentativas_; }
    void SetIntervaloTentativas(std::uint32_t valor) { intervaloTentativas_ = valor < 1000 ? 1000 : valor; }
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;

    const std::vector<std::string>& Params() const { return params_; }
    void SetParams(const std::vector<std::string>& linhas) { params_ = linhas; }
    void SetParamsTexto(const std::string& texto);

    std::int32_t TimeOut() const { return timeOut_; }
    void SetTimeOut(std::int32_t valor);
    bool TimeOutPorThread() const { return timeOutPorThread_; }
    void SetTimeOutPorThread(bool valor);
    std::string QuebradeLinha = "|";
    TTimeZoneConf TimeZoneConf;
    TSSLType SSLType() const { return sslType_; }
    void SetSSLType(TSSLType valor);
    // CA bundle (PEM) against which the SEFAZ servers are verified; empty:
    // the system's trust store.
    const std::string& ArquivoCA() const { return arquivoCA_; }
    void SetArquivoCA(const std::string& valor);

    std::string NomeRecursoServicos = "VIRiServicos";

    std::string LerParamsIniServicos() const;
    std::string LerParamsInterno() const;
    void LerParams();

    virtual void Assign(const TWebServicesConf& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);

private:
    TConfiguracoes& raiz_;
    std::string uf_ = "SP";
    int ufCodigo_ = 35;
    std::string proxyHost_, proxyPort_, proxyUser_, proxyPass_;
    int tentativas_ = 5;
    std::uint32_t intervaloTentativas_ = 1000;
    std::vector<std::string> params_;
    std::int32_t timeOut_ = 5000;
    bool timeOutPorThread_ = false;
    TSSLType sslType_ = LT_TLSv1_2;
    std::string arquivoCA_;
};

// The certificate settings as the settings tree shows them. Their one owner
// is the signing facade of the component (the values the certificate is
// loaded from, with its rules on which sources exclude which); this class
// reads and writes them there, and only a tree without a component keeps a
// facade of its own.
class TCertificadosConf {
public:
    explicit TCertificadosConf(TConfiguracoes& raiz);
    virtual ~TCertificadosConf();

    const std::string& URLPFX() const { return Fonte().URLPFX(); }
    void SetURLPFX(const std::string& valor) { Fonte().SetURLPFX(valor); }
    const std::string& ArquivoPFX() const { return Fonte().ArquivoPFX(); }
    void SetArquivoPFX(const std::string& valor) { Fonte().SetArquivoPFX(valor); }
    const std::string& DadosPFX() const { return Fonte().DadosPFX(); }
    void SetDadosPFX(const std::string& valor) { Fonte().SetDadosPFX(valor); }
    const std::string& NumeroSerie() const { return Fonte().NumeroSerie(); }
    void SetNumeroSerie(const std::string& valor) { Fonte().SetNumeroSerie(valor); }
    // Held scrambled in memory only, by the facade.
    std::string Senha() const { return Fonte().Senha(); }
    void SetSenha(const std::string& valor) { Fonte().SetSenha(valor); }
    bool VerificarValidade = true;

    virtual void Assign(const TCertificadosConf& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);

private:
    TDFeSSL& Fonte() const;

    TConfiguracoes& raiz_;
    std::unique_ptr<TDFeSSL> semComponente_;  // only for a tree without a component
};

struct TDownloadConf {
    std::string PathDownload;
    bool SepararPorNome = false;
};

class TArquivosConf {
public:
    explicit TArquivosConf(TConfiguracoes& raiz);
    virtual ~TArquivosConf() = default;

    // Empty settings read as the application folder + "Docs", + "Schemas"
    // and + the services list's name + ".ini" (with a component only).
    std::string PathSalvar() const;
    void SetPathSalvar(const std::string& valor) { pathSalvar_ = valor; }
    std::string PathSchemas() const;
    void SetPathSchemas(const std::string& valor) { pathSchemas_ = valor; }
    std::string IniServicos() const;
    void SetIniServicos(const std::string& valor) { iniServicos_ = valor; }

    bool Salvar = true;
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    std::vector<TTagOrdenacaoPath> OrdenacaoPath;
    bool SepararPorAno = false;
    bool SepararPorMes() const { return separarPorMes_; }
    void SetSepararPorMes(bool valor);
    bool SepararPorDia() const { return separarPorDia_; }
    void SetSepararPorDia(bool valor);
    TDownloadConf DownloadDFe;

    // The folder of a file under the base (PathSalvar when empty) with the
    // levels of OrdenacaoPath, created when missing.
    std::string MontaPath(const std::string& pasta, const std::string& literal, const std::string& cnpj,
                          const std::string& ie, DateTime data, const std::string& modeloDescr = "");
    std::string GetPathDownload(const std::string& nome, const std::string& cnpj, const std::string& ie, DateTime data);
    // The folder of downloaded events (a level with the event's short name
    // when AdicionarLiteral is on).
    std::string GetPathDownloadEvento(TpcnTpEvento tipo, const std::string& nome, const std::string& cnpj,
                                      const std::string& ie, DateTime data);

    // The folders whose trees hold the documents the component writes
    // (each set one, PathSalvar always): registered for the write journal
    // where they are set, and read by the look at start.
    virtual std::vector<std::string> PastasDocumentos() const { return {PathSalvar()}; }
    // Registers the trees of PastasDocumentos for the write journal
    // (JournalWritesUnder, platform/diariogravacoes.h), once the folders are
    // set (InicializaNFCe): from then on every durable write under them
    // lists its folder in the tree's journal before it makes its temporary
    // file, so the look at start finds what a stop left there.
    void RegistraPastasDocumentos() const;

    virtual void Assign(const TArquivosConf& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);

protected:
    TConfiguracoes& raiz_;

private:
    std::string PastaPadrao(const std::string& valor, const std::string& sub) const;
    std::string BaseDownload(const std::string& nome);

    mutable std::string pathSalvar_, pathSchemas_, iniServicos_;
    bool separarPorMes_ = false;
    bool separarPorDia_ = false;
};

class TRespTecConf {
public:
    explicit TRespTecConf(TConfiguracoes& raiz) : raiz_(raiz) {}
    virtual ~TRespTecConf() = default;

    int IdCSRT = 0;
    std::string CSRT;

    virtual void Assign(const TRespTecConf& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);

private:
    TConfiguracoes& raiz_;
};

class TConfiguracoes {
public:
    // owner: the fiscal component the settings are forwarded to (may be null).
    explicit TConfiguracoes(TVIRiDFe* owner);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    TGeralConf& Geral() { return *geral_; }
    const TGeralConf& Geral() const { return *geral_; }
    TWebServicesConf& WebServices() { return *webServices_; }
    const TWebServicesConf& WebServices() const { return *webServices_; }
    TCertificadosConf& Certificados() { return *certificados_; }
    const TCertificadosConf& Certificados() const { return *certificados_; }
    TArquivosConf& Arquivos() { return *arquivos_; }
    const TArquivosConf& Arquivos() const { return *arquivos_; }
    TRespTecConf& RespTec() { return *respTec_; }
    const TRespTecConf& RespTec() const { return *respTec_; }

    std::string SessaoIni;
    // Key of the secrets written to a settings file; without one they are
    // not written.
    std::string ChaveCifraIni;
    // The program's settings use the station key (DefineChaveEstacao).
    void DefineChaveEstacao(const StationKey& chave);

    TVIRiDFe* Owner() const { return owner_; }
    // The owner's facade, or null.
    TDFeSSL* SSL() const;

    virtual void Assign(const TConfiguracoes& origem);
    virtual void GravarIni(IniFile& ini) const;
    virtual void LerIni(const IniFile& ini);
    void LerArquivoParams(const std::string& arquivo);

protected:
    // Called by the constructor of the most derived class.
    void Criar();
    virtual std::unique_ptr<TGeralConf> CriarGeral();
    virtual std::unique_ptr<TWebServicesConf> CriarWebServices();
    virtual std::unique_ptr<TCertificadosConf> CriarCertificados();
    virtual std::unique_ptr<TArquivosConf> CriarArquivos();
    virtual std::unique_ptr<TRespTecConf> CriarRespTec();

private:
    TVIRiDFe* owner_;
    std::unique_ptr<TGeralConf> geral_;
    std::unique_ptr<TWebServicesConf> webServices_;
    std::unique_ptr<TCertificadosConf> certificados_;
    std::unique_ptr<TArquivosConf> arquivos_;
    std::unique_ptr<TRespTecConf> respTec_;
};

}  // namespace pdv
