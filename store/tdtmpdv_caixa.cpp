// Till openings, cash withdrawals and closings.
#include <algorithm>
#include <exception>

#include "records/retag_abertura.h"
#include "records/retag_layout.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/escrita.h"
#include "store/linhasql.h"
#include "store/tdtmpdv.h"
#include "store/tsessaopdv.h"
#include "store/tsqlabertura.h"
#include "store/tsqlretirada.h"

namespace pdv {

namespace {

using ll = long long;

// Condition on the hundreds of a top-up's TEF modality that tells which
// payment method paid it.
const char* CondicaoModalidade(std::int32_t tpag) {
    // The text completes "(mod_sitef/100)" in TotaisFechamento. The division is between integers:
    // modality 9812 gives 98 and counts as method 1, and 215 gives 2 and counts as method 3.
    // Method 109 takes the hundreds that methods 1 to 4 do not claim.
    switch (tpag) {
        case 1:
            return "= 98";
        case 2:
            return "= 0";
        case 3:
            return "= 2";
        case 4:
            return "= 1";
        case 109:
            return "NOT IN (0,1,2,98)";
        default:
            return "> 100";
    }
}

}  // namespace

// Makes the operator's opening for today: an id, a check that there is none yet, the row, and only
// then the caller's object. Any earlier return leaves abertura untouched.
Status TCaixaLoja::NovaAbertura(const TSessaoPdv& sessao, TSQLAbertura& abertura, Money dinheiroInicial) {
    std::string id;
    try {
        id = CreateGUIDString();
    } catch (const std::exception&) {
        return Status::Failure(Format("ERRO obtendo ID: %d", -1));
    }
    // Read once, so the day the check looks for and the day written in the row agree even around
    // midnight.
    const DateTime agora = DateTime::Now();
    const std::string textoAgora = agora.Format("yyyy-mm-dd hh:nn:ss");
    // One opening per operator and day.
    const std::int32_t n = ConsultaInt32(
        Format("SELECT count(*) FROM %s WHERE id_usuario_fk = %lld AND data_abertura "
               "like %s",
               "pdv_abertura", static_cast<ll>(sessao.IdUsuario), QuotedStr(agora.Format("yyyy-mm-dd") + "%").c_str()),
        -1);
    // -1 is the default given for a failed query and is told as a Failure; a real count, 1 or
    // more, is a Refused. Going on only at exactly 0 means that an unreadable table does not lead
    // to a second opening.
    if (n != 0) {
        const std::string msg = Format("ERRO: encontrada(s) %d abertura(s) de hoje", n);
        return n < 0 ? Status::Failure(msg) : Status::Refused(msg);
    }
    // fechada is written as 0 outright, since BuscaAberturaAtual looks for the rows where it is
    // false.
    const Status gravou = Escreve(
        conSQLite, Format("INSERT INTO %s (data_abertura, id_abertura, num_pdv, id_usuario_fk, id_usu_abertura, "
                          "dinheiro_inicial, fechada) VALUES (%s, %s, %d, %lld, %lld, %s, %d)",
                          "pdv_abertura", QuotedStr(textoAgora).c_str(), QuotedStr(id).c_str(), sessao.NumPdv,
                          static_cast<ll>(sessao.IdUsuario), static_cast<ll>(sessao.IdSupervisor),
                          ValorSQL(dinheiroInicial).c_str(), 0));
    if (!gravou.ok())
        return gravou;
    abertura.id_abertura = id;
    // The object takes the day of the session's movement without a time, while the row above holds
    // the clock's date and time.
    abertura.dthr_abert = sessao.DataMovimento.DatePart();
    abertura.data_abertura = abertura.dthr_abert.Format("yyyy-mm-dd");
    abertura.id_usuario_fk = static_cast<std::int32_t>(sessao.IdUsuario);
    abertura.id_usu_abertura = static_cast<std::int32_t>(sessao.IdSupervisor);
    // -1 stands for nobody yet; the row simply leaves the column out.
    abertura.id_usu_fechamento = -1;
    abertura.dinheiro_inicial = dinheiroInicial;
    return Status::Ok();
}

// Brings an opening known to the back office into the local table when it is not there. An opening
// already present is left as it is, even if its other fields differ. The three Ok results differ
// only in their text.
Status TCaixaLoja::VerificaAbertura(const TRetagAbertura& remota, std::int32_t enviada) {
    const TRetagDadosAbertura& a = remota.abertura;
    // The back office keeps the id as the station sent it, braces and all:
    // one pair, never a second.
    std::string guid = UpperCase(a.id_abertura);
    // Every brace goes, wherever it stands, and one pair is added back: "{{ab-1}}" becomes
    // "{AB-1}". With the upper case above, ids that differ only in form meet the same row.
    guid.erase(std::remove(guid.begin(), guid.end(), '{'), guid.end());
    guid.erase(std::remove(guid.begin(), guid.end(), '}'), guid.end());
    const std::string id = "{" + guid + "}";
    const std::string sql =
        Format("SELECT id_abertura FROM %s WHERE id_abertura = %s", "pdv_abertura", QuotedStr(id).c_str());
    GravaLog("VerificaAbertura(): " + sql);
    // No row and a failed query both give an empty text, which never equals id because id has at
    // least its braces. After a failed read the insert is tried, and its own Status tells the
    // trouble.
    if (ConsultaTexto(sql, "") == id)
        return Status::Ok("OK: Iguais");
    // An opening without an operator could not be found by BuscaAberturaAtual, which searches by
    // operator, so nothing is stored and the caller still gets Ok.
    if (a.id_usuario_fk <= 0)
        return Status::Ok("OK: Nenhum usuário informado");
    // The closing user decides two columns together: 7 writes 7 and fechada 1, while 0 or less
    // writes null and fechada 0. The two can therefore not disagree in a row made here.
    const std::string insert = Format(
        "INSERT INTO %s (id_abertura, data_abertura, num_pdv, id_usuario_fk, id_usu_abertura, "
        "dinheiro_inicial, id_usu_fechamento, fechada, enviada) VALUES (%s, %s, %d, %d, %d, %s, %s, %d, %d)",
        "pdv_abertura", QuotedStr(id).c_str(), QuotedStr(a.data_abertura).c_str(), a.num_pdv, a.id_usuario_fk,
        a.id_usu_abertura, ValorSQL(a.dinheiro_inicial).c_str(),
        a.id_usu_fechamento > 0 ? std::to_string(a.id_usu_fechamento).c_str() : "null", a.id_usu_fechamento > 0 ? 1 : 0,
        enviada);
    GravaLog(insert);
    const Status gravou = Escreve(conSQLite, insert);
    if (!gravou.ok()) {
        GravaLog(gravou.text());
        return gravou;
    }
    return Status::Ok("OK: Gravou");
}

// Finds the operator's open opening. None and one both give Ok, told apart by the text "OK: Sem
// aberturas"; with none, abertura keeps what it held before. Two or more are refused before
// abertura is touched, since there is no telling which is current.
Status TCaixaLoja::BuscaAberturaAtual(const TSessaoPdv& sessao, TSQLAbertura& abertura) {
    const std::int64_t n = ConsultaInteiro(Format("SELECT count(*) FROM %s WHERE id_usuario_fk = %lld AND not fechada",
                                                  "pdv_abertura", static_cast<ll>(sessao.IdUsuario)),
                                           -1);
    if (n >= 2)
        return Status::Refused(Format("Usuário possui %lld aberturas em aberto!", static_cast<ll>(n)));
    Status status = Status::Ok("OK: Sem aberturas");
    const std::string sql = Format("SELECT * FROM %s WHERE id_usuario_fk = %lld AND not fechada", "pdv_abertura",
                                   static_cast<ll>(sessao.IdUsuario));
    GravaLog(sql);
    SqlQuery q(conSQLite, sql);
    while (q.Step()) {
        const LinhaSQL l(q);
        abertura.dthr_abert = l.DataHora("data_abertura");
        // The text is made again from the date just read, so the object holds the machine form
        // even where VerificaAbertura stored the back office's text as it came.
        abertura.data_abertura = DataHoraMaquina(abertura.dthr_abert);
        abertura.id_abertura = l.Texto("id_abertura");
        abertura.id_usuario_fk = l.Int32("id_usuario_fk");
        abertura.id_usu_abertura = l.Int32("id_usu_abertura");
        abertura.id_usu_fechamento = l.Int32("id_usu_fechamento");
        abertura.dinheiro_inicial = l.Valor("dinheiro_inicial");
        status = Status::Ok();
    }
    return status;
}

// Builds the closing's JSON, one object per configured payment method with its sales, its TEF
// payments and its phone top-ups. resultado carries the JSON on success and the error text on
// failure, so the Status must be checked before it is used.
Status TCaixaLoja::TotaisFechamento(std::string& resultado, const TSQLRetirada& retirada,
                                    const JsonList<TRetagConfigPagamento>& formas) {
    const std::string id = QuotedStr(retirada.id_abertura_fk);
    std::string objetos;
    try {
        for (const TRetagConfigPagamento& forma : formas) {
            const std::int32_t tpag = forma.cod_tpag_fk;
            // One pass splits the payments of the opening's coupons with status V by their
            // receipt. Payments of 50.00 with no receipt, 30.00 with "POS12" and 20.00 with
            // "000345" give venda 80.00 and tef 20.00. A null receipt makes NOT LIKE null as well,
            // so that payment is not counted twice. The doubled percent sign is for Format and
            // reaches SQLite as one.
            const std::string sqlVendas = Format(
                "SELECT coalesce(sum(CASE WHEN comprovante is null OR comprovante like 'POS%%' THEN valor_parcela "
                "END),0.0) as valor_venda, coalesce(sum(CASE WHEN comprovante not like 'POS%%' THEN valor_parcela "
                "END),0.0) as valor_tef FROM %s WHERE num_cupom_fk IN (SELECT num_cupom FROM %s WHERE "
                "id_abertura_fk = %s AND status = %s) AND cod_tpag_fk = %d",
                "pdv_cupom_pagto", "pdv_cupom_fiscal", id.c_str(), QuotedStr("V").c_str(), tpag);
            GravaLog(sqlVendas);
            Money venda, tef, recebto;
            {
                // The inner block ends the query before the next one is prepared on the same
                // connection.
                SqlQuery q(conSQLite, sqlVendas);
                if (q.Step()) {
                    venda = LinhaSQL(q).Valor("valor_venda");
                    tef = LinhaSQL(q).Valor("valor_tef");
                }
            }
            // Top-ups have a table of their own and are not part of the sales above. Only those
            // with trans_ok = 1 count, under the method that CondicaoModalidade matches to their
            // modality.
            const std::string sqlRecargas = Format(
                "SELECT coalesce(sum(valor_recarga),0.0) as valor_parcela FROM %s WHERE id_abertura_fk = %s "
                "AND trans_ok = 1 AND (mod_sitef/100) %s",
                "pdv_recarga_celular", id.c_str(), CondicaoModalidade(tpag));
            GravaLog(sqlRecargas);
            {
                SqlQuery q(conSQLite, sqlRecargas);
                if (q.Step())
                    recebto = LinhaSQL(q).Valor("valor_parcela");
            }
            // Only the cash method carries the amount withdrawn. For the others the key is absent
            // rather than zero.
            const std::string sangria =
                tpag == 1 ? Format("\"sangria\":%s,", ValorSQL(retirada.sangria_dinheiro).c_str()) : std::string();
            // The comma goes before each object but the first, so no configured method at all
            // still gives valid JSON: {"valores":[]}.
            if (!objetos.empty())
                objetos += ",";
            // The label is encoded as a JSON string: a quote or a backslash
            // in it must not break the closing's text.
            objetos += Format("{\"tpag\":%d,\"descr\":%s,%s\"venda\":%s,\"tef\":%s,\"recebto\":%s}", tpag,
                              JsonQuoted(forma.rotulo).c_str(), sangria.c_str(), ValorSQL(venda).c_str(),
                              ValorSQL(tef).c_str(), ValorSQL(recebto).c_str());
        }
    } catch (const std::exception& e) {
        resultado = e.what();
        return Status::Failure(resultado);
    }
    resultado = "{\"valores\":[" + objetos + "]}";
    return Status::Ok();
}

// Records a cash withdrawal or, with fechamento, the closing of the opening. The values are built
// and parsed before anything is written, and the database is changed in one transaction at the
// end. retirada is filled in along the way, so after a failure it may already hold the new time,
// supervisor and values.
Status TCaixaLoja::RetiradaSangria(const TSessaoPdv& sessao, const JsonList<TRetagConfigPagamento>& formas,
                                   TSQLRetirada& retirada, std::int64_t dataHora, bool fechamento,
                                   TSQLAbertura* aberturaAtual) {
    if (retirada.id_abertura_fk.empty())
        return Status::DataError("ERRO: Abertura inválida");
    std::string valores;
    if (fechamento) {
        // On failure valores holds the error's text instead of JSON, and so goes into the message.
        if (!TotaisFechamento(valores, retirada, formas).ok())
            return Status::Failure("Sangria(): " + valores);
    } else {
        // A plain withdrawal lists cash alone, in the same form that a closing uses, so one parser
        // reads both.
        valores = Format("{\"valores\":[{\"tpag\":1,\"descr\":\"DINHEIRO\",\"sangria\":%s}]}",
                         ValorSQL(retirada.sangria_dinheiro).c_str());
    }
    GravaLog(valores);
    retirada.data_hora = dataHora;
    retirada.eh_fechamento = fechamento;
    retirada.id_supervisor = sessao.IdSupervisor;
    // The text goes through the object's own parser first: one it does not accept ends here with
    // the database untouched. The insert then writes json_sangria from the object and not valores.
    const Status lido = retirada.SetJsonSangria(valores);
    if (!lido.ok())
        return Status::DataError("Sangria(): " + lido.text());
    retirada.json_troco = retirada.JsonTroco();
    const std::string insert = Format(
        "INSERT INTO %s (id_abertura_fk, data_hora, eh_fechamento, id_supervisor, json_valores, sangria_dinheiro, "
        "json_troco) VALUES (%s, %lld, %d, %lld, %s, %s, %s)",
        "pdv_retirada", QuotedStr(retirada.id_abertura_fk).c_str(), static_cast<ll>(retirada.data_hora),
        fechamento ? 1 : 0, static_cast<ll>(retirada.id_supervisor), QuotedStr(retirada.json_sangria).c_str(),
        ValorSQL(retirada.sangria_dinheiro).c_str(), QuotedStr(retirada.json_troco).c_str());
    GravaLog(insert);
    try {
        // The withdrawal row and the closing of the opening stand or fall together. Apart, a
        // failure between them could leave a closing on record while BuscaAberturaAtual still
        // found the opening open.
        SqlTransaction t(conSQLite);
        conSQLite.Exec(insert);
        if (fechamento) {
            // enviada goes back to 0 because the row has just changed, whatever AtualizaAbertura
            // had set there before.
            const std::string update = Format(
                "UPDATE %s SET id_usu_fechamento = %lld, fechada = 1, enviada = 0 WHERE id_abertura = %s",
                "pdv_abertura", static_cast<ll>(retirada.id_supervisor), QuotedStr(retirada.id_abertura_fk).c_str());
            GravaLog(update);
            conSQLite.Exec(update);
        }
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("Sangria(): ") + e.what());
    }
    // Only after the commit, so a closing that failed leaves the current opening in place. A
    // caller with no current opening to clear passes null.
    if (fechamento && aberturaAtual)
        aberturaAtual->Limpa();
    return Status::Ok();
}

void TCaixaLoja::UltimoFechamento(TSQLRetirada& retirada) {
    // An empty id after the call is how the caller knows that there is no closing yet; the other
    // fields keep what they had.
    retirada.id_abertura_fk.clear();
    SqlQuery q(conSQLite,
               Format("SELECT * FROM %s WHERE eh_fechamento ORDER BY data_hora desc LIMIT 1", "pdv_retirada"));
    while (q.Step()) {
        const LinhaSQL l(q);
        retirada.id_abertura_fk = l.Texto("id_abertura_fk");
        retirada.data_hora = l.Int64("data_hora");
        retirada.eh_fechamento = l.Positivo("eh_fechamento");
        retirada.id_supervisor = l.Int32("id_supervisor");
        const Status lido = retirada.SetJsonSangria(l.Texto("json_valores"));
        // The method returns nothing, so a stored text that does not parse is told by an
        // exception. By then retirada already has the new id, time and supervisor.
        if (!lido.ok())
            throw SqlError(lido.text());
        // Set after the JSON is parsed, so the column's amount is the one that stands.
        retirada.sangria_dinheiro = l.Valor("sangria_dinheiro");
    }
}

// Tells whether the same amount was withdrawn from this opening within the last hour, the limit
// included. A different amount does not count. A failed query gives -1 and so false, as if there
// were none.
bool TCaixaLoja::PossuiRetiradaRecente(const std::string& idAbertura, Money valor) {
    // The hour is taken off the DateTime before it becomes digits: in the digits themselves, 3600
    // units are not an hour. The comparison needs data_hora stored in that same form.
    const std::int64_t limite = DateTime::Now().AddSeconds(-3600).ToDigits();
    const std::string sql =
        Format("SELECT count(*) FROM %s WHERE id_abertura_fk = %s AND data_hora >= %lld AND sangria_dinheiro = %s",
               "pdv_retirada", QuotedStr(idAbertura).c_str(), static_cast<ll>(limite), ValorSQL(valor).c_str());
    GravaLog("PossuiRetiradaRecente(): " + sql);
    const std::int64_t n = ConsultaInteiro(sql, -1);
    GravaLog("PossuiRetiradaRecente() contador = " + std::to_string(n));
    return n > 0;
}

Money TCaixaLoja::DinheiroEmCaixa(const TSQLAbertura& abertura) {
    const std::string id = QuotedStr(abertura.id_abertura);
    const Money dinheiro = ConsultaValor(
        Format("SELECT coalesce(sum(valor_parcela),0.0) FROM %s WHERE num_cupom_fk IN (SELECT num_cupom FROM "
               "pdv_cupom_fiscal WHERE status = %s AND id_abertura_fk = %s) AND cod_tpag_fk = 1",
               "pdv_cupom_pagto", QuotedStr("V").c_str(), id.c_str()),
        Money::FromInt(-1));
    GravaLog("Dinheiro Total: " + ValorSQL(dinheiro));
    // eh_fechamento is not tested, so the amount taken out at the closing is subtracted like any
    // other withdrawal.
    const Money retirado =
        ConsultaValor(Format("SELECT coalesce(sum(sangria_dinheiro),0.0) FROM %s WHERE id_abertura_fk = %s",
                             "pdv_retirada", id.c_str()),
                      Money::FromInt(-1));
    GravaLog("Soma Sangrias: " + ValorSQL(retirado));
    return dinheiro - retirado;
}

// Changes enviada alone. Of abertura only the id is used, so other fields changed in the object
// are not saved by this call.
Status TCaixaLoja::AtualizaAbertura(const TSQLAbertura& abertura, std::int32_t enviada) {
    return Escreve(conSQLite, Format("UPDATE %s SET enviada = %d WHERE id_abertura = %s", "pdv_abertura", enviada,
                                     QuotedStr(abertura.id_abertura).c_str()));
}

}  // namespace pdv
