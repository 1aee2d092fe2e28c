// The start-up check of the settings screen: required settings, the back
// office's builds, the receipt printer and the version gate; and the buttons
// it drives (save, login, upgrade, ping).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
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
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "store/tdtmpdv.h"
#include "posprinter/tlibnaofiscal.h"

namespace pdv {

namespace {

bool PodeFocar(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

}  // namespace

std::string TframeConfig::TextoStatusImpressora(TVIRiPosPrinterStatus status) {
    using S = TVIRiPosTipoStatus;
    static const std::pair<S, const char*> kTextos[] = {
        {S::stErro, "ERRO;"},
        {S::stTampaAberta, "TAMPA ABERTA;"},
        {S::stApenasEscrita, "NÃO SERIAL/Apenas Escrita;"},
        {S::stOffLine, "OFFLINE;"},
        {S::stSemPapel, "SEM PAPEL;"},
        {S::stImprimindo, "IMPRIMINDO;"},
        {S::stGavetaAberta, "GAVETA ABERTA;"},
    };
    std::string texto;
    for (const auto& [estado, t] : kTextos)
        if (status.Has(estado))
            texto += t;
    return texto.empty() ? "OK" : texto;
}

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

// The "PDF" printer writes its receipts to a text file: the file lives in a
// folder of this run's own, created exclusively, never at a fixed name of
// the shared temporary folder.
std::string TframeConfig::PortaArquivoPDF() {
    if (pastaPDF_.empty()) {
        std::string modelo = TempDirectory() + "pdv-cupom-XXXXXX";
        if (!::mkdtemp(modelo.data()))
            throw std::runtime_error("não foi possível criar a pasta do cupom em texto");
        pastaPDF_ = IncludeTrailingPathDelimiter(modelo);
    }
    const std::string arquivo = pastaPDF_ + "cupom.txt";
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        throw std::runtime_error("não foi possível criar " + arquivo);
    return arquivo;
}

void TframeConfig::VerificaImpressora() {
    TRetaguarda& cliente = *ctx_->Retaguarda;
    TPontoVenda& estacao = *cliente.PontoVenda;
    TVIRiPosPrinter& impressora = *ctx_->Impressora;
    CursorOcupado ocupado;
    AdicionaLog(Format("Verificando conexão com impressora [%s]...", estacao.Impressora.c_str()));
    try {
        if (estacao.Impressora != "PDF") {
            AdicionaLog("Setando porta da impressora...");
            impressora.Desativar();
            impressora.SetPorta(estacao.Impressora);
            impressora.ControlePorta = true;
            if (!cliente.SemGaveta) {
                AdicionaLog("Configurando sinal invertido (gaveta) da impressora...");
                impressora.ConfigGaveta.SinalInvertido = estacao.GavetaSinalInvertido;
            }
            TLibNaoFiscal& lib = *ctx_->LibNaoFiscal;
            AdicionaLog(Format("Configura a LIB da impressora [%s]...", TLibNaoFiscal::NomeLib));
            lib.PathDLL = ctx_->PastaConfig;
            AdicionaLog("PathDLL: " + lib.PathDLL);
            lib.Porta = estacao.PortaImpressora;
            if (!cliente.SemGaveta)
                lib.SetGavetaSinalInvertido(estacao.GavetaSinalInvertido);
            AdicionaLog("Inicializando impressora...");
            lib.CarregaLib();
        } else {
            impressora.Desativar();
            impressora.SetPorta(PortaArquivoPDF());
            AdicionaLog("Impressora PDF: " + impressora.Porta());
        }
        AdicionaLog("Ativando impressora...");
        impressora.Ativar();
        AdicionaLog("Lendo status da impressora...");
        const TVIRiPosPrinterStatus status = impressora.LerStatusImpressora(1);
        AdicionaLog("Status da impressora: " + TextoStatusImpressora(status));
        impressora.Desativar();
    } catch (const std::exception& e) {
        estacao.Impressora.clear();
        try {
            impressora.Desativar();
        } catch (const std::exception&) {
        }
        AdicionaLog(Format("[%s] %s", impressora.Porta().c_str(), e.what()));
    }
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
