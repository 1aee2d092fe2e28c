// Feeds arbitrary text to the JSON decoding of a few back-office records.
// Each record starts filled from an earlier answer. A text that decodes must
// encode to valid JSON that decodes again to the same record; a text that
// does not decode must give an "ERRO JSON: " status in valid UTF-8 and leave
// the record exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/retag_layout.h"
#include "records/retag_login.h"
#include "records/retag_mercadorias.h"
#include "records/retag_pedido.h"
#include "records/retag_voucher.h"

namespace {

[[noreturn]] void Falha(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.substr(0, 500).c_str());
    std::abort();
}

template <class R>
void Check(std::string_view text, const char* earlier) {
    R r;
    if (!pdv::DecodeJson(earlier, r).ok())
        Falha("earlier answer not decoded", earlier);
    const std::string before = pdv::EncodeJson(r);

    const pdv::Status decoded = pdv::DecodeJson(text, r);
    const std::string& status = decoded.text();
    if (decoded.ok()) {
        const std::string out = pdv::EncodeJson(r);
        if (!nlohmann::json::accept(out))
            Falha("encoded text is not JSON", out);
        R again;
        const pdv::Status st2 = pdv::DecodeJson(out, again);
        if (!st2.ok())
            Falha("encoded text does not decode", st2.text());
        if (pdv::EncodeJson(again) != out)
            Falha("round trip changed the record", out);
        return;
    }
    if (status.rfind("ERRO JSON: ", 0) != 0)
        Falha("unexpected status", status);
    if (!nlohmann::json::accept(nlohmann::json(status).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict)))
        Falha("status is not valid text", status);
    if (pdv::EncodeJson(r) != before)
        Falha("failed decoding changed the record", status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Check<pdv::TRetagLogin>(text, R"({"resp":"OK","user_id":12,"usuario":"CAIXA","gaveta":true})");
        Check<pdv::TRetagLayout>(
            text, R"({"resp":"OK","fontes":[{"zkp_font_id":1}],"ajuda":[{"num_tela":1,"url_ajuda":"u"}]})");
        Check<pdv::TRetagMercadorias>(
            text, R"({"resp":"OK","contador":1,"produtos":[{"id_produto":1,"vuncom":2.5,"prod_xprod":"x"}]})");
        Check<pdv::TRetagPedido>(
            text, R"({"resp":"OK","pedido":{"itens":[{"seq":1}],"entrega":{"endereco":{"numero":3}}},"numero":7})");
        Check<pdv::JsonList<pdv::TRetagVoucher>>(text, R"([{"id":1},{"id":2,"valor_vale":1.5}])");
    } catch (const std::exception& e) {
        // decoding reports through its status; nothing may escape it
        Falha("exception", e.what());
    }
    return 0;
}
