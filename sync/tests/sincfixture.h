/*
 * Builds a complete station for synchronisation tests: JSON files describing the back office go to
 * a folder, a simulator serves them, and a logged-in client, an SQLite database and a
 * TSincronizacao are joined around it. SetUp works in that order, so a test starts with a session
 * and with tables that match the served schema. The fakes record calls and return answers that the
 * test has stored in their public fields. Outcomes are then read from the simulator's requests and
 * uploads, the local database, the fakes and the captured log.
 */
#pragma once
// The synchronisation against the back-office simulator on 127.0.0.1 and a
// real data module in a temporary folder: the simulator's data set, the
// live database made from the schema it serves, and fakes for the fiscal
// component, the TEF library and the screens.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/estacaofixa.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemateste.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"
#include "backoffice/tretaguarda.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/jsonstream.h"
#include "platform/strutils.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"
#include "store/tdtmpdv.h"
#include "store/tests/esquema_caixa.h"
#include "sync/tsincronizacao.h"

namespace pdv::testing {

// The screens: every caption, step and routine asked for.
class TelaFalsa : public ITelaSinc {
public:
    void Legenda(const std::string& texto) override { legendas.push_back(texto); }
    bool Terminando() override { return terminando; }
    void Passo() override { ++passos; }
    Status ConfiguraTeclado() override { return teclado; }
    void Posiciona(const std::string& rotina) override { rotinas.push_back(rotina); }
    std::string Ultima() const { return legendas.empty() ? "" : legendas.back(); }

    std::vector<std::string> legendas, rotinas;
    int passos = 0;
    // A test sets this to make ProcessamentoEntreCupons stop at its next check, as it does when
    // the application is closing.
    bool terminando = false;
    Status teclado = Status::Ok("OK");
};

class TefFalso : public ITefSinc {
public:
    Status InicializaTEF() override {
        ++chamadas;
        return resposta;
    }
    int chamadas = 0;
    Status resposta = Status::Ok("OK");
};

// The fiscal component: documents are the files of the XML folder, their
// key the digits after Id="NFe; queries answer from a queue.
class FiscalFalso : public IFiscalSinc {
public:
    explicit FiscalFalso(std::string pasta) : pasta_(std::move(pasta)) {}
    Status InicializaNFCe() override {
        ++iniciado;
        return inicializa;
    }
    Status EmitirNFCe(const std::string& arquivo) override {
        emissoes.push_back(arquivo);
        return emissao;
    }
    // The number is recorded before the check, and EXPECT_EQ does not abort: a wrong justification
    // code fails the test, but the run goes on and still gets inutilizacao as its answer.
    Status InutilizarNFCe(std::int32_t numCupom, std::int32_t justificativa, const std::string&) override {
        inutilizados.push_back(numCupom);
        EXPECT_EQ(justificativa, 1001);
        return inutilizacao;
    }
    std::string ChaveInutilizacao(std::int32_t numCupom, const DateTime&) override {
        return "INUT" + std::to_string(numCupom);
    }
    std::string PathNFe() override { return pasta_; }
    // A missing file returns false and leaves the key of the previous load in place. A file
    // without the marker still counts as loaded, but with an empty key.
    bool CarregarArquivoXML(const std::string& arquivo) override {
        if (!FileExists(arquivo))
            return false;
        const std::string xml = ReadFileText(arquivo).value_or("");
        const std::size_t p = xml.find("Id=\"NFe");
        // The marker is 7 characters long, so with the marker at 20 the key is characters 27 to
        // 70. A text that ends early gives a shorter key.
        chave_ = p == std::string::npos ? "" : xml.substr(p + 7, 44);
        return true;
    }
    std::string ChaveDocumento() override { return chave_; }
    void DefineCodigo(std::int32_t, bool) override {}
    std::string QRCode() override { return "qr"; }
    void Assinar() override {}
    std::string GerarXML() override { return ""; }
    bool GravarXML() override { return false; }
    double VersaoDocumento() override { return 4.0; }
    bool ConfiguraVersao(double, std::string& texto) override {
        texto = "ve400";
        return true;
    }
    // The count and the hook come before the look at the queue, so aoConsultar can still add the
    // answer for this very query. With an empty queue the result is false and resposta stays as
    // the caller passed it.
    bool Consultar(TConsultaSefaz& resposta) override {
        ++consultas;
        if (aoConsultar)
            aoConsultar();
        if (respostas.empty())
            return false;
        resposta = respostas.front();
        respostas.pop_front();
        return true;
    }

    Status ArmazenaCancelamento(std::int32_t numCupom) override {
        cancelamentos.push_back(numCupom);
        return Status::Ok("OK");
    }

    Status LiquidaSubstituicoes() override {
        ++liquidacoes;
        return Status::Ok("OK: 0");
    }

    std::vector<std::int32_t> cancelamentos;
    int iniciado = 0, consultas = 0, liquidacoes = 0;
    Status inicializa = Status::Ok("OK"), emissao = Status::Ok("OK"), inutilizacao = Status::Ok("OK");
    std::vector<std::string> emissoes;
    std::vector<std::int32_t> inutilizados;
    std::deque<TConsultaSefaz> respostas;
    std::function<void()> aoConsultar;

private:
    std::string pasta_;
    std::string chave_;
};

// The station's tables as the back office defines them and the catalogue.
inline std::vector<std::string> LinhasSinc() {
    std::vector<std::string> linhas = SplitLines(teste::DDLCaixa());
    std::erase_if(linhas, [](const std::string& l) { return Trim(l).empty(); });
    // Of the sales schema, only the lines naming one of these four tables are added. The name must
    // be followed by a space or a double quote, so pdv_mercadoria does not also match a longer
    // name such as pdv_mercadoria_x.
    for (const std::string& l : LinhasDDLVendas())
        for (const char* t : {"pdv_sku_base", "pdv_mercadoria", "pdv_codigo_barras", "pdv_plu_produto"})
            if (l.find(std::string(t) + " ") != std::string::npos || l.find(std::string(t) + "\"") != std::string::npos)
                linhas.push_back(l);
    return linhas;
}

class SincFixture : public sim::WithSuitePki<::testing::Test> {
protected:
    // The members comandos, emitente and comCertificado are read at the moment of the call, so
    // other values have to be set before SetUp, for instance in the test class's constructor, or
    // be followed by another IniciaSimulador.
    void EscreveDados() {
        // ASSERT_TRUE returns from the lambda only: a failed write marks the test as failed, and
        // the files after it are still written.
        const auto write = [this](const std::string& name, const std::string& text) {
            ASSERT_TRUE(WriteFileAtomic(dados.File(name), text));
        };
        write("layout.json", R"({"formas":[{"cod_tpag_fk":1,"rotulo":"DINHEIRO"}]})");
        write("emitente.json", emitente);
        write("classes.json", R"({"cfisc":[{"id_classe":1,"cst":0,"cfop":5102,"picms":18.0}]})");
        if (comCertificado)
            write("certificado.json", R"({"certificado":"TUlJUEZYLXNlZ3JlZG8=","serial":"SERIAL-77",)"
                                      R"("validade":"2027-01-01","md5_cert":"a1b2c3d4e5","token_csc":"CSC-SEGREDO",)"
                                      R"("id_token":2,"data_login":"2026-12-14 10:00:00"})");
        write("permissoes.json", R"({"perm":[{"cod_trans":1060,"id_nivel":3,"limite_desconto":0}]})");
        write("motivos.json", R"({"tipos":[{"cod_trans":1060,"tipo":2}],"motivos":[{"tipo":2,"codigo":1,)"
                              R"("justif":"Desistência"}]})");
        write("bandeiras.json", R"({"bandeiras":[{"tband":1,"nome":"VISA","cnpja":"01027058000191"}]})");
        write("bandsitef.json", R"({"bandsitef":[{"codigo":20001,"tband":1}]})");
        write("planos.json", R"({"planos":[{"id_plano":1,"id_plu":0}],"formas":[{"id_plano":1,"tpag":3,)"
                             R"("max_parcelas":6}]})");
        write("comprovantes.json", R"({"comprovantes":[]})");
        write("comandos.json", comandos);
        // Built by the same call as the schema SetUp hands to InicializaSQLite; changing one
        // without the other would start the station on a different definition.
        write("schema.json", EncodeJson(Esquema(LinhasSinc(), 5)));
        write("usuarios.json", R"({"usuarios":[{"id_usuario":31,"id_empresa_fk":1,"nome_usuario":"ana",)"
                               R"("id_nivel_fk":3,"senha_md5":"0123456789abcdef0123456789abcdef"}]})");
        write("barcodes.json", R"({"barcodes":[]})");
        write("skus.json", R"({"skus":[]})");
        write("pricelookup.json", R"({"plu":[]})");
    }

    void IniciaSimulador(std::int32_t produtos = 0) {
        EscreveDados();
        SobeSimulador(0, produtos);
    }
    // The simulator on the data folder as it is (port 0: a free one), and a
    // login.
    void SobeSimulador(int porta, std::int32_t produtos = 0) {
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        sim::BackofficeSimConfig config;
        config.port = porta;
        config.v2Port = comV2 ? 0 : -1;
        config.dataDir = dados.Path();
        config.generatedProducts = produtos;
        config.estadoArquivo = estadoSimulador;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.tenant = "LojaCentro";
        config.operators = {{7, "maria", MD5Hex("SENHA1")}};
        // The assignment destroys a simulator left by an earlier call before the new one is
        // started, so a test can bring it back on the same port.
        simulador = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(simulador->Start()) << simulador->Error();
        r.Servidor = "LocalHost";
        r.Porta = simulador->Port();
        r.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        if (comV2)
            r.PortaV2 = simulador->V2Port();
        r.ArquivoCA = pki_->CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "LojaCentro";
        r.UserAgent = "PDV 1.0.00.1";
        r.SenhaMD5 = MD5Hex("SENHA1");
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->NumPdv = 3;
        r.PontoVenda->Usuario = "maria";
        TRetagLogin login;
        ASSERT_TRUE(r.WS_Login_Post(login, "10.0.0.5", 0).ok());
    }

    void SetUp() override {
        IniciaSimulador();
        dm.DefineArquivos(banco.Path());
        std::int64_t produtos = 0;
        const Status s = dm.InicializaSQLite(Esquema(LinhasSinc(), 5), produtos);
        ASSERT_TRUE(s.ok()) << s;
        r.EnviarCupons = r.EnviarAberturas = r.EnviarRecargas = r.EnviarMotivos = 50;
        // Two hours back is 120 minutes, beyond the 60 that ProcessamentoEntreCupons requires
        // before it sends sales. With the present time here, a run would skip that step.
        r.UltimoConsumoIndevido = DateTime::Now().AddSeconds(-2 * 3600);
        sinc.Estacao.PastaCache = cache.Path();
        // SetUp does not run InicializaPDV, so the issuer's data is filled in by hand, with the
        // same CNPJ and version as the default emitente text below.
        sinc.Emitente.pessoa.cpf_cnpj = 11222333000181;
        sinc.Emitente.versao_nfe = Money::FromDouble(4.0);
        estacao.idAbertura = "{AB-ATUAL}";
    }
    void TearDown() override {
        // The pointer is still null when SobeSimulador stopped at its first assertion; TearDown
        // runs in that case too.
        if (simulador)
            simulador->Stop();
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }

    void Exec(const std::string& sql) { dm.conSQLite.Exec(sql); }
    // The fallback of -999 cannot be mistaken for a count or for a flag that is really zero.
    std::int64_t Inteiro(const std::string& sql) { return dm.ConsultaInteiro(sql, -999); }
    std::string Texto(const std::string& sql) { return dm.ConsultaTexto(sql, "<nada>"); }
    std::vector<sim::BackofficeData::Json> Enviados(const std::string& recurso) { return simulador->Uploads(recurso); }
    int Pedidos(const std::string& prefixo) {
        int n = 0;
        for (const auto& rq : simulador->Requests())
            n += StartsWith(rq.path, prefixo) ? 1 : 0;
        return n;
    }
    bool NoLog(const std::string& trecho) const { return log.Text().find(trecho) != std::string::npos; }
    // The simulated answer carries a resp text that a test can look for in the captions or the
    // log. With corpo, the fault is narrowed to requests whose body holds that text, so one row
    // among several can be refused.
    void Falha(const std::string& caminho, const std::string& corpo = {}, int status = 500) {
        sim::SimFault f;
        f.pathPrefix = caminho;
        f.bodyContains = corpo;
        f.status = status;
        f.body = R"({"resp":"Falha simulada"})";
        simulador->SetFault(f);
    }

    std::string comandos = R"({"pdv_ini":[],"enviar_xml":[]})";
    std::string emitente = R"({"id_empresa":1,"pessoa":{"id_pessoa":1,"cpf_cnpj":11222333000181,)"
                           R"("xnome":"LOJA CENTRO LTDA"},"versao_nfe":4.0,"url_fotos":"https://fotos"})";
    bool comCertificado = true;
    bool comV2 = false;  // the v2 API served too (vouchers, PIX)
    std::string estadoSimulador;  // the simulator's state file (none when empty)
    TempFolder dados{"sinc-dados"};
    TempFolder cache{"sinc-cache"};
    TempFolder banco{"sinc-banco"};
    TempFolder xmls{"sinc-xml"};
    PingStub ping;
    LogCapture log;
    std::unique_ptr<sim::BackofficeSimulator> simulador;
    TRetaguarda r;
    TdtmPdv dm;
    TelaFalsa tela;
    TefFalso tef;
    FiscalFalso fiscal{xmls.Path()};
    TEstacaoFixa estacao;
    // Declared last because it keeps references to members above, which must be built before it
    // and outlive it; members are destroyed in reverse order. In the same way fiscal has to follow
    // xmls, whose path it takes.
    TSincronizacao sinc{r, dm, estacao, fiscal, tef, tela};
};

}  // namespace pdv::testing
