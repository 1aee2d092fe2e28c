#include "store/tsqlretirada.h"

#include <exception>

#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

std::string TSQLRetirada::SetJsonSangria(std::string_view texto) {
    // A blank column (a row stored without this object) reads as nothing.
    const std::string r = Trim(texto).empty() ? std::string("OK") : DecodeJson(SanitizeUtf8(texto), sangria);
    if (r == "OK")
        json_sangria = JsonSangria();
    return r;
}

std::string TSQLRetirada::SetJsonTroco(std::string_view texto) {
    // A blank column (a row stored without this object) reads as nothing.
    const std::string r = Trim(texto).empty() ? std::string("OK") : DecodeJson(SanitizeUtf8(texto), numerario);
    if (r == "OK")
        json_troco = JsonTroco();
    return r;
}

std::string TSQLRetirada::Json() const {
    TSQLRetirada copia = *this;
    copia.json_sangria = JsonSangria();
    copia.json_troco = JsonTroco();
    return EncodeJson(copia);
}

Status TSQLListaRetiradas::Carrega(SqlConnection& con, const std::string& idAbertura) {
    Clear();
    try {
        SqlQuery q(con, Format("SELECT * from %s WHERE id_abertura_fk = %s ORDER BY data_hora", "pdv_retirada",
                               QuotedStr(idAbertura).c_str()));
        while (q.Step()) {
            const LinhaSQL l(q);
            TSQLRetirada& r = Add();
            r.id_abertura_fk = l.Texto("id_abertura_fk");
            r.data_hora = l.Int64("data_hora");
            r.eh_fechamento = l.Positivo("eh_fechamento");
            r.id_supervisor = l.Int32("id_supervisor");
            std::string erro = r.SetJsonSangria(l.Texto("json_valores"));
            if (erro != "OK")
                return Status::DataError(erro);
            r.sangria_dinheiro = l.Valor("sangria_dinheiro");
            erro = r.SetJsonTroco(l.Texto("json_troco"));
            if (erro != "OK")
                return Status::DataError(erro);
        }
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok(Format("OK:%d", Count()));
}

}  // namespace pdv
