#pragma once
// Text routines of the receipt layouts: widths are counted in characters
// (UTF-8 sequences), never in bytes; and the Brazilian masks of the numbers
// a receipt shows.

#include <string>
#include <string_view>

namespace pdv {

// Number of characters of a UTF-8 text.
int LarguraTexto(std::string_view texto);
// The first n characters of a UTF-8 text.
std::string CortarTexto(std::string_view texto, int n);

// Breaks the text into lines of at most colunas characters, preferring a
// break at a blank and keeping the line feeds already in it; a word longer
// than a line (an address) breaks after a "/" or "." and only a part of it
// longer than a line between characters. colunas 0 or less leaves the text
// unchanged.
std::string QuebraLinhas(const std::string& texto, int colunas);
// The same for a line of receipt markup: the tags ("<n>", "</ce>"...) take no
// room and are never cut, and a text escaped with "<ignorar_tags>" counts
// as the characters it prints. A word longer than a line is cut between its
// characters.
std::string QuebraLinhasMarcacao(const std::string& texto, int colunas);
// The text cut to largura; with separators ("|") trimmed and each separator
// turned into blanks so that the line is exactly largura characters wide,
// the first piece on the left edge and the last on the right (surplus blanks
// go to the last separators); without one, padded on the right.
std::string PadSpace(const std::string& texto, int largura, char separador = '|');
std::string PadLeft(const std::string& texto, int largura, char preenchimento = ' ');
std::string PadRight(const std::string& texto, int largura, char preenchimento = ' ');
std::string PadCenter(const std::string& texto, int largura, char preenchimento = ' ');
// Decimal with leading zeros, cut to the width.
std::string IntToStrZero(long long numero, int tamanho);

std::string FormatarCNPJ(const std::string& cnpj);
std::string FormatarCPF(const std::string& cpf);
// A São Paulo registration ("111.222.333.444") from its twelve digits;
// any other registration as written.
std::string FormatarIE(const std::string& ie, const std::string& uf);
// "(11) 3333-4444", "(11) 93333-4444"; other lengths as written.
std::string FormatarFone(const std::string& fone);
std::string FormatarCEP(int cep);

}  // namespace pdv
