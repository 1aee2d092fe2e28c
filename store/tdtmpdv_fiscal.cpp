// Fiscal and upload state of the sales: the columns of pdv_cupom_fiscal that
// follow a sale through SEFAZ and the uploads.

#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/escrita.h"
#include "store/linhasql.h"
#include "store/tdtmpdv.h"

namespace pdv {

// Sets the upload flag and, when sefaz is true, marks the sale as known to SEFAZ in the same
// statement. Passing false leaves the sefaz column as it was; only LimpaSefaz sets it back to 0.
Status TFiscalLoja::AtualizaCupomEnviado(std::int32_t numCupom, std::int32_t enviado, bool sefaz) {
    // This text is built apart from the bound statements below, so a change to either must be made
    // in both.
    GravaLog(Format("UPDATE %s SET enviado = %d %s WHERE num_cupom = %d", "pdv_cupom_fiscal", enviado,
                    sefaz ? ", sefaz = 1" : "", numCupom));
    try {
        SqlTransaction t(conSQLite);
        if (sefaz)
            Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET enviado = ?, sefaz = 1 WHERE num_cupom = ?", enviado,
                             numCupom);
        else
            Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET enviado = ? WHERE num_cupom = ?", enviado, numCupom);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

// Makes CupomNaSefaz answer false again. The key, status and enviado stay as they are.
Status TFiscalLoja::LimpaSefaz(std::int32_t numCupom) {
    return Escreve(conSQLite, Format("UPDATE %s SET sefaz = 0 WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom));
}

// Gives the sale another key, sets its status to V and returns enviado to 0, all in one statement,
// so no reader sees the new key with the old upload state. The sefaz column is not touched.
Status TFiscalLoja::AtualizaCupomDuplicidade(std::int32_t numCupom, const std::string& chave) {
    return Escreve(conSQLite,
                   Format("UPDATE %s SET chave_acesso_fk = %s, status = %s, enviado = 0 WHERE num_cupom = %d",
                          "pdv_cupom_fiscal", QuotedStr(chave).c_str(), QuotedStr("V").c_str(), numCupom));
}

// Writes null rather than an empty text; CupomGravado turns it into an empty key when reading.
Status TFiscalLoja::LimpaChave(std::int32_t numCupom) {
    return Escreve(conSQLite,
                   Format("UPDATE %s SET chave_acesso_fk = null WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom));
}

// Changes the key alone; unlike AtualizaCupomDuplicidade, it leaves status and enviado as they
// were.
Status TFiscalLoja::GravaChaveEnvio(std::int32_t numCupom, const std::string& chave) {
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET chave_acesso_fk = ? WHERE num_cupom = ?", chave,
                         numCupom);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

// Counts one more attempt and keeps its message, then reads the new count back after the commit. A
// null counter is taken as 0, so the first attempt gives 1. The result is 0 when the update
// failed, and -1 is the fallback when the count cannot be read back.
std::int32_t TFiscalLoja::IncrementaTentativas(std::int32_t numCupom, const std::string& mensagem,
                                               const std::string& dataHora) {
    try {
        SqlTransaction t(conSQLite);
        // Without a time, dthr_ultima is left out of the statement, so the time of the earlier
        // attempt survives.
        if (dataHora.empty())
            Comandos.Executa(nullptr,
                             "UPDATE pdv_cupom_fiscal SET tentativas = coalesce(tentativas,0)+1, mensagem = ? "
                             "WHERE num_cupom = ?",
                             mensagem, numCupom);
        else
            Comandos.Executa(nullptr,
                             "UPDATE pdv_cupom_fiscal SET tentativas = coalesce(tentativas,0)+1, mensagem = ?, "
                             "dthr_ultima = ? WHERE num_cupom = ?",
                             mensagem, dataHora, numCupom);
        t.Commit();
    } catch (const std::exception&) {
        return 0;
    }
    return TentativasCupom(numCupom);
}

// Gives -1 when no sale has the key, so callers must test the result before using it as a sale
// number.
std::int64_t TFiscalLoja::NumeroCupomPelaChave(const std::string& chave) {
    return ConsultaInteiro(
        Format("SELECT num_cupom FROM %s WHERE chave_acesso_fk = %s", "pdv_cupom_fiscal", QuotedStr(chave).c_str()),
        -1);
}

std::int32_t TFiscalLoja::TentativasCupom(std::int32_t numCupom) {
    return static_cast<std::int32_t>(
        Comandos.InteiroOu(-1, "SELECT tentativas FROM pdv_cupom_fiscal WHERE num_cupom = ?", numCupom));
}

std::string TFiscalLoja::ChaveCupom(std::int32_t numCupom) {
    return ConsultaTexto(Format("SELECT chave_acesso_fk FROM %s WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom),
                         "");
}

// The fallback of -1 also gives false, so a sale that was not found looks the same as one not at
// SEFAZ. CupomGravado tells the two apart through lido.
bool TFiscalLoja::CupomNaSefaz(std::int32_t numCupom) {
    return ConsultaInt32(Format("SELECT sefaz FROM %s WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom), -1) > 0;
}

// Counts sales with status V still to be uploaded whose access key marks offline contingency: in
// the 44-digit key, position 35 is the emission type and 9 means offline. substr counts from 1. A
// null enviado counts as pending, and -1 rather than 0 is the fallback, so it cannot be taken for
// an empty queue.
std::int32_t TFiscalLoja::ContaCuponsContingencia() {
    return ConsultaInt32(
        "SELECT count(*) FROM pdv_cupom_fiscal WHERE status = 'V' AND coalesce(enviado, 0) = 0 "
        "AND length(chave_acesso_fk) = 44 AND substr(chave_acesso_fk, 35, 1) = '9'",
        -1);
}

// With no row the result stays a default DateTime, which callers must be ready to receive.
DateTime TFiscalLoja::UltimaTentativa(std::int32_t numCupom) {
    SqlQuery q(conSQLite, Format("SELECT dthr_ultima FROM %s WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom));
    DateTime resultado;
    while (q.Step())
        resultado = LinhaSQL(q).DataHora("dthr_ultima");
    return resultado;
}

std::string TFiscalLoja::StatusCupom(std::int32_t numCupom) {
    return ConsultaTexto(Format("SELECT status FROM %s WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom), "");
}

std::string TFiscalLoja::MensagemCupom(std::int32_t numCupom) {
    return ConsultaTexto(Format("SELECT mensagem FROM %s WHERE num_cupom = %d", "pdv_cupom_fiscal", numCupom), "");
}

// Reads status, key and SEFAZ flag in one query, so the three belong to the same moment. An error
// is logged, not thrown, and leaves lido false, as does a missing sale; check lido before trusting
// the other fields.
TFiscalLoja::TCupomGravado TFiscalLoja::CupomGravado(std::int32_t numCupom) {
    TCupomGravado r;
    try {
        // This ends a transaction open on the shared connection, so the method must not be called
        // between the start of a SqlTransaction and its Commit.
        conSQLite.EndTransaction();
        SqlQuery q(conSQLite,
                   "SELECT coalesce(status, ''), coalesce(chave_acesso_fk, ''), coalesce(sefaz, 0) FROM "
                   "pdv_cupom_fiscal WHERE num_cupom = ?");
        q.Bind(1, static_cast<std::int64_t>(numCupom));
        if (q.Step()) {
            r.lido = true;
            r.status = q.AsText(0);
            r.chave = q.AsText(1);
            r.sefaz = q.AsInt64(2) > 0;
        }
    } catch (const std::exception& e) {
        GravaLog(Format("CupomGravado(%d): ", numCupom) + e.what());
    }
    return r;
}

}  // namespace pdv
