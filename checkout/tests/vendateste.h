/*
 * Sets up the world a sale-screen test runs in: recording fakes, a fixture that owns the database,
 * the clock and the screen, and a layer that adds the supervisor's panel on top. Members are built
 * first, so the screen object exists before SetUp creates the tables, fills the station's data and
 * inserts three products. A test then acts on venda or auth and reads the outcome from the fakes,
 * the captured log or the tables.
 */
#pragma once
// The sale screen's behaviour on a real live database (the till and sales
// tables and the catalogue), a back-office client that reaches nothing, a
// fixed clock (5 March 2024, 14:05:09) and fakes for the printer status, the
// back office's product look-up, the payment screen and the frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/tretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/estadotela.h"
#include "checkout/iautorizacao.h"
#include "checkout/vendatela.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tests/esquema_caixa.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {

class ServicosFalsos : public IServicosVenda {
public:
    Status StatusImpressora(bool leGaveta) override {
        leuGaveta = leGaveta;
        ++consultasImpressora;
        return respostaImpressora;
    }
    bool RetaguardaForaDeLinha() override { return foraDeLinha; }
    Status BuscaProduto(std::int32_t id, TRetagMercadorias& mercadorias) override {
        // Recorded before the answer is chosen, so a look-up that ends in Offline is listed as
        // well.
        produtosPedidos.push_back(id);
        if (!retaguardaConhece)
            return Status::Offline("OFFLINE: Sem conexão com a nuvem");
        TRetagProduto& p = mercadorias.produtos.Add();
        p.id_produto = id;
        // The same name whatever id is asked, and none of those SetUp inserts, so a test can tell
        // this answer from a local row.
        p.prod_xprod = "PRODUTO DESATIVADO";
        mercadorias.contador = 1;
        return Status::Ok();
    }

    Status respostaImpressora = Status::Ok();
    bool leuGaveta = false;
    int consultasImpressora = 0;
    bool foraDeLinha = false;
    bool retaguardaConhece = true;
    std::vector<std::int32_t> produtosPedidos;
};

class PagamentoFalso : public IPagamentoVenda {
public:
    void IniciaPagamento(std::int32_t modo) override { modos.push_back(modo); }
    std::vector<std::int32_t> modos;
};

class VisorFalso : public IVisorVenda {
public:
    void MostraItemVenda(const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade, Money preco,
                         Money desconto) override {
        totalMostrado = cupom.valor_cupom;
        itens.push_back(produto ? produto->prod_xprod : "<nenhum>");
        ultimaQuantidade = quantidade;
        ultimoPreco = preco;
        ultimoDesconto = desconto;
    }
    void MostraPagina(int pagina) override { paginas.push_back(pagina); }
    void AdicionaLog(const std::string& texto) override { logConfig.push_back(texto); }
    void ErroConfig(const std::string& texto) override { erroConfig = texto; }

    std::vector<std::string> itens;
    Money ultimaQuantidade, ultimoPreco, ultimoDesconto;
    Money totalMostrado;  // the sale total of the last display
    std::vector<int> paginas;
    std::vector<std::string> logConfig;
    std::string erroConfig;
};

// The settings lists the authorisation reads, empty until a test fills them.
struct ListasTeste {
    TRetagPermissoes permissoes;
    TRetagMotivos motivos;
    TRetagBandeirasSitef bandSitef;
    TRetagBandeiras bandeiras;
    TRetagLayout layout;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    // Declared after the seven lists because members are built in order and this one takes them in
    // its constructor, whose argument order differs from the declarations.
    TListasConfiguracao listas{bandSitef, bandeiras, layout, planos, classes, motivos, permissoes};
};

class VendaTeste : public ::testing::Test {
protected:
    static constexpr const char* kAbertura = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

    void SetUp() override {
        // The sink holds this fixture's address, so TearDown must replace it before the object
        // goes.
        SetLogSink([this](std::string_view l) { log += std::string(l) + "\n"; });
        dm.DefineArquivos(pasta.Path());
        dm.conSQLite.Exec(DDLCaixa());
        dm.conSQLite.Exec(pdv::testing::DDLVendas());
        retaguarda.PontoVenda->NumPdv = 7;
        retaguarda.PontoVenda->Empresa = 1;
        retaguarda.PontoVenda->Impressora = "EPSON";
        retaguarda.PontoVenda->PortaImpressora = "/dev/usb/lp0";
        retaguarda.PontoVenda->IdUsuario = 5;
        retaguarda.PontoVenda->Usuario = "MARIA";
        retaguarda.PontoVenda->Logado = true;
        retaguarda.DataMovimento = agora.DatePart();
        // The station is passed as a bare pointer to the object retaguarda holds, so a test that
        // changes PontoVenda's fields later does so on the same object estado was given.
        estado.DefineEstacao(retaguarda.PontoVenda.get());
        emitente.pessoa.cpf_cnpj = 11222333000181;
        emitente.limite_sangria = Money::FromInt(1000);
        emitente.versao_nfe = Money::FromInt(4);
        Produto(12, "ARROZ 5KG", "2.50");
        Produto(13, "FEIJAO 1KG", "8.00");
        // The 0 goes to sku_ativo: this is the one inactive row, the other two take the default 1.
        Produto(14, "CAFE 500G", "15.90", 0);
    }
    void TearDown() override {
        SetLogSink({});
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }

    // The bar code is derived from the id: product 12 gets 7890000000012. preco is put in the SQL
    // unquoted, so it must be a numeric literal with a decimal point; descricao goes through
    // QuotedStr.
    void Produto(int id, const std::string& descricao, const char* preco, int ativo = 1) {
        dm.conSQLite.Exec(
            "INSERT INTO pdv_mercadoria (id_produto, ean, ucom, prod_xprod, prod_ncm, vuncom, aliq_fed, aliq_est, "
            "sku_ativo, mult) VALUES (" +
            std::to_string(id) + ", " + std::to_string(7890000000000LL + id) + ", 'UN', " + QuotedStr(descricao) +
            ", '22011000', " + preco + ", 4.2, 18, " + std::to_string(ativo) + ", 1)");
    }
    // The operator's opening of today with its initial cash.
    void AberturaDeHoje(const char* dinheiro = "100.00", DateTime quando = {}) {
        if (quando.IsZero())
            quando = agora;
        // Till 7 and operator 5 match what SetUp gives the station; 9, the user who opened it, is
        // the id Supervisora() also uses.
        dm.conSQLite.Exec(std::string("INSERT INTO pdv_abertura (id_abertura, data_abertura, num_pdv, id_usuario_fk, "
                                      "id_usu_abertura, dinheiro_inicial, fechada) VALUES (") +
                          QuotedStr(kAbertura) + ", " + QuotedStr(quando.Format("yyyy-mm-dd hh:nn:ss")) +
                          ", 7, 5, 9, " + dinheiro + ", 0)");
        // In a helper, a failed ASSERT returns from the helper alone and the test goes on.
        ASSERT_TRUE(estado.Caixa.AberturaAtual.Carrega(dm.conSQLite, kAbertura).ok());
    }
    std::string Valor(const std::string& sql) { return dm.ConsultaTexto(sql, "<nada>"); }
    static Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

    // Declared ahead of relogio, which reads it at each call: a test that assigns agora moves the
    // clock, though DataMovimento keeps the date SetUp took.
    DateTime agora = *DateTime::Encode(2024, 3, 5, 14, 5, 9);
    pdv::testing::ClockOverride relogio{[this] { return agora; }};
    pdv::testing::TempFolder pasta{"checkout"};
    std::string log;
    TdtmPdv dm;
    TRetaguarda retaguarda;
    TEstadoTelas estado;
    TRetagEmitente emitente;
    ServicosFalsos servicos;
    PagamentoFalso pagamento;
    VisorFalso visor;
    TVendaTela venda{estado, dm, retaguarda, emitente, servicos, pagamento, visor};
};

// A row of the local users table of store 1: password and card as typed.
inline void UsuarioLocal(TdtmPdv& dm, int id, const char* nome, int nivel, const char* senha, std::int64_t cartao) {
    // The password is upper-cased before hashing, so "Chefe" is stored from the hash of "CHEFE";
    // id, store 1 and level enter the digest as well.
    const std::string digest = TdtmPdv::DigestSenha(id, 1, nivel, MD5Hex(UpperCase(senha)));
    // nome goes between quotes as it is, so it must hold no apostrophe. The card is hashed from
    // its decimal digits, 123456 as "123456", without leading zeros.
    dm.conSQLite.Exec(Format("INSERT INTO pdv_usuario VALUES (%d, 1, '%s', %d, '%s', '%s')", id, nome, nivel,
                             digest.c_str(), MD5Hex(std::to_string(cartao)).c_str()));
}

// The supervisor's authorisation panel over the sale screen (venda) and the
// data module (dm) of a fixture, checked against the local users, with the
// settings lists it reads (empty until a test fills them).
template <class Base>
class ComSupervisor : public Base {
protected:
    void Usuario(int id, const char* nome, int nivel, const char* senha, std::int64_t cartao) {
        UsuarioLocal(this->dm, id, nome, nivel, senha, cartao);
    }
    // Supervisor 9, level 5, card 123456, password "Chefe".
    void Supervisora() { Usuario(9, "SUPERVISORA", 5, "Chefe", 123456); }
    // The user levels read from the local table.
    void NiveisDoBanco() {
        listas.NivelUsuario = [this](std::int64_t id) { return this->dm.NivelUsuario(static_cast<std::int32_t>(id)); };
    }
    // Types the supervisor's card and password and presses OK.
    void Supervisor(const char* cartao = "123456", const char* senha = "chefe") {
        // The default password is in lower case while Supervisora() stores "Chefe", so the
        // defaults rely on case being ignored.
        auth.Codigo = cartao;
        auth.Senha = senha;
        auth.Confirma();
    }

    ListasTeste cfg;
    TRetagPermissoes& permissoes = cfg.permissoes;
    TRetagMotivos& motivos = cfg.motivos;
    TListasConfiguracao& listas = cfg.listas;
    // The base, and dm with it, is complete before these members are built, so its address can be
    // handed to supervisor, which auth in turn takes.
    TdtmPdv* dados = &this->dm;
    TAutorizacaoLocal supervisor{dados};
    TPainelAutorizacao auth{this->venda, supervisor, this->dm, listas, motivos};
};

}  // namespace pdv::teste
