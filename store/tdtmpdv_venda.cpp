// Sale header and numbering.
#include <ctime>

#include "records/retag_cupom.h"
#include "records/retag_login.h"
#include "records/retag_pessoa.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// Opens a sale in the local SQLite database and keeps its header row in pdv_cupom_fiscal current
// afterwards. AbreVenda takes the next number from UltimoCupom, checks it against the station's
// first number and the cloud's last one, compares the dates, inserts the row and then fills the
// caller's TSQLCupom. AtualizaValorCupom, AtualizaCupom and AtualizaCupomFrete later change that
// row by num_cupom; AtualizaCupom can also create it from a TRetagCupom. The methods that return a
// Status turn database exceptions into Status::Failure, while the others let them reach the
// caller.
std::string DataMaquina(DateTime d) { return d.Format("yyyy-mm-dd"); }

// The digits from position inicio (1-based) to fim of an access key as a
// number; -1 when they are not a whole number.
std::int64_t DigitosChave(const std::string& chave, std::size_t inicio, std::size_t fim) {
    // A key that ends before fim lacks the field; without this test substr could throw
    // std::out_of_range or hand back a shortened number.
    if (chave.size() < fim)
        return -1;
    // substr counts from 0, so positions 26 to 34 become offset 25 and length 9.
    const std::string parte = chave.substr(inicio - 1, fim - inicio + 1);
    for (char c : parte)
        if (c < '0' || c > '9')
            return -1;
    return StrToInt64Def(parte, -1);
}

}  // namespace

// Takes the larger of the last sale's number and the last substitute's, then adds incremento:
// sales up to 120, substitutes up to 123 and an increment of 1 give 124. With no sale rows the
// result is a plain -1, which the caller must replace.
std::int64_t TVendasLoja::UltimoCupom(std::int32_t incremento) {
    auto n = Comandos.Inteiro("SELECT num_cupom FROM pdv_cupom_fiscal ORDER BY num_cupom desc LIMIT 1");
    // A number an off-line substitute took is never a sale's.
    if (n && TFiscalLoja::TemTabelaSubstituicoes(conSQLite)) {
        const auto s = Comandos.Inteiro(std::string("SELECT max(numero) FROM ") + kTabelaSubstituicoes);
        if (s && *s > *n)
            n = s;
    }
    return n ? *n + incremento : -1;
}

// Builds the suffix that AbreVenda appends to the issue time. tm_gmtoff is in seconds east of UTC,
// so -10800 gives "-03:00"; the sign is chosen apart from the number so that a positive offset
// gets its '+'.
std::string TVendasLoja::FusoHorario() {
    const std::time_t agora = static_cast<std::time_t>(DateTime::Now().ToUnixLocal());
    std::tm local{};
    localtime_r(&agora, &local);
    const long deslocamento = local.tm_gmtoff;
    return Format("%c%.2ld:00", deslocamento < 0 ? '-' : '+', (deslocamento < 0 ? -deslocamento : deslocamento) / 3600);
}

// The checks run before the transaction, so a refused sale writes nothing, and cupom is filled
// after the commit, so a refusal or failure leaves the caller's record as it was.
Status TVendasLoja::AbreVenda(const TDadosEstacao& cliente, const TRetagLogin& login, TSQLCupom& cupom,
                              const TRetagDadosPessoa& emitente, const std::string& idAbertura, std::int64_t idPessoa,
                              std::int64_t plu) {
    const std::int32_t numPdv = cliente.NumPdv;
    std::int32_t n = 0;
    try {
        n = static_cast<std::int32_t>(UltimoCupom(1));
    } catch (const std::exception& e) {
        return Status::Failure(std::string("AbreVenda(): ") + e.what());
    }
    // CupomInicial is a lower bound, and 0 or less switches it off. On an empty table UltimoCupom
    // gives -1: with CupomInicial 500 the sale gets 500, with 0 it gets 1.
    if (n < cliente.CupomInicial && cliente.CupomInicial > 0)
        n = static_cast<std::int32_t>(cliente.CupomInicial);
    else if (n < 1)
        n = 1;
    // A number below the last one the cloud knows means the local database lags behind it, and
    // going on could use a number twice.
    if (n < login.ultimo_cupom)
        return Status::Refused(
            Format("ERRO: Número do último cupom na nuvem: %lld", static_cast<long long>(login.ultimo_cupom)));
    const DateTime agora = DateTime::Now();
    const std::string movimento = DataMaquina(cliente.DataMovimento);
    const std::string hoje = DataMaquina(agora);
    // Both dates are compared as yyyy-mm-dd text, so the time of day plays no part. A till left
    // open past midnight is refused here.
    if (movimento != hoje)
        return Status::Refused(Format("ERRO: conflito de datas entre %s e %s", movimento.c_str(), hoje.c_str()));
    const std::string hora = agora.Format("hh:nn:ss") + FusoHorario();
    GravaLog("Hora=" + hora);
    try {
        SqlTransaction t(conSQLite);
        std::string texto;
        // Without a person the column is left out of the insert, so that no 0 or negative id lands
        // in id_pessoa_fk.
        if (idPessoa > 0) {
            auto q = Comandos.Comando(
                "INSERT INTO pdv_cupom_fiscal (num_cupom, cnpj_emit, num_pdv, data_abertura_fk, hora_emissao, "
                "id_abertura_fk, id_pessoa_fk) VALUES (?, ?, ?, ?, ?, ?, ?)",
                n, emitente.cpf_cnpj, numPdv, movimento, hora, idAbertura, idPessoa);
            GravaLog(q->ExpandedSql());
            q->Execute();
        } else {
            auto q = Comandos.Comando(
                "INSERT INTO pdv_cupom_fiscal (num_cupom, cnpj_emit, num_pdv, data_abertura_fk, hora_emissao, "
                "id_abertura_fk) VALUES (?, ?, ?, ?, ?, ?)",
                n, emitente.cpf_cnpj, numPdv, movimento, hora, idAbertura);
            GravaLog(q->ExpandedSql());
            q->Execute();
        }
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("AbreVenda(): ") + e.what());
    }
    cupom.InicializaCupom(n, numPdv, idPessoa, plu, "");
    return Status::Ok();
}

// Adds up the lines as total less discount plus freight: 40.00 with 5.00 off and 15.00 make 50.00.
// The coalesce calls matter because a NULL discount or freight would make the line's whole
// expression NULL, and sum() would skip that line.
Money TVendasLoja::TotalCupom(const TSQLCupom& cupom) {
    const char* sql =
        "SELECT sum(total_item - coalesce(total_desc,0) + coalesce(frete,0)) as total FROM pdv_cupom_item "
        "WHERE quantidade > 0 AND num_cupom_fk = ?";
    auto q = Comandos.Comando(sql, cupom.num_cupom);
    GravaLog(q->ExpandedSql());
    Money total;
    while (q->Step())
        total = ValorColuna(*q, 0);
    return total;
}

// Pass transacaoPropria false when a transaction is already open on conSQLite, as SQLite does not
// nest BEGIN; the commit is then left to whoever opened it.
void TVendasLoja::AtualizaValorCupom(TSQLCupom& cupom, bool transacaoPropria) {
    cupom.valor_cupom = TotalCupom(cupom);
    std::optional<SqlTransaction> t;
    if (transacaoPropria)
        t.emplace(conSQLite);
    std::string texto;
    Comandos.Executa(&texto, "UPDATE pdv_cupom_fiscal SET valor_cupom = ? WHERE num_cupom = ?",
                     Decimais2{cupom.valor_cupom}, cupom.num_cupom);
    GravaLog(texto);
    if (t)
        t->Commit();
}

// Finds the row by number and updates the columns the arguments provide. registro takes precedence
// over cupom for the number, and a status of '*' means the status stays as it is.
Status TVendasLoja::AtualizaCupom(TSQLCupom* cupom, const TRetagCupom* registro, char status, std::int64_t idPessoa,
                                  std::int64_t cpfCnpj) {
    std::int64_t numero = 0, cnpj = -1, serie = -1;
    std::string abertura;
    if (registro) {
        // The sale the record names, else the key's number (an off-line
        // substitute's key has a number of its own, not its sale's).
        numero = registro->numero > 0 ? registro->numero : DigitosChave(registro->chnfe, 26, 34);
        // The access key holds the issuer's CNPJ in positions 7 to 20 and the series in 23 to 25.
        // They are used below for a row that has to be created, with the series as its num_pdv.
        cnpj = DigitosChave(registro->chnfe, 7, 20);
        serie = DigitosChave(registro->chnfe, 23, 25);
        abertura = UpperCase(registro->abertura);
        // Upper case and braces give the id one spelling, because SQLite compares text
        // case-sensitively by default and the id has to match the opening's.
        if (!StartsWith(abertura, "{"))
            abertura = "{" + abertura + "}";
    } else if (cupom) {
        numero = cupom->num_cupom;
    }
    if (numero < 1)
        return Status::DataError("Cupom sem número");
    try {
        const bool existe =
            Comandos.Inteiro("SELECT num_cupom FROM pdv_cupom_fiscal WHERE num_cupom = ?", numero).has_value();
        if (!existe) {
            // A cupom alone lacks the issuer, date and opening that a new row takes from registro,
            // so the missing row is an error here.
            if (!registro)
                return Status::DataError("Cupom em branco!");
            // This insert commits by itself, so the new row stays even if the update further down
            // fails.
            SqlTransaction t(conSQLite);
            Comandos.Executa(nullptr,
                             "INSERT INTO pdv_cupom_fiscal (num_cupom, cnpj_emit, num_pdv, data_abertura_fk, "
                             "id_abertura_fk, valor_cupom) VALUES (?, ?, ?, ?, ?, ?)",
                             numero, cnpj, serie, registro->emissao, abertura, Decimais2{registro->valor});
            t.Commit();
        }
        // The assignments and their values, in order.
        std::vector<std::string> atribuicoes;
        std::vector<ValorParametro> valores;
        // Adds the text and its value together, which keeps the two vectors in step. The
        // placeholders are positional: a key and a status give "SET chave_acesso_fk = ?, status =
        // ? WHERE num_cupom = ?", bound as 1, 2 and 3.
        auto atribui = [&](const char* a, ValorParametro v) {
            atribuicoes.emplace_back(a);
            valores.push_back(std::move(v));
        };
        if (registro && !registro->chnfe.empty())
            atribui("chave_acesso_fk = ?", registro->chnfe);
        // cpfCnpj is written only along with a person; with idPessoa below 1 it is ignored.
        if (!registro && idPessoa >= 1) {
            atribui("id_pessoa_fk = ?", idPessoa);
            if (cpfCnpj >= 1)
                atribui("cpf_cnpj = ?", cpfCnpj);
        }
        if (cupom)
            atribui("pendente = ?", std::int64_t{cupom->pendente ? 1 : 0});
        if (status != '*')
            atribui("status = ?", std::string(1, status));
        if (atribuicoes.empty())
            return Status::DataError("Nada a atualizar");
        // Must come after all the assignments, since the WHERE placeholder is the last one.
        valores.emplace_back(numero);
        SqlTransaction t(conSQLite);
        auto q = Comandos.Comando("UPDATE pdv_cupom_fiscal SET " + Join(atribuicoes, ", ") + " WHERE num_cupom = ?");
        BindValores(*q, 1, valores);
        GravaLog(q->ExpandedSql());
        q->Execute();
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

// Leaves valor_cupom alone. TotalCupom reads freight from the item lines, not from the vfrete
// written here.
Status TVendasLoja::AtualizaCupomFrete(std::int32_t numCupom, std::int32_t modFrete, Money frete) {
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET mod_frete = ?, vfrete = ? WHERE num_cupom = ?", modFrete,
                         Decimais2{frete}, numCupom);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

}  // namespace pdv
