// The look for missing proofs (TVerificacaoArquivos) at its edges, one row
// per case, on a small station: its sales issued, cancelled and voided as
// the checkout does it against the SEFAZ simulator (in this process), the
// look run as the synchronisation runs it. After each look: its outcome,
// what SEFAZ was asked and where the sales' cursor stands; after the last
// one, every sale and event the station holds has its proof, as the files
// themselves show, but for the sales a row leaves without it (a stored file
// of their own that cannot be completed): those wait in the cursor and the
// log names their file with its cause. Here beside the full-disk tests,
// since rows leave the record of the operations to finish too little room
// for an answer's text, or the disk none for a document
// (testsupport/discocheio.h).

#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "platform/diariogravacoes.h"
#include "platform/fileutils.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizados.h"
#include "store/operacoespendentes.h"
#include "testsupport/discocheio.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pdv::testes {
namespace {

class VerificacaoArquivos;

// One look: what happens before it, and what it must end with.
struct Olhar {
    void (*antes)(VerificacaoArquivos&) = nullptr;
    Outcome resultado = Outcome::Ok;
    int consultas = 0;  // requests SEFAZ took during the look; -1: not counted
    std::int64_t cupons = 0;  // the last sale the sales' cursor passed
};

// A sale a look could not finish for a cause of its own (its stored file,
// the disk): the log names the file with the cause, and the look finished
// the other rows all the same.
struct Falta {
    int venda;
    const char* causa;
    bool semProva;  // never finished: still waiting after the last look, its file as it was
};

struct CasoVerificacao {
    const char* nome;
    void (*prepara)(VerificacaoArquivos&);
    std::vector<Olhar> olhares;
    std::vector<Falta> faltas = {};
};

void PrintTo(const CasoVerificacao& caso, std::ostream* os) { *os << caso.nome; }

class VerificacaoArquivos : public ::testing::TestWithParam<CasoVerificacao> {
public:
    void SetUp() override {
        b.nfe.SetDANFE(&danfce);
        fontes = b.FontesEventosDoDia();
        eventos = std::make_unique<TEventosNFCe>(b.nfe, fontes);
        verificacao = std::make_unique<TVerificacaoArquivos>(*eventos);
    }
    void TearDown() override {
        disco.Libera();
        b.nfe.SetDANFE(nullptr);
    }

    std::string Chave(int venda) { return b.Linha(venda).chave; }
    void Exec(const std::string& sql) { b.dm.conSQLite.Exec(sql); }
    // Sale venda issued and authorised (of itens lines).
    void Autorizada(int venda, int itens = 1) {
        b.NovaVenda(venda, "1.00", itens);
        const Status s = b.Emitir(venda);
        ASSERT_TRUE(s.ok()) << s;
    }
    // Its stored document without SEFAZ's protocol: the signed document
    // alone, as a full disk leaves it when the record refused the answer.
    // Written over the stored file of sale em (its own by default).
    void SemProtocolo(int venda, int em = 0) {
        const std::string arquivo = b.ArquivoDaChave(Chave(venda));
        const std::string xml = LerArquivo(arquivo);
        const std::size_t inicio = xml.find("<NFe"), fim = xml.find("</NFe>");
        ASSERT_TRUE(inicio != std::string::npos && fim != std::string::npos) << arquivo;
        ASSERT_TRUE(WriteFileAtomic(em ? b.ArquivoDaChave(Chave(em)) : arquivo,
                                    kDeclaracao + xml.substr(inicio, fim + 6 - inicio)));
    }
    // Its stored document cut short, as a damaged disk leaves it.
    void Danifica(int venda) { ASSERT_TRUE(WriteFileAtomic(b.ArquivoDaChave(Chave(venda)), kDeclaracao + "<NFe")); }
    inline static const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    void Cancela(int venda) {
        TSQLCupom cupom;
        const Status s = eventos->CancelarNFCe(cupom, venda, 2007, 99);
        ASSERT_TRUE(s.ok()) << s;
    }
    // The cancellation's procEventoNFe file of the sale gone.
    void PerdeArquivoDoEvento(int venda) {
        for (const std::string& a : b.Arquivos("-procEventoNFe.xml"))
            if (Contem(a, Chave(venda)))
                ASSERT_EQ(std::remove(a.c_str()), 0) << a;
    }
    // Sale venda's number voided, SEFAZ's answer a 563 (the first one
    // lost), and its ProcInutNFe file gone.
    void InutilizadaSemArquivo(int venda) {
        b.NovaVenda(venda);
        TSQLCupom cupom;
        ASSERT_TRUE(cupom.CarregaCupom(b.dm.Comandos, venda).ok());
        const Status s = eventos->InutilizarNFCe(cupom, 2007, 99);
        ASSERT_TRUE(s.ok()) << s;
        Exec("UPDATE pdv_cupom_evento SET cstat_fk = 563 WHERE chave_acesso_fk LIKE '%0000000000'");
        for (const std::string& a : b.Arquivos("-procInutNFe.xml"))
            ASSERT_EQ(std::remove(a.c_str()), 0) << a;
    }
    // The journals of the document trees there are.
    std::vector<std::string> Diarios() {
        std::vector<std::string> r;
        for (const std::string& raiz : b.nfe.Configuracoes().Arquivos().PastasDocumentos())
            if (DirectoryExists(raiz))
                r.push_back(JournalFileOf(raiz));
        EXPECT_FALSE(r.empty());
        return r;
    }
    TOperacoesPendentes Registro() const { return TOperacoesPendentes::AoLadoDe(b.dm.conSQLite.Path()); }
    std::vector<TRespostaPendente> Respostas() const {
        std::vector<TRespostaPendente> r;
        EXPECT_TRUE(Registro().Respostas(r).ok());
        return r;
    }
    // The look as the synchronisation runs it.
    Status Olha() {
        b.sefaz->LimparRequisicoes();
        return verificacao->ConcluiOperacoesEArquivosFaltantes();
    }

    // Each authorised sale's document holds SEFAZ's protocol (but for
    // those left without, semProva); each cancelled one SEFAZ cancelled has
    // its event row, and one SEFAZ holds authorised none; each cancellation
    // row its procEventoNFe file and each voiding row its ProcInutNFe file,
    // with the row's protocol; and no answer waits in the record.
    void ConfereProvas(const std::vector<int>& semProva) {
        SqlQuery vendas(b.dm.conSQLite,
                        "SELECT f.num_cupom, f.chave_acesso_fk, f.status, (SELECT count(*) FROM pdv_cupom_evento e "
                        "WHERE e.chave_acesso_fk = f.chave_acesso_fk AND e.cstat_fk IN (135, 155)) FROM "
                        "pdv_cupom_fiscal f WHERE f.sefaz = 1");
        while (vendas.Step()) {
            SCOPED_TRACE("venda " + vendas.AsText(0));
            const bool semArquivo = std::count(semProva.begin(), semProva.end(), vendas.AsInt64(0)) > 0;
            EXPECT_NE(Contem(LerArquivo(b.ArquivoDaChave(vendas.AsText(1))), "<protNFe"), semArquivo);
            if (vendas.AsText(2) == "C" || vendas.AsText(2) == "X") {
                const auto naSefaz = sim::Autorizados(*b.sefaz).Buscar(vendas.AsText(1));
                ASSERT_TRUE(naSefaz.has_value());
                EXPECT_EQ(vendas.AsInt64(3), naSefaz->cStat == 100 ? 0 : 1);
            }
        }
        SqlQuery linhas(b.dm.conSQLite,
                        "SELECT chave_acesso_fk, tp_evento_fk, nseq_evento, num_protocolo FROM pdv_cupom_evento");
        while (linhas.Step()) {
            const std::string chave = linhas.AsText(0);
            SCOPED_TRACE("evento " + chave);
            const bool inutilizacao = EndsWith(chave, "0000000000");
            const std::string nome =
                inutilizacao ? Format("%s%s-procInutNFe.xml", chave.substr(25, 9).c_str(), chave.substr(25, 9).c_str())
                             : Format("%lld%s%.2lld-procEventoNFe.xml", static_cast<long long>(linhas.AsInt64(1)),
                                      chave.c_str(), static_cast<long long>(linhas.AsInt64(2)));
            const std::vector<std::string> arquivos = b.Arquivos(nome);
            ASSERT_EQ(arquivos.size(), 1u) << nome;
            EXPECT_TRUE(Contem(LerArquivo(arquivos[0]), "<nProt>" + linhas.AsText(3) + "</nProt>"));
        }
        EXPECT_TRUE(Respostas().empty());
    }

    // A line of the log holds both.
    bool NoLog(const std::string& um, const std::string& outro) const {
        for (const std::string& linha : log.Lines())
            if (Contem(linha, um) && Contem(linha, outro))
                return true;
        return false;
    }

    testing::LogCapture log;
    BancadaEmissao b;
    DANFCeImpressos danfce;
    TFontesEventosNFCe fontes;
    std::unique_ptr<TEventosNFCe> eventos;
    std::unique_ptr<TVerificacaoArquivos> verificacao;
    testing::DiscoCheio disco;
};

const std::vector<CasoVerificacao> kCasos = {
    // The daily rebuild copies the events anew: a row the station stored
    // again (moved to the end) leaves a gap, so the rows take new numbers
    // and a cancellation stored since takes the number the cursor had
    // passed; its lost file is still asked for.
    {"eventos_renumerados_pela_reconstrucao",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.Cancela(1);
         e.Cancela(2);
     },
     {{nullptr, Outcome::Ok, 0, 2},
      {[](VerificacaoArquivos& e) {
           e.Exec("INSERT OR REPLACE INTO pdv_cupom_evento SELECT * FROM pdv_cupom_evento WHERE chave_acesso_fk = '" +
                  e.Chave(1) + "'");
       },
       Outcome::Ok, 0, 2},
      {[](VerificacaoArquivos& e) {
           e.Exec(
               "CREATE TEMP TABLE copia AS SELECT * FROM pdv_cupom_evento; DELETE FROM pdv_cupom_evento; INSERT INTO "
               "pdv_cupom_evento SELECT * FROM copia; DROP TABLE copia");
           e.Autorizada(3);
           e.Cancela(3);
           e.PerdeArquivoDoEvento(3);
       },
       Outcome::Ok, 1, 3}}},
    // A sale still open waits through two looks; issued since, without its
    // protocol in its document, the third look finishes it.
    {"venda_aguarda_dois_olhares_e_conclui",
     [](VerificacaoArquivos& e) { e.b.NovaVenda(1); },
     {{nullptr, Outcome::Ok, 0, 1},
      {nullptr, Outcome::Ok, 0, 1},
      {[](VerificacaoArquivos& e) {
           const Status s = e.b.Emitir(1);
           ASSERT_TRUE(s.ok()) << s;
           e.SemProtocolo(1);
       },
       Outcome::Ok, 1, 1}}},
    // SEFAZ answers the first question and then fails: the look stops
    // there, its cursor before the sale it could not finish; SEFAZ back,
    // the next look finishes the rest.
    {"sefaz_cai_no_meio_da_janela",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2, 3}) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
         sim::SefazSim* sefaz = e.b.sefaz.get();
         e.b.AoRequisitar("NfeConsultaProtocolo", [sefaz, pedidos = std::make_shared<int>(0)] {
             if (++*pedidos == 2)
                 sefaz->SetFalha(sim::SefazFalha::Http500);
         });
     },
     {{nullptr, Outcome::Offline, -1, 1},
      {[](VerificacaoArquivos& e) {
           e.b.AoRequisitar("NfeConsultaProtocolo", nullptr);
           e.b.sefaz->SetFalha(sim::SefazFalha::Nenhuma);
       },
       Outcome::Ok, 2, 3}}},
    // One sale more to ask for than a look may ask: it waits for the next.
    {"mais_consultas_que_o_limite",
     [](VerificacaoArquivos& e) {
         for (int venda = 1; venda <= TVerificacaoArquivos::kMaximoConsultas + 1; ++venda) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
     },
     {{nullptr, Outcome::Ok, TVerificacaoArquivos::kMaximoConsultas, TVerificacaoArquivos::kMaximoConsultas},
      {nullptr, Outcome::Ok, 1, TVerificacaoArquivos::kMaximoConsultas + 1}}},
    // Cancelled at the checkout ('X') and at SEFAZ, with neither its event
    // row nor its file here: SEFAZ's event is stored, the mark kept.
    {"venda_x_sem_o_evento",
     [](VerificacaoArquivos& e) {
         e.Autorizada(1);
         e.Cancela(1);
         e.Exec("DELETE FROM pdv_cupom_evento");
         e.Exec("UPDATE pdv_cupom_fiscal SET status = 'X' WHERE num_cupom = 1");
         e.PerdeArquivoDoEvento(1);
     },
     {{nullptr, Outcome::Ok, 1, 1}}},
    // A voiding SEFAZ granted with 563 (its first answer lost) whose file
    // is missing: asked again, SEFAZ's answer with the first protocol is
    // stored as its file.
    {"inutilizacao_563_sem_o_arquivo",
     [](VerificacaoArquivos& e) { e.InutilizadaSemArquivo(1); },
     {{nullptr, Outcome::Ok, 1, 1}}},
    // The document folders full when SEFAZ authorises a long sale, and the
    // record's disk with room for a row but not for the answer's text: the
    // answer is kept without it (the cashier told), and SEFAZ is asked
    // for the protocol again by key once there is room.
    {"registro_sem_espaco_para_o_texto_da_resposta",
     [](VerificacaoArquivos& e) {
         e.Autorizada(1);
         ASSERT_TRUE(e.Olha().ok()) << "looked at before: the record made";
         e.b.NovaVenda(2, "1.00", 300);
         e.b.AoRequisitar("NfeAutorizacao", [&e] {
             e.disco.Enche(e.b.PastaXML());
             e.disco.Enche(e.b.Pasta() + "Docs");
             e.disco.Restam(e.Registro().Arquivo(), 64 * 1024);
         });
         const Status s = e.b.Emitir(2);
         e.disco.Libera();
         EXPECT_TRUE(s.ok() && s.aviso()) << s;
         const std::vector<TRespostaPendente> respostas = e.Respostas();
         ASSERT_EQ(respostas.size(), 1u);
         EXPECT_EQ(respostas[0].chave, e.Chave(2));
         EXPECT_TRUE(respostas[0].conteudo.empty());
     },
     {{nullptr, Outcome::Ok, 1, 2}}},
    // Sale 1's stored document damaged (its protocol missing too), sale 2's
    // without its protocol, cancelled and its event file lost: sale 1
    // waits, told in each look and in the log, SEFAZ not asked for it; the
    // look finishes sale 2 and goes on to the events all the same.
    {"documento_guardado_ilegivel",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.Cancela(2);
         e.PerdeArquivoDoEvento(2);
         e.SemProtocolo(2);
         e.Danifica(1);
     },
     {{nullptr, Outcome::DataError, 2, 2}, {nullptr, Outcome::DataError, 0, 2}, {nullptr, Outcome::DataError, 0, 2}},
     {{1, "documento ilegível", true}}},
    // Sale 1's stored file holds sale 2's document (both without their
    // protocol): sale 1 waits, SEFAZ not asked for it; sale 2 is finished.
    {"documento_guardado_de_outra_chave",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.SemProtocolo(2);
         e.SemProtocolo(2, 1);
     },
     {{nullptr, Outcome::DataError, 1, 2}, {nullptr, Outcome::DataError, 0, 2}},
     {{1, "documento de outra chave", true}}},
    // The disk refuses sale 1's document with SEFAZ's protocol and takes
    // room again before the events' question: sale 1 waits, the event file
    // of sale 2 is written; the next look finishes sale 1.
    {"gravacao_recusada",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.Cancela(2);
         e.PerdeArquivoDoEvento(2);
         e.SemProtocolo(1);
         e.b.AoRequisitar("NfeConsultaProtocolo", [&e, pedidos = std::make_shared<int>(0)] {
             if (++*pedidos == 1)
                 e.disco.Enche(e.b.PastaXML());
             else
                 e.disco.Libera();
         });
     },
     {{nullptr, Outcome::Failure, 2, 2},
      {[](VerificacaoArquivos& e) { e.b.AoRequisitar("NfeConsultaProtocolo", nullptr); }, Outcome::Ok, 1, 2}},
     {{1, "Disco cheio", false}}},
    // As many damaged documents as a look may ask questions, and one sale
    // more without its protocol: the damaged ones, SEFAZ never asked for
    // them, leave the look its questions for that sale.
    {"documentos_ilegiveis_nao_gastam_as_consultas",
     [](VerificacaoArquivos& e) {
         for (int venda = 1; venda <= TVerificacaoArquivos::kMaximoConsultas + 1; ++venda)
             e.Autorizada(venda);
         for (int venda = 1; venda <= TVerificacaoArquivos::kMaximoConsultas; ++venda)
             e.Danifica(venda);
         e.SemProtocolo(TVerificacaoArquivos::kMaximoConsultas + 1);
     },
     {{nullptr, Outcome::DataError, 1, TVerificacaoArquivos::kMaximoConsultas + 1}},
     [] {
         std::vector<Falta> faltas;
         for (int venda = 1; venda <= TVerificacaoArquivos::kMaximoConsultas; ++venda)
             faltas.push_back({venda, "documento ilegível", true});
         return faltas;
     }()},
    // Marked cancelled here ('X') while SEFAZ holds it authorised, with no
    // cancellation: nothing to store, and not a failure of the look, which
    // finishes sale 2 and does not ask for sale 1 again.
    {"venda_x_que_a_sefaz_nao_cancelou",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.Exec("UPDATE pdv_cupom_fiscal SET status = 'X' WHERE num_cupom = 1");
         e.SemProtocolo(2);
     },
     {{nullptr, Outcome::Ok, 2, 2}, {nullptr, Outcome::Ok, 0, 2}}},
    // The journal of each document tree a folder someone made, with a file
    // of theirs in it, while proofs are missing: the look writes every one
    // all the same. The next login's look reads the trees whole, says so,
    // and puts a journal in each place, the folder moved aside whole.
    {"diario_das_gravacoes_e_uma_pasta",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2}) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
         e.Autorizada(3);
         e.Cancela(3);
         e.PerdeArquivoDoEvento(3);
         e.InutilizadaSemArquivo(4);
         // The login's look: the trees registered, their journals made.
         (void)e.eventos->RecuperaEventos();
         for (const std::string& diario : e.Diarios()) {
             ASSERT_EQ(std::remove(diario.c_str()), 0) << diario;
             ASSERT_TRUE(ForceDirectories(diario));
             ASSERT_TRUE(WriteFileAtomic(diario + "/notas.txt", "do técnico"));
         }
     },
     {{nullptr, Outcome::Ok, 4, 4},
      {[](VerificacaoArquivos& e) {
           e.ConfereProvas({});
           e.log.Clear();
           (void)e.eventos->RecuperaEventos();
           for (const std::string& diario : e.Diarios()) {
               EXPECT_TRUE(Contem(e.log.Text(), "Lista das gravações em curso " + diario + " é uma pasta: a pasta "))
                   << e.log.Text();
               EXPECT_TRUE(Contem(e.log.Text(), "Lista das gravações em curso " + diario +
                                                    " é uma pasta: movida para " + diario +
                                                    "-afastada e gravada de novo"))
                   << e.log.Text();
               EXPECT_EQ(LerArquivo(diario + "-afastada/notas.txt"), "do técnico");
               EXPECT_TRUE(FileExists(diario)) << diario;
           }
       },
       Outcome::Ok, 0, 4}}},
};

TEST_P(VerificacaoArquivos, EveryRowEndsWithItsProof) {
    const CasoVerificacao& caso = GetParam();
    caso.prepara(*this);
    ASSERT_FALSE(HasFatalFailure());
    int n = 0;
    for (const Olhar& o : caso.olhares) {
        SCOPED_TRACE("olhar " + std::to_string(++n));
        if (o.antes)
            o.antes(*this);
        ASSERT_FALSE(HasFatalFailure());
        const Status s = Olha();
        EXPECT_EQ(s.code(), o.resultado) << s << log.Text();
        // What the login and the synchronisation log of it.
        EXPECT_EQ(StartsWith(s.text(), "OK"), s.ok()) << s;
        if (o.consultas >= 0)
            EXPECT_EQ(static_cast<int>(b.sefaz->Requisicoes().size()), o.consultas);
        TCursorVerificacao cursor;
        ASSERT_TRUE(Registro().Cursor("cupons", cursor).ok());
        EXPECT_EQ(cursor.ate, o.cupons);
    }
    std::vector<int> semProva;
    for (const Falta& f : caso.faltas) {
        SCOPED_TRACE("venda " + std::to_string(f.venda));
        const std::string arquivo = b.ArquivoDaChave(Chave(f.venda));
        EXPECT_TRUE(NoLog(arquivo, f.causa)) << log.Text();
        if (!f.semProva)
            continue;
        semProva.push_back(f.venda);
        TCursorVerificacao cursor;
        ASSERT_TRUE(Registro().Cursor("cupons", cursor).ok());
        EXPECT_EQ(std::count(cursor.aguardando.begin(), cursor.aguardando.end(), f.venda), 1);
    }
    ConfereProvas(semProva);
}

INSTANTIATE_TEST_SUITE_P(Casos, VerificacaoArquivos, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoVerificacao>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace pdv::testes
