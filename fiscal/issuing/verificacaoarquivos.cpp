// The look for missing proofs over the sales and events of the station.

#include "fiscal/issuing/verificacaoarquivos.h"

#include "fiscal/issuing/eventossefaz.h"
#include "fiscal/issuing/temtrecho.h"
#include "platform/datetime.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/money.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace pdv {

namespace {

// A voiding's row is stored under a key ending in ten zeros (no cNF, no
// check digit), which no document's key has.
bool ChaveDeInutilizacao(const std::string& chave) { return chave.size() == 44 && EndsWith(chave, "0000000000"); }

constexpr const char* kCursorCupons = "cupons";
constexpr const char* kCursorEventos = "eventos";

// Two results in one: the failures' texts joined, the code of the later
// one; when neither failed, both remarks after one "OK".
Status Junta(const Status& a, const Status& b) {
    if (a.ok() != b.ok())
        return a.ok() ? b : a;
    if (!a.ok())
        return {b.code(), a.text() + "; " + b.text()};
    std::string texto = "OK";
    for (const Status* s : {&a, &b}) {
        const std::string resto = StartsWith(s->text(), "OK: ") ? s->text().substr(4)
                                  : s->text() == "OK"           ? std::string()
                                                                : s->text();
        if (!resto.empty())
            texto += (texto == "OK" ? ": " : "; ") + resto;
    }
    return Status::Ok(texto);
}

// A database read whole that has no sales table (a database that cannot be
// read is told by the look itself, as before).
bool SemTabelaDeVendas(SqlConnection& con) {
    try {
        return !ExisteNoEsquema(con, "table", "pdv_cupom_fiscal");
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

Status TVerificacaoArquivos::ConcluiOperacoesEArquivosFaltantes() {
    if (!eventos_.Loja())
        return Status::Ok();
    // A new till's database has no sales table until its first rebuild (the
    // login's synchronisation): nothing was sold there, so nothing is left
    // to finish; the synchronisation looks again once it has rebuilt it.
    if (SemTabelaDeVendas(eventos_.Loja()->conSQLite))
        return Status::Ok("OK: banco de dados local ainda sem vendas, nada a concluir");
    const IEventosVerificacao::TRegistroMantido mantido(eventos_);
    const Status registradas = eventos_.ConcluiOperacoesRegistradas();
    GravaLog("ConcluiOperacoesRegistradas() = " + registradas.text());
    Status arquivos;
    try {
        arquivos = ConcluiArquivosFaltantes();
    } catch (const std::exception& e) {
        arquivos = Status::Failure(std::string("ERRO: ") + e.what());
    }
    GravaLog("ConcluiArquivosFaltantes() = " + arquivos.text());
    return Junta(registradas, arquivos);
}

Status TVerificacaoArquivos::ConcluiArquivosFaltantes() {
    if (!eventos_.Loja())
        return Status::Ok();
    TOperacoesPendentes registro = eventos_.Registro();
    consultas_ = 0;
    const Status cupons = VerificaCupons(registro);
    GravaLog("VerificaCupons() = " + cupons.text());
    // Only SEFAZ out of reach ends the look before the events.
    if (cupons.offline())
        return cupons;
    const Status eventos = VerificaEventos(registro);
    GravaLog("VerificaEventos() = " + eventos.text());
    return Junta(cupons, eventos);
}

std::optional<Status> TVerificacaoArquivos::Pergunta(const std::function<Status()>& pergunta) {
    if (consultas_ >= kMaximoConsultas)
        return std::nullopt;
    // Counted before it goes (a question that raises counts too).
    ++consultas_;
    Status s = pergunta();
    if (s.code() == Outcome::DataError)
        --consultas_;
    return s;
}

namespace {

// How one row of a look for missing files ended.
enum class TVisto {
    Sim,  // seen with its proof (or with nothing to prove)
    Aguarda,  // not finished yet: its proof is looked for once it is
    Falta,  // its proof still missing (the cause in the log): looked at again
    Para,  // the look ends here (SEFAZ out of reach, or asked enough)
};

// What one look over a cursor's rows saw.
struct TOlhar {
    int vistos = 0;  // seen with their proof
    int aguardando = 0;  // not finished yet, or left for the next look
    int faltando = 0;  // still without their proof
    Status falta;  // why the last of those is
    std::optional<Status> sefaz;  // SEFAZ out of reach: where the look stopped
    // A row left without its proof for the cause s (what the events
    // answered), or SEFAZ out of reach: how the row ends.
    TVisto Falhou(const Status& s) {
        if (s.offline()) {
            sefaz = s;
            return TVisto::Para;
        }
        falta = s;
        return TVisto::Falta;
    }
    // What the look reports of itens ("venda", "vendas"...): the proofs
    // still missing with the last cause, and SEFAZ out of reach (its code);
    // Ok when neither.
    Status Relato(const char* item, const char* itens) const {
        const Status faltam = faltando > 0 ? Status(falta.ok() ? Outcome::Failure : falta.code(),
                                                    Format("%d %s sem a prova guardada: %s", faltando,
                                                           faltando == 1 ? item : itens, falta.text().c_str()))
                                           : Status::Ok(Format("OK: %d %s com a prova, %d aguardando", vistos,
                                                               vistos == 1 ? item : itens, aguardando));
        return sefaz ? Junta(faltam, *sefaz) : faltam;
    }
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
// confere, which tells olhar the cause of a row left without its proof. The
// cursor passes every row of the window looked at; those not seen with
// their proof wait (so a row that never finishes does not hold the rest). A
// row whose look raised waits too, the look going on. Where the row the
// cursor names no longer holds what it did (a rebuild copies the rows
// anew), every row is looked at again. The cursor's own failures are only
// logged; one that cannot be read is returned.
template <class Item, class Le, class Confere>
Status Percorre(SqlConnection& con, TOperacoesPendentes& registro, const char* nome, const std::string& selecao,
                const std::string& campo, Le le, Confere confere, TOlhar& olhar) {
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
    const auto Olha = [&](const Item& item) {
        try {
            return confere(item);
        } catch (const std::exception& e) {
            GravaLog(
                Format("Verificação de %s %lld interrompida: %s", nome, static_cast<long long>(item.id), e.what()));
            return olhar.Falhou(Status::Failure(std::string("ERRO: ") + e.what()));
        }
    };
    // A row not seen with its proof waits in the cursor, counted by why.
    TCursorVerificacao novo;
    novo.ate = cursor.ate;
    novo.marca = cursor.marca;
    const auto Conta = [&](const Item& item, TVisto v) {
        if (v == TVisto::Sim) {
            ++olhar.vistos;
            return;
        }
        novo.aguardando.push_back(item.id);
        ++(v == TVisto::Falta ? olhar.faltando : olhar.aguardando);
    };
    bool para = false;
    for (const Item& item : aguardando) {
        const TVisto v = para ? TVisto::Para : Olha(item);
        para = para || v == TVisto::Para;
        Conta(item, v);
    }
    for (const Item& item : janela) {
        const TVisto v = para ? TVisto::Para : Olha(item);
        if (v == TVisto::Para)
            break;
        novo.ate = item.id;
        novo.marca = item.marca;
        Conta(item, v);
    }
    if (novo.ate != cursor.ate || novo.marca != cursor.marca || novo.aguardando != cursor.aguardando) {
        // Not forced to the disk (TOperacoesPendentes::DefineCursor): a
        // cursor lost to a power cut costs one more look at its rows.
        if (const Status s = registro.DefineCursor(nome, novo); !s.ok())
            GravaLog(std::string("Cursor da verificação não gravado: ") + s.text());
    }
    return Status::Ok();
}

}  // namespace

Status TVerificacaoArquivos::VerificaCupons(TOperacoesPendentes& registro) {
    TFiscalLoja& dm = *eventos_.Loja();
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
    TOlhar olhar;
    // The stored document of the sale's key, read: none when none is
    // stored (arquivo empty) or when it does not read (why in causa).
    const auto Documento = [&](const Cupom& c, std::string& arquivo, std::string& causa) -> std::optional<std::string> {
        if (!eventos_.LocalizaDocumento(static_cast<std::int32_t>(c.id), c.chave, arquivo)) {
            arquivo.clear();
            return std::nullopt;
        }
        std::optional<std::string> texto = ReadFileText(arquivo);
        if (!texto)
            causa = MotivoFalhaSistema(errno);
        return texto;
    };
    // SEFAZ's protocol asked for the stored document: nullopt when the
    // look may ask no more.
    const auto Completa = [&](const std::string& arquivo, const Cupom& c) {
        return Pergunta([&] { return eventos_.ConcluiDocumento(arquivo, c.chave); });
    };
    const auto Confere = [&](const Cupom& c) {
        const bool chave = c.chave.size() == 44 && !ChaveDeInutilizacao(c.chave);
        if (chave && c.sefaz) {
            TVisto visto = TVisto::Sim;
            // Authorised: its stored document holds SEFAZ's protocol. One
            // not stored, or that does not read, is a proof missing: the
            // sale waits for it (put back, it is completed).
            std::string arquivo, causa;
            const std::optional<std::string> texto = Documento(c, arquivo, causa);
            if (!texto) {
                const Status s =
                    arquivo.empty()
                        ? Status::DataError(Format("Documento da venda %lld autorizada não guardado (chave %s)",
                                                   static_cast<long long>(c.id), c.chave.c_str()))
                        : Status::DataError(FalhaDeArquivo("ler o XML da NFC-e guardado", arquivo, causa));
                GravaLog(Format("Venda %lld autorizada sem a prova (%s): %s", static_cast<long long>(c.id),
                                arquivo.empty() ? c.chave.c_str() : arquivo.c_str(), s.text().c_str()));
                visto = olhar.Falhou(s);
            } else if (!Tem(*texto, "<protNFe")) {
                const std::optional<Status> s = Completa(arquivo, c);
                if (!s)
                    return TVisto::Para;
                GravaLog(Format("Venda %lld sem o protocolo no XML (%s): %s", static_cast<long long>(c.id),
                                arquivo.c_str(), s->text().c_str()));
                if (!s->ok())
                    visto = olhar.Falhou(*s);
                if (visto == TVisto::Para)
                    return visto;
            }
            // Cancelled (the checkout's 'X' too) without its event row:
            // the event SEFAZ holds stored with its file, whatever became
            // of the document's. Refused: SEFAZ holds no cancellation of
            // it, and there is nothing to store.
            if ((c.status == "C" || c.status == "X") && !c.evento) {
                const std::optional<Status> s = Pergunta([&] { return eventos_.CancelamentoNaSefaz(c.chave, 0, 0); });
                if (!s)
                    return TVisto::Para;
                GravaLog(
                    Format("Venda %lld cancelada sem o evento: %s", static_cast<long long>(c.id), s->text().c_str()));
                if (!s->ok() && s->code() != Outcome::Refused)
                    visto = olhar.Falhou(*s);
            }
            return visto;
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
        // stored proves what SEFAZ holds. What else fails there is logged,
        // the sale still unfinished.
        if (chave && c.chave[34] == '1') {
            std::string arquivo, causa;
            const std::optional<std::string> texto = Documento(c, arquivo, causa);
            if (texto && !Tem(*texto, "<protNFe")) {
                const std::optional<Status> s = Completa(arquivo, c);
                if (!s)
                    return TVisto::Para;
                GravaLog(Format("Venda %lld com envio sem resposta registrada (%s): %s", static_cast<long long>(c.id),
                                arquivo.c_str(), s->text().c_str()));
                if (s->offline())
                    return olhar.Falhou(*s);
            }
        }
        return TVisto::Aguarda;
    };
    if (const Status s =
            Percorre<Cupom>(dm.conSQLite, registro, kCursorCupons, kColunas, "f.num_cupom", Le, Confere, olhar);
        !s.ok())
        return s;
    return olhar.Relato("venda", "vendas");
}

Status TVerificacaoArquivos::VerificaEventos(TOperacoesPendentes& registro) {
    TFiscalLoja& dm = *eventos_.Loja();
    struct Evento : TLinhaVerificacao {
        std::string chave;
        std::int64_t tipo = 0, sequencia = 0, cStat = 0, justif = 0, ambiente = 2;
        double valor = 0;
        std::int64_t protocolo = 0;
    };
    const char* kColunas =
        "SELECT rowid, chave_acesso_fk || '/' || num_protocolo, chave_acesso_fk, tp_evento_fk, coalesce(nseq_evento, "
        "1), cstat_fk, coalesce(justif, 0), coalesce(tpamb, 2), coalesce(valor_inut, 0), coalesce(num_protocolo, 0) "
        "FROM pdv_cupom_evento";
    const auto Le = [](SqlQuery& q, std::vector<Evento>& lista) {
        while (q.Step())
            lista.push_back({{q.AsInt64(0), q.AsText(1)},
                             q.AsText(2),
                             q.AsInt64(3),
                             q.AsInt64(4),
                             q.AsInt64(5),
                             q.AsInt64(6),
                             q.AsInt64(7),
                             q.AsDouble(8),
                             q.AsInt64(9)});
    };
    TOlhar olhar;
    const auto Confere = [&](const Evento& e) {
        const bool concedido = e.cStat == 135 || e.cStat == 155 || e.cStat == 102 || e.cStat == 563;
        if (concedido && ChaveDeInutilizacao(e.chave)) {
            // A voiding: its ProcInutNFe file, or SEFAZ asked again.
            const std::int32_t serie = StrToIntDef(e.chave.substr(22, 3), 0);
            const std::int32_t numero = StrToIntDef(e.chave.substr(25, 9), 0);
            if (!eventos_.ArquivoDaInutilizacao(serie, numero).empty())
                return TVisto::Sim;
            const TInutilizacaoPendente p{.chave = e.chave,
                                          .numero = numero,
                                          .serie = serie,
                                          .ano = 2000 + StrToIntDef(e.chave.substr(2, 2), 0),
                                          .motivo = static_cast<std::int32_t>(e.justif),
                                          .justificativa = eventos_.Justificativa(static_cast<std::int32_t>(e.justif)),
                                          .ambiente = static_cast<std::int32_t>(e.ambiente),
                                          .valor = Money::FromDouble(e.valor).raw(),
                                          .dataHora = DateTime::Now()};
            const std::optional<Status> s = Pergunta([&] {
                TSQLCupom cupom;
                cupom.num_cupom = numero;
                bool manter = false;
                return eventos_.EnviaInutilizacao(p, cupom, manter);
            });
            if (!s)
                return TVisto::Para;
            GravaLog(Format("Inutilização %d sem o arquivo da resposta: %s", numero, s->text().c_str()));
            if (!eventos_.ArquivoDaInutilizacao(serie, numero).empty())
                return TVisto::Sim;
            return olhar.Falhou(
                s->ok() ? Status::Failure(Format("Arquivo da inutilização do número %d ainda não gravado", numero))
                        : *s);
        }
        if (concedido && (e.tipo == 110111 || e.tipo == 110112) && e.chave.size() == 44) {
            // A cancellation: its procEventoNFe file holding SEFAZ's answer
            // to it, or SEFAZ's own event stored (over a file of the name
            // that does not hold it).
            const std::string nome = NomeArquivoEvento(e.tipo, e.chave, e.sequencia);
            if (!eventos_.ProvaDoCancelamento(nome, e.chave, e.protocolo).empty())
                return TVisto::Sim;
            const std::optional<Status> s =
                Pergunta([&] { return eventos_.CancelamentoNaSefaz(e.chave, static_cast<std::int32_t>(e.justif), 0); });
            if (!s)
                return TVisto::Para;
            GravaLog(Format("Cancelamento de %s sem o arquivo do evento (%s): %s", e.chave.c_str(), nome.c_str(),
                            s->text().c_str()));
            if (!eventos_.ProvaDoCancelamento(nome, e.chave, e.protocolo).empty())
                return TVisto::Sim;
            return olhar.Falhou(s->ok() ? Status::Failure("Arquivo do evento ainda não gravado: " + nome) : *s);
        }
        return TVisto::Sim;
    };
    if (const Status s =
            Percorre<Evento>(dm.conSQLite, registro, kCursorEventos, kColunas, "rowid", Le, Confere, olhar);
        !s.ok())
        return s;
    return olhar.Relato("evento", "eventos");
}

}  // namespace pdv
