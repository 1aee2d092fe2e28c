/*
 * Moves orders both ways between the sale screen and the back office. On the way in, AbrePedido
 * fetches the typed number into Pedido and CarregaPedido writes that order into the current sale,
 * opening one when there is none. The item and payment marks must be read before the inserts,
 * because DesfazCarga deletes by them when a payment is refused. On the way out, EnviaPedido
 * reloads the sale, copies it into PedidoEnviado, posts it and then prints the stubs. Both
 * directions work on the one sale held by venda_.
 */
#include "checkout/pedidosvenda.h"

#include "backoffice/dadospessoais.h"
#include "backoffice/consultasretaguarda.h"
#include "checkout/vendatela.h"
#include "store/vendasloja.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"

namespace pdv {

// Only references are kept, so all five objects must outlive this one. CarregaPedido writes into
// entrega_, while emitente_ is only read.
TPedidosVenda::TPedidosVenda(TVendaTela& venda, TVendasLoja& dm, TConsultasRetaguarda& retaguarda,
                             const TRetagEmitente& emitente, TRetagDadosPessoa& entrega)
    : venda_(venda), dm_(dm), retaguarda_(retaguarda), emitente_(emitente), entrega_(entrega) {}

void TPedidosVenda::Falha(const std::string& texto) {
    venda_.MensagemErro(texto);
    venda_.AdicionaLog(texto);
}

void TPedidosVenda::AbrirPedido() {
    const std::int32_t status = venda_.Estado().Caixa.Status();
    if (status != TStatusCaixa::CaixaLivre && status != TStatusCaixa::EmVenda) {
        venda_.MensagemErro("Abrir Pedido requer CAIXA LIVRE ou EM VENDA");
        return;
    }
    venda_.DefineModoEntrada(kModoPedido);
}

void TPedidosVenda::AbrePedido(const std::string& texto) {
    // Text that is not a number becomes 0 and fails the same test as zero and negative numbers:
    // "abc" and "-5" both stop here, before any request is made.
    const std::int64_t numero = StrToInt64Def(Trim(texto), 0);
    if (numero <= 0) {
        venda_.MensagemErro("Número de pedido inválido");
        return;
    }
    if (Cursor)
        Cursor(true);
    Status resposta = retaguarda_.WS_Pedido_Get(nullptr, Pedido, numero);
    if (resposta.ok())
        CarregaPedido(resposta);
    if (Cursor)
        Cursor(false);
    // A failed fetch leaves the typed number and the entry mode in place, so the operator can
    // correct the number and try again.
    if (!resposta.ok()) {
        venda_.MensagemErro(resposta.text());
        return;
    }
    venda_.Entrada.texto.clear();
    venda_.DefineModoEntrada(0);
}

void TPedidosVenda::CarregaPedido(Status& resposta) {
    TSQLCupom& cupom = venda_.Cupom();
    TEstadoTelas& estado = venda_.Estado();
    const TRetagDadosPedido& pedido = Pedido.pedido;
    bool abriuVenda = false;
    // A sale already in progress is kept and the order is added to it. abriuVenda records which
    // case this was, since DesfazCarga removes the sale itself only when this load opened it.
    if (cupom.num_cupom <= 0) {
        const TSQLAbertura& abertura = estado.Caixa.AberturaAtual;
        TDadosEstacao estacao;
        estacao.NumPdv = retaguarda_.PontoVenda ? retaguarda_.PontoVenda->NumPdv : 0;
        estacao.CupomInicial = retaguarda_.CupomInicial;
        estacao.DataMovimento = retaguarda_.DataMovimento;
        const Status aberta =
            dm_.AbreVenda(estacao, estado.Operador.Login, cupom, emitente_.pessoa, abertura.id_abertura, -1, 0);
        if (!aberta.ok()) {
            Falha(aberta.text());
            return;
        }
        abriuVenda = true;
        venda_.DefineStatusCaixa(TStatusCaixa::EmVenda);
        cupom.data_abertura_fk = abertura.dthr_abert;
        cupom.id_abertura_fk = abertura.id_abertura;
    }
    if (pedido.id_pessoa > 0) {
        // The status is logged but decides nothing: the customer is attached only when Cliente
        // holds a positive id and a positive CPF/CNPJ, and otherwise the load goes on. The
        // document number is masked before it reaches the log.
        const Status s = retaguarda_.WS_Pessoa_Get(nullptr, Cliente, pedido.id_pessoa, false);
        GravaLog(Format("WS_Pessoa_Get (%lld,false) = %s (CPF/CNPJ %s)", static_cast<long long>(pedido.id_pessoa),
                        s.text().c_str(), MascaraDado(std::to_string(Cliente.pessoa.cpf_cnpj)).c_str()));
        if (Cliente.pessoa.id_pessoa > 0 && Cliente.pessoa.cpf_cnpj > 0) {
            GravaLog(Format("IdentificaPessoa (%d)", Cliente.pessoa.id_pessoa));
            venda_.IdentificaPessoa(Cliente.pessoa, {});
        }
    }
    const TRetagPedidoEntrega& entrega = pedido.entrega;
    GravaLog(Format("Pedido %lld (ID do end. entrega = %lld)", static_cast<long long>(pedido.numero_pedido),
                    static_cast<long long>(entrega.address_id)));
    if (entrega.address_id <= 0) {
        entrega_.xlgr.clear();
        entrega_.nro = 0;
        entrega_.xcpl.clear();
        entrega_.xbairro.clear();
        entrega_.cmun = 0;
        entrega_.xmun.clear();
        entrega_.uf.clear();
    } else {
        const TRetagEndereco& e = entrega.endereco;
        GravaLog(Format("pedido.entrega.endereco = %s, %lld %s", e.logradouro.c_str(), static_cast<long long>(e.numero),
                        e.complemento.c_str()));
        entrega_.xlgr = e.logradouro;
        entrega_.nro = static_cast<std::int32_t>(e.numero);
        entrega_.xcpl = e.complemento;
        entrega_.xbairro = e.bairro;
        entrega_.cmun = e.id_municipio;
        entrega_.xmun = e.nome_municipio;
        entrega_.uf = e.uf_sigla_fk;
        entrega_.cep_fk = e.cep_fk;
        // A freight mode that is missing or not numeric counts as 3. The same mode and freight
        // value go to the stored sale and to cupom in memory.
        const std::int32_t modo = StrToIntDef(Trim(pedido.mod_frete), 3);
        const Status f = dm_.AtualizaCupomFrete(cupom.num_cupom, modo, pedido.frete);
        GravaLog(Format("AtualizaCupomFrete (%d,%d,%.2f) = %s", cupom.num_cupom, modo, pedido.frete.ToDouble(),
                        f.text().c_str()));
        cupom.mod_frete = std::to_string(modo);
        cupom.vfrete = pedido.frete;
    }
    // Read before the first insert because it has two uses: it numbers the new items and marks
    // where DesfazCarga starts deleting. With 2 items already in the sale, the first order item is
    // linked as sequence 3.
    const std::int32_t seqInicial = static_cast<std::int32_t>(dm_.ContaItens(cupom.num_cupom));
    std::int32_t sequencia = seqInicial;
    for (const TRetagPedidoItem& item : pedido.itens) {
        TRetagProduto produto;
        // The order supplies just the product id and the quantity. The product record comes from
        // the store through the sale's plu_id, so no price of the order is passed to InsereItem.
        const Status achado = dm_.LocalizaProduto(cupom.plu_id, item.idprod, produto);
        if (!achado.ok()) {
            venda_.MensagemErro(achado.text());
            return;
        }
        Money quantidade = item.qcom;
        Status s = dm_.InsereItem(cupom, produto, quantidade, false);
        ++sequencia;
        // The item is linked to its order line only after it was inserted, so s carries the first
        // failure of the two steps.
        if (s.ok())
            s = dm_.VinculaItem(cupom, sequencia, pedido.numero_pedido, item.seq);
        if (!s.ok()) {
            Falha(s.text());
            return;
        }
    }
    // The order's payments: each one must be stored, or the sale would be
    // paid by less than the order says; a refusal takes the load back.
    const std::int32_t parcelaInicial = dm_.NumeroUltimaParcela(cupom);
    for (const TRetagPedidoPagto& p : pedido.pagamentos) {
        TSQLPagto pagto;
        pagto.cod_tpag_fk = p.tpag;
        pagto.valor_parcela = p.valor;
        pagto.numero_parcela = p.parcela;
        const Status s = dm_.InserePagamento(cupom, pagto);
        if (!s.ok()) {
            GravaLog("InserePagamento() = " + s.text());
            DesfazCarga(seqInicial, parcelaInicial, abriuVenda);
            Falha(s.text());
            return;
        }
    }
    venda_.AtualizaListaItens(0);
    // Freight is applied after the items and payments, and the sale's value is updated after it,
    // so the list is refreshed a second time. An order without freight skips these calls.
    if (pedido.frete > Money()) {
        const Status f = dm_.FreteCupom(cupom, pedido.frete);
        if (!f.ok()) {
            Falha(f.text());
            return;
        }
        dm_.AtualizaValorCupom(cupom, true);
        venda_.AtualizaListaItens(0);
    }
    venda_.DefineStatusCaixa(TStatusCaixa::EmVenda);
    resposta = Status::Ok();
}

// The rows are deleted in one transaction, so a failing statement also rolls back the deletes
// before it. The screen follows: a sale this load opened gives way to a free till, and one that
// was already open stays, with its value updated and its list redrawn.
void TPedidosVenda::DesfazCarga(std::int32_t seqInicial, std::int32_t parcelaInicial, bool abriuVenda) {
    TSQLCupom& cupom = venda_.Cupom();
    SqlConnection& con = dm_.conSQLite;
    try {
        con.Begin();
        SqlQuery pagtos(con, "DELETE FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND numero_parcela > ?");
        pagtos.Bind(1, static_cast<std::int64_t>(cupom.num_cupom)).Bind(2, static_cast<std::int64_t>(parcelaInicial));
        pagtos.Execute();
        // The strict comparison spares the items that were there before the load: with seqInicial
        // 2, items 1 and 2 stay and 3 onwards go.
        SqlQuery itens(con, "DELETE FROM pdv_cupom_item WHERE num_cupom_fk = ? AND sequencia_item > ?");
        itens.Bind(1, static_cast<std::int64_t>(cupom.num_cupom)).Bind(2, static_cast<std::int64_t>(seqInicial));
        itens.Execute();
        if (abriuVenda) {
            SqlQuery venda(con, "DELETE FROM pdv_cupom_fiscal WHERE num_cupom = ?");
            venda.Bind(1, static_cast<std::int64_t>(cupom.num_cupom));
            venda.Execute();
        }
        con.Commit();
    } catch (const std::exception& e) {
        con.Rollback();
        GravaLog(std::string("DesfazCarga(): ") + e.what());
    }
    GravaLog(Format("Carga do pedido desfeita no cupom %d", cupom.num_cupom));
    if (abriuVenda) {
        venda_.PreparaNovaVenda(true, {});
        venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    } else {
        dm_.AtualizaValorCupom(cupom, true);
        venda_.AtualizaListaItens(0);
    }
}

bool TPedidosVenda::EnviaPedido(bool listaItens) {
    TSQLCupom& cupom = venda_.Cupom();
    // An order is never posted from a sale only partly read.
    for (const Status& carga : {cupom.CarregaItens(dm_.Comandos), cupom.CarregaPagamentos(dm_.Comandos)}) {
        // Both loads have already run when the loop begins, because the list is built first. The
        // loop stops at the first failure and shows only that one.
        if (!carga.ok()) {
            GravaLog("EnviaPedido(): " + carga.text());
            venda_.MensagemErro(carga.text());
            return false;
        }
    }
    PedidoEnviado.Limpa();
    PedidoEnviado.num_loja = retaguarda_.PontoVenda ? retaguarda_.PontoVenda->Empresa : 0;
    PedidoEnviado.id_pessoa = cupom.id_pessoa_fk;
    PedidoEnviado.itens.Clear();
    PedidoEnviado.pagtos.Clear();
    for (const TSQLItem& i : cupom.itens) {
        if (i.quantidade <= Money() || i.preco_unit <= Money())
            continue;
        TSQLPedidoItem& p = PedidoEnviado.itens.Add();
        p.seq = i.sequencia_item;
        p.idprod = i.id_produto_fk;
        p.qcom = i.quantidade;
        p.vuncom = i.preco_unit;
        p.vdesc = i.total_desc;
        // The line value goes net of its discount: a total_item of 20.00 with a total_desc of 2.00
        // sends vprod 18.00 and vdesc 2.00.
        p.vprod = i.total_item - i.total_desc;
    }
    for (const TSQLPagto& p : cupom.pagtos) {
        if (p.cod_tpag_fk <= 0)
            continue;
        TSQLPagamento& g = PedidoEnviado.pagtos.Add();
        g.tpag = p.cod_tpag_fk;
        g.valor = p.valor_parcela;
    }
    if (cupom.itens.Count() == 0)
        return false;
    std::int64_t numero = -1;
    const Status s = retaguarda_.WS_Pedido_Post(PedidoEnviado, numero);
    GravaLog("WS_Pedido_Post() = " + s.text());
    if (!s.ok()) {
        venda_.MensagemErro(s.text());
        return false;
    }
    const FormatSettings& tela = venda_.Tela;
    const std::string titulo = std::string(emitente_.mei ? "COMANDA" : "PEDIDO") + " " + std::to_string(numero);
    std::string corpo;
    if (listaItens) {
        corpo += "\n";
        for (const TSQLItem& i : cupom.itens)
            corpo += Format("%10s  %s\n", i.quantidade.ToNumber(2, tela).c_str(), i.prod_xprod.c_str());
        corpo += "\n";
    }
    corpo += "CONSUMIDOR";
    if (cupom.id_pessoa_fk > 0)
        corpo += Format("%lld - %s", static_cast<long long>(cupom.id_pessoa_fk),
                        venda_.PessoaIdentificada.pessoa.xnome.c_str());
    venda_.MensagemErro(titulo + " (" + corpo + ")");
    // Added after the message is shown, so the total appears on the printed stub but not on the
    // screen.
    corpo += "\nValor: " + Format("%10s", cupom.valor_cupom.ToNumber(2, tela).c_str());
    UltimoCanhoto = titulo;
    const TPontoVenda* ponto = retaguarda_.PontoVenda.get();
    // Nothing prints without a callback installed or when the printer is set to "PDF". A missing
    // PontoVenda does not prevent printing.
    if (ImprimeCanhotoAvulso && !(ponto && ponto->Impressora == "PDF")) {
        // The order is posted by now: a stub that fails to print is told to
        // the operator and the sale goes on.
        const auto imprime = [&](const std::string& texto) {
            const Status impresso = ImprimeCanhotoAvulso(titulo, texto, true);
            if (!impresso.ok())
                venda_.MensagemErro(impresso.text());
        };
        // Two stubs are printed, the customer's first and then the establishment's; with
        // emitente_.mei set there is a single one without a label.
        if (!emitente_.mei)
            imprime(corpo + "\nCliente");
        imprime(emitente_.mei ? corpo : corpo + "\nEstabelecimento");
    }
    return true;
}

}  // namespace pdv
