// The write journal at its edges, one row per case: whatever becomes of the
// journal (emptied, cut, garbage, a folder, a file that cannot be looked
// at) a document write still goes on and the look still finds the
// temporary file a stop left; the look's end keeps the folders written into
// during the look and those whose leftover could not be removed. Calls fail
// on demand: this program's stat of a chosen file (EACCES, which a test run
// as root would not see from permissions), its opendir of a chosen folder
// and its remove of the files of a chosen folder.
#include "platform/diariogravacoes.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "testsupport/gravacaointerrompida.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

namespace {

std::mutex g_falhasDiario;
std::string g_statRecusado;  // the file whose stat fails
std::string g_remocaoRecusada;  // the folder under which remove fails
std::string g_leituraRecusada;  // the folder whose opendir fails

template <typename F>
F Original(const char* nome) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nome));
}

}  // namespace

extern "C" {
int stat(const char* __restrict caminho, struct stat* __restrict st) noexcept {
    static const auto real = Original<int (*)(const char*, struct stat*)>("stat");
    {
        std::lock_guard<std::mutex> lock(g_falhasDiario);
        if (!g_statRecusado.empty() && g_statRecusado == caminho) {
            errno = EACCES;
            return -1;
        }
    }
    return real(caminho, st);
}
DIR* opendir(const char* caminho) {
    static const auto real = Original<DIR* (*)(const char*)>("opendir");
    {
        std::lock_guard<std::mutex> lock(g_falhasDiario);
        if (!g_leituraRecusada.empty() && g_leituraRecusada == caminho) {
            errno = EACCES;
            return nullptr;
        }
    }
    return real(caminho);
}
int remove(const char* caminho) noexcept {
    static const auto real = Original<int (*)(const char*)>("remove");
    {
        std::lock_guard<std::mutex> lock(g_falhasDiario);
        if (!g_remocaoRecusada.empty() && std::string_view(caminho).rfind(g_remocaoRecusada, 0) == 0) {
            errno = EBUSY;
            return -1;
        }
    }
    return real(caminho);
}
}

namespace pdv {
namespace {

namespace fs = std::filesystem;

// A tree of documents with two day folders, looked at once (its journal
// made, listing nothing).
struct Cena {
    testing::TempFolder pasta{"pdv-diario"};
    const std::string raiz = fs::canonical(pasta.Path()).string() + "/XML/";
    std::string Diario() const { return JournalFileOf(raiz); }
    std::string Hoje() const { return raiz + "hoje/"; }
    // A write in today's folder that a stop cuts short.
    void Interrompe() const { ASSERT_TRUE(testing::GravacaoInterrompida(Hoje() + "doc-nfe.xml")); }
    std::vector<std::string> Deixados() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(Hoje()))
            if (IsLeftoverTempName(e.path().filename().string(), ".xml"))
                r.push_back(e.path().string());
        return r;
    }
    // A file written in place, as a hand or another program writes it.
    static void NoLugar(const std::string& arquivo, const std::string& texto) {
        std::FILE* f = std::fopen(arquivo.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fwrite(texto.data(), 1, texto.size(), f), texto.size());
        std::fclose(f);
    }
    static void Recusa(std::string& qual, const std::string& caminho) {
        std::lock_guard<std::mutex> lock(g_falhasDiario);
        qual = caminho;
    }
    static void Limpa() {
        Recusa(g_statRecusado, "");
        Recusa(g_remocaoRecusada, "");
        Recusa(g_leituraRecusada, "");
    }
    ~Cena() { Limpa(); }
};

struct CasoDiario {
    const char* nome;
    // What happens before a document is written: a temporary file left in
    // today's folder, and what becomes of the journal.
    void (*antes)(Cena&);
    // After the document's write, before the look, when given.
    void (*depois)(Cena&);
    // Between the folders' reading and the look's end, when given.
    void (*durante)(Cena&);
    int olhares;  // the look that removes the temporary file (the faults last through the first)
    // Each said in one line of the log by then, beside the journal's path
    // when diario.
    std::vector<const char*> log;
    bool diario;
    void (*confere)(const Cena&);  // more to check at the end, when given
};

void PrintTo(const CasoDiario& caso, std::ostream* os) { *os << caso.nome; }

const CasoDiario kCasosDiario[] = {
    {"diario_esvaziado",
     [](Cena& c) {
         c.Interrompe();
         fs::resize_file(c.Diario(), 0);
     },
     nullptr,
     nullptr,
     1,
     {"está vazia: a pasta", "está vazia: gravada de novo"},
     true,
     nullptr},
    {"diario_cortado",
     [](Cena& c) {
         c.Interrompe();
         fs::resize_file(c.Diario(), fs::file_size(c.Diario()) - 3);
     },
     nullptr,
     nullptr,
     1,
     {"está cortada: a pasta", "está cortada: gravada de novo"},
     true,
     nullptr},
    {"diario_com_lixo",
     [](Cena& c) { c.Interrompe(); },
     [](Cena& c) { Cena::NoLugar(c.Diario(), "lixo\nmais/lixo\n"); },
     nullptr,
     1,
     {"tem conteúdo inválido: a pasta", "tem conteúdo inválido: gravada de novo"},
     true,
     nullptr},
    // Made by hand, with a file of someone's in it: moved aside whole,
    // never removed.
    {"diario_e_uma_pasta",
     [](Cena& c) {
         c.Interrompe();
         ASSERT_TRUE(fs::remove(c.Diario()));
         ASSERT_TRUE(ForceDirectories(c.Diario()));
         Cena::NoLugar(c.Diario() + "/notas.txt", "do técnico");
     },
     nullptr,
     nullptr,
     1,
     {"é uma pasta: a pasta", "é uma pasta: movida para "},
     true,
     [](const Cena& c) {
         EXPECT_EQ(ReadFileText(c.raiz + ".gravacoes-afastada/notas.txt").value_or(""), "do técnico");
     }},
    // Not "no journal": the write removes it, so that the look reads the
    // whole tree even once the journal can be looked at again.
    {"diario_que_nao_pode_ser_olhado",
     [](Cena& c) {
         Cena::Recusa(g_statRecusado, c.Diario());
         EXPECT_TRUE(WriteFileAtomic(c.Hoje() + "outro-nfe.xml", "<NFe/>"));
         c.Interrompe();
     },
     nullptr,
     nullptr,
     1,
     {"não pôde ser olhada (permissão negada): removida; a próxima verificação lê a pasta"},
     true,
     nullptr},
    // A write of this process in a folder the look read, after it read it:
    // its temporary file (left here by hand, as a stop would leave it) is
    // for the next look.
    {"pasta_gravada_durante_o_olhar",
     [](Cena& c) { ASSERT_TRUE(WriteFileAtomic(c.Hoje() + "doc-nfe.xml", "<NFe/>")); },
     nullptr,
     [](Cena& c) {
         ASSERT_TRUE(WriteFileAtomic(c.Hoje() + "doc-nfe.xml", "<NFe versao/>"));
         Cena::NoLugar(c.Hoje() + ".doc-nfe.xml.~pdvtmp~a1B2c3", "<NF");
     },
     2,
     {},
     false,
     nullptr},
    // The whole tree read with a folder above today's that cannot be read
    // for the moment: the walk goes on past it, and since what lies below
    // it is unknown, no journal is put in place; the next look reads the
    // whole tree again and finds the leftover.
    {"pasta_que_nao_pode_ser_lida",
     [](Cena& c) {
         c.Interrompe();
         fs::resize_file(c.Diario(), 0);
         Cena::Recusa(g_leituraRecusada, c.raiz);
     },
     nullptr,
     nullptr,
     2,
     {"está vazia: removida: a pasta "},
     true,
     nullptr},
    {"temporario_que_nao_sai",
     [](Cena& c) {
         c.Interrompe();
         Cena::Recusa(g_remocaoRecusada, c.Hoje());
     },
     nullptr,
     nullptr,
     2,
     {"Arquivo temporário de gravação interrompida não removido: "},
     false,
     nullptr},
};

class DiarioGravacoes : public ::testing::TestWithParam<CasoDiario> {};

TEST_P(DiarioGravacoes, NenhumaGravacaoParaENenhumaPastaSeEsconde) {
    const CasoDiario& caso = GetParam();
    Cena c;
    ASSERT_TRUE(ForceDirectories(c.raiz + "antiga") && ForceDirectories(c.Hoje()));
    ASSERT_EQ(RemoveLeftoverTempFilesUnder(c.raiz, ".xml"), 0);
    ASSERT_TRUE(FileExists(c.Diario()));
    testing::LogCapture log;
    caso.antes(c);
    ASSERT_FALSE(HasFatalFailure());
    // The documents are still written.
    EXPECT_TRUE(WriteFileAtomic(c.raiz + "antiga/doc-nfe.xml", "<NFe/>")) << MotivoFalhaSistema(errno);
    if (caso.depois)
        caso.depois(c);
    ASSERT_FALSE(HasFatalFailure());

    for (int olhar = 1; olhar <= caso.olhares; ++olhar) {
        SCOPED_TRACE("olhar " + std::to_string(olhar));
        if (olhar == 1 && caso.durante) {
            const std::vector<std::string> pastas = FoldersToLookUnder(c.raiz);
            std::vector<std::string> manter;
            RemoveLeftoverTempFilesIn(pastas, ".xml", nullptr, &manter);
            caso.durante(c);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_TRUE(EndLeftoverLook(c.raiz, pastas, manter));
        } else {
            RemoveLeftoverTempFilesUnder(c.raiz, ".xml");
        }
        Cena::Limpa();
        EXPECT_EQ(c.Deixados().empty(), olhar == caso.olhares) << log.Text();
    }
    for (const char* dito : caso.log) {
        bool achado = false;
        for (const std::string& linha : log.Lines())
            achado = achado || (linha.find(dito) != std::string::npos &&
                                (!caso.diario || linha.find(c.Diario()) != std::string::npos));
        EXPECT_TRUE(achado) << dito << "\n" << log.Text();
    }
    if (caso.confere)
        caso.confere(c);

    // A good journal in place: the next look reads only what is written
    // since, and finds what a stop leaves there.
    EXPECT_TRUE(FileExists(c.Diario()));
    c.Interrompe();
    bool inteira = true;
    EXPECT_EQ(FoldersToLookUnder(c.raiz, &inteira), std::vector<std::string>{c.Hoje()});
    EXPECT_FALSE(inteira);
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(c.raiz, ".xml"), 1);
}

INSTANTIATE_TEST_SUITE_P(Casos, DiarioGravacoes, ::testing::ValuesIn(kCasosDiario),
                         [](const ::testing::TestParamInfo<CasoDiario>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace pdv
