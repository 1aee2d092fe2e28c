/*
 * Supplies SQL text for a database on which sale operations can be tested; nothing here opens or
 * changes a database. The sales script is joined from a list of statements, and the events table
 * comes as a separate string, so a test that needs both has to run both. Since each statement ends
 * with its own ";", the two strings can be run in turn or concatenated in either order.
 */
#pragma once
// The tables of sales and of the catalogue they read, in the shape of the
// back office's DDL (one statement per line, "CREATE TABLE IF NOT EXISTS"
// with the quoted name), with the unique keys and indexes the sale
// operations rely on.
#include <string>
#include <vector>

#include "platform/strutils.h"

namespace pdv::testing {

// Each index follows its table, so the list can be run from top to bottom. Some tables share a
// name with those in LinhasDDL but have other columns: pdv_cupom_fiscal is keyed by num_cupom here
// and by id_cupom there. On a database that already holds the other form, IF NOT EXISTS would keep
// the old table without an error, and idx_cupom_pdv would then fail for want of num_pdv. Use one
// schema per database.
inline const std::vector<std::string>& LinhasDDLVendas() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Items and payments have composite keys: item 1 may occur in sales 10 and 11, but a
    // second item 1 in sale 10 is refused. The unique chave_acesso_fk still lets several sales
    // hold null, as SQLite counts nulls as distinct.
    static const std::vector<std::string> linhas = {
        R"(CREATE TABLE IF NOT EXISTS "pdv_usuario" (id_usuario integer primary key, id_empresa_fk integer, nome_usuario text, id_nivel_fk integer, senha_md5 text, cartao text);)",
        R"(CREATE INDEX IF NOT EXISTS idx_usuario_cartao ON pdv_usuario (cartao);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_sku_base" (cod_sku integer primary key, referencia text, vbcst_nota numeric, icms_efet numeric, red_bcst numeric, vicmsst_ret numeric, dthr_sku text);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_mercadoria" (id_produto integer primary key, ean integer, ucom text, prod_xprod text, prod_ncm text, prod_cest text, cbenef text, id_classe_fk integer, vuncom numeric, orig integer, aliq_fed numeric, aliq_est numeric, id_categoria integer, nome_marca text, sku_ativo integer, id_sku integer, mult numeric, data_hora text);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_codigo_barras" (cod_barras integer primary key, id_produto_fk integer, sku_ativo integer, dthr_barcode text);)",
        R"(CREATE INDEX IF NOT EXISTS idx_barras_produto ON pdv_codigo_barras (id_produto_fk);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_plu_produto" (plu_id integer, id_produto_fk integer, preco_cliente numeric, primary key (plu_id, id_produto_fk));)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_abertura" (id_abertura text primary key, id_usuario_fk integer, data_abertura text, valor_inicial numeric, fechada integer, primeiro integer, ultimo integer, enviada integer default 0);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_recarga_celular" (id_recarga integer primary key, id_abertura_fk text, valor numeric, trans_ok integer default 0, enviada integer default 0);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_fiscal" (num_cupom integer primary key, cnpj_emit integer, num_pdv integer, data_abertura_fk text, hora_emissao text, id_abertura_fk text, id_pessoa_fk integer, cpf_cnpj integer, valor_cupom numeric, troco numeric, chave_acesso_fk text unique, status text, pendente integer default 0, enviado integer default 0, sefaz integer default 0, tentativas integer default 0, mensagem text, dthr_ultima text, mod_frete integer, vfrete numeric);)",
        R"(CREATE INDEX IF NOT EXISTS idx_cupom_abertura ON pdv_cupom_fiscal (id_abertura_fk);)",
        R"(CREATE INDEX IF NOT EXISTS idx_cupom_pdv ON pdv_cupom_fiscal (num_pdv, num_cupom);)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_item" (num_cupom_fk integer not null references pdv_cupom_fiscal (num_cupom), sequencia_item integer not null, id_produto_fk integer, quantidade numeric, preco_unit numeric, total_item numeric, acumula integer, total_desc numeric, total_canc numeric, motiv_canc integer, autoriz_canc integer, motivo integer, id_autoriz integer, nitem integer, xped integer, nitemped integer, frete numeric, enviado integer default 0, primary key (num_cupom_fk, sequencia_item));)",
        R"(CREATE TABLE IF NOT EXISTS "pdv_cupom_pagto" (num_cupom_fk integer not null references pdv_cupom_fiscal (num_cupom), numero_parcela integer not null, cod_tpag_fk integer, valor_parcela numeric, id_conta_fk integer, data_deposito text, numero_cheque integer, card_cnpj integer, card_tband integer, card_caut text, comprovante text, comprov_estab text, modalidade_pagto text, num_parc integer, band_sitef integer, id_vale integer, pix_txid text, primary key (num_cupom_fk, numero_parcela));)",
    };
    return linhas;
}

inline std::string DDLVendas() { return Join(LinhasDDLVendas(), "\n"); }

// The NF-e events of the sales (cancellations, voidings), in the same shape.
inline std::string DDLEventos() {
    // The adjacent literals form one line, so the space closing a piece, as after "valor_inut",
    // keeps two words apart. The key pairs chave_acesso_fk with num_protocolo: one sale may have
    // several events under different protocols, while repeating the same pair is refused.
    return "CREATE TABLE IF NOT EXISTS \"pdv_cupom_evento\" (chave_acesso_fk text, num_protocolo integer, "
           "tp_evento_fk integer, datahora_registro text, nseq_evento integer, ver_aplic text, corgao_fk integer, "
           "cstat_fk integer, justif integer, enviado integer, tpamb integer, id_autoriz integer, valor_inut "
           "numeric, primary key (chave_acesso_fk, num_protocolo));";
}

}  // namespace pdv::testing
