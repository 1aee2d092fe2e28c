/*
 * Keeps the data of a simulated back office in memory and answers HTTP requests from it. Load
 * fills settings, products, customers, orders and vouchers from optional JSON files; OpenState
 * comes after it, since the collections stored in its SQLite file replace those just read. Handle
 * sends "/v2/" paths to V2, whose errors carry "message", and other paths to Classic, whose errors
 * carry "resp". A request changes memory first, then a Keep method writes the change to the state
 * file, if one is open, before the answer is returned. PIX charges live in memory only and settle
 * when they are next looked at.
 */
#include "simulators/backoffice/backofficedata.h"

#include <openssl/rand.h>
#include <qrencode.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <iterator>
#include <set>
#include <fstream>
#include <sstream>

#include "platform/digest.h"
#include "simulators/backoffice/backofficesim.h"

namespace pdv::sim {

namespace {

using Json = BackofficeData::Json;
using Answer = std::pair<int, std::string>;

// The settings resources served from a file of their own name.
const char* const kSettings[] = {"layout",    "emitente",  "classes", "certificado",  "permissoes", "motivos",
                                 "bandeiras", "bandsitef", "planos",  "comprovantes", "comandos",   "schema",
                                 "usuarios",  "barcodes",  "skus",    "pricelookup"};
// The uploads kept as they came.
const char* const kUploads[] = {"aberturas",    "fechamentos", "eventos",          "recargas",
                                "motivositens", "diagnostico", "diagnosticocupom", "pendenciasfiscais"};

// The two error shapes: Resp for the classic resources, Message for those under "/v2/".
Answer Resp(int status, const std::string& text) { return {status, Json{{"resp", text}}.dump()}; }
Answer Message(int status, const std::string& text) { return {status, Json{{"message", text}}.dump()}; }

// An object answer with "resp":"OK" first.
Answer Ok(Json body) {
    // A "resp" in the body is skipped below, so a settings file that carries its own can't
    // override the "OK". An empty object gives just {"resp":"OK"}.
    Json answer = {{"resp", "OK"}};
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != "resp")
            answer[it.key()] = it.value();
    return {200, answer.dump()};
}

std::optional<std::int64_t> Number(const std::string& text) {
    // Up to 18 digits fit a signed 64-bit number, so stoll can't overflow. Signs, blanks and
    // decimal points are refused; leading zeros are accepted, "007" being 7.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// Reads a number written as a number or as digits in a text. 0 stands for missing, null, boolean
// and unreadable alike, so callers take 0 as "none". Fractions are cut: 2.9 gives 2. An item that
// is not an object has no keys to find and gives 0 too.
std::int64_t IntOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number())
        return static_cast<std::int64_t>(it->get<double>());
    if (it->is_string())
        return Number(it->get<std::string>()).value_or(0);
    return 0;
}

// A number or null under the key gives "" like a missing key; nothing is converted to text.
std::string TextOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Query parameters: "a=1&b=2", names and values decoded; a "?" before a
// name ignored, as the back office reads its instalment plan under
// "?plano" (bare or escaped as "%3F", the same name once decoded).
std::map<std::string, std::string> Query(const std::string& query) {
    std::map<std::string, std::string> out;
    std::stringstream in(query);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        // The pair is split before it is decoded, so an escaped "%26" or "%3D" stays part of its
        // value. Only the first "=" separates.
        const std::size_t eq = pair.find('=');
        std::string name = FormDecode(pair.substr(0, eq));
        while (!name.empty() && name.front() == '?')
            name.erase(0, 1);
        // A name given twice keeps its last value; a name without "=" is present with an empty
        // one.
        out[name] = eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
    }
    return out;
}

// After the highest id of the list; first for an empty one.
std::int64_t NextId(const Json& list, const char* key, std::int64_t first) {
    // The start value counts only for an empty list. Ids 3, 7 and 5 give 8: gaps are not filled,
    // and a list holding only id 5 goes on with 6 even where first is 1000.
    if (list.empty())
        return first;
    std::int64_t next = 1;
    for (const Json& item : list)
        next = std::max(next, IntOf(item, key) + 1);
    return next;
}

// An EAN-13 with its check digit, from the first 12 digits.
std::int64_t Ean13(std::int64_t first12) {
    // The weights 1 and 3 alternate from the left, so the number must have exactly 12 digits and
    // no leading zero, which to_string would drop. Load's numbers from 789000000000 up meet this.
    const std::string d = std::to_string(first12);
    int sum = 0;
    for (std::size_t i = 0; i < d.size(); ++i)
        sum += (d[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // For 789000000001 the sum is 7 + 24 + 9 + 3 = 43, the check digit 7 and the result
    // 7890000000017. The outer % 10 turns a 10 into 0 when the sum is a multiple of ten.
    return first12 * 10 + (10 - sum % 10) % 10;
}

// A product on sale: its sku_ativo true or non-zero, or missing.
bool Active(const Json& product) {
    const auto it = product.find("sku_ativo");
    if (it == product.end())
        return true;
    // Booleans are read apart because IntOf gives 0 for them, true included. A null counts as not
    // on sale.
    return it->is_boolean() ? it->get<bool>() : IntOf(product, "sku_ativo") != 0;
}

// Local time in the layout of the records' data_hora, which Digits can reduce for comparison.
std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The digits of a "YYYY-MM-DD hh:nn:ss" text: "yyyymmddhhnnss".
std::string Digits(const std::string& text) {
    // "2026-01-01 08:00:00" becomes "20260101080000". Texts of equal length in this order compare
    // as strings just as their moments do, which is how Products uses them.
    std::string out;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// The text between <tag> and </tag> (the first one), or "".
std::string XmlValue(const std::string& xml, const std::string& tag) {
    // Matches the bare tag only: an opening tag with attributes is not found. The 2 added below
    // stands for the angle brackets.
    const std::size_t open = xml.find("<" + tag + ">");
    if (open == std::string::npos)
        return {};
    const std::size_t start = open + tag.size() + 2;
    const std::size_t close = xml.find("</" + tag + ">", start);
    return close == std::string::npos ? std::string() : xml.substr(start, close - start);
}

// One field of a PIX payment code (EMV "BR Code"): id, two-digit length, value.
std::string Campo(const char* id, const std::string& valor) {
    // Room for two digits and the terminator. Length and value are both capped at 99, so the
    // printed length always agrees with what follows: Campo("00", "01") gives "000201". Lengths
    // count bytes, so an accented UTF-8 letter counts as two.
    char tamanho[3];
    std::snprintf(tamanho, sizeof tamanho, "%02zu", std::min<std::size_t>(valor.size(), 99));
    return id + std::string(tamanho) + valor.substr(0, 99);
}

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF), as the code's
// last field carries it.
std::string Crc16(const std::string& texto) {
    unsigned crc = 0xFFFF;
    for (const unsigned char c : texto) {
        // Each byte enters at the top of the 16-bit register and is shifted out bit by bit,
        // highest first. The masks are needed because unsigned is wider than 16 bits.
        crc ^= static_cast<unsigned>(c) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    char hex[5];
    // Four digits with leading zeros, as the field announces a fixed length of 04.
    std::snprintf(hex, sizeof hex, "%04X", crc);
    return hex;
}

// The copy-and-paste text of a dynamic charge: its location, amount, the
// store's name and city.
std::string CopiaECola(const std::string& local, double valor, const std::string& nome, const std::string& cidade) {
    // Two decimals whatever the amount: 79.9 is written "79.90".
    char quantia[32];
    std::snprintf(quantia, sizeof quantia, "%.2f", valor);
    // Inner fields are built first, so that the outer length covers them. In field 26 the fixed
    // part takes 18 bytes and the location 4 plus its own length, which leaves 77 bytes for a
    // location before Campo would cut it. The closing "6304" is the id and length of the checksum
    // field.
    std::string texto =
        Campo("00", "01") + Campo("01", "12") + Campo("26", Campo("00", "br.gov.bcb.pix") + Campo("25", local)) +
        Campo("52", "0000") + Campo("53", "986") + Campo("54", quantia) + Campo("58", "BR") +
        Campo("59", nome.substr(0, 25)) + Campo("60", cidade.substr(0, 15)) + Campo("62", Campo("05", "***")) + "6304";
    // The checksum covers its own id and length, so "6304" has to be in the text before Crc16
    // runs.
    return texto + Crc16(texto);
}

// A PNG chunk: length, type, data and the CRC of type and data.
void Chunk(std::string& png, const char* tipo, const std::string& dados) {
    // PNG stores its numbers with the highest byte first, whatever the machine's order.
    const auto be32 = [&png](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            png += static_cast<char>((v >> s) & 0xFF);
    };
    // The length counts the data alone, while the checksum covers type and data; hence the two are
    // joined in corpo first.
    be32(static_cast<std::uint32_t>(dados.size()));
    const std::string corpo = std::string(tipo, 4) + dados;
    png += corpo;
    be32(static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(corpo.data()), static_cast<uInt>(corpo.size()))));
}

// The QR code of a text as a data: URL of a grey-scale PNG (4 pixels a
// module, a quiet zone of 4 modules); "" when it cannot be made.
std::string QrPng(const std::string& texto) {
    // Version 0 lets the library choose the smallest symbol that holds the text.
    QRcode* qr = QRcode_encodeString8bit(texto.c_str(), 0, QR_ECLEVEL_M);
    if (!qr)
        return {};
    const int escala = 4, margem = 4;
    // The margin counts on both sides: a symbol of 21 modules gives (21 + 8) * 4 = 116 pixels a
    // side.
    const int lado = (qr->width + 2 * margem) * escala;
    std::string linhas;
    // Every pixel row starts with one filter byte, hence lado + 1 bytes for each of the lado rows.
    linhas.reserve(static_cast<std::size_t>(lado) * (lado + 1));
    for (int y = 0; y < lado; ++y) {
        linhas += '\0';  // no filter
        for (int x = 0; x < lado; ++x) {
            // Goes from pixel to module: x = 15 gives 3 - 4 = -1, still margin, and x = 16 gives
            // module 0. The range test must come before the data is indexed. Only the lowest bit
            // of a module's byte tells dark from light.
            const int mx = x / escala - margem, my = y / escala - margem;
            const bool escuro =
                mx >= 0 && my >= 0 && mx < qr->width && my < qr->width && (qr->data[my * qr->width + mx] & 1);
            linhas += static_cast<char>(escuro ? 0x00 : 0xFF);
        }
    }
    QRcode_free(qr);
    // Starts as the upper bound to reserve; compress overwrites it with the size really used, to
    // which the buffer is then cut.
    uLongf tamanho = compressBound(static_cast<uLong>(linhas.size()));
    std::string comprimido(tamanho, '\0');
    if (compress(reinterpret_cast<Bytef*>(comprimido.data()), &tamanho, reinterpret_cast<const Bytef*>(linhas.data()),
                 static_cast<uLong>(linhas.size())) != Z_OK)
        return {};
    comprimido.resize(tamanho);
    std::string ihdr;
    for (const std::uint32_t v : {static_cast<std::uint32_t>(lado), static_cast<std::uint32_t>(lado)})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += static_cast<char>((v >> s) & 0xFF);
    // The length is passed because the literal holds zero bytes, at the first of which a plain C
    // string would end.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", comprimido);
    Chunk(png, "IEND", "");
    return "data:image/png;base64," + Base64Encode(png);
}

}  // namespace

// Two lower-case digits for each byte, so 16 bytes give 32 characters. The result is empty when
// OpenSSL can't supply random bytes.
std::string RandomHex(int bytes) {
    std::vector<unsigned char> b(static_cast<std::size_t>(bytes));
    if (RAND_bytes(b.data(), bytes) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Fails only for a file that is there but isn't valid JSON, with its path in error. An empty
// folder name reads nothing, which leaves the generated products as the catalogue. The gerados
// products are added after those of the file.
bool BackofficeData::Load(const std::string& folder, std::int32_t gerados, std::string& error) {
    const auto read = [&](const std::string& name, Json& into) {
        if (folder.empty())
            return true;
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return true;  // every file is optional
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, a parse error comes back as a discarded value. An empty file
        // is such an error too, unlike a missing one.
        into = Json::parse(text.str(), nullptr, false);
        if (into.is_discarded()) {
            error = path + ": JSON inválido";
            return false;
        }
        return true;
    };
    for (const char* name : kSettings) {
        Json value;
        if (!read(std::string(name) + ".json", value))
            return false;
        // A setting whose file is missing or holds something other than an object gets no entry,
        // and Classic then answers 404 for it. Barcodes are the exception, as their entry is made
        // further down.
        if (value.is_object())
            settings_[name] = value;
    }
    Json catalogue, pix;
    if (!read("mercadorias.json", catalogue) || !read("pessoas.json", customers_) || !read("pedidos.json", orders_) ||
        !read("contasbancarias.json", accounts_) || !read("vouchers.json", vouchers_) || !read("pix.json", pix))
        return false;
    // The catalogue may be a bare array or an object with "produtos". Assigning a value from its
    // own member works because the JSON assignment takes its right side as a copy.
    if (catalogue.is_object() && catalogue.contains("produtos"))
        catalogue = catalogue["produtos"];
    products_ = catalogue.is_array() ? catalogue : Json::array();
    // From here on these lists are arrays, even when their file was missing or had another shape;
    // the loops and push_back calls elsewhere count on it.
    for (Json* list : {&customers_, &orders_, &vouchers_})
        if (!list->is_array())
            *list = Json::array();
    if (!accounts_.is_object())
        accounts_ = Json::object();
    if (pix.is_object()) {
        // Each key missing from pix.json has its fallback: the outcome stays as it was and the
        // delay becomes 3000 ms.
        pixOutcome_ = pix.value("resultado", pixOutcome_);
        pixAfter_ = std::chrono::milliseconds(pix.value("liquidar_apos_ms", static_cast<std::int64_t>(3000)));
    }
    // Generated ids go on after the highest one in the file, so they can't collide with it.
    std::int64_t id = NextId(products_, "id_produto", 1);
    for (std::int32_t i = 0; i < gerados; ++i, ++id) {
        // Values follow from the id, so each run generates the same products. The remainder keeps
        // the EAN base at 12 digits, and prices run from 1.00 to 99.99: id 1 costs (100 + 1) / 100
        // = 1.01.
        products_.push_back({{"id_produto", id},
                             {"ean", Ean13(789000000000LL + id % 100000000LL)},
                             {"id_classe_fk", 1},
                             {"ucom", "UN"},
                             {"prod_xprod", "PRODUTO " + std::to_string(id)},
                             {"prod_ncm", "21069090"},
                             {"vuncom", static_cast<double>(100 + id % 9900) / 100.0},
                             {"orig", 0},
                             {"sku_ativo", true},  // on sale
                             {"data_hora", "2026-01-01 08:00:00"},
                             {"prod_cest", ""},
                             {"mult", 1}});
    }
    // Every product's EAN is a barcode of it, as the back office lists them:
    // those the folder's barcodes.json does not list already come after its own.
    Json& barcodes = settings_["barcodes"];
    // The lookup above has already created the entry if no file gave one, so the barcodes resource
    // can be served even from an empty folder.
    if (!barcodes.is_object())
        barcodes = Json::object();
    if (!barcodes.contains("barcodes") || !barcodes["barcodes"].is_array())
        barcodes["barcodes"] = Json::array();
    // Holds the codes already listed, and takes in those added below, so that a code is added
    // once.
    std::set<std::int64_t> listed;
    for (const Json& b : barcodes["barcodes"])
        listed.insert(IntOf(b, "cod_barras"));
    for (const Json& p : products_) {
        const std::int64_t ean = IntOf(p, "ean");
        // Products without an EAN read as 0 and are passed over. When two products share an EAN,
        // the first in the list gets the barcode, since the second insert reports a duplicate.
        if (ean <= 0 || !listed.insert(ean).second)
            continue;
        // Whatever form sku_ativo has in the product, the barcode carries a plain boolean.
        barcodes["barcodes"].push_back({{"cod_barras", ean},
                                        {"id_produto_fk", IntOf(p, "id_produto")},
                                        {"sku_ativo", Active(p)},
                                        {"dthr_barcode", TextOf(p, "data_hora")}});
    }
    return true;
}

// The pointer leads into settings_ itself, not to a copy; null means there is no such setting.
const Json* BackofficeData::Setting(const std::string& name) const {
    const auto it = settings_.find(name);
    return it == settings_.end() ? nullptr : &it->second;
}

// Judges by the path alone: neither method nor data is looked at, so a true here may still end in
// an error answer. The second slash is required: "/layout/" is served, "/layout" is not.
bool BackofficeData::Serves(const std::string& path) {
    if (path.rfind("/v2/", 0) == 0)
        return true;
    const std::size_t slash = path.find('/', 1);
    if (path.empty() || path[0] != '/' || slash == std::string::npos)
        return false;
    const std::string resource = path.substr(1, slash - 1);
    // The resources Classic handles by name outside the two lists above. One added to Classic has
    // to be added here as well, or this method won't report it.
    static const char* const kOthers[] = {"mercadorias", "parcelas", "pessoa", "pedido", "contasbancarias", "cupons"};
    const auto in = [&](const auto& names) {
        return std::find(std::begin(names), std::end(names), resource) != std::end(names);
    };
    return in(kSettings) || in(kUploads) || in(kOthers);
}

// Gives an empty list when the setting or its array is missing.
std::vector<BackofficeData::User> BackofficeData::Users() const {
    std::vector<User> users;
    const auto it = settings_.find("usuarios");
    if (it == settings_.end() || !it->second.contains("usuarios") || !it->second["usuarios"].is_array())
        return users;
    for (const Json& u : it->second["usuarios"]) {
        // The back office's sum wraps as a 32-bit signed number.
        const auto sum = static_cast<std::uint32_t>(IntOf(u, "id_usuario")) * 1000u +
                         static_cast<std::uint32_t>(IntOf(u, "id_empresa_fk")) * 10u +
                         static_cast<std::uint32_t>(IntOf(u, "id_nivel_fk"));
        // Unsigned arithmetic wraps in a defined way, and the cast gives the signed reading. User
        // 5 of company 3 at level 2 gives 5000 + 30 + 2 = "5032"; user 3000000 with zeros for the
        // rest gives 3000000000, read as "-1294967296".
        users.push_back({IntOf(u, "id_usuario"), TextOf(u, "nome_usuario"), TextOf(u, "senha_md5"),
                         std::to_string(static_cast<std::int32_t>(sum))});
    }
    return users;
}

// An empty outcome or a negative delay leaves that value unchanged. Charges already created keep
// theirs, as each one copies both at creation.
void BackofficeData::SetPixOutcome(std::string outcome, std::chrono::milliseconds after) {
    if (!outcome.empty())
        pixOutcome_ = std::move(outcome);
    if (after.count() >= 0)
        pixAfter_ = after;
}

// Makes the open charges due now. The minimum keeps a charge that is already due from being moved
// later. The status itself changes only when PixQuery or PixCancel next calls SettleIfDue.
void BackofficeData::SettlePixCharges() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, pix] : pix_)
        pix.settleAt = std::min(pix.settleAt, now);
}

namespace {

// Keeps an uploaded record once: one with the same values of the key fields
// is replaced.
void Keep(std::vector<BackofficeData::Json>& list, const BackofficeData::Json& record,
          std::initializer_list<const char*> keys) {
    // A record that lacks a key field matches nothing and is appended. A match is overwritten in
    // its place, so the list keeps the order of first arrival, on which the search for the latest
    // opening relies.
    for (BackofficeData::Json& old : list) {
        bool same = true;
        for (const char* k : keys)
            same = same && old.contains(k) && record.contains(k) && old[k] == record[k];
        if (same) {
            old = record;
            return;
        }
    }
    list.push_back(record);
}

// SQL of the state file; each call throws on an SQLite error.
void Sql(sqlite3* db, const char* sql) {
    // Takes a text of several statements at once, as kEstado is. The message is copied before
    // SQLite's buffer is freed, because the exception outlives it.
    char* erro = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        const std::string texto = erro ? erro : sqlite3_errmsg(db);
        sqlite3_free(erro);
        throw std::runtime_error(texto);
    }
}

// One statement with its texts bound in order, stepped to its end; each
// row's columns to the reader.
void Sql(sqlite3* db, const char* sql, const std::vector<std::string>& textos,
         const std::function<void(sqlite3_stmt*)>& linha = {}) {
    // Only the first statement of the text is prepared, so this form is for single statements.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // Finalizes the statement on every way out, also when the reader throws, as it does on stored
    // text that isn't JSON.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guarda(st, sqlite3_finalize);
    // SQLite numbers its parameters from 1. With SQLITE_TRANSIENT it makes its own copy of each
    // text.
    for (std::size_t i = 0; i < textos.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), textos[i].data(), static_cast<int>(textos[i].size()),
                          SQLITE_TRANSIENT);
    int rc;
    // A statement that returns no rows, such as an INSERT, is done at the first step and never
    // reaches the reader.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (linha)
            linha(st);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// NULL becomes "". The byte count is asked for after the text, so that it is the length of that
// same text form.
std::string Coluna(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
}

// The work in one transaction, committed (synced) before it returns; a
// failure rolls it back and goes on.
void Transacao(sqlite3* db, const std::function<void()>& trabalho) {
    // IMMEDIATE takes the write lock at the start, so waiting for another connection happens here
    // and not halfway through the work. SQLite refuses a BEGIN inside a transaction, so calls must
    // not be nested.
    Sql(db, "BEGIN IMMEDIATE");
    try {
        trabalho();
        Sql(db, "COMMIT");
    } catch (...) {
        // Called directly and its result ignored: a throw from here would hide the error being
        // passed on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Run at every opening, hence IF NOT EXISTS. The column ordem keeps the order of the uploads,
// vendas points each sale to its present document, and colecoes holds a whole list as one JSON
// text per name.
const char* const kEstado =
    "CREATE TABLE IF NOT EXISTS envios (ordem INTEGER PRIMARY KEY AUTOINCREMENT, recurso TEXT NOT NULL,"
    " json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS documentos (chave TEXT PRIMARY KEY, xml TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS vendas (id_venda TEXT PRIMARY KEY, chave TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS colecoes (nome TEXT PRIMARY KEY, json TEXT NOT NULL);";

}  // namespace

// Loads the stored state into memory and keeps the file open for the Keep methods. Uploads are
// appended to the lists in memory, so opening the same file twice on one object would double them.
// state_ is set only at the very end; after a failure the Keep methods don't use this file.
bool BackofficeData::OpenState(const std::string& file, std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before rc is looked at, because SQLite usually hands out a handle that must
    // be closed even when opening fails.
    std::shared_ptr<sqlite3> aberto(db, sqlite3_close_v2);
    try {
        if (rc != SQLITE_OK)
            throw std::runtime_error(db ? sqlite3_errmsg(db) : "sem memória");
        // Waits up to five seconds for another connection's lock before giving up; set first so
        // that it covers the statements below.
        sqlite3_busy_timeout(db, 5000);
        // Write-ahead log, synced at every commit: an answer leaves only
        // after what it acknowledges is on the disk.
        Sql(db, "PRAGMA journal_mode=WAL");
        // In WAL mode the weaker NORMAL setting would not sync at each commit.
        Sql(db, "PRAGMA synchronous=FULL");
        Transacao(db, [&] { Sql(db, kEstado); });
        // The order has to be restored, because the latest opening is searched for from the end of
        // its list.
        Sql(db, "SELECT recurso, json FROM envios ORDER BY ordem", {},
            [&](sqlite3_stmt* st) { uploads_[Coluna(st, 0)].push_back(Json::parse(Coluna(st, 1))); });
        Sql(db, "SELECT chave, xml FROM documentos", {},
            [&](sqlite3_stmt* st) { documents_[Coluna(st, 0)] = Coluna(st, 1); });
        Sql(db, "SELECT id_venda, chave FROM vendas", {},
            [&](sqlite3_stmt* st) { sales_[Coluna(st, 0)] = Coluna(st, 1); });
        // A stored collection replaces the whole list Load read. Once a customer has been saved,
        // for instance, later edits to pessoas.json have no effect with the same state file. Names
        // other than these three are ignored.
        Sql(db, "SELECT nome, json FROM colecoes", {}, [&](sqlite3_stmt* st) {
            const std::string nome = Coluna(st, 0);
            Json* colecao = nome == "pessoas"    ? &customers_
                            : nome == "pedidos"  ? &orders_
                            : nome == "vouchers" ? &vouchers_
                                                 : nullptr;
            if (colecao)
                *colecao = Json::parse(Coluna(st, 1));
        });
    } catch (const std::exception& e) {
        error = "estado do simulador (" + file + "): " + e.what();
        return false;
    }
    state_ = std::move(aberto);
    return true;
}

// Rewrites all rows of the resource from memory instead of adding one, since Keep may have changed
// an item in the middle. New ordem values follow the list, so its order survives. Without a state
// file nothing is written; a write error leaves by exception.
void BackofficeData::KeepUploads(const std::string& resource) {
    if (!state_)
        return;
    sqlite3* db = state_.get();
    Transacao(db, [&] {
        Sql(db, "DELETE FROM envios WHERE recurso = ?", {resource});
        for (const Json& j : uploads_[resource])
            Sql(db, "INSERT INTO envios (recurso, json) VALUES (?, ?)", {resource, j.dump()});
    });
}

// Stores the whole list as one row. The names must be those OpenState looks for; one that is
// neither "pessoas" nor "pedidos" is taken to mean the vouchers.
void BackofficeData::KeepCollection(const std::string& name) {
    if (!state_)
        return;
    const Json& colecao = name == "pessoas" ? customers_ : name == "pedidos" ? orders_ : vouchers_;
    sqlite3* db = state_.get();
    Transacao(db, [&] {
        Sql(db, "INSERT OR REPLACE INTO colecoes (nome, json) VALUES (?, ?)", {name, colecao.dump()});
    });
}

// The caller must have put the document under key in documents_ already, since its text is read
// from there. An empty sale or replaced skips that step. All changes share one transaction, so a
// stored sale can't point to a document that failed to be written.
void BackofficeData::KeepDocument(const std::string& key, const std::string& sale, const std::string& replaced) {
    if (!state_)
        return;
    sqlite3* db = state_.get();
    Transacao(db, [&] {
        if (!replaced.empty())
            Sql(db, "DELETE FROM documentos WHERE chave = ?", {replaced});
        Sql(db, "INSERT OR REPLACE INTO documentos (chave, xml) VALUES (?, ?)", {key, documents_[key]});
        if (!sale.empty())
            Sql(db, "INSERT OR REPLACE INTO vendas (id_venda, chave) VALUES (?, ?)", {sale, key});
    });
}

// Returns a copy, empty when nothing was uploaded under that name.
std::vector<Json> BackofficeData::Uploads(const std::string& resource) const {
    const auto it = uploads_.find(resource);
    return it == uploads_.end() ? std::vector<Json>{} : it->second;
}

std::optional<std::string> BackofficeData::Document(const std::string& key) const {
    const auto it = documents_.find(key);
    return it == documents_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// A copy of the voucher as it stands now; later changes don't show in it.
std::optional<Json> BackofficeData::Voucher(std::int64_t id) const {
    for (const Json& v : vouchers_)
        if (IntOf(v, "id") == id)
            return v;
    return std::nullopt;
}

std::optional<Json> BackofficeData::Customer(std::int64_t id) const {
    for (const Json& c : customers_)
        if (IntOf(c, "id_pessoa") == id)
            return c;
    return std::nullopt;
}

// Splits the request and picks the handler. "/pessoa/123?tipo=cpf" gives the resource "pessoa",
// the rest "123" and the query "tipo=cpf". No value is returned when no resource here matches,
// which leaves the answer to the caller; under "/v2/" there is always an answer.
std::optional<Answer> BackofficeData::Handle(const SimRequest& rq) {
    const std::size_t mark = rq.path.find('?');
    const std::string path = rq.path.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : rq.path.substr(mark + 1);
    if (path.rfind("/v2/", 0) == 0)
        return V2(rq, path, query);
    // "/resource/rest"
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string resource = path.substr(1, slash - 1);
    const std::string rest = path.substr(slash + 1);
    Answer answer = Classic(rq, resource, rest, query);
    // Status 0 is Classic's sign for "not mine" and never goes out as an answer.
    if (answer.first == 0)
        return std::nullopt;
    return answer;
}

// Tries the resources in turn. Settings and uploads match only with their own method and an empty
// rest; otherwise control falls through, in the end to the 0 status.
Answer BackofficeData::Classic(const SimRequest& rq, const std::string& resource, const std::string& rest,
                               const std::string& query) {
    const bool get = rq.method == "GET", post = rq.method == "POST";
    for (const char* name : kSettings) {
        if (resource != name || !get || !rest.empty())
            continue;
        const auto it = settings_.find(resource);
        if (it == settings_.end())
            return Resp(404, "Sem dados de " + resource);
        return Ok(it->second);
    }
    if (resource == "mercadorias" && get)
        return Products(rest, query);
    if (resource == "parcelas" && get)
        return Instalments(rest, query);
    // Uploads: the body is a JSON object, whatever the content type says.
    Json body;
    if (post) {
        // For other methods the body stays null. The check below ensures that the POST branches
        // further on, except cupons, get an object. A cupons body is a form, read from rq.form
        // instead.
        body = Json::parse(rq.body, nullptr, false);
        if (resource != "cupons" && !body.is_object())
            return Resp(400, "JSON inválido");
    }
    for (const char* name : kUploads) {
        if (resource != name || !post || !rest.empty())
            continue;
        // Each branch saves to the state file before it answers, so an acknowledged upload is
        // already stored.
        if (resource == "aberturas") {
            if (TextOf(body, "id_abertura").empty())
                return Resp(400, "Abertura sem id_abertura");
            // Posted again (its withdrawals failed last time): the same
            // opening, replaced, never a second one.
            Keep(uploads_[resource], body, {"id_abertura"});
            KeepUploads(resource);
            return Ok({{"abertura", body}});
        }
        if (resource == "fechamentos") {
            // A withdrawal is the opening's at one moment.
            Keep(uploads_[resource], body, {"id_abertura_fk", "data_hora"});
            KeepUploads(resource);
            return Resp(200, "OK");
        }
        if (resource == "pendenciasfiscais") {
            // The store's latest word on the on-line key: a change replaces
            // what was kept, never a second item.
            const std::string chave = TextOf(body, "chave_original");
            // Checked by hand because Number takes 18 digits at most and this key has 44.
            if (chave.size() != 44 || chave.find_first_not_of("0123456789") != std::string::npos)
                return Resp(400, "Pendência sem chave_original");
            if (TextOf(body, "situacao").empty())
                return Resp(400, "Pendência sem situacao");
            Keep(uploads_[resource], body, {"chave_original"});
            KeepUploads(resource);
            return Resp(200, "OK");
        }
        // The remaining resources have no key: the same body posted twice is kept twice.
        uploads_[resource].push_back(body);
        KeepUploads(resource);
        return Resp(200, "OK");
    }
    if (resource == "aberturas" && get) {
        // The station's latest opening still open.
        const auto& list = uploads_["aberturas"];
        // Searched from the end for the latest. An opening without "fechada" counts as open; one
        // posted again with it true was replaced in place and is passed over.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (!it->value("fechada", false))
                return Ok({{"abertura", *it}});
        // None open is no error: the station logs in and opens its till.
        return Ok(Json::object());
    }
    if (resource == "pessoa") {
        if (post && rest.empty())
            return PostCustomer(body);
        const std::optional<std::int64_t> id = Number(rest);
        if (!get || !id)
            return Resp(400, "Requisição inválida");
        // The same number is looked up either as the document or as the customer's id. Leading
        // zeros don't matter, since both sides are compared as numbers.
        const bool byCpf = Query(query)["tipo"] == "cpf";
        for (const Json& c : customers_)
            if (IntOf(c, byCpf ? "cpf_cnpj" : "id_pessoa") == *id)
                return Ok({{"pessoa", c}});
        return Resp(404, "Cliente não encontrado");
    }
    if (resource == "pedido") {
        if (post && rest.empty()) {
            // The body is known to be an object here. An order needs at least one item.
            if (!body.contains("itens") || !body["itens"].is_array() || body["itens"].empty())
                return Resp(400, "Pedido sem itens");
            // The first order gets number 1000, later ones one more than the highest so far.
            const std::int64_t numero = NextId(orders_, "numero_pedido", 1000);
            // The order is built from chosen keys, not copied: the body's "pagtos" is stored as
            // "pagamentos", and keys not named here are dropped.
            Json order = {{"numero_pedido", numero}, {"id_pessoa", IntOf(body, "id_pessoa")}};
            order["itens"] = body["itens"];
            order["pagamentos"] = body.contains("pagtos") ? body["pagtos"] : Json::array();
            order["origem"] = "PDV";
            order["data_hora"] = NowText();
            orders_.push_back(order);
            KeepCollection("pedidos");
            return Ok({{"pedido", order}, {"numero", numero}});
        }
        const std::optional<std::int64_t> numero = Number(rest);
        if (!get || !numero)
            return Resp(400, "Requisição inválida");
        for (const Json& o : orders_)
            if (IntOf(o, "numero_pedido") == *numero)
                return Ok({{"pedido", o}, {"numero", *numero}});
        return Resp(404, "Pedido não encontrado");
    }
    if (resource == "contasbancarias" && get) {
        if (!Number(rest))
            return Resp(400, "Requisição inválida");
        // Accounts are keyed by the number as text, so "07" and "7" are different keys. An unknown
        // key gives an empty list rather than a 404.
        const auto it = accounts_.find(rest);
        return Ok({{"contas", it != accounts_.end() ? *it : Json::array()}});
    }
    if (resource == "cupons") {
        if (post && rest.empty())
            return PostDocument(rq);
        if (!get)
            return Resp(400, "Requisição inválida");
        const auto it = documents_.find(rest);
        if (it == documents_.end())
            return Resp(404, "Cupom não encontrado");
        const std::string& xml = it->second;
        // The summary is drawn from the stored XML on each request; a tag that isn't found gives 0
        // or an empty text.
        return Ok({{"chnfe", rest},
                   {"numero", Number(XmlValue(xml, "nNF")).value_or(0)},
                   {"abertura", ""},
                   {"emissao", XmlValue(xml, "dhEmi")},
                   {"protocolo", Number(XmlValue(xml, "nProt")).value_or(0)},
                   {"valor", std::atof(XmlValue(xml, "vNF").c_str())}});
    }
    // No resource matched; Handle turns this into no answer.
    return {0, ""};
}

// With a rest it answers one product by id; without one, either the whole catalogue or the
// products changed since a moment.
Answer BackofficeData::Products(const std::string& rest, const std::string& query) {
    if (!rest.empty()) {
        const std::optional<std::int64_t> id = Number(rest);
        if (!id)
            return Resp(400, "Requisição inválida");
        for (const Json& p : products_)
            if (IntOf(p, "id_produto") == *id)
                return Ok({{"contador", 1}, {"produtos", Json::array({p})}});
        return Resp(404, "Produto não encontrado");
    }
    std::map<std::string, std::string> q = Query(query);
    Json chosen = Json::array();
    // Reading q by [] adds empty entries for missing names, which does no harm in this local copy.
    if (q["lote"] == "true" || q["todos"] == "true") {
        chosen = products_;
    } else if (q.count("datahora") && q["datahora"].size() == 14 && Number(q["datahora"])) {
        // The comparison includes the given second itself, so a product changed at exactly that
        // moment is sent. A product without data_hora gives "" and is left out.
        for (const Json& p : products_)
            if (Digits(TextOf(p, "data_hora")) >= q["datahora"])
                chosen.push_back(p);
    } else {
        return Resp(400, "Parâmetros inválidos");
    }
    // Counted before chosen is moved into the answer.
    const std::size_t count = chosen.size();
    return Ok({{"contador", count}, {"produtos", std::move(chosen)}});
}

// Offers the possible instalments of an amount and, when "vezes" is given, their schedule. The
// customer only has to be a number; it isn't looked up.
Answer BackofficeData::Instalments(const std::string& rest, const std::string& query) {
    std::map<std::string, std::string> q = Query(query);
    const std::optional<std::int64_t> customer = Number(rest);
    const std::optional<std::int64_t> tpag = Number(q["tpag"]);
    char* end = nullptr;
    // strtod stops at the first character it can't read, and the test below refuses the request
    // unless that is the end of the text: "12.5x" is an error, not 12.5.
    const double amount = std::strtod(q["valor"].c_str(), &end);
    if (!customer || !tpag || q["valor"].empty() || *end != '\0' || amount <= 0)
        return Resp(400, "Parâmetros inválidos");
    // A missing or unreadable plan or count becomes 0: no plan asked, and no schedule wanted.
    std::int64_t plan = Number(q["plano"]).value_or(0);
    const std::int64_t times = Number(q["vezes"]).value_or(0);
    // The limit when no entry for this plan and payment type is listed. If several match, the last
    // one counts.
    std::int64_t most = 12;
    const auto plans = settings_.find("planos");
    // No plan asked: the offer is the general plan's (the first without a
    // price list), plan 1 when none is listed.
    if (plan <= 0) {
        plan = 1;
        if (plans != settings_.end() && plans->second.contains("planos") && plans->second["planos"].is_array())
            for (const Json& p : plans->second["planos"])
                if (IntOf(p, "id_plu") == 0) {
                    plan = IntOf(p, "id_plano");
                    break;
                }
    }
    if (plans != settings_.end() && plans->second.contains("formas"))
        for (const Json& f : plans->second["formas"])
            if (IntOf(f, "id_plano") == plan && IntOf(f, "tpag") == *tpag)
                most = IntOf(f, "max_parcelas");
    // Rounds to whole cents: 100 in 3 parts is 33.33.
    const auto part = [](double total, std::int64_t n) { return std::round(total / n * 100.0) / 100.0; };
    Json options = Json::array();
    // The options show each count's rounded value: 100 with at most 3 gives 100, 50 and 33.33.
    // They needn't add up; the schedule below does.
    for (std::int64_t n = 1; n <= most; ++n)
        options.push_back({{"num", n}, {"val", part(amount, n)}});
    // The schedule adds up to the amount: the last instalment takes what
    // the rounding of the others left.
    Json dates = Json::array();
    double scheduled = 0;
    for (std::int64_t n = 1; n <= times; ++n) {
        // Due dates are 30 days of 86400 seconds apart, counted from now, not calendar months.
        const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(n) * 30 * 86400;
        std::tm tm{};
        localtime_r(&t, &tm);
        char day[16];
        std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
        // 100 in 3 gives 33.33, 33.33 and then 100 - 66.66 = 33.34. The last value is rounded too,
        // to drop the binary remainder of the subtraction.
        const double value = n < times ? part(amount, times) : std::round((amount - scheduled) * 100.0) / 100.0;
        scheduled += value;
        dates.push_back({{"dia", day}, {"val", value}});
    }
    return Ok(
        {{"parcelamento", {{"antes", {{"plano", plan}, {"opcoes", options}}}, {"depois", {{"parcelas", dates}}}}}});
}

// A positive id_pessoa updates that customer, without one a new customer is made. An update
// overwrites only the keys the body has.
Answer BackofficeData::PostCustomer(const Json& body) {
    if (TextOf(body, "xnome").empty())
        return Resp(400, "Nome obrigatório");
    const std::int64_t document = IntOf(body, "cpf_cnpj");
    std::int64_t id = IntOf(body, "id_pessoa");
    // One pass serves both cases: with an id it looks for that customer, without one it looks for
    // a duplicate document. Document 0 means none, so customers without a document don't block
    // each other.
    for (Json& c : customers_) {
        if (id > 0 && IntOf(c, "id_pessoa") == id) {
            for (auto it = body.begin(); it != body.end(); ++it)
                c[it.key()] = it.value();
            KeepCollection("pessoas");
            return Ok({{"pessoa", c}});
        }
        if (id <= 0 && document != 0 && IntOf(c, "cpf_cnpj") == document)
            return Resp(409, "CPF/CNPJ já cadastrado");
    }
    // An id was given but nobody has it; it isn't used to create a customer.
    if (id > 0)
        return Resp(404, "Cliente não encontrado");
    Json customer = body;
    // Set after copying the body, so that a zero or negative id sent with it is replaced.
    customer["id_pessoa"] = NextId(customers_, "id_pessoa", 1);
    customers_.push_back(customer);
    KeepCollection("pessoas");
    return Ok({{"pessoa", customer}});
}

// Stores a fiscal document under the 44-digit key taken from its XML. With id_venda, a sale has
// one document at a time.
Answer BackofficeData::PostDocument(const SimRequest& rq) {
    const auto field = rq.form.find("xml");
    if (field == rq.form.end() || field->second.empty())
        return Resp(400, "Campo xml ausente");
    const std::string& xml = field->second;
    const std::size_t id = xml.find("Id=\"NFe");
    // The searched text has 7 characters, and the key follows directly.
    const std::string key = id == std::string::npos ? "" : xml.substr(id + 7, 44);
    // The length is tested first, as substr would throw on a shorter key. The digits are checked
    // in pieces of 18, 18 and 8 because Number accepts no more than 18.
    if (key.size() != 44 || !Number(key.substr(0, 18)) || !Number(key.substr(18, 18)) || !Number(key.substr(36)))
        return Resp(400, "Chave de acesso não encontrada no XML");
    const auto venda = rq.form.find("id_venda");
    const std::string sale = venda == rq.form.end() ? "" : venda->second;
    std::string replaced;
    if (!sale.empty()) {
        // The same sale again (a retry, or its document replaced): stored
        // once, under its latest document.
        const auto [it, nova] = sales_.emplace(sale, key);
        // emplace leaves an existing entry alone, so it still names the earlier document. The same
        // key is a plain retry; with a different one the old document goes from memory here and
        // from the state file through replaced.
        if (!nova && it->second != key) {
            replaced = it->second;
            documents_.erase(it->second);
            it->second = key;
        }
    }
    // Must come before KeepDocument, which reads the text back from documents_.
    documents_[key] = xml;
    KeepDocument(key, sale, replaced);
    // The document is already kept at this point: a missing protocol changes only the text of the
    // answer, not its status.
    if (xml.find("<protNFe") == std::string::npos)
        return Resp(200, "[SEMPROT] Documento sem protocolo de autorização");
    return Resp(200, "OK");
}

Answer BackofficeData::V2(const SimRequest& rq, const std::string& path, const std::string& query) {
    if (path == "/v2/vouchers" && rq.method == "GET") {
        // A missing filter is parsed from an empty text, which is no valid JSON, and so gets the
        // 400 below.
        const Json filter = Json::parse(Query(query)["filter"], nullptr, false);
        if (!filter.is_object() || !filter.value("pdv", false))
            return Message(400, "Filtro inválido");
        Json found = Json::array();
        for (const Json& v : vouchers_) {
            // When "codigo" is there it decides alone, and one that isn't a text matches nothing.
            // Otherwise the vouchers of the given customer are listed.
            const bool match =
                filter.contains("codigo")
                    ? filter["codigo"].is_string() && TextOf(v, "codigo") == filter["codigo"].get<std::string>()
                    : IntOf(v, "id_pessoa") == IntOf(filter, "id_pessoa");
            if (match)
                found.push_back(v);
        }
        return {200, found.dump()};
    }
    // Parsed without exceptions for every request; the branches that use it check first that it is
    // an object.
    const Json body = Json::parse(rq.body, nullptr, false);
    if (path.rfind("/v2/vouchers/", 0) == 0 && rq.method == "PUT") {
        // 13 is the length of "/v2/vouchers/"; the 15 used for PIX charges is that of
        // "/v2/pixcharges/".
        const std::optional<std::int64_t> id = Number(path.substr(13));
        if (!id || !body.is_object())
            return Message(400, "Requisição inválida");
        for (Json& v : vouchers_) {
            if (IntOf(v, "id") != *id)
                continue;
            // The station changes what the use of a voucher changes; the
            // rest stays the back office's.
            static const char* const kMutable[] = {"situacao", "observacoes", "numero_pedido", "num_ped_nf",
                                                   "chnfe",    "nf_origem",   "ativo"};
            for (const char* key : kMutable)
                if (body.contains(key))
                    v[key] = body[key];
            KeepCollection("vouchers");
            // "message" goes into a copy, so it doesn't become part of the stored voucher.
            Json answer = v;
            answer["message"] = "OK";
            return {200, answer.dump()};
        }
        return Message(404, "Voucher não encontrado");
    }
    if (path == "/v2/bulkvouchers" && rq.method == "POST") {
        if (!body.is_object() || !body.contains("ids") || !body["ids"].is_array())
            return Message(400, "JSON inválido");
        // Ids that are not integers or match no voucher are skipped, and the answer is "OK" all
        // the same. Without "situacao" in the body the vouchers go to "DISP".
        for (const Json& id : body["ids"])
            for (Json& v : vouchers_)
                if (id.is_number_integer() && IntOf(v, "id") == id.get<std::int64_t>()) {
                    v["situacao"] = body.value("situacao", std::string("DISP"));
                    if (body.value("limpar_obs", false))
                        v["observacoes"] = "";
                }
        KeepCollection("vouchers");
        return Message(200, "OK");
    }
    if (path == "/v2/pixcharges" && rq.method == "POST") {
        if (!body.is_object())
            return Message(400, "JSON inválido");
        if (!body.contains("pix_amount") || !body["pix_amount"].is_number() || body["pix_amount"].get<double>() <= 0)
            return Message(400, "Valor da cobrança inválido");
        std::int64_t id = 1;
        // pix_ is ordered by id, so its last entry has the highest. Charges aren't in the state
        // file, so a new run counts from 1 again.
        if (!pix_.empty())
            id = pix_.rbegin()->first + 1;
        // Starts from the request, so its own fields come back in the answer; the keys set below
        // overwrite any of the same name.
        Json charge = body;
        const std::string txid = RandomHex(16);
        charge["id"] = id;
        charge["message"] = "OK";
        charge["status"] = "ACTIVE";
        charge["data_hora"] = NowText();
        charge["url_qrcode"] = "pix.simulador.local/qr/v2/" + txid;
        // The payer's code: the copy-and-paste text and its QR code.
        std::string nome = "LOJA", cidade = "SAO PAULO";
        if (const Json* emitente = Setting("emitente")) {
            // The defaults above stay where the issuer's setting lacks a name or a city.
            if (!TextOf(*emitente, "nome_reduzido").empty())
                nome = TextOf(*emitente, "nome_reduzido");
            if (emitente->contains("pessoa") && !TextOf((*emitente)["pessoa"], "xmun").empty())
                cidade = TextOf((*emitente)["pessoa"], "xmun");
        }
        charge["pix_copia_e_cola"] =
            CopiaECola(charge["url_qrcode"].get<std::string>(), body["pix_amount"].get<double>(), nome, cidade);
        // Made from the finished payment text, which in turn contains url_qrcode, so these three
        // must be set in this order.
        charge["imagem_qrcode"] = QrPng(charge["pix_copia_e_cola"].get<std::string>());
        charge["pix_txid"] = txid;
        charge["end2end_id"] = "";
        // Fixes the due time and the outcome for this charge. No timer runs: the status turns only
        // when the charge is asked for or cancelled after that time.
        pix_[id] = {charge, std::chrono::steady_clock::now() + pixAfter_, pixOutcome_};
        return {200, charge.dump()};
    }
    if (path.rfind("/v2/pixcharges/", 0) == 0 && rq.method == "GET") {
        const std::optional<std::int64_t> id = Number(path.substr(15));
        if (!id)
            return Message(400, "Requisição inválida");
        return PixQuery(*id);
    }
    if (path.rfind("/v2/pixcharges/", 0) == 0 && rq.method == "DELETE") {
        const std::optional<std::int64_t> id = Number(path.substr(15));
        if (!id)
            return Message(400, "Requisição inválida");
        return PixCancel(*id);
    }
    return Message(404, "Recurso não encontrado: " + rq.path);
}

// Called before every look at a charge's status. Only an ACTIVE one can change, so a settled,
// refused or cancelled charge stays as it is. Any outcome but "LIQUIDATED" gets the refusal
// message, and end2end_id is filled only on payment.
void BackofficeData::SettleIfDue(PixCharge& pix) {
    // ACTIVE until the payer's bank answers, then settled or rejected.
    if (pix.charge["status"] == "ACTIVE" && std::chrono::steady_clock::now() >= pix.settleAt) {
        pix.charge["status"] = pix.outcome;
        if (pix.outcome == "LIQUIDATED")
            pix.charge["end2end_id"] = "E00000000" + RandomHex(11);
        else
            pix.charge["message"] = "Pagamento recusado pelo banco";
    }
}

Answer BackofficeData::PixQuery(std::int64_t id) {
    const auto it = pix_.find(id);
    if (it == pix_.end())
        return Message(404, "Cobrança não encontrada");
    SettleIfDue(it->second);
    return {200, it->second.charge.dump()};
}

Answer BackofficeData::PixCancel(std::int64_t id) {
    const auto it = pix_.find(id);
    if (it == pix_.end())
        return Message(404, "Cobrança não encontrada");
    PixCharge& pix = it->second;
    // A payment the bank made before the cancellation stands: the charge is
    // answered as it is, refused.
    SettleIfDue(pix);
    // A copy of the state before the cancellation, so the tests below still see "ACTIVE" after the
    // charge has been changed. With a delay of 3 seconds and the outcome "LIQUIDATED", cancelling
    // after 5 finds the charge paid and answers 409, even if nobody asked for it in between.
    const std::string status = pix.charge["status"].get<std::string>();
    if (status == "ACTIVE") {
        pix.charge["status"] = "CANCELLED";
        pix.charge["message"] = "OK";
    }
    // Cancelling a second time succeeds as well and returns the same charge.
    if (status == "ACTIVE" || status == "CANCELLED")
        return {200, pix.charge.dump()};
    // An error answer is short: the charge's id and state with the reason.
    Json answer;
    answer["id"] = id;
    answer["status"] = status;
    answer["message"] = status == "LIQUIDATED" ? "Cobrança já liquidada" : "Cobrança já encerrada";
    return {409, answer.dump()};
}

}  // namespace pdv::sim
