#pragma once
// What the synchronisation asks of the parts above it: the fiscal component
// (issuing, voiding, the document set and the SEFAZ protocol query), the TEF
// library and the screens. The program gives the real ones; tests give fakes.
#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "platform/status.h"

namespace pdv {

// The answer of a SEFAZ protocol query.
struct TConsultaSefaz {
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string xml;  // the whole answer
    std::string versao;  // layout version of the answer ("4.00")
    std::string nProt;  // protocol number, when there is one
    // SEFAZ holds the key with a signature other than the loaded
    // document's: the local file is not the document SEFAZ authorised, so it
    // is neither taken as authorised nor given SEFAZ's protocol.
    bool digestDifere = false;
};

class IFiscalSinc {
public:
    virtual ~IFiscalSinc() = default;
    virtual Status InicializaNFCe() = 0;
    // Issues the sale from an XML file, or from the current-sale record when
    // the name is empty.
    virtual Status EmitirNFCe(const std::string& arquivo) = 0;
    virtual Status InutilizarNFCe(std::int32_t numCupom, std::int32_t justificativa, const std::string& operador) = 0;
    virtual std::string ChaveInutilizacao(std::int32_t numCupom, const DateTime& data) = 0;
    virtual std::string PathNFe() = 0;  // where the issued XML files are kept

    // The document set: one document loaded from a file.
    virtual bool CarregarArquivoXML(const std::string& arquivo) = 0;
    virtual std::string ChaveDocumento() = 0;  // the digits of its Id
    virtual void DefineCodigo(std::int32_t cNF, bool contingencia) = 0;  // numeric code and emission type
    virtual std::string QRCode() = 0;
    virtual void Assinar() = 0;
    virtual std::string GerarXML() = 0;
    virtual bool GravarXML() = 0;
    virtual double VersaoDocumento() = 0;
    // Configures the document's layout version; false when not a known one.
    virtual bool ConfiguraVersao(double versao, std::string& texto) = 0;
    // SEFAZ's answer about the loaded document's key. The digest SEFAZ
    // holds is always checked against the document's (resposta.digestDifere).
    virtual bool Consultar(TConsultaSefaz& resposta) = 0;
    // After a query that found the document cancelled: the cancellation
    // SEFAZ holds stored for sale numCupom (its event row, its procEventoNFe
    // file, the sale marked cancelled). Ok when stored or already there.
    virtual Status ArmazenaCancelamento(std::int32_t numCupom) = 0;
    // The operations the station started or was answered and did not
    // finish storing: SEFAZ's answers whose file the disk did not take
    // written, the cancellations and voidings started and not settled
    // finished from what SEFAZ holds (or sent now, as recorded), and the
    // sales and events still without the file that proves them completed
    // from SEFAZ; what SEFAZ cannot be asked about now, or what could not be
    // stored, waits for the next run. Ok when none is left.
    virtual Status ConcluiOperacoesInacabadas() { return Status::Ok(); }
    // The numbers of on-line NFC-e that off-line substitutes replaced,
    // settled at SEFAZ as far as it answers (cancelled by substitution or
    // voided). Ok when nothing is left to do now.
    virtual Status LiquidaSubstituicoes() { return Status::Ok(); }
};

class ITefSinc {
public:
    virtual ~ITefSinc() = default;
    virtual Status InicializaTEF() = 0;
};

// The screens as the synchronisation sees them: a status caption, window
// events, the busy cursor and the layout steps of the run after login.
class ITelaSinc {
public:
    virtual ~ITelaSinc() = default;
    virtual void Legenda(const std::string& texto) = 0;
    // The run whose captions these were ended: a caption still shown goes.
    virtual void FimLegendas() {}
    virtual void ProcessaEventos() {}
    virtual bool Terminando() { return false; }  // the application is closing
    virtual void Cursor(int /*tipo*/) {}  // 0 normal, 1 busy, 2 database wait
    virtual void Passo() {}  // one step of the login screen's step bar
    virtual void Icone(int /*imagem*/) {}
    virtual Status ConfiguraTeclado() { return Status::Ok("OK"); }
    virtual void MontaMenuLiberacao() {}
    virtual void Posiciona(const std::string& /*rotina*/) {}  // CarregaFontes, Venda_PosicionaCampos ...
    virtual void AdicionaLog(const std::string& /*texto*/) {}
};

}  // namespace pdv
