// The NFC-e issuing of a sale, headless, against the SEFAZ simulator with a
// real SQLite file: an authorised sale and a sale issued in off-line
// contingency that the re-send mode later gets authorised unchanged.

#include "fiscal/issuing/emissaonfce.h"

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizados.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pdv::testes {
namespace {

// Fixture joining the issuing bench to a DANFC-e that records what it is asked to print, so the
// tests compare the sale's row, the stored XML, the log and the print-outs of one issuing. The log
// capture is declared first and so outlives the bench, and the recorder is detached in TearDown
// because it is destroyed before the bench that points to it.
class Emissao : public ::testing::Test {
protected:
    void SetUp() override { b.nfe.SetDANFE(&danfce); }
    void TearDown() override { b.nfe.SetDANFE(nullptr); }

    testing::LogCapture log;
    BancadaEmissao b;
    DANFCeImpressos danfce;
};

TEST_F(Emissao, AuthorisedSaleIsRecordedStoredAndPrinted) {
    b.NovaVenda(1);
    // The key's row before the send, then the sale's writes (the items'
    // order and total, the attempt, the registration, the key and status)
    // in one commit: all on the disk before the DANFC-e is printed.
    std::vector<std::size_t> impressosAoGravar;
    // Each COMMIT notes how many receipts were printed by then, so a 0 means that the commit came
    // before the print.
    b.dm.conSQLite.SetTrace([&](const std::string& sql) {
        if (StartsWith(sql, "COMMIT"))
            impressosAoGravar.push_back(danfce.impressos.size());
    });
    const Status s = b.Emitir(1);
    // The callback holds a reference to a local vector, so it is taken off before the test can
    // end.
    b.dm.conSQLite.SetTrace(nullptr);
    // Without this the next check would pass on an empty list, where zero equals zero.
    EXPECT_FALSE(impressosAoGravar.empty());
    // Every entry must be 0: {0, 0} passes, while {0, 1} means that something was committed after
    // the receipt was printed.
    EXPECT_EQ(std::count(impressosAoGravar.begin(), impressosAoGravar.end(), 0u),
              static_cast<std::ptrdiff_t>(impressosAoGravar.size()));
    ASSERT_TRUE(s.ok()) << s << "\n" << log.Text();
    EXPECT_EQ(s.text(), "OK");
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    EXPECT_EQ(doc.procNFe.cStat, 100);
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.tentativas, 1);
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_EQ(l.enviado, 0);  // no back office: the between-sales upload sends it
    EXPECT_EQ(l.chave, chave);
    EXPECT_EQ(l.status, "V");
    EXPECT_EQ(l.mensagem, "[100] Autorizado o uso da NF-e");
    const std::vector<std::string> arquivos = b.ArquivosXML();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_TRUE(EndsWith(arquivos[0], chave + "-nfe.xml")) << arquivos[0];
    const std::string xml = LerArquivo(b.PastaXML() + "/" + arquivos[0]);
    // nfeProc is the envelope that joins the signed document to its protocol; a document with no
    // answer from SEFAZ has none.
    EXPECT_TRUE(Contem(xml, "<nfeProc")) << xml.substr(0, 200);
    EXPECT_TRUE(Contem(xml, "<nProt>" + doc.procNFe.nProt + "</nProt>"));
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].nProt, doc.procNFe.nProt);
    EXPECT_EQ(b.impressora.gavetas, 1);
    EXPECT_EQ(b.comprovantes.chamadas, 1);
    EXPECT_EQ(b.emissao->CupomNuvem().chnfe, chave);
    for (const char* linha :
         {"[estado=10]", "[estado=20]", "[estado=30]", "[estado=200]", "[estado=210]", "[estado=290]", "[estado=300]",
          "[estado=900]", "cStat efetivo = 100", "Abrindo gaveta...", "Impressão térmica"})
        EXPECT_TRUE(Contem(log.Text(), linha)) << linha;
    EXPECT_FALSE(b.fiscal.EmitindoNFCe);
}

// The names to be removed share one form: a dot, a name ending in .xml, the mark ~pdvtmp~ and six
// characters. They are spread over the XML folder, a subfolder of it and the component's own save
// folder, so the removal has to reach all three.
TEST_F(Emissao, IssuingRemovesTheTemporaryFilesOfInterruptedWrites) {
    // Left by writes a stop cut short, beside files that only look alike
    // (copies a person made, names of the form without the mark).
    const std::string xml = b.PastaXML() + "/";
    const std::string docs = IncludeTrailingPathDelimiter(b.nfe.Configuracoes().Arquivos().PathSalvar());
    const std::vector<std::string> temporarios{
        xml + "12345678000199/.35240312345678000190650070000000011-nfe.xml.~pdvtmp~Ab12Cd",
        docs + ".1-env.xml.~pdvtmp~Xy34Zw", xml + ".nota.xml.~pdvtmp~000000"};
    // The .pdv.ini name carries the mark and six characters too, and stays because what precedes
    // the mark does not end in .xml.
    const std::vector<std::string> reais{xml + ".leia.txt",
                                         docs + "nota.xml",
                                         xml + ".nota.xml.abc",
                                         docs + ".pdv.ini.~pdvtmp~Ab12Cd",
                                         xml + "12345678000199/.35240312345678000190650070000000011-nfe.xml.backup",
                                         xml + "12345678000199/.35240312345678000190650070000000011-nfe.xml.copia1"};
    for (const std::vector<std::string>* lista : {&temporarios, &reais})
        for (const std::string& arquivo : *lista) {
            ASSERT_TRUE(ForceDirectories(ExtractFilePath(arquivo)));
            // The write is asserted because a file that was never created would later pass as
            // removed.
            ASSERT_TRUE(WriteFileAtomic(arquivo, "<x/>")) << arquivo;
        }
    b.NovaVenda(1);
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s;
    for (const std::string& arquivo : temporarios)
        EXPECT_FALSE(FileExists(arquivo)) << arquivo;
    for (const std::string& arquivo : reais)
        EXPECT_TRUE(FileExists(arquivo)) << arquivo;
    EXPECT_TRUE(Contem(log.Text(), "Arquivo temporário de gravação interrompida removido: " + temporarios[1]));
    // A file could survive and still be reported as removed, so the log is checked apart from the
    // disk.
    for (const std::string& arquivo : reais)
        EXPECT_FALSE(Contem(log.Text(), "Arquivo temporário de gravação interrompida removido: " + arquivo)) << arquivo;
}

TEST_F(Emissao, ContingencySaleIsPrintedOffLineAndLaterAuthorisedUnchanged) {
    b.retaguarda.Contingencia = true;
    b.NovaVenda(2);
    const Status s = b.Emitir(2);
    ASSERT_TRUE(s.ok()) << s << "\n" << log.Text();
    EXPECT_TRUE(b.sefaz->Requisicoes().empty());  // SEFAZ never contacted
    const TNFe& doc = b.nfe.NotasFiscais()[0].NFe();
    EXPECT_EQ(doc.ide.tpEmis, teOffLine);
    EXPECT_EQ(doc.ide.xJust, "Falha de Internet");
    EXPECT_FALSE(doc.ide.dhCont.IsZero());
    const std::string chave = b.nfe.NotasFiscais()[0].ObterChaveNumerica();
    // Position 35 of the 44-digit key holds the emission type, after state, year and month, CNPJ,
    // model, series and number; 9 is off-line contingency.
    EXPECT_EQ(chave.substr(34, 1), "9");
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_TRUE(danfce.impressos[0].nProt.empty());
    EXPECT_EQ(danfce.impressos[0].tpEmis, teOffLine);
    LinhaCupom l = b.Linha(2);
    // Nothing was sent, so no attempt is counted, yet the status is already V: the sale is
    // finished for the customer while sefaz stays 0 until the re-send.
    EXPECT_EQ(l.tentativas, 0);
    EXPECT_EQ(l.sefaz, 0);
    EXPECT_EQ(l.chave, chave);
    EXPECT_EQ(l.status, "V");
    const std::vector<std::string> arquivos = b.ArquivosXML();
    ASSERT_EQ(arquivos.size(), 1u);
    const std::string arquivo = b.PastaXML() + "/" + arquivos[0];
    const std::string assinado = LerArquivo(arquivo);
    EXPECT_FALSE(Contem(assinado, "<protNFe"));
    // Kept as a copy, since the second issuing works on the component's documents again and doc
    // refers to one of them.
    const std::string assinatura = doc.Signature.SignatureValue;
    for (const char* linha : {"[estado=100]", "[estado=200]", "[estado=210]", "[estado=300]", "[estado=900]"})
        EXPECT_TRUE(Contem(log.Text(), linha)) << linha;
    EXPECT_FALSE(Contem(log.Text(), "[estado=20]"));

    // SEFAZ is back: the between-sales upload sends the stored document.
    b.retaguarda.Contingencia = false;
    // The sale in memory is emptied, so the re-send has to work from the stored file.
    b.cupom = TSQLCupom();
    // Passing a file is what selects the re-send of a stored document instead of building a new
    // one.
    const Status r = b.Emitir(2, arquivo);
    ASSERT_TRUE(r.ok()) << r << "\n" << log.Text();
    const auto requisicoes = b.sefaz->Requisicoes();
    ASSERT_EQ(requisicoes.size(), 1u);
    // The signature covers a digest of the content, so the same SignatureValue in the request
    // shows that the document was not signed again.
    EXPECT_TRUE(Contem(requisicoes[0].documento, assinatura)) << "sent as it was signed";
    EXPECT_TRUE(Contem(requisicoes[0].documento, "<xJust>Falha de Internet</xJust>"));
    // Looked up in the simulator's own records by the key printed off line, which shows that SEFAZ
    // authorised that key and not a new one.
    auto nota = sim::Autorizados(*b.sefaz).Buscar(chave);
    ASSERT_TRUE(nota);
    l = b.Linha(2);
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_EQ(l.chave, chave);
    EXPECT_EQ(danfce.impressos.size(), 1u) << "printed when issued, not again";
    // The count covers both issuings: the drawer opened with the sale and not on the re-send.
    EXPECT_EQ(b.impressora.gavetas, 1);
    // The same path that held the bare signed document now carries the protocol, so the file was
    // completed in place.
    EXPECT_TRUE(Contem(LerArquivo(arquivo), "<nProt>" + nota->nProt + "</nProt>"));
}

}  // namespace
}  // namespace pdv::testes
