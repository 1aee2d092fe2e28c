#pragma once
// What the settings screen asks of the parts below it, behind small
// interfaces so the screen runs headless: the printers the station can use,
// the fiscal component's SEFAZ status and NFC-e query, and the free-text
// stub on the receipt printer. The program gives the real ones
// (servicosconfig.cpp); tests give fakes or fixture lists.
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace pdv {

class TVIRiNFe;
class TVIRiPosPrinter;

// The printers and ports offered in the settings screen's list.
class IListaImpressoras {
public:
    virtual ~IListaImpressoras() = default;
    // Serial ports that can be opened ("/dev/ttyS0" ...).
    virtual std::vector<std::string> PortasSeriais() = 0;
    // The names of the system's raw print queues.
    virtual std::vector<std::string> FilasRaw() = 0;
    // Full paths of the files directly in "/dev/usb".
    virtual std::vector<std::string> ArquivosUsb() = 0;
};

// The system's own: the first 64 serial ports of each kind opened and
// closed at once, CUPS destinations whose driver is raw, "/dev/usb".
class TListaImpressorasSistema : public IListaImpressoras {
public:
    std::vector<std::string> PortasSeriais() override;
    std::vector<std::string> FilasRaw() override;
    std::vector<std::string> ArquivosUsb() override;
    std::string PastaUsb = "/dev/usb";
};

// The fiscal component as the settings screen uses it.
class IFiscalConfig {
public:
    virtual ~IFiscalConfig() = default;
    virtual std::string UF() = 0;  // state of the web-service settings
    virtual void DefineAmbiente(bool producao) = 0;
    // The SEFAZ status service: true when SEFAZ answered, with the
    // service's message and its answer text. Raises on errors.
    virtual bool StatusServico(std::string& mensagem, std::string& resposta) = 0;
    // The situation of one access key: the answer text (or the reason why
    // there is none). Raises on errors.
    virtual std::string ConsultaChave(const std::string& chave) = 0;
};

// Over the program's NF-e component.
class TFiscalConfigNFe : public IFiscalConfig {
public:
    explicit TFiscalConfigNFe(TVIRiNFe& nfe) : nfe_(nfe) {}
    std::string UF() override;
    void DefineAmbiente(bool producao) override;
    bool StatusServico(std::string& mensagem, std::string& resposta) override;
    std::string ConsultaChave(const std::string& chave) override;

private:
    TVIRiNFe& nfe_;
};

// The program's NF-e component with the settings screen's view of it. Kept
// apart so that the window's Qt sources never include the fiscal headers.
class TComponenteFiscal {
public:
    TComponenteFiscal();
    ~TComponenteFiscal();
    TVIRiNFe& NFe() { return *nfe_; }
    IFiscalConfig& Config() { return *config_; }

private:
    std::unique_ptr<TVIRiNFe> nfe_;
    std::unique_ptr<TFiscalConfigNFe> config_;
};

// A free-text stub on the receipt printer.
class IImpressaoAvulsa {
public:
    virtual ~IImpressaoAvulsa() = default;
    virtual Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto, bool cabecalho) = 0;
};

}  // namespace pdv
