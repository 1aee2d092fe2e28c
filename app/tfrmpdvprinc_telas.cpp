// The screens' background pictures: files of the configuration directory,
// fetched once from the image store when missing, the default picture
// standing in for any that cannot be had.
#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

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
#include "platform/httpclient.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

const char* const kImagemPadrao = "tela_padrao.jpg";

// Only a picture is saved as one: PNG, JPEG, GIF or BMP by its signature.
bool PareceImagem(const std::string& corpo) {
    auto comeca = [&](std::string_view assinatura) { return corpo.compare(0, assinatura.size(), assinatura) == 0; };
    return comeca("\x89PNG\r\n\x1a\n") || comeca("\xFF\xD8\xFF") || comeca("GIF8") || comeca("BM");
}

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

// The splash label, when the splash window still exists.
void MensagemSplash(const std::string& texto) {
    if (frmSplash && frmSplash->lblSplash) {
        frmSplash->lblSplash->setText(QString::fromStdString(texto));
        QApplication::processEvents();
    }
}

}  // namespace

Status TfrmPdvPrinc::DownloadViaHTTP(const std::string& endereco, const std::string& arquivo) {
    try {
        HttpRequest pedido;
        pedido.url = endereco;
        pedido.timeoutMs = 5000;
        pedido.proxy = proxy_;
        const HttpResponse resposta = HttpPerform(pedido);
        if (!resposta.ok)
            return Status::Offline("ERRO no GET " + UrlWithoutUserInfo(endereco));
        GravaLog("HTTP ResultCode = " + std::to_string(resposta.status));
        // A redirect or an error page is no picture: nothing is saved.
        if (resposta.status != 200 || !PareceImagem(resposta.body))
            return Status::Failure("DOWNLOAD");
        GravaLog("Salvando " + arquivo);
        if (!WriteFileAtomic(arquivo, resposta.body, 0644))
            throw std::runtime_error("não foi possível gravar " + arquivo);
        return Status::Ok();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("ERRO: ") + e.what());
    }
}

bool TfrmPdvPrinc::CarregaImagemPadrao() {
    const std::string caminho = pastaConfig_ + kImagemPadrao;
    GravaLog("Imagem padrão = " + caminho);
    try {
        const QPixmap imagem = CarregaImagem(frameConfig_->imgPadrao, caminho);
        resize(width(), imagem.height());
        return true;
    } catch (const std::exception& e) {
        frameConfig_->AdicionaLog(e.what());
        return false;
    }
}

std::array<QLabel*, 5> TfrmPdvPrinc::ImagensTelas() const {
    return {frameLogin_->Image1, frameVenda_->Image2, framePagamento_->Image3, framePesquisa_->Image4,
            frameCadastro_->Image5};
}

std::string TfrmPdvPrinc::EnderecoImagem(const std::string& arquivo) const {
    const std::string base = telaConfig_->URLImagens;
    const std::string tenant = retaguarda_ ? Trim(retaguarda_->TenantID) : std::string();
    return Format("%s/%s/%s", base.c_str(), tenant.empty() ? "default" : tenant.c_str(), arquivo.c_str());
}

std::int32_t TfrmPdvPrinc::CarregaTelas(const std::string& prefixo, const std::string& extensao) {
    std::int32_t maior = height();
    const std::string padrao = pastaConfig_ + kImagemPadrao;
    const auto imagens = ImagensTelas();
    for (int n = 1; n <= 5; ++n) {
        QLabel* controle = imagens[n - 1];
        // Shows the file in the control; a file that cannot be shown is logged.
        const auto mostra = [&](const std::string& caminho) {
            try {
                maior = std::max<std::int32_t>(maior, CarregaImagem(controle, caminho).height());
                return true;
            } catch (const std::exception& e) {
                GravaLog(e.what());
                return false;
            }
        };
        const std::string nome = Format("%s%d.%s", prefixo.c_str(), n, extensao.c_str());
        const std::string caminho = pastaConfig_ + nome;
        if (mostra(caminho))
            continue;
        if (Trim(telaConfig_->URLImagens).empty()) {
            if (!mostra(padrao))
                controle->clear();
            continue;
        }
        // One download per screen and start, always into the screen's own file.
        const std::string endereco = EnderecoImagem(nome);
        GravaLog(Format("Baixando: %s", UrlWithoutUserInfo(endereco).c_str()));
        MensagemSplash(Format("Baixando [%s]...", nome.c_str()));
        const Status resultado = DownloadViaHTTP(endereco, caminho);
        if (resultado.ok()) {
            if (mostra(caminho))
                continue;
        } else {
            GravaLog(Format("DownloadHTTP(): %s", resultado.text().c_str()));
        }
        if (!mostra(padrao))
            controle->clear();
    }
    return maior;
}

// At creation: the default picture (downloaded once when missing), the five
// screen pictures, and the window size they call for.
void TfrmPdvPrinc::CarregaImagens() {
    GravaLog("Buscando imagens...");
    // Without an image store nothing is fetched: the pictures of the
    // configuration folder, else the default one.
    const bool semLoja = Trim(telaConfig_->URLImagens).empty();
    if (semLoja)
        GravaLog("URLImagens em branco: só as imagens da pasta de configuração");
    if (!CarregaImagemPadrao() && !semLoja) {
        const std::string endereco = Format("%s/%s", telaConfig_->URLImagens.c_str(), kImagemPadrao);
        GravaLog("URL: " + UrlWithoutUserInfo(endereco));
        MensagemSplash("Baixando imagem padrão...");
        const Status resultado = DownloadViaHTTP(endereco, pastaConfig_ + kImagemPadrao);
        GravaLog("DownloadViaHTTP: " + resultado.text());
        if (resultado.ok())
            CarregaImagemPadrao();
    }
    const std::int32_t maior = CarregaTelas("tela", "png");
    const QPixmap imagemPadrao = frameConfig_->imgPadrao->pixmap();
    const int largura = imagemPadrao.isNull() ? width() : imagemPadrao.width();
    resize(std::max(largura, minimumWidth()), std::max(panStatusBar_->height() + maior, minimumHeight()));
    GravaLog("frmPdvPrinc.Height = " + std::to_string(height()));
}

}  // namespace pdv
