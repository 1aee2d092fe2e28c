#pragma once
// The station's two SQLite databases and the queries every role of the data
// module runs on them (TdtmPdv: the roles together).
//
// Own operations report a Status (Ok, or a code with the message for the
// operator and the log) and never raise, except where said.
// Scalar queries return the caller's default when they yield no row or fail.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/sqlconnection.h"
#include "platform/status.h"
#include "store/comandospreparados.h"

namespace pdv {

// The databases and the queries on them; every role of the data module
// (till, sales, catalogue, fiscal state, local login, maintenance) is built
// on it.
class TBancoLoja {
public:
    TBancoLoja();
    virtual ~TBancoLoja();
    TBancoLoja(const TBancoLoja&) = delete;
    TBancoLoja& operator=(const TBancoLoja&) = delete;

    // Both files in a folder (ending with "/"): the live one named after the
    // running program (NomeBancoLocal), the rebuild one NomeBancoDados.
    // Opens nothing.
    void DefineArquivos(const std::string& pasta);
    void DefineArquivos(const std::string& arquivoLocal, const std::string& arquivoDados);
    // The live database's file name: the executable's file name with its
    // extension replaced by ".db3"; with no argument, the running program's.
    static std::string NomeBancoLocal(const std::string& executavel);
    static std::string NomeBancoLocal();
    // The rebuild database's file name.
    static constexpr char NomeBancoDados[] = "dados.db3";

    // The live database (foreign keys on) and the rebuild database. Both
    // connect on their first use.
    SqlConnection conSQLite;
    SqlConnection cnxDados;

    // Schema version of the live database: read at start-up, then raised by
    // every synchronisation that writes a higher one.
    std::int64_t VersaoSchema = 0;
    // Reads user_version into VersaoSchema (an unreadable value counts as 0).
    std::int64_t LeVersaoSchema();

    // The settings screen's log box; lines also go to the daily log.
    std::function<void(const std::string&)> AdicionaLog;

    // Scalar and list queries on the live database. Every row is read and
    // the last one's first column is returned; NULL reads as 0, the empty
    // text or a zero amount.
    std::int64_t ConsultaInteiro(const std::string& sql, std::int64_t padrao);
    std::string ConsultaTexto(const std::string& sql, const std::string& padrao);
    Money ConsultaValor(const std::string& sql, Money padrao);
    std::int32_t ConsultaInt32(const std::string& sql, std::int32_t padrao);
    // Replaces the list by the first column of every row; the number of
    // lines, or -1 when the query failed (the rows read before stay).
    int ConsultaLista(const std::string& sql, std::vector<std::string>& lista);
    // Each row's first column read as "YYYY-MM-DD HH:NN:SS"; a text that does
    // not parse ends the reading with what was found so far.
    DateTime MaxDataHora(const std::string& sql, DateTime padrao);

    // "PRAGMA name = value;" with no transaction open (one still open is
    // ended by committing it). Ok, or a Failure "<statement> => <message>".
    Status PragmaSet(const std::string& nome, const std::string& valor);
    // The pragma's value as text, or "EXCEPTION: " and the message.
    std::string PragmaGet(const std::string& nome);

    // Statements kept for the live connection's life; its handles map the
    // file into memory up to this many bytes.
    static constexpr std::int64_t kMmapLocal = 256LL * 1024 * 1024;
    ComandosPreparados Comandos{conSQLite, kMmapLocal};

protected:
    void Informa(const std::string& texto, bool tambemNoLog);
};

}  // namespace pdv
