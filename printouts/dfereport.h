#pragma once
// The settings every fiscal print-out shares (printer, copies, preview, PDF
// folder and file name, logo, credit lines, margins, number formats) and the
// formatting of quantities, unit values and tax rates. Prints nothing itself.

#include <cstdint>
#include <string>

namespace pdv {

enum TDetFormato : std::uint8_t { tdetInteger, tdetMascara };

// Number formats of the item columns; the decimals are clamped to their range.
class TCasasDecimais {
public:
    TDetFormato Formato = tdetInteger;
    std::string MaskqCom = ",0.00";
    std::string MaskvUnCom = ",0.00";
    std::string MaskAliquota = ",0.00";

    int qCom() const { return qCom_; }
    void SetqCom(int valor);  // 0..4
    int vUnCom() const { return vUnCom_; }
    void SetvUnCom(int valor);  // 0..10
    int Aliquota() const { return aliquota_; }
    void SetAliquota(int valor);  // 0..4

private:
    int qCom_ = 2;
    int vUnCom_ = 2;
    int aliquota_ = 2;
};

// How the page report places the logo.
struct TExpandeLogoMarcaConfig {
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

// A number in the Brazilian form (thousands point, decimal comma) by a mask
// of the ",0.00" family: "," asks for thousands separators, the "0"s after
// "." are the decimals always written, "#"s further decimals written when
// not zero.
std::string FormatFloatBr(double valor, const std::string& mascara);
// The mask of a number of decimals with thousands separators: ",0.00" for 2.
std::string FloatMask(int decimais);

class TVIRiDFeReport {
public:
    TVIRiDFeReport() = default;
    virtual ~TVIRiDFeReport() = default;
    TVIRiDFeReport(const TVIRiDFeReport&) = delete;
    TVIRiDFeReport& operator=(const TVIRiDFeReport&) = delete;

    virtual std::string NomeClasse() const { return "TVIRiDFeReport"; }

    std::string Impressora;
    // The PDF file name without folder: a folder given with it becomes the
    // PDF folder; ".pdf" is added when it has no extension; an empty name
    // leaves it unchanged.
    const std::string& NomeDocumento() const { return nomeDocumento_; }
    void SetNomeDocumento(const std::string& valor);
    int NumCopias() const { return numCopias_; }
    void SetNumCopias(int valor);  // a negative value is ignored
    bool MostraPreview = true;
    bool MostraSetup = false;
    bool MostraStatus = true;
    // The PDF folder, ending with "/": the one set, else the pdf/ folder in
    // the per-user configuration directory; through MontarPathPDF when
    // UsaSeparadorPathPDF. Setting a file name (with an extension) sets the
    // folder and NomeDocumento.
    std::string PathPDF();
    void SetPathPDF(const std::string& valor);
    // Full name of the last PDF written.
    const std::string& ArquivoPDF() const { return arquivoPDF_; }
    bool UsaSeparadorPathPDF = false;
    std::string Logo;
    std::string Sistema = "Belvarin PDV - Impressos Fiscais";
    std::string Usuario;
    std::string Site;
    std::string Email;
    double MargemInferior = 8;
    double MargemSuperior = 8;
    double MargemEsquerda = 6;
    double MargemDireita = 5.1;
    bool ExpandeLogoMarca = false;
    TExpandeLogoMarcaConfig ExpandeLogoMarcaConfig;
    TCasasDecimais CasasDecimais;
    bool AlterarEscalaPadrao = false;
    int NovaEscala = 96;
    bool FormularioContinuo = false;

    virtual std::string MontarPathPDF(const std::string& pasta) { return pasta; }
    // A whole quantity not forced to decimals is written plainly ("3").
    virtual std::string FormatarQuantidade(double valor, bool forcarDecimais = true);
    virtual std::string FormatarValorUnitario(double valor);
    virtual std::string FormatarAliquota(double valor);

    // The text with every occurrence of the word wrapped in the tag and its
    // closing form ("<b>" and "</b>").
    static std::string MarcarTexto(const std::string& texto, const std::string& palavra, const std::string& tag);

protected:
    void SetArquivoPDF(const std::string& valor) { arquivoPDF_ = valor; }

private:
    std::string nomeDocumento_;
    int numCopias_ = 1;
    std::string pathPDF_;
    std::string arquivoPDF_;
};

}  // namespace pdv
