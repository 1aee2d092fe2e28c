#pragma once
// Table-driven checks shared by the code-table tests: each enumeration's
// expected (value, code) pairs and per-ordinal descriptions, run through its
// public conversions.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::teste {

// The code conversions of one enumeration and what they must give.
struct ConversaoEsperada {
    std::string nome;
    int quantidade = 0;  // declared values: ordinals 0 .. quantidade-1
    std::function<std::string(std::int64_t)> paraTexto;
    std::function<std::int64_t(bool&, std::string_view)> deTexto;
    std::int64_t padrao = 0;  // what an unlisted text gives
    // Pairs that convert both ways. A declared value that stands in no pair
    // must write an empty code.
    std::vector<std::pair<std::int64_t, std::string_view>> pares;
    // Entries that only one direction gives back, because a value or a code
    // stands twice in the table (the later entry wins) or because writing and
    // reading use different tables.
    std::vector<std::pair<std::int64_t, std::string_view>> soEscrita;
    std::vector<std::pair<std::int64_t, std::string_view>> soLeitura;
};

inline void PrintTo(const ConversaoEsperada& c, std::ostream* os) { *os << c.nome; }

template <typename E>
ConversaoEsperada Conversao(std::string nome, int quantidade, std::string (*paraTexto)(E),
                            E (*deTexto)(bool&, std::string_view), E padrao,
                            std::vector<std::pair<E, std::string_view>> pares,
                            std::vector<std::pair<E, std::string_view>> soEscrita = {},
                            std::vector<std::pair<E, std::string_view>> soLeitura = {}) {
    ConversaoEsperada c;
    c.nome = std::move(nome);
    c.quantidade = quantidade;
    c.paraTexto = [paraTexto](std::int64_t v) { return paraTexto(static_cast<E>(v)); };
    c.deTexto = [deTexto](bool& ok, std::string_view t) { return static_cast<std::int64_t>(deTexto(ok, t)); };
    c.padrao = padrao;
    auto copia = [](const auto& de, auto& para) {
        for (const auto& [v, codigo] : de)
            para.emplace_back(static_cast<std::int64_t>(v), codigo);
    };
    copia(pares, c.pares);
    copia(soEscrita, c.soEscrita);
    copia(soLeitura, c.soLeitura);
    return c;
}

// The printed description of every declared value, by ordinal ("" where the
// value has none).
struct DescricoesEsperadas {
    std::string nome;
    std::function<std::string(std::int64_t)> descricao;
    std::vector<std::string_view> textos;
};

inline void PrintTo(const DescricoesEsperadas& d, std::ostream* os) { *os << d.nome; }

template <typename E>
DescricoesEsperadas Descricoes(std::string nome, std::string (*descricao)(E), std::vector<std::string_view> textos) {
    return {std::move(nome), [descricao](std::int64_t v) { return descricao(static_cast<E>(v)); }, std::move(textos)};
}

inline void ConfereConversao(const ConversaoEsperada& c) {
    std::vector<bool> comCodigo(static_cast<std::size_t>(c.quantidade), false);
    for (const auto& [valor, codigo] : c.pares) {
        EXPECT_EQ(c.paraTexto(valor), codigo) << "value " << valor;
        bool ok = false;
        EXPECT_EQ(c.deTexto(ok, codigo), valor) << '"' << codigo << '"';
        EXPECT_TRUE(ok) << '"' << codigo << '"';
        if (valor >= 0 && valor < c.quantidade)
            comCodigo[static_cast<std::size_t>(valor)] = true;
    }
    for (const auto& [valor, codigo] : c.soEscrita) {
        EXPECT_EQ(c.paraTexto(valor), codigo) << "value " << valor;
        if (valor >= 0 && valor < c.quantidade)
            comCodigo[static_cast<std::size_t>(valor)] = true;
    }
    for (const auto& [valor, codigo] : c.soLeitura) {
        bool ok = false;
        EXPECT_EQ(c.deTexto(ok, codigo), valor) << '"' << codigo << '"';
        EXPECT_TRUE(ok) << '"' << codigo << '"';
    }
    for (int v = 0; v < c.quantidade; ++v) {
        if (!comCodigo[static_cast<std::size_t>(v)]) {
            EXPECT_EQ(c.paraTexto(v), "") << "value " << v;
        }
    }
    // Past the declared values nothing is written (255 only where a pair says so).
    EXPECT_EQ(c.paraTexto(c.quantidade), "");
    bool ok = true;
    EXPECT_EQ(c.deTexto(ok, "?"), c.padrao);
    EXPECT_FALSE(ok);
}

inline void ConfereDescricoes(const DescricoesEsperadas& d) {
    for (std::size_t v = 0; v < d.textos.size(); ++v)
        EXPECT_EQ(d.descricao(static_cast<std::int64_t>(v)), d.textos[v]) << "value " << v;
}

// A text read through StrToX: the value and ok it must give.
template <typename E>
void ConfereLeitura(E (*deTexto)(bool&, std::string_view), std::string_view texto, E esperado, bool okEsperado) {
    bool ok = !okEsperado;
    EXPECT_EQ(static_cast<int>(deTexto(ok, texto)), static_cast<int>(esperado)) << '"' << texto << '"';
    EXPECT_EQ(ok, okEsperado) << '"' << texto << '"';
}

}  // namespace pdv::teste

#define PDV_CONVERSAO(Nome, quantidade, padrao, ...) \
    ::pdv::teste::Conversao(#Nome, quantidade, Nome##ToStr, StrTo##Nome, padrao, __VA_ARGS__)

// Parameterised table tests: Suite/Tabela/<enumeration> and
// Suite/Descricao/<enumeration>.
#define PDV_TESTES_DE_CODIGOS(Suite, conversoes)                                                \
    class Suite##Codigos : public ::testing::TestWithParam<::pdv::teste::ConversaoEsperada> {}; \
    TEST_P(Suite##Codigos, Tabela) { ::pdv::teste::ConfereConversao(GetParam()); }              \
    INSTANTIATE_TEST_SUITE_P(Suite, Suite##Codigos, ::testing::ValuesIn(conversoes),            \
                             [](const auto& info) { return info.param.nome; })

#define PDV_TESTES_DE_DESCRICOES(Suite, descricoes)                                                  \
    class Suite##Descricoes : public ::testing::TestWithParam<::pdv::teste::DescricoesEsperadas> {}; \
    TEST_P(Suite##Descricoes, Descricao) { ::pdv::teste::ConfereDescricoes(GetParam()); }            \
    INSTANTIATE_TEST_SUITE_P(Suite, Suite##Descricoes, ::testing::ValuesIn(descricoes),              \
                             [](const auto& info) { return info.param.nome; })
