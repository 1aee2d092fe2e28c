/*
 * Builds the schema record that tests feed to code expecting one from the back office. A fixed
 * list of DDL lines is joined into a single script, and the same lines are then scanned one by one
 * to give each table its name and digest. The scan works on text alone, so it relies on each
 * CREATE TABLE standing whole on its own line with the exact spelling of the prefix.
 */
#include "testsupport/esquemateste.h"

#include "platform/digest.h"
#include "platform/strutils.h"

namespace pdv::testing {

const std::vector<std::string>& LinhasDDL() {
    // Order counts when the script is run: the index comes after the table it covers. Its two
    // lines make one statement only once joined, so they must stay adjacent.
    static const std::vector<std::string> linhas = {
        R"(CREATE TABLE IF NOT EXISTS "pdv_usuario" (id_usuario integer primary key, id_empresa_fk integer, nome_usuario text, id_nivel_fk integer, senha_md5 text, cartao text);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_sku_base" (cod_sku integer primary key, referencia text, vbcst_nota numeric, icms_efet numeric, red_bcst numeric, vicmsst_ret numeric, dthr_sku text);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_mercadoria" (id_produto integer primary key, ean integer, ucom text, prod_xprod text, prod_ncm text, prod_cest text, cbenef text, id_classe_fk integer, vuncom numeric, orig integer, aliq_fed numeric, aliq_est numeric, id_categoria integer, nome_marca text, sku_ativo integer, id_sku integer, mult numeric, data_hora text, estrangeira integer default 0);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_codigo_barras" (cod_barras integer primary key, id_produto_fk integer references pdv_mercadoria (id_produto), sku_ativo integer, dthr_barcode text);)",
        R"(CREATE INDEX IF NOT EXISTS idx_barras_produto)",
        R"(  ON pdv_codigo_barras (id_produto_fk);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_plu_produto" (plu_id integer, id_produto_fk integer, preco_cliente numeric, primary key (plu_id, id_produto_fk));)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_abertura" (id_abertura text primary key, id_usuario_fk integer, fechada integer, valor numeric);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_retirada" (id_retirada integer primary key autoincrement, id_abertura_fk text references pdv_abertura (id_abertura), eh_fechamento integer, valor numeric);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_recarga_celular" (id_recarga integer primary key, id_abertura_fk text, valor numeric);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_fiscal" (id_cupom integer primary key, id_abertura_fk text, status text, total numeric);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_item" (id_cupom_fk integer references pdv_cupom_fiscal (id_cupom), item integer, id_produto integer, primary key (id_cupom_fk, item));)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_pagto" (id_cupom_fk integer, seq integer, tpag integer, valor numeric);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_evento" (id_evento integer primary key, id_cupom_fk integer, xml text);)",
    };
    return linhas;
}

TRetagSchema Esquema(const std::vector<std::string>& linhas, std::int64_t versao) {
    TRetagSchema s;
    s.resp = "OK";
    s.version = versao;
    s.schema = Join(linhas, "\n") + "\n";
    const std::string prefixo = "CREATE TABLE IF NOT EXISTS \"";
    for (const auto& l : linhas) {
        // Both index lines fail this test, so the 14 built-in lines yield 12 checksums, while the
        // script still holds all 14.
        if (!StartsWith(l, prefixo))
            continue;
        auto& c = s.checksum.Add();
        // The prefix is 28 characters long; for "pdv_usuario" the closing quote is found at 39,
        // and 39 - 28 = 11 characters are the name.
        c.tabela = l.substr(prefixo.size(), l.find('"', prefixo.size()) - prefixo.size());
        // The cut is at the last ";", so neither it nor the line break added by the join enters
        // the digest; a line without one is hashed whole.
        c.digest = MD5Hex(l.substr(0, l.rfind(';')));
    }
    return s;
}

TRetagSchema Esquema() { return Esquema(LinhasDDL()); }

}  // namespace pdv::testing
