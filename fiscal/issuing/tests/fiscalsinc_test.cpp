// The fiscal component as the synchronisation reaches it: a stored document
// loaded, re-keyed, signed and saved over its file, and its situation at the
// SEFAZ simulator, whatever the code of the answer.
#include "fiscal/issuing/fiscalsinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "fiscal/issuing/tests/emissaoteste.h"
#include "platform/fileutils.h"
#include "platform/sqlquery.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/loopback.h"

namespace pdv::testes {
namespace {

class FiscalSinc : public ::testing::Test {
protected:
    void SetUp() override {
        b.nfe.SetDANFE(&danfce);
        fontes.estacao = &estacao;
    }
    void TearDown() override { b.nfe.SetDANFE(nullptr); }

    // A sale authorised by the simulator; its key.
    std::string Autorizada(int num) {
        b.NovaVenda(num);
        const Status s = b.Emitir(num);
        EXPECT_TRUE(s.ok()) << s.text();
        return b.Linha(num).chave;
    }

    BancadaEmissao b;
    DANFCeImpressos danfce;
    TEstacaoFixa estacao;
    TFontesEventosNFCe fontes;
    TEventosNFCe eventos{b.nfe, fontes};
    TSQLCupom registro;
    TFiscalSincNFCe fiscal{b.nfe, eventos, registro, b.dm};
};

TEST_F(FiscalSinc, DocumentoGuardadoConsultadoComODigestConferido) {
    const std::string chave = Autorizada(1);
    const std::string arquivo = b.ArquivoDaChave(chave);
    ASSERT_FALSE(arquivo.empty());
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    EXPECT_EQ(b.nfe.NotasFiscais().Count(), 1);
    EXPECT_EQ(fiscal.ChaveDocumento(), chave);
    EXPECT_EQ(fiscal.VersaoDocumento(), 4.0);
    EXPECT_EQ(fiscal.PathNFe(), b.PastaXML());

    TConsultaSefaz resposta;
    ASSERT_TRUE(fiscal.Consultar(resposta));
    EXPECT_EQ(resposta.cStat, 100);
    EXPECT_FALSE(resposta.digestDifere);  // the stored file is SEFAZ's document
    EXPECT_FALSE(resposta.nProt.empty());
    EXPECT_EQ(resposta.versao, "4.00");
    EXPECT_NE(resposta.xml.find("<cStat>100</cStat>"), std::string::npos) << resposta.xml;
    // The sales issued afterwards keep the check of their answers.
    EXPECT_TRUE(b.nfe.Configuracoes().Geral().ValidarDigest);
}

// The stored file signed again under the same key with other contents (as a
// re-signing after a lost answer does): SEFAZ holds the key with the first
// document's digest, so the file is not the authorised one; the query says so
// and leaves the file as it was, without SEFAZ's protocol.
TEST_F(FiscalSinc, DigestDiferenteDoDaSefazNaoRecebeOProtocolo) {
    const std::string chave = Autorizada(1);
    const std::string arquivo = b.ArquivoDaChave(chave);
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    b.nfe.NotasFiscais()[0].NFe().infAdic.infCpl = "Documento assinado de novo";
    fiscal.Assinar();
    fiscal.GerarXML();
    ASSERT_TRUE(fiscal.GravarXML());
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    ASSERT_EQ(fiscal.ChaveDocumento(), chave);
    const std::string antes = ReadFileText(arquivo).value();

    TConsultaSefaz resposta;
    ASSERT_TRUE(fiscal.Consultar(resposta));
    EXPECT_EQ(resposta.cStat, 100);
    EXPECT_TRUE(resposta.digestDifere);
    EXPECT_EQ(ReadFileText(arquivo).value(), antes);
}

// A sale the query finds cancelled at SEFAZ while the station lost the
// cancellation: its event row, its procEventoNFe and the 'C' come from
// SEFAZ's own event.
TEST_F(FiscalSinc, CancelamentoEncontradoNaConsultaArmazenado) {
    b.dm.conSQLite.Exec(testing::DDLEventos());
    fontes.dm = &b.dm;
    fontes.listas = &b.listas;
    fontes.emitente = &b.emitente;
    estacao.numPdv = 7;
    const std::string chave = Autorizada(1);
    TSQLCupom cupom;
    ASSERT_TRUE(eventos.CancelarNFCe(cupom, 1, 2007, 99).ok());
    b.dm.conSQLite.Exec("DELETE FROM pdv_cupom_evento");
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 1");
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(b.Pasta()))
        if (e.path().string().find("-procEventoNFe.xml") != std::string::npos)
            fs::remove(e.path());

    ASSERT_TRUE(fiscal.CarregarArquivoXML(b.ArquivoDaChave(chave)));
    TConsultaSefaz resposta;
    ASSERT_TRUE(fiscal.Consultar(resposta));
    EXPECT_EQ(resposta.cStat, 101);
    const Status s = fiscal.ArmazenaCancelamento(1);
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_EQ(b.Linha(1).status, "X");
    SqlQuery q(b.dm.conSQLite, "SELECT count(*), max(cstat_fk), max(num_protocolo) FROM pdv_cupom_evento");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.AsInt64(0), 1);
    EXPECT_EQ(q.AsInt64(1), 135);
    EXPECT_EQ(std::to_string(q.AsInt64(2)), resposta.nProt);
    int arquivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(b.Pasta()))
        arquivos += e.path().string().find(chave + "01-procEventoNFe.xml") != std::string::npos;
    EXPECT_EQ(arquivos, 1);
}

TEST_F(FiscalSinc, DocumentoRechaveadoGravadoNoMesmoArquivoEDesconhecidoDaSefaz) {
    const std::string chave = Autorizada(1);
    const std::string arquivo = b.ArquivoDaChave(chave);
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    fiscal.DefineCodigo(12345678, true);
    fiscal.Assinar();
    const std::string xml = fiscal.GerarXML();
    EXPECT_NE(xml.find("<cNF>12345678</cNF>"), std::string::npos);
    EXPECT_NE(xml.find("<tpEmis>9</tpEmis>"), std::string::npos);
    EXPECT_NE(fiscal.QRCode().find(fiscal.ChaveDocumento()), std::string::npos) << fiscal.QRCode();
    ASSERT_TRUE(fiscal.GravarXML());

    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    const std::string nova = fiscal.ChaveDocumento();
    EXPECT_NE(nova, chave);
    EXPECT_EQ(nova.substr(34, 1), "9");
    EXPECT_EQ(nova.substr(35, 8), "12345678");
    EXPECT_EQ(nova.substr(0, 34), chave.substr(0, 34));
    // Off line now, it carries what SEFAZ requires of an off-line document
    // (without them it is refused, 557) and passes the schema.
    const TIde& ide = b.nfe.NotasFiscais()[0].NFe().ide;
    EXPECT_EQ(ide.tpEmis, teOffLine);
    EXPECT_EQ(ide.xJust, "Falha de Internet");
    EXPECT_FALSE(ide.dhCont.IsZero());
    EXPECT_LE(ide.dhCont, ide.dEmi);
    const std::string gravado = LerArquivo(arquivo);
    EXPECT_NE(gravado.find("<dhCont>"), std::string::npos) << gravado;
    EXPECT_NE(gravado.find("<xJust>Falha de Internet</xJust>"), std::string::npos) << gravado;
    EXPECT_NO_THROW(b.nfe.NotasFiscais().Validar());
    // A key SEFAZ never saw is an answer (217), not a failed query.
    TConsultaSefaz resposta;
    ASSERT_TRUE(fiscal.Consultar(resposta));
    EXPECT_EQ(resposta.cStat, 217) << resposta.xMotivo;
}

// Re-keyed back to a normal emission, an off-line document sheds the
// contingency's fields (SEFAZ refuses them on a normal one) and still passes
// the schema.
TEST_F(FiscalSinc, DocumentoRechaveadoNormalSemCamposDeContingencia) {
    b.retaguarda.Contingencia = true;
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok());
    const std::string arquivo = b.ArquivoDaChave(b.Linha(1).chave);
    ASSERT_NE(LerArquivo(arquivo).find("<dhCont>"), std::string::npos);
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    fiscal.DefineCodigo(12345678, false);
    fiscal.Assinar();
    fiscal.GerarXML();
    ASSERT_TRUE(fiscal.GravarXML());
    ASSERT_TRUE(fiscal.CarregarArquivoXML(arquivo));
    EXPECT_EQ(fiscal.ChaveDocumento().substr(34, 1), "1");
    const std::string gravado = LerArquivo(arquivo);
    EXPECT_EQ(gravado.find("<dhCont>"), std::string::npos) << gravado;
    EXPECT_EQ(gravado.find("<xJust>"), std::string::npos) << gravado;
    EXPECT_NO_THROW(b.nfe.NotasFiscais().Validar());
}

TEST_F(FiscalSinc, SemDocumentoOuSemSefazNaoHaResposta) {
    TConsultaSefaz resposta;
    EXPECT_FALSE(fiscal.CarregarArquivoXML(b.Pasta() + "nao-existe.xml"));
    EXPECT_EQ(fiscal.ChaveDocumento(), "");
    EXPECT_FALSE(fiscal.Consultar(resposta));
    EXPECT_FALSE(fiscal.GravarXML());

    const std::string chave = Autorizada(1);
    ASSERT_TRUE(fiscal.CarregarArquivoXML(b.ArquivoDaChave(chave)));
    const int porta = b.sefaz->Port();
    b.sefaz->Stop();
    const pdv::testing::RefusedLoopbackPort fora(porta);  // nobody else takes it
    EXPECT_FALSE(fiscal.Consultar(resposta));
    EXPECT_EQ(resposta.cStat, 0);
}

TEST_F(FiscalSinc, VersaoDoLeiauteEEtapasDoChamador) {
    const struct {
        double versao;
        bool ok;
        const char* texto;
    } casos[] = {{4.0, true, "4.00"}, {3.1, true, "3.10"}, {std::numeric_limits<double>::quiet_NaN(), false, ""}};
    for (const auto& c : casos) {
        std::string texto;
        EXPECT_EQ(fiscal.ConfiguraVersao(c.versao, texto), c.ok) << c.versao;
        EXPECT_EQ(texto, c.texto) << c.versao;
    }
    // The set-up and the issuing are the caller's: without them nothing is
    // taken for done.
    EXPECT_EQ(fiscal.InicializaNFCe().code(), Outcome::Failure);
    EXPECT_EQ(fiscal.EmitirNFCe("").code(), Outcome::Failure);
    fiscal.Inicializa = [] { return Status::Failure("Certificado vencido"); };
    EXPECT_EQ(fiscal.InicializaNFCe(), Status::Failure("Certificado vencido"));
    fiscal.Inicializa = [] { return Status::Ok("OK"); };
    EXPECT_TRUE(fiscal.InicializaNFCe().ok());
}

}  // namespace
}  // namespace pdv::testes
