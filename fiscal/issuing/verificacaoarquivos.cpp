// The look for missing proofs over the sales and events of the station.

#include "fiscal/issuing/verificacaoarquivos.h"

#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace pdv {

namespace {

bool Tem(const std::string& texto, const char* trecho) { return texto.find(trecho) != std::string::npos; }

// A voiding's row is stored under a key ending in ten zeros (no cNF, no
// check digit), which no document's key has.
bool ChaveDeInutilizacao(const std::string& chave) { return chave.size() == 44 && EndsWith(chave, "0000000000"); }

constexpr const char* kCursorCupons = "cupons";
constexpr const char* kCursorEventos = "eventos";

}  // namespace

Status TVerificacaoArquivos::ConcluiOperacoesPendentes() {
    if (!eventos_.Fontes().dm)
        return Status::Ok();
    const TEventosNFCe::TRegistroMantido mantido(eventos_);
    Status resultado = eventos_.ConcluiOperacoesPendentes();
    Status arquivos;
    try {
        arquivos = ConcluiArquivosFaltantes();
    } catch (const std::exception& e) {
        arquivos = Status::Failure(std::string("ERRO: ") + e.what());
    }
    GravaLog("ConcluiArquivosFaltantes() = " + arquivos.text());
    if (!arquivos.ok())
        resultado = arquivos;
    return resultado;
}

Status TVerificacaoArquivos::ConcluiArquivosFaltantes() {
    if (!eventos_.Fontes().dm)
        return Status::Ok();
    TOperacoesPendentes registro = eventos_.Registro();
    consultas_ = 0;
    const Status cupons = VerificaCupons(registro);
    GravaLog("VerificaCupons() = " + cupons.text());
    if (cupons.code() == Outcome::Offline)
        return cupons;
    const Status eventos = VerificaEventos(registro);
    GravaLog("VerificaEventos() = " + eventos.text());
    return !eventos.ok() ? eventos : cupons;
}

bool TVerificacaoArquivos::Pergunta() {
    if (consultas_ >= kMaximoConsultas)
        return false;
    ++consultas_;
    return true;
}

namespace {

// How one row of a look for missing files ended.
enum class TVisto {
    Sim,  // seen with its proof (or with nothing to prove)
    Aguarda,  // not finished yet, or its proof still missing: looked at again
    Para,  // the look ends here (SEFAZ out of reach, or asked enough)
};

// A row of a look: its number (a sale's, an event's rowid) and what
// identifies it.
struct TLinhaVerificacao {
    std::int64_t id = 0;
    std::string marca;
};

// One look over the rows a cursor of the record names (selecao: the
// columns and table, campo: the rows' number; le reads a query's rows):
// those it left waiting, then those past it (a window), each looked at by
// confere. The cursor passes every row of the window looked at; those not
// seen with their proof wait (so a row that never finishes does not hold
// the rest). Where the row the cursor names no longer holds what it did (a
// rebuild copies the rows anew), every row is looked at again. Ok, with
// the count; the cursor's own failures are only logged.
template <class Item, class Le, class Confere>
Status Percorre(SqlConnection& con, TOperacoesPendentes& registro, const char* nome, const char* rotulo,
                const std::string& selecao, const std::string& campo, Le le, Confere confere) {
    TCursorVerificacao cursor;
    if (const Status s = registro.Cursor(nome, cursor); !s.ok())
        return s;
    std::vector<Item> aguardando, janela;
    {
        SqlQuery q(con, selecao + " WHERE " + campo + " = ?");
        for (const std::int64_t id : cursor.aguardando) {
            q.Bind(1, id);
            le(q, aguardando);
            q.Reset();
        }
        if (cursor.ate > 0 && !cursor.marca.empty()) {
            std::vector<Item> marcada;
            q.Bind(1, cursor.ate);
            le(q, marcada);
            if (marcada.empty() || marcada[0].marca != cursor.marca) {
                GravaLog(std::string("Cursor da verificação recomeçado: ") + nome);
                cursor.ate = 0;
            }
        }
    }
    {
        SqlQuery q(con, selecao + " WHERE " + campo + " > ? ORDER BY " + campo + " LIMIT ?");
        q.Bind(1, cursor.ate).Bind(2, TVerificacaoArquivos::kJanela);
        le(q, janela);
    }
    TCursorVerificacao novo;
    novo.ate = cursor.ate;
    novo.marca = cursor.marca;
    bool para = false;
    int vistos = 0;
    for (const Item& item : aguardando) {
        const TVisto v = para ? TVisto::Para : confere(item);
        para = para || v == TVisto::Para;
        if (v != TVisto::Sim)
            novo.aguardando.push_back(item.id);
        else
            ++vistos;
    }
    for (const Item& item : janela) {
        const TVisto v = para ? TVisto::Para : confere(item);
        if (v == TVisto::Para) {
            para = true;
            break;
        }
        novo.ate = item.id;
        novo.marca = item.marca;
        if (v == TVisto::Aguarda)
            novo.aguardando.push_back(item.id);
        else
            ++vistos;
    }
    if (novo.ate != cursor.ate || novo.marca != cursor.marca || novo.aguardando != cursor.aguardando) {
        if (const Status s = registro.DefineCursor(nome, novo); !s.ok())
            GravaLog(std::string("Cursor da verificação não gravado: ") + s.text());
    }
    return Status::Ok(Format("%d %s, %d aguardando", vistos, rotulo, static_cast<int>(novo.aguardando.size())));
}

}  // namespace

Status TVerificacaoArquivos::VerificaCupons(TOperacoesPendentes& registro) {
    TFiscalLoja& dm = *eventos_.Fontes().dm;
    struct Cupom : TLinhaVerificacao {
        std::string chave, status;
        bool sefaz = false, evento = false;
    };
    const char* kColunas =
        "SELECT f.num_cupom, coalesce(f.chave_acesso_fk, ''), coalesce(f.status, ''), coalesce(f.sefaz, 0), EXISTS "
        "(SELECT 1 FROM pdv_cupom_evento e WHERE e.chave_acesso_fk = f.chave_acesso_fk AND e.tp_evento_fk IN (110111, "
        "110112) AND e.cstat_fk IN (135, 155)) FROM pdv_cupom_fiscal f";
    const auto Le = [](SqlQuery& q, std::vector<Cupom>& lista) {
        while (q.Step()) {
            Cupom& c = lista.emplace_back();
            c.id = q.AsInt64(0);
            c.chave = q.AsText(1);
            c.status = q.AsText(2);
            c.sefaz = q.AsInt64(3) != 0;
            c.evento = q.AsInt64(4) != 0;
        }
    };
    Status resultado;
    // The stored document of the sale's key, read; none when not stored.
    const auto Documento = [&](const Cupom& c, std::string& arquivo) -> std::optional<std::string> {
        const int n = eventos_.LocalizaXMLPorNumero(
            Format("*%s-nfe.xml", c.chave.c_str()),
            TEventosNFCe::NumeroDoDocumento(static_cast<std::int32_t>(c.id), c.chave), arquivo);
        return n > 0 ? ReadFileText(arquivo) : std::nullopt;
    };
    const auto Confere = [&](const Cupom& c) {
        const bool chave = c.chave.size() == 44 && !ChaveDeInutilizacao(c.chave);
        if (chave && c.sefaz) {
            // Authorised: its stored document holds SEFAZ's protocol.
            std::string arquivo;
            const std::optional<std::string> texto = Documento(c, arquivo);
            if (!texto) {
                GravaLog(Format("Venda %lld autorizada sem o documento guardado (%s): nada a completar",
                                static_cast<long long>(c.id), c.chave.c_str()));
            } else if (!Tem(*texto, "<protNFe")) {
                if (!Pergunta())
                    return TVisto::Para;
                const Status s = eventos_.ConcluiDocumento(arquivo, c.chave);
                GravaLog(
                    Format("Venda %lld sem o protocolo no XML: %s", static_cast<long long>(c.id), s.text().c_str()));
                if (!s.ok()) {
                    resultado = s;
                    return s.code() == Outcome::Offline ? TVisto::Para : TVisto::Aguarda;
                }
            }
            // Cancelled (the checkout's 'X' too) without its event row:
            // the event SEFAZ holds stored with its file.
            if ((c.status == "C" || c.status == "X") && !c.evento) {
                if (!Pergunta())
                    return TVisto::Para;
                const Status s = eventos_.CancelamentoNaSefaz(c.chave, 0, 0);
                GravaLog(
                    Format("Venda %lld cancelada sem o evento: %s", static_cast<long long>(c.id), s.text().c_str()));
                // Refused: SEFAZ holds no cancellation of it; nothing to store.
                if (!s.ok() && s.code() != Outcome::Refused) {
                    resultado = s;
                    return s.code() == Outcome::Offline ? TVisto::Para : TVisto::Aguarda;
                }
            }
            return TVisto::Sim;
        }
        // A number voided or to be voided ('C' or 'X' without an
        // authorised document) has its proof in its voiding's row.
        if (c.status == "C" || c.status == "X")
            return TVisto::Sim;
        // Not finished yet (open, off line, not sent, not issued): its
        // proof is looked for once it is. An on-line document the row names
        // may have reached SEFAZ (the row names it just before the send)
        // and the issuing stopped after SEFAZ's answer (the disk full for
        // the sale's own row): its protocol is asked for, so the document
        // stored proves what SEFAZ holds.
        if (chave && c.chave[34] == '1') {
            std::string arquivo;
            const std::optional<std::string> texto = Documento(c, arquivo);
            if (texto && !Tem(*texto, "<protNFe")) {
                if (!Pergunta())
                    return TVisto::Para;
                const Status s = eventos_.ConcluiDocumento(arquivo, c.chave);
                GravaLog(Format("Venda %lld com envio sem resposta registrada: %s", static_cast<long long>(c.id),
                                s.text().c_str()));
                if (s.code() == Outcome::Offline) {
                    resultado = s;
                    return TVisto::Para;
                }
            }
        }
        return TVisto::Aguarda;
    };
    const Status s = Percorre<Cupom>(dm.conSQLite, registro, kCursorCupons, "vendas verificadas", kColunas,
                                     "f.num_cupom", Le, Confere);
    return resultado.ok() ? s : resultado;
}

Status TVerificacaoArquivos::VerificaEventos(TOperacoesPendentes& registro) {
    TFiscalLoja& dm = *eventos_.Fontes().dm;
    struct Evento : TLinhaVerificacao {
        std::string chave;
        std::int64_t tipo = 0, sequencia = 0, cStat = 0, justif = 0, ambiente = 2;
        double valor = 0;
    };
    const char* kColunas =
        "SELECT rowid, chave_acesso_fk || '/' || num_protocolo, chave_acesso_fk, tp_evento_fk, coalesce(nseq_evento, "
        "1), cstat_fk, coalesce(justif, 0), coalesce(tpamb, 2), coalesce(valor_inut, 0) FROM pdv_cupom_evento";
    const auto Le = [](SqlQuery& q, std::vector<Evento>& lista) {
        while (q.Step())
            lista.push_back({{q.AsInt64(0), q.AsText(1)},
                             q.AsText(2),
                             q.AsInt64(3),
                             q.AsInt64(4),
                             q.AsInt64(5),
                             q.AsInt64(6),
                             q.AsInt64(7),
                             q.AsDouble(8)});
    };
    Status resultado;
    const auto Confere = [&](const Evento& e) {
        const bool concedido = e.cStat == 135 || e.cStat == 155 || e.cStat == 102 || e.cStat == 563;
        if (concedido && ChaveDeInutilizacao(e.chave)) {
            // A voiding: its ProcInutNFe file, or SEFAZ asked again.
            const std::int32_t serie = StrToIntDef(e.chave.substr(22, 3), 0);
            const std::int32_t numero = StrToIntDef(e.chave.substr(25, 9), 0);
            if (!eventos_.ArquivoDaInutilizacao(serie, numero).empty())
                return TVisto::Sim;
            if (!Pergunta())
                return TVisto::Para;
            const TInutilizacaoPendente p{.chave = e.chave,
                                          .numero = numero,
                                          .serie = serie,
                                          .ano = 2000 + StrToIntDef(e.chave.substr(2, 2), 0),
                                          .motivo = static_cast<std::int32_t>(e.justif),
                                          .justificativa = eventos_.Justificativa(static_cast<std::int32_t>(e.justif)),
                                          .ambiente = static_cast<std::int32_t>(e.ambiente),
                                          .valor = Money::FromDouble(e.valor).raw(),
                                          .dataHora = DateTime::Now()};
            TSQLCupom cupom;
            cupom.num_cupom = numero;
            bool manter = false;
            const Status s = eventos_.EnviaInutilizacao(p, cupom, manter);
            GravaLog(Format("Inutilização %d sem o arquivo da resposta: %s", numero, s.text().c_str()));
            if (s.code() == Outcome::Offline) {
                resultado = s;
                return TVisto::Para;
            }
            if (!eventos_.ArquivoDaInutilizacao(serie, numero).empty())
                return TVisto::Sim;
            resultado = s.ok() ? Status::Failure("Arquivo da inutilização ainda não gravado") : s;
            return TVisto::Aguarda;
        }
        if (concedido && (e.tipo == 110111 || e.tipo == 110112) && e.chave.size() == 44) {
            // A cancellation: its procEventoNFe file, or SEFAZ's own event.
            const std::string nome = NomeArquivoEvento(e.tipo, e.chave, e.sequencia);
            if (!eventos_.ArquivoGuardado(nome).empty())
                return TVisto::Sim;
            if (!Pergunta())
                return TVisto::Para;
            const Status s = eventos_.CancelamentoNaSefaz(e.chave, static_cast<std::int32_t>(e.justif), 0);
            GravaLog(Format("Cancelamento de %s sem o arquivo do evento: %s", e.chave.c_str(), s.text().c_str()));
            if (s.code() == Outcome::Offline) {
                resultado = s;
                return TVisto::Para;
            }
            if (!eventos_.ArquivoGuardado(nome).empty())
                return TVisto::Sim;
            resultado = s.ok() ? Status::Failure("Arquivo do evento ainda não gravado: " + e.chave) : s;
            return TVisto::Aguarda;
        }
        return TVisto::Sim;
    };
    const Status s =
        Percorre<Evento>(dm.conSQLite, registro, kCursorEventos, "eventos verificados", kColunas, "rowid", Le, Confere);
    return resultado.ok() ? s : resultado;
}

}  // namespace pdv
