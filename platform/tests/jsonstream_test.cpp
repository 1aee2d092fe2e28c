/*
 * Exercises EncodeJson and DecodeJson through three nested record classes whose JsonFields tuples
 * tell the layer which members to write and read. A typical test decodes into a record or changes
 * it, encodes it again and compares the whole text with a literal, so fields that should have
 * stayed the same are checked too. Failed decodes must give a data-error status and leave the
 * record encoding as before. The tables of good and bad input start from Cheia(), which itself
 * relies on DecodeJson, so a decoding fault can show up in an encoding test as well.
 */
#include "platform/jsonstream.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace pdv {
namespace {

// Small records that use every kind of member the layer knows.
class Linha {
public:
    std::string nome;
    std::int32_t qtd = 0;
    Money preco;
    // The tuple fixes the keys and their output order. A member left out of it would be neither
    // written nor read, and the expected texts below depend on this order.
    static constexpr auto JsonFields() {
        using T = Linha;
        return std::make_tuple(PDV_JSON_KEY(T, nome), PDV_JSON_KEY(T, qtd), PDV_JSON_KEY(T, preco));
    }
};

class Interno {
public:
    std::int64_t codigo = 0;
    DateTime quando;
    JsonList<Linha> sub;
    static constexpr auto JsonFields() {
        using T = Interno;
        return std::make_tuple(PDV_JSON_KEY(T, codigo), PDV_JSON_KEY(T, quando), PDV_JSON_KEY(T, sub));
    }
};

// The root record of the object tests. The two compound members, interno and itens, come last,
// which lets the encode table vary the front of the text and share one tail.
class Amostra {
public:
    std::string resp;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    Money valor;
    bool ativo = false;
    DateTime data;
    Interno interno;
    JsonList<Linha> itens;
    static constexpr auto JsonFields() {
        using T = Amostra;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, i32), PDV_JSON_KEY(T, i64),
                               PDV_JSON_KEY(T, valor), PDV_JSON_KEY(T, ativo), PDV_JSON_KEY(T, data),
                               PDV_JSON_KEY(T, interno), PDV_JSON_KEY(T, itens));
    }
};

// Whole money and date-time values keep a decimal part, 0.0, while integers do not. Decoding null
// into every field of a filled record must lead back to this same text.
constexpr const char* kVazia = R"({"resp":"","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":0.0,)"
                               R"("interno":{"codigo":0,"quando":0.0,"sub":[]},"itens":[]})";

// A filled record and its text.
constexpr const char* kCheia = R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)"
                               R"("interno":{"codigo":42,"quando":45000.0,"sub":[{"nome":"s","qtd":1,"preco":0.5}]},)"
                               R"("itens":[{"nome":"a","qtd":1,"preco":1.0},{"nome":"b","qtd":2,"preco":2.25}]})";

// Builds the filled record by decoding kCheia rather than by assignment, so the text and the
// record can't drift apart. The i64 value 8589934592 is 2 to the 33rd power, so it would not
// survive a pass through 32 bits.
Amostra Cheia() {
    Amostra a;
    // EXPECT rather than ASSERT, because the ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_EQ(DecodeJson(kCheia, a), Status::Ok());
    return a;
}

// True when nlohmann accepts the text as JSON in UTF-8.
bool IsJson(const std::string& text) { return nlohmann::json::accept(text); }

TEST(JsonStreamEncode, FreshAndFilledRecordsInDeclarationOrder) {
    EXPECT_EQ(EncodeJson(Amostra()), kVazia);
    EXPECT_EQ(EncodeJson(Cheia()), kCheia);
}

TEST(JsonStreamEncode, ValueForms) {
    struct Case {
        const char* what;
        std::function<void(Amostra&)> set;
        std::string expected;  // the record's text from "resp" to "data"
    };
    // The part no case touches. It starts with the comma after the data value and ends with the
    // closing brace, so expected + rest is a complete object.
    const std::string rest = R"(,"interno":{"codigo":0,"quando":0.0,"sub":[]},"itens":[]})";
    const Case cases[] = {
        {"escapes", [](Amostra& a) { a.resp = "\"q\" \\ / \n\r\t\b\f \x01\x1f\x7f"; },
         R"({"resp":"\"q\" \\ / \n\r\t\b\f \u0001\u001f)"
         "\x7f"
         R"(","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":0.0)"},
        {"NUL inside text", [](Amostra& a) { a.resp = std::string("a\0b", 3); },
         R"({"resp":"a\u0000b","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":0.0)"},
        {"valid UTF-8 copied", [](Amostra& a) { a.resp = "ação € \xF0\x9F\x98\x80"; },
         "{\"resp\":\"ação € \xF0\x9F\x98\x80\",\"i32\":0,\"i64\":0,\"valor\":0.0,\"ativo\":false,\"data\":0.0"},
        {"invalid UTF-8 replaced",
         [](Amostra& a) {
             // A byte that can't be part of a valid sequence becomes U+FFFD (EF BF BD), but a
             // truncated valid prefix counts once. So E2 82 at the end gives one mark, C0 AF two,
             // and the surrogate ED A0 80 three, since A0 may not follow ED. The literal is split
             // before each letter because b, c, d or e would otherwise be read as another digit of
             // the hex escape.
             a.resp =
                 "a\xFF"
                 "b\xC3"
                 "c\xED\xA0\x80"
                 "d\xC0\xAF"
                 "e\xE2\x82";
         },
         "{\"resp\":\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "d\xEF\xBF\xBD\xEF\xBF\xBD"
         "e\xEF\xBF\xBD\",\"i32\":0,\"i64\":0,\"valor\":0.0,\"ativo\":false,\"data\":0.0"},
        {"integer limits",
         [](Amostra& a) {
             // The ends of the two ranges. 9223372036854775807 has no exact double, so the encoder
             // has to write it from the integer.
             a.i32 = std::numeric_limits<std::int32_t>::min();
             a.i64 = std::numeric_limits<std::int64_t>::max();
         },
         R"({"resp":"","i32":-2147483648,"i64":9223372036854775807,"valor":0.0,"ativo":false,"data":0.0)"},
        {"money with its decimals", [](Amostra& a) { a.valor = Money::FromRaw(-1); },
         R"({"resp":"","i32":0,"i64":0,"valor":-0.0001,"ativo":false,"data":0.0)"},
        {"whole money", [](Amostra& a) { a.valor = Money::FromInt(10); },
         R"({"resp":"","i32":0,"i64":0,"valor":10.0,"ativo":false,"data":0.0)"},
        {"date-time with fraction", [](Amostra& a) { a.data = DateTime(45366.5); },
         R"({"resp":"","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":45366.5)"},
        {"whole date-time stays a floating number", [](Amostra& a) { a.data = DateTime(-2); },
         R"({"resp":"","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":-2.0)"},
        {"huge date-time", [](Amostra& a) { a.data = DateTime(1e300); },
         R"({"resp":"","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":1e+300)"},
        {"NaN date-time", [](Amostra& a) { a.data = DateTime(std::numeric_limits<double>::quiet_NaN()); },
         R"({"resp":"","i32":0,"i64":0,"valor":0.0,"ativo":false,"data":null)"},
    };
    for (const Case& c : cases) {
        Amostra a;
        c.set(a);
        const std::string out = EncodeJson(a);
        EXPECT_EQ(out, c.expected + rest) << c.what;
        // The comparison alone would accept a wrong literal in the table. nlohmann gives an
        // independent check that the output is JSON, which matters for the replaced bytes and for
        // NaN, which JSON can't express and which is written as null.
        EXPECT_TRUE(IsJson(out)) << c.what;
    }
}

TEST(JsonStreamRoundTrip, DateTimesAndTextsComeBackExactly) {
    const double days[] = {DateTime::Encode(2024, 3, 15, 10, 45, 12, 345)->ToDays(), 1.0 / 3.0, -693593.999,
                           2958465.99999999, 5e-324};
    for (double d : days) {
        Amostra a;
        a.data = DateTime(d);
        // The explicit length of 7 keeps the NUL, where a plain literal would end: x, NUL, 0x1F,
        // quote, backslash and the two bytes of ç.
        a.resp = std::string("x\0\x1f\"\\ç", 7);
        Amostra b;
        ASSERT_EQ(DecodeJson(EncodeJson(a), b), Status::Ok()) << d;
        // Plain equality, not a tolerance: the encoder has to write enough digits for the very
        // same double to come back.
        EXPECT_EQ(b.data.ToDays(), d);
        EXPECT_EQ(b.resp, a.resp);
    }
}

// Decoding a text into a filled record, then the record's text.
TEST(JsonStreamDecode, Rules) {
    struct Case {
        const char* what;
        const char* input;
        std::string expected;
    };
    const std::string tailFilled =
        R"("interno":{"codigo":42,"quando":45000.0,"sub":[{"nome":"s","qtd":1,"preco":0.5}]},)";
    // Money holds four decimals, so 0.12345 is 1234.5 ten-thousandths, a tie that goes to the even
    // 1234, while 0.12355 goes from 1235.5 to 1236. Near 1234567890123.4567 neighbouring doubles
    // are about 0.00024 apart, so the last decimal survives only when read from the digits. A list
    // that is present is rebuilt from new elements, so {"qtd":9} gets an empty nome, while a
    // nested object keeps the members its text omits.
    const Case cases[] = {
        {"an empty object changes nothing", "{}", kCheia},
        {"absent keys keep their values, present keys overwrite", R"({"resp":"ERRO X","ativo":false})",
         std::string(R"({"resp":"ERRO X","i32":-7,"i64":8589934592,"valor":12.5,"ativo":false,"data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"a","qtd":1,"preco":1.0},{"nome":"b","qtd":2,"preco":2.25}]})"},
        {"keys not declared are ignored, whatever their depth",
         R"({"extra":{"itens":[1,2,{"a":[[[[]]]]}]},"resp":"OK","x":[{"resp":"no"}],"y":null,"z":1e5})", kCheia},
        {"a list is replaced by new elements", R"({"itens":[{"qtd":9}]})",
         std::string(R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"","qtd":9,"preco":0.0}]})"},
        {"an empty array empties the list", R"({"itens":[]})",
         std::string(R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[]})"},
        {"an object with Items is a list's content, its other keys ignored",
         R"({"itens":{"Count":1,"Items":[{"nome":"c"}]}})",
         std::string(R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"c","qtd":0,"preco":0.0}]})"},
        {"a nested record is decoded into the existing object", R"({"interno":{"quando":1.25}})",
         R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)"
         R"("interno":{"codigo":42,"quando":1.25,"sub":[{"nome":"s","qtd":1,"preco":0.5}]},)"
         R"("itens":[{"nome":"a","qtd":1,"preco":1.0},{"nome":"b","qtd":2,"preco":2.25}]})"},
        {"null clears each kind of field",
         R"({"resp":null,"i32":null,"i64":null,"valor":null,"ativo":null,"data":null,"interno":null,"itens":null})",
         kVazia},
        {"null inside a nested record", R"({"interno":{"sub":null,"codigo":null}})",
         R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)"
         R"("interno":{"codigo":0,"quando":45000.0,"sub":[]},)"
         R"("itens":[{"nome":"a","qtd":1,"preco":1.0},{"nome":"b","qtd":2,"preco":2.25}]})"},
        {"number forms: whole numbers with a fraction part, integers for money and date-time",
         R"({"i32":5.0,"i64":-1e15,"valor":3,"data":45000,"itens":[]})",
         std::string(R"({"resp":"OK","i32":5,"i64":-1000000000000000,"valor":3.0,"ativo":true,"data":45000.0,)") +
             tailFilled + R"("itens":[]})"},
        {"money beyond four decimals rounds half to even", R"({"valor":0.12345,"itens":[{"preco":0.12355}]})",
         std::string(R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":0.1234,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"","qtd":0,"preco":0.1236}]})"},
        {"large money keeps its last decimal (read from the digits, not a double)",
         R"({"valor":1234567890123.4567,"itens":[{"preco":2.5e1}]})",
         std::string(R"({"resp":"OK","i32":-7,"i64":8589934592,"valor":1234567890123.4567,"ativo":true,)"
                     R"("data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"","qtd":0,"preco":25.0}]})"},
        {"integer limits", R"({"i32":-2147483648,"i64":-9223372036854775808,"itens":[{"qtd":2147483647}]})",
         std::string(R"({"resp":"OK","i32":-2147483648,"i64":-9223372036854775808,"valor":12.5,"ativo":true,)"
                     R"("data":45366.4375,)") +
             tailFilled + R"("itens":[{"nome":"","qtd":2147483647,"preco":0.0}]})"},
        {"a repeated key: the last one counts", R"({"resp":"a","resp":"b","itens":[{"qtd":1}],"itens":[]})",
         std::string(R"({"resp":"b","i32":-7,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[]})"},
        {"escapes and surrogate pairs are decoded", R"({"resp":"\u00e7\ud83d\ude00\n\/","itens":[]})",
         std::string("{\"resp\":\"ç\xF0\x9F\x98\x80\\n/\",\"i32\":-7,\"i64\":8589934592,\"valor\":12.5,"
                     "\"ativo\":true,\"data\":45366.4375,") +
             tailFilled + R"("itens":[]})"},
        {"blanks around the text", " \r\n\t{ \"i32\" : 1 , \"itens\" : [ ] } \n",
         std::string(R"({"resp":"OK","i32":1,"i64":8589934592,"valor":12.5,"ativo":true,"data":45366.4375,)") +
             tailFilled + R"("itens":[]})"},
    };
    for (const Case& c : cases) {
        Amostra a = Cheia();
        EXPECT_EQ(DecodeJson(c.input, a), Status::Ok()) << c.what;
        EXPECT_EQ(EncodeJson(a), c.expected) << c.what;
    }
}

TEST(JsonStreamDecode, ListElementsAreNewAndEarlierReferencesStayValid) {
    JsonList<Linha> l;
    // The reference is held across a thousand more additions. Callers fill elements through what
    // Add returns, so growing the list must not move those already in it, as a plain vector of
    // values would when it reallocates.
    Linha& first = l.Add();
    first.nome = "x";
    for (int i = 0; i < 1000; ++i)
        l.Add().qtd = i;
    EXPECT_EQ(&l.Items(0), &first);
    EXPECT_EQ(first.nome, "x");
    EXPECT_EQ(l.Count(), 1001);
    // Valid indexes run from 0 to Count() - 1, so with 1001 elements 1001 is the first one past
    // the end. A negative index throws too instead of wrapping round.
    EXPECT_THROW(l.Items(1001), std::out_of_range);
    EXPECT_THROW(l.Items(-1), std::out_of_range);
}

TEST(JsonStreamDecode, WholeTextArrayIntoAList) {
    JsonList<Linha> l;
    // Five old elements against three new ones: the result must have exactly three, and none may
    // keep the name velho, which shows that the list is replaced, not appended to or overwritten
    // in place.
    for (int i = 0; i < 5; ++i)
        l.Add().nome = "velho";
    EXPECT_EQ(DecodeJson(R"([{"nome":"a"},{"qtd":2},{}])", l), Status::Ok());
    EXPECT_EQ(EncodeJson(l), R"([{"nome":"a","qtd":0,"preco":0.0},{"nome":"","qtd":2,"preco":0.0},)"
                             R"({"nome":"","qtd":0,"preco":0.0}])");
    EXPECT_EQ(DecodeJson(R"({"Items":[{"nome":"z"}]})", l), Status::Ok());
    EXPECT_EQ(EncodeJson(l), R"([{"nome":"z","qtd":0,"preco":0.0}])");

    // Taken once, after the last good decode. Every bad input below must leave the list encoding
    // to this text, so the cases can share one list.
    const std::string before = EncodeJson(l);
    // The messages show how positions are written: (raiz) for the root, [1] for an element counted
    // from zero, [0].qtd for a member of an element. In the second case the first element is good,
    // yet it isn't kept once the next one fails. Unlike a list member, a list at the root refuses
    // null.
    const struct {
        const char* input;
        const char* error;
    } bad[] = {
        {R"({"nome":"z"})", "ERRO JSON: (raiz): esperado lista, recebido objeto sem \"Items\""},
        {R"([{"nome":"a"},3])", "ERRO JSON: [1]: esperado objeto, recebido número"},
        {R"([{"qtd":"a"}])", "ERRO JSON: [0].qtd: esperado inteiro, recebido texto"},
        {"null", "ERRO JSON: (raiz): esperado lista, recebido nulo"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(DecodeJson(b.input, l), Status::DataError(b.error)) << b.input;
        EXPECT_EQ(EncodeJson(l), before) << b.input;
    }
}

// Every bad text gives a status naming what was wrong and where, throws
// nothing, and leaves the record exactly as it was.
TEST(JsonStreamDecode, BadInputLeavesTheRecordUnchanged) {
    // The expected status is the type error at the root, not a syntax error for the missing
    // closing brackets, so decoding has to stop at the first bracket instead of reading on to the
    // end.
    const std::string deepArray(100000, '[');
    std::string deepInList = R"({"itens":)" + std::string(50000, '[');
    // The key x isn't declared, so its value is skipped however deep it goes, and the fault is
    // found only where the input ends. Skipping 50000 levels must not exhaust the stack.
    std::string deepUnterminated = R"({"x":)" + std::string(50000, '[');
    std::string longBadText = R"({"resp":")" + std::string(1 << 20, 'a') + "\xFF\"}";
    // The key part takes 9 bytes, so with 5000 digits the overflow is reported at byte 5009, the
    // last digit.
    std::string longNumber = R"({"valor":)" + std::string(5000, '9') + "}";
    // Syntax faults give a byte position counted from 1: {"resp":"a" has 11 bytes, so its missing
    // brace is reported at byte 12. Type and range faults give the member's path instead.
    // 922337203685478 is refused as money because its ten-thousandths, 9223372036854780000, pass
    // the 64-bit maximum. 1e17 would fit in a long but is refused as not exact, while -1e15 is
    // accepted in the table of good input; doubles hold every whole number only up to 2 to the
    // 53rd power.
    const struct {
        std::string input;
        std::string error;  // the whole text, or its start when it ends with "..."
    } cases[] = {
        {"",
         "ERRO JSON: texto inválido no byte 1 (syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal)"},
        {R"({"resp":"a")",
         "ERRO JSON: texto inválido no byte 12 (syntax error while parsing object - "
         "unexpected end of input; expected '}')"},
        {R"({"resp":"a",})",
         "ERRO JSON: texto inválido no byte 13 (syntax error while parsing object key - "
         "unexpected '}'; expected string literal)"},
        {R"({"resp":"a"} x)",
         "ERRO JSON: texto inválido no byte 14 (syntax error while parsing value - "
         "invalid literal; expected end of input)"},
        {R"({'resp':'a'})",
         "ERRO JSON: texto inválido no byte 2 (syntax error while parsing object key - "
         "invalid literal; expected string literal)"},
        {"[1,2]", "ERRO JSON: (raiz): esperado objeto, recebido lista"},
        {"null", "ERRO JSON: (raiz): esperado objeto, recebido nulo"},
        {R"("OK")", "ERRO JSON: (raiz): esperado objeto, recebido texto"},
        {R"({"resp":12})", "ERRO JSON: resp: esperado texto, recebido número"},
        {R"({"resp":["a"]})", "ERRO JSON: resp: esperado texto, recebido lista"},
        {R"({"i32":"12"})", "ERRO JSON: i32: esperado inteiro, recebido texto"},
        {R"({"i32":true})", "ERRO JSON: i32: esperado inteiro, recebido booleano"},
        {R"({"i32":2147483648})", "ERRO JSON: i32: número fora do intervalo de inteiro"},
        {R"({"i32":-2147483649})", "ERRO JSON: i32: número fora do intervalo de inteiro"},
        {R"({"i32":3e9})", "ERRO JSON: i32: número fora do intervalo de inteiro"},
        {R"({"i32":1.5})", "ERRO JSON: i32: esperado inteiro, recebido número com fração"},
        {R"({"i64":99999999999999999999})", "ERRO JSON: i64: número fora do intervalo de inteiro longo"},
        {R"({"i64":9223372036854775808})", "ERRO JSON: i64: número fora do intervalo de inteiro longo"},
        {R"({"i64":1e17})", "ERRO JSON: i64: número não é um inteiro longo exato"},
        {R"({"i64":0.5})", "ERRO JSON: i64: esperado inteiro longo, recebido número com fração"},
        {R"({"valor":1e400})", "ERRO JSON: texto inválido no byte 14 (number overflow)"},
        {R"({"valor":-1e400})", "ERRO JSON: texto inválido no byte 15 (number overflow)"},
        {longNumber, "ERRO JSON: texto inválido no byte 5009 (number overflow)"},
        {R"({"valor":99999999999999999999})", "ERRO JSON: valor: número fora do intervalo de valor monetário"},
        {R"({"valor":922337203685478})", "ERRO JSON: valor: número fora do intervalo de valor monetário"},
        {R"({"valor":"12.5"})", "ERRO JSON: valor: esperado número, recebido texto"},
        {R"({"ativo":1})", "ERRO JSON: ativo: esperado booleano, recebido número"},
        {R"({"ativo":"true"})", "ERRO JSON: ativo: esperado booleano, recebido texto"},
        {R"({"data":"2024-03-15"})", "ERRO JSON: data: esperado número (data-hora), recebido texto"},
        {R"({"data":1e300})", "ERRO JSON: data: número fora do intervalo de data-hora"},
        {R"({"data":3000000})", "ERRO JSON: data: número fora do intervalo de data-hora"},
        {R"({"interno":[]})", "ERRO JSON: interno: esperado objeto, recebido lista"},
        {R"({"interno":5})", "ERRO JSON: interno: esperado objeto, recebido número"},
        {R"({"interno":{"codigo":"x"}})", "ERRO JSON: interno.codigo: esperado inteiro longo, recebido texto"},
        {R"({"interno":{"sub":[{"preco":"x"}]}})", "ERRO JSON: interno.sub[0].preco: esperado número, recebido texto"},
        {R"({"itens":{}})", "ERRO JSON: itens: esperado lista, recebido objeto sem \"Items\""},
        {R"({"itens":{"items":[]}})", "ERRO JSON: itens: esperado lista, recebido objeto sem \"Items\""},
        {R"({"itens":{"Items":5}})", "ERRO JSON: itens.Items: esperado lista, recebido número"},
        {R"({"itens":{"Items":{}}})", "ERRO JSON: itens.Items: esperado lista, recebido objeto"},
        {R"({"itens":{"Items":[{"qtd":1},"a"]}})", "ERRO JSON: itens.Items[1]: esperado objeto, recebido texto"},
        {R"({"itens":5})", "ERRO JSON: itens: esperado lista, recebido número"},
        {R"({"itens":[{"qtd":1},7]})", "ERRO JSON: itens[1]: esperado objeto, recebido número"},
        {R"({"itens":[null]})", "ERRO JSON: itens[0]: esperado objeto, recebido nulo"},
        {R"({"itens":[[]]})", "ERRO JSON: itens[0]: esperado objeto, recebido lista"},
        {R"({"itens":[{"qtd":1},{"preco":"x"}]})", "ERRO JSON: itens[1].preco: esperado número, recebido texto"},
        // good keys before the fault are not kept either
        {R"({"resp":"novo","i32":1,"itens":[{"qtd":9}],"interno":{"codigo":1},"i64":"x"})",
         "ERRO JSON: i64: esperado inteiro longo, recebido texto"},
        {deepArray, "ERRO JSON: (raiz): esperado objeto, recebido lista"},
        {deepInList, "ERRO JSON: itens[0]: esperado objeto, recebido lista"},
        {deepUnterminated, "ERRO JSON: texto inválido no byte ..."},
        {"{\"resp\":\"a\xFF\"}", "ERRO JSON: texto inválido no byte ..."},
        {"{\"resp\":\"a\xC3\"}", "ERRO JSON: texto inválido no byte ..."},
        {"{\"resp\":\"a\"}\xFF", "ERRO JSON: texto inválido no byte ..."},
        {R"({"resp":"\ud800"})", "ERRO JSON: texto inválido no byte ..."},
        {std::string("{\"resp\":\"a\0b\"}", 14), "ERRO JSON: texto inválido no byte ..."},
        {longBadText, "ERRO JSON: texto inválido no byte ..."},
    };
    for (const auto& c : cases) {
        // Failure messages show the first 80 bytes at most, as one input runs to a megabyte.
        const std::string shown = c.input.substr(0, 80);
        Amostra a = Cheia();
        Status decoded;
        EXPECT_NO_THROW(decoded = DecodeJson(c.input, a)) << shown;
        EXPECT_EQ(decoded.code(), Outcome::DataError) << shown;
        const std::string& status = decoded.text();
        // A case ending in three dots fixes only the start of the status; the dots are cut off
        // before comparing, and the byte number and parser detail are left open.
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(status.starts_with(c.error.substr(0, c.error.size() - 3))) << shown << " -> " << status;
        } else {
            EXPECT_EQ(status, c.error) << shown;
        }
        // Decoding has to be all or nothing: in the case where resp, i32, itens and interno are
        // good and i64 is bad, none of the four may reach the record.
        EXPECT_EQ(EncodeJson(a), kCheia) << shown;
        // the status is short, valid UTF-8 text that can be shown and logged
        EXPECT_LT(status.size(), 400u) << shown;
        // dump() throws on invalid UTF-8 by default, which makes it the check here.
        EXPECT_NO_THROW((void)nlohmann::json(status).dump()) << shown;
    }
}

// A reply that is not JSON can carry a password or a token right where
// reading stops: the status names the key, the fault and the byte, never
// any of the text read.
TEST(JsonStreamDecode, StatusNeverQuotesTheTextRead) {
    const struct {
        const char* fault;
        std::string input;
        // A fragment of the input that must not appear in the status. For numbers it is the digits
        // themselves, so a range error can't repeat the refused value.
        std::string secret;
    } cases[] = {
        {"cut inside a string", R"({"resp":"OK","user_id":7,"token":"s3cr3ttoken)", "s3cr3t"},
        {"bad escape", R"({"resp":"s3cr3t\q"})", "s3cr3t"},
        {"short \\u escape", R"({"resp":"s3cr3t\u12x"})", "s3cr3t"},
        {"control character", "{\"resp\":\"s3cr3t\x01\"}", "s3cr3t"},
        {"invalid UTF-8", "{\"resp\":\"s3cr3t\xFF\"}", "s3cr3t"},
        {"number overflow", R"({"valor":98765e400})", "98765"},
        {"integer out of range", R"({"i32":12345678901})", "12345678901"},
        {"long out of range", R"({"i64":27182818284590452353})", "27182818284590452353"},
        {"inexact long", R"({"i64":31415926e10})", "31415926"},
        {"money out of range", R"({"valor":16180339887498948482})", "16180339887498948482"},
        {"date out of range", R"({"data":14142135})", "14142135"},
    };
    for (const auto& c : cases) {
        Amostra a;
        const Status decoded = DecodeJson(c.input, a);
        EXPECT_EQ(decoded.code(), Outcome::DataError) << c.fault;
        const std::string& status = decoded.text();
        // Keeps an empty or unrelated status from passing the two searches below.
        EXPECT_TRUE(status.starts_with("ERRO JSON: ")) << c.fault << ": " << status;
        EXPECT_EQ(status.find(c.secret), std::string::npos) << c.fault << ": " << status;
        // nlohmann's own syntax messages quote the input after the words "last read", so finding
        // them would mean its message was passed on uncut.
        EXPECT_EQ(status.find("last read"), std::string::npos) << c.fault << ": " << status;
    }
}

}  // namespace
}  // namespace pdv

namespace pdv {
namespace {

// Numbers whose written digits, not only their value, decide what is
// stored: every reading of the text must keep to them.
TEST(JsonNumberDigits, DigitsDecideWhatIsStored) {
    // A date-time keeps the sign of -0.0, but the integer form -0 gives 0.0, and money, a whole
    // count of ten-thousandths, has no negative zero. 1.00005 is 10000.5 of them and ties to the
    // even 10000, written 1.0, while 1.00015 goes from 10001.5 to 10002. In the last case the long
    // row of nines stays below the tie and must round down to .1234.
    const struct {
        const char* input;
        const char* data;  // the date-time as encoded
        const char* valor;  // the amount as encoded
    } cases[] = {
        {R"({"data":-0,"valor":-0})", "0.0", "0.0"},
        {R"({"data":-0.0,"valor":-0.0})", "-0.0", "0.0"},
        {R"({"data":0.5,"valor":98765432109.99})", "0.5", "98765432109.99"},
        {R"({"data":1e2,"valor":1.00005})", "100.0", "1.0"},
        {R"({"data":2.5e-1,"valor":1.00015})", "0.25", "1.0002"},
        {R"({"data":1,"valor":123456789.1234499999999999})", "1.0", "123456789.1234"},
    };
    for (const auto& c : cases) {
        Amostra a;
        ASSERT_EQ(DecodeJson(c.input, a), Status::Ok()) << c.input;
        // Parsing the output again picks out the two members without spelling out the rest of the
        // record.
        const nlohmann::json j = nlohmann::json::parse(EncodeJson(a));
        EXPECT_EQ(j["data"].dump(), c.data) << c.input;
        EXPECT_EQ(j["valor"].dump(), c.valor) << c.input;
    }
}

}  // namespace
}  // namespace pdv
