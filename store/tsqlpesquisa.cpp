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

}  // namespace

Status TSQLPesquisa::PesquisaProdutos(SqlConnection& con, const std::string& texto, bool incluirInativos,
                                      bool ocultarEmbalagens, std::int32_t idProduto) {
    std::string filtro;
    std::vector<std::string> palavras;
    if (idProduto > 0) {
        filtro = "id_produto = ?";
    } else {
        if (texto.empty())
            return UltimoStatus;
        // Every blank separates two words, so two blanks in a row make an
        // empty word, which matches every description.
        palavras = Split(texto, ' ');
        for (auto& p : palavras)
            p = Trim(p);
        bool bastante = false;
        for (const auto& p : palavras)
            bastante = bastante || Letras(p) > 2;
        if (!bastante) {
            UltimoStatus = Status::DataError("Informe ao menos três letras");
            return UltimoStatus;
        }
        std::vector<std::string> termos;
        if (!incluirInativos)
            termos.emplace_back("sku_ativo");
        if (ocultarEmbalagens)
            termos.emplace_back("id_sku is null");
        for (std::size_t i = 0; i < palavras.size(); ++i)
            termos.emplace_back("prod_xprod LIKE ? ESCAPE '\\'");
        filtro = Join(termos, " AND ");
    }
    Resultado.Clear();
    try {
        SqlQuery q(con,
                   "SELECT id_produto, ean, ucom, prod_xprod, nome_marca, vuncom, sku_ativo FROM pdv_mercadoria "
                   "WHERE " +
                       filtro + " ORDER BY prod_xprod");
        if (idProduto > 0) {
            q.Bind(1, static_cast<std::int64_t>(idProduto));
        } else {
            for (std::size_t i = 0; i < palavras.size(); ++i)
                q.Bind(static_cast<int>(i) + 1, Padrao(palavras[i]));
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
