#pragma once
// The DANFC-e, the event receipt and the number-voiding receipt on the
// thermal receipt printer, written in the printer component's markup and
// printed in one call. Texts taken from the documents are escaped so that a
// tag in them prints as text. A receipt that fails (in a block or at the
// printer) leaves nothing in the printer's buffer: it is printed whole or
// not at all and never in front of the next one.

#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/inutnfe.h"
#include "posprinter/posprinter.h"
#include "printouts/danfceclass.h"

#include <string>
#include <vector>

namespace pdv {

class TVIRiNFeDANFeESCPOS : public TVIRiNFeDANFCEClass {
public:
    TVIRiNFeDANFeESCPOS() = default;
    std::string NomeClasse() const override { return "TVIRiNFeDANFeESCPOS"; }

    TVIRiPosPrinter* PosPrinter() const { return posPrinter_; }
    void SetPosPrinter(TVIRiPosPrinter* impressora) { posPrinter_ = impressora; }
    bool SuportaCondensado = true;

    void ImprimirDANFE(const TNFe* nfe) override;
    void ImprimirDANFEResumido(const TNFe* nfe) override;
    void ImprimirDANFECancelado(const TNFe* nfe) override;
    void ImprimirEVENTO(const TNFe* nfe) override;
    void ImprimirINUTILIZACAO(const TNFe* nfe) override;
    void ImprimirTextoLivre(const std::vector<std::string>& linhas, int copias = 1, bool cortar = true,
                            bool logo = false);

    // The markup of the last receipt built (before tag translation), one
    // entry per buffer line.
    const std::vector<std::string>& Markup() const { return linhas_; }

protected:
    int ColunasTexto() const;
    std::string TagCondensado() const;
    bool PodeUsarModoPagina() const;
    void AtivarPosPrinter();
    std::string GetTextoQRCode() const;

    void MontarDANFCe(const TNFe* nfe, bool resumido);
    void MontarCabecalho();
    void MontarTitulo();
    void MontarItens();
    void MontarTotais();
    void MontarPagamentos();
    void MontarChaveAcesso();
    void MontarObsContribuinte();
    void MontarTributos();
    void MontarRodape();
    std::string MontarConsumidor(bool lateral) const;
    std::string MontarIdentificacao(bool lateral) const;
    std::string MontarInformacoesAdicionais(bool lateral) const;
    std::string MontarMensagemFiscal(char caracterPendente) const;
    std::string MontarQRCode(const std::string& texto, bool evento) const;

    void MontarEvento();
    void MontarJustificativa();
    void MontarTituloInutilizacao(bool primeiro);
    void MontarInutilizacao(const TinutNFe& inutilizacao);

    // One buffer entry; the texts of the documents in it become printable.
    void Add(const std::string& linha);
    // Sends the receipt built so far (nothing else) and clears it, also on failure.
    void ImprimirMarkup(int copias, bool pulaLinha = false);

    const TNFe& Nota() const { return *nfe_; }
    // The document to print, read where it is; its issuer, recipient and
    // additional information with their texts as its XML carries them.
    void DefinirDocumento(const TNFe* nfe);
    // A free text of the document as its XML carries it (when the fiscal
    // component is linked).
    std::string TextoDoXml(const std::string& texto) const override;

private:
    TVIRiPosPrinter* posPrinter_ = nullptr;
    const TNFe* nfe_ = nullptr;
    TEmit emit_;  // the issuer, recipient and additional information as printed
    TDest dest_;
    TInfAdic infAdic_;
    const TEventoNFe* evento_ = nullptr;
    std::vector<std::string> linhas_;
    std::string texto_;  // the lines joined for the printer
};

// A text of a document as it goes into the markup: every "<" held as a
// placeholder until the line is added, so that widths stay those of the text.
std::string TextoSeguro(const std::string& texto);

}  // namespace pdv
