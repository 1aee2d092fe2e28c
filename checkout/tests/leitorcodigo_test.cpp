// The scanner told from typing by the keys' moments alone: bursts at scanner
// speed, a cashier's pace, a pause in the middle, function keys, the timer;
// what is held and given back, and where a whole reading goes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "checkout/leitorcodigo.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using Acao = TLeitorCodigo::Acao;

// One key of a case: its text ("\n" is ENTER, "F" a function key, "T" the
// window's timer) and the gap before it in ms.
struct TTecla {
    const char* texto;
    int gapMs;
};

struct TCaso {
    const char* nome;
    std::vector<TTecla> teclas;
    bool retem;
    // What came out: "L<code>" a reading, "E<ids>" keys delivered in order
    // (held ones given back, then the key itself), joined by "|".
    std::string esperado;
};

std::string Roda(const TCaso& caso) {
    TLeitorCodigo leitor;
    leitor.Config.IntervaloMaxMs = 40;
    leitor.Config.TamanhoMinimo = 5;
    std::int64_t ms = 100000;
    std::uint64_t id = 0;
    std::string saida;
    const auto entrega = [&](const std::vector<std::uint64_t>& ids) {
        for (std::uint64_t k : ids)
            saida += std::to_string(k) + ",";
    };
    for (const TTecla& t : caso.teclas) {
        ms += t.gapMs;
        ++id;
        const std::string texto = t.texto;
        if (texto == "F" || texto == "T") {
            entrega(leitor.Solta());
            if (texto == "F")
                saida += std::to_string(id) + ",";
            continue;
        }
        const bool enter = texto == "\n";
        const TLeitorCodigo::TResultado r = leitor.Tecla(id, enter ? "" : texto, enter, ms, caso.retem);
        if (r.acao == Acao::Leitura) {
            saida += "L" + r.codigo + "(" + std::to_string(r.liberadas.size()) + ")|";
            continue;
        }
        entrega(r.liberadas);
        if (r.acao == Acao::Entrega)
            saida += std::to_string(id) + ",";
    }
    if (leitor.Retendo())
        saida += "retidas";
    return saida;
}

std::vector<TTecla> Rajada(const std::string& codigo, int gapMs, int primeiro) {
    std::vector<TTecla> teclas;
    static const char* const kDigitos[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (std::size_t i = 0; i < codigo.size(); ++i)
        teclas.push_back({kDigitos[codigo[i] - '0'], i == 0 ? primeiro : gapMs});
    teclas.push_back({"\n", gapMs});
    return teclas;
}

TEST(LeitorCodigo, TellsAScanFromTypingByTheGapsAndTheLength) {
    const std::vector<TCaso> casos = {
        // 13 digits and ENTER 3 ms apart: one reading, its 13 held keys dropped.
        {"scanner, held", Rajada("7891000000021", 3, 500), true, "L7891000000021(13)|"},
        // Where keys are not held they went on as they came; ENTER still
        // closes a reading.
        {"scanner, not held", Rajada("7891000000021", 3, 500), false,
         "1,2,3,4,5,6,7,8,9,10,11,12,13,L7891000000021(0)|"},
        // At the limit of the gap still a scanner; one ms over it typing.
        {"gap at the limit", Rajada("78910", 40, 500), true, "L78910(5)|"},
        {"gap over the limit", Rajada("78910", 41, 500), true, "1,2,3,4,5,6,"},
        // A cashier's pace: each key given back when the next one comes.
        {"typing", Rajada("7891000000021", 180, 500), true, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,"},
        // A short burst is a typed code (a product code, "2*0").
        {"shorter than the least code", Rajada("1234", 2, 500), true, "1,2,3,4,5,"},
        // A pause in the middle: the keys before it are typing, the burst
        // after it too short for a reading.
        {"pause in the middle", {{"7", 0}, {"8", 3}, {"9", 200}, {"1", 3}, {"0", 3}, {"\n", 3}}, true, "1,2,3,4,5,6,"},
        // ENTER late after a fast burst: typed.
        {"late enter", {{"7", 0}, {"8", 3}, {"9", 3}, {"1", 3}, {"0", 3}, {"\n", 300}}, true, "1,2,3,4,5,6,"},
        // A function key in the middle is never part of a reading: what was
        // held goes before it, the rest is too short.
        {"function key",
         {{"7", 0}, {"8", 3}, {"9", 3}, {"F", 3}, {"1", 3}, {"0", 3}, {"\n", 3}},
         true,
         "1,2,3,4,5,6,7,"},
        // The window's timer gives back what waited past the gap.
        {"timer", {{"2", 0}, {"T", 60}}, true, "1,"},
        {"held at the end", {{"2", 0}}, true, "retidas"},
        // A key stamped before the burst's last one (another clock) ends it.
        {"clock going back", {{"7", 0}, {"8", 3}, {"9", -50}, {"1", 3}, {"0", 3}, {"\n", 3}}, true, "1,2,3,4,5,6,"},
        // Two scans back to back, then typing.
        {"two scans",
         [] {
             std::vector<TTecla> t = Rajada("7891000000014", 2, 0);
             for (const TTecla& k : Rajada("7891000000038", 2, 5))
                 t.push_back(k);
             t.push_back({"3", 400});
             t.push_back({"\n", 300});
             return t;
         }(),
         true, "L7891000000014(13)|L7891000000038(13)|29,30,"},
    };
    for (const TCaso& caso : casos)
        EXPECT_EQ(Roda(caso), caso.esperado) << caso.nome;
}

TEST(LeitorCodigo, KeepsReadingsForTheNextSaleInOrder) {
    TLeitorCodigo leitor;
    EXPECT_FALSE(leitor.TemGuardadas());
    EXPECT_EQ(leitor.ProximaGuardada(), "");
    leitor.Guarda("7891000000014");
    leitor.Guarda("7891000000038");
    EXPECT_EQ(leitor.ProximaGuardada(), "7891000000014");
    EXPECT_EQ(leitor.ProximaGuardada(), "7891000000038");
    EXPECT_FALSE(leitor.TemGuardadas());
    leitor.Guarda("7891000000021");
    leitor.DescartaGuardadas();
    EXPECT_FALSE(leitor.TemGuardadas());
}

TEST(LeitorCodigo, SendsAReadingToTheSaleOrRefusesItInWords) {
    using D = TDestinoLeitura;
    using P = TPaginaLeitura;
    const auto situacao = [](P pagina) {
        TSituacaoLeitura s;
        s.pagina = pagina;
        s.logado = true;
        s.entradaHabilitada = true;
        return s;
    };
    struct TRota {
        const char* nome;
        TSituacaoLeitura s;
        D destino;
        const char* mensagem;
        bool retem;
    };
    TSituacaoLeitura deslogado = situacao(P::Venda);
    deslogado.logado = false;
    TSituacaoLeitura impressao = situacao(P::Pagamento);
    impressao.dialogo = impressao.vendaAFrente = true;
    TSituacaoLeitura ajuda = situacao(P::Venda);
    ajuda.dialogo = true;
    TSituacaoLeitura painel = situacao(P::Venda);
    painel.operacaoNaVenda = true;
    TSituacaoLeitura cracha = painel;
    cracha.campoCracha = true;
    TSituacaoLeitura semAbertura = situacao(P::Venda);
    semAbertura.entradaHabilitada = false;
    TSituacaoLeitura fila = situacao(P::Venda);
    fila.guardadas = true;
    TSituacaoLeitura pagamentoDialogo = situacao(P::Pagamento);
    pagamentoDialogo.dialogo = true;
    const std::vector<TRota> rotas = {
        {"login", situacao(P::Login), D::Digitacao, "", false},
        {"nobody logged in", deslogado, D::Digitacao, "", false},
        {"sale page", situacao(P::Venda), D::Vende, "", false},
        {"print question", impressao, D::Guarda, "", true},
        {"readings kept before", fila, D::Guarda, "", true},
        {"help on the sale page", ajuda, D::Recusa,
         "Leitura recusada com uma janela aberta: feche a janela e leia o código de novo", true},
        {"supervisor's panel", painel, D::Recusa,
         "Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo", true},
        {"badge field", cracha, D::Digitacao, "", false},
        {"till not opened", semAbertura, D::Recusa, "", true},
        {"payment page", situacao(P::Pagamento), D::Recusa,
         "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item", true},
        {"dialog on the payment page", pagamentoDialogo, D::Recusa,
         "Leitura recusada na tela de pagamento: volte à venda (ESC) para incluir o item", true},
        {"search", situacao(P::Pesquisa), D::Recusa,
         "Leitura recusada na pesquisa de produtos: volte à venda (ESC) para incluir o item", true},
        {"customer", situacao(P::Cadastro), D::Recusa,
         "Leitura recusada na identificação do cliente: volte à venda (ESC) para incluir o item", true},
        {"settings", situacao(P::Configuracao), D::Recusa,
         "Leitura recusada na tela de configuração: volte à venda (ESC) para incluir o item", true},
    };
    for (const TRota& r : rotas) {
        const TRotaLeitura rota = DestinoLeitura(r.s);
        EXPECT_EQ(rota.destino, r.destino) << r.nome;
        EXPECT_EQ(rota.mensagem, r.mensagem) << r.nome;
        EXPECT_EQ(RetemTeclas(r.s), r.retem) << r.nome;
    }
}

TEST(LeitorCodigo, ReadsItsSettingsFromTheStationFile) {
    testing::TempFolder pasta("leitor-ini");
    const std::string ini = pasta.File("pdv.ini");
    EXPECT_EQ(TConfigLeitor::LeIni(ini).IntervaloMaxMs, 40);  // no file: the defaults
    EXPECT_EQ(TConfigLeitor::LeIni(ini).TamanhoMinimo, 5);
    std::ofstream(ini) << "[ESTACAO]\nLeitorIntervaloMaxMs=25\nLeitorTamanhoMinimo=8\n";
    EXPECT_EQ(TConfigLeitor::LeIni(ini).IntervaloMaxMs, 25);
    EXPECT_EQ(TConfigLeitor::LeIni(ini).TamanhoMinimo, 8);
    std::ofstream(ini) << "[ESTACAO]\nLeitorIntervaloMaxMs=0\nLeitorTamanhoMinimo=x\n";
    EXPECT_EQ(TConfigLeitor::LeIni(ini).IntervaloMaxMs, 40);
    EXPECT_EQ(TConfigLeitor::LeIni(ini).TamanhoMinimo, 5);
    std::ofstream(ini) << "[ESTACAO]\nLeitorIntervaloMaxMs=1001\nLeitorTamanhoMinimo=101\n";  // above the bounds
    EXPECT_EQ(TConfigLeitor::LeIni(ini).IntervaloMaxMs, 40);
    EXPECT_EQ(TConfigLeitor::LeIni(ini).TamanhoMinimo, 5);
    std::ofstream(ini) << "[ESTACAO]\nLeitorIntervaloMaxMs=1000\nLeitorTamanhoMinimo=100\n";  // at them
    EXPECT_EQ(TConfigLeitor::LeIni(ini).IntervaloMaxMs, 1000);
    EXPECT_EQ(TConfigLeitor::LeIni(ini).TamanhoMinimo, 100);
}

}  // namespace
}  // namespace pdv
