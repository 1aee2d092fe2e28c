/*
 * Turns numbers into Brazilian text and keeps the PDF folder and file name settings in step.
 * Quantities, unit values and rates reach FormatFloatBr with either the configured mask or one
 * that FloatMask builds from the number of decimals. SetNomeDocumento and SetPathPDF both accept a
 * full path and split it, each filling the other's setting. PathPDF works out the folder in force
 * from them at each call.
 */
#include "printouts/dfereport.h"

#include "platform/fileutils.h"
#include "platform/strutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pdv {

namespace {

// Values out of range are pulled to the nearest limit, not refused: with a maximum of 4, 7 gives 4
// and -1 gives 0.
int Limitar(int valor, int maximo) { return valor > maximo ? maximo : (valor <= 0 ? 0 : valor); }

// Looks at the last part of the path only, so a dot in a parent folder does not count.
bool TemExtensao(const std::string& caminho) { return ExtractFileName(caminho).find('.') != std::string::npos; }

// The shortest text of the number with a decimal comma ("3", "1,5").
std::string TextoSimples(double valor) {
    char buffer[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written "0,3".
    std::snprintf(buffer, sizeof buffer, "%.15g", valor);
    return ReplaceAll(buffer, ".", ",");
}

}  // namespace

void TCasasDecimais::SetqCom(int valor) { qCom_ = Limitar(valor, 4); }
void TCasasDecimais::SetvUnCom(int valor) { vUnCom_ = Limitar(valor, 10); }
void TCasasDecimais::SetAliquota(int valor) { aliquota_ = Limitar(valor, 4); }

// The number is printed with the most decimals the mask allows, then cut apart and joined again.
// 1234.5 with ",0.00" becomes "1234.50", then "1234" and "50", then "1.234,50".
std::string FormatFloatBr(double valor, const std::string& mascara) {
    const std::size_t ponto = mascara.find('.');
    const std::string inteira = mascara.substr(0, ponto);
    const std::string decimal = ponto == std::string::npos ? std::string() : mascara.substr(ponto + 1);
    const int fixas = static_cast<int>(std::count(decimal.begin(), decimal.end(), '0'));
    const int opcionais = static_cast<int>(std::count(decimal.begin(), decimal.end(), '#'));
    const bool milhares = inteira.find(',') != std::string::npos;

    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", fixas + opcionais, valor);
    std::string texto = buffer;
    const bool negativo = !texto.empty() && texto[0] == '-';
    // The sign is taken off before grouping; otherwise "-123" would become "-.123".
    if (negativo)
        texto.erase(0, 1);
    const std::size_t separador = texto.find('.');
    std::string digitos = texto.substr(0, separador);
    std::string casas = separador == std::string::npos ? std::string() : texto.substr(separador + 1);
    // Drops optional decimals only down to the fixed ones: 1.5 with "0.0##" goes from "500" to
    // "5".
    while (static_cast<int>(casas.size()) > fixas && casas.back() == '0')
        casas.pop_back();
    if (milhares)
        for (int i = static_cast<int>(digitos.size()) - 3; i > 0; i -= 3)
            digitos.insert(static_cast<std::size_t>(i), ".");
    std::string resultado = digitos + (casas.empty() ? "" : "," + casas);
    // A value rounded to zero loses its sign: -0.001 with two decimals is "0,00".
    if (negativo && resultado.find_first_not_of("0.,") != std::string::npos)
        resultado = "-" + resultado;
    return resultado;
}

// The test also keeps a negative count from the string constructor, which takes it as unsigned.
std::string FloatMask(int decimais) { return decimais <= 0 ? ",0" : ",0." + std::string(decimais, '0'); }

void TVIRiDFeReport::SetNomeDocumento(const std::string& valor) {
    if (valor == nomeDocumento_)
        return;
    std::string nome = Trim(valor);
    const std::string pasta = ExtractFilePath(nome);
    if (!pasta.empty()) {
        pathPDF_ = IncludeTrailingPathDelimiter(pasta);
        nome = ExtractFileName(nome);
    }
    // The folder is already stored here, so a path without a file name changes only the folder.
    if (nome.empty())
        return;
    if (!TemExtensao(nome))
        nome += ".pdf";
    nomeDocumento_ = nome;
}

void TVIRiDFeReport::SetNumCopias(int valor) {
    if (valor >= 0)
        numCopias_ = valor;
}

void TVIRiDFeReport::SetPathPDF(const std::string& valor) {
    if (valor == pathPDF_)
        return;
    std::string pasta = Trim(valor);
    std::string nome;
    if (TemExtensao(pasta)) {
        nome = ExtractFileName(pasta);
        pasta = ExtractFilePath(pasta);
    }
    if (!pasta.empty())
        pathPDF_ = IncludeTrailingPathDelimiter(pasta);
    // The name carries no folder by now, so this call leaves pathPDF_ as set above.
    if (!nome.empty())
        SetNomeDocumento(nome);
}

std::string TVIRiDFeReport::PathPDF() {
    std::string pasta = Trim(pathPDF_);
    // The station user can always write in the per-user configuration
    // directory, not in the program's folder.
    if (pasta.empty())
        pasta = AppConfigDir("pdv") + "pdf/";
    // The separated folder is returned but not stored, so a later call starts again from the base
    // folder.
    if (UsaSeparadorPathPDF)
        pasta = IncludeTrailingPathDelimiter(MontarPathPDF(pasta));
    return pasta;
}

std::string TVIRiDFeReport::FormatarQuantidade(double valor, bool forcarDecimais) {
    const double fracao = valor - std::trunc(valor);
    // Unforced, 3 is written "3", while 2.5 has a fraction and still follows the format: "2,50" by
    // default.
    if (fracao <= 0 && !forcarDecimais)
        return TextoSimples(valor);
    return FormatFloatBr(
        valor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskqCom : FloatMask(CasasDecimais.qCom()));
}

std::string TVIRiDFeReport::FormatarValorUnitario(double valor) {
    return FormatFloatBr(
        valor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskvUnCom : FloatMask(CasasDecimais.vUnCom()));
}

std::string TVIRiDFeReport::FormatarAliquota(double valor) {
    return FormatFloatBr(
        valor, CasasDecimais.Formato == tdetMascara ? CasasDecimais.MaskAliquota : FloatMask(CasasDecimais.Aliquota()));
}

std::string TVIRiDFeReport::MarcarTexto(const std::string& texto, const std::string& palavra, const std::string& tag) {
    if (palavra.empty())
        return texto;
    return ReplaceAll(texto, palavra, tag + palavra + ReplaceAll(tag, "<", "</"));
}

}  // namespace pdv
