// The back office's data folder of the run (simulators/backoffice/dados, the
// one scripts/station serves to scripts/run and to the whole-station test),
// as it stands: a new station logs in with the folder's own users, the
// synchronisation takes it whole into a database that has no table yet, and
// what the till needs from it works at the station: barcodes of the
// made-up catalogue, the badges and passwords of the cashier and the
// supervisor, the keys and one-character payment shortcuts of the layout,
// an issuer that fits an NFC-e access key, the SEFAZ simulator's CSC and a
// PIX charge whose QR code reads back as its copy-and-paste text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/process.h"
#include "platform/validador.h"
#include "records/retag_pixcharge.h"
#include "sync/tests/sincfixture.h"

namespace pdv::testing {
namespace {

const char kDados[] = PDV_SOURCE_DIR "/simulators/backoffice/dados";

class DadosDaExecucao : public sim::WithSuitePki<::testing::Test> {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        const std::string pfx = pki_->MakeClientPkcs12("LOJA CENTRO COMERCIO LTDA:11222333000181", "1234");
        ASSERT_FALSE(pfx.empty());
        ASSERT_TRUE(WriteFileAtomic(certificados.File("a1.pfx"), pfx));
        sim::BackofficeSimConfig config;
        config.port = 0;
        config.v2Port = 0;
        config.dataDir = kDados;
        config.generatedProducts = 20;  // product 10 is among them
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.tenant = "loja";
        config.certificatePfx = certificados.File("a1.pfx");
        config.certificatePassword = "1234";
        // No operator given: the folder's users log in on their own.
        simulador = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(simulador->Start()) << simulador->Error();

        r.Servidor = "127.0.0.1";
        r.Porta = simulador->Port();
        r.PortaV2 = simulador->V2Port();
        r.ArquivoCA = pki_->CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "loja";
        r.UserAgent = "PDV 1.0.00.1";
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->NumPdv = 1;
        r.UltimoConsumoIndevido = DateTime::Now().AddSeconds(-2 * 3600);
        dm.DefineArquivos(banco.Path());
        sinc.Estacao.PastaCache = cache.Path();
    }
    void TearDown() override {
        if (simulador)
            simulador->Stop();
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }
    Status Entra(const std::string& usuario, const std::string& senha) {
        r.PontoVenda->Usuario = usuario;
        r.SenhaMD5 = MD5Hex(UpperCase(senha));
        return r.WS_Login_Post(estacao.login, "10.0.0.5", 0);
    }

    TempFolder certificados{"dados-a1"};
    TempFolder cache{"dados-cache"};
    TempFolder banco{"dados-banco"};
    TempFolder xmls{"dados-xml"};
    PingStub ping;
    LogCapture log;
    std::unique_ptr<sim::BackofficeSimulator> simulador;
    TRetaguarda r;
    TdtmPdv dm;
    TelaFalsa tela;
    TefFalso tef;
    FiscalFalso fiscal{xmls.Path()};
    TEstacaoFixa estacao;
    TSincronizacao sinc{r, dm, estacao, fiscal, tef, tela};
};

TEST_F(DadosDaExecucao, UmaEstacaoNovaSincronizaEVende) {
    // The README's users log in at the back office; a wrong password does not.
    EXPECT_EQ(Entra("SUPERVISOR", "1234").code(), Outcome::Refused);
    ASSERT_TRUE(Entra("SUPERVISOR", "4321").ok());
    ASSERT_TRUE(Entra("caixa", "1234").ok()) << r.TextoResposta();
    r.PontoVenda->Usuario = "CAIXA";

    // The synchronisation runs to its end on an empty database.
    ASSERT_TRUE(sinc.InicializaPDV()) << tela.Ultima() << "\n" << log.Text();
    EXPECT_EQ(tela.Ultima(), "PDV inicializado...");
    EXPECT_EQ(fiscal.iniciado, 1);  // an NFC-e issuer
    EXPECT_EQ(tef.chamadas, 1);

    // A barcode of the made-up catalogue and one of the folder's products.
    for (const auto& [barras, id] :
         std::vector<std::pair<std::int64_t, std::int32_t>>{{7890000000109LL, 10}, {7891000000014LL, 1}}) {
        TRetagProduto produto;
        const Status achado = dm.LocalizaProduto(0, barras, produto);
        ASSERT_TRUE(achado.ok()) << barras << ": " << achado;
        EXPECT_EQ(produto.id_produto, id) << barras;
        EXPECT_GT(produto.preco_efetivo, Money()) << barras;
    }

    // Badges and passwords as the supervisor panel checks them.
    EXPECT_EQ(dm.DecodificaCartao(1001), 1);
    EXPECT_EQ(dm.DecodificaCartao(2002), 2);
    EXPECT_EQ(dm.DecodificaCartao(3003), -1);
    const std::int32_t abertura = sinc.Permissoes.perm.Count() > 0 ? 5 : 0;
    EXPECT_TRUE(dm.TemPermissaoPara(abertura, 2, 1, MD5Hex("4321")).ok());
    EXPECT_EQ(dm.TemPermissaoPara(abertura, 2, 1, MD5Hex("1234")).code(), Outcome::Refused);
    EXPECT_EQ(dm.TemPermissaoPara(5, 1, 1, MD5Hex("1234")), Status::Refused("Permissão negada (Nível 1)"));

    // The layout: the keys of the sale page and the menu (the till is
    // opened from it), readable item columns, one-character shortcuts.
    std::set<std::string> funcoes;
    for (const TRetagTeclado& t : sinc.Layout.teclado)
        if (t.tecla_mapeada > 0)
            funcoes.insert(t.id_funcao_fk);
    for (const char* f : {"VOLTA", "DELE", "TOTAL", "MENU", "PESQ", "LISTA", "CANC"})
        EXPECT_TRUE(funcoes.count(f)) << f;
    bool grade = false;
    for (const TRetagGuiLayout& e : sinc.Layout.layout)
        if (e.zkp_fieldid_fk == 1) {
            const std::vector<std::string> larguras = Split(e.config_grid, ',');
            ASSERT_EQ(larguras.size(), 9u) << e.config_grid;
            EXPECT_GE(StrToIntDef(larguras[4], 0), 200) << e.config_grid;  // the description
            grade = true;
        }
    EXPECT_TRUE(grade);
    ASSERT_GE(sinc.Layout.formas.Count(), 1);
    std::set<std::string> atalhos;
    for (const TRetagConfigPagamento& f : sinc.Layout.formas) {
        EXPECT_EQ(f.tecla_atalho.size(), 1u) << f.rotulo;
        EXPECT_TRUE(atalhos.insert(f.tecla_atalho).second) << f.tecla_atalho;
    }

    // The issuer: a state code of two digits, layout 4.00, its CNPJ as text.
    const TRetagDadosPessoa& emitente = sinc.Emitente.pessoa;
    EXPECT_EQ(emitente.ibge, 35);
    EXPECT_EQ(emitente.uf, "SP");
    EXPECT_EQ(emitente.cmun, 3550308);
    EXPECT_EQ(sinc.Emitente.versao_nfe, Money::FromInt(4));
    EXPECT_FALSE(sinc.Emitente.mei);
    EXPECT_EQ(emitente.cnpj_alfanum, "11222333000181");
    EXPECT_EQ(emitente.cnpj_alfanum, Format("%014lld", static_cast<long long>(emitente.cpf_cnpj)));
    EXPECT_TRUE(ValidarCNPJ(emitente.cnpj_alfanum).empty()) << ValidarCNPJ(emitente.cnpj_alfanum);
    // The SEFAZ simulator's test issuer: CSC id 1.
    EXPECT_EQ(sinc.Certificado.id_token, 1);
    EXPECT_EQ(sinc.Certificado.token_csc, "0123456789ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_FALSE(sinc.Certificado.certificado.empty());
}

// A PIX charge's picture is a QR code that reads back as a copy-and-paste
// text carrying the charge's location and amount with its CRC.
TEST_F(DadosDaExecucao, CobrancaPixComQRCodeDeVerdade) {
    ASSERT_TRUE(Entra("CAIXA", "1234").ok());
    TRetagPixCharge cobranca;
    cobranca.pix_amount = Money::FromInt(25);
    cobranca.pix_description = "Venda 1";
    ASSERT_TRUE(r.WS_PixCharges_Post(nullptr, cobranca).ok()) << r.TextoResposta();
    const std::string prefixo = "data:image/png;base64,";
    ASSERT_EQ(cobranca.imagem_qrcode.rfind(prefixo, 0), 0u);
    std::string png;
    ASSERT_TRUE(Base64Decode(cobranca.imagem_qrcode.substr(prefixo.size()), png));
    ASSERT_TRUE(WriteFileAtomic(certificados.File("pix.png"), png));
    const ProcessResult lido = RunProcess("zbarimg", {"-q", "--raw", "--nodbus", certificados.File("pix.png")}, 60000);
    ASSERT_EQ(lido.exitCode, 0) << lido.output;
    const std::string texto = Trim(lido.output);
    // A dynamic PIX code: its location and amount, closed by its CRC-16.
    EXPECT_EQ(texto.rfind("000201010212", 0), 0u) << texto;
    EXPECT_NE(texto.find("0014br.gov.bcb.pix25" + std::to_string(cobranca.url_qrcode.size()) + cobranca.url_qrcode),
              std::string::npos)
        << texto;
    EXPECT_NE(texto.find("540525.00"), std::string::npos) << texto;
    ASSERT_GT(texto.size(), 8u);
    EXPECT_EQ(texto.substr(texto.size() - 8, 4), "6304") << texto;
    unsigned crc = 0xFFFF;
    for (const unsigned char c : texto.substr(0, texto.size() - 4)) {
        crc ^= static_cast<unsigned>(c) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    EXPECT_EQ(texto.substr(texto.size() - 4), Format("%04X", crc)) << texto;
}

}  // namespace
}  // namespace pdv::testing
