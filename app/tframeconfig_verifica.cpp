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
#include "app/tframelogin.h"
#include "app/tfrmpdvprinc.h"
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

int ComoInteiro(const QLineEdit* e, int padrao) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : padrao;
}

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
    TPontoVenda& estacao = *Principal->Retaguarda->PontoVenda;
    TVIRiPosPrinter& impressora = *Principal->ImpTermica;
    CursorOcupado ocupado;
    AdicionaLog(Format("Verificando conexão com impressora [%s]...", estacao.Impressora.c_str()));
    try {
        if (estacao.Impressora != "PDF") {
            AdicionaLog("Setando porta da impressora...");
            impressora.Desativar();
            impressora.SetPorta(estacao.Impressora);
            impressora.ControlePorta = true;
            if (!Principal->Retaguarda->SemGaveta) {
                AdicionaLog("Configurando sinal invertido (gaveta) da impressora...");
                impressora.ConfigGaveta.SinalInvertido = estacao.GavetaSinalInvertido;
            }
            TLibNaoFiscal& lib = *Principal->LibNaoFiscal;
            AdicionaLog(Format("Configura a LIB da impressora [%s]...", TLibNaoFiscal::NomeLib));
            lib.PathDLL = Principal->PastaConfig;
            AdicionaLog("PathDLL: " + lib.PathDLL);
            lib.Porta = estacao.PortaImpressora;
            if (!Principal->Retaguarda->SemGaveta)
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
    TRetaguarda& cliente = *Principal->Retaguarda;
    TPontoVenda& estacao = *cliente.PontoVenda;

    FocaCampo("");
    AdicionaLog("SQLite: " + std::to_string(Principal->dtmPdv ? Principal->dtmPdv->VersaoSchema : 0));
    Principal->MostraImagem(Principal->imgCloud, 0);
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
    const std::int64_t build = Principal->VersaoNuvem;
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
            Principal->EncerraPrograma();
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
    TRetaguarda& cliente = *Principal->Retaguarda;
    TPontoVenda& estacao = *cliente.PontoVenda;
    cliente.Servidor = edtIniServidor->text().trimmed().toStdString();
    cliente.TenantID = LowerCase(edtIniTenant->text().trimmed().toStdString());
    estacao.Empresa = ComoInteiro(edtIniEmpresa, -1);
    estacao.NumPdv = ComoInteiro(edtIniPdv, -1);
    estacao.Impressora = cbxPorta->currentText().toStdString();
    estacao.GavetaSinalInvertido = chkGavetaSinalInvertido->isChecked();
    cliente.ConsultarStatus = chkConsultarStatus->isChecked();
    cliente.RecriarCupom = chkRecriarCupom->isChecked();
    cliente.EnviarCupons = ComoInteiro(edtLimiteCupons, 0);
    cliente.EnviarAberturas = ComoInteiro(edtLimiteAberturas, 0);
    cliente.EnviarRecargas = ComoInteiro(edtLimiteRecargas, 0);
    cliente.EnviarMotivos = ComoInteiro(edtLimiteMotivos, 0);
    btnIniLogin->setEnabled(VerificaConfig());
}

void TframeConfig::btnIniLoginClick() {
    const bool podeFocar = PodeFocar(Principal);
    GravaLog(std::string("[Login] CanFocus = ") + (podeFocar ? "True" : "False"));
    if (podeFocar) {
        Principal->Tela->setCurrentIndex(Pagina::Login);
        Principal->frameLogin->HabilitaLogin(true);
    } else {
        TimerConfig->start();
    }
}

void TframeConfig::btnIniUpgradeClick() {
    GravaLog("Chamando o instalador...");
    // Beside the program, never looked up through the search path.
    const std::string lancador = Principal->PastaPrograma() + "zkplauncher";
    if (Principal->IniciaProcesso(lancador, {})) {
        GravaLog("Encerrando...");
        Principal->EncerraPrograma();
        QApplication::processEvents();
    } else {
        AdicionaLog("Não foi possível iniciar " + lancador);
    }
}

void TframeConfig::btnPingClick() {
    TRetaguarda& cliente = *Principal->Retaguarda;
    const std::string aviso =
        Format("Verificando conexão com servidor [%s]...", TRetaguarda::HostSemUsuario(cliente.Servidor).c_str());
    AdicionaLog(aviso);
    GravaLog(aviso);
    QApplication::processEvents();
    std::string resposta;
    if (cliente.WS_Ping_Get(Principal).ok()) {
        Principal->MostraImagem(Principal->imgCloud, 1);
        resposta = "OK: Servidor respondeu.";
    } else {
        resposta = "OK: Servidor OFFLINE.";
    }
    AdicionaLog(resposta);
    GravaLog(resposta);
}

}  // namespace pdv
