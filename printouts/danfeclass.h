/*
 * Holds the settings of a full-page NF-e print-out together with the methods that turn a document
 * into its texts under those settings. The settings are plain public members to be set before
 * printing, except the tax percentage and its custom value, which go through setters that keep the
 * two consistent. The product details are chosen by bit masks, one mask for each kind of product.
 * The virtual text methods let a derived print-out replace a single piece, while
 * TextoDadosAdicionais fixes the order in which the pieces are joined.
 */
#pragma once
// The full-page NF-e family between the DANFE base and page-format NF-e
// print-outs: stub position, invoice and ISSQN boxes, the product-specific
// detail texts (vehicles, medicines, firearms, fuels, traceability batches),
// referenced documents, contingency notice and the additional-data text.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosnfe.h"
#include "printouts/danfereport.h"

#include <cstdint>
#include <string>

namespace pdv {

enum TImprimirUnidQtdeValor : std::uint8_t { iuComercial, iuTributavel, iuComercialETributavel };
// Read by ExibirDescontoAcrescimo: idaiComValor shows the discount or addition only when it is
// above 0.
enum TpcnImprimeDescAcrescItem : std::uint8_t { idaiSempre, idaiNunca, idaiComValor };
enum TPosRecibo : std::uint8_t { prCabecalho, prRodape, prEsquerda };
enum TPosReciboLayout : std::uint8_t { prlPadrao, prlBarra };

// Selections of the detail texts, one bit per member in member order.
enum TDetMedicamento : std::uint8_t { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento : std::uint8_t { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetRastro : std::uint8_t { dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg };
// dc_CIDE prints no line itself; it opens the group of the three members after it, which still
// need their own bits.
enum TDetCombustivel : std::uint8_t {
    dc_cProdANP,
    dc_CODIF,
    dc_qTemp,
    dc_UFCons,
    dc_CIDE,
    dc_qBCProd,
    dc_vAliqProd,
    dc_vCIDE
};
enum TDetVeiculo : std::uint8_t {
    dv_tpOp,
    dv_chassi,
    dv_cCor,
    dv_xCor,
    dv_pot,
    dv_cilin,
    dv_pesoL,
    dv_pesoB,
    dv_nSerie,
    dv_tpComb,
    dv_nMotor,
    dv_CMT,
    dv_dist,
    dv_anoMod,
    dv_anoFab,
    dv_tpPint,
    dv_tpVeic,
    dv_espVeic,
    dv_VIN,
    dv_condVeic,
    dv_cMod,
    dv_cCorDENATRAN,
    dv_lota,
    dv_tpRest
};

// A member's position is its bit, so inserting or reordering members changes the meaning of
// existing masks. dv_chassi is 1 and gives 2, dv_xCor is 3 and gives 8. The position must stay
// below 32; the longest list, the vehicles, ends at 23.
constexpr std::uint32_t Bit(unsigned membro) { return std::uint32_t(1) << membro; }

class TVIRiNFeDANFEClass : public TVIRiDFeDANFeReport {
public:
    TVIRiNFeDANFEClass() = default;
    std::string NomeClasse() const override { return "TVIRiNFeDANFEClass"; }

    TImprimirUnidQtdeValor ImprimeValor = iuComercial;
    // When set, ValorDescontoExibido returns a percentage of the gross value in place of the
    // amount.
    bool ImprimeDescPorPercentual = false;
    bool ImprimeDetalhamentoEspecifico = true;
    TpcnImprimeDescAcrescItem ImprimeDescAcrescItem = idaiSempre;
    TPosRecibo PosCanhoto = prCabecalho;
    TPosReciboLayout PosCanhotoLayout = prlPadrao;
    bool ExibeResumoCanhoto = true;
    std::string TextoResumoCanhoto;
    bool ExibeCampoFatura = true;
    bool ExibeDadosISSQN = false;
    bool ExibeDadosDocReferenciados = true;
    bool ExibeDadosInscricaoSuframa = true;
    // Selects chassis, colour name, serial number, fuel, engine number and both years, bits 1, 3,
    // 8, 9, 10, 13 and 14; the other vehicle members stay off until their bits are added.
    std::uint32_t DetVeiculos = Bit(dv_chassi) | Bit(dv_xCor) | Bit(dv_nSerie) | Bit(dv_tpComb) | Bit(dv_nMotor) |
                                Bit(dv_anoMod) | Bit(dv_anoFab);
    // These four masks have a bit for each member of their enumeration: 0x1F covers five, 0x0F
    // four and 0xFF eight. A member added to an enumeration stays unselected until its mask is
    // widened.
    std::uint32_t DetMedicamentos = 0x1F;
    std::uint32_t DetArmamentos = 0x0F;
    std::uint32_t DetCombustiveis = 0xFF;
    std::uint32_t DetRastros = 0x1F;
    TpcnPercentualTributos TributosPercentual() const { return tributosPercentual_; }
    // Any choice but ptPersonalizado sets the custom percentage to 0.
    void SetTributosPercentual(TpcnPercentualTributos valor);
    double TributosPercentualPersonalizado() const { return tributosPersonalizado_; }
    // Kept only while TributosPercentual is ptPersonalizado.
    void SetTributosPercentualPersonalizado(double valor);
    bool ExpandirDadosAdicionaisAuto = false;
    // Only eipAdicionais puts the payments into the additional-data text.
    TpcnInformacoesDePagamento ExibeCampoDePagamento = eipNunca;
    bool Etiqueta = false;
    bool FormatarNumeroDocumento = true;

    std::string TextoInfAdProd(const TNFe& nfe, int item) const override;
    virtual std::string TextoVeiculo(const TNFe& nfe, int item) const;
    virtual std::string TextoMedicamentos(const TNFe& nfe, int item) const;
    virtual std::string TextoArmamentos(const TNFe& nfe, int item) const;
    virtual std::string TextoCombustivel(const TNFe& nfe, int item) const;
    virtual std::string TextoRastros(const TNFe& nfe, int item) const;
    virtual double ValorDescontoExibido(double desconto, double quantidade, double valorUnitario) const;
    virtual std::string TextoDocumentosReferenciados(const TNFe& nfe) const;
    virtual std::string TextoContingencia(const TNFe& nfe) const;
    // Takes both bases and picks one by TributosPercentual, so a caller need not know the choice.
    virtual double ValorPercentualTributos(double tributos, double baseProdutos, double baseDocumento) const;
    virtual std::string TextoTributosAproximados(const TNFe& nfe, int item) const;

    std::string TextoDadosAdicionais(const TNFe& nfe) const;
    std::string TextoProtocolo(const TNFe& nfe) const;
    std::string TextoSuframa(const TNFe& nfe) const;
    std::string TextoPagamentos(const TNFe& nfe) const;
    static std::string TextoTipoReferencia(const std::string& chave);
    // Appends to texto, which serves as both result and memory of the labels used so far; start
    // each group with an empty text.
    static void AgruparReferencia(std::string& texto, bool presente, const std::string& rotulo,
                                  const std::string& valor);
    static void AgruparTexto(std::string& texto, const std::string& rotulo, const std::string& valor);
    bool ExibirDescontoAcrescimo(double valor) const;

private:
    TpcnPercentualTributos tributosPercentual_ = ptValorProdutos;
    double tributosPersonalizado_ = 0;
};

}  // namespace pdv
