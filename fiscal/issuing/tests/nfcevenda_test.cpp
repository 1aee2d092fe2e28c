#include "fiscal/issuing/nfcevenda.h"

#include "fiscal/issuing/inicializanfce.h"

#include "fiscal/issuing/tests/modofuso.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/issuing/tests/regrasteste.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "records/retag_mercadorias.h"
#include "simulators/sefaz/autorizacao.h"
#include "store/tdtmpdv.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

namespace pdv::testes {
namespace {

const std::string kGolden = PDV_SOURCE_DIR "/fiscal/issuing/tests/golden/";
const std::string kCnpjPadrao = "01027058000191";

Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

TRetagClasse Classe(int id, int cst, int csosn, const char* picms, const char* predbc, int cstPis, int cfop = 5102) {
    TRetagClasse c;
    c.id_classe = id;
    c.cst = cst;
    c.csosn = csosn;
    c.picms = M(picms);
    c.predbc = M(predbc);
    c.cst_pis = c.cst_cofins = cstPis;
    c.cfop = cfop;
    return c;
}

// The city part of an address.
void Municipio(TRetagDadosPessoa& p, const char* cep, int cmun, const char* xmun, const char* uf) {
    p.cep_fk = cep;
    p.cmun = cmun;
    p.xmun = xmun;
    p.uf = uf;
}

// The store's back-office records (issuer in São Paulo, tax classes of
// every situation the builder handles) and its sales in a real SQLite file.
class NFCeVenda : public ::testing::Test {
protected:
    void SetUp() override {
        dm.DefineArquivos(pastaBanco.Path());
        dm.conSQLite.Exec(testing::DDLVendas());
        EmitenteTeste(emitente);
        for (const TRetagClasse& c : {
                 Classe(1, 0, 0, "18", "0", 1),  // CST 00
                 Classe(2, 20, 0, "0", "10", 1),  // CST 20, the issuer's rate
                 Classe(3, 60, 0, "0", "0", 6, 5405),  // ST charged before; PIS/COFINS 06
                 Classe(4, 41, 0, "18", "0", 0),  // CST 41, not taxed
                 Classe(5, 40, 0, "18", "0", 49),  // CST 40, exempt; PIS/COFINS other
                 Classe(6, 99, 0, "18", "0", 77),  // no CST code: 90; no PIS code: 99
                 Classe(7, 40, 102, "0", "0", 7),  // CSOSN 102 under the simple regime
                 Classe(8, 41, 500, "0", "0", 4, 5405),  // CSOSN 500
                 Classe(9, 0, 0, "0", "0", 8),  // no CSOSN code: 900
                 Classe(10, 10, 0, "18", "0", 0),  // CST 10 and 70: refused in an NFC-e
                 Classe(11, 70, 0, "18", "0", 49),
             })
            classes.cfisc.Add() = c;
        listas.CnpjCredenciadoraPadrao = kCnpjPadrao;
        fontes.emitente = &emitente;
        fontes.listas = &listas;
        fontes.dm = &dm;
        fontes.estacao = &estacao;
        estacao.numPdv = 7;
        estacao.versaoBuild = 42;
        fontes.LocalizaPessoa = [this](std::int64_t id, TRetagPessoa& pessoa) {
            ++consultasPessoa;
            if (id != 55)
                return Status::Refused("Pessoa não encontrada");
            pessoa.pessoa.id_pessoa = 55;
            pessoa.pessoa.cpf_cnpj = 12345678909;
            pessoa.pessoa.xnome = "MARIA DA SILVA";
            pessoa.pessoa.telef_com = "11999998888";
            return Status::Ok("OK");
        };
        TRetagDadosPessoa& e = fontes.enderecoEntrega;
        e.xlgr = "AVENIDA FARIA LIMA";
        e.nro = 3477;
        e.xcpl = "APTO 12";
        e.xbairro = "ITAIM BIBI";
        Municipio(e, "04538132", 3550308, "SAO PAULO", "SP");
        for (int id = 101; id <= 111; ++id)
            Exec(
                "INSERT INTO pdv_mercadoria (id_produto, ucom, prod_xprod, prod_ncm, prod_cest, id_classe_fk, "
                "aliq_fed, aliq_est) VALUES (" +
                std::to_string(id) + ", 'UN', 'PRODUTO " + std::to_string(id) + "', '22011000', '" +
                (id == 103 ? "0300700" : "") + "', " + std::to_string(id - 100) + ", 4.2, 18)");
        Exec("INSERT INTO pdv_codigo_barras VALUES (7891000315507, 101, 1, NULL)");
        Exec("INSERT INTO pdv_codigo_barras VALUES (96385074, 102, 1, NULL)");
        Exec("INSERT INTO pdv_codigo_barras VALUES (17891000315504, 103, 1, NULL)");
        Exec("INSERT INTO pdv_codigo_barras VALUES (7891000100103, 104, 0, NULL)");  // inactive
    }
    void TearDown() override {
        SetLogSink({});
        dm.conSQLite.Close();
        dm.cnxDados.Close();
    }

    void Exec(const std::string& sql) { dm.conSQLite.Exec(sql); }
    void Cupom(int num, const char* total, const char* troco = "0", const char* abertura = "'{ABERTURA-1}'",
               int pessoa = 0, const char* modFrete = "NULL") {
        Exec(
            "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, data_abertura_fk, id_abertura_fk, id_pessoa_fk, "
            "valor_cupom, troco, status, mod_frete) VALUES (" +
            std::to_string(num) + ", 7, '2024-03-14 23:50:00', " + abertura + ", " + std::to_string(pessoa) + ", " +
            total + ", " + troco + ", 'V', " + modFrete + ")");
    }
    void Item(int cupom, int seq, int produto, const char* qtd, const char* preco, const char* desc = "0",
              const char* xped = "NULL", const char* nitemped = "NULL") {
        Exec(
            "INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, preco_unit, "
            "total_item, total_desc, xped, nitemped) VALUES (" +
            std::to_string(cupom) + ", " + std::to_string(seq) + ", " + std::to_string(produto) + ", " + qtd + ", " +
            preco + ", " + qtd + "*" + preco + ", " + desc + ", " + xped + ", " + nitemped + ")");
    }
    void Pagto(int cupom, int parcela, int tpag, const char* valor, const std::string& colunas = "",
               const std::string& valores = "") {
        Exec("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela" + colunas +
             ") VALUES (" + std::to_string(cupom) + ", " + std::to_string(parcela) + ", " + std::to_string(tpag) +
             ", " + valor + valores + ")");
    }
    std::string NItem(int cupom, int seq) {
        SqlQuery q(dm.conSQLite, "SELECT coalesce(nitem, 'NULL') FROM pdv_cupom_item WHERE num_cupom_fk = " +
                                     std::to_string(cupom) + " AND sequencia_item = " + std::to_string(seq));
        return q.Step() ? q.AsText(0) : "<sem linha>";
    }

    // Sale 1, regime normal: the CSTs an NFC-e may carry, a discount, a cancelled line, cash
    // with change, a card paid in instalments, PIX, a voucher, another type.
    void VendaRegimeNormal() {
        Cupom(1, "133.00", "5.00");
        Item(1, 1, 101, "1", "100.00");
        Item(1, 2, 102, "2", "5.00");
        Item(1, 3, 103, "1", "20.00", "2.00");
        Item(1, 4, 104, "0", "7.00");  // cancelled
        Item(1, 5, 104, "1", "3.00");
        Item(1, 6, 105, "1", "1.00");
        Item(1, 7, 106, "1", "1.00");
        Pagto(1, 1, 1, "50.00");
        Pagto(1, 2, 3, "40.00",
              ", card_cnpj, card_tband, card_caut, comprovante, modalidade_pagto, num_parc, band_sitef",
              ", 0, 1, '123456', 'VIA CLIENTE\nVISA CREDITO\nAUT 123456', 'C', 3, 0");
        Pagto(1, 3, 17, "30.00", ", pix_txid", ", 'TX0001PIX'");
        Pagto(1, 4, 10, "8.00", ", id_vale", ", 77");
        Pagto(1, 5, 105, "5.00");
    }
    // Sale 2, simple regime: the customer's delivery from an order, cheques
    // of two accounts and a debit card of an unlisted brand read on a POS.
    void VendaSimples() {
        emitente.crt = 1;
        Cupom(2, "50.00", "0", "'{ABERTURA-1}'", 55, "0");
        Item(2, 1, 107, "2", "10.00", "0", "9001", "1");
        Item(2, 2, 108, "1", "15.00", "0", "9001", "2");
        Item(2, 3, 109, "1", "15.00", "0", "9002", "1");
        Pagto(2, 1, 2, "20.00", ", id_conta_fk, data_deposito, numero_cheque", ", 11, '2024-03-25 00:00:00', 1001");
        Pagto(2, 2, 2, "10.00", ", id_conta_fk, data_deposito, numero_cheque", ", 12, '2024-03-15 00:00:00', 1002");
        Pagto(2, 3, 4, "20.00",
              ", card_cnpj, card_tband, card_caut, comprovante, modalidade_pagto, num_parc, band_sitef",
              ", 0, 88, 'A1B2', 'POS DEBITO', 'D', 0, 123");
        Exec("UPDATE pdv_cupom_pagto SET card_cnpj = 60701190000104 WHERE num_cupom_fk = 2 AND numero_parcela = 3");
        estacao.idValeDesconto = 31;
    }

    // Builds the sale into the component.
    std::string Construir(int num, bool offLine = false) {
        const Status s = cupom.CarregaCupom(dm.Comandos, num);
        EXPECT_TRUE(s.ok()) << s;
        gerador = std::make_unique<TGeradorNFCe>(comp.nfe, cupom, fontes);
        gerador->MostraMensagem = [this](const std::string& m) { mensagem = m; };
        const Status r = gerador->GerarNFCe(offLine);
        return r.ok() ? std::string("OK") : r.text();
    }
    // Builds the sale; the document passes every business rule, and then
    // its numeric code is fixed so its text can be compared.
    std::string Gerar(int num, bool offLine = false) {
        const std::string r = Construir(num, offLine);
        if (r == "OK") {
            NotaFiscal& n = comp.nfe.NotasFiscais()[0];
            n.GerarXML();
            EXPECT_TRUE(PassaEmTodasAsRegras(n));
            n.NFe().ide.cNF = 12345678;
        }
        return r;
    }
    TNFe& NFe() { return comp.nfe.NotasFiscais()[0].NFe(); }
    std::string XmlGerado() {
        NotaFiscal& n = comp.nfe.NotasFiscais()[0];
        n.GerarXML();
        return n.XMLOriginal();
    }
    // Signs and validates as the issuing does; the signed text passes the
    // official schema and xmlsec1.
    std::string AssinaEValida() {
        comp.nfe.Configuracoes().Arquivos().Salvar = false;
        NotaFiscal& n = comp.nfe.NotasFiscais()[0];
        EXPECT_NO_THROW(comp.nfe.NotasFiscais().Assinar());
        EXPECT_NO_THROW(comp.nfe.NotasFiscais().Validar());
        const std::string& xml = n.XMLAssinado();
        EXPECT_TRUE(teste::ErrosSchemaNFe(xml).empty()) << teste::Juntar(teste::ErrosSchemaNFe(xml));
        EXPECT_TRUE(XmlsecVerifica(xml));
        return xml;
    }
    void ComparaGolden(const std::string& nome, const std::string& xml) {
        GravarArtefato(nome, xml);
        const std::string arquivo = kGolden + nome;
        if (std::getenv("PDV_ATUALIZAR_GOLDEN") != nullptr) {
            ASSERT_TRUE(WriteFileAtomic(arquivo, xml));
            return;
        }
        EXPECT_EQ(Ler(arquivo), xml) << nome << " differs (PDV_ATUALIZAR_GOLDEN=1 writes it)";
    }

    testing::TempFolder pastaBanco{"nfcevenda"};
    TdtmPdv dm;
    TRetagEmitente emitente;
    TRetagBandeirasSitef bandSitef;
    TRetagBandeiras bandeiras;
    TRetagLayout layout;
    TRetagPlanos planos;
    TRetagClassesFiscais classes;
    TRetagMotivos motivos;
    TRetagPermissoes permissoes;
    TListasConfiguracao listas{bandSitef, bandeiras, layout, planos, classes, motivos, permissoes};
    TEstacaoFixa estacao;
    TFontesNFCe fontes;
    ComponenteEmissao comp;
    TSQLCupom cupom;
    std::unique_ptr<TGeradorNFCe> gerador;
    std::string mensagem;
    int consultasPessoa = 0;
};

class NFCeVendaRelogio : public NFCeVenda {
protected:
    // The goldens carry São Paulo's offset whatever the machine's zone.
    teste::ModoFusoPCN fuso;
    pdv::testing::ClockOverride relogio{*DateTime::Encode(2024, 3, 15, 0, 5, 9)};
};

TEST_F(NFCeVendaRelogio, RegimeNormalMatchesGoldenAndPassesSchemaAndXmlsec) {
    VendaRegimeNormal();
    pdv::testing::LogCapture log;
    ASSERT_EQ(Gerar(1), "OK");
    const TNFe& nfe = NFe();
    // Issued now, not on the till opening's day; no exit time on an NFC-e.
    EXPECT_EQ(nfe.ide.dEmi, *DateTime::Encode(2024, 3, 15, 0, 5, 9));
    EXPECT_TRUE(nfe.ide.dSaiEnt.IsZero());
    ASSERT_EQ(nfe.det.Count(), 6);
    for (int i = 0; i < nfe.det.Count(); ++i)
        EXPECT_EQ(nfe.det[i].prod.nItem, i + 1);
    EXPECT_EQ(NItem(1, 3), "3");
    EXPECT_EQ(NItem(1, 4), "NULL");  // the cancelled line has no document item
    EXPECT_EQ(NItem(1, 5), "4");
    // CST 00: base 100.00, ICMS 18.00, PIS/COFINS base reduced to 82.00.
    EXPECT_EQ(nfe.det[0].imposto.ICMS.vICMS, M("18.00"));
    EXPECT_EQ(nfe.det[0].imposto.PIS.vBC, M("82.00"));
    EXPECT_EQ(nfe.det[0].imposto.COFINS.vBC, M("82.00"));
    EXPECT_EQ(nfe.det[0].imposto.PIS.vPIS, M("1.35"));
    // CST 20 with 10% reduction on 10.00: base 9.00.
    EXPECT_EQ(nfe.det[1].imposto.ICMS.vBC, M("9.00"));
    EXPECT_EQ(nfe.det[1].imposto.ICMS.vICMS, M("1.62"));
    EXPECT_EQ(nfe.det[0].prod.cEAN, "7891000315507");
    EXPECT_EQ(nfe.det[1].prod.cEAN, "96385074");
    EXPECT_EQ(nfe.det[2].prod.cEAN, "17891000315504");
    EXPECT_EQ(nfe.det[3].prod.cEAN, "SEM GTIN");
    EXPECT_EQ(nfe.det[2].prod.CEST, "0300700");
    EXPECT_EQ(nfe.det[0].prod.CEST, "0000000");
    EXPECT_EQ(nfe.total.ICMSTot.vNF, M("133.00"));
    // Cash 50.00 with 5.00 change: vPag 55.00, vTroco 5.00.
    EXPECT_EQ(nfe.pag[0].vPag, M("55.00"));
    EXPECT_EQ(nfe.pag.vTroco, M("5.00"));
    EXPECT_EQ(nfe.pag[1].CNPJ, kCnpjPadrao);
    EXPECT_EQ(nfe.pag[1].tpIntegra, tiPagIntegrado);
    EXPECT_EQ(gerador->listaPix, std::vector<std::string>{"TX0001PIX"});
    EXPECT_EQ(gerador->listaPag99, std::vector<std::string>{"0,0,105"});
    EXPECT_EQ(gerador->TributosFederais(), M("5.67"));
    EXPECT_NE(log.Text().find(">>> 3) Produto 104 Quantidade 0.00"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("HOMOLOGAÇÃO"), std::string::npos);
    const std::string xml = XmlGerado();
    EXPECT_EQ(xml.find("dhSaiEnt"), std::string::npos);
    ComparaGolden("nfce-regime-normal.xml", xml);
    AssinaEValida();
}

TEST_F(NFCeVendaRelogio, SimpleRegimeWithCustomerDeliveryAndChequesMatchesGolden) {
    VendaSimples();
    ASSERT_EQ(Gerar(2), "OK");
    EXPECT_EQ(consultasPessoa, 1);
    const TNFe& nfe = NFe();
    EXPECT_EQ(nfe.emit.CRT, crtSimplesNacional);
    EXPECT_EQ(nfe.det[0].imposto.ICMS.CSOSN, csosn102);
    EXPECT_EQ(nfe.det[1].imposto.ICMS.CSOSN, csosn500);
    EXPECT_EQ(nfe.det[2].imposto.ICMS.CSOSN, csosn900);
    EXPECT_EQ(nfe.det[2].imposto.PIS.CST, pis08);
    EXPECT_EQ(nfe.dest.CNPJCPF, "12345678909");
    EXPECT_EQ(nfe.dest.enderDest.xLgr, "AVENIDA FARIA LIMA");
    EXPECT_EQ(nfe.dest.enderDest.fone, "11999998888");
    EXPECT_EQ(nfe.ide.indPres, pcEntregaDomicilio);
    EXPECT_EQ(nfe.transp.modFrete, mfContaEmitente);
    EXPECT_EQ(nfe.transp.transporta.xEnder, "RUA DAS FLORES, 100");
    EXPECT_EQ(nfe.pag[2].tpIntegra, tiPagNaoIntegrado);
    EXPECT_EQ(nfe.pag[2].CNPJ, "60701190000104");
    EXPECT_EQ(nfe.pag[2].tBand, bcOutros);
    EXPECT_EQ(nfe.det[0].prod.xPed, "9001");
    EXPECT_EQ(gerador->listaPedidos, (std::vector<std::string>{"PEDIDO: 9001", "PEDIDO: 9002"}));
    EXPECT_EQ(gerador->listaChequeConta, (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(gerador->listaCheques, (std::vector<std::string>{"1,9,1001", "2,0,1002"}));
    std::vector<std::string> obs;
    for (int i = 0; i < nfe.infAdic.obsCont.Count(); ++i)
        obs.push_back(nfe.infAdic.obsCont[i].xCampo + "=" + nfe.infAdic.obsCont[i].xTexto);
    EXPECT_EQ(obs, (std::vector<std::string>{"ZKPABERTURA={ABERTURA-1}", "ZKPIDPESSOA=55", "ZKPCONTAS=11,12",
                                             "ZKPCHEQUES1=1,9,1001,2,0,1002", "ZKPSITEFMOD=D,0", "ZKPBAND99=123",
                                             "ZKPVALEDESCONTO=31"}));
    EXPECT_EQ(nfe.infAdic.infCpl, "POS DEBITO\nCLIENTE: 55 MARIA DA SILVA\nPEDIDO: 9001\nPEDIDO: 9002\n\n");
    ComparaGolden("nfce-simples-entrega.xml", XmlGerado());
    AssinaEValida();
}

TEST_F(NFCeVendaRelogio, FailuresEndTheBuildWithTheirText) {
    Cupom(10, "1.00", "0", "''");
    Item(10, 1, 101, "1", "1.00");
    Cupom(11, "1.00");
    Item(11, 1, 101, "1", "1.00");
    Exec("UPDATE pdv_mercadoria SET id_classe_fk = 99 WHERE id_produto = 101");
    Cupom(12, "1.00", "0", "'{ABERTURA-1}'", 56);
    Item(12, 1, 102, "1", "1.00");
    Cupom(13, "5.00");
    Item(13, 1, 102, "0", "3.00");
    Item(13, 2, 103, "-1", "2.00");
    Pagto(13, 1, 1, "5.00");
    EXPECT_EQ(Gerar(10), "Cupom sem abertura");
    EXPECT_EQ(Gerar(11), "Classe 99 não encontrada");
    EXPECT_EQ(Gerar(12), "Pessoa não encontrada");
    // A sale with nothing to issue is refused instead of giving a document
    // without items.
    EXPECT_EQ(Gerar(13), "Cupom sem itens com quantidade para emitir");
}

TEST_F(NFCeVendaRelogio, OtherPaymentLinesAndHalfToEvenRounding) {
    Cupom(15, "1.00");
    Item(15, 1, 101, "1", "0.25");  // 18% of 0.25 = 0.045 -> 0.04
    Item(15, 2, 101, "1", "0.75");  // 18% of 0.75 = 0.135 -> 0.14
    for (int i = 0; i < 9; ++i)
        Pagto(15, i + 1, 101 + i, i == 0 ? "1.00" : "0.00");
    ASSERT_EQ(Gerar(15), "OK");
    EXPECT_EQ(NFe().det[0].imposto.ICMS.vICMS, M("0.04"));
    EXPECT_EQ(NFe().det[1].imposto.ICMS.vICMS, M("0.14"));
    EXPECT_EQ(gerador->listaPag99,
              (std::vector<std::string>{"0,0,101,0,0,102,0,0,103,0,0,104,0,0,105,0,0,106,0,0,107", "0,0,108,0,0,109"}));
    EXPECT_EQ(NFe().pag[0].tPag, fpOutro);
    EXPECT_EQ(NFe().pag[0].xPag, "TPAG=101");
}

// Two cash lines (a cash code of the store's beside the plain one) and one
// change: the change is counted once, on the last cash line, so the payments
// add up to the total plus the change.
TEST_F(NFCeVendaRelogio, ChangeGoesOnOneCashLineOnly) {
    Cupom(19, "30.00", "5.00");
    Item(19, 1, 101, "1", "30.00");
    Pagto(19, 1, 1, "10.00");
    Pagto(19, 2, 10, "5.00");
    Pagto(19, 3, 1, "15.00");
    ASSERT_EQ(Gerar(19), "OK");
    const TNFe& nfe = NFe();
    ASSERT_EQ(nfe.pag.Count(), 3);
    EXPECT_EQ(nfe.pag[0].vPag, M("10.00"));
    EXPECT_EQ(nfe.pag[1].vPag, M("5.00"));
    EXPECT_EQ(nfe.pag[2].vPag, M("20.00"));
    EXPECT_EQ(nfe.pag.vTroco, M("5.00"));
    AssinaEValida();
}

TEST_F(NFCeVendaRelogio, LayoutVersionAndContingency) {
    Cupom(16, "1.00");
    Item(16, 1, 104, "1", "1.00");
    Pagto(16, 1, 1, "1.00");
    emitente.versao_nfe = M("3.10");
    Exec("UPDATE pdv_cupom_fiscal SET cpf_cnpj = 1027058000191 WHERE num_cupom = 16");
    ASSERT_EQ(Gerar(16), "OK");
    EXPECT_EQ(NFe().dest.CNPJCPF, "01027058000191");  // the consumer's document stored with the sale
    EXPECT_EQ(comp.nfe.Configuracoes().Geral().VersaoDF, ve310);
    EXPECT_EQ(NFe().det[0].prod.cEAN, "");
    emitente.versao_nfe = M("4.00");
    // São Paulo has no off-line contingency: the off-line document is a
    // store's in Paraná, whose component the set-up after login points there.
    TRetagDadosPessoa& p = emitente.pessoa;
    p.iestadual = "1234567850";
    Municipio(p, "80010000", 4106902, "CURITIBA", "PR");
    p.ibge = 41;
    comp.nfe.Configuracoes().WebServices().SetUF("PR");
    fontes.justificativaContingencia = "SEFAZ FORA DO AR PARA AUTORIZACAO";
    fontes.dataHoraContingencia = *DateTime::Encode(2024, 3, 15, 0, 1, 0);
    ASSERT_EQ(Gerar(16, true), "OK");
    EXPECT_EQ(NFe().ide.tpEmis, teOffLine);
    EXPECT_EQ(NFe().ide.xJust, fontes.justificativaContingencia);
    EXPECT_EQ(NFe().ide.cUF, 41);
    EXPECT_EQ(NFe().det[0].prod.cEAN, "SEM GTIN");
}

// The builder writes what the store's tax classes say, also a class of CST 10
// or 70, which an NFC-e may not carry: the document is valid by the schema
// but the business rules refuse each such item (so would SEFAZ), so the
// back office must not give a till such classes.
// Unit prices of three and four decimals, each scanned 1, 2 and 20 times
// into one accumulating line through the store, as the sale screen rings
// them up: the line keeps its unit price whole, so every item of the built
// document has vProd = qCom x vUnCom to the cent (rule 629) and the signed
// document passes the schema.
TEST_F(NFCeVendaRelogio, AccumulatedLinesKeepTheirUnitPriceAndPassRule629) {
    const struct {
        int produto;
        const char* preco;
    } precos[] = {{101, "4.999"}, {102, "0.333"}, {105, "1.2345"}, {106, "10.0075"}};
    const std::regex linhaItem("<qCom>([^<]+)</qCom><vUnCom>([^<]+)</vUnCom><vProd>([^<]+)</vProd>");
    int num = 30;
    for (const int vezes : {1, 2, 20}) {
        SCOPED_TRACE(std::to_string(vezes) + " leituras");
        Cupom(++num, "0");
        TSQLCupom venda;
        venda.num_cupom = num;
        for (const auto& p : precos) {
            TRetagProduto produto;
            produto.id_produto = p.produto;
            produto.preco_efetivo = M(p.preco);
            for (int i = 0; i < vezes; ++i) {
                Money quantidade = M("1");
                ASSERT_TRUE(dm.InsereItem(venda, produto, quantidade, true).ok());
            }
        }
        Pagto(num, 1, 1, venda.valor_cupom.ToFixed(2, FormatSettings::Machine()).c_str());
        ASSERT_EQ(Construir(num), "OK");
        NotaFiscal& nota = comp.nfe.NotasFiscais()[0];
        nota.GerarXML();
        EXPECT_TRUE(PassaEmTodasAsRegras(nota));
        const TNFe& nfe = NFe();
        ASSERT_EQ(nfe.det.Count(), 4);
        for (int i = 0; i < 4; ++i) {
            const TProd& prod = nfe.det[i].prod;
            EXPECT_EQ(prod.qCom, Money::FromInt(vezes));
            EXPECT_EQ(Money::FromDouble(prod.vUnCom), M(precos[i].preco));
            EXPECT_EQ(prod.vProd, (prod.qCom * M(precos[i].preco)).RoundTo(2)) << precos[i].preco;
        }
        // The same in the signed text SEFAZ receives.
        const std::string xml = AssinaEValida();
        int itens = 0;
        for (std::sregex_iterator it(xml.begin(), xml.end(), linhaItem), fim; it != fim; ++it, ++itens) {
            const Money qCom = M((*it)[1].str().c_str());
            const Money vUnCom = M((*it)[2].str().c_str());
            const Money vProd = M((*it)[3].str().c_str());
            EXPECT_EQ(vUnCom, M(precos[itens].preco)) << (*it)[0];
            EXPECT_LE(std::abs((vProd - qCom * vUnCom).ToDouble()), 0.005) << (*it)[0];
        }
        EXPECT_EQ(itens, 4);
    }
}

TEST_F(NFCeVendaRelogio, TaxClassesAnNFCeMayNotCarryAreWrittenAndRefusedByTheRules) {
    Cupom(18, "4.00");
    Item(18, 1, 110, "1", "3.00");
    Item(18, 2, 111, "1", "1.00");
    Pagto(18, 1, 1, "4.00");
    ASSERT_EQ(Construir(18), "OK");
    NotaFiscal& n = comp.nfe.NotasFiscais()[0];
    n.GerarXML();
    EXPECT_FALSE(n.ConferirRegrasNegocio());
    EXPECT_EQ(n.ErroRegras,
              "Erro(s) nas Regras de negócios da nota: 18\n"
              "766-Rejeição: NFC-e Item com CST indevido [nItem: 1]\n"
              "766-Rejeição: NFC-e Item com CST indevido [nItem: 2]\n");
    const std::string xml = AssinaEValida();
    // Taxed on the sale's value, with the tax withheld before left at zero.
    EXPECT_NE(xml.find("<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>3.00</vBC>"
                       "<pICMS>18.0000</pICMS><vICMS>0.54</vICMS><modBCST>4</modBCST><vBCST>0.00</vBCST>"
                       "<pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST></ICMS10></ICMS>"
                       "<PIS><PISAliq><CST>01</CST><vBC>2.46</vBC>"),
              std::string::npos)
        << xml;
    // Not taxed here: no base, no reduction.
    EXPECT_NE(xml.find("<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>0.0000</pRedBC>"
                       "<vBC>0.00</vBC><pICMS>0.0000</pICMS><vICMS>0.00</vICMS><modBCST>4</modBCST>"
                       "<vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST></ICMS70></ICMS>"
                       "<PIS><PISOutr><CST>49</CST>"),
              std::string::npos)
        << xml;
}

// Card receipts first, then the observations; in homologation a sale
// without observations gets the placeholder text. TEF receipts too long
// for the field lose whole lines from their end; the observations stay.
TEST_F(NFCeVendaRelogio, AdditionalInformationWithinTheSchemaLimit) {
    Cupom(17, "1.00");
    Item(17, 1, 101, "1", "1.00");
    Pagto(17, 1, 3, "1.00", ", card_tband, comprovante, modalidade_pagto, num_parc",
          ", 2, 'VIA CLIENTE\nMASTER', 'C', 0");
    ASSERT_EQ(Gerar(17), "OK");
    EXPECT_EQ(NFe().infAdic.infCpl, "VIA CLIENTE\nMASTER\nINFORMAÇÕES ADICIONAIS");
    estacao.login.producao = true;
    ASSERT_EQ(Gerar(17), "OK");
    EXPECT_EQ(NFe().infAdic.infCpl, "VIA CLIENTE\nMASTER\n");
    estacao.login.producao = false;

    std::string longo;
    for (int i = 0; i < 200; ++i)
        longo += Format("LINHA %03d DO COMPROVANTE TEF COM TEXTO ÇÃO\n", i);
    Exec("UPDATE pdv_cupom_pagto SET comprovante = " + std::string("'") + longo +
         "', num_parc = 2 WHERE num_cupom_fk = 17");
    ASSERT_EQ(Gerar(17), "OK");
    const std::string& infCpl = NFe().infAdic.infCpl;
    std::size_t caracteres = 0;
    for (unsigned char c : infCpl)
        caracteres += (c & 0xC0) != 0x80;
    EXPECT_LE(caracteres, 5000u);
    EXPECT_GT(caracteres, 4800u);
    EXPECT_EQ(infCpl.rfind("LINHA 000", 0), 0u);
    EXPECT_EQ(infCpl.substr(infCpl.size() - 11), "em 2 vezes\n") << infCpl.substr(infCpl.size() - 120);
    EXPECT_NE(infCpl.find("ÇÃO\n"), std::string::npos);
    XmlGerado();
    AssinaEValida();

    EXPECT_EQ(TGeradorNFCe::MontaInfCpl("A\nB\nC\n", "OBS\n", 9), "A\nB\nOBS\n");
    EXPECT_EQ(TGeradorNFCe::MontaInfCpl("A\nB\n", "OBS\n", 8), "A\nB\nOBS\n");
    EXPECT_EQ(TGeradorNFCe::MontaInfCpl("A\n", "O1\nO2\nO3\n", 7), "O1\nO2\n");
}

// The whole issuing step on the real clock, and the simulated SEFAZ
// authorises both documents.
TEST_F(NFCeVenda, SignedValidatedAndAuthorisedBySefazSimulator) {
    sim::SefazSimConfig c;
    c.certFile = Pki().ServerCertFile();
    c.keyFile = Pki().ServerKeyFile();
    c.clientCaFile = Pki().CaCertFile();
    c.schemasDir = kSchemas;
    sim::SefazSim simulador(c);
    ASSERT_TRUE(simulador.Start()) << simulador.Error();
    sim::ConfigAutorizacao(simulador).RegistrarCsc(kCNPJ, "000001", kCSCTeste);
    TConfiguracoesNFe& conf = comp.nfe.Configuracoes();
    conf.WebServices().SetArquivoCA(Pki().CaCertFile());
    const std::string url = "https://127.0.0.1:" + std::to_string(simulador.Port()) + "/";
    conf.WebServices().SetParamsTexto(
        ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/", url));
    conf.Arquivos().Salvar = false;
    std::string logComp;
    comp.nfe.OnGerarLog = [&](const std::string& linha, const TVIRiDadosLog&, bool& tratado) {
        logComp += linha + "\n";
        tratado = true;
    };
    VendaRegimeNormal();
    for (int num : {1, 2}) {
        if (num == 2)
            VendaSimples();  // the simple regime's situations, delivered to the customer
        const Status s = cupom.CarregaCupom(dm.Comandos, num);
        ASSERT_TRUE(s.ok()) << s;
        TGeradorNFCe g(comp.nfe, cupom, fontes);
        std::vector<std::string> memo;
        ASSERT_TRUE(g.GeraAssinaValidaNFCe([&](const std::string& l) { memo.push_back(l); }, false).ok());
        EXPECT_TRUE(PassaEmTodasAsRegras(comp.nfe.NotasFiscais()[0]));
        ASSERT_EQ(memo.size(), 3u);
        EXPECT_NE(memo[0].find("] Gerando XML..."), std::string::npos);
        EXPECT_NE(memo[2].find("] Validando..."), std::string::npos);
        const std::string xml = comp.nfe.NotasFiscais()[0].XMLAssinado();
        EXPECT_TRUE(teste::ErrosSchemaNFe(xml).empty()) << teste::Juntar(teste::ErrosSchemaNFe(xml));
        EXPECT_TRUE(XmlsecVerifica(xml));
        ASSERT_TRUE(comp.nfe.Enviar(std::to_string(num), false, true)) << logComp;
        EXPECT_EQ(comp.nfe.NotasFiscais()[0].ObterCStat(), 100) << comp.nfe.NotasFiscais()[0].ObterMotivo();
    }
}

}  // namespace
}  // namespace pdv::testes

namespace pdv::testes {
namespace {

class SemDANFCe : public IFabricaDANFCe {
public:
    IVIRiDANFe* DANFCePagina(const TConfigDANFCe&) override { return nullptr; }
    IVIRiDANFe* DANFCeEscPos(const TConfigDANFCe&) override { return nullptr; }
};

// An authorised document that cannot be saved is a failure of the issuing,
// not a log line under a sale reported as issued.
TEST_F(NFCeVenda, AuthorisedDocumentThatCannotBeSavedFailsTheSending) {
    auto simulador = SimuladorSefaz();
    ASSERT_TRUE(simulador);
    sim::ConfigAutorizacao(*simulador).RegistrarCsc(kCNPJ, "000001", kCSCTeste);
    TConfiguracoesNFe& conf = comp.nfe.Configuracoes();
    conf.WebServices().SetArquivoCA(Pki().CaCertFile());
    const std::string url = "https://127.0.0.1:" + std::to_string(simulador->Port()) + "/";
    conf.WebServices().SetParamsTexto(
        ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/", url));
    conf.Arquivos().Salvar = true;
    const std::string bloqueio = comp.pasta.Path() + "bloqueio";
    ASSERT_TRUE(WriteFileAtomic(bloqueio, "x"));
    SemDANFCe fabrica;
    TInicializacaoNFCe gancho(comp.nfe, fabrica);
    Cupom(20, "5.00");
    Item(20, 1, 101, "1", "5.00");
    Pagto(20, 1, 1, "5.00");
    ASSERT_TRUE(cupom.CarregaCupom(dm.Comandos, 20).ok());
    TGeradorNFCe g(comp.nfe, cupom, fontes);
    ASSERT_TRUE(g.GeraAssinaValidaNFCe({}, false).ok());
    EXPECT_TRUE(PassaEmTodasAsRegras(comp.nfe.NotasFiscais()[0]));
    // Once the batch is on its way, the authorised document's folder can't
    // be made.
    comp.nfe.OnStatusChange = [&] { conf.Arquivos().PathNFe = bloqueio + "/xml/"; };
    bool enviado = true;
    try {
        enviado = comp.nfe.Enviar("20", false, true);
    } catch (const EVIRiDFeException& e) {
        enviado = false;
        EXPECT_NE(std::string(e.what()).find("Erro ao salvar."), std::string::npos) << e.what();
    }
    EXPECT_FALSE(enviado);
    EXPECT_EQ(comp.nfe.NotasFiscais()[0].ObterCStat(), 100);  // SEFAZ did authorise it
}

}  // namespace
}  // namespace pdv::testes
