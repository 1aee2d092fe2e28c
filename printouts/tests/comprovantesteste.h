#pragma once
// A station for the till receipts: a live database with a day of sales of
// one opening, its users and top-ups; the station, store, layout and login
// records; a receipt printer on a file port; a viewer that records what it
// is asked to open; and golden files compared in a readable form.

#include "backoffice/tpontovenda.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/canhotoscaixa.h"
#include "printouts/comprovantes.h"
#include "records/retag_comprovantes.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_login.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsessaopdv.h"
#include "store/tsqlabertura.h"
#include "store/tsqlretirada.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pdv::teste {

inline const char kAbertura[] = "{AAAAAAAA-0000-0000-0000-000000000001}";
// The paper cut of the Epson command set.
inline const std::string kCorte = "\x1dV";
inline const std::string kGoldenComprovantes = PDV_SOURCE_DIR "/printouts/tests/golden/comprovantes/";

// The bytes with control and non-ASCII bytes spelled out ("[ESC]", "[135]"),
// a line break after every printer line feed.
inline std::string BytesLegiveis(const std::string& bytes) {
    return ReplaceAll(TranslateUnprintable(bytes), "[LF]", "[LF]\n");
}

// Compares with the golden file (PDV_GRAVAR_GOLDEN=1 writes it instead); a
// difference shows as a diff of the readable lines.
inline void ConfereGoldenComprovante(const std::string& nome, const std::string& obtido) {
    pdv::testing::WriteArtifact("comprovantes/" + nome, obtido);
    const std::string arquivo = kGoldenComprovantes + nome;
    const char* gravar = std::getenv("PDV_GRAVAR_GOLDEN");
    if (gravar && std::string(gravar) == "1") {
        ForceDirectories(kGoldenComprovantes);
        std::ofstream(arquivo, std::ios::binary) << obtido;
        return;
    }
    ASSERT_TRUE(FileExists(arquivo)) << arquivo << " (PDV_GRAVAR_GOLDEN=1 writes it)";
    const std::string golden = pdv::testing::FileContents(arquivo);
    EXPECT_EQ(BytesLegiveis(golden), BytesLegiveis(obtido)) << "golden " << nome;
}

class EstacaoTeste : public CaixaTeste {
protected:
    void SetUp() override {
        CaixaTeste::SetUp();
        Exec("INSERT INTO pdv_usuario (id_usuario, nome_usuario) VALUES (7, 'Maria Souza'), (9, 'João Lima')");
        Exec(
            Format("INSERT INTO pdv_abertura (id_abertura, data_abertura, num_pdv, id_usuario_fk, id_usu_abertura, "
                   "dinheiro_inicial, fechada, enviada) VALUES ('%s', '2024-03-05 08:00:00', 12, 7, 9, 150.00, 0, 0)",
                   kAbertura));
        Venda(1, "'V'", "80.00");
        Venda(2, "'C'", "20.00");
        Venda(3, "'V'", "45.50");
        Exec(
            "INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, total_item, "
            "total_desc, total_canc) VALUES (1, 1, 1, 1, 85.00, 5.00, 0), (2, 1, 1, 1, 20.00, 0, 0), "
            "(3, 1, 1, 1, 45.50, 0, 0)");
        Pagto(1, 1, 1, "50.00", "NULL");
        Pagto(1, 2, 3, "30.00", "'TEF 0001'");
        Pagto(3, 1, 2, "45.50", "NULL");
        Exec(
            Format("INSERT INTO pdv_recarga_celular (id_abertura_fk, data_recarga, id_recarga, valor_recarga, "
                   "mod_sitef, trans_ok) VALUES ('%s', '2024-03-05', 101530, 15.00, '9800', 1)",
                   kAbertura));
        Exec(
            Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, id_supervisor, "
                   "sangria_dinheiro) VALUES ('%s', 20240305120000, 0, 9, 40.00)",
                   kAbertura));
        ASSERT_TRUE(abertura.Carrega(dm.conSQLite, kAbertura).ok());

        pontoVenda.NumPdv = 12;
        pontoVenda.IdUsuario = 7;
        pontoVenda.IdSupervisor = 9;
        pontoVenda.Impressora = "FILE:" + Saida();
        emitente.id_empresa = 3;
        emitente.nome_reduzido = "Mercado Belvarin";
        Forma(1, "DINHEIRO");
        Forma(2, "CHEQUE");
        Forma(3, "CARTÃO DE CRÉDITO À VISTA");

        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora.ControlePorta = true;

        const std::string script = pasta + "visualizador.sh";
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << pasta << "visualizados.txt'\n";
        ::chmod(script.c_str(), 0755);

        ambiente.PosPrinter = &impressora;
        ambiente.Dados = &dm;
        ambiente.Fiscal = &dm;
        ambiente.PontoVenda = &pontoVenda;
        ambiente.Emitente = &emitente;
        ambiente.Login = &login;
        ambiente.Modelos = &modelos;
        ambiente.Layout = &layout;
        ambiente.Abertura = &abertura;
        ambiente.PastaConfig = pasta + "config/";
        ambiente.ComandoVisualizador = script;
        ambiente.AdicionaLog = [this](const std::string& l) { caixaLog.push_back(l); };
        ForceDirectories(ambiente.PastaConfig);
    }

    void Venda(int num, const char* status, const char* valor) {
        Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status, valor_cupom) VALUES "
                   "(%d, 12, '%s', %s, %s)",
                   num, kAbertura, status, valor));
    }
    void Pagto(int num, int seq, int tpag, const char* valor, const char* comprovante) {
        Exec(
            Format("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela, "
                   "comprovante) VALUES (%d, %d, %d, %s, %s)",
                   num, seq, tpag, valor, comprovante));
    }
    void Forma(int tpag, const char* rotulo) {
        TRetagConfigPagamento& f = layout.formas.Add();
        f.cod_tpag_fk = tpag;
        f.rotulo = rotulo;
    }

    // The cancelled sale 45 of the cancellation stub.
    static TDadosCancelamento CancelamentoTeste(const std::string& justificativa) {
        return {45,
                "Cancelamento",
                justificativa,
                135240000012345,
                *DateTime::Encode(2024, 3, 5, 14, 2, 11),
                Money::FromRaw(455000)};
    }

    // The final withdrawal of the closing, stored as the closing stores it.
    TSQLRetirada RetiradaFinal() {
        TSessaoPdv sessao;
        sessao.NumPdv = 12;
        sessao.IdUsuario = 7;
        sessao.IdSupervisor = 9;
        TSQLRetirada r;
        r.id_abertura_fk = kAbertura;
        r.sangria_dinheiro = Money::FromInt(100);
        EXPECT_TRUE(dm.RetiradaSangria(sessao, layout.formas, r, 20240305180000, true, nullptr).ok());
        return r;
    }

    std::string Saida() const { return pasta + "saida.prn"; }
    // The bytes sent to the printer so far; the file starts anew.
    std::string Impresso() {
        impressora.Desativar();
        std::string bytes = ReadFileText(Saida()).value_or("");
        std::filesystem::remove(Saida());
        return bytes;
    }
    std::string TextoCopia(const std::string& nome) const {
        return ReadFileText(ambiente.PastaConfig + nome).value_or("<sem arquivo " + nome + ">");
    }
    // The files the viewer was asked to open, once it has been asked n times.
    std::vector<std::string> Visualizados(std::size_t n) const {
        std::vector<std::string> linhas;
        for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
            linhas = SplitLines(ReadFileText(pasta + "visualizados.txt").value_or(""));
            if (linhas.size() >= n)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return linhas;
    }

    TVIRiPosPrinter impressora;
    TPontoVenda pontoVenda;
    TRetagEmitente emitente;
    TRetagLogin login;
    TRetagComprovantes modelos;
    TRetagLayout layout;
    TSQLAbertura abertura;
    TAmbienteComprovantes ambiente;
    std::vector<std::string> caixaLog;
};

}  // namespace pdv::teste
