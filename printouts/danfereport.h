#pragma once
// The base of every NF-e and NFC-e print-out: the link to the fiscal
// component (both ends name each other), the layout, the options of the
// item and additional-information texts, the print entries that the fiscal
// component calls (they raise "not implemented" until a concrete print-out
// overrides them) and the text and value builders every layout shares.

#include "fiscal/codes/codigosicms.h"
#include "fiscal/issuing/danfenfe.h"
#include "fiscal/nfe/pcnnfe.h"
#include "platform/money.h"
#include "printouts/dfereport.h"

#include <cstdint>
#include <string>

namespace pdv {

enum TpcnTributos : std::uint8_t { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : std::uint8_t { infNenhum, infDescricao, infSeparadamente };

// Parts of an item's value (bits of one set).
enum TParteValorItem : std::uint8_t {
    pviFreteSeguro = 1,  // freight and insurance (also with 8)
    pviDesconto = 2,  // minus the discount
    pviOutros = 4,  // plus other expenses
    pviFreteSeguro2 = 8,
    pviTodas = 15
};

// "11.222.333/0001-81" for 14 digits, "123.456.789-09" for 11, else unchanged.
std::string FormatarCNPJouCPF(const std::string& documento);

class TVIRiDFeDANFeReport : public TVIRiDFeReport, public IVIRiDANFe {
public:
    TVIRiDFeDANFeReport() = default;
    ~TVIRiDFeDANFeReport() override;

    std::string NomeClasse() const override { return "TVIRiDFeDANFeReport"; }

    // ---- link to the fiscal component ----
    TVIRiNFe* VIRiNFe() const override { return viriNFe_; }
    // Raises EVIRiNFeException for a component that is not a TVIRiNFe.
    void SetVIRiNFe(TVIRiDFe* componente) override;

    TpcnTipoImpressao TipoDANFE() const override { return tipoDANFE_; }
    virtual void SetTipoDANFE(TpcnTipoImpressao valor) { tipoDANFE_ = valor; }
    bool QuebraLinhaEmDetalhamentos = true;
    bool ImprimeTotalLiquido = false;
    TpcnTributos ImprimeTributos = trbNormal;
    bool ExibeICMSDesoneradoComoDesconto = false;
    bool ExibeTotalTributosItem = false;
    TinfAdcProd ExibeInforAdicProduto = infDescricao;
    bool ImprimeCodigoEan = false;
    bool ImprimeInfContr = true;
    bool ImprimeNomeFantasia = false;
    bool ImprimeXPedNItemPed = false;

    bool DocumentoCancelado = false;
    Money TributosFederais;
    Money TributosEstaduais;
    Money TributosMunicipais;
    std::string TextoFonteTributos;

    // ---- print entries ----
    void ImprimirDANFE(const TNFe* nfe) override;
    // Prints with DocumentoCancelado set (cleared again also on failure).
    void ImprimirDANFECancelado(const TNFe* nfe) override;
    void ImprimirDANFEResumido(const TNFe* nfe) override;
    void ImprimirDANFEPDF(const TNFe* nfe) override;
    void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) override;
    void ImprimirDANFEResumidoPDF(const TNFe* nfe) override;
    void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe) override;
    void ImprimirEVENTO(const TNFe* nfe) override;
    void ImprimirEVENTOPDF(const TNFe* nfe) override;
    void ImprimirEVENTOPDF(std::string& pdf, const TNFe* nfe) override;
    void ImprimirINUTILIZACAO(const TNFe* nfe) override;
    void ImprimirINUTILIZACAOPDF(const TNFe* nfe) override;
    void ImprimirINUTILIZACAOPDF(std::string& pdf, const TNFe* nfe) override;
    std::string ArquivoPDF() const override { return TVIRiDFeReport::ArquivoPDF(); }

    // The folder with the fiscal component's file separation (CNPJ, IE,
    // model, date) of its first document; unchanged without one.
    std::string MontarPathPDF(const std::string& pasta) override;

    // ---- text builders ----
    virtual std::string TextoSeparador() const;
    virtual std::string TextoCodigoProduto(const std::string& gtin, const std::string& codigo) const;
    virtual std::string TextoNomeEmitente(const std::string& razaoSocial, const std::string& fantasia) const;
    virtual std::string TextoDuasLinhas(const std::string& primeiro, const std::string& segundo) const;
    virtual std::string TextoQuantidades(double quantidade, double segunda);
    virtual std::string TextoValoresUnitarios(double valor, double segundo);
    virtual std::string TextoInfAdFisco(const TNFe& nfe) const;
    virtual std::string TextoDocumento(const std::string& cnpjCpf) const;
    virtual std::string TextoInfAdProd(const TNFe& nfe, int item) const;
    virtual std::string TextoPedidoItem(const TNFe& nfe, int item) const;
    virtual std::string TextoInfCpl(const TNFe& nfe) const;
    virtual std::string TextoObsContribuinte(const TNFe& nfe) const;
    virtual std::string TextoObsFisco(const TNFe& nfe) const;
    virtual std::string TextoProcessosReferenciados(const TNFe& nfe) const;
    virtual std::string TextoValorTotalItem(double total, double desconto) const;
    virtual std::string TextoCstCsosn(bool regimeNormal, TpcnCSOSNIcms csosn, TpcnCSTIcms cst) const;
    virtual std::string TextoTributosItem(double valor) const;
    std::string TextoDescricaoProduto(const TNFe& nfe, int item) const;
    // A free text of the document as the print-out shows it (as it stands,
    // unless a print-out shows its texts as the XML carries them).
    virtual std::string TextoDoXml(const std::string& texto) const { return texto; }

    // ---- value builders (0 for an item outside the list) ----
    double ValorItem(const TNFe& nfe, int item, unsigned partes) const;
    double ValorLiquidoItem(const TNFe& nfe, int item) const;
    double ValorDescontoItem(const TNFe& nfe, int item) const;
    double ValorDescontoTotal(const TNFe& nfe) const;

protected:
    [[noreturn]] void NaoImplementado(const std::string& operacao) const;

private:
    TVIRiNFe* viriNFe_ = nullptr;
    TpcnTipoImpressao tipoDANFE_ = tiRetrato;
};

}  // namespace pdv
