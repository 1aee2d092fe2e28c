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
// (testsupport/discocheio.h). A stored file is made unreadable by a fault
// on this program's open of it (EACCES, which a test run as root would not
// see from permissions), and a row's look made to raise by the events'
// look-up of its document.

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

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex g_falhaAbertura;
std::string g_aberturaRecusada;  // the file whose open fails

}  // namespace

extern "C" int open(const char* caminho, int modo, ...) {
    static const auto real = reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, "open"));
    {
        std::lock_guard<std::mutex> lock(g_falhaAbertura);
        if (!g_aberturaRecusada.empty() && g_aberturaRecusada == caminho) {
            errno = EACCES;
            return -1;
        }
    }
    mode_t permissoes = 0;
    if ((modo & O_CREAT) != 0 || (modo & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, modo);
        permissoes = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return real(caminho, modo, permissoes);
}

namespace pdv::testes {
namespace {

// The events as the look asks them, but for the look-up of one sale's
// document, which raises while levantaEm names it.
class EventosQueLevantam : public IEventosVerificacao {
public:
    explicit EventosQueLevantam(IEventosVerificacao& e) : e_(e) {}
    std::int32_t levantaEm = 0;

    TFiscalLoja* Loja() const override { return e_.Loja(); }
    TOperacoesPendentes Registro() const override { return e_.Registro(); }
    Status ConcluiOperacoesRegistradas() override { return e_.ConcluiOperacoesRegistradas(); }
    bool LocalizaDocumento(std::int32_t numCupom, const std::string& chave, std::string& arquivo) override {
        if (numCupom == levantaEm)
            throw std::runtime_error("índice dos XML ilegível");
        return e_.LocalizaDocumento(numCupom, chave, arquivo);
    }
    Status ConcluiDocumento(const std::string& arquivo, const std::string& chave) override {
        return e_.ConcluiDocumento(arquivo, chave);
    }
    Status CancelamentoNaSefaz(const std::string& chave, std::int32_t motivo, std::int32_t autorizador) override {
        return e_.CancelamentoNaSefaz(chave, motivo, autorizador);
    }
    Status EnviaInutilizacao(const TInutilizacaoPendente& p, TSQLCupom& cupom, bool& manter) override {
        return e_.EnviaInutilizacao(p, cupom, manter);
    }
    std::string ProvaDoCancelamento(const std::string& nome, const std::string& chave,
                                    std::int64_t protocolo) override {
        return e_.ProvaDoCancelamento(nome, chave, protocolo);
    }
    std::string ArquivoDaInutilizacao(std::int32_t serie, std::int32_t numero) override {
        return e_.ArquivoDaInutilizacao(serie, numero);
    }
    std::string Justificativa(std::int32_t motivo) const override { return e_.Justificativa(motivo); }

private:
    bool MantemRegistro() override {
        if (mantido_)
            return false;
        mantido_.emplace(e_);
        return true;
    }
    void SoltaRegistro() override { mantido_.reset(); }

    IEventosVerificacao& e_;
    std::optional<TRegistroMantido> mantido_;
};

class VerificacaoArquivos;

// One look: what happens before it, and what it must end with.
struct Olhar {
    void (*antes)(VerificacaoArquivos&) = nullptr;
    Outcome resultado = Outcome::Ok;
    int consultas = 0;  // requests SEFAZ took during the look; -1: not counted
    std::int64_t cupons = 0;  // the last sale the sales' cursor passed
    int nomeia = 0;  // a sale whose key the look's report names
};

// What the log line of a row left without its proof names beside its cause.
enum class Nomeia {
    Arquivo,  // the sale's stored document, by its path
    Chave,  // the sale's key (a document missing, its cancellation's file)
    Inutilizacao,  // the voiding's file
};

// A sale a look could not finish for a cause of its own (its stored file,
// the disk): the log names the file with the cause, and the look finished
// the other rows all the same.
struct Falta {
    int venda;
    const char* causa;
    bool semProva;  // never finished: still waiting after the last look, its file as it was
    Nomeia nomeia = Nomeia::Arquivo;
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
        levantam = std::make_unique<EventosQueLevantam>(*eventos);
        verificacao = std::make_unique<TVerificacaoArquivos>(*levantam);
    }
    void TearDown() override {
        RecusaAbertura("");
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
    // The cancellation's procEventoNFe file of the sale gone, or, given
    // what it is to hold, left holding that.
    void PerdeArquivoDoEvento(int venda, const char* resto = nullptr) {
        for (const std::string& a : b.Arquivos("-procEventoNFe.xml"))
            if (Contem(a, Chave(venda))) {
                if (resto)
                    ASSERT_TRUE(WriteFileAtomic(a, resto)) << a;
                else
                    ASSERT_EQ(std::remove(a.c_str()), 0) << a;
            }
    }
    // Sale venda's number voided, SEFAZ's answer a 563 (the first one
    // lost), and its ProcInutNFe file gone, or left holding resto.
    void InutilizadaSemArquivo(int venda, const char* resto = nullptr) {
        b.NovaVenda(venda);
        TSQLCupom cupom;
        ASSERT_TRUE(cupom.CarregaCupom(b.dm.Comandos, venda).ok());
        const Status s = eventos->InutilizarNFCe(cupom, 2007, 99);
        ASSERT_TRUE(s.ok()) << s;
        Exec("UPDATE pdv_cupom_evento SET cstat_fk = 563 WHERE chave_acesso_fk LIKE '%0000000000'");
        for (const std::string& a : b.Arquivos("-procInutNFe.xml")) {
            if (resto)
                ASSERT_TRUE(WriteFileAtomic(a, resto)) << a;
            else
                ASSERT_EQ(std::remove(a.c_str()), 0) << a;
        }
    }
    // The folder holding the first stored file whose name ends in sufixo.
    std::string PastaDe(const std::string& sufixo) {
        const std::vector<std::string> arquivos = b.Arquivos(sufixo);
        EXPECT_FALSE(arquivos.empty()) << sufixo;
        return arquivos.empty() ? std::string() : ExtractFilePath(arquivos[0]);
    }
    // This program's open of the file refused (none: every open passes).
    static void RecusaAbertura(const std::string& arquivo) {
        std::lock_guard<std::mutex> lock(g_falhaAbertura);
        g_aberturaRecusada = arquivo;
    }
    // Sale venda's stored document taken away (kept here to be put back),
    // with a folder of its name in its place when pasta.
    void TiraDocumento(int venda, bool pasta = false) {
        const std::string arquivo = b.ArquivoDaChave(Chave(venda));
        ASSERT_FALSE(arquivo.empty());
        tirados[venda] = {arquivo, LerArquivo(arquivo)};
        ASSERT_EQ(std::remove(arquivo.c_str()), 0) << arquivo;
        if (pasta)
            ASSERT_TRUE(ForceDirectories(arquivo + "/dentro"));
    }
    void DevolveDocumento(int venda) {
        const auto& [arquivo, texto] = tirados.at(venda);
        std::error_code erro;
        std::filesystem::remove_all(arquivo, erro);
        ASSERT_TRUE(WriteFileAtomic(arquivo, texto)) << arquivo;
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
    std::unique_ptr<EventosQueLevantam> levantam;
    std::unique_ptr<TVerificacaoArquivos> verificacao;
    testing::DiscoCheio disco;
    std::map<int, std::pair<std::string, std::string>> tirados;  // path, text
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
    // Sale 1's stored document (without its protocol, as sale 2's) cannot
    // be opened: no proof, the look names its file with the cause, SEFAZ
    // not asked for it, and finishes sale 2; it waits, and once it opens
    // again the next look completes it.
    {"documento_guardado_sem_permissao",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2}) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
         VerificacaoArquivos::RecusaAbertura(e.b.ArquivoDaChave(e.Chave(1)));
     },
     {{nullptr, Outcome::DataError, 1, 2},
      {nullptr, Outcome::DataError, 0, 2},
      {[](VerificacaoArquivos&) { VerificacaoArquivos::RecusaAbertura(""); }, Outcome::Ok, 1, 2}},
     {{1, "permissão negada", false}}},
    // A folder in the place of sale 1's stored document, or the document
    // deleted: no document, a proof missing, named by its key in the log and
    // in the look's report at every look; put back, it is completed.
    {"pasta_no_lugar_do_documento",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2}) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
         e.TiraDocumento(1, true);
     },
     {{nullptr, Outcome::DataError, 1, 2, 1},
      {[](VerificacaoArquivos& e) { e.DevolveDocumento(1); }, Outcome::Ok, 1, 2}},
     {{1, "não guardado", false, Nomeia::Chave}}},
    {"documento_guardado_apagado",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2})
             e.Autorizada(venda);
         e.SemProtocolo(2);
         e.TiraDocumento(1);
     },
     {{nullptr, Outcome::DataError, 1, 2, 1},
      {nullptr, Outcome::DataError, 0, 2, 1},
      {[](VerificacaoArquivos& e) { e.DevolveDocumento(1); }, Outcome::Ok, 0, 2}},
     {{1, "não guardado", false, Nomeia::Chave}}},
    // A cancellation's file of 0 bytes is no proof: SEFAZ's event is asked
    // for and written over it; the disk refusing that first, the look tells
    // the failure, and the next one writes it.
    {"cancelamento_com_arquivo_vazio",
     [](VerificacaoArquivos& e) {
         e.Autorizada(1);
         e.Cancela(1);
         e.PerdeArquivoDoEvento(1, "");
     },
     {{[](VerificacaoArquivos& e) { e.disco.Enche(e.PastaDe("-procEventoNFe.xml")); }, Outcome::Failure, 1, 1},
      {[](VerificacaoArquivos& e) { e.disco.Libera(); }, Outcome::Ok, 1, 1}},
     {{1, "sem a resposta da SEFAZ", false, Nomeia::Chave}}},
    // A voiding's file damaged is no proof: SEFAZ asked again, its answer
    // (563 with the first protocol) is written over it; the disk refusing
    // that first, the look tells the failure, and the next one writes it.
    {"inutilizacao_com_arquivo_danificado",
     [](VerificacaoArquivos& e) { e.InutilizadaSemArquivo(1, "<ProcInutNFe><retInutNFe><cSt"); },
     {{[](VerificacaoArquivos& e) { e.disco.Enche(e.PastaDe("-procInutNFe.xml")); }, Outcome::Failure, 1, 1},
      {[](VerificacaoArquivos& e) { e.disco.Libera(); }, Outcome::Ok, 0, 1}},
     {{1, "sem a resposta da SEFAZ", false, Nomeia::Inutilizacao}}},
    // The look of sale 2 raises: the sale waits, the look goes on and
    // finishes sales 1 and 3 (SEFAZ did not fail); the next one finishes
    // sale 2.
    {"olhar_de_uma_venda_levanta",
     [](VerificacaoArquivos& e) {
         for (int venda : {1, 2, 3}) {
             e.Autorizada(venda);
             e.SemProtocolo(venda);
         }
         e.levantam->levantaEm = 2;
     },
     {{nullptr, Outcome::Failure, 2, 3},
      {[](VerificacaoArquivos& e) { e.levantam->levantaEm = 0; }, Outcome::Ok, 1, 3}}},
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
        if (o.nomeia)
            EXPECT_TRUE(Contem(s.text(), Chave(o.nomeia))) << s;
        TCursorVerificacao cursor;
        ASSERT_TRUE(Registro().Cursor("cupons", cursor).ok());
        EXPECT_EQ(cursor.ate, o.cupons);
    }
    std::vector<int> semProva;
    for (const Falta& f : caso.faltas) {
        SCOPED_TRACE("venda " + std::to_string(f.venda));
        const std::string arquivo = b.ArquivoDaChave(Chave(f.venda));
        const std::string nome = f.nomeia == Nomeia::Arquivo ? arquivo
                                 : f.nomeia == Nomeia::Chave ? Chave(f.venda)
                                                             : std::string("-procInutNFe.xml");
        EXPECT_TRUE(NoLog(nome, f.causa)) << log.Text();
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
