// Each back-office record against a JSON text written by hand from its key
// table: decoding the text and encoding the record gives the same text, and
// a fresh record writes the same keys, in the same order, with empty values.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "records/retag_abertura.h"
#include "records/retag_bandeiras.h"
#include "records/retag_bandsitef.h"
#include "records/retag_barcodes.h"
#include "records/retag_certificado.h"
#include "records/retag_classesfiscais.h"
#include "records/retag_comandos.h"
#include "records/retag_comprovantes.h"
#include "records/retag_contabanc.h"
#include "records/retag_cupom.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_login.h"
#include "records/retag_mercadorias.h"
#include "records/retag_motivos.h"
#include "records/retag_parcelamento.h"
#include "records/retag_pedido.h"
#include "records/retag_permissoes.h"
#include "records/retag_pessoa.h"
#include "records/retag_ping.h"
#include "records/retag_pixcharge.h"
#include "records/retag_planos.h"
#include "records/retag_plu.h"
#include "records/retag_sangria.h"
#include "records/retag_schema.h"
#include "records/retag_skus.h"
#include "records/retag_status.h"
#include "records/retag_troco.h"
#include "records/retag_usuarios.h"
#include "records/retag_voucher.h"
#include "records/tests/fixture_file.h"

namespace pdv {
namespace {

using testing::ReadFixture;

struct GoldenCase {
    std::string fixture;
    // decodes the text into a fresh object; returns the status and the re-encoded text
    std::function<Status(const std::string& text, std::string& encoded)> roundTrip;
    std::function<std::string()> encodeFresh;
    // values that a fresh object holds other than empty/zero/false, by key path
    std::map<std::string, nlohmann::ordered_json> initial = {};
};

template <class R>
GoldenCase Case(std::string fixture, std::map<std::string, nlohmann::ordered_json> initial = {}) {
    return GoldenCase{std::move(fixture),
                      [](const std::string& text, std::string& encoded) {
                          R r;
                          Status status = DecodeJson(text, r);
                          encoded = EncodeJson(r);
                          return status;
                      },
                      [] { return EncodeJson(R()); }, std::move(initial)};
}

std::vector<GoldenCase> Cases() {
    return {
        Case<TRetagLogin>("login.json"),
        Case<TRetagPing>("ping.json"),
        Case<TRetagStatus>("status.json", {{"status", -1}}),
        Case<TRetagEmitente>("emitente.json"),
        Case<TRetagDadosPessoa>("dadospessoa.json"),
        Case<TRetagPessoa>("pessoa.json"),
        Case<TRetagCertificado>("certificado.json"),
        Case<TRetagLayout>("layout.json"),
        Case<TRetagSchema>("schema.json"),
        Case<TRetagClassesFiscais>("classesfiscais.json"),
        Case<TRetagPermissoes>("permissoes.json"),
        Case<TRetagMotivos>("motivos.json"),
        Case<TRetagBandeiras>("bandeiras.json"),
        Case<TRetagBandeirasSitef>("bandsitef.json"),
        Case<TRetagPlanos>("planos.json"),
        Case<TRetagComprovantes>("comprovantes.json"),
        Case<TRetagComandos>("comandos.json"),
        Case<TRetagUsuarios>("usuarios.json"),
        Case<TRetagMercadorias>("mercadorias.json", {{"contador", -1}}),
        Case<TRetagCodBarras>("barcodes.json"),
        Case<TRetagSkus>("skus.json"),
        Case<TRetagPlu>("plu.json"),
        Case<TRetagPedido>("pedido.json"),
        Case<TRetagListaContas>("contabanc.json"),
        Case<TRetagParcelamento>("parcelamento.json"),
        Case<TRetagListaVouchers>("vouchers.json"),
        Case<JsonList<TRetagVoucher>>("vouchers_array.json"),
        Case<TRetagPixCharge>("pixcharge.json", {{"tipo_pix", 1}}),
        Case<TRetagAbertura>("abertura.json"),
        Case<TRetagCupom>("cupom.json"),
        Case<TRetagSangria>("sangria.json"),
        Case<TRetagTroco>("troco.json"),
    };
}

TEST(RetagRecordsGolden, DecodeThenEncodeGivesTheFixtureBack) {
    for (const GoldenCase& c : Cases()) {
        const std::string text = ReadFixture(c.fixture);
        ASSERT_FALSE(text.empty()) << c.fixture;
        std::string encoded;
        EXPECT_EQ(c.roundTrip(text, encoded), Status::Ok()) << c.fixture;
        EXPECT_EQ(encoded, text) << c.fixture;
    }
}

// Compares a fresh record's text with the fixture's: the same keys in the
// same order, objects where objects are, lists empty, and scalars of the
// fixture's kind holding the empty value (or the listed initial value).
void CheckFresh(const nlohmann::ordered_json& fresh, const nlohmann::ordered_json& fixture, const GoldenCase& c,
                const std::string& path) {
    SCOPED_TRACE(c.fixture + " " + path);
    if (fixture.is_array()) {
        ASSERT_TRUE(fresh.is_array());
        EXPECT_TRUE(fresh.empty());
        return;
    }
    if (fixture.is_object()) {
        ASSERT_TRUE(fresh.is_object());
        std::vector<std::string> freshKeys, fixtureKeys;
        for (const auto& [k, v] : fresh.items())
            freshKeys.push_back(k);
        for (const auto& [k, v] : fixture.items())
            fixtureKeys.push_back(k);
        ASSERT_EQ(freshKeys, fixtureKeys);
        for (const auto& [k, v] : fixture.items())
            CheckFresh(fresh.at(k), v, c, path.empty() ? k : path + "." + k);
        return;
    }
    if (auto it = c.initial.find(path); it != c.initial.end()) {
        EXPECT_EQ(fresh, it->second);
        return;
    }
    if (fixture.is_string())
        EXPECT_EQ(fresh, "");
    else if (fixture.is_boolean())
        EXPECT_EQ(fresh, false);
    else if (fixture.is_number_float())
        EXPECT_TRUE(fresh.is_number_float() && fresh == 0.0) << fresh;
    else if (fixture.is_number_integer())
        EXPECT_TRUE(fresh.is_number_integer() && fresh == 0) << fresh;
    else
        ADD_FAILURE() << "unexpected value in the fixture";
}

TEST(RetagRecordsGolden, FreshRecordWritesEveryKeyEmpty) {
    for (const GoldenCase& c : Cases()) {
        const auto fixture = nlohmann::ordered_json::parse(ReadFixture(c.fixture));
        const auto fresh = nlohmann::ordered_json::parse(c.encodeFresh());
        CheckFresh(fresh, fixture, c, "");
    }
    // The person data alone, as sent to POST /pessoa/: all 21 keys.
    EXPECT_EQ(nlohmann::json::parse(EncodeJson(TRetagDadosPessoa())).size(), 21u);
}

}  // namespace
}  // namespace pdv
