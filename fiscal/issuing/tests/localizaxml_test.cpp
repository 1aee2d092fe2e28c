// The look-up of a sale's stored XML by its number: the index of the
// folder tree answers as a walk of every file does, reads again only the
// folders that changed, and survives in its file between runs.

#include "fiscal/issuing/localizaxml.h"

#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pdv {
namespace {

const std::string kCnpj = "11222333000181";

std::string Chave(int numero, char tpEmis = '1') {
    return Format("352603%s65007%.9d%c123456780", kCnpj.c_str(), numero, tpEmis);
}

TEST(NumeroDoArquivoXML, CharactersTwentySixToThirtyFourOfTheName) {
    const std::vector<std::pair<std::string, int>> casos = {
        {Chave(1500) + "-nfe.xml", 1500},
        {Chave(1500) + ".xml", 1500},  // moved aside without "-nfe"
        {Chave(999999999) + "-nfe.xml", 999999999},
        {"352603" + kCnpj + "65007ABC0000011123456780-nfe.xml", 0},
        {"recibo.xml", 0},
        {"", 0},
    };
    for (const auto& [nome, numero] : casos)
        EXPECT_EQ(NumeroDoArquivoXML(nome), numero) << nome;
}

class IndiceXML : public ::testing::Test {
protected:
    // A document in the day folder of the issuer, with the folders' times
    // set well in the past (as a tree written on earlier days).
    std::string Documento(const std::string& dia, const std::string& nome) {
        const std::string p = raiz + kCnpj + "/202603/" + dia + "/";
        EXPECT_TRUE(ForceDirectories(p));
        EXPECT_TRUE(WriteFileAtomic(p + nome, "<nfeProc/>"));
        return p + nome;
    }
    void Envelhece() {
        const timespec antes[2] = {{1700000000, 0}, {1700000000, 0}};
        for (const auto& e : std::filesystem::recursive_directory_iterator(raiz))
            if (e.is_directory())
                utimensat(AT_FDCWD, e.path().c_str(), antes, 0);
        utimensat(AT_FDCWD, raiz.c_str(), antes, 0);
    }
    // The index's answer, checked against the walk of every file.
    int Localiza(TIndiceXML& indice, const std::string& mascara, int numero, std::string& arquivo) {
        std::string varrido;
        arquivo.clear();
        const int n = LocalizaXMLVarrendo(raiz, mascara, numero, varrido);
        const int m = LocalizaXMLPorNumero(indice, mascara, numero, arquivo);
        EXPECT_EQ(m, n) << mascara;
        EXPECT_EQ(arquivo, varrido) << mascara;
        return m;
    }

    testing::TempFolder pasta{"indicexml"};
    const std::string raiz = pasta.Path() + "XML/";
    const std::string arquivoIndice = pasta.Path() + "indice_xml.db3";
};

TEST_F(IndiceXML, NoneOneAndTwoFilesOfANumber) {
    Documento("13", Chave(1499) + "-nfe.xml");
    const std::string primeiro = Documento("14", Chave(1500) + "-nfe.xml");
    Documento("14", Chave(15000) + "-nfe.xml");  // holds "1500" elsewhere
    Documento("14", "ID110111" + Chave(1500) + "01-procEventoNFe.xml");
    TIndiceXML indice(raiz);
    std::string arquivo;
    EXPECT_EQ(Localiza(indice, Format("*%.9d*.xml", 1501), 1501, arquivo), 0);
    EXPECT_EQ(arquivo, "");
    EXPECT_EQ(Localiza(indice, Format("*%.9d*.xml", 1500), 1500, arquivo), 1);
    EXPECT_EQ(arquivo, primeiro);

    // Documents stored later are registered as they are written.
    const std::string segundo = Documento("15", Chave(1500) + ".xml");
    indice.Registra(segundo);
    EXPECT_EQ(Localiza(indice, Format("*%.9d*.xml", 1500), 1500, arquivo), 2);
    EXPECT_EQ(indice.PastasLidas(), 0);
    EXPECT_EQ(arquivo, segundo);  // the last in path order
    EXPECT_EQ(Localiza(indice, "*" + Chave(1500) + "*.xml", 1500, arquivo), 2);

    // The same number under another key: the key tells them apart.
    indice.Registra(Documento("15", Chave(1500, '9') + "-nfe.xml"));
    EXPECT_EQ(Localiza(indice, Format("*%.9d*.xml", 1500), 1500, arquivo), 3);
    EXPECT_EQ(Localiza(indice, "*" + Chave(1500, '9') + "*.xml", 1500, arquivo), 1);
}

// Unchanged folders are not read again; a changed one is, and a removed
// one leaves the index.
TEST_F(IndiceXML, OnlyChangedFoldersAreReadAgain) {
    for (int dia = 1; dia <= 20; ++dia)
        for (int i = 0; i < 5; ++i)
            Documento(Format("%.2d", dia), Chave(dia * 100 + i) + "-nfe.xml");
    Envelhece();
    TIndiceXML indice(raiz);
    std::string arquivo;
    EXPECT_EQ(Localiza(indice, "*.xml", 1003, arquivo), 1);
    EXPECT_EQ(indice.PastasLidas(), 23);  // root, issuer, month and 20 days
    EXPECT_EQ(indice.Arquivos(), 100u);
    EXPECT_EQ(Localiza(indice, "*.xml", 1003, arquivo), 1);
    EXPECT_EQ(indice.PastasLidas(), 0);

    // The folders read are watched: a document stored since, by anyone,
    // reaches the index from the system's report, its folder not read.
    const std::string novo = Documento("07", Chave(4242) + "-nfe.xml");
    EXPECT_EQ(Localiza(indice, "*.xml", 4242, arquivo), 1);
    EXPECT_EQ(arquivo, novo);
    EXPECT_EQ(indice.PastasLidas(), 0);
    EXPECT_EQ(Localiza(indice, "*.xml", 4242, arquivo), 1);
    EXPECT_EQ(Localiza(indice, "*.xml", 4243, arquivo), 0);
    EXPECT_EQ(indice.PastasLidas(), 0);

    // A file of the index gone (moved, removed): the tree is read again.
    std::filesystem::remove_all(raiz + kCnpj + "/202603/10");
    EXPECT_EQ(Localiza(indice, "*.xml", 1003, arquivo), 0);
    EXPECT_EQ(indice.Arquivos(), 96u);
    const std::string movido = Documento("11", Chave(1003) + "-nfe.xml");
    indice.Registra(movido);
    EXPECT_EQ(Localiza(indice, "*.xml", 1003, arquivo), 1);
    EXPECT_EQ(arquivo, movido);

    // Only files under the root named after a number are registered.
    const std::string fora = pasta.Path() + Chave(5555) + "-nfe.xml";
    ASSERT_TRUE(WriteFileAtomic(fora, "<NFe/>"));
    indice.Registra(fora);
    indice.Registra(raiz + kCnpj + "/202603/11/../../../" + Chave(5556) + "-nfe.xml");
    indice.Registra(raiz + kCnpj + "/leiame.xml");
    EXPECT_EQ(Localiza(indice, "*.xml", 5555, arquivo), 0);
    EXPECT_EQ(Localiza(indice, "*.xml", 5556, arquivo), 0);
}

// Whatever changes in the watched tree (folders and documents added,
// renamed, removed; names that are no document) reaches the index without
// its folders being read: only a new folder is, once.
TEST_F(IndiceXML, WatchedFoldersFollowTheirChangesUnread) {
    for (int dia = 1; dia <= 3; ++dia)
        Documento(Format("%.2d", dia), Chave(dia * 100) + "-nfe.xml");
    Envelhece();
    TIndiceXML indice(raiz);
    indice.Atualiza();
    EXPECT_EQ(indice.PastasLidas(), 6);  // root, issuer, month and 3 days
    namespace fs = std::filesystem;
    const std::string dia2 = raiz + kCnpj + "/202603/02/";
    struct Passo {
        const char* nome;
        std::function<void()> muda;
        int lidas;  // folders read by the next look-up
    };
    const Passo passos[] = {
        {"folder and document added", [&] { Documento("21", Chave(2100) + "-nfe.xml"); }, 1},
        {"document renamed", [&] { fs::rename(dia2 + Chave(200) + "-nfe.xml", dia2 + Chave(201) + "-nfe.xml"); }, 0},
        {"written whole under a temporary name",
         [&] { ASSERT_TRUE(WriteFileAtomic(dia2 + Chave(202) + "-nfe.xml", "<NFe/>")); }, 0},
        {"names that are no document",
         [&] {
             ASSERT_TRUE(WriteFileAtomic(dia2 + "leiame.txt", "x"));
             fs::create_symlink(dia2 + Chave(201) + "-nfe.xml", dia2 + Chave(203) + "-nfe.xml");
         },
         0},
        {"document removed", [&] { fs::remove(raiz + kCnpj + "/202603/01/" + Chave(100) + "-nfe.xml"); }, 0},
        {"folder moved", [&] { fs::rename(raiz + kCnpj + "/202603/21", raiz + kCnpj + "/202603/22"); }, 1},
        {"document added to the moved folder", [&] { Documento("22", Chave(2200) + "-nfe.xml"); }, 0},
        {"folder removed", [&] { fs::remove_all(raiz + kCnpj + "/202603/03"); }, 0},
    };
    for (const Passo& p : passos) {
        p.muda();
        indice.Atualiza();
        EXPECT_EQ(indice.PastasLidas(), p.lidas) << p.nome;
        for (int numero : {100, 200, 201, 202, 203, 300, 2100, 2200}) {
            std::string varrido;
            LocalizaXMLVarrendo(raiz, "*.xml", numero, varrido);
            const std::vector<std::string> achados = indice.Localiza("*.xml", numero);
            EXPECT_EQ(achados.empty() ? std::string() : achados.back(), varrido) << p.nome << ": " << numero;
            EXPECT_LE(achados.size(), 1u) << p.nome << ": " << numero;
        }
    }
}

// A document included as it is stored answers at once without a walk
// (the issuing's second look at a sale's documents); the next walk brings
// the folders up to date and finds the same; outside names are left out.
TEST_F(IndiceXML, IncludedDocumentsAnswerWithoutAWalk) {
    Documento("13", Chave(1499) + "-nfe.xml");
    Envelhece();
    TIndiceXML indice(raiz);
    indice.Atualiza();
    const std::string novo = Documento("13", Chave(1500) + "-nfe.xml");
    const std::string outroDia = Documento("14", Chave(1500, '9') + "-nfe.xml");  // a folder the index lacks
    indice.Inclui(novo);
    indice.Inclui(outroDia);
    indice.Inclui(novo);  // once
    indice.Inclui(pasta.Path() + Chave(1500) + "-nfe.xml");
    indice.Inclui(raiz + kCnpj + "/leiame.xml");
    EXPECT_EQ(indice.Localiza("*-nfe.xml", 1500), (std::vector<std::string>{novo, outroDia}));
    indice.Atualiza();
    EXPECT_GE(indice.PastasLidas(), 1);
    EXPECT_EQ(indice.Localiza("*-nfe.xml", 1500), (std::vector<std::string>{novo, outroDia}));
    EXPECT_EQ(indice.Localiza("*-nfe.xml", 1499).size(), 1u);
}

// The index kept in its SQLite file spares the next run the walk; a file
// that is not an SQLite index, or one of another folder, is made again.
TEST_F(IndiceXML, KeptInItsFileBetweenRuns) {
    for (int dia = 1; dia <= 3; ++dia)
        Documento(Format("%.2d", dia), Chave(dia) + "-nfe.xml");
    Envelhece();
    std::string arquivo;
    {
        TIndiceXML indice(raiz, arquivoIndice);
        EXPECT_EQ(Localiza(indice, "*.xml", 2, arquivo), 1);
        EXPECT_EQ(indice.PastasLidas(), 6);
    }
    ASSERT_TRUE(FileExists(arquivoIndice));
    {
        TIndiceXML indice(raiz, arquivoIndice);
        EXPECT_EQ(Localiza(indice, "*.xml", 2, arquivo), 1);
        EXPECT_EQ(indice.PastasLidas(), 0);
    }
    {
        TIndiceXML outraRaiz(pasta.Path() + "outro/", arquivoIndice);
        EXPECT_EQ(LocalizaXMLPorNumero(outraRaiz, "*.xml", 2, arquivo), 0);
    }
    ASSERT_TRUE(WriteFileAtomic(arquivoIndice, "não é um banco SQLite\n"));
    TIndiceXML indice(raiz, arquivoIndice);
    EXPECT_EQ(Localiza(indice, "*.xml", 3, arquivo), 1);
    EXPECT_EQ(indice.PastasLidas(), 6);
}

}  // namespace
}  // namespace pdv
