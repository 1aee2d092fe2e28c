#pragma once
// The screens' background pictures: files of the configuration folder,
// fetched once from the image store when missing, the default picture
// standing in for any that cannot be had. Which file each screen shows and
// what is downloaded are decided here; the window only shows.

#include <string>

#include "platform/httpclient.h"
#include "platform/status.h"

namespace pdv {

// What the window does with the pictures.
class IVisorImagens {
public:
    virtual ~IVisorImagens() = default;
    // Shows the file as the settings page's default picture; false (the
    // reason told on that page) when it is no picture that can be read.
    virtual bool MostraPadrao(const std::string& caminho) = 0;
    // Shows the file on screen n (1 to kTelas); false (the reason logged)
    // when it is no picture that can be read.
    virtual bool MostraTela(int tela, const std::string& caminho) = 0;
    // Screen n shows no picture.
    virtual void LimpaTela(int tela) = 0;
    // A line for the splash window while pictures are fetched.
    virtual void Mensagem(const std::string& texto) = 0;
};

class TImagensTelas {
public:
    static constexpr const char* kImagemPadrao = "tela_padrao.jpg";
    static constexpr int kTelas = 5;
    static constexpr int kTempoDownloadMs = 5000;

    // pastaConfig ends with "/"; urlImagens is the image store (blank: none);
    // tenant names the store's folder of this store's pictures.
    TImagensTelas(std::string pastaConfig, std::string urlImagens, std::string tenant, HttpProxy proxy);

    // At start: the default picture (downloaded once when missing), then the
    // five screen pictures "tela<n>.png".
    void Carrega(IVisorImagens& visor) const;
    // The default picture, downloaded once when missing and a store is set.
    void CarregaPadrao(IVisorImagens& visor) const;
    // The pictures "<prefixo><n>.<extensao>" of screens 1 to 5: the file of
    // the configuration folder, else (with a store) one download into that
    // file, else the default picture, else none.
    void CarregaTelas(IVisorImagens& visor, const std::string& prefixo, const std::string& extensao) const;

    // One GET of the address; a 200 answer holding a picture is saved to the
    // file: "OK". Otherwise "DOWNLOAD" (nothing saved), Offline "ERRO no GET
    // <address>" or "ERRO: <message>".
    Status Baixa(const std::string& endereco, const std::string& arquivo) const;
    // "<store>/<tenant, or "default">/<arquivo>".
    std::string EnderecoImagem(const std::string& arquivo) const;
    bool SemLoja() const;

private:
    std::string pastaConfig_;
    std::string urlImagens_;
    std::string tenant_;
    HttpProxy proxy_;
};

}  // namespace pdv
