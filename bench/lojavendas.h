#pragma once
// A store of stored sales for the benchmarks of the station's steps (the
// login, the synchronisation): their rows in the bench's database, one in
// a hundred cancelled with its event row, each sale handed over for the
// files a benchmark stores for it; and the synchronisation's cursors at the
// last sale and event, as after a look over everything.

#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/operacoespendentes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pdv::bench {

inline const std::string kCnpjLoja = "11222333000181";

// The access key of the sale of that number.
inline std::string ChaveDaVenda(int numero) { return Format("352603%s65007%.9d1123456780", kCnpjLoja.c_str(), numero); }

// Sales 1 to vendas, porDia a day, in one transaction; arquivos (when
// given) is called for each with its day (0 the first), key and whether it
// was cancelled, and novoDia true for a day's first sale.
inline void GravaVendas(
    SqlConnection& con, int vendas, int porDia,
    const std::function<void(int dia, bool novoDia, const std::string& chave, bool cancelada)>& arquivos) {
    SqlTransaction t(con);
    SqlQuery venda(con,
                   "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, chave_acesso_fk, status, sefaz, enviado) "
                   "VALUES (?, 7, ?, ?, 1, 1)");
    SqlQuery evento(con,
                    "INSERT INTO pdv_cupom_evento (chave_acesso_fk, num_protocolo, tp_evento_fk, nseq_evento, "
                    "cstat_fk, enviado, tpamb) VALUES (?, ?, 110111, 1, 135, 1, 2)");
    for (int numero = 1; numero <= vendas; ++numero) {
        const std::string chave = ChaveDaVenda(numero);
        const bool cancelada = numero % 100 == 0;
        venda.Bind(1, static_cast<std::int64_t>(numero)).Bind(2, chave).Bind(3, cancelada ? "C" : "V");
        venda.Execute();
        venda.Reset();
        if (cancelada) {
            evento.Bind(1, chave).Bind(2, static_cast<std::int64_t>(135260000000000 + numero));
            evento.Execute();
            evento.Reset();
        }
        if (arquivos)
            arquivos((numero - 1) / porDia, (numero - 1) % porDia == 0, chave, cancelada);
    }
    t.Commit();
}

// One more sale's row, authorised ('V').
inline void GravaVendaAutorizada(SqlConnection& con, int numero) {
    con.Exec(
        Format("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, chave_acesso_fk, status, sefaz, enviado) "
               "VALUES (%d, 7, '%s', 'V', 1, 1)",
               numero, ChaveDaVenda(numero).c_str()));
}

// The synchronisation's cursors at the last sale (ate) and the last event,
// in the record of the operations to finish beside the database.
inline void CursoresNoFim(SqlConnection& con, int ate) {
    TOperacoesPendentes registro = TOperacoesPendentes::AoLadoDe(con.Path());
    TCursorVerificacao cupons;
    cupons.ate = ate;
    (void)registro.DefineCursor("cupons", cupons);
    SqlQuery q(
        con, "SELECT rowid, chave_acesso_fk || '/' || num_protocolo FROM pdv_cupom_evento ORDER BY rowid DESC LIMIT 1");
    if (q.Step()) {
        TCursorVerificacao eventos;
        eventos.ate = q.AsInt64(0);
        eventos.marca = q.AsText(1);
        (void)registro.DefineCursor("eventos", eventos);
    }
}

}  // namespace pdv::bench
