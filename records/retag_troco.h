#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// How many notes or coins of one face value.
class TRetagTrocoQuantidade {
public:
    bool cedula = false;  // a note, not a coin
    Money valor;  // face value
    std::int32_t quant = 0;  // how many

    static constexpr auto JsonFields() {
        using T = TRetagTrocoQuantidade;
        return std::make_tuple(PDV_JSON_KEY(T, cedula), PDV_JSON_KEY(T, valor), PDV_JSON_KEY(T, quant));
    }
};

// The notes and coins counted: Items(i) gives the element at a 0-based index,
// Add() appends a new empty element and returns it.
class TRetagListaTroco : public JsonList<TRetagTrocoQuantidade> {};

// The count of notes and coins stored as JSON with a withdrawal or closing.
class TRetagTroco {
public:
    TRetagListaTroco troco;

    static constexpr auto JsonFields() {
        using T = TRetagTroco;
        return std::make_tuple(PDV_JSON_KEY(T, troco));
    }
};

}  // namespace pdv
