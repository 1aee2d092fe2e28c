#pragma once
// Orders on the sale screen, without Qt: an order of the back office rung
// up by its number (customer, delivery address, freight, items at the
// till's prices, payments), and the sale in progress posted to the back
// office as an order, with its stubs printed.
#include <cstdint>
#include <functional>
#include <string>

#include "records/retag_emitente.h"
#include "records/retag_pedido.h"
#include "records/retag_pessoa.h"
#include "store/tsqlpedido.h"
#include "platform/status.h"

namespace pdv {

class TVendasLoja;
class TConsultasRetaguarda;
class TVendaTela;

class TPedidosVenda {
public:
    static constexpr int kModoPedido = 4;  // entry mode "Nº do Pedido:"

    // entrega is the sale's delivery address, read by the NFC-e issuing.
    TPedidosVenda(TVendaTela& venda, TVendasLoja& dm, TConsultasRetaguarda& retaguarda, const TRetagEmitente& emitente,
                  TRetagDadosPessoa& entrega);

    // A free-text stub on the receipt printer (title, text, with the header).
    std::function<Status(const std::string& titulo, const std::string& texto, bool cabecalho)> ImprimeCanhotoAvulso;
    std::function<void(bool ocupado)> Cursor;

    void AbrirPedido();  // the menu item and the order key
    // ENTER in the entry field in order mode.
    void AbrePedido(const std::string& texto);
    // Turns the fetched order into the sale; resposta becomes "OK" when the
    // whole order was loaded.
    void CarregaPedido(Status& resposta);
    // Posts the sale as an order and prints its stubs; false when nothing
    // was posted.
    bool EnviaPedido(bool listaItens);

    TRetagPedido Pedido;  // the fetched order
    TSQLPedido PedidoEnviado;  // the outgoing order
    TRetagPessoa Cliente;  // the order's customer
    std::string UltimoCanhoto;  // title of the last stub posted

private:
    void Falha(const std::string& texto);
    // Takes back what a load put into the sale: its items and payments, and
    // the sale itself when the load opened it.
    void DesfazCarga(std::int32_t seqInicial, std::int32_t parcelaInicial, bool abriuVenda);

    TVendaTela& venda_;
    TVendasLoja& dm_;
    TConsultasRetaguarda& retaguarda_;
    const TRetagEmitente& emitente_;
    TRetagDadosPessoa& entrega_;
};

}  // namespace pdv
