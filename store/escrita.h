#pragma once
// How the data module writes: any transaction still open on the connection is
// ended (rolled back), one is started, the statements run in order and it is
// committed. A failing statement raises SqlError and nothing is committed.
#include <initializer_list>
#include <string>

#include "platform/sqlconnection.h"

namespace pdv {

inline void ExecutaEscrita(SqlConnection& con, std::initializer_list<std::string> comandos) {
    SqlTransaction t(con);
    for (const auto& sql : comandos)
        con.Exec(sql);
    t.Commit();
}

}  // namespace pdv
