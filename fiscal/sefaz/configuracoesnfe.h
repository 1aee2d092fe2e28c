/*
 * Extends the general and folder branches of the settings tree with NF-e and NFC-e fields, and
 * adds a root class that creates these branches in place of the base ones. The root's accessors
 * hide the base ones and return the NF-e types, so callers reach the added fields without a cast.
 */
#pragma once
// The NF-e form of the configuration: document model and layout, the NFC-e
// consultation code (CSC) with its identifier, and the folders of
// documents, voidings and events.

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/codes/tiposevento.h"
#include "fiscal/nfe/nfew.h"  // TForcarGeracaoTag, shared with the writer's options
#include "fiscal/sefaz/configuracoes.h"

namespace pdv {

class TGeralConfNFe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;

    TpcnModeloDF ModeloDF() const { return modeloDF_; }
    void SetModeloDF(TpcnModeloDF valor) { modeloDF_ = valor; }
    // Gives 65 for moNFCe and 55 for whatever else the field holds.
    int ModeloDFCodigo() const { return modeloDF_ == moNFCe ? 65 : 55; }
    TpcnVersaoDF VersaoDF = ve400;
    bool AtualizarXMLCancelado = false;
    const std::string& IdCSC() const { return idCSC_; }
    // Keeps the identifier as zero-padded digits, so "1" reads back as "000001".
    void SetIdCSC(const std::string& valor);
    // Never logged nor written to a settings file.
    const std::string& CSC() const { return csc_; }
    void SetCSC(const std::string& valor);
    TpcnVersaoQrCode VersaoQRCode = veqr200;
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
    TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;

    void Assign(const TGeralConf& origem) override;
    void GravarIni(IniFile& ini) const override;
    void LerIni(const IniFile& ini) override;

private:
    TpcnModeloDF modeloDF_ = moNFe;
    std::string idCSC_, csc_;
};

class TArquivosConfNFe : public TArquivosConf {
public:
    using TArquivosConf::TArquivosConf;

    bool EmissaoPathNFe = false;
    bool SalvarEvento = false;
    bool SalvarApenasNFeProcessadas = false;
    bool NormatizarMunicipios = false;
    // With PathNFe, PathInu or PathEvento empty, MontaPath builds under PathSalvar instead.
    std::string PathNFe, PathInu, PathEvento, PathArquivoMunicipios;

    std::string MontaPathNFe(const std::string& cnpj, const std::string& ie, int modelo, DateTime data);
    std::string GetPathEvento(TpcnTpEvento tipo, const std::string& cnpj, const std::string& ie, DateTime data);
    std::string GetPathInu(const std::string& cnpj, const std::string& ie);

    std::vector<std::string> PastasDocumentos() const override;

    void Assign(const TArquivosConf& origem) override;
    void GravarIni(IniFile& ini) const override;
    void LerIni(const IniFile& ini) override;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
    explicit TConfiguracoesNFe(TVIRiDFe* owner);

    // The cast is unchecked: it holds because CriarGeral makes a TGeralConfNFe, and an override in
    // a further derived class must return that type or one derived from it. These accessors are
    // not virtual, so a call through a TConfiguracoes reference gets the base type.
    TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
    const TGeralConfNFe& Geral() const { return static_cast<const TGeralConfNFe&>(TConfiguracoes::Geral()); }
    TArquivosConfNFe& Arquivos() { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }
    const TArquivosConfNFe& Arquivos() const {
        return static_cast<const TArquivosConfNFe&>(TConfiguracoes::Arquivos());
    }

protected:
    // Criar reaches these overrides only once construction has got to this class, which is why its
    // constructor calls Criar itself.
    std::unique_ptr<TGeralConf> CriarGeral() override;
    std::unique_ptr<TArquivosConf> CriarArquivos() override;
};

}  // namespace pdv
