#pragma once
// The off-line documents of an idle till sent as soon as SEFAZ answers
// again. The uploads between sales run after each sale; a till nobody sells
// on would keep its off-line NFC-e past the state's deadline. While the sale
// screen waits with no sale open and nothing else running, and documents
// issued off line wait for SEFAZ, the window's timer ticks here: every
// IntervaloConsultaSeg a worker thread asks SEFAZ's status service, and once
// SEFAZ answers in operation the uploads between sales run (under their own
// busy mark), the first run after SEFAZ was found away (or after a sale
// was issued off line) without the minutes they wait between two sendings
// of a document. A sale started meanwhile
// drops the answer and the check is made again once the till is idle; input
// that reaches the window while the uploads run is kept (Adia) and handed
// back, in order, when they end. No Qt.
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "checkout/estadotela.h"
#include "platform/datetime.h"

namespace pdv {

// What the idle re-send asks of the station.
class IServicosReenvioOcioso {
public:
    virtual ~IServicosReenvioOcioso() = default;
    // Sales issued off line that wait to be sent.
    virtual int PendentesOffline() = 0;
    // Anything else running on the screens (the synchronisation, the
    // uploads between sales, an issuing, a cancellation, a dialog) or the
    // sale page not shown.
    virtual bool Ocupado() = 0;
    // Made on the screens' thread just before each check (the settings of
    // the moment are taken there).
    virtual void PreparaConsulta() = 0;
    // SEFAZ's status service; runs on the worker thread and must touch
    // nothing the screens use. True when SEFAZ answers in operation.
    virtual bool SefazEmOperacao(std::string& motivo) = 0;
    // The uploads between sales with the sending of the pending documents;
    // semEspera: SEFAZ has just come back, so a document whose last attempt
    // was minutes ago is sent at once.
    virtual void ReenviaPendentes(bool semEspera) = 0;
};

class TReenvioOcioso {
public:
    // Both are the caller's and must outlive this object.
    TReenvioOcioso(const TEstadoTelas& estado, IServicosReenvioOcioso& servicos);
    // Waits for a check still running.
    ~TReenvioOcioso();
    TReenvioOcioso(const TReenvioOcioso&) = delete;
    TReenvioOcioso& operator=(const TReenvioOcioso&) = delete;

    int IntervaloConsultaSeg = 60;  // between two checks of SEFAZ's status

    // The window's timer.
    void Tick();
    // While the uploads of an idle run are going: the action is kept and
    // run after them (true). Otherwise false, and the caller runs it now.
    bool Adia(std::function<void()> acao);
    bool Enviando() const { return enviando_; }
    bool Consultando() const { return consulta_.valid(); }
    // Until the check running has its answer (the tests and the end of
    // the program).
    void AguardaConsulta();

private:
    struct Resposta {
        bool emOperacao = false;
        std::string motivo;
    };
    bool Ocioso();
    void Envia();

    const TEstadoTelas& estado_;
    IServicosReenvioOcioso& servicos_;
    std::future<Resposta> consulta_;
    DateTime proximaConsulta_;  // zero: at the next idle tick
    bool sefazAusente_ = true;  // the last check found SEFAZ away (or none was made)
    int pendentesAposEnvio_ = 0;  // what the last run left pending
    bool enviando_ = false;
    std::vector<std::function<void()>> adiadas_;
};

}  // namespace pdv
