// The screens' background pictures shown in the window's controls; which
// file and what is downloaded is TImagensTelas's.
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "app/imagenstelas.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
#include "app/tfrmsplash.h"
#include "backoffice/tretaguarda.h"
#include "checkout/tframecadastro.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Loads a picture file into the control; throws with the reason when it
// cannot be read as a picture.
QPixmap CarregaImagem(QLabel* controle, const std::string& caminho) {
    QPixmap imagem;
    if (!FileExists(caminho))
        throw std::runtime_error("Arquivo não encontrado: " + caminho);
    if (!imagem.load(QString::fromStdString(caminho)))
        throw std::runtime_error("Imagem inválida: " + caminho);
    controle->setPixmap(imagem);
    controle->resize(imagem.size());
    return imagem;
}

// The window's side of the pictures: the controls, the window's height
// after the default picture and the tallest screen picture.
class VisorImagens : public IVisorImagens {
public:
    VisorImagens(TfrmPdvPrinc& janela, TframeConfig& config)
        : janela_(janela), config_(config), controles_(janela.ImagensTelas()) {}

    bool MostraPadrao(const std::string& caminho) override {
        try {
            const QPixmap imagem = CarregaImagem(config_.imgPadrao, caminho);
            janela_.resize(janela_.width(), imagem.height());
            return true;
        } catch (const std::exception& e) {
            config_.AdicionaLog(e.what());
            return false;
        }
    }
    bool MostraTela(int tela, const std::string& caminho) override {
        // The screens' pictures come after the default one, which may have
        // changed the window's height.
        if (!maior_)
            maior_ = janela_.height();
        try {
            maior_ = std::max<std::int32_t>(*maior_, CarregaImagem(controles_[tela - 1], caminho).height());
            return true;
        } catch (const std::exception& e) {
            GravaLog(e.what());
            return false;
        }
    }
    void LimpaTela(int tela) override { controles_[tela - 1]->clear(); }
    // The splash label, when the splash window still exists.
    void Mensagem(const std::string& texto) override {
        if (frmSplash && frmSplash->lblSplash) {
            frmSplash->lblSplash->setText(QString::fromStdString(texto));
            QApplication::processEvents();
        }
    }
    // The tallest screen picture, at least the window's height before them.
    std::int32_t Maior() const { return maior_.value_or(janela_.height()); }

private:
    TfrmPdvPrinc& janela_;
    TframeConfig& config_;
    std::array<QLabel*, TImagensTelas::kTelas> controles_;
    std::optional<std::int32_t> maior_;
};

}  // namespace

TImagensTelas TfrmPdvPrinc::ImagensDaLoja() const {
    return TImagensTelas(pastaConfig_, telaConfig_->URLImagens, retaguarda_ ? retaguarda_->TenantID : std::string(),
                         proxy_);
}

Status TfrmPdvPrinc::DownloadViaHTTP(const std::string& endereco, const std::string& arquivo) {
    return ImagensDaLoja().Baixa(endereco, arquivo);
}

std::array<QLabel*, 5> TfrmPdvPrinc::ImagensTelas() const {
    return {frameLogin_->Image1, frameVenda_->Image2, framePagamento_->Image3, framePesquisa_->Image4,
            frameCadastro_->Image5};
}

// At creation: the default picture (downloaded once when missing), the five
// screen pictures, and the window size they call for.
void TfrmPdvPrinc::CarregaImagens() {
    VisorImagens visor(*this, *frameConfig_);
    ImagensDaLoja().Carrega(visor);
    const std::int32_t maior = visor.Maior();
    const QPixmap imagemPadrao = frameConfig_->imgPadrao->pixmap();
    const int largura = imagemPadrao.isNull() ? width() : imagemPadrao.width();
    resize(std::max(largura, minimumWidth()), std::max(panStatusBar_->height() + maior, minimumHeight()));
    GravaLog("frmPdvPrinc.Height = " + std::to_string(height()));
}

}  // namespace pdv
