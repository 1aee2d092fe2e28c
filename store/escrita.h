#pragma once
// How the data module writes one statement: any transaction still open on
// the connection is ended (rolled back), one is started, the statement runs
// and it is committed. A failing statement commits nothing and becomes a
// Failure with the prefix and the engine's message.
#include <exception>
#include <string>
#include <string_view>

#include "platform/sqlconnection.h"
#include "platform/status.h"

namespace pdv {

inline Status Escreve(SqlConnection& con, const std::string& sql, std::string_view prefixo = {}) {
    try {
        SqlTransaction t(con);
        con.Exec(sql);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string(prefixo) + e.what());
    }
    return Status::Ok();
}

}  // namespace pdv
