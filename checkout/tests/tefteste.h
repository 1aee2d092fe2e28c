/*
 * Gives each test a TEF flow wired to a private copy of the library, a database-backed data module
 * and a simulated printer. SetUp publishes the scenario, call log and pending file paths in
 * environment variables, fills users, permissions and card brands, then builds the flow through
 * NovoTef. A test usually writes a scenario, records a sale with Venda, starts a function with
 * Inicia and compares the files, the database and the recorders. The recorders, printer and
 * station data belong to the fixture, so they outlive the library and flow that NovoTef replaces.
 */
#pragma once
// The TEF flow on the TEF library's stand-in: the library copied into a
// temporary folder as the station keeps it, a scenario file it plays, its
// call log, a real data module (till, sales, payments, top-ups, users), the
// virtual receipt printer, and recording stand-ins for the payment screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tpontovenda.h"
#include "checkout/tefclisitef.h"
#include "checkout/tefimpressao.h"
#include "checkout/tefsitef.h"
#include "platform/digest.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "simulators/escpos/escpossim.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsqlcupom.h"
#include "testsupport/estacaofixa.h"

namespace pdv::teste {

// Messages, lists, dialogs, questions and log lines are kept in order of arrival, but the customer
// and operator lines keep only their latest text, so a test cannot see there what an earlier call
// had shown.
class TelaGravada : public ITefTela {
public:
    void Mensagem(const std::string& texto) override { mensagens.push_back(texto); }
    void SitefCliente(const std::string& texto) override { cliente = texto; }
    void SitefOperador(const std::string& texto) override { operador = texto; }
    void Lista(const std::vector<std::string>& linhas, std::int32_t tag) override {
        listas.push_back(linhas);
        tagLista = tag;
    }
    void Dialogo(const TDialogoSitef& dialogo) override { dialogos.push_back(dialogo); }
    void EscondeDialogo() override { ++escondidos; }
    void Pergunta(const std::string& tipo, const std::string& texto) override {
        // Type and text are joined, so one comparison checks both: a type "A" with the text "B" is
        // kept as "A|B".
        perguntas.push_back(tipo + "|" + texto);
    }
    void AdicionaLog(const std::string& texto) override { caixaLog.push_back(texto); }
    // The empty check comes first because back() on an empty vector is undefined. An empty result
    // therefore means either no message or an empty last one; look at mensagens to tell them
    // apart.
    std::string UltimaMensagem() const { return mensagens.empty() ? "" : mensagens.back(); }

    std::vector<std::string> mensagens, perguntas, caixaLog;
    std::vector<std::vector<std::string>> listas;
    std::vector<TDialogoSitef> dialogos;
    std::string cliente, operador;
    std::int32_t tagLista = 0;
    int escondidos = 0;
};

class PagamentoGravado : public IPagamentoTef {
public:
    explicit PagamentoGravado(TdtmPdv& dm) : dm_(dm) {}
    void IniciaPagamento(bool gerencial) override { inicios.push_back(gerencial); }
    // Both arguments are ignored: what goes to the database is pagto under cupom as they stand at
    // the call, so they must be filled before. A failed insert leaves its text in erros and
    // returns false to the flow.
    bool GravaPagamento(Money, bool) override {
        const Status s = dm_.InserePagamento(cupom, pagto);
        if (!s.ok())
            erros.push_back(s.text());
        return s.ok();
    }
    void AtualizaPagamentos() override { ++atualizacoes; }
    // Hands out the member itself, so whatever is written through the reference is what the next
    // GravaPagamento inserts and what the test reads in pagto.
    TSQLPagto& Pagamento() override { return pagto; }
    TSQLCupom& Cupom() override { return cupom; }
    void FalhaSitef() override { falhaSitef = true; }
    void PreparaNovaVenda() override { ++novasVendas; }
    void IniciaEsperaGaveta() override { ++esperasGaveta; }

    TSQLPagto pagto;
    TSQLCupom cupom;
    std::vector<bool> inicios;
    std::vector<std::string> erros;
    int atualizacoes = 0, novasVendas = 0, esperasGaveta = 0;
    bool falhaSitef = false;

private:
    TdtmPdv& dm_;
};

// The receipts printed for real, their titles noted.
class ImpressaoGravada : public ITefImpressao {
public:
    explicit ImpressaoGravada(ITefImpressao& real) : real_(real) {}
    Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto) override {
        // The title is noted before printing, so it is listed even when the real printer then
        // returns an error.
        titulos.push_back(titulo);
        return real_.ImprimeCanhotoAvulso(titulo, texto);
    }
    Status ImprimeCanhotoRecarga(const TSQLRecarga& recarga, std::int32_t via) override {
        // This call brings no title, so one is made from the copy number: via 2 is noted as
        // "RECARGA CELULAR 2".
        titulos.push_back("RECARGA CELULAR " + std::to_string(via));
        return real_.ImprimeCanhotoRecarga(recarga, via);
    }
    void AbrirGaveta() override {
        ++gavetas;
        real_.AbrirGaveta();
    }
    std::vector<std::string> titulos;
    int gavetas = 0;

private:
    ITefImpressao& real_;
};

// Store 12, station 1, operator 7 "CAIXA"; supervisors 9 (level 5, password
// "4321") and 8 (level 7, "S3nh4Sup"); the till opening "{A}"; TEF
// operations need level 7, the administrative menu level 5 and the till
// opening level 1.
class TefTeste : public CaixaTeste {
protected:
    void SetUp() override {
        CaixaTeste::SetUp();
        namespace fs = std::filesystem;
        pastaTef = pasta + "tef/";
        fs::create_directories(pastaTef);
        fs::copy_file(PDV_CLISITEF_LIB, pastaTef + TCliSiTef::NomeLib);
        // Replaces whatever mode the copy came with by 0755, so that the library can be read and
        // executed from the temporary folder.
        fs::permissions(pastaTef + TCliSiTef::NomeLib, fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
        cenario = pastaTef + "cenario.txt";
        chamadas = pastaTef + "chamadas.txt";
        pendentes = pastaTef + "pendentes.txt";
        ::setenv("PDV_CLISITEF_CENARIO", cenario.c_str(), 1);
        ::setenv("PDV_CLISITEF_CHAMADAS", chamadas.c_str(), 1);
        ::setenv("PDV_CLISITEF_PENDENTES", pendentes.c_str(), 1);
        // Leaves an empty scenario file in place before NovoTef creates the library; a test
        // overwrites it with its own.
        Cenario("");

        pv.Empresa = 12;
        pv.NumPdv = 1;
        pv.IdUsuario = 7;
        pv.Usuario = "CAIXA";
        pv.IdSupervisor = 9;
        pv.Impressora = "TCP";
        Usuario(7, 1, "1234");
        Usuario(9, 5, "4321");
        // The digest is taken from the upper-case spelling of the password, which the class
        // comment gives in mixed case.
        Usuario(8, 7, "S3NH4SUP");
        Permissao(1040, 1);
        Permissao(1100, 5);
        Permissao(1110, 7);
        BandSitef(2, 3);
        Exec("INSERT INTO pdv_abertura (id_abertura, id_usuario_fk, data_abertura) VALUES ('{A}', 7, '2024-03-05')");

        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora.SetPorta("TCP:127.0.0.1:" + std::to_string(sim.Start()));
        impressaoReal.NomeLoja = "LOJA TESTE";
        NovoTef();
    }
    void TearDown() override {
        // The flow holds a reference to the library, so it goes first. The printer is then
        // deactivated while the simulator is still running, and the base fixture is torn down
        // last.
        tef.reset();
        lib.reset();
        impressora.Desativar();
        sim.Stop();
        ::unsetenv("PDV_CLISITEF_CENARIO");
        ::unsetenv("PDV_CLISITEF_CHAMADAS");
        ::unsetenv("PDV_CLISITEF_PENDENTES");
        CaixaTeste::TearDown();
    }

    // A new library load and flow, as after a restart of the program.
    void NovoTef() {
        // Both are released before anything new is made. Assigning straight to lib would construct
        // the second TCliSiTef while the first was still alive, which is not what a restart does.
        tef.reset();
        lib.reset();
        lib = std::make_unique<TCliSiTef>();
        tef = std::make_unique<TTefSitef>(*lib, tela, pagamento, supervisor, impressao, dm, pv, estacao, &listas,
                                          &senhaSupervisor);
        TConfigSitef c;
        c.PathDLL = pastaTef;
        c.EnderecoIP = "127.0.0.1";
        c.CodigoLoja = "00000012";
        c.NumeroTerminal = "ZK012001";
        c.Operador = "CAIXA";
        c.CnpjEmitente = "11222333000181";
        c.CnpjSoftwareHouse = "99888777000166";
        tef->Configura(c);
        estacao.idAbertura = "{A}";
        // The same date and the same "{A}" as the opening row inserted by SetUp; change them
        // together.
        estacao.dataMovimento = *DateTime::Encode(2024, 3, 5);
        tef->DefineParcelas(Money::FromInt(10), 12);
    }
    // Kept out of NovoTef, so a test can write its scenario before this call.
    void Configura() { tef->ConfiguraSitef("Belvarin PDV|v1.00 build 0001"); }

    // Replaces the whole scenario. The temporary stream closes at the end of the statement, so the
    // text is in the file before the next call.
    void Cenario(const std::string& texto) { std::ofstream(cenario, std::ios::trunc) << texto; }
    // Reads the file from its start on each call; a file not yet created gives an empty list.
    std::vector<std::string> Chamadas() const {
        std::vector<std::string> linhas;
        std::ifstream f(chamadas);
        for (std::string l; std::getline(f, l);)
            linhas.push_back(l);
        return linhas;
    }
    std::string TextoChamadas() const { return Join(Chamadas(), "\n"); }
    int Pendentes() const {
        std::ifstream f(pendentes);
        int n = 0;
        for (std::string l; std::getline(f, l);)
            n += !l.empty();
        return n;
    }

    void Usuario(int id, int nivel, const std::string& senha) {
        Exec(
            Format("INSERT INTO pdv_usuario (id_usuario, id_empresa_fk, nome_usuario, id_nivel_fk, senha_md5) "
                   "VALUES (%d, 12, 'U%d', %d, '%s')",
                   id, id, nivel, TdtmPdv::DigestSenha(id, 12, nivel, MD5Hex(senha)).c_str()));
    }
    void Permissao(int codigo, int nivel) {
        TRetagTrans& t = permissoes.perm.Add();
        t.cod_trans = codigo;
        t.id_nivel = nivel;
    }
    // Fills two tables joined by tband: the first leads from codigo to tband, the second from
    // tband to the brand's name and CNPJ. The name is the same for any tband given.
    void BandSitef(std::int64_t codigo, std::int64_t tband) {
        TRetagBandSitef& b = bandSitef.bandsitef.Add();
        b.codigo = codigo;
        b.tband = tband;
        TRetagBand& c = bandeiras.bandeiras.Add();
        c.tband = tband;
        c.nome = "MASTERCARD";
        c.cnpja = "01425787000104";
    }

    // Sale 123 of 100,00 under the opening, paid by a payment of that type.
    void Venda(std::int32_t tpag, Money valor = Money::FromInt(100)) {
        // The row's amount is fixed at 100; valor reaches only the sale and payment held in
        // memory.
        Exec(
            "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, data_abertura_fk, id_abertura_fk, valor_cupom, "
            "status, pendente) VALUES (123, 1, '2024-03-05', '{A}', 100, '', 0)");
        pagamento.cupom.num_cupom = 123;
        pagamento.cupom.num_pdv = 1;
        pagamento.cupom.id_abertura_fk = "{A}";
        pagamento.cupom.data_abertura_fk = *DateTime::Encode(2024, 3, 5);
        pagamento.cupom.valor_cupom = valor;
        pagamento.cupom.status = "";
        // Starts from a blank payment, so nothing of an earlier one in the same test remains in
        // the fields not set here.
        pagamento.pagto = TSQLPagto{};
        pagamento.pagto.cod_tpag_fk = tpag;
        pagamento.pagto.valor_parcela = valor;
        tef->DefineNumeroCupom("000000123");
    }
    // Starts the TEF function with the sale's amount.
    TInicioSitef Inicia(std::int32_t funcao) {
        // Takes the amount from the payment, so Venda comes first, and keeps only the start
        // outcome of the result.
        return tef->IniciaFuncaoSitef(funcao, pagamento.pagto.valor_parcela).inicio;
    }

    std::string pastaTef, cenario, chamadas, pendentes;
    TPontoVenda pv;
    TEstacaoFixa estacao;
    std::string senhaSupervisor;
    TRetagBandeirasSitef bandSitef;
    TRetagBandeiras bandeiras;
    TRetagLayout layout;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    TRetagMotivos motivos;
    TRetagPermissoes permissoes;
    // Members are built in the order declared, so the seven tables must stay above this line, and
    // listas above supervisor, which receives it.
    TListasConfiguracao listas{bandSitef, bandeiras, layout, planos, classes, motivos, permissoes};
    TSupervisorTef supervisor{dm, listas, 12};
    pdvsim::EscPosSimulator sim;
    TVIRiPosPrinter impressora;
    TImpressaoTef impressaoReal{impressora, pv};
    // Wraps impressaoReal by reference and so must stay declared below it.
    ImpressaoGravada impressao{impressaoReal};
    TelaGravada tela;
    PagamentoGravado pagamento{dm};
    std::unique_ptr<TCliSiTef> lib;
    // Declared after lib so that it is destroyed before it, even without the resets in TearDown.
    std::unique_ptr<TTefSitef> tef;
};

}  // namespace pdv::teste
