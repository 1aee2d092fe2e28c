/*
 * Turns catalogue records into rows for bulk INSERTs, either as SQL text or as bound parameters.
 * Each record has one template that lists its fields in column order and calls whichever writer it
 * is given; Texto and Parametros offer the same calls, so both forms share that order. The Linha
 * and Valores functions create a fresh writer for each row, which restarts the commas or the
 * parameter position. A field added to a template changes both forms at once, and the matching
 * kColunas constant has to follow it.
 */
#include "store/linhascarga.h"

#include "records/retag_barcodes.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"

namespace pdv {

namespace {

// Built on the first call and then shared. Amounts need its decimal point: a decimal comma would
// split one amount into two fields.
const FormatSettings& maquina() {
    static const FormatSettings fs = FormatSettings::Machine();
    return fs;
}

// Appends the fields of one row as SQL text, separated by ",".
class Texto {
public:
    explicit Texto(std::string& out) : out_(out) {}
    Texto& n(std::int64_t v) { return cru(std::to_string(v)); }
    Texto& v(Money m, int casas) { return cru(m.ToFixed(casas, maquina())); }
    Texto& t(std::string_view texto) { return cru(QuotedStr(texto)); }
    Texto& b(bool v) { return cru(v ? "1" : "0"); }
    Texto& nulo() { return cru("null"); }

private:
    // The comma goes before each field except the writer's first, so a row neither starts nor ends
    // with one.
    Texto& cru(std::string_view sql) {
        if (!primeiro_)
            out_ += ',';
        primeiro_ = false;
        out_ += sql;
        return *this;
    }
    std::string& out_;
    bool primeiro_ = true;
};

// Binds the fields of one row to consecutive parameters. An amount goes as
// the double that its text with that many decimals reads as (the engine
// reads such a text correctly rounded, as the division below is).
class Parametros {
public:
    Parametros(SqlQuery& q, int primeiro) : q_(q), i_(primeiro) {}
    Parametros& n(std::int64_t v) {
        q_.Bind(i_++, v);
        return *this;
    }
    // With casas 2, 12.3456 is bound as 12.35; with 4 the amount goes unrounded.
    Parametros& v(Money m, int casas) {
        q_.Bind(i_++, (casas < 4 ? m.RoundTo(casas) : m).ToDouble());
        return *this;
    }
    Parametros& t(std::string_view texto) {
        q_.Bind(i_++, texto);
        return *this;
    }
    Parametros& b(bool v) { return n(v ? 1 : 0); }
    Parametros& nulo() {
        q_.BindNull(i_++);
        return *this;
    }

private:
    SqlQuery& q_;
    int i_;
};

template <class C>
void Usuario(const TRetagUsuario& u, C&& c) {
    c.n(u.id_usuario).n(u.id_empresa_fk).t(u.nome_usuario).n(u.id_nivel_fk).t(u.senha_md5).t(u.cartao);
}

template <class C>
void Sku(const TRetagSkuBase& s, C&& c) {
    c.n(s.cod_sku)
        .t(s.referencia)
        .v(s.vbcst_nota, 4)
        .v(s.icms_efet, 2)
        .v(s.red_bcst, 2)
        .v(s.vicmsst_ret, 4)
        .t(DataHoraRemota(s.dthr_sku));
}

template <class C>
void Produto(const TRetagProduto& p, C&& c) {
    c.n(p.id_produto);
    // An ean of 0 or less becomes null but still takes its position, so the later fields keep
    // theirs.
    if (p.ean > 0)
        c.n(p.ean);
    else
        c.nulo();
    c.t(p.ucom).t(p.prod_xprod).t(p.prod_ncm).t(p.prod_cest).t(p.cbenef).n(p.id_classe_fk);
    c.v(p.vuncom, 4).n(p.orig).v(p.aliq_fed, 4).v(p.aliq_est, 4);
    c.n(p.id_categoria).t(p.nome_marca).b(p.sku_ativo);
    // Both branches write two values, so the row keeps its 18: starting at parameter 1 it ends at
    // 18, whether or not the product has a SKU.
    if (p.id_sku > 0)
        c.n(p.id_sku).v(p.mult, 4);
    else
        c.nulo().nulo();
    c.t(DataHoraRemota(p.data_hora));
}

template <class C>
void Barcode(const TRetagBarcode& b, C&& c) {
    c.n(b.cod_barras).n(b.id_produto_fk).b(b.sku_ativo).t(DataHoraRemota(b.dthr_barcode));
}

template <class C>
void PLU(const TRetagPluItem& p, C&& c) {
    c.n(p.plu_id).n(p.id_produto_fk).v(p.preco_cliente, 2);
}

}  // namespace

std::string DataHoraRemota(std::string_view texto) {
    std::string s(texto.substr(0, 19));
    // The search covers the whole text, so the T may lie beyond the 19 characters kept; the size
    // test then prevents a write outside s.
    const auto t = texto.find('T');
    if (t != std::string_view::npos && t < s.size())
        s[t] = ' ';
    return s;
}

void LinhaUsuario(const TRetagUsuario& u, std::string& out) { Usuario(u, Texto(out)); }
void LinhaSku(const TRetagSkuBase& s, std::string& out) { Sku(s, Texto(out)); }
void LinhaProduto(const TRetagProduto& p, std::string& out) { Produto(p, Texto(out)); }
void LinhaBarcode(const TRetagBarcode& b, std::string& out) { Barcode(b, Texto(out)); }
void LinhaPLU(const TRetagPluItem& p, std::string& out) { PLU(p, Texto(out)); }

void ValoresUsuario(const TRetagUsuario& u, SqlQuery& q, int primeiro) { Usuario(u, Parametros(q, primeiro)); }
void ValoresSku(const TRetagSkuBase& s, SqlQuery& q, int primeiro) { Sku(s, Parametros(q, primeiro)); }
void ValoresProduto(const TRetagProduto& p, SqlQuery& q, int primeiro) { Produto(p, Parametros(q, primeiro)); }
void ValoresBarcode(const TRetagBarcode& b, SqlQuery& q, int primeiro) { Barcode(b, Parametros(q, primeiro)); }
void ValoresPLU(const TRetagPluItem& p, SqlQuery& q, int primeiro) { PLU(p, Parametros(q, primeiro)); }

}  // namespace pdv
