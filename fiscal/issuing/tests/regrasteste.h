#pragma once
// The check every document the tests build goes through: it trips no
// business rule at all. On a failure the document's rule text (its number
// and one line per failed rule) is the assertion's message.

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/regrasnegocio.h"

#include <gtest/gtest.h>

#include <string>

namespace pdv::testes {

inline ::testing::AssertionResult SemErroDeRegra(const std::string& erroRegras) {
    if (erroRegras.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << erroRegras;
}

// Through the document set, with the fiscal component's settings, as the
// program itself checks a document.
inline ::testing::AssertionResult PassaEmTodasAsRegras(NotaFiscal& nota) {
    nota.ConferirRegrasNegocio();
    return SemErroDeRegra(nota.ErroRegras);
}

// With the settings a test gives.
inline ::testing::AssertionResult PassaEmTodasAsRegras(const TNFe& nfe, const TContextoRegrasNegocio& contexto) {
    return SemErroDeRegra(TextoErroRegras(nfe, ConferirRegrasNegocio(nfe, contexto)));
}

}  // namespace pdv::testes
