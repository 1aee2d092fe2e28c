// Every road of the NFC-e issuing through SEFAZ answers scripted on the
// simulator (one step per authorisation request): the result, the sale row
// in the SQLite file, the files under XML/, the log lines and what was
// printed.

#include "fiscal/issuing/emissaonfce.h"
#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/localizaxml.h"
#include "fiscal/issuing/substituicaonfce.h"

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/roteiro.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace pdv::testes {
namespace {

class EmissaoBase : public ::testing::Test {
protected:
    void SetUp() override { b.nfe.SetDANFE(&danfce); }
    void TearDown() override { b.nfe.SetDANFE(nullptr); }

    std::string Chave() { return b.nfe.NotasFiscais().Count() ? b.nfe.NotasFiscais()[0].ObterChaveNumerica() : ""; }
    std::string ArquivoDaChave(const std::string& chave) { return b.ArquivoDaChave(chave); }
    void Roteiro(const std::vector<std::string>& passos) { ASSERT_TRUE(sim::Roteiro(*b.sefaz).Definir(passos)); }

    // The sale's document signed and stored by a run killed before it was
    // sent; its key.
    std::string AssinadaSemEnvio(int num) {
        b.NovaVenda(num);
        b.nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        EXPECT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, num).ok());
        EXPECT_TRUE(b.emissao->Gerador().GeraAssinaValidaNFCe([](const std::string&) {}, false).ok());
        const std::string assinada = Chave();
        b.nfe.NotasFiscais().Clear();
        return assinada;
    }

    // The sale's on-line document sent and authorised by SEFAZ, its answer
    // lost; the station stops there (its second send never leaves). The
    // key on the sale's row.
    std::string AutorizadaSemRespostaEParada(int num) {
        Roteiro({"perdida"});
        b.NovaVenda(num);
        b.memo.aoMostrar = [](const std::string& texto) {
            if (Contem(texto, "Enviando para a SEFAZ (2)"))
                throw std::runtime_error("estação parada");
        };
        const Status s = b.Emitir(num);
        b.memo.aoMostrar = nullptr;
        EXPECT_FALSE(s.ok());
        const std::string chave = b.Linha(num).chave;
        EXPECT_EQ(chave.size(), 44u);
        EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(chave)) << "SEFAZ authorised it";
        EXPECT_TRUE(danfce.impressos.empty());
        log.Clear();
        return chave;
    }

    testing::LogCapture log;
    BancadaEmissao b;
    DANFCeImpressos danfce;
};

// The key on the sale's row: the document's (the one sent names it before
// it leaves, whatever its end), or another SEFAZ named.
enum class Chave { Documento, Outra };

struct Cenario {
    const char* nome;
    std::vector<std::string> passos;
    bool semGancho;  // the component's errors raise instead of being logged
    int timeOutMs;  // 0: the bench's
    bool ok;
    const char* resultado;  // the result text starts with it
    int tentativas, sefaz;
    const char* status;
    Chave chave;
    int impressos;
    bool comProtocolo;  // the printed document and its XML file carry the protocol
    TpcnTipoEmissao tpEmis;
    int consultas;  // situation queries SEFAZ received
    std::vector<std::string> log;
};

void PrintTo(const Cenario& c, std::ostream* os) { *os << c.nome; }

class EmissaoCenarios : public EmissaoBase, public ::testing::WithParamInterface<Cenario> {};

// clang-format off
const Cenario kCenarios[] = {
    {"autorizada", {}, false, 0, true, "OK", 1, 1, "V", Chave::Documento, 1, true, teNormal, 0,
     {"cStat efetivo = 100", "[estado=30]", "[estado=210]", "Impressão térmica", "[estado=900]"}},
    {"fora_de_prazo_150", {"150"}, false, 0, true, "OK", 1, 1, "V", Chave::Documento, 1, true, teNormal, 0,
     {"cStat efetivo = 150", "chave_efetiva = "}},
    {"conexao_cortada_e_duplicidade_204", {"cortar", "100"}, false, 0, true, "OK", 3, 1, "V", Chave::Documento, 1,
     true, teNormal, 1,
     {"Enviar() = False (Erro Interno: ", "Aguardando um segundo...", "cStat efetivo = 204", "[estado=40]",
      "Tentativa 3 (Consultar), cStat = 100"}},
    {"em_processamento_105_e_consulta_100", {"105"}, false, 0, true, "OK", 2, 1, "V", Chave::Documento, 1, true,
     teNormal, 1, {"cStat efetivo = 105", "Sleep(600)", "Tentativa 2 (Consultar), cStat = 100"}},
    {"nunca_processada", {"105x"}, false, 0, false, "ERRO: Demora excessiva no processamento", 12, 0, "A",
     Chave::Documento, 0, false, teNormal, 11, {"Tentativa 12 (Consultar), cStat = 217"}},
    {"duplicidade_539_chave_desconhecida", {"539"}, false, 0, true,
     "O número 1 já estava usado na SEFAZ por outra nota: a venda 1 foi emitida com o número 2", 2, 1, "V",
     Chave::Documento, 1, true, teNormal, 0,
     {"chNFe extraída = ", "NumeroCupomPelaChave() = -1", "Número 1 usado na SEFAZ pela chave "}},
    {"consumo_indevido_656", {"656"}, false, 0, true, "OK", 1, 0, "V", Chave::Documento, 1, false, teOffLine, 0,
     {"cStat efetivo = 656", "[estado=100]", "Emissão OFFLINE..."}},
    {"atrasada_704_uma_vez", {"704", "100"}, false, 0, true, "OK", 2, 1, "V", Chave::Documento, 1, true, teNormal, 0,
     {"cStat efetivo = 704", "*** Atualizada para: "}},
    {"atrasada_704_duas_vezes", {"704", "704"}, false, 0, false,
     "ERRO: [704] Rejeicao: NFC-e com Data-Hora de emissao atrasada", 2, 0, "A", Chave::Documento, 0, false, teNormal, 0,
     {"*** Atualizada para: "}},
    {"erro_999_vira_contingencia", {"999", "100"}, false, 0, true, "OK", 2, 1, "V", Chave::Documento, 1, true,
     teOffLine, 0, {"cStat efetivo = 999", "*** Mudando para OFFLINE", "cStat efetivo = 100"}},
    {"inutilizada_206", {"206"}, false, 0, false, "ERRO: Inutilizado", 1, 0, "A", Chave::Documento, 0, false, teNormal, 0,
     {"  =>  Inutilizado"}},
    {"servidor_mudo", {"atraso:1500", "atraso:1500", "atraso:1500"}, false, 400, true, "OK", 3, 0, "V",
     Chave::Documento, 1, false, teOffLine, 0, {"(Erro Interno: 110)", "[estado=100]"}},
    {"excecao_com_cstat_539", {"539"}, true, 0, false, "[cStat=539] ", 1, 0, "A", Chave::Documento, 0, false, teNormal, 0,
     {"*** EXCEPTION VIRi.Enviar() = ", "*** Retorno.cStat = 539"}},
    {"excecao_com_consumo_indevido_656", {"656"}, true, 0, true, "OK", 1, 0, "V", Chave::Documento, 1, false,
     teOffLine, 0, {"*** Retorno.cStat = 656", "[estado=100]"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sefaz, EmissaoCenarios, ::testing::ValuesIn(kCenarios),
                         [](const ::testing::TestParamInfo<Cenario>& i) { return std::string(i.param.nome); });

TEST_P(EmissaoCenarios, ResultRowFilesLogAndPrint) {
    const Cenario& c = GetParam();
    Roteiro(c.passos);
    if (c.semGancho)
        b.nfe.OnGerarLog = nullptr;
    if (c.timeOutMs > 0)
        b.nfe.Configuracoes().WebServices().SetTimeOut(c.timeOutMs);
    b.login.imprimir_danfce_sem_perguntar = false;  // the print question is asked (and printing chosen)
    b.NovaVenda(1);
    const Status s = b.Emitir(1);
    EXPECT_EQ(s.ok(), c.ok) << s;
    EXPECT_TRUE(StartsWith(s.text(), c.resultado)) << s.text() << "\n" << log.Text();
    if (!c.ok && StartsWith(s.text(), "ERRO: "))
        EXPECT_EQ(b.memo.historico.back(), s.text());

    const std::string chave = Chave();
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.tentativas, c.tentativas);
    EXPECT_EQ(l.sefaz, c.sefaz);
    EXPECT_EQ(l.enviado, 0);
    EXPECT_EQ(l.status, c.status);
    switch (c.chave) {
        case Chave::Documento:
            EXPECT_EQ(l.chave, chave);
            break;
        case Chave::Outra:
            EXPECT_EQ(l.chave.size(), 44u);
            EXPECT_NE(l.chave, chave);
            break;
    }
    ASSERT_EQ(static_cast<int>(danfce.impressos.size()), c.impressos);
    if (c.impressos > 0) {
        EXPECT_EQ(danfce.impressos[0].chave, chave);
        EXPECT_EQ(danfce.impressos[0].tpEmis, c.tpEmis);
        EXPECT_EQ(danfce.impressos[0].nProt.empty(), !c.comProtocolo);
        // The print question names the protocol, or says plainly that the
        // sale went off line; never "Protocolo SEFAZ:" with nothing after it.
        const std::string& pergunta = b.tela.ultimaPergunta;
        EXPECT_EQ(Contem(pergunta, "Protocolo SEFAZ: " + danfce.impressos[0].nProt + "\n"), c.comProtocolo) << pergunta;
        EXPECT_FALSE(Contem(pergunta, "Protocolo SEFAZ: \n")) << pergunta;
        EXPECT_EQ(Contem(pergunta, "EMITIDO EM CONTINGÊNCIA OFF-LINE"), !c.comProtocolo && c.tpEmis == teOffLine)
            << pergunta;
        EXPECT_EQ(b.comprovantes.chamadas, 1);
        const std::string xml = LerArquivo(ArquivoDaChave(chave));
        ASSERT_FALSE(xml.empty()) << "XML/ holds the document";
        EXPECT_EQ(Contem(xml, "<nfeProc"), c.comProtocolo);
        EXPECT_EQ(Contem(xml, "<tpEmis>9</tpEmis>"), c.tpEmis == teOffLine);
        if (c.tpEmis == teOffLine) {
            EXPECT_TRUE(Contem(xml, "<dhCont>")) << "SEFAZ refuses a contingency document without it";
            EXPECT_TRUE(Contem(xml, "<xJust>Falha de Internet</xJust>"));
            // The station's own rule check takes what its issuing made off
            // line (one table of the states' modes for both).
            NotaFiscal& n = b.nfe.NotasFiscais()[0];
            n.ConferirRegrasNegocio();
            EXPECT_FALSE(Contem(n.ErroRegras, "712-")) << n.NFe().emit.enderEmit.UF << ": " << n.ErroRegras;
        }
    } else {
        EXPECT_EQ(b.comprovantes.chamadas, 0);
    }
    if (c.sefaz == 1) {
        auto nota = sim::Autorizados(*b.sefaz).Buscar(chave);
        ASSERT_TRUE(nota);
        EXPECT_EQ(nota->nProt, b.nfe.NotasFiscais()[0].NFe().procNFe.nProt);
    }
    int consultas = 0;
    for (const auto& r : b.sefaz->Requisicoes())
        consultas += r.servico == "NfeConsultaProtocolo" ? 1 : 0;
    EXPECT_EQ(consultas, c.consultas) << "every situation query is asked of SEFAZ";
    const std::string texto = log.Text();
    for (const std::string& linha : c.log)
        EXPECT_TRUE(Contem(texto, linha)) << linha << "\n" << texto;
    EXPECT_FALSE(b.fiscal.EmitindoNFCe);
    if (std::string(c.nome).find("656") != std::string::npos)
        EXPECT_FALSE(b.retaguarda.UltimoConsumoIndevido.IsZero());
}

// A sale whose document is larger than the message SEFAZ takes: refused
// before it leaves, it is not sent again nor waited for, and not validated;
// the off-line document issued in its place is, and is printed.
TEST_F(EmissaoBase, DocumentTooLargeForSefazGoesOffLineAtOnce) {
    b.NovaVenda(1, "1.00", 800);

    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::string texto = log.Text();
    EXPECT_TRUE(Contem(texto, "Tamanho do XML de Dados superior a 500 Kbytes")) << texto;
    EXPECT_TRUE(Contem(texto, "acima do que a SEFAZ recebe: sem validação")) << texto;
    const std::size_t offLine = texto.find("Emissão OFFLINE...");
    ASSERT_NE(offLine, std::string::npos) << texto;
    EXPECT_FALSE(Contem(texto.substr(0, offLine), "Validando...")) << texto;
    EXPECT_TRUE(Contem(texto.substr(offLine), "Validando...")) << texto;
    EXPECT_FALSE(Contem(texto, "Aguardando um segundo...")) << texto;
    EXPECT_EQ(b.tela.esperadoMs, 0);
    EXPECT_EQ(b.Linha(1).tentativas, 1);
    for (const auto& r : b.sefaz->Requisicoes())
        EXPECT_NE(r.servico, "NfeAutorizacao") << "nothing too large reaches SEFAZ";
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].tpEmis, teOffLine);
    const std::string xml = LerArquivo(ArquivoDaChave(Chave()));
    EXPECT_TRUE(Contem(xml, "<tpEmis>9</tpEmis>"));
    EXPECT_GT(xml.size(), TNFeRecepcao::kTamanhoMaximoDadosMsg);
    EXPECT_TRUE(XmlsecVerifica(xml));
}

// A document signed again with its emission time renewed (704) keeps its
// key but not its content: it is made durable again before its second
// send, and the file kept is the one SEFAZ authorised (its digest is the
// protocol's).
TEST_F(EmissaoBase, DocumentSignedAgainIsOnTheDiskBeforeItsSecondSend) {
    Roteiro({"704", "100"});
    b.NovaVenda(1);
    // The clock moves a second on at the first send, so that the renewed
    // time (to the second) is another and the document signed again differs.
    const DateTime inicio = DateTime::Now();
    std::atomic<int> segundos{0};
    pdv::testing::ClockOverride relogio([&] { return inicio.AddSeconds(segundos.load()); });
    b.memo.aoMostrar = [&segundos](const std::string& texto) {
        if (Contem(texto, "Enviando para a SEFAZ (1)"))
            segundos = 1;
    };
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::string chave = Chave();
    std::size_t duraveis = 0;
    for (const std::string& linha : log.Lines())
        duraveis += linha == "Documento no disco antes do envio: " + chave;
    EXPECT_EQ(duraveis, 2u) << log.Text();
    const std::string xml = LerArquivo(ArquivoDaChave(chave));
    const auto valor = [&xml](const std::string& tag) {
        const std::size_t i = xml.find("<" + tag + ">"), f = xml.find("</" + tag + ">");
        return i == std::string::npos || f == std::string::npos
                   ? std::string()
                   : xml.substr(i + tag.size() + 2, f - i - tag.size() - 2);
    };
    EXPECT_FALSE(valor("digVal").empty()) << xml;
    EXPECT_EQ(valor("DigestValue"), valor("digVal"));
    EXPECT_TRUE(XmlsecVerifica(xml));
}

// A station put back from a backup taken before its sale 1: the next sale
// takes number 1 again, which SEFAZ holds under a key this station no
// longer has (it never signed the key SEFAZ names, as far as what it holds
// tells). The number is kept as used elsewhere, and the sale is issued
// under the next number, authorised and printed once, its cashier told;
// the first number is not tied to it, and the next sale comes after both.
TEST_F(EmissaoBase, NumberSefazHoldsUnderAKeyTheStationNeverSignedIsSteppedOver) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    const std::string outra = b.Linha(1).chave;
    ASSERT_EQ(outra.size(), 44u);
    // Put back from the copy: the sale's rows and files gone.
    for (const char* tabela : {"pdv_cupom_pagto", "pdv_cupom_item"})
        b.dm.conSQLite.Exec(std::string("DELETE FROM ") + tabela + " WHERE num_cupom_fk = 1");
    b.dm.conSQLite.Exec("DELETE FROM pdv_cupom_fiscal WHERE num_cupom = 1");
    for (const std::string& arquivo : b.Arquivos(outra + "-nfe.xml"))
        ASSERT_TRUE(std::filesystem::remove(arquivo));
    danfce.impressos.clear();
    log.Clear();

    b.NovaVenda(1, "12.50");
    const Status s = b.Emitir(1);
    EXPECT_TRUE(s.ok()) << s << log.Text();
    EXPECT_TRUE(s.aviso()) << s;
    EXPECT_EQ(s.text(), "O número 1 já estava usado na SEFAZ por outra nota: a venda 1 foi emitida com o número 2");
    EXPECT_TRUE(Contem(log.Text(), "[539]")) << log.Text();
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.status, "V");
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_NE(l.chave, outra) << "the first number's key is not the sale's";
    ASSERT_EQ(l.chave.size(), 44u);
    EXPECT_EQ(l.chave.substr(25, 9), "000000002");
    const auto nota = sim::Autorizados(*b.sefaz).Buscar(l.chave);
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->cStat, 100);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, l.chave);
    EXPECT_EQ(danfce.impressos[0].nProt, nota->nProt);
    EXPECT_TRUE(Contem(LerArquivo(b.ArquivoDaChave(l.chave)), "<nfeProc"));
    // The other document stays SEFAZ's own.
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Buscar(outra)->cStat, 100);
    // Kept in the store: the number used elsewhere, the one the sale took.
    const std::optional<TSubstituicaoNFCe> usado = b.dm.NumeroReservadoDoCupom(1);
    ASSERT_TRUE(usado);
    EXPECT_EQ(usado->numero, 2);
    EXPECT_EQ(usado->numeroOriginal, 1);
    EXPECT_EQ(usado->chaveOriginal, outra);
    EXPECT_FALSE(b.dm.SubstituicaoDoCupom(1)) << "no substitution to settle";
    EXPECT_TRUE(b.dm.SubstituicoesPendentes().empty());
    EXPECT_EQ(b.dm.UltimoCupom(1), 3);
}

// An off-line document printed already and sent later whose number SEFAZ
// holds under a key the station never signed keeps its number (it is the
// printed one): the issuing ends telling so, the sale keeps its own key.
TEST_F(EmissaoBase, PrintedDocumentWhoseNumberSefazHoldsUnderAnotherKeyKeepsItsOwnKey) {
    b.retaguarda.Contingencia = true;
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    b.retaguarda.Contingencia = false;
    const std::string chave = b.Linha(1).chave;
    const std::string arquivo = b.ArquivoDaChave(chave);
    ASSERT_FALSE(arquivo.empty());
    ASSERT_EQ(danfce.impressos.size(), 1u);
    Roteiro({"539"});
    const Status s = b.Emitir(1, arquivo);
    EXPECT_FALSE(s.ok()) << s;
    EXPECT_EQ(s.text(),
              "ERRO: O número 1 já está usado na SEFAZ por outra nota: a NFC-e da venda 1 não foi autorizada; chame o "
              "suporte");
    EXPECT_EQ(b.Linha(1).chave, chave);
    EXPECT_FALSE(b.dm.NumeroReservadoDoCupom(1));
    EXPECT_EQ(danfce.impressos.size(), 1u);
}

// A duplicate naming the key of another sale of this station.
TEST_F(EmissaoBase, DuplicateOfAnotherSaleEndsNamingBoth) {
    b.NovaVenda(9);
    ASSERT_TRUE(b.Emitir(9).ok());
    const std::string outra = Chave();
    b.NovaVenda(1);
    Roteiro({"539:" + outra});
    const Status s = b.Emitir(1);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(StartsWith(s.text(), "ERRO: Dois cupons 9 e 1:\n[539] Rejeicao: Duplicidade")) << s.text();
    EXPECT_EQ(b.Linha(1).status, "A");
    EXPECT_EQ(danfce.impressos.size(), 1u);
}

// The same sale issued again (the payment screen tried once more): SEFAZ
// names the key it authorised for the number, the sale's own, and the sale
// ends with that document and its protocol, loaded from XML/.
TEST_F(EmissaoBase, DuplicateOfTheSameSaleFinishesWithTheAuthorisedDocument) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok());
    const std::string primeira = Chave();
    const std::string nProt = b.nfe.NotasFiscais()[0].NFe().procNFe.nProt;
    log.Clear();
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    // The document signed for the sale is found and asked about: no second
    // key is signed.
    EXPECT_TRUE(Contem(log.Text(), "Documento já assinado da venda: ")) << log.Text();
    EXPECT_FALSE(Contem(log.Text(), "Montando XML")) << log.Text();
    EXPECT_EQ(Chave(), primeira);
    EXPECT_EQ(b.Linha(1).chave, primeira);
    ASSERT_EQ(danfce.impressos.size(), 2u);
    EXPECT_EQ(danfce.impressos[1].chave, primeira);
    EXPECT_EQ(danfce.impressos[1].nProt, nProt);
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u);
}

// SEFAZ authorised the document but every answer was lost: before going
// off line the station asks about the key it sent, and the sale ends with
// that document, authorised, printed once; no second key is signed.
TEST_F(EmissaoBase, LostAnswersAreAskedAboutBeforeGoingOffLine) {
    Roteiro({"perdida", "perdida", "perdida"});
    b.NovaVenda(1);
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::string chave = Chave();
    EXPECT_EQ(chave.substr(34, 1), "1");
    EXPECT_TRUE(Contem(log.Text(), "Consulta antes do OFFLINE: chave " + chave + ", cStat = 100")) << log.Text();
    EXPECT_FALSE(Contem(log.Text(), "Emissão OFFLINE"));
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.chave, chave);
    EXPECT_EQ(l.sefaz, 1);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, chave);
    EXPECT_FALSE(danfce.impressos[0].nProt.empty());
    EXPECT_TRUE(Contem(LerArquivo(ArquivoDaChave(chave)), "<nfeProc"));
    std::vector<std::string> arquivos;
    for (const std::string& a : b.ArquivosXML())
        if (EndsWith(a, "-nfe.xml"))
            arquivos.push_back(a);
    EXPECT_EQ(arquivos.size(), 1u) << "one signed document for the sale";
}

// The station stopped after a lost answer and starts again three hours
// later, SEFAZ still away: too late for an off-line substitute that SEFAZ
// would link to the on-line document, so none is signed; the sale stays
// pending and says so. Once SEFAZ is back the same sale ends with the one
// key SEFAZ authorised and its protocol.
TEST_F(EmissaoBase, RestartHoursAfterALostAnswerWaitsForSefazInsteadOfSubstituting) {
    const std::string online = AutorizadaSemRespostaEParada(1);
    pdv::testing::ClockOverride relogio(DateTime::Now().AddSeconds(3 * 3600));

    b.sefaz->SetFalha(sim::SefazFalha::CortarConexao);
    const Status pendente = b.Emitir(1);
    EXPECT_EQ(pendente.code(), Outcome::Offline) << pendente << log.Text();
    EXPECT_TRUE(Contem(pendente.text(), "PENDENTE")) << pendente.text();
    EXPECT_TRUE(Contem(pendente.text(), online)) << pendente.text();
    EXPECT_TRUE(Contem(b.Linha(1).mensagem, "PENDENTE")) << b.Linha(1).mensagem;
    EXPECT_FALSE(b.dm.SubstituicaoDoCupom(1)) << "no substitute past the window";
    EXPECT_TRUE(danfce.impressos.empty());
    EXPECT_EQ(b.ChavesAssinadas().size(), 1u) << "no other number signed";
    EXPECT_EQ(b.ChavesAssinadas().begin()->second, std::set<std::string>{online});

    b.sefaz->SetFalha(sim::SefazFalha::Nenhuma);
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u) << "one authorised key for the sale";
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.chave, online);
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_EQ(l.status, "V");
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, online);
    EXPECT_EQ(danfce.impressos[0].nProt, sim::Autorizados(*b.sefaz).Buscar(online)->nProt);
    EXPECT_TRUE(Contem(LerArquivo(ArquivoDaChave(online)), "<nfeProc"));
    EXPECT_FALSE(b.dm.SubstituicaoDoCupom(1));
}

// The control: a restart an hour after the lost answer, SEFAZ away, is
// still well within the window, and the customer's sale goes off line under
// a substitute's number as at once.
TEST_F(EmissaoBase, RestartAnHourAfterALostAnswerStillTakesASubstitute) {
    const std::string online = AutorizadaSemRespostaEParada(1);
    pdv::testing::ClockOverride relogio(DateTime::Now().AddSeconds(3600));
    b.sefaz->SetFalha(sim::SefazFalha::CortarConexao);
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::optional<TSubstituicaoNFCe> substituicao = b.dm.SubstituicaoDoCupom(1);
    ASSERT_TRUE(substituicao);
    EXPECT_EQ(substituicao->chaveOriginal, online);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, substituicao->chaveSubstituta);
    EXPECT_EQ(danfce.impressos[0].tpEmis, teOffLine);
}

// The same stop, SEFAZ reachable at the restart but refusing the stored
// document's time (704): the key is asked about, and the document SEFAZ
// holds is finished with its protocol exactly as it was signed; nothing is
// signed again.
TEST_F(EmissaoBase, StoredDocumentRefusedForItsTimeIsAskedAboutAndKeptAsSigned) {
    const std::string online = AutorizadaSemRespostaEParada(1);
    const std::string arquivo = ArquivoDaChave(online);
    const std::string assinado = LerArquivo(arquivo);
    const auto elementoNFe = [](const std::string& xml) {
        const std::size_t i = xml.find("<NFe"), f = xml.find("</NFe>");
        return i == std::string::npos || f == std::string::npos ? std::string() : xml.substr(i, f + 6 - i);
    };
    ASSERT_FALSE(elementoNFe(assinado).empty()) << assinado;
    pdv::testing::ClockOverride relogio(DateTime::Now().AddSeconds(3 * 3600));

    Roteiro({"704"});
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::string texto = log.Text();
    EXPECT_TRUE(Contem(texto, "cStat efetivo = 704")) << texto;
    EXPECT_TRUE(Contem(texto, "Consulta após recusa do horário: chave " + online + ", cStat = 100")) << texto;
    EXPECT_FALSE(Contem(texto, "*** Atualizada para: ")) << texto;
    EXPECT_FALSE(Contem(texto, "não confere")) << texto;
    const std::string xml = LerArquivo(arquivo);
    EXPECT_TRUE(Contem(xml, "<nfeProc")) << xml;
    EXPECT_EQ(elementoNFe(xml), elementoNFe(assinado)) << "the document SEFAZ holds, byte for byte";
    auto sefaz = sim::Autorizados(*b.sefaz).Buscar(online);
    ASSERT_TRUE(sefaz);
    EXPECT_TRUE(Contem(xml, "<nProt>" + sefaz->nProt + "</nProt>"));
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u);
    EXPECT_EQ(b.Linha(1).chave, online);
    EXPECT_EQ(b.Linha(1).sefaz, 1);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].nProt, sefaz->nProt);
    EXPECT_EQ(b.ChavesAssinadas().begin()->second, std::set<std::string>{online});
}

// The stored document is not the one SEFAZ authorised under its key (signed
// again since): SEFAZ's answer about the key is never taken for it, and the
// sale is not recorded authorised nor printed.
TEST_F(EmissaoBase, StoredDocumentWhoseDigestSefazDoesNotHoldIsNeverRecordedAuthorised) {
    const std::string online = AutorizadaSemRespostaEParada(1);
    const std::string arquivo = ArquivoDaChave(online);
    TNotasFiscais& notas = b.nfe.NotasFiscais();
    notas.Clear();
    ASSERT_TRUE(notas.CarregarArquivoXML(arquivo));
    notas[0].NFe().ide.dEmi = notas[0].NFe().ide.dEmi.AddSeconds(1);
    notas[0].Assinar();
    ASSERT_TRUE(WriteFileAtomic(arquivo, notas[0].ObterXMLAssinado()));
    notas.Clear();

    const Status s = b.Emitir(1);
    EXPECT_FALSE(s.ok()) << log.Text();
    EXPECT_TRUE(Contem(s.text(), "DigestValue do documento " + online + " não confere")) << s.text();
    EXPECT_NE(b.Linha(1).sefaz, 1);
    EXPECT_TRUE(danfce.impressos.empty());
    EXPECT_FALSE(Contem(LerArquivo(arquivo), "<nfeProc"));
}

// A stored document SEFAZ never received, refused for its time: SEFAZ says
// it does not know the key, and only then is it signed again under the same
// number and key digits with a new emission time, and authorised.
TEST_F(EmissaoBase, StoredDocumentSefazNeverGotIsSignedAgainUnderTheSameNumber) {
    const std::string assinada = AssinadaSemEnvio(1);

    Roteiro({"704"});
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    const std::string texto = log.Text();
    EXPECT_TRUE(Contem(texto, "Consulta após recusa do horário: chave " + assinada + ", cStat = 217")) << texto;
    EXPECT_TRUE(Contem(texto, "*** Atualizada para: ")) << texto;
    EXPECT_EQ(Chave().substr(25, 9), assinada.substr(25, 9));
    EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(Chave()));
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u);
    EXPECT_EQ(b.Linha(1).chave, Chave());
}

// A run killed after signing (the document stored, perhaps sent): the sale
// issued again sends that very document instead of signing another key.
TEST_F(EmissaoBase, StoredSignedDocumentIsSentInsteadOfANewKey) {
    const std::string assinada = AssinadaSemEnvio(1);
    ASSERT_FALSE(ArquivoDaChave(assinada).empty());
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    EXPECT_EQ(Chave(), assinada);
    EXPECT_EQ(b.Linha(1).chave, assinada);
    EXPECT_TRUE(sim::Autorizados(*b.sefaz).Buscar(assinada));
    EXPECT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, assinada);

    // A sale changed after a failed issuing is signed again; the old
    // document steps aside, out of the NF-e folder.
    b.NovaVenda(2);
    ASSERT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, 2).ok());
    ASSERT_TRUE(b.emissao->Gerador().GeraAssinaValidaNFCe([](const std::string&) {}, false).ok());
    b.nfe.NotasFiscais().Clear();
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_item SET preco_unit = 12, total_item = 12 WHERE num_cupom_fk = 2");
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_pagto SET valor_parcela = 12 WHERE num_cupom_fk = 2");
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET valor_cupom = 12 WHERE num_cupom = 2");
    const Status s2 = b.Emitir(2);
    ASSERT_TRUE(s2.ok()) << s2 << log.Text();
    const std::vector<std::string> docs = b.emissao->DocumentosDoCupom(2);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(ExtractFileName(docs[0]).substr(0, 44), Chave());
    EXPECT_TRUE(Contem(LerArquivo(docs[0]), "<vNF>12.00</vNF>"));
    int afastados = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(b.emissao->PastaSubstituidos()))
        afastados += e.is_regular_file() && Contem(LerArquivo(e.path().string()), "<vNF>10.00</vNF>") ? 1 : 0;
    EXPECT_EQ(afastados, 1) << "the old document stepped aside";
}

// A document that cannot step aside (a file holds its folder's place): the
// log names the reason in Portuguese, never in the system's English words.
TEST_F(EmissaoBase, ADocumentThatCannotStepAsideLogsTheReasonInPortuguese) {
    const std::string assinada = AssinadaSemEnvio(1);
    const std::string antigo = ArquivoDaChave(assinada);
    ASSERT_FALSE(antigo.empty());
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_item SET preco_unit = 12, total_item = 12 WHERE num_cupom_fk = 1");
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_pagto SET valor_parcela = 12 WHERE num_cupom_fk = 1");
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET valor_cupom = 12 WHERE num_cupom = 1");
    ASSERT_TRUE(WriteFileAtomic(b.emissao->PastaSubstituidos(), "não é uma pasta"));
    (void)b.Emitir(1);
    EXPECT_TRUE(Contem(log.Text(), "Documento substituído: " + antigo + " => ERRO: o caminho não é uma pasta"))
        << log.Text();
}

// The index of the stored documents lives from sale to sale: each issuing
// reads again only the folders that changed, not a year of them.
TEST_F(EmissaoBase, EachSaleReadsOnlyTheChangedFoldersOfTheStoredDocuments) {
    const timespec antes[2] = {{1700000000, 0}, {1700000000, 0}};
    for (int dia = 1; dia <= 20; ++dia) {
        const std::string pasta = b.PastaXML() + Format("/11222333000181/202401/%.2d/", dia);
        ASSERT_TRUE(ForceDirectories(pasta));
        ASSERT_TRUE(WriteFileAtomic(pasta + Format("3524011122233300018165007%.9d1000000000-nfe.xml", 9000 + dia),
                                    "<NFe/>", 0644, false));
        utimensat(AT_FDCWD, pasta.c_str(), antes, 0);
    }
    for (const char* p : {"/11222333000181/202401", "/11222333000181", ""})
        utimensat(AT_FDCWD, (b.PastaXML() + p).c_str(), antes, 0);
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    ASSERT_NE(b.emissao->IndiceDocumentos(), nullptr);
    EXPECT_GE(b.emissao->IndiceDocumentos()->PastasLidas(), 20);
    b.NovaVenda(2);
    ASSERT_TRUE(b.Emitir(2).ok()) << log.Text();
    EXPECT_LT(b.emissao->IndiceDocumentos()->PastasLidas(), 10) << "the old days were read again";
}

// The settlement of the replaced numbers as the synchronisation runs it.
class Liquidacao {
public:
    explicit Liquidacao(BancadaEmissao& b) : b_(b) {
        b.dm.conSQLite.Exec(testing::DDLEventos());
        fontes_.dm = &b.dm;
        fontes_.listas = &b.listas;
        fontes_.emitente = &b.emitente;
        fontes_.estacao = &b.estacao;
        fontes_.Contingencia = [] { return false; };
    }
    Status Liquida() {
        TEventosNFCe eventos(b_.nfe, fontes_);
        return TLiquidacaoSubstituicoes(b_.nfe, eventos, b_.dm).Liquida();
    }
    Status Liquida(const TSubstituicaoNFCe& s) {
        TEventosNFCe eventos(b_.nfe, fontes_);
        return TLiquidacaoSubstituicoes(b_.nfe, eventos, b_.dm).Liquida(s);
    }
    TEventosNFCe Eventos() { return TEventosNFCe(b_.nfe, fontes_); }
    TFontesEventosNFCe fontes_;

private:
    BancadaEmissao& b_;
};

int Requisicoes(sim::SefazSim& sefaz, const std::string& servico) {
    int n = 0;
    for (const auto& r : sefaz.Requisicoes())
        n += r.servico == servico ? 1 : 0;
    return n;
}

// SEFAZ took the on-line document but neither its answers nor the query
// came back: the sale goes off line under the next number of the series (a
// second key under the number SEFAZ may hold would be refused), and its
// DANFC-e is printed under that key. Once the printed document is
// authorised, the on-line one is cancelled by substitution (110112, naming
// the printed key); a settlement run again (a kill before it was recorded)
// sends nothing twice. The reprint follows the printed key.
TEST_F(EmissaoBase, LostAnswersWithSefazAwayGiveTheOffLineDocumentANumberOfItsOwn) {
    Roteiro({"cortar", "cortar", "cortar"});
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    const std::string offline = Chave();
    EXPECT_EQ(offline.substr(34, 1), "9");
    EXPECT_EQ(offline.substr(25, 9), "000000002") << "the next number of the series";
    ASSERT_EQ(sim::Autorizados(*b.sefaz).Quantidade(), 1u);
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, offline);
    EXPECT_EQ(b.Linha(1).chave, offline) << "the sale's row names the printed key";
    EXPECT_EQ(b.dm.UltimoCupom(1), 3) << "no sale takes the substitute's number";
    const std::optional<TSubstituicaoNFCe> s = b.dm.SubstituicaoDoCupom(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numero, 2);
    EXPECT_EQ(s->numeroOriginal, 1);
    EXPECT_EQ(s->chaveSubstituta, offline);
    EXPECT_EQ(s->situacao, "P");
    const std::string online = s->chaveOriginal;
    EXPECT_EQ(online.substr(25, 9), "000000001");
    EXPECT_EQ(online.substr(34, 1), "1");
    ASSERT_TRUE(sim::Autorizados(*b.sefaz).Buscar(online));

    // Nothing while SEFAZ is away, nor before the substitute is authorised.
    Liquidacao liquidacao(b);
    EXPECT_EQ(liquidacao.Liquida().code(), Outcome::Offline);
    b.sefaz->SetFalha(sim::SefazFalha::Nenhuma);
    EXPECT_EQ(liquidacao.Liquida().text(), "OK: 0");
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "P");
    EXPECT_EQ(Requisicoes(*b.sefaz, "RecepcaoEvento"), 0);

    const std::string arquivo = ArquivoDaChave(offline);
    ASSERT_FALSE(arquivo.empty());
    log.Clear();
    ASSERT_TRUE(b.Emitir(1, arquivo).ok()) << log.Text();
    EXPECT_FALSE(Contem(log.Text(), "[539]")) << log.Text();
    auto impressa = sim::Autorizados(*b.sefaz).Buscar(offline);
    ASSERT_TRUE(impressa) << "the printed key is authorised";
    EXPECT_EQ(impressa->cStat, 100);
    EXPECT_EQ(b.Linha(1).sefaz, 1);
    EXPECT_EQ(b.Linha(1).chave, offline);

    EXPECT_EQ(liquidacao.Liquida().text(), "OK: 1") << log.Text();
    auto cancelada = sim::Autorizados(*b.sefaz).Buscar(online);
    ASSERT_TRUE(cancelada);
    EXPECT_EQ(cancelada->cStat, 101);
    EXPECT_EQ(cancelada->substituta, offline);
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "S");
    EXPECT_TRUE(b.dm.SubstituicoesPendentes().empty());
    // Run again on the pending record (killed before it was marked): SEFAZ
    // holds it cancelled, nothing is sent.
    EXPECT_TRUE(liquidacao.Liquida(*s).ok());
    EXPECT_EQ(Requisicoes(*b.sefaz, "RecepcaoEvento"), 1);

    // The reprint prints the printed key, not the document it replaced.
    TEventosNFCe eventos = liquidacao.Eventos();
    ASSERT_TRUE(eventos.ReimprimirCupom(1).ok()) << log.Text();
    ASSERT_EQ(danfce.impressos.size(), 2u);
    EXPECT_EQ(danfce.impressos[1].chave, offline);
}

struct RestartAposEnvio {
    const char* nome;
    std::vector<std::string> passos;  // SEFAZ's answers to the restart's sends
    bool recusaConexoes;  // SEFAZ refuses every connection at the restart
    bool substituta;  // the restart prints a substitute (else the on-line key, authorised)
};

void PrintTo(const RestartAposEnvio& r, std::ostream* os) { *os << r.nome; }

class EmissaoRestartAposEnvio : public EmissaoBase, public ::testing::WithParamInterface<RestartAposEnvio> {};

INSTANTIATE_TEST_SUITE_P(Sefaz, EmissaoRestartAposEnvio,
                         ::testing::Values(RestartAposEnvio{"conexoes_recusadas", {}, true, true},
                                           RestartAposEnvio{"consumo_indevido_656", {"656"}, false, true},
                                           RestartAposEnvio{"erro_999", {"999", "999", "999"}, false, false}),
                         [](const ::testing::TestParamInfo<RestartAposEnvio>& i) { return std::string(i.param.nome); });

// The station stopped after its on-line document went to SEFAZ (authorised
// there, the answer lost). Whatever SEFAZ does at the restart (it refuses
// the connections, refuses the station for excessive use, or answers 999),
// no second document is signed under the number SEFAZ holds: the sale takes
// the lost-answer road (asked about by key, or a substitute under a number
// of its own), and every printed key ends authorised, with no 539.
TEST_P(EmissaoRestartAposEnvio, NoSecondDocumentUnderTheNumberSefazMayHold) {
    const RestartAposEnvio& r = GetParam();
    const std::string online = AutorizadaSemRespostaEParada(1);
    testing::RefusedLoopbackPort fechada;
    ASSERT_GT(fechada.Port(), 0);
    if (r.recusaConexoes) {
        b.ApontaSefaz(fechada.Port(), Pki().CaCertFile());
        b.nfe.CarregaIniServicos(false);
    }
    Roteiro(r.passos);
    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    ASSERT_EQ(danfce.impressos.size(), 1u);
    const std::string impressa = danfce.impressos[0].chave;
    EXPECT_EQ(b.Linha(1).chave, impressa);
    EXPECT_EQ(b.ChavesAssinadas()[online.substr(25, 9)], std::set<std::string>{online})
        << "one key under the sale's number";
    if (r.substituta) {
        EXPECT_EQ(danfce.impressos[0].tpEmis, teOffLine);
        EXPECT_EQ(impressa.substr(25, 9), "000000002") << "a number of its own";
        ASSERT_TRUE(b.dm.SubstituicaoDoCupom(1));
        EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->chaveOriginal, online);
        // SEFAZ back: the printed document is sent, the replaced number
        // settled.
        b.ApontaSefaz(b.sefaz->Port(), Pki().CaCertFile());
        b.nfe.CarregaIniServicos(false);
        ASSERT_TRUE(b.Emitir(1, ArquivoDaChave(impressa)).ok()) << log.Text();
        EXPECT_EQ(Liquidacao(b).Liquida().text(), "OK: 1") << log.Text();
        EXPECT_EQ(sim::Autorizados(*b.sefaz).Buscar(online)->cStat, 101);
    } else {
        EXPECT_EQ(impressa, online);
        EXPECT_EQ(danfce.impressos[0].nProt, sim::Autorizados(*b.sefaz).Buscar(online)->nProt);
    }
    const auto autorizada = sim::Autorizados(*b.sefaz).Buscar(impressa);
    ASSERT_TRUE(autorizada) << "the printed key is authorised";
    EXPECT_EQ(autorizada->cStat, 100);
    EXPECT_FALSE(Contem(log.Text(), "[539]")) << log.Text();
}

// The station stopped after SEFAZ's answer was stored (the authorised
// document with its protocol on the disk) and before the sale's own row
// was: at the restart, with every connection to SEFAZ refused, the sale is
// recorded and its receipt printed with that protocol, never an error.
TEST_F(EmissaoBase, RestartWithTheAuthorisedDocumentStoredPrintsItsProtocolWhileSefazIsAway) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    const std::string chave = b.Linha(1).chave;
    const auto autorizada = sim::Autorizados(*b.sefaz).Buscar(chave);
    ASSERT_TRUE(autorizada);
    ASSERT_TRUE(Contem(LerArquivo(ArquivoDaChave(chave)), "<nProt>" + autorizada->nProt + "</nProt>"));
    b.dm.conSQLite.Exec("UPDATE pdv_cupom_fiscal SET status = NULL, sefaz = 0, enviado = 0 WHERE num_cupom = 1");
    danfce.impressos.clear();
    testing::RefusedLoopbackPort fechada;
    ASSERT_GT(fechada.Port(), 0);
    b.ApontaSefaz(fechada.Port(), Pki().CaCertFile());
    b.nfe.CarregaIniServicos(false);

    const Status s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s << log.Text();
    ASSERT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(danfce.impressos[0].chave, chave);
    EXPECT_EQ(danfce.impressos[0].nProt, autorizada->nProt);
    const LinhaCupom l = b.Linha(1);
    EXPECT_EQ(l.status, "V");
    EXPECT_EQ(l.sefaz, 1);
    EXPECT_EQ(l.chave, chave);
}

// SEFAZ unreachable: a query tells the operator the cause and what to do
// in Portuguese, whether the station's log hook takes the component's error
// or the error is raised; libcurl's own words reach the log only (fault:
// "Erro Interno: 111 ... Couldn't connect to server" on the sale page).
TEST_F(EmissaoBase, SefazUnreachableReadsInPortuguese) {
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
    const std::string chave = b.Linha(1).chave;
    testing::RefusedLoopbackPort fechada;
    ASSERT_GT(fechada.Port(), 0);
    b.ApontaSefaz(fechada.Port(), Pki().CaCertFile());
    b.nfe.CarregaIniServicos(false);
    for (const bool gancho : {true, false}) {
        SCOPED_TRACE(gancho ? "log hook" : "raised");
        if (!gancho)
            b.nfe.OnGerarLog = nullptr;
        log.Clear();
        const TSituacaoChave situacao = b.nfe.ConsultaSituacao(chave);
        EXPECT_FALSE(situacao.Respondida());
        EXPECT_EQ(situacao.falha,
                  "Conexão recusada ou servidor inacessível. Confira a conexão de rede (internet) e tente de novo; se "
                  "continuar, o servidor pode estar fora do ar");
        if (gancho) {
            EXPECT_TRUE(Contem(log.Text(), "[VIRi] Erro Interno: " + std::to_string(ECONNREFUSED))) << log.Text();
            EXPECT_TRUE(Contem(log.Text(), "[VIRi] Detalhe da comunicação: ")) << log.Text();
        }
    }
}

// The on-line document never reached SEFAZ (nothing answered at all): the
// substitute goes as above, and the number SEFAZ never received is voided
// (once: a run again settles on SEFAZ's 563). The sale's cancellation
// cancels the printed key.
TEST_F(EmissaoBase, NeverReceivedOnLineDocumentHasItsNumberVoided) {
    // A server that takes the connection and never answers: the station
    // cannot tell whether its request got through (a refused connection
    // would tell it that nothing did).
    testing::LoopbackListener mudo;
    ASSERT_GT(mudo.Port(), 0);
    b.ApontaSefaz(mudo.Port(), Pki().CaCertFile());
    b.nfe.Configuracoes().WebServices().SetTimeOut(1000);
    b.NovaVenda(1);
    const Status emitida = b.Emitir(1);
    ASSERT_TRUE(emitida.ok()) << emitida << log.Text();
    b.nfe.Configuracoes().WebServices().SetTimeOut(60000);
    b.ApontaSefaz(b.sefaz->Port(), Pki().CaCertFile());
    b.nfe.CarregaIniServicos(false);
    const std::string offline = Chave();
    EXPECT_EQ(offline.substr(25, 9), "000000002");
    EXPECT_EQ(offline.substr(34, 1), "9");
    const TSubstituicaoNFCe s = *b.dm.SubstituicaoDoCupom(1);
    EXPECT_EQ(s.numeroOriginal, 1);

    ASSERT_TRUE(b.Emitir(1, ArquivoDaChave(offline)).ok()) << log.Text();
    Liquidacao liquidacao(b);
    EXPECT_EQ(liquidacao.Liquida().text(), "OK: 1") << log.Text();
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "I");
    int inutilizadas = 0;
    for (const auto& r : b.sefaz->Requisicoes())
        if (r.servico == "NfeInutilizacao") {
            EXPECT_TRUE(Contem(r.documento, "<nNFIni>1</nNFIni>")) << r.documento;
            inutilizadas += Contem(r.resposta, "<cStat>102</cStat>") ? 1 : 0;
        }
    EXPECT_EQ(inutilizadas, 1);
    TEventosNFCe eventos = liquidacao.Eventos();
    const std::string chaveInut = eventos.ChaveInutilizacao(1, b.estacao.DataMovimento());
    EXPECT_EQ(
        b.dm.ConsultaInteiro("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chaveInut + "'", -1),
        1);
    // Run again: SEFAZ answers that it voided the number already.
    EXPECT_TRUE(liquidacao.Liquida(s).ok()) << log.Text();
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "I");

    // The sale's cancellation reaches the printed key.
    TSQLCupom cupom;
    const Status cancelada = eventos.CancelarNFCe(cupom, 1, 1001, 7);
    ASSERT_TRUE(cancelada.ok()) << cancelada << log.Text();
    auto impressa = sim::Autorizados(*b.sefaz).Buscar(offline);
    ASSERT_TRUE(impressa);
    EXPECT_EQ(impressa->cStat, 101);
    EXPECT_EQ(b.Linha(1).status, "X");
}

// The re-send mode never builds from the sale on screen and never prints.
TEST_F(EmissaoBase, ResendFailuresEndWithoutBuildingOrPrinting) {
    b.retaguarda.Contingencia = true;
    b.NovaVenda(1);
    ASSERT_TRUE(b.Emitir(1).ok());
    const std::string arquivo = ArquivoDaChave(Chave());
    const std::string assinado = LerArquivo(arquivo);
    b.retaguarda.Contingencia = false;
    b.NovaVenda(2);
    ASSERT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, 2).ok());  // another sale on screen

    log.Clear();
    Roteiro({"cortar", "cortar", "cortar"});
    Status s = b.emissao->EmitirNFCe(b.memo, arquivo);
    EXPECT_EQ(s.text(), "ERRO: Falha no reenvio de um offline...");
    Roteiro({"656"});
    b.retaguarda.UltimoConsumoIndevido = DateTime();
    s = b.emissao->EmitirNFCe(b.memo, arquivo);
    EXPECT_EQ(s.text(), "*** cStat = 656");
    EXPECT_FALSE(b.retaguarda.UltimoConsumoIndevido.IsZero());
    EXPECT_EQ(LerArquivo(arquivo), assinado) << "the stored document is left as it was signed";
    EXPECT_EQ(danfce.impressos.size(), 1u);
    EXPECT_EQ(b.comprovantes.chamadas, 1);
    EXPECT_EQ(b.Linha(2).tentativas, 0);
    EXPECT_FALSE(Contem(log.Text(), "[estado=100]"));
    EXPECT_FALSE(Contem(log.Text(), "[estado=300]"));
    for (const auto& r : b.sefaz->Requisicoes())
        if (r.servico == "NfeAutorizacao")
            EXPECT_FALSE(Contem(r.documento, "<nNF>2</nNF>"));
}

// What the screens and the print-outs answer.
TEST_F(EmissaoBase, ScreenAndPrinterAnswers) {
    b.NovaVenda(1);
    b.tela.tentativas = 11;
    Status s = b.Emitir(1);
    EXPECT_EQ(s.text(), "Excesso de tentativas: 11");
    b.tela.tentativas = 1;
    b.impressora.resposta = Status::Refused("Impressora sem papel");
    s = b.Emitir(1);
    EXPECT_EQ(s.text(), "Impressora sem papel");
    EXPECT_TRUE(b.sefaz->Requisicoes().empty());
    b.impressora.resposta = Status::Ok("OK");

    // Asked, the customer wants a PDF; the card receipts fail: the sale is
    // issued all the same.
    b.login.imprimir_danfce_sem_perguntar = false;
    b.tela.escolha = 1;
    b.comprovantes.falhar = true;
    s = b.Emitir(1);
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_TRUE(Contem(b.tela.ultimaPergunta, "Cupom fiscal 1 foi emitido\nPerguntar ao cliente:"));
    EXPECT_TRUE(Contem(b.tela.ultimaPergunta, "[Imprimir cupom]\n[Gerar PDF]"));
    EXPECT_TRUE(danfce.impressos.empty());
    ASSERT_EQ(b.tela.abertos.size(), 2u);
    EXPECT_TRUE(EndsWith(b.tela.abertos[0], "PDF/" + Chave() + "-nfe.pdf"));
    EXPECT_TRUE(Contem(b.memo.historico.back(), "Data inválida no comprovante"));

    // The receipts raise: logged, the sale issued.
    b.comprovantes.falhar = false;
    b.comprovantes.lancar = true;
    b.NovaVenda(4);
    b.tela.escolha = 0;
    ASSERT_TRUE(b.Emitir(4).ok());
    EXPECT_TRUE(Contem(b.memo.historico.back(), "Comprovantes: Impressora desligada"));
    EXPECT_EQ(b.comprovantes.chNFe, Chave());
    b.comprovantes.lancar = false;
    danfce.impressos.clear();
    b.comprovantes.chamadas = 1;

    // ESC: nothing printed, the receipts still are.
    b.NovaVenda(2);
    b.tela.escolha = -1;
    ASSERT_TRUE(b.Emitir(2).ok());
    EXPECT_TRUE(danfce.impressos.empty());
    EXPECT_EQ(b.comprovantes.chamadas, 2);

    // A PDF station opens no drawer.
    b.retaguarda.PontoVenda->Impressora = "PDF";
    b.NovaVenda(3);
    const int gavetas = b.impressora.gavetas;
    ASSERT_TRUE(b.Emitir(3).ok());
    EXPECT_EQ(b.impressora.gavetas, gavetas);
}

// A receipt that does not print leaves the sale issued: the cashier prints
// it again at once, or leaves it for the sale menu and is told so; the sale
// never fails (nor is issued again) for its print-out. Printing again asks
// the printer's state first (the receipt may be out already, its answer
// lost) and prints only once it answers ready, telling the cashier what the
// printer needs meanwhile.
TEST_F(EmissaoBase, AReceiptThatDoesNotPrintLeavesTheSaleIssued) {
    b.login.imprimir_danfce_sem_perguntar = true;
    const std::string naoResponde = "A impressora não responde: confira se está ligada e conectada (cabo ou rede)";
    struct Caso {
        const char* nome;
        int falhas;
        int escolha;  // on the question after the failure: 0 again, -1 ESC
        std::vector<Status> estados;  // the printer's answers before a print again
        int perguntas, consultas;
        std::size_t impressos;
        bool pendente;
    } casos[] = {
        {"printed again at once", 2, 0, {}, 2, 2, 1, false},
        {"left for the sale menu", 1, -1, {}, 1, 0, 0, true},
        {"the printer answers only at the second look", 1, 0, {Status::Failure(naoResponde)}, 2, 2, 1, false},
    };
    int num = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        b.NovaVenda(++num);
        danfce.impressos.clear();
        danfce.falhas = caso.falhas;
        b.tela.escolha = caso.escolha;
        b.tela.perguntas = 0;
        b.impressora.estados = caso.estados;
        b.impressora.consultasEstado = 0;
        std::vector<std::size_t> impressosAoConsultar;
        std::vector<std::string> perguntas;
        b.impressora.aoConsultarEstado = [&] {
            impressosAoConsultar.push_back(danfce.impressos.size());
            perguntas.push_back(b.tela.ultimaPergunta);
        };
        const Status s = b.Emitir(num);
        b.impressora.aoConsultarEstado = nullptr;
        ASSERT_TRUE(s.ok()) << s;
        EXPECT_EQ(s.aviso(), caso.pendente) << s;
        EXPECT_EQ(b.tela.perguntas, caso.perguntas);
        EXPECT_EQ(b.impressora.consultasEstado, caso.consultas);
        // Asked before each print again, never after one.
        EXPECT_EQ(impressosAoConsultar, std::vector<std::size_t>(static_cast<std::size_t>(caso.consultas), 0));
        ASSERT_FALSE(perguntas.empty() && caso.consultas > 0);
        const std::string primeira = perguntas.empty() ? b.tela.ultimaPergunta : perguntas.front();
        EXPECT_TRUE(Contem(primeira, Format("Cupom fiscal %d autorizado: impressão não concluída", num))) << primeira;
        EXPECT_TRUE(Contem(primeira, "Impressora Sem Papel")) << primeira;
        EXPECT_TRUE(Contem(primeira, "F9, Imprimir, Reimpressão de Cupom")) << primeira;
        EXPECT_TRUE(Contem(primeira, "a impressora é consultada antes")) << primeira;
        if (!caso.estados.empty())
            EXPECT_TRUE(Contem(perguntas.back(), naoResponde)) << perguntas.back();
        EXPECT_EQ(danfce.impressos.size(), caso.impressos);
        if (caso.pendente)
            EXPECT_EQ(s.text(),
                      Format("Cupom %d autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom", num));
        EXPECT_EQ(b.Linha(num).status, "V");
        EXPECT_EQ(b.Linha(num).chave.size(), 44u);
    }
    // One authorisation per sale: nothing was sent again for a print-out.
    int envios = 0;
    for (const auto& r : b.sefaz->Requisicoes())
        envios += r.servico == "NfeAutorizacao";
    EXPECT_EQ(envios, 3);
}

// A second issuing started from a window event handled during a wait is
// refused; the first goes on.
class TelaReentrante : public TelaEmissao {
public:
    std::function<void()> durante;
    void Aguarda(int ms) override {
        TelaEmissao::Aguarda(ms);
        if (durante) {
            auto f = durante;
            durante = nullptr;
            f();
        }
    }
};

TEST_F(EmissaoBase, SecondCallWhileOneRunsIsRefused) {
    TelaReentrante tela;
    TEmissaoNFCe emissao(TDependenciasEmissao{b.nfe, b.fiscal, b.dm, b.retaguarda, b.login, b.cupom, b.fontes, tela,
                                              b.impressora, b.comprovantes});
    Status segunda = Status::Ok("");
    tela.durante = [&] { segunda = emissao.EmitirNFCe(b.memo); };
    Roteiro({"105"});
    b.NovaVenda(1);
    ASSERT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, 1).ok());
    const Status s = emissao.EmitirNFCe(b.memo);
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_EQ(segunda.code(), Outcome::Refused);
    EXPECT_EQ(segunda.text(), "Emissão de NFC-e já em andamento");
    EXPECT_FALSE(b.fiscal.EmitindoNFCe);
}

}  // namespace
}  // namespace pdv::testes
