/*
 * Checks the event code tables and the parser registry through their public functions. The first
 * two tests only read the tables. The registry test also adds an entry, which stays for the rest
 * of the process, so its lookup of an unknown family has to run before that family is registered.
 */
#include "fiscal/codes/tiposevento.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

TEST(TiposEventoTest, CodesBothWays) {
    EXPECT_EQ(TpEventoToStr(teNaoMapeado), "-99999");
    EXPECT_EQ(TpEventoToStr(teCTeAutorizado), "000000");
    EXPECT_EQ(TpEventoToStr(teEncerramento), "110112");
    EXPECT_EQ(TpEventoToStr(teCancSubst), "110112");
    EXPECT_EQ(TpEventoToStr(teCancInsucessoEntregaNFe), "110193");

    struct Caso {
        const char* codigo;
        TpcnTpEvento todos;  // over every family: the lower ordinal wins
        TpcnTpEvento nfe;
        bool okNFe;
    };
    const Caso casos[] = {
        {"110112", teEncerramento, teCancSubst, true},    {"110180", teComprEntrega, teComprEntrega, true},
        {"110111", teCancelamento, teCancelamento, true}, {"-99999", teNaoMapeado, teNaoMapeado, true},
        {"110113", teEPEC, teNaoMapeado, false},          {"610611", teMDFeCancelado, teNaoMapeado, false},
        {" 110110", teNaoMapeado, teNaoMapeado, false},
    };
    for (const Caso& c : casos) {
        bool ok = false;
        EXPECT_EQ(StrToTpEvento(ok, c.codigo), c.todos) << c.codigo;
        // Both parsers write the same ok, so the check below sees the result of this second call
        // only. It is needed because "-99999" and an unknown code both give teNaoMapeado; ok is
        // true for the first and false for the second.
        EXPECT_EQ(StrToTpEventoNFe(ok, c.codigo), c.nfe) << c.codigo;
        EXPECT_EQ(ok, c.okNFe) << c.codigo;
    }
    bool ok = true;
    EXPECT_EQ(StrToTpEvento(ok, "999999"), teNaoMapeado);
    EXPECT_FALSE(ok);
}

TEST(TiposEventoTest, ShortNames) {
    EXPECT_EQ(TpEventoToNome(teCancelamento), "Cancelamento");
    EXPECT_EQ(TpEventoToNome(teCancSubst), "CancelamentoPorSubstituicao");
    EXPECT_EQ(TpEventoToNome(teautorizadoRedespIntermed), "AutorizadoRedespIntermed");
    EXPECT_EQ(TpEventoToNome(teCancInsucessoEntregaCTe), "CancInsucessoEntregaCTe");
    EXPECT_EQ(TpEventoToNome(teComprEntrega), "");
    EXPECT_EQ(TpEventoToNome(teInsucessoEntregaNFe), "");
}

// Answers teGTV for any text, so a lookup of "110111" shows which parser ran: teCancelamento comes
// from the NF-e one, teGTV from this one.
TpcnTpEvento ParserDeTeste(bool& ok, std::string_view) {
    ok = true;
    return teGTV;
}

TEST(TiposEventoTest, RegistryByFamily) {
    bool ok = false;
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "nfe"), teCancelamento);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", ""), teNaoMapeado);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "CTeTeste"), teNaoMapeado);
    EXPECT_FALSE(ok);

    // A second parser for NF-e is ignored; a new family becomes resolvable.
    RegistrarStrToTpEventoDFe(ParserDeTeste, "NFE");
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "NFe"), teCancelamento);
    RegistrarStrToTpEventoDFe(ParserDeTeste, "CTeTeste");
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "CTETESTE"), teGTV);
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace pdv
