#pragma once
// The rows of the bulk catalogue loads: numbers in the machine format, texts
// quoted, date-times of the back office cut to "YYYY-MM-DD HH:NN:SS". Each
// row is written either as SQL text or bound to the parameters of a
// prepared INSERT; both forms come from one description of the row, so the
// stored values are the same.
#include <string>
#include <string_view>

namespace pdv {

class SqlQuery;
class TRetagUsuario;
class TRetagSkuBase;
class TRetagProduto;
class TRetagBarcode;
class TRetagPluItem;

// The back office's "YYYY-MM-DDTHH:NN:SS..." as stored: the first "T" made a
// blank, then the first 19 characters.
std::string DataHoraRemota(std::string_view texto);

// Each appends one row (without its parentheses) to out.
void LinhaUsuario(const TRetagUsuario& u, std::string& out);
void LinhaSku(const TRetagSkuBase& s, std::string& out);
void LinhaProduto(const TRetagProduto& p, std::string& out);
void LinhaBarcode(const TRetagBarcode& b, std::string& out);
void LinhaPLU(const TRetagPluItem& p, std::string& out);

// Each binds one row's values to q's parameters primeiro, primeiro + 1, ...
// (amounts as the number their text above reads as).
void ValoresUsuario(const TRetagUsuario& u, SqlQuery& q, int primeiro);
void ValoresSku(const TRetagSkuBase& s, SqlQuery& q, int primeiro);
void ValoresProduto(const TRetagProduto& p, SqlQuery& q, int primeiro);
void ValoresBarcode(const TRetagBarcode& b, SqlQuery& q, int primeiro);
void ValoresPLU(const TRetagPluItem& p, SqlQuery& q, int primeiro);

// The number of values in a row of each load.
constexpr int kColunasUsuario = 6;
constexpr int kColunasSku = 7;
constexpr int kColunasProduto = 18;
constexpr int kColunasBarcode = 4;
constexpr int kColunasPLU = 3;

}  // namespace pdv
