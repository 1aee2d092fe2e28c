#pragma once
// What the main window's Qt side gives the sale road (TMontagemPdv), as the
// tests fake it: the questions answered with the first button, the
// window's captions kept, the frames' default displays.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/montagempdv.h"
#include "checkout/cadastrotela.h"
#include "checkout/ipagamento.h"
#include "checkout/pesquisatela.h"
#include "checkout/vendatela.h"
#include "sync/isincronizacao.h"

namespace pdv::teste {

class AmbienteFalso : public IAmbientePagamento {
public:
    int Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>&) override {
        perguntas.push_back(titulo);
        return Resposta ? Resposta(titulo, texto) : 0;
    }
    void Aguarda(int) override {}
    // What comes to the window while the payment page lets its events run.
    void ProcessaEventos() override {
        if (AoProcessarEventos)
            AoProcessarEventos();
    }
    std::vector<std::string> perguntas;
    // The button chosen (-1: ESC) for a question; the first when unset.
    std::function<int(const std::string& titulo, const std::string& texto)> Resposta;
    std::function<void()> AoProcessarEventos;
};

class JanelaFalsa : public ITelaSinc {
public:
    void Legenda(const std::string& texto) override { legendas.push_back(texto); }
    // What comes to the window while a long operation lets its events run.
    void ProcessaEventos() override {
        if (AoProcessarEventos)
            AoProcessarEventos();
    }
    std::vector<std::string> legendas;
    std::function<void()> AoProcessarEventos;
};

class VisorPesquisaFalso : public IVisorPesquisa {
public:
    std::string CarregaFoto(const std::string& base, std::int32_t, const std::string&) override { return base; }
};

struct TelasFalsas {
    TTelasMontagem Telas() {
        TTelasMontagem t;
        t.Venda = &venda;
        t.Pesquisa = &pesquisa;
        t.Cadastro = &cadastro;
        t.Pagamento = &ambiente;
        t.Janela = &janela;
        return t;
    }
    AmbienteFalso ambiente;
    JanelaFalsa janela;
    IVisorVenda venda;
    VisorPesquisaFalso pesquisa;
    IVisorCadastro cadastro;
};

}  // namespace pdv::teste
