#pragma once
// The NFC-e receipt family between the DANFE base and the concrete DANFC-e
// print-outs (receipt printer, page report): paper-roll width, item list,
// lateral QR code and logo, the parts of a payment line.

#include "printouts/danfereport.h"

#include <cstdint>
#include <string>

namespace pdv {

enum TDescricaoPagamento : std::uint8_t { icaTipo = 1, icaBandeira = 2, icaAutorizacao = 4 };

class TVIRiNFeDANFCEClass : public TVIRiDFeDANFeReport {
public:
    TVIRiNFeDANFCEClass() = default;
    std::string NomeClasse() const override { return "TVIRiNFeDANFCEClass"; }

    int LarguraBobina = 302;
    bool ImprimeDescAcrescItem = true;
    bool ImprimeItens = true;
    bool ImprimeQRCodeLateral = false;
    bool ImprimeLogoLateral = false;
    int EspacoFinal = 38;
    unsigned DescricaoPagamentos = icaTipo | icaBandeira;  // bits of TDescricaoPagamento
    bool ImprimeEmUmaLinha() const { return imprimeEmUmaLinha_; }
    void SetImprimeEmUmaLinha(bool valor);
    bool ImprimeEmDuasLinhas() const { return imprimeEmDuasLinhas_; }
    void SetImprimeEmDuasLinhas(bool valor);
    bool FormatarNumeroDocumento = true;

    bool ViaDoConsumidor = false;
    Money ValorTroco;

    // The payment line: its description (with the free text), the card brand
    // and the authorisation, as DescricaoPagamentos selects.
    virtual std::string TextoFormaPagamento(const TpagCollectionItem& pagamento) const;

    // A document that never reached SEFAZ: neither an authorisation status
    // nor a protocol number. Both forms of the receipt (printer and page)
    // show "NFC-E NÃO ENVIADA PARA SEFAZ" in place of the key of such a
    // document of normal emission.
    static bool NaoEnviada(const TNFe& nfe);

private:
    bool imprimeEmUmaLinha_ = false;
    bool imprimeEmDuasLinhas_ = false;
};

}  // namespace pdv
