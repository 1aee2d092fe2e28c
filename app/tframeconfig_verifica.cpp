// The start-up check of the settings screen: required settings, the back
// office's builds, the receipt printer and the version gate; and the buttons
// it drives (save, login, upgrade, ping).
#include <exception>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QComboBox>
#include <QCheckBox>
#include <QTimer>

#include "app/cursorocupado.h"
#include "app/tframeconfig.h"
#include "app/contextotelas.h"
#include "app/telaconfig.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

bool PodeFocar(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

}  // namespace

// CampoFocado takes the name first, so it records the request even if the name is unknown or the
// edit cannot take the focus, as when its tab is not the one showing.
void TframeConfig::FocaCampo(const std::string& nome) {
    CampoFocado = nome;
    QLineEdit* campo = nullptr;
    if (nome == "Servidor")
        campo = edtIniServidor;
    else if (nome == "TenantID")
        campo = edtIniTenant;
    else if (nome == "Empresa")
        campo = edtIniEmpresa;
    else if (nome == "NumPdv")
        campo = edtIniPdv;
    if (campo && PodeFocar(campo))
        campo->setFocus();
    // Lets the focus change be painted before the caller goes on. Other pending events run here
    // too, so handlers may be entered in the middle of a check.
    QApplication::processEvents();
}

void TframeConfig::VerificaImpressora() {
    CursorOcupado ocupado;
    tela_->VerificaImpressora();
}

// Wraps the frame's actions as callbacks, which lets the behaviour run the check without touching
// a widget. janela is local to this call, so the behaviour must not hold on to a reference to it.
bool TframeConfig::VerificaConfig() {
    TJanelaVerificacao janela;
    janela.FocaCampo = [this](const std::string& nome) { FocaCampo(nome); };
    janela.ProcessaEventos = [] { QApplication::processEvents(); };
    // btnPingClick sets no busy cursor object of its own, so this one covers the ping made during
    // the check.
    janela.Ping = [this] {
        CursorOcupado ocupado;
        btnPingClick();
    };
    janela.VerificaImpressora = [this] { VerificaImpressora(); };
    // The member is looked up when the question is asked, so a replacement assigned at any time
    // before that is the one used.
    janela.PerguntaAtualizacao = [this](const std::string& titulo, const std::string& texto,
                                        const std::string& botaoNao) {
        return PerguntaAtualizacao(QString::fromStdString(titulo), QString::fromStdString(texto),
                                   QString::fromStdString(botaoNao));
    };
    janela.Atualiza = [this] { btnIniUpgradeClick(); };
    return tela_->VerificaConfig(janela);
}

void TframeConfig::TimerConfigTimer() {
    // Stopping comes first because the check can process events or open a question box; a timer
    // still running would fire again meanwhile and start a second check inside the first.
    TimerConfig->stop();
    btnIniSalvar->setDefault(true);
    const bool ok = VerificaConfig();
    GravaLog(std::string(" * VerificaConfig(Timer) = ") + (ok ? "OK" : "Falhou"));
    if (ok)
        btnIniLoginClick();
}

// Gathers the controls into one record. The numbers travel as text and are not parsed here, so
// judging them is left to the behaviour.
void TframeConfig::btnIniSalvarClick() {
    TCamposConfig campos;
    campos.Servidor = edtIniServidor->text().toStdString();
    campos.Tenant = edtIniTenant->text().toStdString();
    campos.Empresa = edtIniEmpresa->text().toStdString();
    campos.Pdv = edtIniPdv->text().toStdString();
    campos.Impressora = cbxPorta->currentText().toStdString();
    campos.GavetaSinalInvertido = chkGavetaSinalInvertido->isChecked();
    campos.ConsultarStatus = chkConsultarStatus->isChecked();
    campos.RecriarCupom = chkRecriarCupom->isChecked();
    campos.LimiteCupons = edtLimiteCupons->text().toStdString();
    campos.LimiteAberturas = edtLimiteAberturas->text().toStdString();
    campos.LimiteRecargas = edtLimiteRecargas->text().toStdString();
    campos.LimiteMotivos = edtLimiteMotivos->text().toStdString();
    // The behaviour shows whether the settings hold (the login enabled or not).
    (void)tela_->btnIniSalvarClick(campos);
}

void TframeConfig::btnIniLoginClick() { tela_->btnIniLoginClick(); }

// Starts the launcher and, only if that succeeds, asks the program to close, then runs the pending
// events. On failure the program stays open, and the same message, with the reason from motivo,
// goes both to GravaLog and to the screen's log. PastaPrograma must end in a separator, as the
// name is appended directly.
void TframeConfig::btnIniUpgradeClick() {
    GravaLog("Chamando o instalador...");
    // Beside the program, never looked up through the search path.
    const std::string lancador = ctx_->PastaPrograma + "zkplauncher";
    std::string motivo;
    if (ctx_->Navegacao->IniciaProcesso(lancador, {}, motivo)) {
        GravaLog("Encerrando...");
        ctx_->Navegacao->EncerraPrograma();
        QApplication::processEvents();
    } else {
        const std::string texto = "Não foi possível iniciar o atualizador " + lancador + " (" + motivo +
                                  "): reinstale o PDV ou chame o suporte";
        GravaLog(texto);
        AdicionaLog(texto);
    }
}

// The buttons' outcomes are shown by the behaviour, in its log and error lines.
void TframeConfig::btnPingClick() { (void)tela_->btnPingClick(); }

void TframeConfig::btnStatusSefazClick() {
    // The object lives to the end of the method, so it spans the whole query and is released even
    // if the call throws.
    CursorOcupado ocupado;
    (void)tela_->btnStatusSefazClick();
}

void TframeConfig::btnConsultarNFCeClick() {
    CursorOcupado ocupado;
    (void)tela_->btnConsultarNFCeClick();
}

void TframeConfig::btnImprimirINIClick() {
    CursorOcupado ocupado;
    (void)tela_->btnImprimirINIClick();
}

// Reads both fields again although typing already reports them: a text set from code raises no
// textEdited, and the behaviour would otherwise act on old values.
void TframeConfig::btnAtivarContingenciaClick() {
    tela_->DefineSupervisor(edtAuthCodigo->text().toStdString());
    tela_->DefineSenha(edtAuthPass->text().toStdString());
    tela_->btnAtivarContingenciaClick();
}

void TframeConfig::btnDesativarContingenciaClick() { tela_->btnDesativarContingenciaClick(); }

}  // namespace pdv
