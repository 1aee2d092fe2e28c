/*
 * Finds a picture for each screen, trying the local file, then a download, then the default
 * picture, and leaves the showing to an IVisorImagens. The visor's true or false answer drives the
 * choice: a file it cannot show is treated like a missing one and fetched again. Downloads run one
 * after another inside the call, so a slow store holds the caller up. Failures are logged and
 * never stop the remaining screens.
 */
#include "app/imagenstelas.h"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Only a picture is saved as one: PNG, JPEG, GIF or BMP by its signature.
bool PareceImagem(const std::string& corpo) {
    // compare() shortens its range to the body's length, so an empty or short body simply does not
    // match.
    auto comeca = [&](std::string_view assinatura) { return corpo.compare(0, assinatura.size(), assinatura) == 0; };
    return comeca("\x89PNG\r\n\x1a\n") || comeca("\xFF\xD8\xFF") || comeca("GIF8") || comeca("BM");
}

}  // namespace

// The tenant is trimmed here so that one of blanks alone counts as empty and selects the "default"
// folder.
TImagensTelas::TImagensTelas(std::string pastaConfig, std::string urlImagens, std::string tenant, HttpProxy proxy)
    : pastaConfig_(std::move(pastaConfig)),
      urlImagens_(std::move(urlImagens)),
      tenant_(Trim(tenant)),
      proxy_(std::move(proxy)) {}

bool TImagensTelas::SemLoja() const { return Trim(urlImagens_).empty(); }

std::string TImagensTelas::EnderecoImagem(const std::string& arquivo) const {
    return Format("%s/%s/%s", urlImagens_.c_str(), tenant_.empty() ? "default" : tenant_.c_str(), arquivo.c_str());
}

// Standard exceptions become a Failure, so callers need only look at the Status.
Status TImagensTelas::Baixa(const std::string& endereco, const std::string& arquivo) const {
    try {
        HttpRequest pedido;
        pedido.url = endereco;
        pedido.timeoutMs = kTempoDownloadMs;
        pedido.proxy = proxy_;
        const HttpResponse resposta = HttpPerform(pedido);
        if (!resposta.ok)
            return Status::Offline("ERRO no GET " + UrlWithoutUserInfo(endereco));
        GravaLog("HTTP ResultCode = " + std::to_string(resposta.status));
        // A redirect or an error page is no picture: nothing is saved.
        if (resposta.status != 200 || !PareceImagem(resposta.body))
            return Status::Failure("DOWNLOAD");
        GravaLog("Salvando " + arquivo);
        // Thrown only to reach the catch below, which gives a failed write the same "ERRO: " form
        // as other errors.
        if (!WriteFileAtomic(arquivo, resposta.body, 0644))
            throw std::runtime_error("não foi possível gravar " + arquivo);
        return Status::Ok();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("ERRO: ") + e.what());
    }
}

void TImagensTelas::CarregaPadrao(IVisorImagens& visor) const {
    const std::string caminho = pastaConfig_ + kImagemPadrao;
    GravaLog("Imagem padrão = " + caminho);
    // The file is tried before the store is considered, so a readable local picture costs no
    // request.
    if (visor.MostraPadrao(caminho) || SemLoja())
        return;
    const std::string endereco = Format("%s/%s", urlImagens_.c_str(), kImagemPadrao);
    GravaLog("URL: " + UrlWithoutUserInfo(endereco));
    visor.Mensagem("Baixando imagem padrão...");
    const Status resultado = Baixa(endereco, caminho);
    GravaLog("DownloadViaHTTP: " + resultado.text());
    if (resultado.ok()) {
        GravaLog("Imagem padrão = " + caminho);
        // The answer is not used: a file that still cannot be shown is not fetched a second time
        // in this call.
        visor.MostraPadrao(caminho);
    }
}

void TImagensTelas::CarregaTelas(IVisorImagens& visor, const std::string& prefixo, const std::string& extensao) const {
    const std::string padrao = pastaConfig_ + kImagemPadrao;
    for (int n = 1; n <= kTelas; ++n) {
        const std::string nome = Format("%s%d.%s", prefixo.c_str(), n, extensao.c_str());
        const std::string caminho = pastaConfig_ + nome;
        // Screens count from 1, which is also the number in the file name: prefix "tela" and
        // extension "png" give "tela1.png" to "tela5.png".
        if (visor.MostraTela(n, caminho))
            continue;
        if (!SemLoja()) {
            // One download per screen and start, always into the screen's own file.
            const std::string endereco = EnderecoImagem(nome);
            GravaLog(Format("Baixando: %s", UrlWithoutUserInfo(endereco).c_str()));
            visor.Mensagem(Format("Baixando [%s]...", nome.c_str()));
            const Status resultado = Baixa(endereco, caminho);
            if (resultado.ok()) {
                // Passing the signature check does not prove the picture can be decoded. When it
                // cannot, control falls to the default picture below, as after a failed download.
                if (visor.MostraTela(n, caminho))
                    continue;
            } else {
                GravaLog(Format("DownloadHTTP(): %s", resultado.text().c_str()));
            }
        }
        // Clearing is the last resort, so a screen does not keep a picture from an earlier call.
        if (!visor.MostraTela(n, padrao))
            visor.LimpaTela(n);
    }
}

void TImagensTelas::Carrega(IVisorImagens& visor) const {
    GravaLog("Buscando imagens...");
    // Without an image store nothing is fetched: the pictures of the
    // configuration folder, else the default one.
    if (SemLoja())
        GravaLog("URLImagens em branco: só as imagens da pasta de configuração");
    // The default comes first because CarregaTelas falls back on its file, which this call may
    // just have downloaded.
    CarregaPadrao(visor);
    CarregaTelas(visor, "tela", "png");
}

}  // namespace pdv
