/*
 * Gives the sale screen its printer status, waits, window callbacks and product look-ups. A
 * look-up that ends off line leaves a time mark, and RetaguardaForaDeLinha reads it to spare the
 * next look-ups the wait.
 */
#include "checkout/servicosvenda.h"

#include <chrono>
#include <exception>
#include <thread>

#include "backoffice/catalogoretaguarda.h"
#include "platform/strutils.h"
#include "posprinter/tlibnaofiscal.h"

namespace pdv {

// The library is loaded within the try, so a failed load also comes back as a Status.
Status TServicosVenda::StatusImpressora(bool leGaveta) {
    try {
        lib_.CarregaLib();
        return lib_.StatusImpressora(leGaveta);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
}

void TServicosVenda::DesativaImpressora() {
    if (DesativarImpressora)
        DesativarImpressora();
}

void TServicosVenda::Espera(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void TServicosVenda::ProcessaEventos() {
    if (Eventos)
        Eventos();
}

void TServicosVenda::Cursor(int tipo) {
    if (MudaCursor)
        MudaCursor(tipo);
}

bool TServicosVenda::RetaguardaForaDeLinha() {
    if (retaguarda_.Token.empty() || retaguarda_.Contingencia)
        return true;
    if (foraDeLinhaDesde_.IsZero())
        return false;
    // With a mark at 10:00:00 this answers true until just before 10:05:00 (5 * 60 seconds); after
    // that the mark is cleared and look-ups are tried again.
    if (DateTime::Now() < foraDeLinhaDesde_.AddSeconds(kMinutosForaDeLinha * 60))
        return true;
    foraDeLinhaDesde_ = DateTime();
    return false;
}

Status TServicosVenda::BuscaProduto(std::int32_t id, TRetagMercadorias& mercadorias) {
    const Status s = retaguarda_.WS_Mercadorias_Get(nullptr, mercadorias, false, false, id, DateTime());
    // Other failures leave the mark alone.
    if (s.offline())
        foraDeLinhaDesde_ = DateTime::Now();
    return s;
}

}  // namespace pdv
