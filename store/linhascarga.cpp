#include "store/linhascarga.h"

#include "records/retag_barcodes.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "platform/formatsettings.h"
#include "platform/sqltext.h"

namespace pdv {

namespace {

const FormatSettings& maquina() {
    static const FormatSettings fs = FormatSettings::machine();
    return fs;
}

// Appends the fields of one row, separated by ",".
class Campos {
public:
    explicit Campos(std::string& out) : out_(out) {}
    Campos& n(std::int64_t v) { return cru(std::to_string(v)); }
    Campos& v(Money m, int casas) { return cru(m.toFixed(casas, maquina())); }
    Campos& t(std::string_view texto) { return cru(QuotedStr(texto)); }
    Campos& b(bool v) { return cru(v ? "1" : "0"); }
    Campos& cru(std::string_view sql) {
        if (!primeiro_)
            out_ += ',';
        primeiro_ = false;
        out_ += sql;
        return *this;
    }

private:
    std::string& out_;
    bool primeiro_ = true;
};

}  // namespace

std::string DataHoraRemota(std::string_view texto) {
    std::string s(texto);
    const auto t = s.find('T');
    if (t != std::string::npos)
        s[t] = ' ';
    return s.substr(0, 19);
}

void LinhaUsuario(const TRetagUsuario& u, std::string& out) {
    Campos(out).n(u.id_usuario).n(u.id_empresa_fk).t(u.nome_usuario).n(u.id_nivel_fk).t(u.senha_md5).t(u.cartao);
}

void LinhaSku(const TRetagSkuBase& s, std::string& out) {
    Campos(out)
        .n(s.cod_sku)
        .t(s.referencia)
        .v(s.vbcst_nota, 4)
        .v(s.icms_efet, 2)
        .v(s.red_bcst, 2)
        .v(s.vicmsst_ret, 4)
        .t(DataHoraRemota(s.dthr_sku));
}

void LinhaProduto(const TRetagProduto& p, std::string& out) {
    Campos c(out);
    c.n(p.id_produto);
    if (p.ean > 0)
        c.n(p.ean);
    else
        c.cru("null");
    c.t(p.ucom).t(p.prod_xprod).t(p.prod_ncm).t(p.prod_cest).t(p.cbenef).n(p.id_classe_fk);
    c.v(p.vuncom, 4).n(p.orig).v(p.aliq_fed, 4).v(p.aliq_est, 4);
    c.n(p.id_categoria).t(p.nome_marca).b(p.sku_ativo);
    if (p.id_sku > 0)
        c.n(p.id_sku).v(p.mult, 4);
    else
        c.cru("null").cru("null");
    c.t(DataHoraRemota(p.data_hora));
}

void LinhaBarcode(const TRetagBarcode& b, std::string& out) {
    Campos(out).n(b.cod_barras).n(b.id_produto_fk).b(b.sku_ativo).t(DataHoraRemota(b.dthr_barcode));
}

void LinhaPLU(const TRetagPluItem& p, std::string& out) {
    Campos(out).n(p.plu_id).n(p.id_produto_fk).v(p.preco_cliente, 2);
}

}  // namespace pdv
