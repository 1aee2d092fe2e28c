/*
 * Splits a typed entry at the first "*" into code and quantity, reading the quantity through
 * LeValorDigitado. Refusals come back as text in the result, not as exceptions.
 */
#include "checkout/entradavenda.h"

#include "platform/strutils.h"

namespace pdv {

std::optional<Money> LeValorDigitado(std::string_view texto, const FormatSettings& tela) {
    // With the same character for both separators the check is skipped, or each decimal amount
    // would be refused.
    if (tela.thousandSeparator != '\0' && tela.thousandSeparator != tela.decimalSeparator &&
        texto.find(tela.thousandSeparator) != std::string_view::npos)
        return std::nullopt;
    return Money::Parse(texto, tela);
}

TEntradaVenda InterpretaEntrada(std::string_view texto, Money quantidadeAtual, const FormatSettings& tela) {
    TEntradaVenda entrada;
    entrada.quantidade = quantidadeAtual;
    std::string s = Trim(texto);
    if (!s.empty() && s.front() == '+') {
        s = s.substr(1, 99);
        entrada.acumula = false;
    }
    const auto asterisco = s.find('*');
    if (asterisco == std::string::npos) {
        entrada.vende = true;
        // An empty or unreadable code still leaves vende true, with codigo 0, so the caller has to
        // test for 0.
        entrada.codigo = StrToInt64Def(s, 0);
        return entrada;
    }
    const std::string digitada = Trim(s.substr(asterisco + 1, 99));
    const std::optional<Money> quantidade = LeValorDigitado(digitada, tela);
    // The empty optional is tested before it is dereferenced. "789*0" ends here with vende false
    // and the quantity unchanged.
    if (!quantidade || *quantidade <= Money()) {
        entrada.recusa = digitada.empty() ? std::string("Informe a quantidade depois do \"*\"")
                         : quantidade
                             ? "Quantidade " + digitada + " recusada: informe uma quantidade maior que zero"
                             : "Quantidade \"" + digitada + "\" inválida: use vírgula para decimais (ex.: 2,5)";
        return entrada;
    }
    entrada.quantidade = *quantidade;
    // "*3" returns here with quantity 3 and vende false; "789*3" goes on to codigo 789.
    if (asterisco == 0)
        return entrada;
    entrada.vende = true;
    entrada.codigo = StrToInt64Def(s.substr(0, asterisco), 0);
    return entrada;
}

}  // namespace pdv
