#pragma once
// What the operator reads of an exception caught on the way of an
// operation: the system's own sentence when the exception carries one, a
// fixed sentence otherwise; the exception's text always goes to the log.
#include <exception>
#include <string>

namespace pdv {

// The exception is one of the program's own whose text is already the
// operator's sentence (the database's FalhaSql, the fiscal and device
// layers', the printer's, the TEF library's).
bool TextoDoSistema(const std::exception& e);

// What any other exception shows.
inline constexpr char kFalhaInesperada[] =
    "Falha inesperada (detalhes no log): confira o resultado antes de repetir a operação";

// The sentence to show: the exception's own text, trimmed, when
// TextoDoSistema, kFalhaInesperada otherwise (for an unknown exception, e
// null, too).
std::string TextoDaExcecao(const std::exception* e);

// The same, once "<onde>: <what()>" is logged.
std::string TextoParaOperador(const std::string& onde, const std::exception* e);

}  // namespace pdv
