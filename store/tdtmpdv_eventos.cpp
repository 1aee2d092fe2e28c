// NF-e events registered at SEFAZ and mobile top-ups.

#include "platform/log.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/escrita.h"
#include "store/linhasql.h"
#include "store/tdtmpdv.h"
#include "store/teventosefaz.h"
#include "store/tsqlevento.h"
#include "store/tsqlrecarga.h"

namespace pdv {

namespace {

using ll = long long;

// Runs one logged statement under the write pattern; a failure is the
// prefix and the engine's message.
Status EscreveRegistrado(SqlConnection& con, const std::string& sql, const char* prefixo) {
    // The statement is logged before it runs, so the log holds its text even when the write then
    // fails.
    GravaLog(sql);
    return Escreve(con, sql, prefixo);
}

}  // namespace

// Stores one event as pending: enviado is written as 0 and AtualizaEventoEnviado changes it later.
// The event's text fields are turned into numbers with a default of 0, so a protocol that is not
// numeric is stored as 0, a value ReenviaEvento treats as no event.
Status TFiscalLoja::GravaEvento(const TEventoSefaz& evento, std::int32_t justificativa, std::int32_t ambiente,
                                std::int32_t idSupervisor, Money valorInutilizado) {
    // The values follow the column list by position, so a new column needs its placeholder and its
    // argument at the same place. The bare 0 between justificativa and ambiente is enviado.
    const std::string sql = Format(
        "INSERT OR REPLACE INTO %s (chave_acesso_fk, num_protocolo, tp_evento_fk, datahora_registro, "
        "nseq_evento, ver_aplic, corgao_fk, cstat_fk, justif, enviado, tpamb, id_autoriz, valor_inut) VALUES "
        "(%s, %lld, %d, %s, %d, %s, %d, %d, %d, %d, %d, %d, %s)",
        "pdv_cupom_evento", QuotedStr(evento.chNFe).c_str(), static_cast<ll>(StrToInt64Def(evento.nProt, 0)),
        StrToIntDef(evento.tpEvento, 0), QuotedStr(DataHoraMaquina(evento.dhRegEvento)).c_str(), evento.nSeqEvento,
        QuotedStr(evento.verAplic).c_str(), evento.cOrgao, evento.cStat, justificativa, 0, ambiente, idSupervisor,
        ValorSQL(valorInutilizado).c_str());
    return EscreveRegistrado(conSQLite, sql, "GravaEvento(): ");
}

// Puts the events of a key back in the pending state, after checking that one with a protocol
// exists.
Status TFiscalLoja::ReenviaEvento(const std::string& chave) {
    const std::string sql =
        Format("SELECT num_protocolo FROM %s WHERE chave_acesso_fk = %s", "pdv_cupom_evento", QuotedStr(chave).c_str());
    GravaLog(sql);
    // The fallback of -1 and a stored protocol of 0 both end here, so an event without a real
    // protocol is reported as not found.
    if (ConsultaInteiro(sql, -1) <= 0)
        return Status::DataError(Format("**** Evento da chave %s não encontrado", chave.c_str()));
    // The filter is the key alone, so every event row of that key becomes pending, not just the
    // one whose protocol was read.
    return EscreveRegistrado(
        conSQLite,
        Format("UPDATE %s SET enviado = 0 WHERE chave_acesso_fk = %s", "pdv_cupom_evento", QuotedStr(chave).c_str()),
        "ReenviaEvento(): ");
}

// Matches key and protocol together, so other events of the same key keep their own enviado.
Status TFiscalLoja::AtualizaEventoEnviado(const TSQLEvento& evento, std::int32_t enviado) {
    return Escreve(conSQLite, Format("UPDATE %s SET enviado = %d WHERE chave_acesso_fk = %s AND num_protocolo = %lld",
                                     "pdv_cupom_evento", enviado, QuotedStr(evento.chave_acesso_fk).c_str(),
                                     static_cast<ll>(evento.num_protocolo)));
}

// Stores a top-up with enviada at 0, which AtualizaRecargaEnviada changes later. OR REPLACE
// overwrites a conflicting row, so storing such a top-up again also makes it pending again.
Status TVendasLoja::InsereRecarga(const TSQLRecarga& r) {
    const std::string sql = Format(
        "INSERT OR REPLACE INTO %s (id_abertura_fk, data_recarga, id_recarga, id_usuario_fk, nome_operadora, "
        "numero_telefone, valor_recarga, mod_sitef, enviada, comprov_cliente, comprov_estab, trans_ok) VALUES (%s, "
        "%s, %lld, %lld, %s, %lld, %s, %s, %d, %s, %s, %d)",
        "pdv_recarga_celular", QuotedStr(r.id_abertura_fk).c_str(), QuotedStr(r.data_recarga).c_str(),
        static_cast<ll>(r.id_recarga), static_cast<ll>(r.id_usuario_fk), QuotedStr(r.nome_operadora).c_str(),
        static_cast<ll>(r.numero_telefone), ValorSQL(r.valor_recarga).c_str(), QuotedStr(r.mod_sitef).c_str(), 0,
        QuotedStr(r.comprov_cliente).c_str(), QuotedStr(r.comprov_estab).c_str(), r.trans_ok ? 1 : 0);
    return EscreveRegistrado(conSQLite, sql, "InsereRecarga(): ");
}

// Finds the row by date text and id, so data_recarga must hold the same text that InsereRecarga
// stored.
Status TFiscalLoja::AtualizaRecargaEnviada(const TSQLRecarga& recarga, std::int32_t enviada) {
    return Escreve(conSQLite, Format("UPDATE %s SET enviada = %d WHERE data_recarga = %s AND id_recarga = %lld",
                                     "pdv_recarga_celular", enviada, QuotedStr(recarga.data_recarga).c_str(),
                                     static_cast<ll>(recarga.id_recarga)));
}

}  // namespace pdv
