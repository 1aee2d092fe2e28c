/*
 * Turns stored withdrawal rows into records whose JSON texts and objects agree. Each setter
 * decodes the stored text into its object through LeSubobjeto and then writes the text anew from
 * that object, and Json() repeats that writing on a copy before the upload. Carrega runs both
 * setters for each row and gives up at the first one that fails.
 */
#include "store/tsqlretirada.h"

#include <exception>

#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

namespace {

// Reads a JSON text into a sub-object; a blank text (a row stored without
// this object) reads as nothing. One that cannot be read is said in the
// operator's words, the reader's (the parser's) in the log.
template <class R>
Status LeSubobjeto(std::string_view texto, R& objeto) {
    if (Trim(texto).empty())
        return Status::Ok();
    const Status lido = DecodeJson(SanitizeUtf8(texto), objeto);
    if (lido.ok())
        return lido;
    GravaLog("Retirada: " + lido.text());
    // Keeps the reader's code and changes only the text, so a caller can still tell the kind of
    // error.
    return {lido.code(), "Valores de uma retirada danificados no banco de dados local: chame o suporte"};
}

}  // namespace

// After a blank text the object is encoded as it stands, so json_sangria is filled even for a row
// stored without one.
Status TSQLRetirada::SetJsonSangria(std::string_view texto) {
    Status s = LeSubobjeto(texto, sangria);
    if (s.ok())
        json_sangria = JsonSangria();
    return s;
}

Status TSQLRetirada::SetJsonTroco(std::string_view texto) {
    Status s = LeSubobjeto(texto, numerario);
    if (s.ok())
        json_troco = JsonTroco();
    return s;
}

std::string TSQLRetirada::Json() const {
    // Works on a copy, as the method is const and the texts of this record stay as they were.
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
            Status lido = r.SetJsonSangria(l.Texto("json_valores"));
            // The list is not cleared on this exit: it still holds the rows added so far, the last
            // one only partly filled.
            if (!lido.ok())
                return lido;
            r.sangria_dinheiro = l.Valor("sangria_dinheiro");
            lido = r.SetJsonTroco(l.Texto("json_troco"));
            if (!lido.ok())
                return lido;
        }
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok(Format("OK:%d", Count()));
}

}  // namespace pdv
