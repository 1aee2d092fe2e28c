// The screens' pictures without a window: which file each screen shows and
// what is fetched from an image store on 127.0.0.1.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/imagenstelas.h"
#include "platform/fileutils.h"
#include "testsupport/logcapture.h"
#include "testsupport/lojaimagens.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

// Only the eight-byte PNG signature is genuine and plain text follows it, yet the tests expect
// such a body to be saved, so the loader judges a download by its mark and does not decode it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "imagem";
const std::string kQuebrada = std::string("\x89PNG\r\n\x1a\n", 8) + "quebrada";  // a picture's mark, no picture

// The window: a file is shown when it is there and is not a broken picture.
class VisorFalso : public IVisorImagens {
public:
    // A refused file leaves padrao as it was, so an empty padrao at the end of a test means that
    // no default picture was ever shown.
    bool MostraPadrao(const std::string& caminho) override {
        if (!Legivel(caminho))
            return false;
        padrao = caminho;
        return true;
    }
    // A later call for the same screen replaces the path, so telas holds what each screen ends up
    // showing and not every attempt.
    bool MostraTela(int tela, const std::string& caminho) override {
        if (!Legivel(caminho))
            return false;
        telas[tela] = caminho;
        return true;
    }
    // The marker tells a screen that was cleared from one never touched, which telas[n] would read
    // as an empty string.
    void LimpaTela(int tela) override { telas[tela] = "(nenhuma)"; }
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }

    std::string padrao;
    std::map<int, std::string> telas;
    std::vector<std::string> mensagens;

private:
    static bool Legivel(const std::string& caminho) {
        // The result is tested before it is dereferenced because a file that cannot be read gives
        // no text; an empty file would count as readable.
        const auto texto = ReadFileText(caminho);
        return texto && *texto != kQuebrada;
    }
};

// An image store that serves what the test puts in it.
class Loja : public testing::LojaImagens {
public:
    Loja() : LojaImagens(kPng) {}
};

class ImagensTelasTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from this helper only; the failure is recorded, but the calling test
    // runs on.
    void Poe(const std::string& nome, const std::string& corpo) {
        ASSERT_TRUE(WriteFileAtomic(pasta_.File(nome), corpo, 0644));
    }
    // Each call makes a new loader, so between two calls in one test only the files in the folder
    // carry over.
    TImagensTelas Imagens(const std::string& url, const std::string& tenant) const {
        return TImagensTelas(pasta_.Path(), url, tenant, HttpProxy{});
    }
    std::string Tela(int n) const { return pasta_.File("tela" + std::to_string(n) + ".png"); }
    std::string Padrao() const { return pasta_.File(TImagensTelas::kImagemPadrao); }

    testing::TempFolder pasta_{"imagenstelas"};
    testing::LogCapture log_;
    Loja loja_;
    VisorFalso visor_;
};

TEST_F(ImagensTelasTest, ThePicturesOfTheFolderAreShownAndNothingIsFetched) {
    Poe(TImagensTelas::kImagemPadrao, kPng);
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        Poe("tela" + std::to_string(n) + ".png", kPng);
    Imagens(loja_.Base(), "loja1").Carrega(visor_);
    // The loader was given a working store address, so an empty request list shows that the local
    // files alone held it back.
    EXPECT_TRUE(loja_.Pedidos().empty());
    EXPECT_EQ(visor_.padrao, Padrao());
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        EXPECT_EQ(visor_.telas[n], Tela(n)) << n;
    EXPECT_TRUE(visor_.mensagens.empty());
}

TEST_F(ImagensTelasTest, AMissingPictureIsFetchedOnceIntoItsOwnFile) {
    Poe(TImagensTelas::kImagemPadrao, kPng);
    for (int n : {1, 2, 4, 5})
        Poe("tela" + std::to_string(n) + ".png", kPng);
    // The added "3" makes this body differ from the files already in the folder, so the content
    // check below proves that the saved bytes came from the store.
    loja_.Poe("/loja1/tela3.png", kPng + "3");
    // The tenant is given with blanks around it, while the expected request is /loja1/tela3.png:
    // they must be trimmed before the address is built.
    Imagens(loja_.Base(), " loja1 ").Carrega(visor_);
    EXPECT_EQ(loja_.Pedidos(), std::vector<std::string>{"/loja1/tela3.png"});
    EXPECT_EQ(ReadFileText(Tela(3)).value_or(""), kPng + "3");
    EXPECT_EQ(visor_.telas[3], Tela(3));
    EXPECT_EQ(visor_.mensagens, std::vector<std::string>{"Baixando [tela3.png]..."});
    EXPECT_NE(log_.Text().find("Baixando: " + loja_.Base() + "/loja1/tela3.png"), std::string::npos);
}

TEST_F(ImagensTelasTest, WithoutATenantTheDefaultFolderAndTheDefaultPictureAreFetched) {
    loja_.Poe("/tela_padrao.jpg", kPng);
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        loja_.Poe("/default/tela" + std::to_string(n) + ".png", kPng);
    Imagens(loja_.Base(), "").Carrega(visor_);
    // Comparing whole vectors fixes the order too: the default picture first, then screens 1 to 5,
    // each asked for once. The extra parentheses keep the commas of the braced list from splitting
    // the macro's arguments.
    EXPECT_EQ(loja_.Pedidos(),
              (std::vector<std::string>{"/tela_padrao.jpg", "/default/tela1.png", "/default/tela2.png",
                                        "/default/tela3.png", "/default/tela4.png", "/default/tela5.png"}));
    EXPECT_EQ(visor_.padrao, Padrao());
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        EXPECT_EQ(visor_.telas[n], Tela(n)) << n;
}

// What is no picture is never saved; the screen takes the default picture.
TEST_F(ImagensTelasTest, AnAnswerThatIsNoPictureIsNotSavedAndTheDefaultStandsIn) {
    Poe(TImagensTelas::kImagemPadrao, kPng);
    loja_.Poe("/loja1/tela1.png", "<html>erro</html>");  // 200, not a picture
    loja_.Poe("/loja1/tela2.png", kQuebrada);  // saved, but the window cannot show it
    // CarregaTelas is called directly, so the default picture is not shown by itself here; its
    // path reaches telas only as the substitute for a screen.
    Imagens(loja_.Base(), "loja1").CarregaTelas(visor_, "tela", "png");
    // One request for each of the five screens: neither the page that is no picture, nor the
    // broken one, nor a 404 is asked for again.
    EXPECT_EQ(loja_.Pedidos().size(), 5u);
    EXPECT_FALSE(FileExists(Tela(1)));
    // kQuebrada carries the PNG signature and so passes the check made before saving; it is
    // VisorFalso that refuses it, which sends screen 2 to the default by another road than screen
    // 1.
    EXPECT_TRUE(FileExists(Tela(2)));
    for (int n : {3, 4, 5})
        EXPECT_FALSE(FileExists(Tela(n))) << n;  // 404
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        EXPECT_EQ(visor_.telas[n], Padrao()) << n;

    struct Caso {
        std::string caminho;
        Outcome codigo;
        std::string texto;
    };
    for (const Caso& c : {Caso{"/redireciona/tela1.png", Outcome::Failure, "DOWNLOAD"},
                          Caso{"/loja1/tela1.png", Outcome::Failure, "DOWNLOAD"},
                          Caso{"/loja1/nada.png", Outcome::Failure, "DOWNLOAD"}}) {
        SCOPED_TRACE(c.caminho);
        // All cases share the target x.png, and each checks that it is absent, so a file left by
        // one case would also fail the next.
        const Status s = Imagens(loja_.Base(), "loja1").Baixa(loja_.Base() + c.caminho, pasta_.File("x.png"));
        EXPECT_EQ(s.code(), c.codigo);
        EXPECT_EQ(s.text(), c.texto);
        EXPECT_FALSE(FileExists(pasta_.File("x.png")));
    }
    // A file that cannot be written is a failure with its reason.
    loja_.Poe("/loja1/ok.png", kPng);
    // The picture itself is good, but the folders nao/existe were never made, so the failure comes
    // from the writing and its text differs from the plain "DOWNLOAD" above.
    const Status semPasta =
        Imagens(loja_.Base(), "loja1").Baixa(loja_.Base() + "/loja1/ok.png", pasta_.File("nao/existe/x.png"));
    EXPECT_EQ(semPasta.code(), Outcome::Failure);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with "ERRO: ".
    EXPECT_EQ(semPasta.text().rfind("ERRO: ", 0), 0u) << semPasta.text();
}

TEST_F(ImagensTelasTest, AStoreThatCannotBeReachedLeavesTheScreensEmpty) {
    const testing::RefusedLoopbackPort fechada;
    ASSERT_NE(fechada.Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(fechada.Port());
    Imagens(base, "loja1").Carrega(visor_);
    // With no default picture in the folder and none to be had from the store, there is nothing to
    // stand in, and each screen is cleared instead.
    EXPECT_TRUE(visor_.padrao.empty());
    for (int n = 1; n <= TImagensTelas::kTelas; ++n)
        EXPECT_EQ(visor_.telas[n], "(nenhuma)") << n;
    EXPECT_NE(log_.Text().find("DownloadViaHTTP: ERRO no GET " + base + "/tela_padrao.jpg"), std::string::npos);
    const Status s = Imagens(base, "loja1").Baixa(base + "/x.png", pasta_.File("x.png"));
    // Offline keeps a store that gave no answer apart from one that answered with something
    // unusable, which is Failure.
    EXPECT_EQ(s.code(), Outcome::Offline);
}

TEST_F(ImagensTelasTest, WithoutAStoreNothingIsAskedAndTheDefaultStandsIn) {
    Poe(TImagensTelas::kImagemPadrao, kPng);
    Poe("tela2.png", kPng);
    for (const char* url : {"", "  "}) {
        SCOPED_TRACE(url);
        // A new window for each address, so pictures recorded in the first round cannot satisfy
        // the second.
        VisorFalso visor;
        Imagens(url, "loja1").Carrega(visor);
        EXPECT_EQ(visor.telas[2], Tela(2));
        for (int n : {1, 3, 4, 5})
            EXPECT_EQ(visor.telas[n], Padrao()) << n;
        EXPECT_TRUE(visor.mensagens.empty());
    }
    EXPECT_TRUE(loja_.Pedidos().empty());
    // loja_ was never named to the loader, so the log is searched as well for a download tried
    // elsewhere.
    EXPECT_EQ(log_.Text().find("Baixando"), std::string::npos);
}

}  // namespace
}  // namespace pdv
