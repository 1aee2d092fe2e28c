#include "backoffice/dadospessoais.h"

#include <nlohmann/json.hpp>

#include "platform/strutils.h"

namespace pdv {

namespace {

using Json = nlohmann::ordered_json;

// Nesting deeper than this is no back-office record (the JSON decoder's fast
// reader stops at the same depth): such a text is not walked, so a hostile
// answer cannot exhaust the stack.
constexpr int kProfundidadeMaxima = 1024;

// Whether the text nests arrays and objects deeper than the limit (brackets
// inside strings do not count).
bool FundoDemais(std::string_view json) {
    int profundidade = 0;
    bool emTexto = false, escape = false;
    for (const char c : json) {
        if (emTexto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                emTexto = false;
        } else if (c == '"') {
            emTexto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidade > kProfundidadeMaxima)
                return true;
        } else if (c == ']' || c == '}') {
            --profundidade;
        }
    }
    return false;
}

bool ChavePessoal(const std::string& chave) { return chave == "cpf_cnpj" || chave == "email" || chave == "telef_com"; }

void Mascara(Json& valor) {
    if (valor.is_object()) {
        for (auto it = valor.begin(); it != valor.end(); ++it) {
            if (!ChavePessoal(it.key())) {
                Mascara(it.value());
            } else if (it.value().is_string()) {
                it.value() = MascaraDado(it.value().get<std::string>());
            } else if (it.value().is_number()) {
                it.value() = MascaraDado(it.value().dump());
            }
        }
    } else if (valor.is_array()) {
        for (Json& item : valor)
            Mascara(item);
    }
}

}  // namespace

std::string MascaraDado(std::string_view valor) {
    // A mask of fixed length, so the log never tells how long the value is;
    // the last two characters (whole UTF-8 ones) only of a value that has
    // more than four.
    static constexpr std::string_view kMascara = "******";
    std::size_t caracteres = 0;
    for (const char c : valor)
        caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (caracteres <= 4)
        return std::string(kMascara);
    std::size_t inicio = valor.size();
    for (int vistos = 0; inicio > 0 && vistos < 2;) {
        --inicio;
        vistos += (static_cast<unsigned char>(valor[inicio]) & 0xC0) != 0x80;
    }
    return std::string(kMascara) + std::string(valor.substr(inicio));
}

std::string MascaraDadosPessoais(std::string_view json) {
    if (FundoDemais(json))
        return Format("(%d bytes, JSON com mais de %d níveis)", static_cast<int>(json.size()), kProfundidadeMaxima);
    Json valor = Json::parse(json, nullptr, false);
    if (valor.is_discarded())
        return Format("(%d bytes)", static_cast<int>(json.size()));
    Mascara(valor);
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pdv
