// The run after login and the daily rebuild against the simulator and a real
// data module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/strutils.h"
#include "records/retag_comandos.h"
#include "records/retag_usuarios.h"
#include "sync/tests/sincfixture.h"
#include "testsupport/loopback.h"

namespace pdv::testing {
namespace {

// The screens with a hook on every caption.
class TelaComGancho : public TelaFalsa {
public:
    void Legenda(const std::string& texto) override {
        TelaFalsa::Legenda(texto);
        if (gancho)
            gancho(texto);
    }
    std::function<void(const std::string&)> gancho;
};

class Progresso : public IProgress {
public:
    void AtualizaProgresso(const std::string&, std::int32_t posicao, std::int32_t) override {
        posicoes.insert(posicao);
    }
    std::set<std::int32_t> posicoes;
};

class Inicializa : public SincFixture {
protected:
    void SetUp() override {
        SincFixture::SetUp();
        ontem = DateTime::Now().DatePart().AddDays(-1);
        hoje = DateTime::Now().DatePart();
        s.Estacao = sinc.Estacao;
        r.PontoVenda->DataLogin = ontem;
    }
    // Runs once on line so the cache files exist, without the rebuild.
    void PreencheCaches() {
        r.PontoVenda->DataLogin = hoje;
        ASSERT_TRUE(s.InicializaPDV()) << t.Ultima();
        r.PontoVenda->DataLogin = ontem;
        t.legendas.clear();
        log.Clear();
    }
    std::int64_t Produtos() { return dm.ConsultaInteiro("SELECT count(*) FROM pdv_mercadoria", -1); }

    DateTime ontem, hoje;
    TelaComGancho t;
    TSincronizacao s{r, dm, estacao, fiscal, tef, t};
};

TEST_F(Inicializa, NaLinhaCadaPassoEmOrdem) {
    ASSERT_TRUE(WriteFileAtomic(dados.File("mercadorias.json"),
                                R"([{"id_produto":1,"prod_xprod":"CAFE"},{"id_produto":2,"prod_xprod":"ACUCAR"}])"));
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, num_pdv, id_usuario_fk, fechada, enviada) VALUES ('{AB-1}', 3, 7, 0, "
        "1)");
    simulador->Stop();
    IniciaSimulador();
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    std::vector<std::string> aguarde;
    for (const std::string& l : t.legendas)
        if (StartsWith(l, "AGUARDE:") || l == "PDV inicializado...")
            aguarde.push_back(l);
    const std::vector<std::string> esperadas = {
        "AGUARDE: Inicializando PDV (comandos)...",
        "AGUARDE: Inicializando PDV (emitente)...",
        "AGUARDE: Buscando certificado...",
        "AGUARDE: Buscando classes fiscais...",
        "AGUARDE: Buscando permissões...",
        "AGUARDE: Buscando motivos...",
        "AGUARDE: Configurando layout...",
        "AGUARDE: Inicializando NFCe...",
        "AGUARDE: Inicializando TEF...",
        "AGUARDE: Inicializando PDV (schema)...",
        "AGUARDE: Inicializando PDV (sqlite)...",
        "AGUARDE: Chamando webservice (usuarios)...",
        "AGUARDE: Gravando base local (usuarios)...",
        "AGUARDE: Chamando webservice (skus)...",
        "AGUARDE: Gravando base local (skus)...",
        "AGUARDE: Chamando webservice (mercadorias)...",
        "AGUARDE: Gravando base local (mercadorias)...",
        "AGUARDE: Chamando webservice (barcodes)...",
        "AGUARDE: Gravando base local (barcodes)...",
        "PDV inicializado...",
    };
    EXPECT_EQ(aguarde, esperadas);
    EXPECT_EQ(s.ContadorOffline, 0);
    EXPECT_EQ(r.PontoVenda->DataLogin, hoje);
    EXPECT_EQ(Produtos(), 2);  // the rebuilt database is the live one
    EXPECT_EQ(dm.ConsultaInteiro("SELECT count(*) FROM pdv_abertura", -1), 1);  // copied over
    EXPECT_EQ(fiscal.iniciado, 1);
    EXPECT_EQ(tef.chamadas, 1);
    EXPECT_EQ(t.rotinas, (std::vector<std::string>{"CarregaFontes", "Venda_PosicionaCampos", "Pagto_PosicionaCampos",
                                                   "Pesquisa_PosicionaCampos", "Cadastro_PosicionaCampos"}));
    EXPECT_TRUE(NoLog("Contador de falhas (offline): 0"));
    EXPECT_TRUE(NoLog(" * DiagnosticoLocal() = True"));
    EXPECT_EQ(Enviados("diagnosticocupom").size(), 1u);
    EXPECT_FALSE(s.Ocupado());
}

TEST_F(Inicializa, ForaDoArComCachesContaOnze) {
    PreencheCaches();
    const int porta = simulador->Port();
    simulador->Stop();
    const pdv::testing::RefusedLoopbackPort fora(porta);  // nobody else takes it
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    EXPECT_EQ(s.ContadorOffline, 11);
    EXPECT_TRUE(NoLog("Contador de falhas (offline): 11"));
    EXPECT_FALSE(NoLog("InicializaDatabase() = "));
    EXPECT_EQ(r.PontoVenda->DataLogin, ontem);  // the day's check waits
    EXPECT_TRUE(NoLog(" * ProcessamentoEntreCupons() = "));
    EXPECT_TRUE(NoLog(" * DiagnosticoLocal() = True"));
}

TEST_F(Inicializa, QuatroForaDoArAindaRecriamCincoNao) {
    PreencheCaches();
    for (const auto& [volta, offline] :
         {std::pair{"AGUARDE: Buscando permissões...", 4}, std::pair{"AGUARDE: Buscando motivos...", 5}}) {
        SCOPED_TRACE(offline);
        log.Clear();
        ping.Down("gateway.test");
        t.gancho = [&, volta = std::string(volta)](const std::string& l) {
            if (l == volta)
                ping.Up("gateway.test");
        };
        r.PontoVenda->DataLogin = ontem;
        EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
        EXPECT_EQ(s.ContadorOffline, offline);
        EXPECT_EQ(NoLog("InicializaDatabase() = "), offline == 4);
        EXPECT_EQ(r.PontoVenda->DataLogin == hoje, offline == 4);
    }
}

TEST_F(Inicializa, MicroempreendedorPulaCertificadoNFCeETef) {
    emitente = R"({"id_empresa":1,"pessoa":{"id_pessoa":1,"cpf_cnpj":11222333000181},"mei":true})";
    comCertificado = false;
    std::filesystem::remove(dados.File("certificado.json"));
    simulador->Stop();
    IniciaSimulador();
    r.PontoVenda->DataLogin = hoje;
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    EXPECT_EQ(Pedidos("/certificado/"), 1);  // still asked for
    EXPECT_EQ(fiscal.iniciado, 0);
    EXPECT_EQ(tef.chamadas, 0);
    EXPECT_TRUE(NoLog("Emitente.mei = True"));
}

TEST_F(Inicializa, ComandosRemotosAplicadosEInvalidosNoLog) {
    comandos = R"({"pdv_ini":[{"secao":"LIMITES","chave":"EnviarCupons","valor":"abc"},)"
               R"({"secao":"LIMITES","chave":"EnviarRecargas","valor":"7"},)"
               R"({"secao":"ESTACAO","chave":"GavetaSinalInvertido","valor":"1"},)"
               R"({"secao":"ESTACAO","chave":"SemGaveta","valor":"1"},)"
               R"({"secao":"limites","chave":"EnviarCupons","valor":"3"}],)"
               R"("enviar_xml":[{"chave_acesso":"352612","num_cupom":9}]})";
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, num_pdv, id_usuario_fk, fechada, enviada) VALUES ('{AB-1}', 3, 7, 0, "
        "1)");
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status, enviado, sefaz) VALUES (9, 3, "
        "'{AB-1}', 'V', 1, 1)");
    simulador->Stop();
    IniciaSimulador();
    r.UltimoConsumoIndevido = DateTime::Now();  // keep the sales upload out of this run
    r.PontoVenda->DataLogin = hoje;
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    EXPECT_EQ(r.EnviarCupons, 0);
    EXPECT_EQ(r.EnviarRecargas, 7);
    EXPECT_TRUE(r.PontoVenda->GavetaSinalInvertido);
    EXPECT_TRUE(NoLog("Chave inválida: [ESTACAO] \"SemGaveta\""));
    EXPECT_TRUE(NoLog("Seção inválida: [limites]"));
    EXPECT_TRUE(NoLog("[352612] Cupom 9"));
    EXPECT_EQ(Inteiro("SELECT enviado FROM pdv_cupom_fiscal WHERE num_cupom = 9"), 0);
}

TEST_F(Inicializa, SegundoToqueDuranteARodadaERecusado) {
    PreencheCaches();
    bool segunda = true;
    t.gancho = [&](const std::string& l) {
        if (l == "AGUARDE: Buscando certificado...")
            segunda = s.InicializaPDV();
    };
    r.PontoVenda->DataLogin = hoje;
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    EXPECT_FALSE(segunda);
    EXPECT_TRUE(NoLog("**** Dedinho nervoso ****"));
}

// The fiscal and TEF set-ups stop the login on their outcome, whatever
// their text reads like; the fiscal component's name ("VIRi: ") is the
// log's.
TEST_F(Inicializa, TefOuNFCeQueFalhaParaNoLogin) {
    struct Caso {
        Status fiscal, tef;
        bool passa;
        const char* legenda;
    } casos[] = {
        {Status::Ok(), Status::Failure("Pinpad ausente"), false, "TEF: Pinpad ausente"},
        {Status::Ok(), Status::Ok("OK: SEM TEF"), true, "PDV inicializado..."},
        {Status::Failure("OK: certificado vencido"), Status::Ok(), false,
         "Não foi possível preparar a emissão da NFC-e: OK: certificado vencido"},
    };
    r.PontoVenda->DataLogin = hoje;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.legenda);
        fiscal.inicializa = c.fiscal;
        tef.resposta = c.tef;
        EXPECT_EQ(s.InicializaPDV(), c.passa);
        EXPECT_EQ(t.Ultima(), c.legenda);
        EXPECT_FALSE(s.Ocupado());
    }
    EXPECT_TRUE(NoLog("VIRi: OK: certificado vencido")) << log.Text();
}

TEST_F(Inicializa, EsquemaRemotoQueFalhaDeixaOBancoComoEstava) {
    std::vector<std::string> linhas = LinhasSinc();
    linhas.push_back(R"(CREATE TABLE IF NOT EXISTS "pdv_nova" (a integer);)");
    linhas.push_back(R"(CREATE TABLE "pdv_quebrada" (;)");
    ASSERT_TRUE(WriteFileAtomic(dados.File("schema.json"), EncodeJson(Esquema(linhas, 9))));
    simulador->Stop();
    simulador.reset();
    SobeSimulador(0);  // on these files, the broken schema kept
    const std::int64_t antes = Inteiro("SELECT count(*) FROM sqlite_master");
    r.PontoVenda->DataLogin = hoje;
    EXPECT_FALSE(s.InicializaPDV());
    EXPECT_EQ(Inteiro("SELECT count(*) FROM sqlite_master WHERE name = 'pdv_nova'"), 0);
    EXPECT_EQ(Inteiro("SELECT count(*) FROM sqlite_master"), antes);
}

TEST_F(Inicializa, EsquemaDeUmParNaoVerificadoNaoChegaAoBanco) {
    PreencheCaches();
    std::vector<std::string> linhas = LinhasSinc();
    linhas.push_back(R"(CREATE TABLE IF NOT EXISTS "pdv_nova" (a integer);)");
    ASSERT_TRUE(WriteFileAtomic(dados.File("schema.json"), EncodeJson(Esquema(linhas, 9))));
    r.ArquivoCA = dados.File("schema.json");  // not the CA of the simulator's certificate
    r.PontoVenda->DataLogin = hoje;
    s.InicializaPDV();
    EXPECT_EQ(Inteiro("SELECT count(*) FROM sqlite_master WHERE name = 'pdv_nova'"), 0);
}

// The daily rebuild on a catalogue of 100 000 products: the long case of the
// folder (two minutes under the sanitizers on two cores, a few seconds in a
// release build).
TEST_F(Inicializa, RecriaCemMilProdutosETrocaSoNoFim) {
    simulador->Stop();
    IniciaSimulador(100000);
    ASSERT_TRUE(r.WS_Schema_Get(nullptr, s.Schema).ok());
    Progresso barra;
    s.Progresso = &barra;
    bool vivoIntacto = false;
    dm.AoPassoDaTroca = [&](int passo) {
        if (passo == 1)  // the backup step: the live file still holds the old catalogue
            vivoIntacto = true;
    };
    // The load's memory goes back to the system once, after the swap.
    std::vector<std::int64_t> devolucoes;
    s.DevolveMemoria = [&] { devolucoes.push_back(Produtos()); };
    Exec("INSERT INTO pdv_mercadoria (id_produto, prod_xprod) VALUES (999999999, 'ANTIGO')");
    EXPECT_TRUE(s.RecriaBaseLocal()) << t.Ultima();
    EXPECT_TRUE(vivoIntacto);
    EXPECT_EQ(Produtos(), 100000);
    EXPECT_EQ(devolucoes, std::vector<std::int64_t>{100000});
    EXPECT_GT(barra.posicoes.size(), 2u);  // the bar moves
}

TEST_F(Inicializa, FalhaNosCodigosDeBarrasDeixaABaseVivaIntacta) {
    ASSERT_TRUE(WriteFileAtomic(dados.File("mercadorias.json"), R"([{"id_produto":1,"prod_xprod":"CAFE"}])"));
    simulador->Stop();
    IniciaSimulador();
    ASSERT_TRUE(r.WS_Schema_Get(nullptr, s.Schema).ok());
    Exec("INSERT INTO pdv_mercadoria (id_produto, prod_xprod) VALUES (999999999, 'ANTIGO')");
    Falha("/barcodes/");
    int devolucoes = 0;  // a rebuild that failed halfway hands its memory back too
    s.DevolveMemoria = [&] { ++devolucoes; };
    EXPECT_FALSE(s.RecriaBaseLocal());
    EXPECT_EQ(devolucoes, 1);
    EXPECT_TRUE(StartsWith(t.Ultima(), "Não foi possível baixar os códigos de barras: ")) << t.Ultima();
    EXPECT_EQ(Pedidos("/pricelookup/"), 0);
    EXPECT_EQ(Texto("SELECT group_concat(prod_xprod) FROM pdv_mercadoria"), "ANTIGO");
}

// A download whose answer cannot be read is named on the status line in
// one Portuguese sentence: what could not be read, that the back office
// answered something unreadable, what to do (fault: "/mercadorias/ =
// Resposta ilegível da retaguarda: ERRO JSON: texto inválido no byte 1
// (syntax error while parsing value - invalid literal)"). The path and the
// parser's words are the log's.
TEST_F(Inicializa, RespostaIlegivelDitaInteiraNaLegenda) {
    ASSERT_TRUE(r.WS_Schema_Get(nullptr, s.Schema).ok());
    const auto ilegivel = [](const char* oQue) {
        return Format(
            "Não foi possível ler %s: a retaguarda respondeu algo ilegível; tente de novo e, se continuar, "
            "chame o suporte da retaguarda",
            oQue);
    };
    const auto confere = [&](const std::string& legenda, const std::string& recurso) {
        EXPECT_EQ(legenda.find('/'), std::string::npos) << legenda;
        EXPECT_EQ(legenda.find("JSON"), std::string::npos) << legenda;
        EXPECT_EQ(legenda.find("syntax"), std::string::npos) << legenda;
        EXPECT_NE(log.Text().find("/" + recurso + "/ = Resposta ilegível da retaguarda"), std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("(syntax error while parsing value - invalid literal"), std::string::npos)
            << log.Text();
    };
    const struct {
        const char* recurso;
        const char* oQue;
    } casos[] = {{"usuarios", "os usuários"},
                 {"skus", "as variações dos produtos (SKU)"},
                 {"mercadorias", "as mercadorias"},
                 {"barcodes", "os códigos de barras"},
                 {"pricelookup", "os códigos de balança (PLU)"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.recurso);
        log.Clear();
        simulador->SetFault({.pathPrefix = "/" + std::string(c.recurso) + "/", .status = 200, .notJson = true});
        EXPECT_FALSE(s.RecriaBaseLocal());
        EXPECT_EQ(t.Ultima(), ilegivel(c.oQue));
        confere(t.Ultima(), c.recurso);
        simulador->ClearFault();
    }
    // The remote commands at the start of the run after login: said, and
    // the run goes on with the cached settings.
    PreencheCaches();
    log.Clear();
    simulador->SetFault({.pathPrefix = "/comandos/", .status = 200, .notJson = true});
    EXPECT_TRUE(s.InicializaPDV()) << t.Ultima();
    const auto comandos = std::find(t.legendas.begin(), t.legendas.end(), ilegivel("os comandos da retaguarda"));
    ASSERT_NE(comandos, t.legendas.end());
    confere(*comandos, "comandos");
}

// A download the back office answers with an error reads, on the status
// line, what was not downloaded and the back office's own message, or the
// error's status when its body carries none (fault: the raw body,
// "{"resp":"..."}" or a proxy's page, after "/mercadorias/ = ").
TEST_F(Inicializa, ErroDaRetaguardaDitoComAMensagemDelaOuOStatus) {
    ASSERT_TRUE(r.WS_Schema_Get(nullptr, s.Schema).ok());
    const struct {
        const char* recurso;
        const char* corpo;
        std::string legenda;
    } casos[] = {
        {"mercadorias", R"({"resp":"Catálogo em atualização"})",
         "Não foi possível baixar as mercadorias: Catálogo em atualização"},
        {"mercadorias", "<html><body>503 Service Unavailable</body></html>",
         "Não foi possível baixar as mercadorias: A retaguarda respondeu com o erro HTTP 503: tente de novo; se "
         "continuar, chame o suporte da retaguarda."},
        {"usuarios", R"({"detalhe":"sem resp"})",
         "Não foi possível baixar os usuários: A retaguarda respondeu com o erro HTTP 503: tente de novo; se "
         "continuar, chame o suporte da retaguarda."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        log.Clear();
        simulador->SetFault({.pathPrefix = "/" + std::string(c.recurso) + "/", .status = 503, .body = c.corpo});
        EXPECT_FALSE(s.RecriaBaseLocal());
        EXPECT_EQ(t.Ultima(), c.legenda);
        EXPECT_TRUE(NoLog("/" + std::string(c.recurso) + "/ = ")) << log.Text();
        if (!StartsWith(c.corpo, "{\"resp\""))  // a body without a message: in the log
            EXPECT_TRUE(NoLog(c.corpo)) << log.Text();
        simulador->ClearFault();
    }
    // Off line: the refusal ends the sentence, without the reply list's
    // line feed.
    r.Contingencia = true;
    EXPECT_FALSE(s.RecriaBaseLocal());
    EXPECT_EQ(t.Ultima(), "Não foi possível baixar os usuários: OFFLINE: Modo contingência");
}

// With the back office out of reach and a settings file the station never
// downloaded (or cannot read), the run stops saying what is missing and
// what to do; the file's path goes to the log (fault: "Não foi possível
// abrir o arquivo "/home/.../emitente.conf": ...", or the JSON reader's
// English for a damaged file).
TEST_F(Inicializa, ConfiguracaoQueFaltaNoDiscoDitaSemOCaminho) {
    PreencheCaches();
    const std::string arquivo = sinc.Estacao.PastaCache + "emitente.conf";
    const struct {
        const char* nome;
        std::function<void()> prepara;
        std::string legenda;
    } casos[] = {
        {"missing", [&] { std::filesystem::remove(arquivo); },
         "Não foi possível ler do disco os dados do emitente: pasta ou arquivo não encontrado; faça login com a "
         "retaguarda no ar para baixar de novo"},
        {"damaged", [&] { ASSERT_TRUE(WriteFileAtomic(arquivo, "{\"pessoa\":")); },
         "Não foi possível ler do disco os dados do emitente: o arquivo está danificado; faça login com a "
         "retaguarda no ar para baixar de novo"},
    };
    r.Contingencia = true;  // the back office out of reach, without waiting on pings
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        log.Clear();
        EXPECT_FALSE(s.InicializaPDV());
        EXPECT_EQ(t.Ultima(), c.legenda);
        EXPECT_TRUE(NoLog(arquivo)) << log.Text();
    }
}

// An answer that cannot be read and carries secrets (the operators'
// password digests, a setting's password) leaves none of them in the log:
// its size and the reader's words only (fault: an excerpt of the answer
// was logged).
TEST_F(Inicializa, RespostaIlegivelComSegredoNaoVaiAoLog) {
    const std::string digest = "5f4dcc3b5aa765d61d8327deb882cf99";
    const std::string senha = "SenhaDoProxy-7731";
    const struct {
        const char* nome;
        std::string recurso, corpo, segredo;
    } casos[] = {
        {"wrong type", "usuarios",
         R"({"usuarios":[{"id_usuario":"trinta e um","nome_usuario":"ana","senha_md5":")" + digest + R"("}]})", digest},
        {"cut short", "usuarios", R"({"usuarios":[{"id_usuario":31,"nome_usuario":"ana","senha_md5":")" + digest,
         digest},
        {"setting's password", "comandos",
         R"({"pdv_ini":[{"secao":"PROXY","chave":"Senha","valor":")" + senha + R"("}],"enviar_xml":"nenhum"})", senha},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        log.Clear();
        simulador->SetFault({.pathPrefix = "/" + c.recurso + "/", .status = 200, .body = c.corpo});
        TRetagUsuarios usuarios;
        TRetagComandos comandos;
        const Status s =
            c.recurso == "usuarios" ? r.WS_Usuarios_Get(nullptr, usuarios) : r.WS_Comandos_Get(nullptr, comandos);
        EXPECT_EQ(s.code(), Outcome::DataError) << s;
        EXPECT_TRUE(StartsWith(s.text(), "Resposta ilegível da retaguarda: tente de novo")) << s;
        EXPECT_NE(log.Text().find("ERRO JSON: "), std::string::npos) << log.Text();
        EXPECT_EQ(s.text().find(c.segredo), std::string::npos) << s;
        EXPECT_TRUE(NoLog(Format("JSON com %zu bytes", c.corpo.size()))) << log.Text();
        EXPECT_FALSE(NoLog(c.segredo)) << log.Text();
        simulador->ClearFault();
    }
}

TEST_F(Inicializa, FalhaNaCopiaDosEventosNaoTroca) {
    ASSERT_TRUE(r.WS_Schema_Get(nullptr, s.Schema).ok());
    Exec("INSERT INTO pdv_mercadoria (id_produto, prod_xprod) VALUES (999999999, 'ANTIGO')");
    Exec("ALTER TABLE pdv_cupom_evento ADD COLUMN sobra integer");  // the rebuilt table lacks it
    EXPECT_FALSE(s.RecriaBaseLocal());
    EXPECT_TRUE(NoLog("CopiaTabela(pdv_cupom_evento) = "));
    EXPECT_EQ(Texto("SELECT group_concat(prod_xprod) FROM pdv_mercadoria"), "ANTIGO");
}

}  // namespace
}  // namespace pdv::testing
