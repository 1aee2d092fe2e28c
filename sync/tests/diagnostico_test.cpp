// The local diagnostics and the off-line drill of the sales upload.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/strutils.h"
#include "sync/tests/sincfixture.h"
#include "testsupport/loopback.h"

namespace pdv::testing {
namespace {

// Two behaviours are exercised on the plain SincFixture. DiagnosticoLocal posts what is pending at
// the station in two separate messages, one of them for the sales, and fails on local trouble but
// not on an unreachable back office. ProcessamentoEntreCupons has to carry a backlog of sales
// through an outage without loss or repetition.
class Diagnostico : public SincFixture {};

TEST_F(Diagnostico, PostaAberturasECuponsPendentes) {
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, num_pdv, id_usuario_fk, fechada, enviada) VALUES ('{AB-1}', 3, 7, 0, "
        "0)");
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status, enviado, tentativas) VALUES (4, 3, "
        "'{AB-1}', 'V', 0, 2)");
    EXPECT_TRUE(sinc.DiagnosticoLocal());
    ASSERT_EQ(Enviados("diagnostico").size(), 1u);
    const auto cupons = Enviados("diagnosticocupom");
    ASSERT_EQ(cupons.size(), 1u);
    // The CNPJ goes out as a JSON number, not as text.
    EXPECT_EQ(cupons[0]["cnpj"], 11222333000181);
    EXPECT_EQ(cupons[0]["pdv"], 3);
    ASSERT_EQ(cupons[0]["cupons"].size(), 1u);
    EXPECT_EQ(cupons[0]["cupons"][0]["num_cupom"], 4);
}

TEST_F(Diagnostico, ListaVaziaTambemEPostada) {
    EXPECT_TRUE(sinc.DiagnosticoLocal());
    const auto cupons = Enviados("diagnosticocupom");
    ASSERT_EQ(cupons.size(), 1u);
    // The message is posted even with nothing pending, so the back office still learns which till
    // reported.
    EXPECT_TRUE(cupons[0]["cupons"].empty());
    EXPECT_EQ(cupons[0]["pdv"], 3);
}

TEST_F(Diagnostico, ForaDoArContinuaVerdadeiro) {
    // The port is read while the simulator is up and then held closed, so connections are refused
    // and cannot reach some other program.
    const int porta = simulador->Port();
    simulador->Stop();
    const pdv::testing::RefusedLoopbackPort fora(porta);  // nobody else takes it
    EXPECT_TRUE(sinc.DiagnosticoLocal());
    EXPECT_TRUE(NoLog("WS_Diagnostico_Post() = "));
    EXPECT_TRUE(NoLog("WS_DiagnosticoCupom_Post() = "));
    EXPECT_FALSE(tela.legendas.empty());
}

TEST_F(Diagnostico, FalhaLocalDeixaNoLogin) {
    // With the sales tables gone the local read fails. That gives false, unlike the network
    // failure above, which is merely logged.
    Exec("DROP TABLE pdv_cupom_item");
    Exec("DROP TABLE pdv_cupom_pagto");
    Exec("DROP TABLE pdv_cupom_fiscal");
    EXPECT_FALSE(sinc.DiagnosticoLocal());
}

// Drill: 200 sales made while the back office is down all reach it once it
// is back, each once. The longest case of the folder (about 40 s under the
// sanitizers): every request runs the reachability check's ping.
TEST_F(Diagnostico, DuzentasVendasForaDoArSobemUmaVezCada) {
    namespace fs = std::filesystem;
    // The opening is already marked as sent, leaving just the sales to upload.
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, num_pdv, id_usuario_fk, fechada, enviada) VALUES ('{AB-1}', 3, 7, 0, "
        "1)");
    const std::string pasta = xmls.Path() + "11222333000181/20261214/";
    fs::create_directories(pasta);
    std::vector<std::string> chaves;
    const int porta = simulador->Port();
    simulador->Stop();
    // Down, its port held: no other program takes it meanwhile.
    auto reserva = std::make_unique<pdv::testing::RefusedLoopbackPort>(porta);
    for (int i = 1; i <= 200; ++i) {
        // The number is padded to 8 digits and used twice, as sale number and as numeric code: 26
        // + 8 + 1 + 8 + 1 = 44 characters, different for each sale.
        const std::string chave = Format("35261211222333000181650010%08d1%08d", i, i) + "7";
        chaves.push_back(chave);
        Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status, enviado, sefaz, "
                   "chave_acesso_fk) VALUES (%d, 3, '{AB-1}', 'V', 0, 1, '%s')",
                   i, chave.c_str()));
        // The documents already hold a protocol, so the uploads need no SEFAZ answer.
        ASSERT_TRUE(WriteFileAtomic(pasta + chave + "-nfe.xml",
                                    "<nfeProc><NFe><infNFe Id=\"NFe" + chave + "\" versao=\"4.00\">" +
                                        std::string(80, ' ') +
                                        "</infNFe></NFe><protNFe><nProt>1</nProt></protNFe></nfeProc>"));
        // Runs at sales 100 and 200, so the backlog is tried twice while the back office is down;
        // neither try may mark a sale.
        if (i % 100 == 0)
            sinc.ProcessamentoEntreCupons(false);  // between sales, off line
    }
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal WHERE enviado = 1"), 0);

    // The reservation must go first, or the simulator could not bind the same port again.
    reserva.reset();
    SobeSimulador(porta);
    // One upload run takes at most 50 sales, so 200 need at least four; the fifth round gives room
    // for a repeated upload to show.
    for (int rodada = 0; rodada < 5; ++rodada)
        sinc.ProcessamentoEntreCupons(rodada % 2 == 1);
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal WHERE enviado = 1"), 200);
    // Counting requests catches a repeat that the next check cannot see, because a sale sent twice
    // would still be stored once.
    EXPECT_EQ(Pedidos("/cupons/"), 200);  // none twice
    EXPECT_EQ(simulador->Sales().size(), 200u) << "each upload carries its sale, stored once";
    for (const std::string& chave : chaves)
        EXPECT_TRUE(simulador->Document(chave).has_value()) << chave;  // none lost
}

}  // namespace
}  // namespace pdv::testing
