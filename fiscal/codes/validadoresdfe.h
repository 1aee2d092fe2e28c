#pragma once
// Checks of the codes an NF-e carries (country, municipality, SUFRAMA,
// export registration, drawback, RECOPI, NVE, service item, state, model of
// a referenced paper invoice), wrappers over the document validators, a few
// number formatters and the municipality look-ups of the IBGE list. The
// checks answer true or false (or a small integer) and never throw, except
// ExigirPrefixoIgual. Checks that use the current year read DateTime::Now().

#include <cstdint>
#include <string>
#include <string_view>

namespace pdv {

class TVIRiIBGE;

bool NumeroREValido(std::string_view texto);  // nRE: "" or 12 zeros, or 12 digits yy.......nnn
bool NumeroDrawbackValido(std::string_view texto);  // nDraw: 9 digits (or 11, the first two ignored)
bool NumeroRECOPIValido(std::string_view texto);  // nRECOPI: 20 digits, two check digits
bool CodigoNVEValido(std::string_view texto);  // two letters and four digits
// 1 when the code is listed, 0 when its check digit is right, -1 when wrong.
int VerificarCodigoPais(int codigo);
bool CodigoMunicipioValido(int codigo);
bool SiglaUFValida(std::string_view sigla);  // the 27 states and "EX", upper case
bool InscricaoSUFRAMAValida(std::string_view texto);
bool CodigoServicoValido(int codigo);  // item n.mm of the service list as n*100+mm
bool ModeloNFRefValido(int modelo, double versaoLayout);

// CPFValido for 11 characters, else CNPJValido: bare documents only.
bool CNPJouCPFValido(std::string_view documento);
bool IEValida(std::string_view ie, std::string_view uf);
bool GTINValido(std::string_view gtin);
bool PrefixoGTINValido(std::string_view gtin);
bool TextoNumerico(std::string_view texto);  // not empty, digits only
bool ApenasDigitos(std::string_view texto);  // the same check under its other name

bool NumeroPrefixoAnoDVValido(std::string_view texto);
bool NumeroDozeDigitosAnoValido(std::string_view texto);
bool CodigoTipoLocalDVValido(std::string_view texto);

// Whether the decimal texts of the two numbers begin with the same two characters.
bool PrefixoIgual(std::int64_t a, std::int64_t b);
// The same, throwing EVIRiDFeException with the message when they do not.
bool ExigirPrefixoIgual(std::int64_t a, std::int64_t b, const std::string& mensagem);

std::string FormatarNumeroTresBlocos(std::string_view texto);  // "000.000.123"
std::string FormatarNumeroAnoSequencia(std::string_view texto);  // "2024.00000000123"
std::string CompletarTresDigitos(bool completar, std::string_view texto);

// The one IBGE municipality list of the run, its cache file set to
// "VIRiIBGE.txt" (or the name it already has) in the folder (the program's
// folder when the folder text is empty).
TVIRiIBGE& InstanciaIBGE(const std::string& pasta);
// The municipality's name and state; empty texts when the code's state part
// is no state or the code is unknown. Look-up failures throw
// EVIRiDFeException with their message when levantarErros, else give empty texts.
std::string ObterMunicipioPorCodigo(int codigo, std::string& uf, const std::string& pasta, bool levantarErros);
// The code of the first municipality of the state whose name begins with the
// given name; 0 when none. Look-up failures throw EVIRiDFeException.
int ObterCodigoMunicipio(const std::string& nome, const std::string& uf, const std::string& pasta);
// The IBGE code of a state sigla; 0 when unknown.
int ObterCodigoUFIBGE(const std::string& uf, const std::string& pasta);

}  // namespace pdv
