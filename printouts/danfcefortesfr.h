#pragma once
// The bands of the page DANFC-e: the sale receipt and the receipt of a
// cancelled document, filled at print time from the current document and the
// settings of the print-out that owns the form (it changes neither).

#include "printouts/bandas.h"

#include <QFont>
#include <QImage>

#include <string>
#include <vector>

namespace pdv {

struct TNFe;
class TVIRiNFeDANFCeFortes;

class TVIRiNFeDANFCeFortesFr {
public:
    explicit TVIRiNFeDANFCeFortesFr(TVIRiNFeDANFCeFortes& dono);

    bool Resumido = false;  // no item bands

    TRelatorioBandas rlVenda(const TPaginaRelatorio& pagina);
    TRelatorioBandas rlCancelamento(const TPaginaRelatorio& pagina);

    // ---- report set-up routines ----
    // The widest column spreading of a text with "|" separators whose drawn
    // width stays below the width.
    static QString EspacarColunas(const std::string& texto, double largura, const QFont& fonte);
    // The font lowered one point at a time (not below the smallest size)
    // until the text fits the width.
    static QFont ReduzirFonteParaCaber(const QString& texto, QFont fonte, double largura, int menorPontos);
    // A logo from a file or from the image data itself; false (and a null
    // image) when there is none or it cannot be read.
    static bool CarregarImagem(QImage& imagem, const std::string& logo);

    std::string MontarEnderecoEmitente() const;
    std::string MontarDocumentosEmitente() const;
    std::string TextoQRCode() const;

    // The item lines: the one-line form, or the first line, the second line
    // and the total of the two-line and standard forms.
    std::string MontarLinhaItemUmaLinha(int item, double largura, const QFont& fonte) const;
    void MontarLinhaItemDuasLinhas(int item, double largura, const QFont& fonte, std::string& linha1, QString& linha2,
                                   std::string& total) const;
    void MontarLinhaItemPadrao(int item, double largura, const QFont& fonte, std::string& linha1, QString& linha2,
                               std::string& total) const;

private:
    const TNFe& Nota() const;
    std::string AjustarDescricaoItem(const std::string& antes, const std::string& descricao, const std::string& depois,
                                     double largura, const QFont& fonte) const;
    std::string SegundaLinhaItem(int item) const;
    std::string Numero() const;
    std::string Serie() const;

    // Bands of the sale receipt.
    void rlbDadosCliche(TRelatorioBandas& r, double w);
    void rlbMsgDANFe(TRelatorioBandas& r, double w);
    void rlbMsgContingencia(TRelatorioBandas& r, double w);
    void rlbLegenda(TRelatorioBandas& r, double w);
    void rlsbDetItem(TRelatorioBandas& r, double w);
    void rlsbPagamentos(TRelatorioBandas& r, double w);
    void rlbChaveDeAcesso(TRelatorioBandas& r, double w);
    void rlbConsumidorEQRCode(TRelatorioBandas& r, double w);
    void rlbRodape(TRelatorioBandas& r, double w);

    // The consumer, protocol and fiscal-message texts of the sale receipt,
    // shared by the QR code below the texts and beside them.
    struct TTextosConsumidor {
        std::string consumidor, nome, endereco, numeroSerie, protocolo, dataAutorizacao, contingencia, mensagemFiscal;
    };
    TTextosConsumidor MontarTextosConsumidor(bool lateral) const;

    std::vector<std::vector<bool>> ModulosQRCode() const;

    TVIRiNFeDANFCeFortes& dono_;
    int item_ = 0;
    int pagamento_ = 0;
};

}  // namespace pdv
