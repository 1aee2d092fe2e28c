// Catalogue and till look-ups of the data module.
#include "records/iprogress.h"
#include "records/retag_mercadorias.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// Codes from this one up are barcodes; below it, product ids.
constexpr std::int64_t kPrimeiroCodigoBarras = 10000000;

// The product with its price in the price list: the customer price wins
// only when above zero and below the standard price.
constexpr const char* kProdutoPorId =
    "SELECT m.id_produto, m.prod_xprod, m.ean, m.ucom, m.sku_ativo, "
    "coalesce(p.preco_cliente, m.vuncom) as preco_efetivo FROM pdv_mercadoria m "
    "LEFT OUTER JOIN pdv_plu_produto p ON (p.plu_id = ?1 AND m.id_produto = p.id_produto_fk AND "
    "p.preco_cliente > 0.0 AND p.preco_cliente < m.vuncom) WHERE m.id_produto = ?2";

// The same through an active barcode, in one step: the barcode's product id
// comes first (NULL columns after it when the product is missing).
constexpr const char* kProdutoPorBarras =
    "SELECT b.id_produto_fk, m.id_produto, m.prod_xprod, m.ean, m.ucom, m.sku_ativo, "
    "coalesce(p.preco_cliente, m.vuncom) as preco_efetivo FROM pdv_codigo_barras b "
    "LEFT OUTER JOIN pdv_mercadoria m ON (m.id_produto = b.id_produto_fk) "
    "LEFT OUTER JOIN pdv_plu_produto p ON (p.plu_id = ?1 AND m.id_produto = p.id_produto_fk AND "
    "p.preco_cliente > 0.0 AND p.preco_cliente < m.vuncom) WHERE b.cod_barras = ?2 AND coalesce(b.sku_ativo,1)";

// Upper-cases the id and puts one pair of braces round it: "ab-1" becomes "{AB-1}". An id that
// already has braces would get a second pair, so pass it bare. Of the look-ups here only
// LocalizaAbertura uses this; the others bind the id exactly as given.
std::string Chaves(std::string_view id) { return "{" + UpperCase(id) + "}"; }

}  // namespace

// An unknown user and a failed query both give an empty name, so a caller cannot tell them apart.
std::string TLoginLoja::NomeUsuario(std::int64_t idUsuario) {
    try {
        return Comandos.Texto("SELECT nome_usuario FROM pdv_usuario WHERE id_usuario = ?", idUsuario).value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

// The column is compared with the MD5 hex of the card number's decimal text, so the card 1234 is
// hashed as the string "1234", with no leading zeros. Gives -1 when no user has that digest.
std::int64_t TLoginLoja::DecodificaCartao(std::int64_t cartao) {
    const char* sql = "SELECT id_usuario FROM pdv_usuario WHERE cartao = ?";
    // The card's digest is a credential: it never reaches the log.
    GravaLog(std::string("DecodificaCartao: ") + ReplaceAll(sql, "?", "***"));
    return Comandos.InteiroOu(-1, sql, MD5Hex(std::to_string(cartao)));
}

namespace {

// Fills the product from the row's columns from base on (id, description,
// barcode, unit, active flag, price) when the product is there and active.
// The status is "Produto %d não localizado", "Produto %d inativo" or "OK".
Status LeProduto(const SqlQuery& r, int base, std::int64_t id, TRetagProduto& produto) {
    // The product columns come from an outer join in the barcode query: a barcode that points to a
    // missing product still gives a row, with this id NULL.
    if (r.AsText(base).empty())
        return Status::DataError(Format("Produto %lld não localizado", static_cast<long long>(id)));
    if (r.AsInt64(base + 4) <= 0)
        return Status::Refused(Format("Produto %lld inativo", static_cast<long long>(id)));
    // The output is written only after both checks, so a missing or inactive product leaves the
    // caller's object as it was.
    produto.id_produto = static_cast<std::int32_t>(r.AsInt64(base));
    produto.prod_xprod = r.AsText(base + 1);
    produto.ean = r.AsInt64(base + 2);
    produto.ucom = r.AsText(base + 3);
    // With a standard price of 10.00, a customer price of 8.50 gives 8.50 here, while 12.00 or 0
    // gives 10.00.
    produto.preco_efetivo = ValorColuna(r, base + 5);
    return Status::Ok();
}

}  // namespace

// The size of the code picks the query: 9999999 is looked up as a product id, 10000000 as a
// barcode. The plu chooses the price list, and a product without a usable price there keeps its
// standard price. Read produto only when the status is OK.
Status TCatalogoLoja::LocalizaProduto(std::int64_t plu, std::int64_t codigo, TRetagProduto& produto) {
    Status status;
    try {
        if (codigo >= kPrimeiroCodigoBarras) {
            auto q = Comandos.Comando(kProdutoPorBarras, plu, codigo);
            if (LogAtivo())
                GravaLog(q->ExpandedSql());
            // Zero stands for "no row", so an unknown or inactive barcode is reported with the
            // barcode itself, while a known barcode without its product is reported by product id.
            std::int64_t id = 0;
            if (q->Step())
                id = q->AsInt64(0);
            // Base 1 skips the barcode's own product id in column 0; the query by id has no such
            // column and uses base 0.
            if (id > 0)
                status = LeProduto(*q, 1, id, produto);
            else
                status =
                    Status::DataError(Format("Código de barras %lld não localizado", static_cast<long long>(codigo)));
        } else if (codigo > 0) {
            auto q = Comandos.Comando(kProdutoPorId, plu, codigo);
            if (LogAtivo())
                GravaLog(q->ExpandedSql());
            if (q->Step())
                status = LeProduto(*q, 0, codigo, produto);
            else
                status = Status::DataError(Format("Produto %lld não localizado", static_cast<long long>(codigo)));
        } else {
            // Nothing to look up, but the operator still gets an answer.
            status = Status::DataError(Format("Produto %lld não localizado", static_cast<long long>(codigo)));
        }
    } catch (const std::exception& e) {
        GravaLog(e.what());
        // A database error becomes a Failure, kept apart from the DataError of a code that was not
        // found.
        status = Status::Failure(std::string("ERRO: ") + e.what());
    }
    if (LogAtivo())
        GravaLog("LocalizaProduto() = " + status.text());
    return status;
}

bool TCaixaLoja::LocalizaAbertura(const std::string& idAbertura) {
    auto q = Comandos.Comando("SELECT id_abertura FROM pdv_abertura WHERE id_abertura = ?", Chaves(idAbertura));
    GravaLog("LocalizaAbertura() = " + q->ExpandedSql());
    return q->Step();
}

// With no matching row the default-constructed DateTime is returned.
DateTime TCaixaLoja::DataAbertura(const std::string& idAbertura) {
    auto q = Comandos.Comando("SELECT data_abertura FROM pdv_abertura WHERE id_abertura = ?", idAbertura);
    DateTime d;
    while (q->Step())
        d = DataHoraColuna(*q, 0);
    return d;
}

// Only the till's highest coupon can count as unfinished. If 101 has a null status but 102 is
// finished, the first query gives 102, the second finds nothing from 102 up, and the result is
// false with numCupom at -1.
bool TVendasLoja::LocalizaCupomInacabado(const std::string& idAbertura, std::int32_t numPdv, std::int32_t& numCupom) {
    // This maximum is taken over all the till's openings and statuses; restricting it to the
    // opening would let an older coupon through.
    const std::int64_t maior = Comandos.InteiroOu(
        -1, "SELECT num_cupom FROM pdv_cupom_fiscal WHERE num_pdv = ? ORDER BY num_cupom DESC LIMIT 1", numPdv);
    const char* sql =
        "SELECT num_cupom FROM pdv_cupom_fiscal WHERE id_abertura_fk = ? AND status is null AND num_pdv = ? "
        "AND num_cupom >= ? ORDER BY num_cupom DESC LIMIT 1";
    try {
        auto q = Comandos.Comando(sql, idAbertura, numPdv, maior);
        GravaLog("LocalizaCupomInacabado(): " + q->ExpandedSql());
        std::int64_t n = -1;
        while (q->Step())
            n = q->AsInt64(0);
        numCupom = static_cast<std::int32_t>(n);
    } catch (const std::exception&) {
        numCupom = -1;
    }
    return numCupom > 0;
}

// Takes the lowest pending id, so repeated calls work through several pending top-ups in id order
// as each is settled. idRecarga is -1 when there is none.
bool TVendasLoja::LocalizaRecargaInacabada(const std::string& idAbertura, std::int64_t& idRecarga) {
    const char* sql =
        "SELECT id_recarga FROM pdv_recarga_celular WHERE id_abertura_fk = ? AND trans_ok = 0 "
        "ORDER BY id_recarga LIMIT 1";
    // The id is put into the text for the log only; the query itself binds it.
    GravaLog("LocalizaRecargaInacabada() = " + ReplaceAll(sql, "?", QuotedStr(idAbertura)));
    idRecarga = Comandos.InteiroOu(-1, sql, idAbertura);
    return idRecarga > 0;
}

std::int64_t TVendasLoja::ContaItens(std::int32_t numCupom) {
    return Comandos.InteiroOu(0, "SELECT count(*) FROM pdv_cupom_item WHERE num_cupom_fk = ?", numCupom);
}

// ORDER BY 1 sorts by the first result column, so a product with several active barcodes gives the
// lowest one, and -1 when it has none. A NULL active flag counts as active.
std::int64_t TCatalogoLoja::CodigoBarrasProduto(std::int64_t idProduto) {
    return Comandos.InteiroOu(
        -1,
        "SELECT cod_barras FROM pdv_codigo_barras WHERE id_produto_fk = ? AND coalesce(sku_ativo,1) ORDER BY 1 LIMIT 1",
        idProduto);
}

// The ids are collected before the first update, and each opening is corrected in its own
// transaction. The first failure stops the loop with false, but the openings already corrected
// stay so.
bool TCaixaLoja::CorrigeAberturas(IProgress* progresso) {
    std::vector<std::string> ids;
    ConsultaLista(
        "SELECT id_abertura FROM pdv_abertura WHERE fechada AND (primeiro is null OR ultimo is null) "
        "ORDER BY data_abertura",
        ids);
    const int total = static_cast<int>(ids.size());
    GravaLog(Format(" * Aberturas a corrigir: %d", total));
    for (int i = 0; i < total; ++i) {
        if (progresso)
            progresso->AtualizaProgresso("", i + 1, total);
        const Status s = CorrigeAbertura(ids[static_cast<std::size_t>(i)]);
        if (!s.ok())
            return false;
        GravaLog(Format("   * %s = %s", ids[static_cast<std::size_t>(i)].c_str(), s.text().c_str()));
    }
    return true;
}

Status TCaixaLoja::CorrigeAbertura(const std::string& idAbertura) {
    try {
        SqlTransaction t(conSQLite);
        // The id is bound once and used three times as ?1. Coupons 15, 16 and 20 give primeiro 15
        // and ultimo 20. An opening without coupons gets NULL in both, so CorrigeAberturas selects
        // it again on its next run.
        Comandos.Executa(nullptr,
                         "UPDATE pdv_abertura SET primeiro = (SELECT min(num_cupom) FROM pdv_cupom_fiscal WHERE "
                         "id_abertura_fk = ?1), ultimo = (SELECT max(num_cupom) FROM pdv_cupom_fiscal WHERE "
                         "id_abertura_fk = ?1) WHERE id_abertura = ?1",
                         idAbertura);
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(e.what());
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

}  // namespace pdv
