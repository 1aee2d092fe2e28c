#include "app/tfrmpdvprinc.h"

#include <filesystem>
#include <stdexcept>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/cursorocupado.h"
#include "app/programentry.h"
#include "app/singleinstance.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tpdvapplication.h"
#include "records/retag_login.h"
#include "backoffice/tretaguarda.h"
#include "checkout/tframecadastro.h"
#include "checkout/tframepagamento.h"
#include "checkout/tframepesquisa.h"
#include "checkout/tframevenda.h"
#include "platform/datetime.h"
#include "platform/fileutils.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// A control can take the focus when it and its parents are visible and enabled.
bool PodeFocar(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

QPixmap ImagemStatus(const QColor& cor, bool redonda) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(cor.darker(150));
    p.setBrush(cor);
    if (redonda)
        p.drawEllipse(3, 3, 14, 14);
    else
        p.drawRoundedRect(3, 3, 14, 14, 3, 3);
    return pm;
}

QWidget* NovaPagina(QStackedWidget* tela, const char* nome) {
    auto* pagina = new QWidget(tela);
    pagina->setObjectName(nome);
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 0, 0, 0);
    tela->addWidget(pagina);
    return pagina;
}

template <typename Frame>
Frame* NovoFrame(QWidget* pagina) {
    auto* frame = new Frame(pagina);
    pagina->layout()->addWidget(frame);
    return frame;
}

}  // namespace

TfrmPdvPrinc::TfrmPdvPrinc(TAmbiente ambiente, QWidget* parent) : QMainWindow(parent), ambiente_(std::move(ambiente)) {
    if (ambiente_.PastaConfig.empty())
        ambiente_.PastaConfig = AppConfigDir("pdv");
    if (ambiente_.Executavel.empty())
        ambiente_.Executavel = ExecutablePath();
    if (ambiente_.PastaHome.empty())
        ambiente_.PastaHome = HomeDirectory();
    if (!ambiente_.Encerra)
        ambiente_.Encerra = [] { QApplication::quit(); };
    if (!ambiente_.IniciaProcesso)
        ambiente_.IniciaProcesso = [](const std::string& programa, const std::vector<std::string>& args) {
            return StartDetached(programa, args);
        };
    if (!ambiente_.ExecutaProcesso)
        ambiente_.ExecutaProcesso = [](const std::string& programa, const std::vector<std::string>& args) {
            return RunProcess(programa, args);
        };
    PerguntaLogoff = [this](const QString& titulo, const QString& texto) {
        return PerguntaLogoffPadrao(this, titulo, texto);
    };
    AvisaOperador = [this](const QString& texto) { QMessageBox::warning(this, "PDV", texto); };

    MontaJanela();
    try {
        FormCreate();
    } catch (...) {
        // The destructor will not run: undo what the creation installed.
        SetLogSink({});
        if (auto* app = qobject_cast<TPdvApplication*>(QCoreApplication::instance()))
            app->DefineTratadorExcecao({});
        throw;
    }
}

TfrmPdvPrinc::~TfrmPdvPrinc() { FormDestroy(); }

// The window layout: the notebook of six pages over the status bar.
void TfrmPdvPrinc::MontaJanela() {
    setObjectName("frmPdvPrinc");
    setMinimumSize(893, 536);

    auto* central = new QWidget(this);
    auto* vertical = new QVBoxLayout(central);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(0);

    Tela = new QStackedWidget(central);
    Tela->setObjectName("Tela");
    pagLogin = NovaPagina(Tela, "pagLogin");
    pagVenda = NovaPagina(Tela, "pagVenda");
    pagConfig = NovaPagina(Tela, "pagConfig");
    pagPagto = NovaPagina(Tela, "pagPagto");
    pagPesquisa = NovaPagina(Tela, "pagPesquisa");
    pagCadastro = NovaPagina(Tela, "pagCadastro");
    vertical->addWidget(Tela, 1);

    panStatusBar = new QWidget(central);
    panStatusBar->setObjectName("panStatusBar");
    panStatusBar->setFixedHeight(20);
    auto* barra = new QHBoxLayout(panStatusBar);
    barra->setContentsMargins(2, 0, 2, 0);
    barra->setSpacing(4);

    panProgresso = new QWidget(panStatusBar);
    panProgresso->setObjectName("panProgresso");
    panProgresso->setMinimumWidth(180);
    auto* progresso = new QHBoxLayout(panProgresso);
    progresso->setContentsMargins(0, 2, 0, 2);
    pBarPrinc = new QProgressBar(panProgresso);
    pBarPrinc->setObjectName("pBarPrinc");
    pBarPrinc->setTextVisible(false);
    pBarPrinc->setRange(0, 100);
    pBarPrinc->setValue(0);
    progresso->addWidget(pBarPrinc);
    barra->addWidget(panProgresso);

    lblLinhaHelp = new QLabel(panStatusBar);
    lblLinhaHelp->setObjectName("lblLinhaHelp");
    lblLinhaHelp->setAlignment(Qt::AlignCenter);
    barra->addWidget(lblLinhaHelp, 1);

    auto icone = [&](const char* nome) {
        auto* img = new QLabel(panStatusBar);
        img->setObjectName(nome);
        img->setFixedSize(20, 20);
        barra->addWidget(img);
        return img;
    };
    imgAplic = icone("imgAplic");
    imgPinpad = icone("imgPinpad");
    imgCloud = icone("imgCloud");

    vertical->addWidget(panStatusBar);
    setCentralWidget(central);

    lstImagens = {
        ImagemStatus(QColor(0x9E, 0x9E, 0x9E), true),  // 0 back office off line
        ImagemStatus(QColor(0x29, 0x79, 0xFF), true),  // 1 back office on line
        ImagemStatus(QColor(0x9E, 0x9E, 0x9E), false),  // 2 PIN pad absent
        ImagemStatus(QColor(0x2E, 0xAD, 0x4B), false),  // 3 PIN pad ready
        ImagemStatus(QColor(0x1F, 0x3A, 0x5F), true),  // 4 application started
        ImagemStatus(QColor(0x2E, 0xAD, 0x4B), true),  // 5 operator logged in
        ImagemStatus(QColor(0xD3, 0x2F, 0x2F), true),  // 6 application error
    };

    connect(Tela, &QStackedWidget::currentChanged, this, &TfrmPdvPrinc::TelaMudou);
}

void TfrmPdvPrinc::FormCreate() {
    // Errors that escape an event handler come to AppException.
    if (auto* app = qobject_cast<TPdvApplication*>(QCoreApplication::instance()))
        app->DefineTratadorExcecao(
            [this](const std::string& classe, const std::string& mensagem) { AppException(classe, mensagem); });

    // Busy flags and the product count.
    SincronizacaoOcupada = false;
    ProcessamentoOcupado = false;
    ContadorMercadorias = 0;

    // Number and date formats.
    FormatoMaquina = FormatSettings::Machine();
    FormatoTela = FormatSettings::Display();
    FormatSettings::ProcessDefault().dateSeparator = '/';
    FormatSettings::ProcessDefault().shortDateFormat = "dd/mm/yyyy";

    // Work lists.
    for (auto& lista : ListasTrabalho)
        lista.clear();

    // The six screens, each filling its page.
    frameLogin = NovoFrame<TframeLogin>(pagLogin);
    frameVenda = NovoFrame<TframeVenda>(pagVenda);
    framePagamento = NovoFrame<TframePagamento>(pagPagto);
    frameConfig = NovoFrame<TframeConfig>(pagConfig);
    framePesquisa = NovoFrame<TframePesquisa>(pagPesquisa);
    frameCadastro = NovoFrame<TframeCadastro>(pagCadastro);

    // Configuration directory, made the current directory.
    CriaPastaConfig();

    // The day's log: the day is taken now and kept for the whole run.
    Log.DefineArquivo(PastaConfig + TLogWriter::NomeArquivo(DateTime::Now().DayOfMonth()));
    SetLogSink([this](std::string_view mensagem) { Log.Grava(mensagem); });
    std::error_code ec;
    const std::string atual = std::filesystem::current_path(ec).string();
    GravaLog(std::string(49, '='));
    GravaLog("Pasta_Config: " + PastaConfig);
    GravaLog("CurrentDir: " + atual);

    // The station key, before anything reads or writes a secret.
    std::string erroChave;
    ChaveEstacao = StationKey::LoadOrCreate(PastaConfig, &erroChave);
    if (!ChaveEstacao)
        GravaLog("ERRO: " + erroChave + " (os segredos não serão gravados)");

    // Folder of the PDF receipts.
    if (!DirectoryExists(PastaConfig + "PDF")) {
        GravaLog("Criando pasta PDF");
        ForceDirectories(PastaConfig + "PDF");
    }

    // Station address.
    BuscaEnderecoIP();

    // Long-lived objects.
    GravaLog("Alocando objetos...");
    Retaguarda = std::make_unique<TRetaguarda>();
    Retaguarda->Formato = FormatoMaquina;
    RetagLogin = std::make_unique<TRetagLogin>();
    // The receipt printer as the station uses it: Epson ESC/POS, the port
    // opened and closed for each operation.
    ImpTermica = std::make_unique<TVIRiPosPrinter>();
    ImpTermica->SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    ImpTermica->PaginaDeCodigo = TVIRiPosPaginaCodigo::pcNone;
    ImpTermica->ConfigBarras = TVIRiECFConfigBarras{};
    ImpTermica->ConfigQRCode.SetTipo(2);
    ImpTermica->ConfigQRCode.SetLarguraModulo(4);
    ImpTermica->ConfigQRCode.SetErrorLevel(0);
    ImpTermica->LinhasEntreCupons = 0;
    ImpTermica->ControlePorta = true;
    LibNaoFiscal = std::make_unique<TLibNaoFiscal>();

    // The screens' own set-up.
    GravaLog("Inicializando telas...");
    frameConfig->Principal = this;
    frameConfig->EsperaArquivoMs = ambiente_.EsperaConfigMs;
    frameLogin->InicializaTela();
    frameVenda->InicializaTela();
    framePagamento->InicializaTela();
    frameConfig->InicializaTela();
    framePesquisa->InicializaTela();
    frameCadastro->InicializaTela();

    // Configuration file of the TEF library.
    ConfiguraTEF();

    // The screen images and the window size they call for.
    resize(minimumSize());
    CarregaImagens();
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    // Settings panel.
    QWidget* painel = frameConfig->panConfig;
    painel->resize(width() / 2 - painel->x(), height() - 2 * painel->y());

    // Proxy of the back-office client.
    ConfiguraProxy();

    // No hold of the sales upload right after a start.
    Retaguarda->UltimoConsumoIndevido = DateTime::Now().AddSeconds(-2 * 3600);

    // The four shared fonts.
    Fontes.fill(font());

    // Application activation and deactivation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState estado) {
        if (estado == Qt::ApplicationActive)
            AplicacaoAtivada();
        else
            AplicacaoDesativada();
    });

    // The settings screen's start-up check, once the event loop runs.
    frameConfig->TimerConfig->start();
}

std::string TfrmPdvPrinc::PastaPrograma() const { return ExtractFilePath(ambiente_.Executavel); }

bool TfrmPdvPrinc::IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos) {
    return ambiente_.IniciaProcesso(programa, argumentos);
}

void TfrmPdvPrinc::CriaPastaConfig() {
    PastaConfig = IncludeTrailingPathDelimiter(ambiente_.PastaConfig);
    // Settings, logs and databases (with the operators' password digests)
    // are the station user's alone.
    if (!ForcePrivateDirectory(PastaConfig))
        throw std::runtime_error("Não foi possível criar a pasta de configuração " + PastaConfig);
    std::error_code ec;
    std::filesystem::current_path(PastaConfig, ec);
}

std::string TfrmPdvPrinc::EnderecoLocal(std::string_view saida) {
    std::string palavra;
    for (std::size_t i = 0; i <= saida.size(); ++i) {
        const char c = i < saida.size() ? saida[i] : ' ';
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            palavra += c;
            continue;
        }
        if (!palavra.empty() && palavra.find("::") == std::string::npos)
            return palavra;
        palavra.clear();
    }
    return {};
}

void TfrmPdvPrinc::BuscaEnderecoIP() {
    GravaLog("Buscando endereço IP local...");
    const ProcessResult r = ambiente_.ExecutaProcesso("hostname", {"-I"});
    IPCliente = r.started ? EnderecoLocal(r.output) : std::string();
    GravaLog("IP_Cliente=" + IPCliente);
}

void TfrmPdvPrinc::ConfiguraTEF() {
    const std::string arquivo = ExtractFilePath(ambiente_.Executavel) + Format("%s.ini", "CliSiTef");
    try {
        GravaLog(Format("Lendo [%s]...", arquivo.c_str()));
        IniFile ini(arquivo);
        ini.WriteString("PinPad", "Tipo", "Compartilhado");
        ini.WriteString("PinPadCompartilhado", "Porta", "AUTO_USB");
        ini.UpdateFile();
    } catch (const std::exception& e) {
        GravaLog(std::string("Erro: ") + e.what());
    }
}

void TfrmPdvPrinc::ConfiguraProxy() {
    Retaguarda->Proxy = Proxy;
    GravaLog(Format("PROXY: %s:***@%s:%d", Proxy.user.c_str(), Proxy.host.c_str(), Proxy.port));
}

void TfrmPdvPrinc::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    if (!mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TfrmPdvPrinc::FormShow() {
    // Versions.
    GravaLog("Versao_PDV: " + VersaoTexto);
    GravaLog(Format("Versao_Nuvem: %lld", static_cast<long long>(VersaoNuvem)));

    // The program's icon, copied once into the user's icon folder.
    const std::string nomeIcone = ExtractFileName(ambiente_.Executavel) + ".png";
    const std::string icone = PastaConfig + nomeIcone;
    GravaLog("Path_Icone: " + icone);
    if (FileExists(icone)) {
        const std::string destino =
            IncludeTrailingPathDelimiter(ambiente_.PastaHome) + ".local/share/icons/" + nomeIcone;
        GravaLog("Icone Linux: " + destino);
        if (!FileExists(destino)) {
            GravaLog("Copiando icone...");
            if (CopyFileTo(icone, destino))
                GravaLog("CopyFileTo(): OK");
        }
    }

    // Desktop shortcut.
    CriaAtalhoDesktop(PastaConfig + ExtractFileNameWithoutExt(ambiente_.Executavel));

    // The local databases. The data module writes its SQL in the
    // machine format already, so there is no format to hand over.
    if (dtmPdv) {
        const std::string local = PastaConfig + TdtmPdv::NomeBancoLocal(ambiente_.Executavel);
        const std::string dados = PastaConfig + TdtmPdv::NomeBancoDados;
        dtmPdv->DefineArquivos(local, dados);
        // A live database lost (a stop during a swap of an older build)
        // comes back from its backup before anything opens it.
        const std::string restauro = dtmPdv->RestauraBancoLocal();
        if (!restauro.empty() && AvisaOperador)
            AvisaOperador(QString::fromStdString(restauro));
        const std::int64_t versao = dtmPdv->LeVersaoSchema();
        GravaLog("DatabaseName = " + local);
        GravaLog(Format("user_version = %lld", static_cast<long long>(versao)));
        if (dtmPdv->VerificaTabelas()) {
            ContadorMercadorias = static_cast<std::int32_t>(dtmPdv->ContaMercadorias());
            GravaLog(Format("Contador_Mercadorias = %d", ContadorMercadorias));
        }
        GravaLog("NovoDatabase = " + dados);
    }

    // Back-office cache files.
    ArquivosCache = {PastaConfig + "emitente.conf",   PastaConfig + "certificado.conf",
                     PastaConfig + "layout.conf",     PastaConfig + "bandeiras.conf",
                     PastaConfig + "bandsitef.conf",  PastaConfig + "classes.conf",
                     PastaConfig + "permissoes.conf", PastaConfig + "justificativas.conf",
                     PastaConfig + "planos.conf",     PastaConfig + "comprovantes.conf"};

    // Status icons.
    MostraImagem(imgCloud, 0);
    MostraImagem(imgPinpad, 2);
    MostraImagem(imgAplic, 4);

    // The settings page.
    Tela->setCurrentIndex(Pagina::Config);
    ProcessaMensagens();
}

void TfrmPdvPrinc::FormDestroy() {
    GravaLog("FormDestroy()");
    ProcessaMensagens();
    // The station settings file, as it stands in memory.
    if (frameConfig)
        frameConfig->GravaConfigINI();

    if (auto* app = qobject_cast<TPdvApplication*>(QCoreApplication::instance()))
        app->DefineTratadorExcecao({});
    QObject::disconnect(qApp, nullptr, this, nullptr);

    for (auto& lista : ListasTrabalho)
        lista.clear();
    Retaguarda.reset();
    RetagLogin.reset();
    if (ImpTermica)
        ImpTermica->Desativar();
    ImpTermica.reset();

    frameLogin->FinalizaTela();
    frameVenda->FinalizaTela();
    framePagamento->FinalizaTela();
    frameConfig->FinalizaTela();
    framePesquisa->FinalizaTela();
    frameCadastro->FinalizaTela();
    delete frameLogin;
    frameLogin = nullptr;
    delete frameVenda;
    frameVenda = nullptr;
    delete framePagamento;
    framePagamento = nullptr;
    delete frameConfig;
    frameConfig = nullptr;
    delete framePesquisa;
    framePesquisa = nullptr;
    delete frameCadastro;
    frameCadastro = nullptr;

    UniqueInstance1.reset();
    SetLogSink({});
}

void TfrmPdvPrinc::GravaLog(std::string_view mensagem) const { Log.Grava(mensagem); }

void TfrmPdvPrinc::ProcessaMensagens() { QCoreApplication::processEvents(); }

void TfrmPdvPrinc::CriaAtalhoDesktop(const std::string& caminho) {
    GravaLog(Format("CriaAtalhoDesktop(\"%s\")", caminho.c_str()));
}

void TfrmPdvPrinc::DefineVersao(const TVersaoPrograma& versao) {
    VersaoMajor = static_cast<std::int32_t>(versao.Major);
    VersaoMinor = static_cast<std::int32_t>(versao.Minor);
    VersaoRelease = static_cast<std::int32_t>(versao.Release);
    VersaoBuild = static_cast<std::int32_t>(versao.Build);
    VersaoTexto = versao.TextoCurto();
    VersaoNuvem = versao.NumeroBuild();
    setWindowTitle(QString::fromStdString(Format("%s %s", "Belvarin", VersaoTexto.c_str())));
}

void TfrmPdvPrinc::DefineUniqueInstance(std::unique_ptr<TUniqueInstance> guarda) {
    UniqueInstance1 = std::move(guarda);
    if (UniqueInstance1)
        connect(UniqueInstance1.get(), &TUniqueInstance::OutraInstancia, this,
                &TfrmPdvPrinc::UniqueInstance1OtherInstance);
}

void TfrmPdvPrinc::UniqueInstance1OtherInstance(const QStringList& /*argumentos*/) {
    showNormal();
    raise();
    activateWindow();
}

void TfrmPdvPrinc::MostraImagem(QLabel* icone, int indice) {
    if (!icone || indice < 0 || indice >= static_cast<int>(lstImagens.size()))
        return;
    icone->setPixmap(lstImagens[indice]);
    icone->setProperty("indiceImagem", indice);
}

void TfrmPdvPrinc::TelaMudou(int pagina) {
    switch (pagina) {
        case Pagina::Login:
            lblLinhaHelp->setText(QString::fromStdString(Format("Login (%dx%d)", width(), height())));
            break;
        case Pagina::Venda:
            lblLinhaHelp->setText(QString::fromStdString(Retaguarda ? Retaguarda->TextoAjuda : ""));
            break;
        case Pagina::Config:
            lblLinhaHelp->setText("Configuração");
            break;
        case Pagina::Pagto:
            lblLinhaHelp->setText("Pagamento");
            break;
        case Pagina::Pesquisa:
            lblLinhaHelp->setText("Pesquisa");
            break;
        default:
            break;  // the customer page keeps the line as it was
    }
}

void TfrmPdvPrinc::AplicacaoDesativada() {
    if (!frameVenda)
        return;
    PintaFundo(frameVenda->edtVendaDigitado, Qt::red);
}

void TfrmPdvPrinc::AplicacaoAtivada() {
    if (!frameVenda)
        return;
    PintaFundo(frameVenda->edtVendaDigitado, frameVenda->CorDigitado());
    if (PodeFocar(frameVenda->edtVendaDigitado))
        frameVenda->edtVendaDigitado->setFocus();
}

QColor TfrmPdvPrinc::CorHexa(std::string_view texto) {
    const std::string_view digitos = texto.size() > 1 ? texto.substr(1, 6) : std::string_view{};
    if (digitos.empty())
        return Qt::red;
    unsigned valor = 0;
    for (char c : digitos) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return Qt::red;
        valor = valor * 16 + static_cast<unsigned>(d);
    }
    return QColor((valor >> 16) & 0xFF, (valor >> 8) & 0xFF, valor & 0xFF);
}

void TfrmPdvPrinc::AtualizaProgresso(const std::string& /*texto*/, std::int32_t posicao, std::int32_t maximo) {
    if (maximo != -1)
        pBarPrinc->setMaximum(maximo);
    if (static_cast<std::int64_t>(posicao) - UltimaPosicao >= 1000) {
        UltimaPosicao = posicao;
        pBarPrinc->setValue(posicao);
        ProcessaMensagens();
    }
}

void TfrmPdvPrinc::AppException(const std::string& classe, const std::string& mensagem) {
    const std::string texto = Format("#### EXCEPTION %s: %s", classe.c_str(), mensagem.c_str());
    const QString q = QString::fromStdString(texto);
    if (Tela->currentIndex() == Pagina::Login && frameLogin) {
        frameLogin->lblLoginErro->setText(q);
        frameLogin->lblLoginErro->setVisible(true);
    } else if (Tela->currentIndex() == Pagina::Venda && frameVenda) {
        frameVenda->lblVendaMsgErro->setText(q);
    }
    if (frameConfig)
        frameConfig->AdicionaLog(texto);
    GravaLog(texto);
}

void TfrmPdvPrinc::closeEvent(QCloseEvent* evento) {
    bool podeFechar = true;
    FormCloseQuery(podeFechar);
    if (podeFechar)
        evento->accept();
    else
        evento->ignore();
}

void TfrmPdvPrinc::FormCloseQuery(bool& CanClose) {
    GravaLog("CloseQuery()");
    ProcessaMensagens();

    if (SincronizacaoOcupada) {
        if (Tela->currentIndex() == Pagina::Login) {
            frameLogin->lblLoginErro->setText("### Aguarde o término da gravação ###");
            frameLogin->lblLoginErro->setVisible(true);
            ProcessaMensagens();
        }
        CanClose = false;
        return;
    }

    if (EmissaoOcupada || ProcessamentoOcupado) {
        const std::string texto = EmissaoOcupada ? "Emitindo Nota..." : "Processando Dados...";
        GravaLog(texto);
        switch (Tela->currentIndex()) {
            case Pagina::Venda:
                frameVenda->MensagemErro(texto);
                break;
            case Pagina::Pagto:
                framePagamento->memEmissaoCupom->appendPlainText(QString::fromStdString(texto));
                break;
            case Pagina::Login:
                frameLogin->MensagemLogin("[X]", texto);
                break;
            default:
                break;
        }
        CanClose = false;
        return;
    }

    if (Retaguarda && Retaguarda->PontoVenda && Retaguarda->PontoVenda->Logado) {
        const QString titulo =
            QString::fromStdString(Format("Usuário %s tem login ativo.", RetagLogin->usuario.c_str()));
        const TRespostaLogoff resposta = PerguntaLogoff
                                             ? PerguntaLogoff(titulo, "Fazer apenas logoff ou fechar o programa?")
                                             : TRespostaLogoff::Cancelado;
        if (resposta == TRespostaLogoff::Cancelado) {
            CanClose = false;
            return;
        }
        FazLogoff();
        // "Fechar programa" closes even when the back office did not confirm.
        CanClose = resposta == TRespostaLogoff::FecharPrograma;
        return;
    }

    CanClose = true;
}

TRespostaLogoff TfrmPdvPrinc::PerguntaLogoffPadrao(QWidget* pai, const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, pai);
    QPushButton* apenasLogoff = caixa.addButton("Apenas logoff", QMessageBox::AcceptRole);
    QPushButton* fechar = caixa.addButton("Fechar programa", QMessageBox::DestructiveRole);
    // Escape and the window's close box answer with no choice.
    QPushButton* nenhum = caixa.addButton(QMessageBox::Cancel);
    nenhum->hide();
    caixa.setEscapeButton(nenhum);
    caixa.setDefaultButton(apenasLogoff);
    caixa.exec();
    if (caixa.clickedButton() == apenasLogoff)
        return TRespostaLogoff::ApenasLogoff;
    if (caixa.clickedButton() == fechar)
        return TRespostaLogoff::FecharPrograma;
    return TRespostaLogoff::Cancelado;
}

bool TfrmPdvPrinc::FazLogoff() {
    CursorOcupado cursor;
    Tela->setCurrentIndex(Pagina::Login);
    frameLogin->lblLoginErro->setVisible(true);
    ProcessaMensagens();

    if (ProcessamentoEntreCupons)
        ProcessamentoEntreCupons();

    const Status resposta = LogoffRetaguarda ? LogoffRetaguarda() : Status::Failure("");
    cursor.Libera();
    ProcessaMensagens();

    if (!resposta.ok()) {
        frameLogin->lblLoginErro->setText(QString::fromStdString(resposta.text()));
        return false;
    }

    Retaguarda->PontoVenda->LimpaSessao();
    frameLogin->HabilitaLogin(true);
    frameLogin->ProgressBar1->hide();
    ProcessaMensagens();
    return true;
}

}  // namespace pdv
