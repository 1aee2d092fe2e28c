// Drill: a power cut right after the synchronisation's look for sales and
// events without their proof file. The look runs in a forked child against
// the SEFAZ simulator (a program of its own) on the station's real SQLite
// files and XML folders; the station's folder is then rebuilt from what the
// child's syncs had put on the disk (testsupport/cortedeenergia.h).
//
// What the look finished from SEFAZ (a stored document that lacked its
// protocol) is on the disk before anything counts it done; the look's
// cursors are written without forcing the disk, so the cut may take them
// back. The next look then goes over those rows again and finds each with
// its proof: SEFAZ is asked nothing, nothing is stored twice, and the
// cursors end at the last rows. A look over a new sale stored whole forces
// nothing to the disk at all.

#include "fiscal/issuing/tests/cancelamentodrill.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/cortedeenergia.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace pdv::testes {
namespace {

// Runs in the child: the cut armed at none of its syncs (they are only
// counted), the look run; never returns. Exit 0 when the look ended Ok.
[[noreturn]] void Olha(EstacaoCancelamento& e, testing::CorteDeEnergia& corte) {
    int codigo = 3;
    try {
        corte.Arma(0);
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        const Status s = TVerificacaoArquivos(eventos).ConcluiOperacoesEArquivosFaltantes();
        if (!s.ok())
            std::fprintf(stderr, "verificação: %s\n", s.text().c_str());
        codigo = s.ok() ? 0 : 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "verificação: %s\n", ex.what());
    }
    ::_exit(codigo);
}

// The look in a child, what the station holds now counted as on the disk
// before it: the child's end.
int OlhaNoFilho(EstacaoCancelamento& e, testing::CorteDeEnergia& corte) {
    e.Fecha();
    corte.MarcaDuravel();
    const pid_t pid = ::fork();
    if (pid == 0)
        Olha(e, corte);
    return Aguardar(pid);
}

std::int64_t Ate(EstacaoCancelamento& e, const char* nome) {
    TCursorVerificacao c;
    EXPECT_TRUE(e.Registro().Cursor(nome, c).ok());
    return c.ate;
}

TEST(VerificacaoCorteDrill, PowerCutAfterTheLookCostsOnlyAnotherLook) {
    testing::TempFolder imagens("corte-verificacao-imagens");
    testing::TempFolder logs("corte-verificacao-sefaz");
    const std::string registro = logs.Path() + "requisicoes.log";
    SefazPrograma sefaz;
    ASSERT_TRUE(sefaz.Iniciar(PDV_SEFAZ_SIM, {"--log", registro})) << sefaz.programa.Output();
    EstacaoCancelamento e(sefaz);
    ASSERT_EQ(e.retaguarda.Liga(e.b, "{PDV-CORTE-VERIFICACAO}"), "");
    testing::CorteDeEnergia corte(e.b.Pasta(), imagens.Path());

    // Three sales authorised, the second cancelled, all looked at once.
    for (int venda = 1; venda <= 3; ++venda)
        ASSERT_TRUE(e.NovaAutorizada(venda));
    {
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        TSQLCupom cupom;
        ASSERT_TRUE(eventos.CancelarNFCe(cupom, 2, kJustificativa, kAutorizador).ok());
        const Status s = TVerificacaoArquivos(eventos).ConcluiOperacoesEArquivosFaltantes();
        ASSERT_TRUE(s.ok()) << s;
    }
    const std::int64_t eventos = Ate(e, "eventos");
    ASSERT_EQ(Ate(e, "cupons"), 3);
    ASSERT_GT(eventos, 0);

    // A fourth sale whose stored document lacks SEFAZ's protocol, as a full
    // disk leaves it: the signed document alone.
    ASSERT_TRUE(e.NovaAutorizada(4));
    const std::string arquivo = e.b.ArquivoDaChave(e.b.Linha(4).chave);
    const std::string autorizado = LerArquivo(arquivo);
    const std::size_t inicio = autorizado.find("<NFe"), fim = autorizado.find("</NFe>");
    ASSERT_TRUE(inicio != std::string::npos && fim != std::string::npos) << autorizado;
    const std::size_t nProt = autorizado.find("<nProt>") + 7;
    const std::string protocoloVenda = autorizado.substr(nProt, autorizado.find("</nProt>") - nProt);
    ASSERT_TRUE(WriteFileAtomic(
        arquivo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + autorizado.substr(inicio, fim + 6 - inicio)));

    // The look finishes it from SEFAZ; the power fails right after.
    const int antes = RequisicoesSefaz(registro);
    ASSERT_EQ(OlhaNoFilho(e, corte), 0);
    EXPECT_GT(RequisicoesSefaz(registro), antes) << "the protocol asked of SEFAZ";
    std::string falha;
    ASSERT_TRUE(corte.Restaura(falha)) << falha;
    EXPECT_TRUE(Contem(LerArquivo(arquivo), "<protNFe")) << "the document finished is on the disk";
    EXPECT_LT(Ate(e, "cupons"), 4) << "the cursor, never forced, taken back by the cut";

    // The next look goes over the sale again: found with its proof.
    const int depois = RequisicoesSefaz(registro);
    {
        TEventosNFCe olhar(e.b.nfe, e.fontes);
        const Status s = TVerificacaoArquivos(olhar).ConcluiOperacoesEArquivosFaltantes();
        EXPECT_TRUE(s.ok()) << s;
    }
    EXPECT_EQ(RequisicoesSefaz(registro), depois) << "SEFAZ asked nothing";
    EXPECT_EQ(Ate(e, "cupons"), 4);
    EXPECT_EQ(Ate(e, "eventos"), eventos);
    const std::string protocolo =
        e.Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE cstat_fk = 135 AND chave_acesso_fk = '" +
                e.b.Linha(2).chave + "'");
    EXPECT_EQ(e.Documentos("-procEventoNFe.xml", "procEventoCancNFe_v1.00.xsd", "infEvento", protocolo).size(), 1u)
        << "one event file";
    EXPECT_EQ(e.Documentos(e.b.Linha(4).chave + "-nfe.xml", "procNFe_v4.00.xsd", "infNFe", protocoloVenda).size(), 1u)
        << "one authorised document of the sale, with SEFAZ's protocol";

    // A new sale stored whole: the look moves its cursor, and forces
    // nothing to the disk.
    ASSERT_TRUE(e.NovaAutorizada(5));
    ASSERT_EQ(OlhaNoFilho(e, corte), 0);
    EXPECT_EQ(corte.Sincronizacoes(), 0);
    EXPECT_EQ(Ate(e, "cupons"), 5);
}

}  // namespace
}  // namespace pdv::testes
