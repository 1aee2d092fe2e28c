/*
 * Sends waiting off-line sales from a timer without holding up the screen during the status check.
 * Tick uses consulta_ as its state: with no check pending it may start one on a worker thread, and
 * a later tick collects the answer and calls Envia if the till is still idle. Apart from the
 * status request, the work runs on the thread that calls Tick.
 */
#include "checkout/reenvioocioso.h"

#include <chrono>
#include <exception>
#include <utility>

#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

TReenvioOcioso::TReenvioOcioso(const TEstadoTelas& estado, IServicosReenvioOcioso& servicos)
    : estado_(estado), servicos_(servicos) {}

// The worker uses this object and servicos_, so it must finish before either is destroyed.
TReenvioOcioso::~TReenvioOcioso() { AguardaConsulta(); }

void TReenvioOcioso::AguardaConsulta() {
    if (consulta_.valid())
        consulta_.wait();
}

bool TReenvioOcioso::Ocioso() {
    const std::int32_t status = estado_.Caixa.Status();
    if (status != TStatusCaixa::CaixaLivre && status != TStatusCaixa::FaltaAbertura &&
        status != TStatusCaixa::FaltaFechamento)
        return false;
    if (!estado_.Operador.Logado() || estado_.Venda.Aberta())
        return false;
    const TOperacoesOcupadas& o = estado_.Ocupado;
    return !o.Sincronizacao && !o.Emissao && !o.Processamento && !servicos_.Ocupado();
}

void TReenvioOcioso::Tick() {
    // The uploads let the window's events run, and its timer with them.
    if (enviando_)
        return;
    const DateTime agora = DateTime::Now();
    const DateTime proxima = agora.AddSeconds(IntervaloConsultaSeg);
    if (consulta_.valid()) {
        // A zero wait only polls. The get() below then empties consulta_, which lets a later tick
        // start the next check.
        if (consulta_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const Resposta resposta = consulta_.get();
        if (!Ocioso()) {
            // A sale (or something else) started meanwhile: asked again
            // once the till is idle.
            GravaLog("Reenvio em espera: caixa em uso");
            proximaConsulta_ = DateTime();
            return;
        }
        proximaConsulta_ = proxima;
        if (!resposta.emOperacao) {
            sefazAusente_ = true;
            GravaLog("Reenvio em espera: SEFAZ sem resposta (" + resposta.motivo + ")");
            return;
        }
        GravaLog("SEFAZ em operação (" + resposta.motivo + "): enviando cupons em contingência");
        Envia();
        return;
    }
    if (!Ocioso() || (!proximaConsulta_.IsZero() && agora < proximaConsulta_))
        return;
    // Set before counting, so an idle till with nothing pending is counted once per interval and
    // not at every tick.
    proximaConsulta_ = proxima;
    const int pendentes = servicos_.PendentesOffline();
    if (pendentes <= 0)
        return;
    // A sale issued off line since the last run found SEFAZ away meanwhile.
    if (pendentes > pendentesAposEnvio_)
        sefazAusente_ = true;
    GravaLog(Format("Caixa ocioso com %d cupom(ns) em contingência: consultando SEFAZ", pendentes));
    servicos_.PreparaConsulta();
    consulta_ = std::async(std::launch::async, [this] {
        Resposta r;
        r.emOperacao = servicos_.SefazEmOperacao(r.motivo);
        return r;
    });
}

void TReenvioOcioso::Envia() {
    enviando_ = true;
    const bool semEspera = sefazAusente_;
    try {
        servicos_.ReenviaPendentes(semEspera);
        // Skipped when the sending throws, so the flag keeps its value for the next run. The count
        // taken next is Tick's baseline: with 2 left here, a later count of 3 sets the flag again.
        sefazAusente_ = false;
        pendentesAposEnvio_ = servicos_.PendentesOffline();
    } catch (const std::exception& e) {
        GravaLog(std::string("Reenvio com o caixa ocioso falhou: ") + e.what());
    }
    // Cleared before the kept actions run, so that Adia called from one of them answers false
    // instead of queueing it again.
    enviando_ = false;
    // What the operator did meanwhile, in the order it came.
    std::vector<std::function<void()>> adiadas = std::move(adiadas_);
    adiadas_.clear();
    for (const auto& acao : adiadas)
        acao();
}

bool TReenvioOcioso::Adia(std::function<void()> acao) {
    if (!enviando_)
        return false;
    adiadas_.push_back(std::move(acao));
    return true;
}

}  // namespace pdv
