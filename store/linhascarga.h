#pragma once
// The VALUES rows of the bulk catalogue loads, as SQL text: numbers in the
// machine format, texts quoted, date-times of the back office cut to
// "YYYY-MM-DD HH:NN:SS".
#include <string>
#include <string_view>

namespace pdv {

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

}  // namespace pdv
