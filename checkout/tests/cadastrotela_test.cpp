// The customer identification screen's behaviour against the back-office
// simulator: search by code and by CPF/CNPJ, a new customer, the name taken
// from the e-mail, the identification of the sale.
#include "checkout/cadastrotela.h"

#include <gtest/gtest.h>

#include "checkout/tests/vendateste.h"
#include "sync/tests/sincfixture.h"

namespace pdv::teste {
namespace {

class VisorCadastroFalso : public IVisorCadastro {
public:
    void Foca(int campo) override { foco = campo; }
    void VoltaParaVenda() override { ++voltas; }
    void AbreEndereco(const std::string& url) override { abertos.push_back(url); }
    void GravaLog(const std::string& linha) override { log += linha + "\n"; }
    int foco = -1, voltas = 0;
    std::vector<std::string> abertos;
    std::string log;
};

class CadastroTela : public pdv::testing::SincFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileAtomic(
            dados.File("pessoas.json"),
            R"([{"id_pessoa":10,"cpf_cnpj":52998224725,"xnome":"CLIENTE DE TESTE","pjuridica":false,)"
            R"("email":"cliente@example.com","telef_com":"11900000000","uf":"SP","plu_id":0},)"
            R"({"id_pessoa":11,"cpf_cnpj":12345000165,"xnome":"ZEROS LTDA","pjuridica":false,"email":"",)"
            R"("telef_com":"","plu_id":0}])"));
        SincFixture::SetUp();
        estado.DefineEstacao(r.PontoVenda.get());
        tela.InicializaTela();
    }
    int Posts() {
        int n = 0;
        for (const auto& rq : simulador->Requests())
            n += rq.method == "POST" && StartsWith(rq.path, "/pessoa/") ? 1 : 0;
        return n;
    }
    void PorDocumento(const std::string& texto) {
        tela.CpfCnpj.texto = texto;
        tela.CpfCnpjConfirmado();
    }

    TEstadoTelas estado;
    ServicosFalsos servicos;
    PagamentoFalso pagamento;
    VisorFalso visorVenda;
    TVendaTela venda{estado, dm, r, sinc.Emitente, servicos, pagamento, visorVenda};
    TRetagPessoa pessoa;
    VisorCadastroFalso visor;
    TCadastroTela tela{r, pessoa, venda, visor};
};

TEST_F(CadastroTela, CodigosInvalidosEDigitosVerificadores) {
    const struct {
        const char* texto;
        bool porDocumento;
        const char* mensagem;
    } casos[] = {
        {"", false, "ERRO: Código inválido"},   {"12a", false, "ERRO: Código inválido"},
        {"-5", false, "ERRO: Código inválido"}, {"529.982.247-25", true, "ERRO: Código inválido"},
        {"52998224726", true, "ERRO: "},  // the validator's own words follow
        {"11222333000180", true, "ERRO: "},
    };
    for (const auto& c : casos) {
        tela.BuscaPessoa(c.texto, c.porDocumento, std::string(c.texto).size() > 11);
        EXPECT_TRUE(StartsWith(tela.Mensagem, c.mensagem)) << c.texto << " -> " << tela.Mensagem;
        EXPECT_TRUE(tela.MensagemVermelha);
    }
    EXPECT_EQ(Pedidos("/pessoa/"), 0);
}

TEST_F(CadastroTela, ClienteConhecidoPorCpfEPorCodigo) {
    PorDocumento("52998224725");
    EXPECT_EQ(tela.Mensagem, "ID PESSOA = 10");
    EXPECT_FALSE(tela.MensagemVermelha);
    EXPECT_EQ(tela.Documento, "52998224725");
    EXPECT_EQ(tela.CodPessoa.texto, "10");
    EXPECT_FALSE(tela.CodPessoa.habilitado);
    EXPECT_EQ(tela.NomeRazao.texto, "CLIENTE DE TESTE");
    EXPECT_EQ(tela.Email.texto, "cliente@example.com");
    EXPECT_TRUE(tela.SalvarHabilitado);
    EXPECT_EQ(visor.foco, TCadastroTela::kSalvar);  // every field filled
    EXPECT_FALSE(tela.Alterado);
    EXPECT_EQ(visor.log.find("52998224725"), std::string::npos);  // the document reaches the log masked

    tela.Salvar();  // unchanged: nothing is posted, the sale gets the customer
    EXPECT_EQ(Posts(), 0);
    EXPECT_EQ(estado.Venda.Cupom.id_pessoa_fk, 10);
    EXPECT_EQ(visor.voltas, 1);

    tela.BuscaPessoa("10", false, false);
    EXPECT_EQ(tela.NomeRazao.texto, "CLIENTE DE TESTE");
    EXPECT_TRUE(tela.Documento.empty());
    tela.BuscaPessoa("99", false, false);  // by code: only the message
    EXPECT_EQ(tela.NomeRazao.texto, "CLIENTE DE TESTE");
    EXPECT_EQ(tela.Mensagem, "Cliente não encontrado");
}

// ENTER on the CPF/CNPJ field: the document with or without its punctuation
// is the same document; other characters are still refused.
TEST_F(CadastroTela, DocumentoComOuSemPontuacao) {
    const struct {
        const char* digitado;
        const char* mensagem;
        const char* documento;
    } casos[] = {
        {"529.982.247-25", "ID PESSOA = 10", "52998224725"},
        {" 529 982 247 25 ", "ID PESSOA = 10", "52998224725"},
        {"52998224725", "ID PESSOA = 10", "52998224725"},
        {"11.222.333/0001-81", "Cliente não encontrado", "11222333000181"},
        {"00.012.345/0001-65", "ID PESSOA = 11", "00012345000165"},
        {"529.982.247_25", "ERRO: Código inválido", ""},
        {"529,982,247-25", "ERRO: Código inválido", ""},
        {"529.982.247-26", "ERRO: ", "52998224726"},  // the validator's own words follow
    };
    for (const auto& c : casos) {
        tela.InicializaTela();
        tela.Documento.clear();
        PorDocumento(c.digitado);
        EXPECT_TRUE(StartsWith(tela.Mensagem, c.mensagem)) << c.digitado << " -> " << tela.Mensagem;
        EXPECT_EQ(tela.Documento, c.documento) << c.digitado;
    }
}

// F6 on the next sale, which has no customer (-1): an empty form that asks
// for the document, not the last customer's with its "ID PESSOA = 10".
TEST_F(CadastroTela, VendaSemClienteNaoMostraOClienteAnterior) {
    PorDocumento("52998224725");
    ASSERT_EQ(tela.Mensagem, "ID PESSOA = 10");
    tela.Salvar();
    for (const std::int64_t semCliente : {-1, 0}) {
        tela.InicializaTela();
        tela.MostraPessoa(semCliente, "");
        EXPECT_EQ(tela.Mensagem, "Digite o CPF ou CNPJ e pressione ENTER") << semCliente;
        EXPECT_TRUE(tela.NomeRazao.texto.empty()) << semCliente;
        EXPECT_TRUE(tela.CodPessoa.texto.empty()) << semCliente;
        EXPECT_EQ(visor.foco, TCadastroTela::kCpfCnpj) << semCliente;
    }
}

// F6 shows the sale's customer, whatever was last searched on the form and
// left with ESC: one the sale screen identified (an order's), one the sale
// record carries without the screen knowing it (a sale reopened at login
// while the back office was out of reach), and none when the back office
// cannot say who it is. An identified customer still shows, without a new
// search.
TEST_F(CadastroTela, FormularioMostraOClienteDaVendaNaoOUltimoPesquisado) {
    const auto F6 = [&] {
        tela.InicializaTela();
        tela.MostraPessoa(estado.Venda.Cupom.id_pessoa_fk, estado.Venda.Cupom.cpf_cnpj_texto);
    };
    PorDocumento("52998224725");  // customer 10 found, then ESC
    ASSERT_EQ(tela.Mensagem, "ID PESSOA = 10");

    TRetagPessoa zeros;
    ASSERT_TRUE(r.WS_Pessoa_Get(nullptr, zeros, 11, false).ok());
    venda.IdentificaPessoa(zeros.pessoa, {});
    const int buscas = Pedidos("/pessoa/");
    F6();
    EXPECT_EQ(tela.Mensagem, "ID PESSOA = 11");
    EXPECT_EQ(tela.NomeRazao.texto, "ZEROS LTDA");
    EXPECT_EQ(Pedidos("/pessoa/"), buscas);

    PorDocumento("52998224725");
    venda.PreparaNovaVenda(true, {});
    estado.Venda.Cupom.id_pessoa_fk = 11;  // as the reopening loads it; the screen has no customer
    F6();
    EXPECT_EQ(tela.Mensagem, "ID PESSOA = 11");
    EXPECT_EQ(tela.CodPessoa.texto, "11");
    EXPECT_EQ(tela.NomeRazao.texto, "ZEROS LTDA");

    PorDocumento("52998224725");
    Falha("/pessoa/");
    F6();
    EXPECT_NE(tela.Mensagem, "ID PESSOA = 10");
    EXPECT_EQ(tela.CodPessoa.texto, "11");
    EXPECT_TRUE(tela.NomeRazao.texto.empty());
    EXPECT_TRUE(tela.Email.texto.empty());
    EXPECT_FALSE(tela.SalvarHabilitado);
    EXPECT_EQ(estado.Venda.Cupom.id_pessoa_fk, 11);  // the sale keeps its own customer
    simulador->ClearFault();

    venda.PreparaNovaVenda(true, {});
    PorDocumento("52998224725");
    tela.Salvar();
    ASSERT_EQ(estado.Venda.Cupom.id_pessoa_fk, 10);
    const int antes = Pedidos("/pessoa/");
    F6();
    EXPECT_EQ(tela.Mensagem, "ID PESSOA = 10");
    EXPECT_EQ(tela.NomeRazao.texto, "CLIENTE DE TESTE");
    EXPECT_EQ(tela.CpfCnpj.texto, "52998224725");
    EXPECT_TRUE(tela.SalvarHabilitado);
    EXPECT_EQ(Pedidos("/pessoa/"), antes);
}

TEST_F(CadastroTela, CnpjComZerosAEsquerdaNaoViraCpf) {
    tela.BuscaPessoa("11", false, false);
    EXPECT_EQ(tela.CpfCnpj.texto, "00012345000165");
    // ENTER on the document shown searches it again as a CNPJ.
    tela.CpfCnpjConfirmado();
    EXPECT_EQ(tela.Mensagem, "ID PESSOA = 11");
    EXPECT_EQ(tela.Documento, "00012345000165");

    TRetagDadosPessoa p;
    p.cpf_cnpj = 52998224725;
    EXPECT_EQ(TCadastroTela::TextoDocumento(p), "52998224725");
    p.cpf_cnpj = 1234567890;  // a CPF that begins with a zero stays a plain number
    EXPECT_EQ(TCadastroTela::TextoDocumento(p), "1234567890");
    p.pjuridica = true;
    EXPECT_EQ(TCadastroTela::TextoDocumento(p), "00001234567890");
    p.cpf_cnpj = 11222333000181;
    EXPECT_EQ(TCadastroTela::TextoDocumento(p), "11222333000181");
}

TEST_F(CadastroTela, DocumentoNovoIdentificaOCupomSemCadastro) {
    PorDocumento("11144477735");
    EXPECT_EQ(tela.Mensagem, "Cliente não encontrado");
    EXPECT_EQ(tela.CodPessoa.texto, "NOVO");
    EXPECT_EQ(tela.CpfCnpj.texto, "11144477735");
    EXPECT_TRUE(tela.NomeRazao.texto.empty());
    EXPECT_EQ(visor.foco, TCadastroTela::kNome);
    EXPECT_FALSE(tela.Alterado);
    // The identify key does nothing while the save button is enabled.
    tela.AlternaCampoBusca();
    EXPECT_TRUE(tela.CpfCnpj.habilitado);
    EXPECT_FALSE(tela.CodPessoa.habilitado);

    tela.Salvar();
    EXPECT_EQ(Posts(), 0);
    EXPECT_EQ(estado.Venda.Cupom.cpf_cnpj_texto, "11144477735");
    EXPECT_EQ(venda.Destinatario, "CONSUMIDOR 11144477735");
    EXPECT_EQ(visor.voltas, 1);
}

TEST_F(CadastroTela, NomeTiradoDoEmailOuConsumidor) {
    const struct {
        const char* documento;
        const char* nome;
        const char* email;
        const char* esperado;
    } casos[] = {
        {"11144477735", "", "abc@exemplo.com", "ABC"},  // the at sign is the fourth character
        {"39053344705", "", "ab@exemplo.com", "CONSUMIDOR"},  // the third
        {"71428793860", "", "", "CONSUMIDOR"},
        {"00000000191", "JOSE DA SILVA", "", "JOSE DA SILVA"},
    };
    for (const auto& c : casos) {
        PorDocumento(c.documento);
        ASSERT_EQ(tela.CodPessoa.texto, "NOVO") << c.documento;
        tela.NomeRazao.texto = c.nome;
        tela.Email.texto = c.email;
        tela.CampoAlterado();
        tela.Salvar();
        EXPECT_EQ(tela.Mensagem, "ID PESSOA = " + std::to_string(pessoa.pessoa.id_pessoa)) << c.documento;
        const auto salvo = simulador->Customer(pessoa.pessoa.id_pessoa);
        ASSERT_TRUE(salvo) << c.documento;
        EXPECT_EQ((*salvo)["xnome"], c.esperado);
        EXPECT_EQ((*salvo)["email"], c.email);
        EXPECT_EQ((*salvo)["telef_com"], "");
        EXPECT_EQ((*salvo)["cpf_cnpj"], std::stoll(c.documento));
        EXPECT_EQ(estado.Venda.Cupom.id_pessoa_fk, pessoa.pessoa.id_pessoa);
    }
    EXPECT_EQ(Posts(), 4);
}

TEST_F(CadastroTela, CorrigirAbreAPaginaDaPessoaNoAmbienteDoLogin) {
    tela.UrlWebProducao = "https://app.loja.test";
    tela.UrlWebTeste = "https://teste.loja.test";
    PorDocumento("52998224725");
    tela.Corrigir();
    tela.Producao = true;
    tela.Corrigir();
    EXPECT_EQ(visor.abertos,
              (std::vector<std::string>{"https://teste.loja.test/#/persons/10", "https://app.loja.test/#/persons/10"}));
}

TEST_F(CadastroTela, TeclaIdentificaAlternaOCampoDeBusca) {
    tela.MostraPessoa(0, "52998224725");
    EXPECT_EQ(tela.Mensagem, "Digite o CPF ou CNPJ e pressione ENTER");
    EXPECT_EQ(tela.CpfCnpj.texto, "52998224725");
    EXPECT_TRUE(tela.CpfCnpj.habilitado);
    tela.AlternaCampoBusca();
    EXPECT_TRUE(tela.CodPessoa.habilitado);
    EXPECT_FALSE(tela.CpfCnpj.habilitado);
    EXPECT_EQ(visor.foco, TCadastroTela::kCodigo);
    tela.AlternaCampoBusca();
    EXPECT_TRUE(tela.CpfCnpj.habilitado);
    EXPECT_EQ(visor.foco, TCadastroTela::kCpfCnpj);
}

}  // namespace
}  // namespace pdv::teste
