#pragma once
// The product search of the search screen: products of the local catalogue
// found by the words of their description or by their id.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;

class TSQLProduto {
public:
    std::int32_t id_produto = 0;
    std::int64_t ean = 0;  // 0 when the product has no barcode
    std::string ucom;
    std::string prod_xprod;
    std::string nome_marca;
    Money vuncom;
    std::int32_t sku_ativo = 0;  // 0 = inactive

    static constexpr auto JsonFields() {
        using T = TSQLProduto;
        return std::make_tuple(PDV_JSON_KEY(T, id_produto), PDV_JSON_KEY(T, ean), PDV_JSON_KEY(T, ucom),
                               PDV_JSON_KEY(T, prod_xprod), PDV_JSON_KEY(T, nome_marca), PDV_JSON_KEY(T, vuncom),
                               PDV_JSON_KEY(T, sku_ativo));
    }
};

class TSQLResultado : public JsonList<TSQLProduto> {};

class TSQLPesquisa {
public:
    // With idProduto above 0, that product whatever its flags. Otherwise the
    // products whose description holds every word of texto (blank-separated;
    // "%" and "_" are plain characters), active ones only unless
    // incluirInativos, packages of another SKU hidden when ocultarEmbalagens,
    // in description order. "Informe ao menos três letras" when no word has
    // three letters; a text with no word at all changes nothing and answers
    // the previous status.
    // Words and descriptions are compared without accents (DobraTexto) and
    // case, both ways: "café" finds "CAFE" and "cafe" finds "CAFÉ".
    // The words of three letters or more are answered by the trigram index
    // of the folded descriptions (busca_mercadoria), whose phrase match is
    // the same substring test; the shorter ones by the filter. Without the
    // index the filter runs alone on every word.
    Status PesquisaProdutos(SqlConnection& con, const std::string& texto, bool incluirInativos, bool ocultarEmbalagens,
                            std::int32_t idProduto);

    // Makes the trigram index of pdv_mercadoria's descriptions and the
    // triggers that keep it in step with every insert, update and delete,
    // filled from the table in one pass, unless both are already there
    // (a table the schema synchronisation rebuilt has lost its triggers, so
    // its index is made again). Nothing to do without pdv_mercadoria. A
    // failure leaves the search to the filter alone.
    static Status IndexaProdutos(SqlConnection& con);
    // The index's tables, none of them the back office's.
    static bool TabelaDoIndice(const std::string& tabela);

    TSQLResultado Resultado;
    Status UltimoStatus;
};

}  // namespace pdv
