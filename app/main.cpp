// The program entry: command line, single instance, splash, main window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include <QLabel>
#include <QProgressBar>

#include "app/programentry.h"
#include "app/singleinstance.h"
#include "app/tfrmpdvprinc.h"
#include "app/tfrmsplash.h"
#include "app/tpdvapplication.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "store/tdtmpdv.h"

int main(int argc, char** argv) {
    using namespace pdv;

    // No core file holds the station's secrets (the proxy and back-office
    // passwords, the certificate's, the station key).
    if (const std::string erro = DesligaDespejoDeMemoria(); !erro.empty())
        std::fprintf(stderr, "Não foi possível desligar o despejo de memória: %s\n", erro.c_str());

    // A signing's working memory stays in the process for the next one,
    // rather than going back to the system each time; what the daily
    // rebuild's larger peak leaves goes back once it is over. (Under a
    // sanitizer's allocator the settings have no effect.)
    (void)MantemMemoriaLiberada();

    // The version and the options come first: an option request is
    // answered without a display and without touching any file.
    const TVersaoPrograma versao = TVersaoPrograma::Le(FileVersion());
    std::string executavel = ExecutablePath();
    if (executavel.empty() && argc > 0)
        executavel = argv[0];
    if (auto codigo = TrataLinhaComando(argc, argv, versao, ExtractFileNameWithoutExt(executavel), std::cout))
        return *codigo;

    TPdvApplication app(argc, argv);

    // A second start hands its command line to the running instance and
    // ends before it creates or writes anything. The lock lives in the
    // user's private configuration folder.
    auto guarda = std::make_unique<TUniqueInstance>("ZKPPDV", QString::fromStdString(AppConfigDir("pdv")));
    if (const Status instancia = guarda->Inicia(QCoreApplication::arguments()); !instancia.ok()) {
        if (instancia.code() == Outcome::Refused) {
            std::fprintf(stderr, "%s\n", instancia.text().c_str());
            return guarda->Entregue() ? 0 : 1;
        }
        std::fprintf(stderr, "Não foi possível usar a pasta de configuração: %s\n", instancia.text().c_str());
        return 1;
    }

    auto splash = std::make_unique<TfrmSplash>();
    frmSplash = splash.get();
    splash->setWindowTitle(QString::fromStdString(versao.TextoSplash()));
    splash->lblSplash->setText(splash->windowTitle());
    splash->show();
    splash->pbarSplash->setMaximum(10);
    splash->pbarSplash->setValue(1);
    splash->repaint();
    QCoreApplication::processEvents();

    std::unique_ptr<TfrmPdvPrinc> janela;
    try {
        janela = std::make_unique<TfrmPdvPrinc>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        frmSplash = nullptr;
        return 1;
    }
    janela->DefineUniqueInstance(std::move(guarda));

    // The data module comes after the main window, so nothing in the
    // window's creation can touch a database.
    auto dtmPdv = std::make_unique<TdtmPdv>();
    janela->DefineDataModule(dtmPdv.get());

    splash->repaint();
    splash->hide();
    frmSplash = nullptr;
    splash.reset();

    janela->DefineVersao(versao);
    janela->show();
    const int codigo = app.exec();
    janela->DefineDataModule(nullptr);
    dtmPdv.reset();
    janela.reset();
    return codigo;
}
