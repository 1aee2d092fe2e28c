// A disk that fills while SEFAZ holds the request: the issuing, the
// cancellation and the voiding SEFAZ answers cannot store the answer's
// file. None of them says "OK"; the answer waits in the record of the
// operations to finish, and the first synchronisation after space returns
// writes the file with SEFAZ's protocol. The disk fills by fault injection
// (testsupport/discocheio.h) the moment the SEFAZ simulator takes the
// request; the station's database stays writable.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "simulators/sefaz/sefazservico.h"
#include "store/cancelamentospendentes.h"
#include "testsupport/discocheio.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pdv::testes {
namespace {

constexpr const char* kDiscoCheio = "Disco cheio: libere espaço";

class DiscoCheioNaResposta : public ::testing::Test {
protected:
    void SetUp() override {
        b.nfe.SetDANFE(&danfce);
        fontes = b.FontesEventos();
        b.estacao.dataMovimento = DateTime::Now();
        b.estacao.dataAbertura = DateTime::Now();
        TRetagMotivoItem& m = b.motivos.motivos.Add();
        m.tipo = 2;
        m.codigo = 7;
        m.justif = "Cliente desistiu da compra";
    }
    void TearDown() override {
        disco.Libera();
        b.nfe.SetDANFE(nullptr);
    }

    // The service answers as it always does, but the station's document
    // folders are full from the moment it takes the request.
    void EncheNaRequisicao(const std::string& servico) {
        for (sim::SefazServicoDef def : sim::ServicosSefazRegistrados()) {
            if (def.servico != servico)
                continue;
            sim::SefazResponder responde = def.responder;
            def.responder = [this, responde](const sim::SefazChamada& c) {
                disco.Enche(b.PastaXML());
                disco.Enche(b.Pasta() + "Docs");
                return responde(c);
            };
            b.sefaz->RegistrarServico(def);
        }
    }
    // The record of the operations left to finish.
    TCancelamentosPendentes Registro() const {
        return TCancelamentosPendentes(ExtractFilePath(b.dm.conSQLite.Path()) + TCancelamentosPendentes::NomeArquivo);
    }
    std::vector<TRespostaPendente> Respostas() {
        std::vector<TRespostaPendente> r;
        EXPECT_TRUE(Registro().Respostas(r).ok());
        return r;
    }
    // The synchronisation's step that finishes what was left.
    Status Sincroniza() {
        TEventosNFCe eventos(b.nfe, fontes);
        return eventos.ConcluiCancelamentosPendentes();
    }
    // The files under the station's folder whose name ends in sufixo.
    std::vector<std::string> Arquivos(const std::string& sufixo) const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::recursive_directory_iterator(b.Pasta()))
            if (e.is_regular_file() && EndsWith(e.path().filename().string(), sufixo))
                r.push_back(e.path().string());
        return r;
    }
    std::string Texto(const std::string& sql) {
        SqlQuery q(b.dm.conSQLite, sql);
        return q.Step() ? q.AsText(0) : std::string();
    }

    testing::LogCapture log;
    BancadaEmissao b;
    DANFCeImpressos danfce;
    TFontesEventosNFCe fontes;
    testing::DiscoCheio disco;
};

TEST_F(DiscoCheioNaResposta, AuthorisedSaleIsPrintedButToldNotStoredUntilTheNextSync) {
    b.NovaVenda(1);
    EncheNaRequisicao("NfeAutorizacao");
    const Status s = b.Emitir(1);
    EXPECT_GT(testing::DiscoCheio::Recusadas(), 0);
    // Issued and printed with SEFAZ's protocol, but the cashier is told the
    // document is not stored yet, and why.
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_TRUE(s.aviso()) << s;
    EXPECT_NE(s.text(), "OK");
    EXPECT_TRUE(Contem(s.text(), kDiscoCheio)) << s;
    ASSERT_EQ(danfce.impressos.size(), 1u);
    const std::string nProt = danfce.impressos[0].nProt;
    EXPECT_FALSE(nProt.empty());
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.status, "V");
    const std::string arquivo = b.ArquivoDaChave(l.chave);
    ASSERT_FALSE(arquivo.empty());
    const std::string assinado = LerArquivo(arquivo);
    EXPECT_TRUE(Contem(assinado, "<Signature")) << "the signed document stays";
    EXPECT_FALSE(Contem(assinado, "<nProt>"));
    // Kept with SEFAZ's answer until the disk takes it.
    ASSERT_EQ(Respostas().size(), 1u);
    EXPECT_EQ(Respostas()[0].chave, l.chave);
    EXPECT_TRUE(Contem(Respostas()[0].conteudo, "<nProt>" + nProt + "</nProt>"));
    EXPECT_FALSE(Sincroniza().ok()) << "still full";
    EXPECT_EQ(Respostas().size(), 1u);

    disco.Libera();
    const Status sinc = Sincroniza();
    EXPECT_TRUE(sinc.ok()) << sinc << log.Text();
    const std::string xml = LerArquivo(arquivo);
    EXPECT_TRUE(Contem(xml, "<nfeProc")) << xml.substr(0, 200);
    EXPECT_TRUE(Contem(xml, "<nProt>" + nProt + "</nProt>"));
    std::string erro;
    EXPECT_TRUE(b.nfe.SSL().Validar(xml, kSchemas + "procNFe_v4.00.xsd", erro)) << erro;
    EXPECT_TRUE(Respostas().empty());
}

}  // namespace
}  // namespace pdv::testes
