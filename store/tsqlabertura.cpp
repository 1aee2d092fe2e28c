#include "store/tsqlabertura.h"

#include <exception>

#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

void TSQLAbertura::Limpa() {
    dthr_abert = DateTime();
    data_abertura.clear();
    id_abertura.clear();
    dinheiro_inicial = Money();
    id_usuario_fk = -1;
    id_usu_abertura = -1;
    id_usu_fechamento = -1;
}

void TSQLAbertura::CarregaRegistro(const SqlQuery& q) {
    const LinhaSQL l(q);
    dthr_abert = l.DataHora("data_abertura");
    data_abertura = DataHoraMaquina(dthr_abert);
    id_abertura = l.Texto("id_abertura");
    num_pdv = l.Int32("num_pdv");
    id_usuario_fk = l.Int32("id_usuario_fk");
    id_usu_abertura = l.Int32("id_usu_abertura");
    id_usu_fechamento = l.Int32("id_usu_fechamento");
    dinheiro_inicial = l.Valor("dinheiro_inicial");
    fechada = l.Positivo("fechada");
    enviada = l.Positivo("enviada");
}

Status TSQLAbertura::Carrega(SqlConnection& con, const std::string& id) {
    Limpa();
    try {
        SqlQuery q(con, Format("SELECT * FROM %s WHERE id_abertura = %s", "pdv_abertura", QuotedStr(id).c_str()));
        while (q.Step())
            CarregaRegistro(q);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

Status TSQLListaAberturas::CarregaPendentes(SqlConnection& con, std::int32_t limite) {
    Clear();
    try {
        SqlQuery q(con, Format("SELECT * FROM %s WHERE coalesce(enviada,0) = 0 ORDER BY data_abertura, id_abertura "
                               "LIMIT %d",
                               "pdv_abertura", limite));
        while (q.Step())
            Add().CarregaRegistro(q);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok(Format("OK:%d", Count()));
}

}  // namespace pdv
