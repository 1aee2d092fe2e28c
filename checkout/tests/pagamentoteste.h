#pragma once
// The payment screen's behaviour on a real live database (the sales tables)
// against the back-office simulator on 127.0.0.1, logged in, with stand-ins
// for the main window and the hand-over that record what they were asked.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/pagamento.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "simulators/backoffice/tests/simfixture.h"
#include "store/tdtmpdv.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/tempfolder.h"

namespace pdv::testing {

// Answers at once, so a test never blocks on a dialog or a delay. Set resposta or pagina before
// the call that will read them.
class AmbienteTeste : public IAmbientePagamento {
public:
    int Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>&) override {
        // Title and text are kept as one string, as in "Title: text", in the order asked. The list
        // of choices is not recorded.
        perguntas.push_back(titulo + ": " + texto);
        return resposta;
    }
    // Only adds up the time: waits of 200 and 300 return immediately and leave esperado at 500.
    void Aguarda(int ms) override { esperado += ms; }
    void ProcessaEventos() override { ++eventos; }
    int esperado = 0;
    int eventos = 0;  // times the window's events were let run
    void AdicionaLog(const std::string& texto) override { logs.push_back(texto); }
    bool PaginaPagamento() override { return pagina; }
    std::vector<std::string> perguntas, logs;
    // The same answer goes to every question until the test changes it.
    int resposta = 1;
    bool pagina = true;
};

// Counts each hand-over and returns a result the test can set beforehand, so a failed issue or
// order can be played without issuing anything.
class EmissaoTeste : public IEmissaoVenda {
public:
    // The counter goes up before the log and the hook run, so durante already sees this attempt
    // counted. The result is read last, so the hook can still change it.
    Status EmitirNFCe(const std::function<void(const std::string&)>& log) override {
        ++emissoes;
        log("Emitindo NFC-e");
        if (durante)
            durante();  // what the screen shows while the sale is issued (its print question)
        return resultadoEmissao;
    }
    Status EnviaPedido() override {
        ++pedidos;
        return resultadoPedido;
    }
    void ProcessamentoEntreCupons() override { ++processamentos; }
    bool ProcessandoEntreCupons() override { return processando; }
    Status StatusImpressora(bool leGaveta) override {
        // Counted even when a test supplies its own status function; without one, the printer
        // reports Ok.
        ++leituras;
        return statusImpressora ? statusImpressora(leGaveta) : Status::Ok();
    }
    void PreparaNovaVenda() override { ++novasVendas; }

    int emissoes = 0, pedidos = 0, processamentos = 0, leituras = 0, novasVendas = 0;
    Status resultadoEmissao = Status::Ok();
    std::function<void()> durante;
    Status resultadoPedido = Status::Ok();
    bool processando = false;
    std::function<Status(bool)> statusImpressora;
};

class PagamentoTeste : public SimFixture {
protected:
    // This id and the CPF below stand for the same customer: the id owns the voucher VALE15 and
    // the CPF is the key of the bank accounts in the simulator's data.
    static constexpr std::int64_t kCliente = 10;
    static constexpr std::int64_t kCpfCliente = 52998224725;

    void SetUp() override {
        // Virtual and called from SetUp, not from a constructor, so a derived fixture's override
        // takes effect. It runs before the simulator is given the folder.
        EscreveDados();
        StartSimulator(0, dados.Path());
        // A failed login leaves SetUp here and the test body is skipped, but TearDown still runs,
        // with pagamento still null.
        ASSERT_EQ(Login(), Status::Ok());
        dm.DefineArquivos(pasta.Path());
        dm.conSQLite.Exec(DDLVendas());

        auto forma = [this](const char* tecla, const char* rotulo, int tpag, const char* parcMin, int maxParc,
                            std::int64_t codTrans) {
            TRetagConfigPagamento& f = layout.formas.Add();
            f.tecla_atalho = tecla;
            f.rotulo = rotulo;
            f.cod_tpag_fk = tpag;
            f.parc_min = M(parcMin);
            f.max_parc = maxParc;
            f.cod_trans = codTrans;
        };
        forma("1", "Dinheiro", 1, "0", 1, 0);
        forma("2", "Cheque", 2, "0", 6, 0);
        // The only method with a minimum instalment: at 20 each, six instalments need 120.
        forma("3", "Crédito", 3, "20", 6, 0);
        forma("4", "Débito", 4, "0", 1, 0);
        forma("5", "Vale", 10, "0", 1, 0);
        forma("6", "PIX", 17, "0", 1, 0);
        forma("7", "Crediário", 5, "0", 1, 2001);
        // Repeats key 7 on purpose. Escolhe stops at the first line that matches, so a test that
        // wants a later one must select it by index.
        forma("7", "Outro com a mesma tecla", 99, "0", 1, 0);
        auto bandeira = [this](int tband, const char* nome, const char* cnpj) {
            TRetagBand& b = bandeiras.bandeiras.Add();
            b.tband = tband;
            b.nome = nome;
            b.cnpja = cnpj;
        };
        bandeira(2, "MASTERCARD", "05577343000137");
        bandeira(1, "VISA", "01027058000191");
        emitente.pix_dinamico = true;
        emitente.pessoa.xfant = "LOJA DO TESTE";
        estado.Operador.Login.pinpad = false;

        listas =
            std::make_unique<TListasConfiguracao>(bandSitef, bandeiras, layout, planos, classes, motivos, permissoes);
        retaguarda = std::make_unique<TRetaguardaPagamento>(r);
        pagamento = std::make_unique<TPagamento>(estado, estacao, dm, layout, emitente, *listas, *retaguarda, ambiente,
                                                 emissao);
        pagamento->InicializaTela();
    }
    void TearDown() override {
        // Released first, while the connections, lists and simulator it was built with still
        // exist.
        pagamento.reset();
        dm.conSQLite.Close();
        dm.cnxDados.Close();
        SimFixture::TearDown();
    }

    // The simulator's data: bank accounts of the customer, vouchers, PIX.
    virtual void EscreveDados() {
        Escreve("contasbancarias.json",
                R"({"52998224725":[{"id_conta":41,"ccomp":1,"nome_banco":"BANCO DO BRASIL","num_agencia":123,)"
                R"("numero_conta":"45678-9","dvc":"9","conta_desde":"2010-01-01"},)"
                R"({"id_conta":42,"ccomp":237,"nome_banco":"BRADESCO","num_agencia":4,"numero_conta":"1111-1"}]})");
        // The vouchers vary in kind, situation and owner: no owner given, owner 0, the test
        // customer (10) or someone else (99). DESCUSADO combines two conditions, being both VINC
        // and owned by 99.
        Escreve("vouchers.json", R"([
            {"id":1,"codigo":"DESC","tipo_vale":"DESCONTO","valor_vale":5.0,"situacao":"DISP"},
            {"id":2,"codigo":"CINQUENTA","tipo_vale":"CREDITO","valor_vale":50.0,"situacao":"DISP"},
            {"id":4,"codigo":"USADO","tipo_vale":"CREDITO","valor_vale":10.0,"situacao":"VINC"},
            {"id":5,"codigo":"OUTRO","tipo_vale":"CREDITO","valor_vale":10.0,"situacao":"DISP","id_pessoa":99},
            {"id":6,"codigo":"VALE20","tipo_vale":"CREDITO","valor_vale":20.0,"situacao":"DISP","id_pessoa":0},
            {"id":7,"codigo":"VALE15","tipo_vale":"CREDITO","valor_vale":15.0,"situacao":"DISP","id_pessoa":10},
            {"id":8,"codigo":"DIGITADO","tipo_vale":"CREDITO","valor_vale":5.0,"situacao":"DISP","digitar_codigo":true},
            {"id":9,"codigo":"DESCUSADO","tipo_vale":"DESCONTO","valor_vale":500.0,"situacao":"VINC","id_pessoa":99}
        ])");
        Escreve("pix.json", R"({"resultado":"LIQUIDATED","liquidar_apos_ms":300})");
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when this
    // returns. An existing file is replaced.
    void Escreve(const std::string& nome, const std::string& texto) { std::ofstream(dados.File(nome)) << texto; }

    // A new sale of that value; with a customer, identified by id and CPF.
    TSQLCupom& Venda(const char* valor, bool identificada = false) {
        // Hides the fixture's member of the same name inside this method; it only serves to open
        // the sale.
        TDadosEstacao estacao;
        estacao.NumPdv = 3;
        estacao.DataMovimento = DateTime::Now().DatePart();
        TRetagLogin login;
        TRetagDadosPessoa emissor;
        emissor.cpf_cnpj = 11222333000181;
        // A reference into the shared state, so what is set here is what the screen sees, and the
        // caller can go on changing the same sale.
        TSQLCupom& cupom = estado.Venda.Cupom;
        const Status s = dm.AbreVenda(estacao, login, cupom, emissor, "{ABERTURA-1}", identificada ? kCliente : -1, 0);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(s.ok()) << s.text();
        // Set before IniciaPagamento, so the payment starts with the amount already in place.
        cupom.valor_cupom = M(valor);
        if (identificada)
            cupom.cpf_cnpj = kCpfCliente;
        estado.Pagamento.NovaVenda();
        estado.Caixa.AberturaAtual.id_abertura = "{ABERTURA-1}";
        pagamento->Tela.tmrGavetaAtivo = false;  // the sale screen took over
        pagamento->IniciaPagamento(false);
        return cupom;
    }
    // Chooses the method of that key on the list and types the amount.
    void Paga(const char* tecla, const char* valor) {
        // A key that isn't found records a failure but doesn't stop this method, which goes on to
        // insert the payment.
        Escolhe(tecla);
        pagamento->Tela.edtPagtoValor = valor;
        pagamento->InserirPagamento();
    }
    // Matches the key with its colon at the start of the line, so "1" finds "1:" but not "10:".
    // The line's position in the list is what gets selected.
    void Escolhe(const char* tecla) {
        const auto& linhas = pagamento->Tela.lbxSitefMenu.linhas;
        for (std::size_t i = 0; i < linhas.size(); ++i)
            if (linhas[i].rfind(std::string(tecla) + ":", 0) == 0) {
                pagamento->SelecionaForma(static_cast<int>(i));
                return;
            }
        ADD_FAILURE() << "sem a forma " << tecla;
    }
    // The first column of the first row; nullopt without a row.
    std::optional<std::string> Valor(const std::string& sql) {
        SqlQuery q(dm.conSQLite, sql);
        if (!q.Step())
            return std::nullopt;
        // Type 5 is SQLite's NULL, returned as the word "NULL" to keep it apart from an empty text
        // and from a missing row.
        return q.ColumnType(0) == 5 ? std::string("NULL") : q.AsText(0);
    }
    // The current sale's payments as text, one line per row in instalment order: two columns over
    // two rows give "1|50\n2|NULL\n", and no rows give an empty string. The column list goes into
    // the SQL as written, so expressions work too.
    std::string Pagamentos(const char* colunas) {
        std::string texto;
        SqlQuery q(dm.conSQLite, std::string("SELECT ") + colunas + " FROM pdv_cupom_pagto WHERE num_cupom_fk = " +
                                     std::to_string(estado.Venda.Cupom.num_cupom) + " ORDER BY numero_parcela");
        while (q.Step()) {
            for (int i = 0; i < q.ColumnCount(); ++i)
                texto += (i ? "|" : "") + (q.ColumnType(i) == 5 ? std::string("NULL") : q.AsText(i));
            texto += "\n";
        }
        return texto;
    }
    const std::string& Mensagem() const { return pagamento->Tela.lblPagtoMensagem; }
    // The text must be a valid amount in the machine format, since the parsed result is used
    // without a check.
    static Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

    // Members are destroyed in reverse order, so both folders outlast the database module and
    // everything else declared below them.
    TempFolder dados{"checkout-dados"};
    TempFolder pasta{"checkout"};
    TdtmPdv dm;
    TEstadoTelas estado;
    TEstacaoFixa estacao;
    TRetagLayout layout;
    TRetagEmitente emitente;
    TRetagBandeiras bandeiras;
    TRetagBandeirasSitef bandSitef;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    TRetagMotivos motivos;
    TRetagPermissoes permissoes;
    std::unique_ptr<TListasConfiguracao> listas;
    std::unique_ptr<TRetaguardaPagamento> retaguarda;
    AmbienteTeste ambiente;
    EmissaoTeste emissao;
    std::unique_ptr<TPagamento> pagamento;
};

}  // namespace pdv::testing
