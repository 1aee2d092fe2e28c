/*
 * Turns a supervisor's acceptance into an opening, a withdrawal or a closing of the till. The
 * constructor hands three steps to the authorisation panel; a menu method checks the till status
 * and asks the panel, which later runs the matching step on what was typed or counted. A step
 * writes to the store first, and prints, sends or opens the drawer only after that succeeded.
 * Withdrawal and closing share RegistroRetirada, which stays filled afterwards so that a stub can
 * be printed again.
 */
#include "checkout/caixatela.h"

#include "backoffice/clienteretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/entradavenda.h"
#include "checkout/sessaopdv.h"
#include "checkout/vendatela.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/caixaloja.h"
#include "store/tsqlfechamento.h"

namespace pdv {

TCaixaTela::TCaixaTela(TVendaTela& venda, TPainelAutorizacao& autorizacao, TCaixaLoja& dm,
                       TClienteRetaguarda& retaguarda, const TRetagLayout& layout, IServicosCaixa& servicos)
    : venda_(venda), autorizacao_(autorizacao), dm_(dm), retaguarda_(retaguarda), layout_(layout), servicos_(servicos) {
    // The steps capture this, so this object has to live as long as the panel may run them.
    autorizacao_.Passos["ABERTURA"] = [this] { return Abertura(); };
    autorizacao_.Passos["RETIRADA"] = [this] { return Retirada(); };
    autorizacao_.Passos["FECHAMENTO"] = [this] { return Fechamento(); };
}

void TCaixaTela::MenuAbertura() {
    if (venda_.Estado().Caixa.Status() == TStatusCaixa::FaltaAbertura)
        autorizacao_.SolicitaAutorizacao("Abertura");
}

void TCaixaTela::MenuRetirada() {
    const std::int32_t status = venda_.Estado().Caixa.Status();
    if (status == TStatusCaixa::FaltaFechamento || status == TStatusCaixa::CaixaLivre)
        autorizacao_.SolicitaAutorizacao("Retirada");
}

void TCaixaTela::MenuFechamento() {
    TStatusCaixa& caixa = venda_.Estado().Caixa;
    if (caixa.Status() != TStatusCaixa::FaltaFechamento && caixa.Status() != TStatusCaixa::CaixaLivre)
        return;
    const Money inicial = caixa.AberturaAtual.dinheiro_inicial;
    const std::string texto = inicial.ToFixed(2, venda_.Tela);
    GravaLog("Dinheiro inicial = " + texto);
    // With 200,00 of initial cash and a login that demands it, the closing is refused until the
    // store finds a recent withdrawal for this opening. An opening without initial cash skips the
    // check.
    if (inicial > Money() && venda_.Estado().Operador.Login.fechamento_requer_retirada &&
        !dm_.PossuiRetiradaRecente(caixa.AberturaAtual.id_abertura, inicial)) {
        venda_.MensagemErro("Faça primeiro uma retirada de " + texto);
        return;
    }
    autorizacao_.SolicitaAutorizacao("Fechamento");
}

Money TCaixaTela::ValorInformado() const {
    // Text that cannot be read becomes -1,00: a withdrawal refuses it together with zero, while an
    // opening hands it on to NovaAbertura.
    return LeValorDigitado(Trim(autorizacao_.Informacao), venda_.Tela).value_or(Money::FromInt(-1));
}

Status TCaixaTela::Abertura() {
    const Status aberta =
        dm_.NovaAbertura(SessaoDe(retaguarda_), venda_.Estado().Caixa.AberturaAtual, ValorInformado());
    if (!aberta.ok())
        return aberta;
    servicos_.ImprimeCanhoto("Abertura", nullptr);
    servicos_.EnviaAberturas();
    if (venda_.Estado().Operador.Login.gaveta)
        servicos_.AbreGaveta();
    return Status::Ok();
}

Status TCaixaTela::Retirada() {
    const Money valor = ValorInformado();
    // Nothing taken out of the drawer is not a withdrawal: it would only
    // print a stub and record an empty row.
    if (valor <= Money())
        return Status::DataError("Valor inválido: [" + Trim(autorizacao_.Informacao) + "]");
    const TSQLAbertura& abertura = venda_.Estado().Caixa.AberturaAtual;
    RegistroRetirada.id_abertura_fk = abertura.id_abertura;
    RegistroRetirada.numerario.troco.Clear();  // a withdrawal carries no count
    TSQLFechamento totais;
    // The record goes in with its opening id set and its count emptied, so both assignments have
    // to come before this call.
    const Status calculo = totais.CalculaFechamento(dm_.conSQLite, RegistroRetirada);
    if (!calculo.ok())
        return calculo;
    // Taking out exactly the net value is allowed: with 150,00 available, 150,00 passes and 150,01
    // is refused.
    if (valor > totais.valor_liquido)
        return Status::Refused("Valor excede valor líquido!");
    RegistroRetirada.sangria_dinheiro = valor;
    RegistroRetirada.eh_fechamento = false;
    GravaLog("===== RETIRADA dtmPdv.RetiradaSangria()");
    const Status gravada = dm_.RetiradaSangria(SessaoDe(retaguarda_), layout_.formas, RegistroRetirada,
                                               autorizacao_.CarimboPedido, false, nullptr);
    if (!gravada.ok())
        return gravada;
    servicos_.ImprimeCanhoto("Retirada", &RegistroRetirada);
    if (venda_.Estado().Operador.Login.gaveta)
        servicos_.AbreGaveta();
    return Status::Ok();
}

Status TCaixaTela::Fechamento() {
    Money total;
    // The fields are summed again at this point, which also refills the record's change fund with
    // the notes and coins being closed.
    if (!autorizacao_.Contagem.ContaNumerario(RegistroRetirada.numerario, total))
        return Status::DataError("Contagem com divergência");
    TSQLAbertura& abertura = venda_.Estado().Caixa.AberturaAtual;
    RegistroRetirada.id_abertura_fk = abertura.id_abertura;
    RegistroRetirada.sangria_dinheiro = total;
    RegistroRetirada.eh_fechamento = true;
    GravaLog("===== FECHAMENTO dtmPdv.RetiradaSangria()");
    const Status gravada = dm_.RetiradaSangria(SessaoDe(retaguarda_), layout_.formas, RegistroRetirada,
                                               autorizacao_.CarimboPedido, true, nullptr);
    if (!gravada.ok())
        return gravada;
    servicos_.ImprimeCanhoto("Retirada", &RegistroRetirada);
    // The opening is read back once the closing is stored, so that EnviaUmaAbertura gets the
    // stored state and not the copy held from before.
    const Status carga = abertura.Carrega(dm_.conSQLite, RegistroRetirada.id_abertura_fk);
    if (!carga.ok())
        return carga;
    // A failed sending is only shown: the closing is already stored, so the last stub, the
    // clearing and the exit still follow.
    const Status envio = servicos_.EnviaUmaAbertura(abertura);
    if (!envio.ok())
        venda_.MensagemErro(envio.text());
    servicos_.ImprimeCanhoto("Fechamento", &RegistroRetirada);
    abertura.Limpa();
    servicos_.Sair();
    return Status::Ok();
}

void TCaixaTela::ReimprimeCanhoto(const std::string& tipo) {
    if (tipo != "Leitura X") {
        servicos_.ImprimeCanhoto(tipo, &RegistroRetirada);
        return;
    }
    // A fresh record carries just the opening's id, so this stub does not overwrite the last
    // withdrawal or closing kept for reprinting.
    TSQLRetirada leitura;
    leitura.id_abertura_fk = venda_.Estado().Caixa.AberturaAtual.id_abertura;
    servicos_.ImprimeCanhoto(tipo, &leitura);
}

}  // namespace pdv
