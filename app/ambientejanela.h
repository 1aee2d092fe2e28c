#pragma once
// The main window as the sale road's behaviour sees it, in Qt: the payment
// screen's questions with named buttons and its waits that keep the window
// alive, and the synchronisation's screens (the login caption and step bar,
// the status icons, the busy cursor, the key map and the layout steps).
#include <functional>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>

#include "app/tconfigtela.h"
#include "checkout/ipagamento.h"
#include "sync/isincronizacao.h"

class QWidget;

namespace pdv {

class TfrmPdvPrinc;

// Where a dialog of the size given goes (screen coordinates): centred over
// the window; beside livre (to its left, else to its right) when centred it
// would cover it and there is room there; in every case inside the window
// and the screen, so that its buttons show.
QRect LugarDoDialogo(const QSize& dialogo, const QRect& janela, const QRect& tela, const QRect& livre = QRect());
// Puts a dialog of the window where LugarDoDialogo says, for its present
// size; the area to keep in view is the dialog's property kPropriedadeLivre
// (a QRect), when it has one. The main window does it for every dialog
// opened over it, as it shows and as it takes its size.
inline constexpr char kPropriedadeLivre[] = "pdvAreaLivre";
void PosicionaDialogo(QWidget* dialogo, const QWidget* janela);

// A question dialog with one button per name ("Continuar" the default where
// offered, else the first): the index of the button pressed, -1 when the
// dialog is closed or ESC pressed. The dialog is put beside livre (screen
// coordinates) when it would cover it.
int PerguntaComBotoes(QWidget* pai, const std::string& titulo, const std::string& texto,
                      const std::vector<std::string>& botoes, const QRect& livre = QRect());
// Waits that long while the window's events run.
void AguardaComEventos(int ms);

class TAmbientePagamentoJanela : public IAmbientePagamento {
public:
    explicit TAmbientePagamentoJanela(TfrmPdvPrinc& janela) : j_(janela) {}

    void ProcessaEventos() override;
    void Cursor(bool ocupado) override;
    bool PaginaPagamento() override;
    int Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes) override;
    void Aguarda(int ms) override;
    void AbreArquivo(const std::string& arquivo) override;
    void AdicionaLog(const std::string& texto) override;

    // The question, replaceable (tests answer without a dialog).
    std::function<int(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes)>
        Perguntar;

private:
    TfrmPdvPrinc& j_;
    int cursores_ = 0;  // busy cursors this object set and has not taken back
};

class TTelaSincJanela : public ITelaSinc {
public:
    explicit TTelaSincJanela(TfrmPdvPrinc& janela) : j_(janela) {}
    ~TTelaSincJanela() override;

    // On the login page its caption; on the sale page its message line;
    // elsewhere the log only (the synchronisation logs it already).
    void Legenda(const std::string& texto) override;
    void FimLegendas() override;
    void ProcessaEventos() override;
    bool Terminando() override;
    void Cursor(int tipo) override;
    void Passo() override;
    void Icone(int imagem) override;
    Status ConfiguraTeclado() override;
    void Posiciona(const std::string& rotina) override;
    void AdicionaLog(const std::string& texto) override;

    // The layout the synchronisation read (null before it exists).
    std::function<TRetagLayout*()> Layout;
    // The sale screen's message line (normal colour), once it exists: a
    // caption there is a step's text, which FimEtapaVenda takes away.
    std::function<void(const std::string&)> MensagemVenda;
    std::function<void()> FimEtapaVenda;

private:
    TfrmPdvPrinc& j_;
    bool cursor_ = false;
};

}  // namespace pdv
