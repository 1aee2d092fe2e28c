/*
 * Collects the unsent fiscal events, adds the date, time and till opening of the sale each belongs
 * to, and completes their times with the local UTC offset. The offset is taken when the list is
 * constructed and reused by each load, so a list that outlives an offset change keeps the old one.
 * Registration times carry it with a colon, sale times without.
 */
#include "store/tsqlevento.h"

#include <cstdlib>
#include <ctime>

#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "platform/timezone.h"
#include "store/linhasql.h"

namespace pdv {

// A reused event keeps its enviado, tpamb, id_autoriz, valor_inut and sale data, which are not
// reset here.
void TSQLEvento::Limpa() {
    chave_acesso_fk.clear();
    num_protocolo = 0;
    tp_evento_fk = 0;
    datahora_registro.clear();
    nseq_evento = 0;
    ver_aplic.clear();
    corgao_fk = 0;
    cstat_fk = 0;
    justif = 0;
}

TSQLListaEventos::TSQLListaEventos() {
    ::tzset();
    // The sign is flipped because the helper counts minutes west while FusoMinutos is positive
    // east: 180 west is kept as -180.
    FusoMinutos = -OffsetParaMinutosOeste(GetUTCSistema());
}

std::string TSQLListaEventos::FusoHorario() const {
    // The sign is written separately and the hours come from the absolute value, so -180 gives
    // "-0300" and 0 gives "+0000".
    return Format("%s%.2d00", FusoMinutos < 0 ? "-" : "+", std::abs(FusoMinutos) / 60);
}

// The sale is found through the access key: characters 26 to 34 hold the document number, so
// "000001234" casts to 1234 and matches num_cupom. The outer join keeps an event whose sale row is
// absent.
Status TSQLListaEventos::CarregaPendentes(SqlConnection& con) {
    // One sign for the whole offset: -210 minutes is "-03:30", not "-03:-30".
    const int minutos = std::abs(FusoMinutos);
    const std::string fuso = Format("%s%.2d:%.2d", FusoMinutos < 0 ? "-" : "+", minutos / 60, minutos % 60);
    Clear();
    const Status s =
        LeLinhasSQL(con,
                    "SELECT e.*, id_abertura_fk, data_abertura_fk as data_emissao, hora_emissao FROM pdv_cupom_evento "
                    "e LEFT OUTER JOIN pdv_cupom_fiscal ON (num_cupom = cast(substr(e.chave_acesso_fk,26,9) as "
                    "bigint)) WHERE coalesce(e.enviado,0) = 0 order by datahora_registro",
                    [&](const SqlQuery& q) {
                        const LinhaSQL l(q);
                        TSQLEvento& e = Add();
                        e.chave_acesso_fk = l.Texto("chave_acesso_fk");
                        e.num_protocolo = l.Int64("num_protocolo");
                        e.tp_evento_fk = l.Int32("tp_evento_fk");
                        e.datahora_registro = l.DataHora("datahora_registro").Format("yyyy-mm-dd\"T\"hh:nn:ss") + fuso;
                        e.nseq_evento = l.Int32("nseq_evento");
                        e.ver_aplic = l.Texto("ver_aplic");
                        e.corgao_fk = l.Int32("corgao_fk");
                        e.cstat_fk = l.Int32("cstat_fk");
                        e.justif = l.Int32("justif");
                        e.enviado = l.Positivo("enviado");
                        e.tpamb = l.Int32("tpamb");
                        e.data_emissao = l.DataHora("data_emissao").Format("yyyy-mm-dd");
                        e.hora_emissao = l.Texto("hora_emissao");
                        // Only a complete "hh:nn:ss" is extended, "14:05:09" becoming
                        // "14:05:09-0300"; an empty or differently sized text stays as read, so no
                        // bare offset is sent.
                        if (e.hora_emissao.size() == 8)
                            e.hora_emissao += FusoHorario();
                        e.id_abertura_fk = l.Texto("id_abertura_fk");
                        e.id_autoriz = l.Int64("id_autoriz");
                        e.valor_inut = l.Valor("valor_inut");
                    });
    return s.ok() ? Status::Ok(Format("OK:%d", Count())) : s;
}

}  // namespace pdv
