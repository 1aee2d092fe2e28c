// A disk that fills while SEFAZ holds the request: the issuing, the
// cancellation and the voiding SEFAZ answers cannot store the answer's
// file. None of them says "OK"; the answer waits in the record of the
// operations to finish, or, where the record is refused too, the station
// finishes from what it holds and what SEFAZ holds; the first
// synchronisation after space returns writes each file with SEFAZ's
// protocol. The disk fills by fault injection (testsupport/discocheio.h)
// the moment the SEFAZ simulator takes the request: the document folders
// alone, the folders and the record, or the whole store (the live database
// too).

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizados.h"
#include "store/operacoespendentes.h"
#include "testsupport/discocheio.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

namespace pdv::testes {
namespace {

constexpr const char* kDiscoCheio = "Disco cheio: libere espaço";
// A full disk's cause where the station writes the file itself later.
std::string SemTenteDeNovo(std::string motivo) {
    const std::string fim = " e tente de novo";
    EXPECT_TRUE(EndsWith(motivo, fim)) << motivo;
    return motivo.substr(0, motivo.size() - fim.size());
}

class DiscoCheioNaResposta : public ::testing::Test {
protected:
    void SetUp() override {
        b.nfe.SetDANFE(&danfce);
        fontes = b.FontesEventosDoDia();
    }
    void TearDown() override {
        disco.Libera();
        b.nfe.SetDANFE(nullptr);
    }

    // The service answers as it always does, but the station's document
    // folders are full from the moment it takes the request (or what
    // enche fills, at its next request only).
    void EncheNaRequisicao(const std::string& servico, std::function<void()> enche = nullptr, bool umaVez = false) {
        if (!enche)
            enche = [this] { EncheDocumentos(); };
        b.AoRequisitar(servico, [enche, umaVez, feito = std::make_shared<bool>(false)] {
            if (umaVez && *feito)
                return;
            *feito = true;
            enche();
        });
    }
    void EncheDocumentos() {
        disco.Enche(b.PastaXML());
        disco.Enche(b.Pasta() + "Docs");
    }
    // The record of the operations left to finish.
    TOperacoesPendentes Registro() const {
        return TOperacoesPendentes(ExtractFilePath(b.dm.conSQLite.Path()) + TOperacoesPendentes::NomeArquivo);
    }
    std::vector<TRespostaPendente> Respostas() {
        std::vector<TRespostaPendente> r;
        EXPECT_TRUE(Registro().Respostas(r).ok());
        return r;
    }
    // The synchronisation's step that finishes what was left.
    Status Sincroniza() {
        TEventosNFCe eventos(b.nfe, fontes);
        return TVerificacaoArquivos(eventos).ConcluiOperacoesEArquivosFaltantes();
    }
    std::vector<std::string> Arquivos(const std::string& sufixo) const { return b.Arquivos(sufixo); }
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

// With the answer kept in the record, and with the answer gone from it
// (SEFAZ is then asked again by key).
TEST_F(DiscoCheioNaResposta, AuthorisedSaleIsPrintedButToldNotStoredUntilTheNextSync) {
    EncheNaRequisicao("NfeAutorizacao");
    for (const bool respostaPerdida : {false, true}) {
        SCOPED_TRACE(respostaPerdida ? "answer gone" : "answer kept");
        const int venda = respostaPerdida ? 2 : 1;
        b.NovaVenda(venda);
        const Status s = b.Emitir(venda);
        EXPECT_GT(testing::DiscoCheio::Recusadas(), 0);
        // Issued and printed with SEFAZ's protocol, but the cashier is told
        // the document is not stored yet, and why.
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_TRUE(s.aviso()) << s;
        EXPECT_NE(s.text(), "OK");
        EXPECT_EQ(s.text(), Format("Cupom %d autorizado; não foi possível gravar o XML da NFC-e: ", venda) +
                                SemTenteDeNovo(MotivoFalhaSistema(ENOSPC)));
        ASSERT_EQ(danfce.impressos.size(), static_cast<std::size_t>(venda));
        const std::string nProt = danfce.impressos.back().nProt;
        EXPECT_FALSE(nProt.empty());
        const LinhaCupom l = b.Linha(venda);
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
        if (respostaPerdida) {
            SqlConnection registro;
            registro.SetPath(Registro().Arquivo());
            registro.Exec("UPDATE resposta_pendente SET conteudo = ''");
        }
        const Status sinc = Sincroniza();
        EXPECT_TRUE(sinc.ok()) << sinc << log.Text();
        const std::string xml = LerArquivo(arquivo);
        EXPECT_TRUE(Contem(xml, "<nfeProc")) << xml.substr(0, 200);
        EXPECT_TRUE(Contem(xml, "<nProt>" + nProt + "</nProt>"));
        std::string erro;
        EXPECT_TRUE(b.nfe.SSL().Validar(xml, kSchemas + "procNFe_v4.00.xsd", erro)) << erro;
        EXPECT_TRUE(Respostas().empty());
    }
}

// One short line for the till's status line: the cause and what to do, in
// Portuguese, no nested texts.
void ConfereMensagem(const Status& s) {
    EXPECT_NE(s.text(), "OK");
    EXPECT_TRUE(Contem(s.text(), kDiscoCheio)) << s;
    EXPECT_LE(s.text().size(), 200u) << s;
    EXPECT_FALSE(Contem(s.text(), "\n")) << s;
    EXPECT_FALSE(Contem(s.text(), "nem guardado")) << s;
    EXPECT_FALSE(Contem(s.text(), "RegistraResposta")) << s;
    EXPECT_EQ(s.text().find(kDiscoCheio), s.text().rfind(kDiscoCheio)) << "one cause: " << s;
}

// The disk fills as the sale's row is written as issued: either the
// database's log takes the commit, as a running station's log (grown by its
// earlier commits, written again from its start after each checkpoint)
// does, and the checkpoint after it cannot grow the database file; or the
// log takes nothing. On line, the document folders fill as SEFAZ authorises
// the sale (its answer's file refused, kept in the record). The cashier is
// told what the database then holds, read from it afresh: recorded, the
// sale is told authorised with its XML not stored yet, and printed; not
// recorded (on line or off line), it is told so, nothing is printed, and
// issuing it again finishes it, printed once with SEFAZ's protocol. A sale
// issued off line and sent later holds a row as issued already: only SEFAZ's
// mark under the key sent is its authorisation recorded, not a row without
// the mark, nor one that names another document of the sale.
TEST_F(DiscoCheioNaResposta, AFailedCommitIsToldAsTheDatabaseHoldsTheSale) {
    const std::string banco = b.dm.conSQLite.Path();
    const struct {
        const char* caso;
        bool contingencia;  // issued off line: nothing goes to SEFAZ
        bool logCheio;  // the log refused too: the commit itself fails
        bool registrada;  // the database then holds the sale as this issuing wrote it
        const char* dito;  // what the cashier is told first, %d the sale
        // Issued off line first, its stored file then sent: its row as that
        // left it, then changed by this (%d the sale).
        const char* reenvio = nullptr;
    } casos[] = {
        {"authorised, at the checkpoint after the commit", false, false, true,
         "Cupom %d autorizado; não foi possível gravar o XML da NFC-e: "},
        {"authorised, at the commit", false, true, false, "ERRO: venda não gravada na estação: "},
        {"off line, at the commit", true, true, false, "ERRO: venda não gravada na estação: "},
        {"sent later, at the commit", false, true, false, "ERRO: venda não gravada na estação: ", ""},
        {"sent later, its row naming another document, at the commit", false, true, false,
         "ERRO: venda não gravada na estação: ",
         "UPDATE pdv_cupom_fiscal SET sefaz = 1, chave_acesso_fk = '35260111222333000181650010000099991000099990' "
         "WHERE num_cupom = %d"},
    };
    int venda = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        b.NovaVenda(++venda);
        std::string arquivo, chave;  // the stored file sent later, its key
        if (c.reenvio) {
            b.retaguarda.Contingencia = true;
            ASSERT_TRUE(b.Emitir(venda).ok());
            chave = b.Linha(venda).chave;
            arquivo = b.ArquivoDaChave(chave);
            ASSERT_FALSE(arquivo.empty());
            if (*c.reenvio)
                b.dm.conSQLite.Exec(Format(c.reenvio, venda));
        }
        b.retaguarda.Contingencia = c.contingencia;
        if (!c.contingencia)
            EncheNaRequisicao(
                "NfeAutorizacao", [this] { EncheDocumentos(); }, true);
        // The database's part fills as the sale's row is written as issued.
        const bool logCheio = c.logCheio;
        b.dm.conSQLite.SetTrace([&, logCheio](const std::string& sql) {
            if (Contem(sql, "UPDATE pdv_cupom_fiscal SET") && Contem(sql, "status = ?"))
                disco.EncheArquivo(banco, logCheio);
        });
        const std::size_t impressos = danfce.impressos.size();
        const Status s = b.Emitir(venda, arquivo);
        disco.Libera();
        b.dm.conSQLite.SetTrace(nullptr);
        b.retaguarda.Contingencia = false;
        // What the database holds, read as a restart reads it.
        b.dm.conSQLite.Close();
        const LinhaCupom l = b.Linha(venda);
        ASSERT_EQ(l.status == "V" && l.sefaz == (c.contingencia ? 0 : 1) && (chave.empty() || l.chave == chave),
                  c.registrada)
            << l.status << " " << l.sefaz << " " << l.chave << " " << s << log.Text();
        ConfereMensagem(s);
        EXPECT_EQ(s.text().rfind(Format(c.dito, venda) + kDiscoCheio, 0), 0u) << s;
        EXPECT_EQ(s.ok(), c.registrada) << s;
        EXPECT_EQ(s.aviso(), c.registrada) << s;
        // Authorised, the station stores the file itself later: trying
        // again is the cashier's only for a sale not recorded.
        EXPECT_EQ(Contem(s.text(), "tente de novo"), !c.registrada) << s;
        if (c.registrada) {
            ASSERT_EQ(danfce.impressos.size(), impressos + 1);
            EXPECT_EQ(danfce.impressos.back().chave, l.chave);
            if (c.contingencia)
                EXPECT_EQ(danfce.impressos.back().tpEmis, teOffLine);
            else
                EXPECT_EQ(danfce.impressos.back().nProt, sim::Autorizados(*b.sefaz).Buscar(l.chave)->nProt);
        } else {
            EXPECT_EQ(danfce.impressos.size(), impressos);
            // The restart road: issued again (sent again), the sale is
            // finished with SEFAZ's protocol, printed once (a sale sent later
            // was printed as it was issued off line).
            const Status denovo = b.Emitir(venda, arquivo);
            EXPECT_TRUE(denovo.ok()) << denovo << log.Text();
            const LinhaCupom depois = b.Linha(venda);
            EXPECT_EQ(depois.status, "V");
            EXPECT_EQ(depois.sefaz, 1);
            if (c.reenvio) {
                EXPECT_EQ(depois.chave, chave);
                EXPECT_EQ(danfce.impressos.size(), impressos);
            } else {
                ASSERT_EQ(danfce.impressos.size(), impressos + 1);
                EXPECT_EQ(danfce.impressos.back().nProt, sim::Autorizados(*b.sefaz).Buscar(depois.chave)->nProt);
            }
        }
    }
}

TEST_F(DiscoCheioNaResposta, CancellationAndVoidingAreToldNotStoredUntilTheNextSync) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok());
    const std::string chave = b.Linha(1).chave;
    b.NovaVenda(2);
    EncheNaRequisicao("RecepcaoEvento");
    EncheNaRequisicao("NfeInutilizacao");
    TEventosNFCe eventos(b.nfe, fontes);
    std::vector<TCancelamentoPendente> pendentes;
    TSQLCupom cupom;
    const Status cancelado = eventos.CancelarNFCe(cupom, 1, 2007, 99);
    disco.Libera();  // until SEFAZ takes the voiding
    TSQLCupom segundo;
    ASSERT_TRUE(segundo.CarregaCupom(b.dm.Comandos, 2).ok());
    const Status inutilizado = eventos.InutilizarNFCe(segundo, 2007, 99);
    disco.Libera();
    // SEFAZ holds both; the cashier is told their files are not stored yet,
    // in the words of any such file the disk did not take.
    for (const Status& s : {cancelado, inutilizado}) {
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_TRUE(s.aviso()) << s;
    }
    EXPECT_EQ(cancelado.text(), "Cancelamento registrado na SEFAZ; não foi possível gravar o XML do cancelamento: " +
                                    SemTenteDeNovo(MotivoFalhaSistema(ENOSPC)));
    EXPECT_EQ(inutilizado.text(), "Inutilização registrada na SEFAZ; não foi possível gravar o XML da inutilização: " +
                                      SemTenteDeNovo(MotivoFalhaSistema(ENOSPC)));
    EXPECT_EQ(b.Linha(1).status, "X");
    EXPECT_EQ(Texto("SELECT count(*) FROM pdv_cupom_evento WHERE cstat_fk IN (135, 102)"), "2");
    EXPECT_TRUE(Arquivos("-procEventoNFe.xml").empty());
    EXPECT_TRUE(Arquivos("-procInutNFe.xml").empty());
    ASSERT_EQ(Respostas().size(), 2u);
    EXPECT_TRUE(Registro().Cancelamentos(pendentes).ok());
    EXPECT_TRUE(pendentes.empty()) << "the cancellation itself is over";

    const Status sinc = Sincroniza();
    EXPECT_TRUE(sinc.ok()) << sinc;
    EXPECT_TRUE(Respostas().empty());
    const std::vector<std::string> evento = Arquivos("-procEventoNFe.xml");
    ASSERT_EQ(evento.size(), 1u);
    const std::string xmlEvento = LerArquivo(evento[0]);
    std::string erro;
    EXPECT_TRUE(b.nfe.SSL().Validar(xmlEvento, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro;
    EXPECT_TRUE(Contem(
        xmlEvento, "<nProt>" + Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE cstat_fk = 135") + "</nProt>"));
    EXPECT_TRUE(Contem(xmlEvento, chave));
    const std::vector<std::string> inutilizacao = Arquivos("-procInutNFe.xml");
    ASSERT_EQ(inutilizacao.size(), 1u);
    const std::string xmlInut = LerArquivo(inutilizacao[0]);
    EXPECT_TRUE(b.nfe.SSL().Validar(xmlInut, kSchemas + "procInutNFe_v4.00.xsd", erro)) << erro;
    EXPECT_TRUE(Contem(
        xmlInut, "<nProt>" + Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE cstat_fk = 102") + "</nProt>"));
}

// The disk fills after SEFAZ registered a cancellation or a voiding and its
// proof was stored: at the database's log write of its row, or of the
// sale's mark. The cashier is told what the database then holds, read from
// it afresh: SEFAZ's registration, and that the station does not hold it
// all yet. One synchronisation after space returns ends each with its row,
// its mark and its file.
TEST_F(DiscoCheioNaResposta, ARegisteredCancellationOrVoidingIsToldAsTheDatabaseHoldsIt) {
    const std::string banco = b.dm.conSQLite.Path();
    const struct {
        const char* caso;
        bool inutilizacao;
        const char* quando;  // the disk fills as the statement naming it starts
        bool linha;  // the event row the database then holds
    } casos[] = {
        {"cancellation, at its event row", false, "INTO pdv_cupom_evento", false},
        {"cancellation, at the sale's mark", false, "UPDATE pdv_cupom_fiscal SET", true},
        {"voiding, at its row", true, "INTO pdv_cupom_evento", false},
    };
    int venda = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        b.NovaVenda(++venda);
        if (!c.inutilizacao)
            ASSERT_TRUE(b.Emitir(venda).ok());
        TEventosNFCe eventos(b.nfe, fontes);
        const std::string chave =
            c.inutilizacao ? eventos.ChaveInutilizacao(venda, b.estacao.dataMovimento) : b.Linha(venda).chave;
        const std::string quando = c.quando;
        b.dm.conSQLite.SetTrace([&, quando](const std::string& sql) {
            if (Contem(sql, quando))
                disco.EncheArquivo(banco);
        });
        TSQLCupom cupom;
        Status s;
        if (c.inutilizacao) {
            ASSERT_TRUE(cupom.CarregaCupom(b.dm.Comandos, venda).ok());
            s = eventos.InutilizarNFCe(cupom, 2007, 99);
        } else {
            s = eventos.CancelarNFCe(cupom, venda, 2007, 99);
        }
        disco.Libera();
        b.dm.conSQLite.SetTrace(nullptr);
        EXPECT_GT(testing::DiscoCheio::Recusadas(), 0);
        // What the database holds, read as a restart reads it.
        b.dm.conSQLite.Close();
        const std::string linhas = "SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'";
        EXPECT_EQ(Texto(linhas), c.linha ? "1" : "0");
        if (!c.inutilizacao)
            EXPECT_EQ(b.Linha(venda).status, "V");
        const std::string dito = c.inutilizacao ? "Inutilização registrada na SEFAZ, mas não gravada na estação: "
                                                : "Cancelamento registrado na SEFAZ, mas não gravado na estação: ";
        EXPECT_FALSE(s.ok()) << s;
        EXPECT_EQ(s.text().rfind(dito + kDiscoCheio, 0), 0u) << s;
        ConfereMensagem(s);
        // The proof was stored before the disk filled.
        EXPECT_EQ(
            Arquivos(c.inutilizacao ? Format("%.9d%.9d-procInutNFe.xml", venda, venda) : chave + "01-procEventoNFe.xml")
                .size(),
            1u);

        const Status sinc = Sincroniza();
        EXPECT_TRUE(sinc.ok()) << sinc << log.Text();
        EXPECT_EQ(Texto(linhas), "1");
        if (!c.inutilizacao)
            EXPECT_EQ(b.Linha(venda).status, "X");
        std::vector<TCancelamentoPendente> cancelamentos;
        std::vector<TInutilizacaoPendente> inutilizacoes;
        ASSERT_TRUE(Registro().Cancelamentos(cancelamentos).ok());
        ASSERT_TRUE(Registro().Inutilizacoes(inutilizacoes).ok());
        EXPECT_TRUE(cancelamentos.empty());
        EXPECT_TRUE(inutilizacoes.empty());
    }
}

// The record of the operations to finish refused too (the document folders
// and the record full, or the whole store: the live database as well): an
// issuing, a cancellation and a voiding whose answer arrives then. None
// says "OK"; after space returns, ONE synchronisation writes each file with
// SEFAZ's protocol, valid against its schema, and the station ends holding
// the voiding; a second one asks SEFAZ nothing.
TEST_F(DiscoCheioNaResposta, RecordRefusedTooOneSyncWritesEveryFileFromSefaz) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok());
    const std::string cancelada = b.Linha(1).chave;
    b.NovaVenda(2);
    b.NovaVenda(3);
    for (const bool lojaInteira : {false, true}) {
        SCOPED_TRACE(lojaInteira ? "whole store full" : "document folders and record full");
        const auto Enche = [&] {
            if (lojaInteira) {
                disco.Enche(b.Pasta());
            } else {
                EncheDocumentos();
                disco.EncheArquivo(Registro().Arquivo());
            }
        };
        if (lojaInteira) {
            b.NovaVenda(11);
            ASSERT_TRUE(b.Emitir(11).ok());
            b.NovaVenda(12);
            b.NovaVenda(13);
        }
        const int vendaCancelada = lojaInteira ? 11 : 1, vendaInutilizada = lojaInteira ? 12 : 2,
                  vendaEmitida = lojaInteira ? 13 : 3;
        const std::string chaveCancelada = lojaInteira ? b.Linha(11).chave : cancelada;

        TEventosNFCe eventos(b.nfe, fontes);
        EncheNaRequisicao("RecepcaoEvento", Enche, true);
        TSQLCupom cupom;
        const Status cancelado = eventos.CancelarNFCe(cupom, vendaCancelada, 2007, 99);
        disco.Libera();
        EncheNaRequisicao("NfeInutilizacao", Enche, true);
        TSQLCupom segundo;
        ASSERT_TRUE(segundo.CarregaCupom(b.dm.Comandos, vendaInutilizada).ok());
        const Status inutilizado = eventos.InutilizarNFCe(segundo, 2007, 99);
        disco.Libera();
        EncheNaRequisicao("NfeAutorizacao", Enche, true);
        const std::size_t impressos = danfce.impressos.size();
        const Status emitido = b.Emitir(vendaEmitida);
        disco.Libera();
        for (const Status& s : {cancelado, inutilizado, emitido}) {
            SCOPED_TRACE(s.text());
            ConfereMensagem(s);
            EXPECT_TRUE(!s.ok() || s.aviso()) << s;
        }
        // With the live database writable, the sale is issued and printed
        // with SEFAZ's protocol; with the store full, it is not recorded.
        EXPECT_EQ(emitido.ok(), !lojaInteira) << emitido;
        EXPECT_EQ(danfce.impressos.size(), impressos + (lojaInteira ? 0 : 1));

        const std::size_t antes = b.sefaz->Requisicoes().size();
        const Status sinc = Sincroniza();
        EXPECT_TRUE(sinc.ok()) << sinc << log.Text();
        // The authorised document: SEFAZ's protocol, the procNFe schema.
        const std::string chaveEmitida = b.Linha(vendaEmitida).chave;
        ASSERT_EQ(chaveEmitida.size(), 44u);
        const auto autorizada = sim::Autorizados(*b.sefaz).Buscar(chaveEmitida);
        ASSERT_TRUE(autorizada);
        const std::string xml = LerArquivo(b.ArquivoDaChave(chaveEmitida));
        EXPECT_TRUE(Contem(xml, "<nProt>" + autorizada->nProt + "</nProt>")) << xml.substr(0, 300);
        std::string erro;
        EXPECT_TRUE(b.nfe.SSL().Validar(xml, kSchemas + "procNFe_v4.00.xsd", erro)) << erro;
        // The cancellation: its row, the sale cancelled, its event file.
        EXPECT_EQ(b.Linha(vendaCancelada).status, "X");
        const std::string protocoloCancelamento =
            Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE cstat_fk = 135 AND chave_acesso_fk = '" +
                  chaveCancelada + "'");
        ASSERT_FALSE(protocoloCancelamento.empty());
        std::string xmlEvento;
        for (const std::string& arquivo : Arquivos("-procEventoNFe.xml"))
            if (Contem(arquivo, chaveCancelada))
                xmlEvento = LerArquivo(arquivo);
        ASSERT_FALSE(xmlEvento.empty()) << log.Text();
        EXPECT_TRUE(Contem(xmlEvento, "<nProt>" + protocoloCancelamento + "</nProt>"));
        EXPECT_TRUE(b.nfe.SSL().Validar(xmlEvento, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro;
        // The voiding: the station holds its row and its file, with the
        // first protocol SEFAZ gave.
        const std::string chaveInut = eventos.ChaveInutilizacao(vendaInutilizada, b.estacao.dataMovimento);
        const std::string protocoloInut =
            Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE cstat_fk IN (102, 563) AND chave_acesso_fk = '" +
                  chaveInut + "'");
        ASSERT_FALSE(protocoloInut.empty()) << log.Text();
        const std::vector<std::string> inutilizacao =
            Arquivos(Format("%.9d%.9d-procInutNFe.xml", vendaInutilizada, vendaInutilizada));
        ASSERT_EQ(inutilizacao.size(), 1u);
        const std::string xmlInut = LerArquivo(inutilizacao[0]);
        EXPECT_TRUE(Contem(xmlInut, "<nProt>" + protocoloInut + "</nProt>"));
        EXPECT_TRUE(b.nfe.SSL().Validar(xmlInut, kSchemas + "procInutNFe_v4.00.xsd", erro)) << erro;
        TSQLCupom terceiro;
        ASSERT_TRUE(terceiro.CarregaCupom(b.dm.Comandos, vendaInutilizada).ok());
        const std::size_t requisicoes = b.sefaz->Requisicoes().size();
        EXPECT_TRUE(eventos.InutilizarNFCe(terceiro, 2007, 99).ok());
        EXPECT_EQ(std::to_string(terceiro.protocolo_evento), protocoloInut);
        EXPECT_EQ(b.sefaz->Requisicoes().size(), requisicoes) << "held: answered by the station";
        EXPECT_TRUE(Respostas().empty());
        std::vector<TInutilizacaoPendente> inutilizacoes;
        ASSERT_TRUE(Registro().Inutilizacoes(inutilizacoes).ok());
        EXPECT_TRUE(inutilizacoes.empty());
        // Finished once: the next synchronisation asks SEFAZ nothing.
        EXPECT_GT(requisicoes, antes);
        EXPECT_TRUE(Sincroniza().ok());
        EXPECT_EQ(b.sefaz->Requisicoes().size(), requisicoes) << log.Text();
    }
}

// A full disk is told in Portuguese, with what to do, by the file layer and
// by SQLite alike; other failed writes name their reason.
TEST(DiscoCheioMensagem, FilesAndSqliteSayTheDiskIsFull) {
    testing::TempFolder pasta("disco-cheio");
    SqlConnection con;
    con.SetPath(pasta.Path() + "loja.db3");
    con.Exec("CREATE TABLE t (x BLOB)");
    testing::DiscoCheio disco;
    disco.Enche(pasta.Path());

    std::string sql;
    try {
        con.Exec("INSERT INTO t VALUES (randomblob(200000))");
    } catch (const SqlError& e) {
        sql = e.what();
    }
    EXPECT_EQ(sql.rfind(kDiscoCheio, 0), 0u) << sql;
    EXPECT_FALSE(Contem(sql, "database or disk is full")) << sql;
    TCancelamentoPendente c;
    c.chave = std::string(44, '1');
    const Status registro =
        TOperacoesPendentes(pasta.Path() + TOperacoesPendentes::NomeArquivo).RegistraCancelamento(c);
    EXPECT_FALSE(registro.ok());
    EXPECT_TRUE(Contem(registro.text(), kDiscoCheio)) << registro;

    EXPECT_FALSE(WriteFileAtomic(pasta.Path() + "nota-nfe.xml", "<a/>"));
    EXPECT_EQ(MotivoFalhaSistema(errno).rfind(kDiscoCheio, 0), 0u);
    // The fiscal component names the kind of file and the cause, short
    // enough for the till's status line; its path goes to the log.
    const std::string chave = "35260111222333000181650010000000071000000070";
    const struct {
        std::string nome;
        const char* tipo;
    } arquivos[] = {
        {chave + "-nfe.xml", "XML da NFC-e"},
        {"110111" + chave + "01-procEventoNFe.xml", "XML do cancelamento"},
        {"35261122233300018165001000000007000000007-procInutNFe.xml", "XML da inutilização"},
    };
    TVIRiNFe nfe;
    for (const auto& a : arquivos) {
        testing::LogCapture log;
        const std::string arquivo = pasta.Path() + "XML/" + a.nome;
        std::string componente;
        try {
            nfe.GravarArquivoXML(arquivo, "<a/>");
        } catch (const std::exception& e) {
            componente = LinhaDoOperador(e.what());
        }
        EXPECT_EQ(componente, std::string("Não foi possível gravar o ") + a.tipo + ": " + MotivoFalhaSistema(ENOSPC));
        EXPECT_FALSE(Contem(componente, pasta.Path())) << componente;
        EXPECT_TRUE(Contem(log.Text(), arquivo)) << log.Text();
    }
    disco.Libera();

    const struct {
        int erro;
        const char* texto;
    } motivos[] = {
        {EDQUOT, "Disco cheio (cota do usuário esgotada): libere espaço"},
        {EACCES, "permissão negada"},
        {EROFS, "disco somente para leitura"},
        {EIO, "erro de leitura ou gravação no disco"},
    };
    for (const auto& m : motivos)
        EXPECT_EQ(MotivoFalhaSistema(m.erro).rfind(m.texto, 0), 0u) << MotivoFalhaSistema(m.erro);
}

}  // namespace
}  // namespace pdv::testes
