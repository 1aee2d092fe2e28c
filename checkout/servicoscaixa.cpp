/*
 * Hands each till service to the part that does it: stubs to the printouts, uploads to the
 * synchronisation, the drawer to the printer. The sale screen supplies the cancelled sale's data
 * and shows the errors of stubs and drawer. The parts are held by reference and must outlive this
 * object.
 */
#include "checkout/servicoscaixa.h"

#include <exception>

#include "checkout/textoexcecao.h"
#include "checkout/vendatela.h"
#include "platform/log.h"
#include "posprinter/posprinter.h"
#include "printouts/canhotoscaixa.h"
#include "sync/tsincronizacao.h"

namespace pdv {

void TServicosCaixa::ImprimeCanhoto(const std::string& tipo, TSQLRetirada* retirada) {
    std::string rotulo;
    const Status impresso = canhotos_.ImprimeCanhoto(tipo, rotulo, retirada, nullptr, false);
    if (!impresso.ok())
        venda_.MensagemErro(impresso.text());
}

void TServicosCaixa::ImprimeCanhotoCancelamento() {
    const TSQLCupom& cupom = venda_.Estado().Venda.Cupom;
    // The stub call below takes a type and a withdrawal but no sale, so the event data must be in
    // this shared record before it.
    TDadosCancelamento& c = canhotos_.Cancelamento;
    c.NumCupom = cupom.num_cupom;
    c.TipoEvento = cupom.tipo_evento;
    c.Justificativa = cupom.justificativa_evento;
    c.Protocolo = cupom.protocolo_evento;
    c.DataHora = cupom.dthr_evento;
    c.ValorCupom = cupom.valor_cupom;
    ImprimeCanhoto("Cancelamento", nullptr);
}

void TServicosCaixa::EnviaAberturas() { sincronizacao_.EnviaAberturas(); }

Status TServicosCaixa::EnviaUmaAbertura(const TSQLAbertura& abertura) {
    return sincronizacao_.EnviaUmaAbertura(abertura);
}

void TServicosCaixa::AbreGaveta() {
    try {
        impressora_.AbrirGaveta(1);
    } catch (const std::exception& e) {
        venda_.MensagemErro(TextoParaOperador("AbrirGaveta", &e));
    }
}

// Without a Logoff set the exit does nothing; calling an empty std::function would throw.
void TServicosCaixa::Sair() {
    if (Logoff)
        Logoff();
}

}  // namespace pdv
