#pragma once
// The access key (chave de acesso) of NF-e and NFC-e documents: 44 decimal
// digits holding cUF (1-2), year and month of issue (3-6), the emitter's
// CNPJ or "000" + CPF (7-20), model (21-22), series (23-25), number (26-34),
// emission type (35), numeric code cNF (36-43) and a modulo-11 check digit
// (44). Positions below are counted from 1.

#include "platform/datetime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pdv {

// Builds the key. cNF -1 or 0 draws a random numeric code (GerarCodigoNumerico);
// -2 or less is written as zeros. digitoExtra -1 writes an 8-digit cNF;
// otherwise that digit and a 7-digit cNF, drawn with 7 digits when absent. The emission date is written as
// YYMM as passed. Throws EVIRiDFeException when a field does not fit its
// width (a series above 999, a number above 999999999, ...) or the emitter
// document holds anything but digits and a mask, rather than writing a key
// that disagrees with the document.
std::string MontarChaveAcesso(int cUF, DateTime dataEmissao, std::string_view cnpjCpf, std::int64_t serie,
                              std::int64_t numero, int tpEmis, std::int64_t cNF, int modelo, int digitoExtra = -1);

// A random numeric code of the given number of digits (7 or 8) that
// CodigoNumericoValido accepts, drawn uniformly from 0 .. 10^digitos - 2 from
// the system's cryptographic random source. Any other digit count throws
// EVIRiDFeException.
std::int64_t GerarCodigoNumerico(std::int64_t numero, int digitos = 8);

// The random source of GerarCodigoNumerico: a uniform integer in 0 .. limite-1.
// Tests may install their own; an empty function restores the system's source.
using FonteAleatoria = std::function<std::uint64_t(std::uint64_t limite)>;
void DefinirFonteAleatoria(FonteAleatoria fonte);

// False when the code equals the document number, or is one of the ten
// repeated-digit codes or ten ascending runs of its length (7 or 8 digits).
bool CodigoNumericoValido(std::int64_t codigo, std::int64_t numero, int digitos = 8);

// An 8-digit code computed from the number alone.
std::int64_t DerivarCodigoNumerico(std::int64_t numero);

// The check digit of exactly 43 digits (other characters ignored); false
// for any other count.
bool CalcularDVChave(int& dv, std::string_view digitos);

// Exactly 44 digits (other characters ignored) with the right check digit,
// a valid state code, year-month and emitter CNPJ or CPF. Never throws.
bool ChaveAcessoValida(std::string_view chave);

bool CodigoUFValido(int codigo);  // the 27 states and the national codes 90 and 91
bool AAMMValido(std::string_view aamm);  // 4 digits, month 01 to 12
// The bare document only: a CNPJ of exactly 14 characters (14 digits, or 12
// digits or upper-case letters and 2 check digits), a CPF of exactly 11
// digits, with their check digits right and not one repeated character. A
// masked or blank-padded text is false.
bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);

// The digits in blocks of four separated by one blank.
std::string FormatarChaveEmBlocos(std::string_view chave);

// Taking a key (its 44 digits) apart. Characters other than digits (a
// prefix such as "NFe", blanks) are ignored, so "NFe" + key gives the same
// fields as the key. Numbers that are not numbers give 0.
std::string ExtrairModeloChave(std::string_view chave);
int ExtrairUFChave(std::string_view chave);
std::string ExtrairCNPJCPFChave(std::string_view chave);
std::string ExtrairCNPJChave(std::string_view chave);  // same as ExtrairCNPJCPFChave
std::int64_t ExtrairSerieChave(std::string_view chave);
std::int64_t ExtrairNumeroChave(std::string_view chave);
// Model 59: digits 38-43; 62, 66 and 99: 37-43; others 36-43. Throws
// std::invalid_argument when the key is too short to hold a model.
std::int64_t ExtrairCodigoChave(std::string_view chave);
// The numeric code with models 62 and 99 read as 8 digits (36-43) when
// seteDigitosEm62e99 is false, as the older auxiliary routines do.
std::int64_t ExtrairCodigoChaveNosLayouts(std::string_view chave, bool seteDigitosEm62e99);
int ExtrairTipoEmissaoChave(std::string_view chave);
int ExtrairDigitoChave(std::string_view chave);

// Fifteen-digit numbers: year and state, or type and state.
bool SequenciaAnoUFValida(std::string_view texto);
bool SequenciaTipoUFValida(std::string_view texto);

// The first run of digits in the text that passes the check, or an empty text.
std::string LocalizarChaveAcesso(std::string_view texto);
std::string LocalizarSequenciaAnoUF(std::string_view texto);
std::string LocalizarSequenciaTipoUF(std::string_view texto);

}  // namespace pdv
