#include "store/tsqlpesquisa.h"

#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/comandospreparados.h"

namespace pdv {

namespace {

// Letters of a word: UTF-8 code points.
std::size_t Letras(std::string_view palavra) {
    std::size_t n = 0;
    bool invalida = false;
    for (std::size_t i = 0; i < palavra.size(); ++n)
        i += Utf8SequenceLength(palavra, i, &invalida);
    return n;
}

// "%word%" for LIKE ... ESCAPE '\', the word's own "%", "_" and "\" taken
// literally.
std::string Padrao(std::string_view palavra) {
    std::string p = "%";
    for (char c : palavra) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    p += '%';
    return p;
}

// A word as an FTS5 phrase: its text between double quotes, its own quotes
// doubled.
std::string Frase(std::string_view palavra) {
    std::string f = "\"";
    for (char c : palavra) {
        if (c == '"')
            f += '"';
        f += c;
    }
    f += '"';
    return f;
}

constexpr const char* kIndice = "busca_mercadoria";
// The last of the index's triggers; made in the same transaction as the rest.
// The index holds the descriptions without accents (dobra_texto); an index
// of an older program, which held them as written, has other trigger names
// and is made anew.
constexpr const char* kGatilhoFinal = "busca_mercadoria_dobra_au";

}  // namespace

bool TSQLPesquisa::TabelaDoIndice(const std::string& tabela) { return StartsWith(tabela, kIndice); }

Status TSQLPesquisa::IndexaProdutos(SqlConnection& con) try {
    if (!ExisteNoEsquema(con, "table", "pdv_mercadoria") ||
        (ExisteNoEsquema(con, "table", kIndice) && ExisteNoEsquema(con, "trigger", kGatilhoFinal)))
        return Status::Ok();
    // The index and the search compare the descriptions without accents,
    // and both fold case, so a phrase of the index is the word's LIKE
    // already.
    const char* const kComandos[] = {
        "DROP TRIGGER IF EXISTS busca_mercadoria_ai",
        "DROP TRIGGER IF EXISTS busca_mercadoria_ad",
        "DROP TRIGGER IF EXISTS busca_mercadoria_au",
        "DROP TABLE IF EXISTS busca_mercadoria",
        "CREATE VIRTUAL TABLE busca_mercadoria USING fts5(prod_xprod, tokenize = 'trigram')",
        "INSERT INTO busca_mercadoria (rowid, prod_xprod) SELECT id_produto, dobra_texto(prod_xprod) "
        "FROM pdv_mercadoria WHERE prod_xprod IS NOT NULL",
        // A row put in place by REPLACE fires no delete trigger: the insert
        // clears its id first.
        "CREATE TRIGGER IF NOT EXISTS busca_mercadoria_dobra_ai AFTER INSERT ON pdv_mercadoria BEGIN "
        "DELETE FROM busca_mercadoria WHERE rowid = new.id_produto; "
        "INSERT INTO busca_mercadoria (rowid, prod_xprod) SELECT new.id_produto, dobra_texto(new.prod_xprod) "
        "WHERE new.prod_xprod IS NOT NULL; END",
        "CREATE TRIGGER IF NOT EXISTS busca_mercadoria_dobra_ad AFTER DELETE ON pdv_mercadoria BEGIN "
        "DELETE FROM busca_mercadoria WHERE rowid = old.id_produto; END",
        "CREATE TRIGGER IF NOT EXISTS busca_mercadoria_dobra_au AFTER UPDATE OF id_produto, prod_xprod ON "
        "pdv_mercadoria BEGIN DELETE FROM busca_mercadoria WHERE rowid = old.id_produto; "
        "DELETE FROM busca_mercadoria WHERE rowid = new.id_produto; "
        "INSERT INTO busca_mercadoria (rowid, prod_xprod) SELECT new.id_produto, dobra_texto(new.prod_xprod) "
        "WHERE new.prod_xprod IS NOT NULL; END",
    };
    if (con.InTransaction()) {
        for (const char* sql : kComandos)
            con.Exec(sql);
        return Status::Ok();
    }
    SqlTransaction tr(con);
    for (const char* sql : kComandos)
        con.Exec(sql);
    tr.Commit();
    return Status::Ok();
} catch (const std::exception& e) {
    return Status::Failure(std::string("IndexaProdutos(): ") + e.what());
}

Status TSQLPesquisa::PesquisaProdutos(SqlConnection& con, const std::string& texto, bool incluirInativos,
                                      bool ocultarEmbalagens, std::int32_t idProduto) {
    std::vector<std::string> termos;
    std::string frases;  // the words of three letters or more, for the index
    std::vector<std::string> palavras;
    if (idProduto > 0) {
        termos.emplace_back("m.id_produto = ?");
    } else {
        if (texto.empty())
            return UltimoStatus;
        // Every blank separates two words, so two blanks in a row make an
        // empty word, which matches every description.
        palavras = Split(texto, ' ');
        for (auto& p : palavras)
            p = DobraTexto(Trim(p));
        bool bastante = false;
        for (const auto& p : palavras)
            bastante = bastante || Letras(p) > 2;
        if (!bastante) {
            UltimoStatus = Status::DataError("Informe ao menos três letras");
            return UltimoStatus;
        }
        if (!incluirInativos)
            termos.emplace_back("m.sku_ativo");
        if (ocultarEmbalagens)
            termos.emplace_back("m.id_sku is null");
        for (const auto& p : palavras)
            if (Letras(p) > 2)
                frases += (frases.empty() ? "" : " ") + Frase(p);
    }
    Resultado.Clear();
    try {
        std::string sql = "SELECT m.id_produto, m.ean, m.ucom, m.prod_xprod, m.nome_marca, m.vuncom, m.sku_ativo FROM ";
        const bool indice = !frases.empty() && ExisteNoEsquema(con, "trigger", kGatilhoFinal);
        // Each word is a LIKE on the folded description, except the words
        // the index's phrases answer already.
        std::vector<const std::string*> likes;
        for (const auto& p : palavras)
            if (!indice || Letras(p) <= 2) {
                likes.push_back(&p);
                termos.emplace_back("dobra_texto(m.prod_xprod) LIKE ? ESCAPE '\\'");
            }
        const std::string filtro = termos.empty() ? std::string("1") : Join(termos, " AND ");
        if (indice)
            sql +=
                "busca_mercadoria CROSS JOIN pdv_mercadoria m ON (m.id_produto = busca_mercadoria.rowid) WHERE "
                "busca_mercadoria MATCH ? AND ";
        else
            sql += "pdv_mercadoria m WHERE ";
        SqlQuery q(con, sql + filtro + " ORDER BY m.prod_xprod");
        if (idProduto > 0) {
            q.Bind(1, static_cast<std::int64_t>(idProduto));
        } else {
            const int primeiro = indice ? 2 : 1;
            if (indice)
                q.Bind(1, frases);
            for (std::size_t i = 0; i < likes.size(); ++i)
                q.Bind(static_cast<int>(i) + primeiro, Padrao(*likes[i]));
        }
        while (q.Step()) {
            TSQLProduto& p = Resultado.Add();
            p.id_produto = static_cast<std::int32_t>(q.AsInt64(0));
            if (!q.AsText(1).empty())
                p.ean = q.AsInt64(1);
            p.ucom = q.AsText(2);
            p.prod_xprod = q.AsText(3);
            p.nome_marca = q.AsText(4);
            p.vuncom = ValorColuna(q, 5);
            p.sku_ativo = static_cast<std::int32_t>(q.AsInt64(6));
        }
    } catch (const std::exception& e) {
        UltimoStatus = Status::Failure(e.what());
        return UltimoStatus;
    }
    UltimoStatus = Status::Ok();
    return UltimoStatus;
}

}  // namespace pdv
