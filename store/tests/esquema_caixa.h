#pragma once
// The tables of the till, the sales with their items and payments, the
// events, the top-ups and the users, in the back office's DDL shape, with
// the keys that the replacing inserts rely on and the two partial unique
// indexes of openings and closings; and a fixture that opens them in a
// temporary folder with the clock fixed.
#include <string>

#include "platform/datetime.h"
#include "store/tests/pasta_teste.h"
#include "testsupport/clockoverride.h"

namespace pdv::teste {

inline const char* DDLCaixa() {
    return R"(CREATE TABLE IF NOT EXISTS "pdv_usuario" (id_usuario integer primary key, id_empresa_fk integer, nome_usuario text, id_nivel_fk integer, senha_md5 text, cartao text);
CREATE TABLE IF NOT EXISTS "pdv_abertura" (id_abertura text primary key, data_abertura text, num_pdv integer, id_usuario_fk integer, id_usu_abertura integer, dinheiro_inicial numeric, id_usu_fechamento integer, fechada integer default 0, enviada integer default 0, primeiro integer, ultimo integer);
CREATE TABLE IF NOT EXISTS "pdv_retirada" (id_retirada integer primary key, id_abertura_fk text references pdv_abertura (id_abertura), data_hora integer, eh_fechamento integer, id_supervisor integer, json_valores text, sangria_dinheiro numeric, json_troco text);
CREATE TABLE IF NOT EXISTS "pdv_cupom_fiscal" (num_cupom integer primary key, cnpj_emit integer, num_pdv integer, data_abertura_fk text, hora_emissao text, id_abertura_fk text references pdv_abertura (id_abertura), id_pessoa_fk integer, cpf_cnpj integer, valor_cupom numeric, troco numeric, chave_acesso_fk text, status text, pendente integer, enviado integer, sefaz integer, tentativas integer, mensagem text, dthr_ultima text, mod_frete integer, vfrete numeric);
CREATE TABLE IF NOT EXISTS "pdv_cupom_item" (num_cupom_fk integer references pdv_cupom_fiscal (num_cupom), sequencia_item integer, id_produto_fk integer, quantidade numeric, preco_unit numeric, total_item numeric, total_desc numeric, total_canc numeric, acumula integer, motivo integer, id_autoriz integer, motiv_canc integer, autoriz_canc integer, xped integer, nitemped integer, frete numeric, nitem integer, enviado integer, primary key (num_cupom_fk, sequencia_item));
CREATE TABLE IF NOT EXISTS "pdv_cupom_pagto" (num_cupom_fk integer references pdv_cupom_fiscal (num_cupom), numero_parcela integer, cod_tpag_fk integer, valor_parcela numeric, id_conta_fk integer, data_deposito text, numero_cheque integer, card_cnpj integer, card_tband integer, card_caut text, comprovante text, comprov_estab text, modalidade_pagto text, num_parc integer, band_sitef integer, id_vale integer, pix_txid text, primary key (num_cupom_fk, numero_parcela));
CREATE TABLE IF NOT EXISTS "pdv_cupom_evento" (chave_acesso_fk text, num_protocolo integer, tp_evento_fk integer, datahora_registro text, nseq_evento integer, ver_aplic text, corgao_fk integer, cstat_fk integer, justif integer, enviado integer, tpamb integer, id_autoriz integer, valor_inut numeric, primary key (chave_acesso_fk, num_protocolo));
CREATE TABLE IF NOT EXISTS "pdv_recarga_celular" (id_abertura_fk text, data_recarga text, id_recarga integer, id_usuario_fk integer, nome_operadora text, numero_telefone integer, valor_recarga numeric, mod_sitef text, enviada integer, comprov_cliente text, comprov_estab text, trans_ok integer, primary key (id_abertura_fk, data_recarga, id_recarga));
CREATE UNIQUE INDEX IF NOT EXISTS idx_retirada_fechamento ON pdv_retirada (id_abertura_fk) WHERE eh_fechamento > 0;
CREATE UNIQUE INDEX IF NOT EXISTS idx_abertura_abertura ON pdv_abertura (id_usuario_fk) WHERE fechada is null OR fechada = 0;
)";
}

// A data module whose live database holds the tables above; the clock
// stands at 2024-03-05 14:05:09 (UTC-3) unless a test moves it.
class CaixaTeste : public PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        dm.conSQLite.Exec(DDLCaixa());
        Relogio(*DateTime::Encode(2024, 3, 5, 14, 5, 9));
    }
    void Relogio(DateTime agora) { agora_ = agora; }
    void Exec(const std::string& sql) { dm.conSQLite.Exec(sql); }
    std::string Texto(const std::string& sql) { return dm.ConsultaTexto(sql, "<nada>"); }
    std::int64_t Inteiro(const std::string& sql) { return dm.ConsultaInteiro(sql, -999); }

    DateTime agora_;
    pdv::testing::ClockOverride relogio_{[this] { return agora_; }};
};

}  // namespace pdv::teste
