#include "platform/jsonstream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include <sys/mman.h>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "platform/formatsettings.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends s as the rest of a JSON string whose opening quote is written:
// '"' and '\' and control characters are escaped, valid UTF-8 is copied,
// each invalid part becomes U+FFFD; then the closing quote.
void AppendJsonStringBody(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    // The bytes copied as they are: printable ASCII but the quote and the
    // backslash.
    static constexpr auto kSimples = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x80; ++c)
            t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return t;
    }();
    std::size_t run = 0;  // start of the pending run of bytes copied as they are
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (kSimples[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            bool bad = false;
            const std::size_t len = Utf8SequenceLength(s, i, &bad);
            if (bad) {
                out.append(s.data() + run, i - run);
                out += kReplacement;
                run = i + len;
            }
            i += len;
            continue;
        }
        out.append(s.data() + run, i - run);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
        ++i;
        run = i;
    }
    out.append(s.data() + run, n - run);
    out += '"';
}

// Appends s as a quoted JSON string (see AppendJsonStringBody).
void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    AppendJsonStringBody(out, s);
}

// ---------------------------------------------------------------------------
// Writer

template <class Int>
void AppendInt(std::string& out, Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendDays(std::string& out, double days) {
    if (!std::isfinite(days)) {
        out += "null";
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, days);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    // Always a floating number: a whole number of days gets ".0".
    if (s.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

void AppendList(std::string& out, const JsonListOps& ops, const void* list);

// Room for the rest of a large list, at the first element's size and a
// quarter more: the text is then written without copying what is already
// made. A large output is also backed by huge pages where the kernel allows
// them on request: writing tens of megabytes to fresh memory otherwise
// costs more in page faults than the encoding itself.
void Reserva(std::string& out, std::size_t tamanho) {
    out.reserve(tamanho);
    constexpr std::uintptr_t kPaginaGrande = 2u << 20;
    if (out.capacity() < 4 * kPaginaGrande)
        return;
    const auto inicio = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t de = (inicio + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    const std::uintptr_t ate = (inicio + out.capacity()) & ~(kPaginaGrande - 1);
    if (ate > de)
        ::madvise(reinterpret_cast<void*>(de), ate - de, MADV_HUGEPAGE);  // only a hint: failure is harmless
}

// An amount as the shortest number of up to four places, at least one:
// the text Money::ToJsonNumber gives, written in place.
void AppendMoney(std::string& out, Money m) {
    const std::int64_t raw = m.raw();
    const std::uint64_t a = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char buf[32];
    char* p = buf;
    if (raw < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + 26, a / 10000).ptr;
    const auto f = static_cast<unsigned>(a % 10000);
    p[0] = '.';
    p[1] = static_cast<char>('0' + f / 1000);
    p[2] = static_cast<char>('0' + f / 100 % 10);
    p[3] = static_cast<char>('0' + f / 10 % 10);
    p[4] = static_cast<char>('0' + f % 10);
    std::size_t n = 5;
    while (n > 2 && p[n - 1] == '0')
        --n;
    out.append(buf, static_cast<std::size_t>(p - buf) + n);
}

// What comes before each field's value: "{" or "," and the quoted name with
// its colon, and the opening quote of a text, so that each is one append.
std::vector<std::string> FieldPrefixes(const JsonRecordDesc& desc) {
    std::vector<std::string> prefixes;
    prefixes.reserve(desc.fields.size());
    for (const JsonFieldDesc& f : desc.fields) {
        std::string p = prefixes.empty() ? "{\"" : ",\"";
        p += f.name;  // declared names are plain ASCII
        p += "\":";
        if (f.kind == JsonKind::Text)
            p += '"';
        prefixes.push_back(std::move(p));
    }
    return prefixes;
}

void AppendRecord(std::string& out, const JsonRecordDesc& desc, const void* record,
                  const std::vector<std::string>& prefixes) {
    void* rec = const_cast<void*>(record);  // fields are only read
    if (desc.fields.empty())
        out += '{';
    for (std::size_t i = 0; i < desc.fields.size(); ++i) {
        const JsonFieldDesc& f = desc.fields[i];
        out += prefixes[i];
        const void* p = f.address(rec);
        switch (f.kind) {
            case JsonKind::Text:
                AppendJsonStringBody(out, *static_cast<const std::string*>(p));
                break;
            case JsonKind::Int32:
                AppendInt(out, *static_cast<const std::int32_t*>(p));
                break;
            case JsonKind::Int64:
                AppendInt(out, *static_cast<const std::int64_t*>(p));
                break;
            case JsonKind::Money:
                AppendMoney(out, *static_cast<const Money*>(p));
                break;
            case JsonKind::Bool:
                out += *static_cast<const bool*>(p) ? "true" : "false";
                break;
            case JsonKind::DateTime:
                AppendDays(out, static_cast<const DateTime*>(p)->ToDays());
                break;
            case JsonKind::Record: {
                const JsonRecordDesc& nested = f.record();
                AppendRecord(out, nested, p, FieldPrefixes(nested));
                break;
            }
            case JsonKind::List:
                AppendList(out, *f.list, p);
                break;
        }
    }
    out += '}';
}

void AppendRecord(std::string& out, const JsonRecordDesc& desc, const void* record) {
    AppendRecord(out, desc, record, FieldPrefixes(desc));
}

void AppendList(std::string& out, const JsonListOps& ops, const void* list) {
    const JsonRecordDesc& elem = ops.element();
    const std::vector<std::string> prefixes = FieldPrefixes(elem);  // once for every element
    out += '[';
    const int n = ops.count(list);
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        const std::size_t antes = out.size();
        AppendRecord(out, elem, ops.item(list, i), prefixes);
        if (i == 0 && n > 1)
            Reserva(out, out.size() + (out.size() - antes + 1) * static_cast<std::size_t>(n - 1) / 4 * 5 + 64);
    }
    out += ']';
}

// ---------------------------------------------------------------------------
// Reader

using Json = nlohmann::json;

const char* KindName(JsonKind k) {
    switch (k) {
        case JsonKind::Text:
            return "texto";
        case JsonKind::Int32:
            return "inteiro";
        case JsonKind::Int64:
            return "inteiro longo";
        case JsonKind::Money:
            return "número";
        case JsonKind::Bool:
            return "booleano";
        case JsonKind::DateTime:
            return "número (data-hora)";
        case JsonKind::Record:
            return "objeto";
        case JsonKind::List:
            return "lista";
    }
    return "?";
}

// A list whose new content is built aside; frees what it holds at the end.
struct OwnedList {
    const JsonListOps* ops = nullptr;
    void* list = nullptr;
    OwnedList(const JsonListOps* o, void* l) : ops(o), list(l) {}
    OwnedList(OwnedList&& o) noexcept : ops(o.ops), list(std::exchange(o.list, nullptr)) {}
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    OwnedList& operator=(OwnedList&&) = delete;
    ~OwnedList() {
        if (list)
            ops->destroy(list);
    }
};

// A change to the record being decoded, kept until the whole text is known
// to be good.
struct Pending {
    Pending(JsonKind k, void* t) : kind(k), target(t) {}
    JsonKind kind;
    void* target;
    std::string text;
    std::int64_t integer = 0;
    double number = 0;
    bool flag = false;
    Money money;
    std::size_t staged = 0;  // List: index in Decoder::staged_
    const JsonRecordDesc* record = nullptr;  // Record: reset to a new value
};

// The library's own token names, the only words that may follow
// "; expected " in its syntax messages.
bool IsTokenName(std::string_view s) {
    static constexpr std::string_view names[] = {"<uninitialized>",
                                                 "true literal",
                                                 "false literal",
                                                 "null literal",
                                                 "string literal",
                                                 "number literal",
                                                 "'['",
                                                 "'{'",
                                                 "']'",
                                                 "'}'",
                                                 "':'",
                                                 "','",
                                                 "<parse error>",
                                                 "end of input",
                                                 "'[', '{', or a literal",
                                                 "unknown token"};
    for (std::string_view n : names)
        if (s == n)
            return true;
    return false;
}

// A text that is not JSON, described in the library's fixed wording and
// with the byte where reading stopped, but never with any of the text
// itself: the library quotes the token it last read ("last read: '...'")
// and the digits of a number too large, and a reply can carry a password
// or a token right there.
std::string NotJson(std::size_t position, const nlohmann::detail::exception& ex) {
    constexpr auto npos = std::string_view::npos;
    std::string_view what = ex.what();
    if (!what.empty() && what.front() == '[') {
        // the "[json.exception.parse_error.101] " tag
        if (const auto close = what.find("] "); close != npos)
            what.remove_prefix(close + 2);
    }
    std::string kind;
    if (ex.id == 101) {
        // "parse error at line 1, column 9: syntax error while parsing object - <what the lexer
        // found>; last read: '<text>'; expected <token>": the line and column give way to the byte.
        if (const auto colon = what.find(": "); colon != npos)
            what.remove_prefix(colon + 2);
        const auto lastRead = what.find("; last read: '");
        kind = what.substr(0, lastRead);
        if (lastRead != npos) {
            // The expected token comes after the quoted text: only a token name is taken from there.
            const auto expected = what.rfind("; expected ");
            if (expected != npos && expected > lastRead && IsTokenName(what.substr(expected + 11)))
                kind += what.substr(expected);
        }
    } else {
        // "number overflow parsing '<digits>'": everything from the first quote on is the text's.
        what = what.substr(0, what.find('\''));
        while (!what.empty() && what.back() == ' ')
            what.remove_suffix(1);
        if (what.ends_with(" parsing"))
            what.remove_suffix(8);
        kind = what;
    }
    return "ERRO JSON: texto inválido no byte " + std::to_string(position) + " (" + kind + ")";
}

class Decoder final : public nlohmann::json_sax<Json> {
public:
    // The top of the document is a record or a list.
    Decoder(const JsonRecordDesc* rootRecord, const JsonListOps* rootList, void* root)
        : rootRecord_(rootRecord), rootList_(rootList), root_(root) {}

    const std::string& error() const { return error_; }

    // Stores every change collected while the text was read (only called
    // when the whole text was read without error).
    void Apply() {
        for (Pending& p : pending_) {
            if (p.kind == JsonKind::List)
                staged_[p.staged].ops->swap(p.target, staged_[p.staged].list);
            else
                ApplyOne(p);
        }
    }

    // --- SAX events -------------------------------------------------------

    bool null() override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        if (s.kind != SlotKind::Field || s.field == &rootField_)
            return WrongType(s, "nulo");
        switch (s.field->kind) {
            case JsonKind::Text:
                return Store(s, [](Pending& p) { p.text.clear(); });
            case JsonKind::Int32:
            case JsonKind::Int64:
                return Store(s, [](Pending& p) { p.integer = 0; });
            case JsonKind::Money:
                return Store(s, [](Pending& p) { p.money = Money(); });
            case JsonKind::Bool:
                return Store(s, [](Pending& p) { p.flag = false; });
            case JsonKind::DateTime:
                return Store(s, [](Pending& p) { p.number = 0; });
            case JsonKind::Record:
                return Store(s, [&](Pending& p) { p.record = &s.field->record(); });
            case JsonKind::List:
                ListFor(s);  // an emptied list
                return true;
        }
        return true;
    }

    bool boolean(bool val) override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        if (s.kind != SlotKind::Field || s.field->kind != JsonKind::Bool)
            return WrongType(s, "booleano");
        return Put(s, val, [&](Pending& p) { p.flag = val; });
    }

    bool number_integer(std::int64_t val) override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        return StoreInteger(s, false, val, 0);
    }

    bool number_unsigned(std::uint64_t val) override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        return StoreInteger(s, true, 0, val);
    }

    bool number_float(double val, const std::string& raw) override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        return StoreFloat(s, val, raw);
    }

    // A number with a fraction or an exponent known only as its double (its
    // digits are gone). An amount is taken when the double's shortest text
    // has at most four decimals and is well inside the range where doubles
    // step far below 0.0001: the digits sent then round to that same amount.
    // Otherwise, and for a negative zero (whose digits decide between an
    // integer and a fraction), false is returned: the text must be read
    // again with its digits.
    bool number_double(double val) {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        if (val == 0 && std::signbit(val))
            return false;
        if (s.kind == SlotKind::Field && s.field->kind == JsonKind::Money) {
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, val);
            const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
            const auto point = shortest.find('.');
            if (r.ec != std::errc() || !(std::fabs(val) < 1e10) || shortest.find('e') != std::string_view::npos ||
                (point != std::string_view::npos && shortest.size() - point - 1 > 4))
                return false;
            return StoreFloat(s, val, shortest);
        }
        return StoreFloat(s, val, {});
    }

    bool string(std::string& val) override {
        Slot s;
        if (!TakeSlot(s))
            return !failed_;
        if (s.kind != SlotKind::Field || s.field->kind != JsonKind::Text)
            return WrongType(s, "texto");
        if (s.live) {
            Pending& p = pending_.emplace_back(Pending{JsonKind::Text, s.target});
            p.text = std::move(val);
        } else {
            *static_cast<std::string*>(s.target) = std::move(val);
        }
        return true;
    }

    bool binary(nlohmann::json_sax<Json>::binary_t&) override {
        error_ = "ERRO JSON: conteúdo binário não suportado";
        failed_ = true;
        return false;
    }

    bool start_object(std::size_t) override {
        Slot s;
        if (!TakeSlot(s)) {
            if (failed_)
                return false;
            ++skipDepth_;
            return true;
        }
        if (s.kind == SlotKind::Entry) {
            Frame& lf = frames_.back();
            void* elem = lf.list->add(lf.target);
            const JsonRecordDesc* desc = &lf.list->element();
            const int index = lf.index++;
            frames_.push_back(Frame{FrameKind::Object, desc, nullptr, elem, false});
            frames_.back().index = index;
            return true;
        }
        if (s.kind == SlotKind::ItemsArray)
            return WrongType(s, "objeto");
        switch (s.field->kind) {
            case JsonKind::Record:
                frames_.push_back(Frame{FrameKind::Object, s.field == &rootField_ ? rootRecord_ : &s.field->record(),
                                        nullptr, s.target, s.live});
                frames_.back().via = s.field->name;
                return true;
            case JsonKind::List:
                frames_.push_back(Frame{FrameKind::Wrapper, nullptr, s.field->list, s.target, s.live});
                frames_.back().via = s.field->name;
                return true;
            default:
                return WrongType(s, "objeto");
        }
    }

    bool key(std::string& k) override { return key(std::string_view(k)); }

    bool key(std::string_view k) {
        if (skipDepth_)
            return true;
        Frame& f = frames_.back();
        f.field = -1;
        if (f.kind == FrameKind::Wrapper) {
            f.itemsKey = k == "Items";
            return true;
        }
        const auto& fields = f.desc->fields;
        const int n = static_cast<int>(fields.size());
        // Keys usually arrive in declaration order: try the next one first.
        const int guess = f.lastField + 1;
        if (guess < n && fields[guess].name == k) {
            f.field = f.lastField = guess;
            return true;
        }
        for (int i = 0; i < n; ++i) {
            if (fields[i].name == k) {
                f.field = f.lastField = i;
                return true;
            }
        }
        f.field = kIgnore;
        return true;
    }

    bool end_object() override {
        if (skipDepth_) {
            --skipDepth_;
            return true;
        }
        Frame& f = frames_.back();
        if (f.kind == FrameKind::Wrapper && !f.sawItems) {
            std::string path = PathOf(frames_.size(), nullptr);
            error_ = "ERRO JSON: " + (path.empty() ? std::string("(raiz)") : path) +
                     ": esperado lista, recebido objeto sem \"Items\"";
            failed_ = true;
            return false;
        }
        frames_.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        Slot s;
        if (!TakeSlot(s)) {
            if (failed_)
                return false;
            ++skipDepth_;
            return true;
        }
        if (s.kind == SlotKind::Entry)
            return WrongType(s, "lista");
        if (s.kind == SlotKind::Field && s.field->kind != JsonKind::List)
            return WrongType(s, "lista");
        const JsonListOps* ops = s.kind == SlotKind::Field ? s.field->list : frames_.back().list;
        void* list = ListFor(s);
        frames_.push_back(Frame{FrameKind::Array, nullptr, ops, list, false});
        frames_.back().via = s.kind == SlotKind::Field ? s.field->name : std::string_view("Items");
        return true;
    }

    bool end_array() override {
        if (skipDepth_) {
            --skipDepth_;
            return true;
        }
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        if (failed_)
            return false;
        error_ = NotJson(position, ex);
        failed_ = true;
        return false;
    }

private:
    static constexpr int kIgnore = -2;

    enum class FrameKind : std::uint8_t { Object, Array, Wrapper };
    struct Frame {
        Frame(FrameKind k, const JsonRecordDesc* d, const JsonListOps* l, void* t, bool lv)
            : kind(k), desc(d), list(l), target(t), live(lv) {}
        FrameKind kind;
        const JsonRecordDesc* desc;  // Object: its record type
        const JsonListOps* list;  // Array, Wrapper: the list type
        void* target;  // the record, or the list being filled (Array) or its slot (Wrapper)
        bool live;  // Object/Wrapper: part of the caller's record
        int field = -1;  // Object: the field of the last key (-1 none, kIgnore unknown key)
        int lastField = -1;
        int index = 0;  // Array: entries so far; Object in an array: its entry
        bool itemsKey = false;  // Wrapper: the last key was "Items"
        bool sawItems = false;
        std::string_view via;  // the key that led here
    };

    enum class SlotKind : std::uint8_t { Field, Entry, ItemsArray };
    // Where the value now arriving goes.
    struct Slot {
        SlotKind kind = SlotKind::Field;
        const JsonFieldDesc* field = nullptr;  // Field
        void* target = nullptr;  // Field: the member; ItemsArray: the list slot
        bool live = false;
    };

    // Finds where the next value goes; false when it is skipped (an unknown
    // key, the inside of a skipped value) or refused (then failed_ is set).
    bool TakeSlot(Slot& s) {
        if (failed_)
            return false;
        if (skipDepth_)
            return false;
        if (frames_.empty()) {
            if (started_)
                return false;
            started_ = true;
            // The document itself: a pseudo-field of the root's type.
            rootField_.name = "";
            rootField_.kind = rootRecord_ ? JsonKind::Record : JsonKind::List;
            rootField_.record = nullptr;
            rootField_.list = rootList_;
            s.kind = SlotKind::Field;
            s.field = &rootField_;
            s.target = root_;
            s.live = true;
            return true;
        }
        Frame& f = frames_.back();
        switch (f.kind) {
            case FrameKind::Array:
                s.kind = SlotKind::Entry;
                return true;
            case FrameKind::Wrapper:
                if (!f.itemsKey)
                    return false;
                f.itemsKey = false;
                f.sawItems = true;
                s.kind = SlotKind::ItemsArray;
                s.target = f.target;
                s.live = f.live;
                return true;
            case FrameKind::Object:
                if (f.field < 0)
                    return false;  // unknown key: the value is skipped
                s.kind = SlotKind::Field;
                s.field = &f.desc->fields[static_cast<std::size_t>(f.field)];
                s.target = s.field->address(f.target);
                s.live = f.live;
                f.field = -1;
                return true;
        }
        return false;
    }

    // The list that receives new entries for this slot: for the caller's
    // record a new list built aside (swapped in at the end), otherwise the
    // new element's own list, emptied.
    void* ListFor(const Slot& s) {
        const JsonListOps* ops = s.kind == SlotKind::ItemsArray ? frames_.back().list : s.field->list;
        if (!s.live) {
            ops->clear(s.target);
            return s.target;
        }
        staged_.emplace_back(ops, ops->create());
        Pending p{JsonKind::List, s.target};
        p.staged = staged_.size() - 1;
        pending_.push_back(std::move(p));
        return staged_.back().list;
    }

    template <class Set>
    bool Store(const Slot& s, Set set) {
        Pending p{s.field->kind, s.target};
        set(p);
        if (s.live) {
            pending_.push_back(std::move(p));
        } else {
            Decoder::ApplyOne(p);
        }
        return true;
    }

    // A value of the field's own type: written straight into a field of a
    // new list element, kept as a pending change for the caller's record.
    template <class T, class Set>
    bool Put(const Slot& s, T v, Set set) {
        if (s.live)
            return Store(s, set);
        *static_cast<T*>(s.target) = v;
        return true;
    }

    static void ApplyOne(Pending& p) {
        switch (p.kind) {
            case JsonKind::Text:
                *static_cast<std::string*>(p.target) = std::move(p.text);
                break;
            case JsonKind::Int32:
                *static_cast<std::int32_t*>(p.target) = static_cast<std::int32_t>(p.integer);
                break;
            case JsonKind::Int64:
                *static_cast<std::int64_t*>(p.target) = p.integer;
                break;
            case JsonKind::Money:
                *static_cast<Money*>(p.target) = p.money;
                break;
            case JsonKind::Bool:
                *static_cast<bool*>(p.target) = p.flag;
                break;
            case JsonKind::DateTime:
                *static_cast<DateTime*>(p.target) = DateTime(p.number);
                break;
            case JsonKind::Record:
                p.record->reset(p.target);
                break;
            case JsonKind::List:
                break;
        }
    }

    // Messages name the key and the fault, never the number itself: the
    // text read may be anything, a secret included.
    bool StoreInteger(const Slot& s, bool isUnsigned, std::int64_t sv, std::uint64_t uv) {
        if (s.kind != SlotKind::Field)
            return WrongType(s, "número");
        const JsonKind k = s.field->kind;
        switch (k) {
            case JsonKind::Int32: {
                constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
                constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
                if (isUnsigned ? uv > static_cast<std::uint64_t>(hi) : (sv < lo || sv > hi))
                    return Fail(s, "número fora do intervalo de inteiro");
                const std::int64_t v = isUnsigned ? static_cast<std::int64_t>(uv) : sv;
                return Put(s, static_cast<std::int32_t>(v), [&](Pending& p) { p.integer = v; });
            }
            case JsonKind::Int64: {
                if (isUnsigned && uv > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return Fail(s, "número fora do intervalo de inteiro longo");
                const std::int64_t v = isUnsigned ? static_cast<std::int64_t>(uv) : sv;
                return Put(s, v, [&](Pending& p) { p.integer = v; });
            }
            case JsonKind::Money: {
                constexpr std::int64_t maxUnits = std::numeric_limits<std::int64_t>::max() / Money::kScale;
                if (isUnsigned ? uv > static_cast<std::uint64_t>(maxUnits) : (sv > maxUnits || sv < -maxUnits))
                    return Fail(s, "número fora do intervalo de valor monetário");
                const std::int64_t v = isUnsigned ? static_cast<std::int64_t>(uv) : sv;
                return Put(s, Money::FromInt(v), [&](Pending& p) { p.money = Money::FromInt(v); });
            }
            case JsonKind::DateTime:
                return StoreDateTime(s, isUnsigned ? static_cast<double>(uv) : static_cast<double>(sv));
            default:
                return WrongType(s, "número");
        }
    }

    bool StoreFloat(const Slot& s, double val, std::string_view raw) {
        if (s.kind != SlotKind::Field)
            return WrongType(s, "número");
        const JsonKind k = s.field->kind;
        if (k == JsonKind::DateTime)
            return StoreDateTime(s, val);
        if (k == JsonKind::Money) {
            // A plain decimal is read digit by digit, exactly; only a number
            // written with an exponent goes through the double.
            std::optional<Money> m;
            if (std::none_of(raw.begin(), raw.end(), [](char c) { return c == 'e' || c == 'E'; })) {
                static const FormatSettings machine = FormatSettings::Machine();
                m = Money::Parse(raw, machine);
            } else {
                try {
                    m = Money::FromDouble(val);
                } catch (const std::exception&) {
                }
            }
            if (!m)
                return Fail(s, "número fora do intervalo de valor monetário");
            return Put(s, *m, [&](Pending& p) { p.money = *m; });
        }
        if (k == JsonKind::Int32 || k == JsonKind::Int64) {
            if (std::trunc(val) != val)
                return WrongType(s, "número com fração");
            // A whole number written with a fraction or exponent is taken
            // while the double holds it exactly.
            constexpr double exact = 9007199254740992.0;  // 2^53
            const double lim = k == JsonKind::Int32 ? 2147483648.0 : 9223372036854775808.0;
            if (val >= lim || val < -lim)
                return Fail(s, std::string("número fora do intervalo de ") + KindName(k));
            if (val > exact || val < -exact)
                return Fail(s, std::string("número não é um ") + KindName(k) + " exato");
            return StoreInteger(s, false, static_cast<std::int64_t>(val), 0);
        }
        return WrongType(s, "número");
    }

    // Only day numbers that every date-time conversion accepts are stored.
    bool StoreDateTime(const Slot& s, double days) {
        if (!DateTime::InRange(days))
            return Fail(s, "número fora do intervalo de data-hora");
        return Put(s, DateTime(days), [&](Pending& p) { p.number = days; });
    }

    bool WrongType(const Slot& s, const char* got) {
        std::string expected;
        if (s.kind == SlotKind::Entry)
            expected = "objeto";
        else if (s.kind == SlotKind::ItemsArray)
            expected = "lista";
        else
            expected = KindName(s.field->kind);
        return Fail(s, "esperado " + expected + ", recebido " + got);
    }

    bool Fail(const Slot& s, const std::string& what) {
        std::string path;
        if (s.kind == SlotKind::Entry) {
            const Frame& lf = frames_.back();
            path = PathOf(frames_.size(), nullptr);
            path += '[';
            path += std::to_string(lf.index);
            path += ']';
        } else if (s.kind == SlotKind::ItemsArray) {
            path = PathOf(frames_.size(), "Items");
        } else {
            path = PathOf(frames_.size(), s.field->name.empty() ? nullptr : s.field->name.data());
        }
        if (path.empty())
            path = "(raiz)";
        error_ = "ERRO JSON: " + path + ": " + what;
        failed_ = true;
        return false;
    }

    // Key path of the first n frames, followed by the key last (if any).
    std::string PathOf(std::size_t n, const char* last) const {
        std::string p;
        const auto addKey = [&](std::string_view k) {
            if (k.empty())
                return;
            if (!p.empty())
                p += '.';
            p += k;
        };
        for (std::size_t i = 0; i < n; ++i) {
            const Frame& f = frames_[i];
            const bool inArray = i > 0 && frames_[i - 1].kind == FrameKind::Array;
            if (inArray) {
                p += '[';
                p += std::to_string(f.index);
                p += ']';
            } else if (f.kind == FrameKind::Array && i > 0 && frames_[i - 1].kind == FrameKind::Wrapper) {
                addKey("Items");
            } else {
                addKey(f.via);
            }
        }
        if (last)
            addKey(last);
        return p;
    }

    const JsonRecordDesc* rootRecord_;
    const JsonListOps* rootList_;
    void* root_;
    JsonFieldDesc rootField_{};
    bool started_ = false;
    bool failed_ = false;
    std::size_t skipDepth_ = 0;
    std::vector<Frame> frames_;
    std::vector<Pending> pending_;
    std::vector<OwnedList> staged_;
    std::string error_;
};

// Feeds a document read by simdjson to a decoder, value by value, as the
// detailed reader would. simdjson checks the whole text first (structure,
// UTF-8, escapes, numbers) at several gigabytes a second.
class LeitorRapido {
public:
    explicit LeitorRapido(Decoder& d) : d_(d) {}

    // False when simdjson refused the text or the decoder stopped.
    bool Documento(std::string_view text) {
        // simdjson reads a little past the end of the text: it works on a
        // padded copy kept by the thread, whose pages stay mapped between
        // answers (fresh ones would cost more in page faults than the copy).
        thread_local std::string copia;
        copia.assign(text);
        copia.resize(text.size() + simdjson::SIMDJSON_PADDING, ' ');
        simdjson::dom::element raiz;
        if (Parser().parse(copia.data(), text.size(), false).get(raiz))
            return false;
        // Only a record or a list can be the document.
        if (!raiz.is_object() && !raiz.is_array())
            return false;
        return Valor(raiz);
    }

private:
    // The thread's parser keeps its buffers for the next answer (they go
    // with the thread): allocating them afresh for a large catalogue costs
    // more than reading it.
    static simdjson::dom::parser& Parser() {
        thread_local simdjson::dom::parser parser;
        return parser;
    }

    bool Valor(simdjson::dom::element e) {
        using simdjson::dom::element_type;
        switch (e.type()) {
            case element_type::OBJECT: {
                const simdjson::dom::object o = e.get_object().value_unsafe();
                if (!d_.start_object(0))
                    return false;
                for (const simdjson::dom::key_value_pair kv : o) {
                    if (!d_.key(kv.key) || !Valor(kv.value))
                        return false;
                }
                return d_.end_object();
            }
            case element_type::ARRAY: {
                const simdjson::dom::array a = e.get_array().value_unsafe();
                if (!d_.start_array(0))
                    return false;
                for (const simdjson::dom::element item : a)
                    if (!Valor(item))
                        return false;
                return d_.end_array();
            }
            case element_type::STRING:
                texto_.assign(e.get_string().value_unsafe());
                return d_.string(texto_);
            case element_type::INT64: {
                const std::int64_t v = e.get_int64().value_unsafe();
                // The detailed reader gives a number without "-" as unsigned.
                return v < 0 ? d_.number_integer(v) : d_.number_unsigned(static_cast<std::uint64_t>(v));
            }
            case element_type::UINT64:
                return d_.number_unsigned(e.get_uint64().value_unsafe());
            case element_type::DOUBLE:
                return d_.number_double(e.get_double().value_unsafe());
            case element_type::BOOL:
                return d_.boolean(e.get_bool().value_unsafe());
            case element_type::NULL_VALUE:
                return d_.null();
        }
        return false;
    }

    Decoder& d_;
    std::string texto_;
};

Status Decode(std::string_view text, Decoder& d) {
    try {
        const char* b = text.data();
        const bool ok = Json::sax_parse(b, b + text.size(), &d);
        if (!ok)
            return Status::DataError(d.error().empty() ? std::string("ERRO JSON: texto inválido") : d.error());
        d.Apply();
        return Status::Ok();
    } catch (const std::bad_alloc&) {
        return Status::Failure("ERRO JSON: memória insuficiente");
    } catch (...) {
        // nothing of what was thrown is quoted: it may carry the text read
        return Status::Failure("ERRO JSON: erro desconhecido");
    }
}

// The fast reader first; any text it does not take whole (an error, a
// number whose digits matter) is read again from the start by the detailed
// reader, which gives the exact error. Nothing of the record changes before
// a reader has accepted the whole text.
Status Decode(std::string_view text, const JsonRecordDesc* record, const JsonListOps* list, void* root) {
    try {
        Decoder rapido(record, list, root);
        if (LeitorRapido(rapido).Documento(text)) {
            rapido.Apply();
            return Status::Ok();
        }
    } catch (const std::bad_alloc&) {
        return Status::Failure("ERRO JSON: memória insuficiente");
    } catch (...) {
        // read again below
    }
    Decoder d(record, list, root);
    return Decode(text, d);
}

}  // namespace

std::string EncodeJsonRecord(const JsonRecordDesc& desc, const void* record) {
    std::string out;
    AppendRecord(out, desc, record);
    return out;
}

std::string EncodeJsonList(const JsonListOps& ops, const void* list) {
    std::string out;
    AppendList(out, ops, list);
    return out;
}

Status DecodeJsonRecord(std::string_view text, const JsonRecordDesc& desc, void* record) {
    return Decode(text, &desc, nullptr, record);
}

Status DecodeJsonList(std::string_view text, const JsonListOps& ops, void* list) {
    return Decode(text, nullptr, &ops, list);
}

std::string JsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendJsonString(out, text);
    return out;
}

}  // namespace pdv
