/*
 * Prepares a sale record for a new sale or rebuilds a stored one from the live database. A load
 * reads the header first, then the lines and the payments, which are both selected by the
 * num_cupom the header step has set. Each step runs a prepared command, copies the columns by
 * position and turns an exception into a Status. The first step that fails ends the load.
 */
#include "store/tsqlcupom.h"

#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/comandospreparados.h"

namespace pdv {

namespace {

// Keeps the database's message and gives a Failure, which callers can tell from the DataError of a
// sale that does not exist.
Status ErroSql(const std::exception& e) { return Status::Failure(e.what()); }

}  // namespace

// Resets the record for reuse. The opening's id and date are not touched, so values set before the
// call survive it.
void TSQLCupom::InicializaCupom(std::int64_t numCupom, std::int32_t numPdv, std::int64_t idPessoa, std::int64_t pluId,
                                const std::string& cpfCnpjTexto) {
    GravaLog(Format("InicializaCupom(%lld, %d, %lld, %lld, \"%s\")", static_cast<long long>(numCupom), numPdv,
                    static_cast<long long>(idPessoa), static_cast<long long>(pluId), cpfCnpjTexto.c_str()));
    // Narrowed from 64 to 32 bits, so the number must fit the smaller type.
    num_cupom = static_cast<std::int32_t>(numCupom);
    num_pdv = numPdv;
    id_pessoa_fk = idPessoa;
    cpf_cnpj_texto = cpfCnpjTexto;
    // -1 means that there is no usable number: "12345678909" converts, but "123.456.789-09" and
    // empty text do not. The text as typed stays in cpf_cnpj_texto.
    cpf_cnpj = StrToInt64Def(cpfCnpjTexto, -1);
    valor_cupom = Money();
    troco = Money();
    protocolo_evento = 0;
    vfrete = Money();
    pendente = false;
    status.clear();
    mod_frete.clear();
    plu_id = pluId;
    itens.Clear();
    pagtos.Clear();
}

// Returns a plain OK only when all three parts were read. If lines or payments fail, the header
// already loaded stays in the record, so the caller must check the status before using it.
Status TSQLCupom::CarregaCupom(ComandosPreparados& comandos, std::int64_t numCupom) {
    GravaLog(Format("CarregaCupom(%lld) Cupom", static_cast<long long>(numCupom)));
    // Tells a query that ran but found no row from one that threw; the two give different errors.
    bool achou = false;
    try {
        auto uso = comandos.Comando(
            "SELECT num_cupom, num_pdv, id_abertura_fk, data_abertura_fk, id_pessoa_fk, valor_cupom, cpf_cnpj, "
            "troco, status, pendente, dthr_ultima, tentativas, mod_frete, vfrete "
            "FROM pdv_cupom_fiscal WHERE num_cupom = ?",
            numCupom);
        // q refers to the query held by uso, so uso must stay in scope until the last column is
        // read.
        SqlQuery& q = *uso;
        while (q.Step()) {
            achou = true;
            num_cupom = static_cast<std::int32_t>(q.AsInt64(0));
            num_pdv = static_cast<std::int32_t>(q.AsInt64(1));
            id_abertura_fk = q.AsText(2);
            data_abertura_fk = DataHoraColuna(q, 3);
            id_pessoa_fk = q.AsInt64(4);
            valor_cupom = ValorColuna(q, 5);
            cpf_cnpj = q.AsInt64(6);
            troco = ValorColuna(q, 7);
            status = q.AsText(8);
            pendente = q.AsInt64(9) > 0;
            dthr_ultima = DataHoraColuna(q, 10);
            tentativas = static_cast<std::int32_t>(q.AsInt64(11));
            mod_frete = q.AsText(12);
            vfrete = ValorColuna(q, 13);
        }
    } catch (const std::exception& e) {
        return ErroSql(e);
    }
    if (!achou) {
        // Keeping the previous sale's header under this number would issue
        // or upload the wrong sale.
        *this = TSQLCupom();
        return Status::DataError(Format("Cupom %lld não localizado", static_cast<long long>(numCupom)));
    }
    GravaLog(Format("CarregaCupom(%lld) Itens", static_cast<long long>(numCupom)));
    // Runs after the header because the query filters by num_cupom, not by the argument.
    Status s = CarregaItens(comandos);
    if (!s.ok())
        return s;
    GravaLog(Format("CarregaCupom(%lld) Pagamentos", static_cast<long long>(numCupom)));
    s = CarregaPagamentos(comandos);
    if (!s.ok())
        return s;
    // The payments' own "OK:<count>" is dropped here, so a complete load compares equal to a plain
    // OK.
    return Status::Ok();
}

// Can also be called alone once num_cupom is set. The discount total is zeroed along with the list
// because it is summed up again row by row; without that, a second load would double it.
Status TSQLCupom::CarregaItens(ComandosPreparados& comandos) {
    desconto_itens = Money();
    itens.Clear();
    // The SKU row is looked up by the product's id_sku or, when that is NULL, by the product id
    // itself: a product with id_sku 500 uses row 500, while product 2 without one looks for row 2.
    // The taxes are worked out in the query from the catalogue's current rates, for example 12.00
    // x 4.2 / 100 = 0.504, rounded to 0.50.
    try {
        // The line's own columns come first and the catalogue is joined
        // outer: a product that left the catalogue still has its line sold.
        auto uso = comandos.Comando(
            "SELECT i.num_cupom_fk, i.sequencia_item, i.id_produto_fk, m.id_classe_fk, m.ean, m.ucom, "
            "m.prod_xprod, m.prod_ncm, m.prod_cest, i.quantidade, i.preco_unit, i.total_item, i.total_desc, "
            "round(i.total_item*m.aliq_fed/100.0,2) as trib_federal, "
            "round(i.total_item*m.aliq_est/100.0,2) as trib_estadual, i.acumula, i.xped, i.nitemped, "
            "i.frete, m.id_sku, m.mult, s.vbcst_nota, s.icms_efet, s.red_bcst, s.vicmsst_ret, m.cbenef "
            "FROM pdv_cupom_item i LEFT OUTER JOIN pdv_mercadoria m ON (i.id_produto_fk = m.id_produto) "
            "LEFT OUTER JOIN pdv_sku_base s ON (coalesce(m.id_sku, i.id_produto_fk) = s.cod_sku) "
            "WHERE i.num_cupom_fk = ? ORDER BY i.sequencia_item",
            num_cupom);
        // The indexes below follow the order of the SELECT list; a column inserted in the middle
        // shifts all those after it.
        SqlQuery& q = *uso;
        while (q.Step()) {
            TSQLItem& it = itens.Add();
            it.num_cupom_fk = static_cast<std::int32_t>(q.AsInt64(0));
            it.sequencia_item = static_cast<std::int32_t>(q.AsInt64(1));
            it.id_produto_fk = static_cast<std::int32_t>(q.AsInt64(2));
            it.id_classe_fk = static_cast<std::int32_t>(q.AsInt64(3));
            // Tested as text because a NULL or empty EAN should leave the new line's initial value
            // in place.
            if (!q.AsText(4).empty())
                it.ean = q.AsInt64(4);
            it.ucom = q.AsText(5);
            it.prod_xprod = q.AsText(6);
            it.prod_ncm = q.AsText(7);
            it.prod_cest = q.AsText(8);
            it.quantidade = ValorColuna(q, 9);
            it.preco_unit = ValorColuna(q, 10);
            it.total_item = ValorColuna(q, 11);
            it.total_desc = ValorColuna(q, 12);
            // Adds the discounts of all stored lines; a cancelled line takes part with whatever
            // its row still holds.
            desconto_itens += it.total_desc;
            it.trib_federal = ValorColuna(q, 13);
            it.trib_estadual = ValorColuna(q, 14);
            it.acumula = q.AsInt64(15) > 0;
            it.xped = q.AsInt64(16);  // order numbers pass 32 bits
            it.nitemped = static_cast<std::int32_t>(q.AsInt64(17));
            it.frete = ValorColuna(q, 18);
            it.id_sku = static_cast<std::int32_t>(q.AsInt64(19));
            it.mult = ValorColuna(q, 20);
            it.vbcst_nota = ValorColuna(q, 21);
            it.icms_efet = ValorColuna(q, 22);
            it.red_bcst = ValorColuna(q, 23);
            it.vicmsst_ret = ValorColuna(q, 24);
            it.cbenef = q.AsText(25);
        }
    } catch (const std::exception& e) {
        return ErroSql(e);
    }
    return Status::Ok();
}

// Loads the payments in instalment order and reports how many there were. Like CarregaItens, it
// relies on num_cupom being set.
Status TSQLCupom::CarregaPagamentos(ComandosPreparados& comandos) {
    // Cleared before the query, so a failure cannot leave the payments of an earlier sale in the
    // list.
    pagtos.Clear();
    int contador = 0;
    try {
        auto uso = comandos.Comando(
            "SELECT numero_parcela, cod_tpag_fk, valor_parcela, card_cnpj, card_tband, card_caut, comprovante, "
            "id_conta_fk, data_deposito, numero_cheque, comprov_estab, modalidade_pagto, num_parc, band_sitef, "
            "id_vale, pix_txid FROM pdv_cupom_pagto WHERE num_cupom_fk = ? ORDER BY numero_parcela",
            num_cupom);
        SqlQuery& q = *uso;
        while (q.Step()) {
            TSQLPagto& p = pagtos.Add();
            p.numero_parcela = static_cast<std::int32_t>(q.AsInt64(0));
            p.cod_tpag_fk = static_cast<std::int32_t>(q.AsInt64(1));
            p.valor_parcela = ValorColuna(q, 2);
            // The payment type decides which further columns are copied. Data in columns that do
            // not belong to the type is ignored, and those fields keep their initial values.
            switch (p.cod_tpag_fk) {
                // Card data, with both receipt texts and the number of instalments.
                case 3:
                case 4:
                    p.card_cnpj = q.AsInt64(3);
                    p.card_tband = static_cast<std::int32_t>(q.AsInt64(4));
                    p.card_caut = q.AsText(5);
                    p.comprovante = q.AsText(6);
                    p.comprov_estab = q.AsText(10);
                    p.modalidade_pagto = q.AsText(11);
                    p.num_parc = static_cast<std::int32_t>(q.AsInt64(12));
                    p.band_sitef = static_cast<std::int32_t>(q.AsInt64(13));
                    break;
                // These types carry the bank account, the deposit date and the cheque number.
                case 2:
                case 16:
                case 106:
                    p.id_conta_fk = q.AsInt64(7);
                    p.data_deposito = DataHoraColuna(q, 8);
                    p.numero_cheque = static_cast<std::int32_t>(q.AsInt64(9));
                    break;
                // Four types share the voucher id as their only extra field.
                case 10:
                case 11:
                case 12:
                case 13:
                    p.id_vale = q.AsInt64(14);
                    break;
                case 17:
                    p.pix_txid = q.AsText(15);
                    break;
                // Other types, such as 1, have just the number, type and amount read above. An
                // unknown type is still loaded and counted, so its amount is not lost.
                default:
                    break;
            }
            ++contador;
        }
    } catch (const std::exception& e) {
        return ErroSql(e);
    }
    // With no rows this is "OK:0", which is still a success.
    return Status::Ok(Format("OK:%d", contador));
}

}  // namespace pdv
