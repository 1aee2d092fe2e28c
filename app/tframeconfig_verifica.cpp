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
    QApplication::processEvents();
}

void TframeConfig::VerificaImpressora() {
    CursorOcupado ocupado;
    tela_->VerificaImpressora();
}

bool TframeConfig::VerificaConfig() {
    TRetaguarda& cliente = *ctx_->Retaguarda;
    TPontoVenda& estacao = *cliente.PontoVenda;

    FocaCampo("");
    AdicionaLog("SQLite: " + std::to_string(ctx_->Dados ? ctx_->Dados->VersaoSchema : 0));
    ctx_->Navegacao->MostraIcone(TIconeStatus::Nuvem, 0);
    QApplication::processEvents();

    if (!cliente.Servidor.empty()) {
        CursorOcupado ocupado;
        btnPingClick();
    }

    if (cliente.Servidor.empty()) {
        FocaCampo("Servidor");
        return false;
    }
    if (Trim(cliente.TenantID).empty()) {
        FocaCampo("TenantID");
        return false;
    }
    if (estacao.Empresa < 0) {
        FocaCampo("Empresa");
        return false;
    }
    if (estacao.NumPdv < 0) {
        FocaCampo("NumPdv");
        return false;
    }

    if (!estacao.Impressora.empty())
        VerificaImpressora();
    if (estacao.Impressora.empty()) {
        FocaCampo("Impressora");
        return false;
    }

    // The version gate.
    const std::int64_t build = ctx_->VersaoNuvem;
    const std::int32_t minima = cliente.VersaoMinima;
    const std::int32_t ultima = cliente.VersaoUltima;
    auto avisa = [&](const std::string& texto) {
        MostraErro(texto);
        AdicionaLog(texto);
        GravaLog(texto);
    };
    if (build > 0 && build < minima) {
        avisa(Format("#### Versão mínima: %d ####", minima));
        const QString texto = QString::fromStdString(
            Format("Release atual: %lld\nRelease mínimo: %d", static_cast<long long>(build), minima));
        if (PerguntaAtualizacao(QString::fromUtf8("Atualização necessária"), texto, "Fechar programa"))
            btnIniUpgradeClick();
        else
            ctx_->Navegacao->EncerraPrograma();
        return false;
    }
    if (build <= 0)
        return true;
    if (build < ultima) {
        avisa(Format("#### Versão nova: %d ####", ultima));
        const QString texto = QString::fromStdString(
            Format("Release atual: %lld\nRelease novo: %d", static_cast<long long>(build), ultima));
        if (PerguntaAtualizacao(QString::fromUtf8("Atualização disponível"), texto, "Lembre-me mais tarde")) {
            btnIniUpgradeClick();
            QApplication::processEvents();
            return false;
        }
        return true;
    }
    return true;
}

void TframeConfig::TimerConfigTimer() {
    TimerConfig->stop();
    btnIniSalvar->setDefault(true);
    const bool ok = VerificaConfig();
    GravaLog(std::string(" * VerificaConfig(Timer) = ") + (ok ? "OK" : "Falhou"));
    if (ok)
        btnIniLoginClick();
}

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

void TframeConfig::btnIniUpgradeClick() {
    GravaLog("Chamando o instalador...");
    // Beside the program, never looked up through the search path.
    const std::string lancador = ctx_->PastaPrograma + "zkplauncher";
    if (ctx_->Navegacao->IniciaProcesso(lancador, {})) {
        GravaLog("Encerrando...");
        ctx_->Navegacao->EncerraPrograma();
        QApplication::processEvents();
    } else {
        AdicionaLog("Não foi possível iniciar " + lancador);
    }
}

// The buttons' outcomes are shown by the behaviour, in its log and error lines.
void TframeConfig::btnPingClick() { (void)tela_->btnPingClick(); }

void TframeConfig::btnStatusSefazClick() {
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

void TframeConfig::btnAtivarContingenciaClick() {
    tela_->DefineSupervisor(edtAuthCodigo->text().toStdString());
    tela_->DefineSenha(edtAuthPass->text().toStdString());
    tela_->btnAtivarContingenciaClick();
}

void TframeConfig::btnDesativarContingenciaClick() { tela_->btnDesativarContingenciaClick(); }

}  // namespace pdv
