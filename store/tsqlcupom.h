#pragma once
// The sale in progress in memory: its header, its item lines and its
// payments, filled when a sale is opened or loaded from the live database.
// The record never writes rows itself.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/datetime.h"
#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class ComandosPreparados;

// One item line of a sale, with the catalogue data the NFC-e needs.
class TSQLItem {
public:
    std::int32_t num_cupom_fk = 0;
    std::int32_t sequencia_item = 0;
    std::int32_t id_produto_fk = 0;
    std::int32_t id_classe_fk = 0;
    std::int64_t ean = 0;  // 0 when the product has no barcode
    std::string ucom;
    std::string prod_xprod;
    std::string prod_ncm;
    std::string prod_cest;
    Money quantidade;  // 0 on a cancelled line
    Money preco_unit;
    Money total_item;  // before discount
    Money total_desc;
    Money trib_federal;  // approximate taxes of the line
    Money trib_estadual;
    bool acumula = false;  // later scans of the product are added to this line
    std::int64_t xped = 0;  // order the line came from
    std::int32_t nitemped = 0;
    Money frete;
    Money vbcst_nota;
    Money icms_efet;
    Money red_bcst;
    Money vicmsst_ret;
    std::int32_t id_sku = 0;
    Money mult;
    std::string cbenef;

    static constexpr auto JsonFields() {
        using T = TSQLItem;
        return std::make_tuple(PDV_JSON_KEY(T, num_cupom_fk), PDV_JSON_KEY(T, sequencia_item),
                               PDV_JSON_KEY(T, id_produto_fk), PDV_JSON_KEY(T, id_classe_fk), PDV_JSON_KEY(T, ean),
                               PDV_JSON_KEY(T, ucom), PDV_JSON_KEY(T, prod_xprod), PDV_JSON_KEY(T, prod_ncm),
                               PDV_JSON_KEY(T, prod_cest), PDV_JSON_KEY(T, quantidade), PDV_JSON_KEY(T, preco_unit),
                               PDV_JSON_KEY(T, total_item), PDV_JSON_KEY(T, total_desc), PDV_JSON_KEY(T, trib_federal),
                               PDV_JSON_KEY(T, trib_estadual), PDV_JSON_KEY(T, acumula), PDV_JSON_KEY(T, xped),
                               PDV_JSON_KEY(T, nitemped), PDV_JSON_KEY(T, frete), PDV_JSON_KEY(T, vbcst_nota),
                               PDV_JSON_KEY(T, icms_efet), PDV_JSON_KEY(T, red_bcst), PDV_JSON_KEY(T, vicmsst_ret),
                               PDV_JSON_KEY(T, id_sku), PDV_JSON_KEY(T, mult), PDV_JSON_KEY(T, cbenef));
    }
};

class TSQLListaItens : public JsonList<TSQLItem> {};

// One payment of a sale; also the payment being entered on the payment
// screen.
class TSQLPagto {
public:
    // Every field zero or empty.
    void Limpa() { *this = TSQLPagto(); }

    std::int32_t numero_parcela = 0;
    std::int32_t cod_tpag_fk = 0;  // NFC-e payment type
    std::string desc_forma;  // as shown to the operator
    Money valor_parcela;
    std::int64_t card_cnpj = 0;
    std::int32_t card_tband = 0;
    std::string card_caut;
    std::string comprovante;  // customer copy of the card receipt
    std::int64_t id_conta_fk = 0;
    DateTime data_deposito;
    std::int32_t numero_cheque = 0;
    std::string comprov_estab;  // store copy of the card receipt
    std::string modalidade_pagto;
    std::int32_t num_parc = 0;  // instalments
    std::int32_t band_sitef = 0;
    std::int64_t id_vale = 0;
    std::string pix_txid;
    std::string card_cnpj_alfa;

    static constexpr auto JsonFields() {
        using T = TSQLPagto;
        return std::make_tuple(
            PDV_JSON_KEY(T, numero_parcela), PDV_JSON_KEY(T, cod_tpag_fk), PDV_JSON_KEY(T, desc_forma),
            PDV_JSON_KEY(T, valor_parcela), PDV_JSON_KEY(T, card_cnpj), PDV_JSON_KEY(T, card_tband),
            PDV_JSON_KEY(T, card_caut), PDV_JSON_KEY(T, comprovante), PDV_JSON_KEY(T, id_conta_fk),
            PDV_JSON_KEY(T, data_deposito), PDV_JSON_KEY(T, numero_cheque), PDV_JSON_KEY(T, comprov_estab),
            PDV_JSON_KEY(T, modalidade_pagto), PDV_JSON_KEY(T, num_parc), PDV_JSON_KEY(T, band_sitef),
            PDV_JSON_KEY(T, id_vale), PDV_JSON_KEY(T, pix_txid), PDV_JSON_KEY(T, card_cnpj_alfa));
    }
};

class TSQLListaPagtos : public JsonList<TSQLPagto> {};

// The sale: header fields, lines and payments.
class TSQLCupom {
public:
    std::int32_t num_cupom = 0;
    std::int32_t num_pdv = 0;
    std::int64_t id_pessoa_fk = 0;  // identified customer; 0 or less = none
    std::int64_t cpf_cnpj = 0;  // 0 or less = none
    std::string cpf_cnpj_texto;  // as the operator typed it
    DateTime data_abertura_fk;
    std::string id_abertura_fk;
    Money valor_cupom;
    Money troco;
    std::string tipo_evento;  // last fiscal event done on the sale
    std::int64_t protocolo_evento = 0;
    DateTime dthr_evento;
    bool pendente = false;  // a card transaction awaits confirmation
    Money desconto_itens;  // sum of the discounts of the lines last loaded
    std::string justificativa_evento;
    std::int64_t plu_id = 0;  // price list of the sale (0 = standard prices)
    std::string status;  // empty while open, "V", "C", "X" or "M"
    DateTime dthr_ultima;
    std::int32_t tentativas = 0;
    std::string mod_frete;  // one digit, or empty
    Money vfrete;
    TSQLListaItens itens;
    TSQLListaPagtos pagtos;

    // A new, empty sale. cpf_cnpj becomes the number of the document text,
    // -1 when it is empty or not a whole number.
    void InicializaCupom(std::int64_t numCupom, std::int32_t numPdv, std::int64_t idPessoa, std::int64_t pluId,
                         const std::string& cpfCnpjTexto);

    // Replaces header, lines and payments with the stored sale numCupom. A
    // number without a header row is refused (DataError) and leaves the
    // record empty, so no earlier sale's header passes for this one.
    // The statements are the connection's kept ones: a sale is read again at
    // every step of its payment and issuing.
    Status CarregaCupom(ComandosPreparados& comandos, std::int64_t numCupom);
    // The lines of sale num_cupom, in line order, each with the catalogue
    // data of its product when the product is still in the catalogue.
    Status CarregaItens(ComandosPreparados& comandos);
    // The payments of sale num_cupom: "OK:<count>".
    Status CarregaPagamentos(ComandosPreparados& comandos);
};

}  // namespace pdv
