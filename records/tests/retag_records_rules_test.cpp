// How the back-office records behave when answers are decoded into objects
// that already hold an earlier answer, and their clearing operations.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "records/retag_classesfiscais.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_mercadorias.h"
#include "records/retag_pessoa.h"
#include "records/retag_pixcharge.h"
#include "records/retag_troco.h"
#include "records/retag_voucher.h"
#include "records/tests/fixture_file.h"

namespace pdv {
namespace {

using testing::ReadFixture;

// Decodes a fixture into a fresh record. A mismatch is reported with EXPECT, as ASSERT can't be
// used in a function that returns a value, so the test goes on with whatever r holds and the
// output names the fixture.
template <class R>
R Loaded(const std::string& fixture) {
    R r;
    EXPECT_EQ(DecodeJson(ReadFixture(fixture), r), Status::Ok()) << fixture;
    return r;
}

// Loads the fixture into a record, decodes the text over it and gives the
// record's text afterwards.
template <class R>
std::string Over(const std::string& fixture, const std::string& text) {
    // Both decodes go into the same object, so the second one meets fields and lists that are
    // already filled.
    R r = Loaded<R>(fixture);
    EXPECT_EQ(DecodeJson(text, r), Status::Ok()) << fixture;
    return EncodeJson(r);
}

TEST(RetagRecordsRules, ReplyWithOnlyRespKeepsEverythingElse) {
    // The instances of Over differ in record type but share one signature, which lets a plain
    // function pointer stand for the type in the table.
    const struct {
        const char* fixture;
        std::string (*over)(const std::string&, const std::string&);
    } cases[] = {
        {"mercadorias.json", &Over<TRetagMercadorias>},
        {"layout.json", &Over<TRetagLayout>},
        {"emitente.json", &Over<TRetagEmitente>},
    };
    for (const auto& c : cases) {
        // Comparing whole texts needs fixtures written exactly as EncodeJson writes: same key
        // order, same spacing, "resp":"OK" first.
        EXPECT_EQ(c.over(c.fixture, R"({"resp":"OK"})"), ReadFixture(c.fixture)) << c.fixture;
        // an answer that changes resp changes only resp
        std::string expected = ReadFixture(c.fixture);
        // Only the leading resp is exchanged in the expected text. The unknown key in the input,
        // with its nested array and object, must neither fail the decoding nor show up in the
        // output.
        expected.replace(0, std::string(R"({"resp":"OK")").size(), R"({"resp":"Sem dados")");
        EXPECT_EQ(c.over(c.fixture, R"({"resp":"Sem dados","desconhecida":[1,{"a":2}]})"), expected) << c.fixture;
    }
}

TEST(RetagRecordsRules, ListsInTheAnswerAreReplacedOthersKept) {
    // the product list is replaced; contador is absent and keeps 2
    auto m = Loaded<TRetagMercadorias>("mercadorias.json");
    ASSERT_EQ(DecodeJson(R"({"resp":"OK","produtos":[{"id_produto":9,"vuncom":1.99}]})", m), Status::Ok());
    EXPECT_EQ(m.contador, 2);
    ASSERT_EQ(m.produtos.Count(), 1);
    EXPECT_EQ(m.produtos.Items(0).id_produto, 9);
    // Raw money counts ten-thousandths, so 1.99 is 19900.
    EXPECT_EQ(m.produtos.Items(0).vuncom, Money::FromRaw(19900));
    EXPECT_EQ(m.produtos.Items(0).prod_xprod, "");  // a new element, not the old first one

    // a layout answer without ajuda keeps the help pages of the previous one
    auto l = Loaded<TRetagLayout>("layout.json");
    // Three list cases in one answer: the empty fontes empties its list, teclado arrives as an
    // object with "Items" instead of a bare array, and the absent campos and ajuda stay as they
    // were.
    ASSERT_EQ(DecodeJson(R"({"resp":"OK","fontes":[],"teclado":{"Items":[{"id_funcao_fk":"DELE"}]}})", l),
              Status::Ok());
    EXPECT_EQ(l.fontes.Count(), 0);
    ASSERT_EQ(l.teclado.Count(), 1);
    EXPECT_EQ(l.teclado.Items(0).id_funcao_fk, "DELE");
    EXPECT_EQ(l.campos.Count(), 1);
    ASSERT_EQ(l.ajuda.Count(), 1);
    EXPECT_EQ(l.ajuda.Items(0).url_ajuda, "https://ajuda.example.com/venda");

    // the issuer's nested person is decoded into the existing object
    auto e = Loaded<TRetagEmitente>("emitente.json");
    // Unlike a list, a nested object is merged: uf changes while the document number and the city
    // of the earlier answer remain.
    ASSERT_EQ(DecodeJson(R"({"pessoa":{"uf":"RJ"}})", e), Status::Ok());
    EXPECT_EQ(e.pessoa.uf, "RJ");
    EXPECT_EQ(e.pessoa.cpf_cnpj, 12345678000195);
    EXPECT_EQ(e.pessoa.xmun, "São Paulo");
}

TEST(RetagRecordsRules, ThreeVouchersReplaceFive) {
    const std::string three = R"([{"id":1},{"id":2,"valor_vale":5},{"id":3,"ativo":true}])";
    TRetagListaVouchers lista;
    // Ids from 100 up make a leftover element easy to tell from the decoded 1, 2 and 3.
    for (int i = 0; i < 5; ++i)
        lista.vouchers.Add().id = 100 + i;
    // Here the bare array is decoded straight into the list; below, the same array comes through
    // the enclosing object.
    ASSERT_EQ(DecodeJson(three, lista.vouchers), Status::Ok());
    ASSERT_EQ(lista.vouchers.Count(), 3);
    EXPECT_EQ(lista.vouchers.Items(1).valor_vale, Money::FromInt(5));
    EXPECT_TRUE(lista.vouchers.Items(2).ativo);

    // Brings the list back to five, so that the second decoding has to shrink it as well.
    for (int i = 0; i < 2; ++i)
        lista.vouchers.Add();
    ASSERT_EQ(DecodeJson(R"({"resp":"OK","vouchers":)" + three + "}", lista), Status::Ok());
    EXPECT_EQ(lista.vouchers.Count(), 3);
    EXPECT_EQ(lista.vouchers.Items(0).id, 1);
}

TEST(RetagRecordsRules, ArrayEntryThatIsNotAnObjectFailsAndKeepsTheRecord) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {R"({"resp":"novo","cfisc":[{"id_classe":1},2]})", "ERRO JSON: cfisc[1]: esperado objeto, recebido número"},
        {R"({"resp":"novo","cfisc":["5"]})", "ERRO JSON: cfisc[0]: esperado objeto, recebido texto"},
        {R"({"resp":"novo","cfisc":[{"picms":"18"}]})", "ERRO JSON: cfisc[0].picms: esperado número, recebido texto"},
    };
    // In the first case resp and cfisc[0] are good and come before the bad entry. The record must
    // still equal the fixture, so a failed decoding may not leave even its valid part behind.
    // Indexes in the error path start at 0.
    for (const auto& c : cases) {
        auto r = Loaded<TRetagClassesFiscais>("classesfiscais.json");
        EXPECT_EQ(DecodeJson(c.input, r), Status::DataError(c.error));
        EXPECT_EQ(EncodeJson(r), ReadFixture("classesfiscais.json")) << c.input;
    }
}

TEST(RetagRecordsRules, LimpaClearsOnlyItsKeys) {
    const struct {
        const char* fixture;
        // Each lambda knows its own record type; the table sees only the resulting text.
        std::function<std::string()> clear;  // loads the fixture, clears, encodes
        const char* expected;
    } cases[] = {
        {"pessoa.json",
         [] {
             // The document numbers, iestadual, pjuridica, nome_plu and resp survive the clearing;
             // the other keys go to zero or empty.
             auto r = Loaded<TRetagPessoa>("pessoa.json");
             r.Limpa();
             return EncodeJson(r);
         },
         R"({"resp":"OK","pessoa":{"id_pessoa":0,"cpf_cnpj":98765432000110,"iestadual":"110.042.490.114",)"
         R"("xnome":"","xfant":"","pjuridica":true,"telef_com":"","cep_fk":"","xlgr":"","nro":0,"xcpl":"",)"
         R"("xbairro":"","cmun":0,"xmun":"","uf":"","ibge":0,"plu_id":0,"nome_plu":"Atacado","email":"",)"
         R"("ind_iedest":0,"cnpj_alfanum":"98765432000110"}})"},
        {"pixcharge.json",
         [] {
             // Only pix_txid and end2end_id keep their values here.
             auto r = Loaded<TRetagPixCharge>("pixcharge.json");
             r.Limpa();
             return EncodeJson(r);
         },
         R"({"id":0,"message":"","tipo_pix":0,"banco":"","status":"","id_conta":0,"data_hora":"","num_conta":"",)"
         R"("pix_description":"","pix_amount":0.0,"url_qrcode":"","id_abertura":"","numero_cupom":0,)"
         R"("imagem_qrcode":"","pix_txid":"E0000000020240315104500abc",)"
         R"("end2end_id":"E12345678202403151045abcdef12345"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.clear(), c.expected) << c.fixture;
}

TEST(RetagRecordsRules, PixTxidOfThePreviousChargeSurvivesAReplyWithoutIt) {
    auto pix = Loaded<TRetagPixCharge>("pixcharge.json");
    // Clearing and then decoding is the sequence under test: pix_txid survives both, while
    // imagem_qrcode, cleared and absent from the reply, stays empty.
    pix.Limpa();
    ASSERT_EQ(DecodeJson(R"({"id":880002,"message":"OK","status":"LIQUIDATED"})", pix), Status::Ok());
    EXPECT_EQ(pix.id, 880002);
    EXPECT_EQ(pix.status, "LIQUIDATED");
    EXPECT_EQ(pix.imagem_qrcode, "");
    EXPECT_EQ(pix.pix_txid, "E0000000020240315104500abc");
}

TEST(RetagRecordsRules, ChangeCountIsAnObjectWithOneList) {
    TRetagTroco t;
    TRetagTrocoQuantidade& nota = t.troco.Add();
    nota.cedula = true;
    nota.valor = Money::FromInt(100);
    nota.quant = 2;
    t.troco.Add().valor = Money::FromRaw(500);
    // The reference taken before the second Add must still name the first element, so growing the
    // list may not move its elements.
    EXPECT_EQ(&t.troco.Items(0), &nota);
    EXPECT_EQ(t.troco.Items(1).quant, 0);
    // An index equal to Count() throws instead of adding an element.
    EXPECT_THROW(t.troco.Items(2), std::out_of_range);
    EXPECT_EQ(EncodeJson(t),
              R"({"troco":[{"cedula":true,"valor":100.0,"quant":2},{"cedula":false,"valor":0.05,"quant":0}]})");

    TRetagTroco lida;
    ASSERT_EQ(DecodeJson(EncodeJson(t), lida), Status::Ok());
    ASSERT_EQ(lida.troco.Count(), 2);
    // Raw 500 is written as 0.05 and must come back as exactly 500.
    EXPECT_EQ(lida.troco.Items(1).valor, Money::FromRaw(500));
}

}  // namespace
}  // namespace pdv
