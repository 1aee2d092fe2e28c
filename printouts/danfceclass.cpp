/*
 * Keeps the one-line and two-line item modes exclusive, composes the payment text and tells
 * whether a document has any SEFAZ answer.
 */
#include "printouts/danfceclass.h"

#include "fiscal/codes/codigospagamento.h"
#include "platform/strutils.h"

namespace pdv {

// Turning a mode on clears the other; turning it off leaves the other alone, so both may be false.
void TVIRiNFeDANFCEClass::SetImprimeEmUmaLinha(bool valor) {
    imprimeEmUmaLinha_ = valor;
    if (valor)
        imprimeEmDuasLinhas_ = false;
}

void TVIRiNFeDANFCEClass::SetImprimeEmDuasLinhas(bool valor) {
    imprimeEmDuasLinhas_ = valor;
    if (valor)
        imprimeEmUmaLinha_ = false;
}

std::string TVIRiNFeDANFCEClass::TextoFormaPagamento(const TpagCollectionItem& pagamento) const {
    try {
        // The range is checked before the lookup; a brand outside 0 to 27 yields empty text,
        // though its trailing blank is still added.
        const int bandeira = static_cast<int>(pagamento.tBand);
        const std::string textoBandeira =
            bandeira >= 0 && bandeira <= 27 ? BandeiraCartaoToDescricao(pagamento.tBand) : std::string();
        const std::string textoAutorizacao = pagamento.cAut.empty() ? std::string() : "- Aut: " + pagamento.cAut;
        std::string result;
        if (DescricaoPagamentos & icaTipo)
            result += FormaPagamentoToDescricao(pagamento.tPag, pagamento.xPag) + " ";
        if (DescricaoPagamentos & icaBandeira)
            result += textoBandeira + " ";
        if (DescricaoPagamentos & icaAutorizacao)
            result += textoAutorizacao;
        return result;
    } catch (...) {
        // If composing fails, the line falls back to the payment type alone, whatever
        // DescricaoPagamentos selects.
        return FormaPagamentoToDescricao(pagamento.tPag, pagamento.xPag) + " ";
    }
}

bool TVIRiNFeDANFCEClass::NaoEnviada(const TNFe& nfe) {
    // Both must be missing: status 0 with a blank-only protocol counts as not sent, any other
    // status does not.
    return nfe.procNFe.cStat == 0 && Trim(nfe.procNFe.nProt).empty();
}

}  // namespace pdv
