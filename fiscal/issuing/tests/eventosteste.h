#pragma once
// The station of the cancellation, voiding and reprint tests: the fiscal
// component pointed at the SEFAZ simulator (São Paulo homologation, files
// under the issuer and day folders), the store's back-office records and
// its sales in a real SQLite file. Sales are issued as the checkout issues
// them: built from their rows, signed, authorised by the simulator and
// saved, the row getting the key and status 'V'.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/nfcevenda.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "simulators/sefaz/sefazsim.h"
#include "store/tdtmpdv.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pdv::testes {

class EventosSefaz : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = SimuladorSefaz();
        ASSERT_TRUE(sim_);
        comp_.ApontaSimulador(*sim_);
        comp_.nfe.Configuracoes().Arquivos().PathNFe = comp_.pasta.Path() + "XML/";
        comp_.nfe.OnGerarLog = [this](const std::string& linha, const TVIRiDadosLog&, bool& tratado) {
            logComp_ += linha + "\n";
            tratado = true;
        };

        dm_.DefineArquivos(comp_.pasta.Path());
        dm_.conSQLite.Exec(testing::DDLVendas());
        dm_.conSQLite.Exec(testing::DDLEventos());
        dm_.conSQLite.Exec(
            "INSERT INTO pdv_mercadoria (id_produto, ucom, prod_xprod, prod_ncm, id_classe_fk, aliq_fed, aliq_est) "
            "VALUES (101, 'UN', 'REFRIGERANTE LATA', '22021000', 1, 4.2, 18)");

        EmitenteTeste(emitente_);
        TRetagClasse& classe = classes_.cfisc.Add();
        classe.id_classe = 1;
        classe.cfop = 5102;
        classe.picms = Money::FromInt(18);
        classe.cst_pis = classe.cst_cofins = 1;
        for (const auto& [codigo, rotulo] : std::vector<std::pair<int, std::string>>{
                 {1, "DINHEIRO"}, {3, "CARTAO CREDITO"}, {4, "CARTAO DEBITO"}, {17, "PIX"}}) {
            TRetagConfigPagamento& f = layout_.formas.Add();
            f.cod_tpag_fk = codigo;
            f.rotulo = rotulo;
        }
        TRetagMotivoItem& m = motivos_.motivos.Add();
        m.tipo = 2;
        m.codigo = 7;
        m.justif = "Cliente desistiu da compra";
        TRetagMotivoItem& curto = motivos_.motivos.Add();
        curto.tipo = 2;
        curto.codigo = 8;
        curto.justif = "Desistiu.";

        gerar_.emitente = &emitente_;
        gerar_.listas = &listas_;
        gerar_.dm = &dm_;
        gerar_.estacao = &estacao_;
        estacao_.numPdv = 7;
        estacao_.versaoBuild = 1;

        fontes_.dm = &dm_;
        fontes_.listas = &listas_;
        fontes_.emitente = &emitente_;
        fontes_.estacao = &estacao_;
        fontes_.Contingencia = [this] { return contingencia_; };
        estacao_.dataMovimento = DateTime::Now();
        estacao_.dataAbertura = DateTime::Now();
        fontes_.AdicionaLog = [this](const std::string& l) { caixaLog_.push_back(l); };
    }
    void TearDown() override {
        dm_.conSQLite.Close();
        dm_.cnxDados.Close();
    }

    void Exec(const std::string& sql) { dm_.conSQLite.Exec(sql); }
    std::string Texto(const std::string& sql) {
        SqlQuery q(dm_.conSQLite, sql);
        return q.Step() ? q.AsText(0) : "<sem linha>";
    }

    // A sale of today: one item of 5.00 paid with the payment type.
    void Venda(int num, int tpag = 1, const std::string& status = "V") {
        Exec(
            "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, data_abertura_fk, id_abertura_fk, valor_cupom, troco, "
            "status) VALUES (" +
            std::to_string(num) + ", 7, '" + DateTime::Now().Format("yyyy-mm-dd hh:nn:ss") +
            "', '{ABERTURA-1}', 5.00, 0, '" + status + "')");
        Exec(
            "INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, preco_unit, "
            "total_item, total_desc) VALUES (" +
            std::to_string(num) + ", 1, 101, 1, 5.00, 5.00, 0)");
        Exec("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela) VALUES (" +
             std::to_string(num) + ", 1, " + std::to_string(tpag) + ", 5.00)");
    }

    // Issues the sale at the simulated SEFAZ; its row gets the key and 'V'.
    // The key, empty when it was not authorised.
    std::string Autoriza(int num) {
        TSQLCupom cupom;
        if (!cupom.CarregaCupom(dm_.Comandos, num).ok())
            return {};
        TGeradorNFCe g(comp_.nfe, cupom, gerar_);
        const pdv::Status gerado = g.GeraAssinaValidaNFCe({}, false);
        EXPECT_TRUE(gerado.ok()) << gerado;
        if (!gerado.ok() || !comp_.nfe.Enviar(std::to_string(num), false, true))
            return {};
        NotaFiscal& nota = comp_.nfe.NotasFiscais()[0];
        EXPECT_EQ(nota.ObterCStat(), 100) << nota.ObterMotivo() << logComp_;
        const std::string chave = nota.ObterChaveNumerica();
        Exec("UPDATE pdv_cupom_fiscal SET chave_acesso_fk = '" + chave +
             "', sefaz = 1 WHERE num_cupom = " + std::to_string(num));
        comp_.nfe.NotasFiscais().Clear();
        return chave;
    }

    // The files under the component's folder whose name holds the text.
    std::vector<std::string> Arquivos(const std::string& trecho) const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::recursive_directory_iterator(comp_.pasta.Path()))
            if (e.is_regular_file() && e.path().filename().string().find(trecho) != std::string::npos)
                r.push_back(e.path().string());
        return r;
    }
    int Requisicoes() const { return static_cast<int>(sim_->Requisicoes().size()); }

    std::unique_ptr<sim::SefazSim> sim_;
    ComponenteEmissao comp_;
    std::string logComp_;
    TdtmPdv dm_;
    TRetagEmitente emitente_;
    TRetagBandeirasSitef bandSitef_;
    TRetagBandeiras bandeiras_;
    TRetagLayout layout_;
    TRetagPlanos planos_;
    TRetagClassesFiscais classes_;
    TRetagMotivos motivos_;
    TRetagPermissoes permissoes_;
    TListasConfiguracao listas_{bandSitef_, bandeiras_, layout_, planos_, classes_, motivos_, permissoes_};
    TEstacaoFixa estacao_;
    TFontesNFCe gerar_;
    TFontesEventosNFCe fontes_;
    TEventosNFCe eventos_{comp_.nfe, fontes_};
    bool contingencia_ = false;
    std::vector<std::string> caixaLog_;
};

}  // namespace pdv::testes
