#pragma once

// JSON streaming of record classes.
//
// A record is a class whose fields are plain members and which lists its
// JSON keys once, in a static member function:
//
//     struct TRetagPing {
//         std::string resp;
//         std::int32_t ultima = 0;
//         std::int32_t minima = 0;
//         static constexpr auto JsonFields() {
//             return std::make_tuple(JsonField("resp", &TRetagPing::resp),
//                                    JsonField("ultima", &TRetagPing::ultima),
//                                    JsonField("minima", &TRetagPing::minima));
//         }
//     };
//
// Both directions come from that one list:
//
// * EncodeJson writes every listed key in list order as one compact text (no
//   blanks): text as a string (escaped; invalid UTF-8 becomes U+FFFD),
//   std::int32_t and std::int64_t as integers, Money as a number with a
//   decimal point ("12.5", "10.0"), bool as true/false, DateTime as the
//   shortest round-trip floating number of days ("45352.5", "45352.0"),
//   a nested record as an object and a JsonList as an array of objects.
//
// * DecodeJson reads a JSON object into a record: a listed key that is
//   present overwrites its field, an absent key leaves the field as it was,
//   keys that are not listed are ignored. A nested record is decoded into the
//   existing object. A list takes a JSON array (the list is emptied, then one
//   new element is added per entry, and every entry must be an object) or an
//   object whose key "Items" holds that array. A JSON null clears the field
//   (empty text, zero, false, an emptied list, a nested record reset).
//
// Decoding never throws. It returns Ok ("OK"), or a DataError (a Failure
// when memory ran out) whose text begins with "ERRO JSON: " and names the key path and what was wrong (malformed text,
// invalid UTF-8, a wrong type, a number out of range, a fraction for an
// integer key...), with the byte where reading stopped for a text that is
// not JSON. It never quotes the text itself, which may carry a password or
// a token, so it can be logged as it is. When it fails the record is left exactly as it was: the
// whole text is checked against the key list before anything is stored, and
// new list contents are built aside and swapped in at the end, so a large
// list is never copied.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

// A list of records of one fixed element type, held by value. References
// returned by Add and Items stay valid while further elements are added.
template <class T>
class JsonList {
public:
    using value_type = T;

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // Element at a 0-based index; std::out_of_range outside 0..Count()-1.
    T& Items(int index) { return items_.at(CheckedIndex(index)); }
    const T& Items(int index) const { return items_.at(CheckedIndex(index)); }
    T& operator[](int index) { return Items(index); }
    const T& operator[](int index) const { return Items(index); }
    // Appends a new empty element and returns it.
    T& Add() { return items_.emplace_back(); }
    void Clear() { items_.clear(); }
    void Swap(JsonList& other) noexcept { items_.swap(other.items_); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static std::size_t CheckedIndex(int index) {
        if (index < 0)
            throw std::out_of_range("JsonList: índice negativo");
        return static_cast<std::size_t>(index);
    }
    std::deque<T> items_;
};

// One key of a record: its JSON name and the member that holds it.
template <class C, class M>
struct JsonFieldRef {
    const char* name;
    M C::*member;
};

template <class C, class M>
constexpr JsonFieldRef<C, M> JsonField(const char* name, M C::*member) {
    return JsonFieldRef<C, M>{name, member};
}

// One key whose JSON name is the member's own name:
//     PDV_JSON_KEY(TRetagPing, resp)  ==  JsonField("resp", &TRetagPing::resp)
#define PDV_JSON_KEY(Class, member) ::pdv::JsonField(#member, &Class::member)

template <class R>
concept JsonRecord = requires {
    R::JsonFields();
};

template <class L>
concept JsonListType = requires {
    typename L::value_type;
}
&&std::derived_from<L, JsonList<typename L::value_type>>&& JsonRecord<typename L::value_type>;

// ---------------------------------------------------------------------------
// Run-time description of a record, built once per record type from its
// key list; the encoder and the decoder work on it.

enum class JsonKind : std::uint8_t { Text, Int32, Int64, Money, Bool, DateTime, Record, List };

struct JsonRecordDesc;

struct JsonListOps {
    const JsonRecordDesc& (*element)();
    void* (*create)();  // a new empty list of the member's type
    void (*destroy)(void* list);
    void* (*add)(void* list);  // appends an element and returns it
    void (*clear)(void* list);
    void (*swap)(void* a, void* b);
    int (*count)(const void* list);
    const void* (*item)(const void* list, int index);
};

struct JsonFieldDesc {
    std::string_view name;
    JsonKind kind;
    void* (*address)(void* record);  // the member inside a record
    const JsonRecordDesc& (*record)() = nullptr;  // Record: the nested type
    const JsonListOps* list = nullptr;  // List: the list operations
};

struct JsonRecordDesc {
    std::vector<JsonFieldDesc> fields;
    void (*reset)(void* record);  // back to a freshly constructed value
};

namespace jsondetail {

template <class M>
constexpr JsonKind KindOf() {
    if constexpr (std::is_same_v<M, std::string>)
        return JsonKind::Text;
    else if constexpr (std::is_same_v<M, std::int32_t>)
        return JsonKind::Int32;
    else if constexpr (std::is_same_v<M, std::int64_t>)
        return JsonKind::Int64;
    else if constexpr (std::is_same_v<M, Money>)
        return JsonKind::Money;
    else if constexpr (std::is_same_v<M, bool>)
        return JsonKind::Bool;
    else if constexpr (std::is_same_v<M, DateTime>)
        return JsonKind::DateTime;
    else if constexpr (JsonListType<M>)
        return JsonKind::List;
    else if constexpr (JsonRecord<M>)
        return JsonKind::Record;
    else
        static_assert(sizeof(M) == 0, "tipo de campo sem forma JSON");
}

template <class R>
const JsonRecordDesc& DescriptorOf();

template <class L>
struct ListOpsOf {
    using T = typename L::value_type;
    static const JsonRecordDesc& Element() { return DescriptorOf<T>(); }
    static void* Create() { return new L(); }
    static void Destroy(void* l) { delete static_cast<L*>(l); }
    static void* Add(void* l) { return &static_cast<L*>(l)->Add(); }
    static void Clear(void* l) { static_cast<L*>(l)->Clear(); }
    static void Swap(void* a, void* b) { static_cast<L*>(a)->Swap(*static_cast<L*>(b)); }
    static int Count(const void* l) { return static_cast<const L*>(l)->Count(); }
    static const void* Item(const void* l, int i) { return &static_cast<const L*>(l)->Items(i); }
    static constexpr JsonListOps ops{&Element, &Create, &Destroy, &Add, &Clear, &Swap, &Count, &Item};
};

template <class R, std::size_t I>
void* FieldAddress(void* record) {
    constexpr auto member = std::get<I>(R::JsonFields()).member;
    return &(static_cast<R*>(record)->*member);
}

template <class R, std::size_t I>
JsonFieldDesc MakeField() {
    constexpr auto f = std::get<I>(R::JsonFields());
    using M = std::remove_cvref_t<decltype(std::declval<R&>().*(f.member))>;
    JsonFieldDesc d{f.name, KindOf<M>(), &FieldAddress<R, I>};
    if constexpr (KindOf<M>() == JsonKind::Record)
        d.record = &DescriptorOf<M>;
    if constexpr (KindOf<M>() == JsonKind::List)
        d.list = &ListOpsOf<M>::ops;
    return d;
}

template <class R, std::size_t... I>
JsonRecordDesc BuildDescriptor(std::index_sequence<I...>) {
    JsonRecordDesc d;
    d.fields = {MakeField<R, I>()...};
    d.reset = [](void* r) { *static_cast<R*>(r) = R(); };
    return d;
}

template <class R>
const JsonRecordDesc& DescriptorOf() {
    static_assert(JsonRecord<R>, "registro sem JsonFields()");
    constexpr std::size_t n = std::tuple_size_v<decltype(R::JsonFields())>;
    static const JsonRecordDesc desc = BuildDescriptor<R>(std::make_index_sequence<n>());
    return desc;
}

}  // namespace jsondetail

// A text as one JSON string value, quotes included: '"', '\\' and control
// characters escaped, invalid UTF-8 replaced by U+FFFD (as EncodeJson writes
// text keys).
std::string JsonQuoted(std::string_view text);

// Type-erased entry points (the templates below forward to them).
std::string EncodeJsonRecord(const JsonRecordDesc& desc, const void* record);
std::string EncodeJsonList(const JsonListOps& ops, const void* list);
Status DecodeJsonRecord(std::string_view text, const JsonRecordDesc& desc, void* record);
Status DecodeJsonList(std::string_view text, const JsonListOps& ops, void* list);

// The record as one compact JSON object.
template <JsonRecord R>
std::string EncodeJson(const R& record) {
    return EncodeJsonRecord(jsondetail::DescriptorOf<R>(), &record);
}

// The list as one compact JSON array of objects.
template <JsonListType L>
std::string EncodeJson(const L& list) {
    return EncodeJsonList(jsondetail::ListOpsOf<L>::ops, &list);
}

// Reads a JSON object into the record; Ok or "ERRO JSON: ...".
template <JsonRecord R>
Status DecodeJson(std::string_view text, R& record) {
    return DecodeJsonRecord(text, jsondetail::DescriptorOf<R>(), &record);
}

// Reads a whole-text JSON array (or an object with "Items") into the list;
// Ok or "ERRO JSON: ...".
template <JsonListType L>
Status DecodeJson(std::string_view text, L& list) {
    return DecodeJsonList(text, jsondetail::ListOpsOf<L>::ops, &list);
}

}  // namespace pdv
