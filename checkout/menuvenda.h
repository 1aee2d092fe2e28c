#pragma once
// The sale screen's popup menu, without Qt: its items in order, which are
// enabled in which till status, the release submenu built from the layout,
// the maintenance items, the mobile top-up, the steps of its supervised
// operations, and the recovery after login of a sale or a mobile top-up
// left unfinished by an earlier run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/retag_layout.h"
#include "store/tsqlrecarga.h"
#include "platform/status.h"

namespace pdv {

class TPainelAutorizacao;
class TVendasLoja;
class TConsultasRetaguarda;
class TVendaTela;

// The payment screen and the main window as the menu reaches them.
struct TServicosMenu {
    std::function<bool()> RecriaBaseLocal;  // "Atualizar tabelas"
    std::function<bool()> EnviaCuponsParaNuvem;  // "Enviar cupons pendentes", not forced
    // A TEF function on the payment page; without it (no TEF library) the
    // sale screen says "TEF não instalado".
    std::function<void(std::int32_t funcao)> MenuGerencial;
    std::function<void(std::int32_t modo)> IniciaPagamento;
    std::function<void(const std::string& tipo, const std::string& texto)> ExibeDialogo;
    // Pending TEF transactions of a business date; below 0 when unknown.
    std::function<std::int32_t(const DateTime& data)> TransacoesPendentes;
    std::function<void(const std::string& identificador)> DefineIdentificador;  // the TEF sale id
    std::function<void()> AbreGaveta;  // drawer 1 of the receipt printer
    std::function<void(const std::string& tipo)> ImprimeCanhoto;  // "Leitura X", "Abertura", ...
    std::function<Status(std::int32_t numCupom)> ReimprimirCupom;
    std::function<void()> Sair;  // log-off
    std::function<void(bool ocupado)> Cursor;
};

class TMenuVenda {
public:
    // TEF functions started from the menu.
    static constexpr std::int32_t kSitefCancelamento = 200, kSitefReimpressao = 114, kSitefGerencial = 110,
                                  kRecarga = 300;

    struct TItem {
        std::string nome;  // "mnuAbrirGaveta" ...; "-" a separator
        std::string legenda;
        bool habilitado = true;
        std::int32_t tag = 0;  // release items: the method's transaction code
    };

    TMenuVenda(TVendaTela& venda, TPainelAutorizacao& autorizacao, TVendasLoja& dm, TConsultasRetaguarda& retaguarda,
               TServicosMenu servicos);

    // The enabling rules, applied each time the menu pops up.
    void AoAbrir();
    void HabilitaMenu(bool habilitar);
    // The release submenu from the layout's payment methods.
    void MontaMenuLiberarPagamento(const TRetagLayout& layout);
    void LiberarFormaClick(int indice);
    // A click on an item by name (the menu's own actions).
    void Clica(const std::string& nome);

    void AtualizarTabelas();
    void EnviarCuponsPendentes();
    void Recarga();

    // The recovery after login; false when a sale or a top-up was reopened.
    bool VerificaPendencias(bool recuperar);

    const TItem* Item(const std::string& nome) const;
    std::vector<TItem> Itens;
    std::vector<TItem> Liberar;  // the release submenu
    std::int32_t FuncaoSitef = 0;  // held until the authorisation is confirmed
    TSQLRecarga Recarga_;  // the payment screen's top-up record

private:
    TItem* ItemMutavel(const std::string& nome);
    void Manutencao(bool recria);
    void FuncaoTef(std::int32_t funcao);

    TVendaTela& venda_;
    TPainelAutorizacao& autorizacao_;
    TVendasLoja& dm_;
    TConsultasRetaguarda& retaguarda_;
    TServicosMenu servicos_;
};

}  // namespace pdv
