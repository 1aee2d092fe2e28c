#include "app/tfrmpdvprinc.h"

#include <filesystem>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QDialog>
#include <QInputDialog>
#include <QKeyEvent>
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
#include <QUrl>
#include <QVBoxLayout>

#include "app/ambientejanela.h"
#include "app/cursorocupado.h"
#include "app/montagempdv.h"
#include "app/tbelvarinutils.h"
#include "app/programentry.h"
#include "app/singleinstance.h"
#include "app/teclasvirtuais.h"
#include "app/tframeconfig.h"
#include "app/tframelogin.h"
#include "app/tpdvapplication.h"
#include "records/retag_login.h"
#include "backoffice/tretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/descontosvenda.h"
#include "checkout/reenvioocioso.h"
#include "checkout/rotuloajustado.h"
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

// The sale screen as the login leaves it, until the sale screen takes the
// hand-over itself: the sale page and the log.
class TVendaAposLoginJanela : public IVendaAposLogin {
public:
    explicit TVendaAposLoginJanela(TfrmPdvPrinc& janela) : j_(janela) {}
    void PreparaNovaVenda(bool, const std::string&) override { j_.MostraPagina(Pagina::Venda); }
    void MostraPdvUsuario(std::int32_t numPdv, const std::string& usuario) override {
        j_.GravaLog(Format("PDV:%.3d  %s", numPdv, usuario.c_str()));
    }
    void EscondeAutorizacao() override {}
    void MostraHomologacao(bool) override {}
    bool VerificaPendencias(bool) override { return true; }
    void MostraItemVendaVazio() override {}

private:
    TfrmPdvPrinc& j_;
};

// The free-text stub on the receipt printer: the title and the text as
// plain text (nothing in them is read as printer markup), then the cut.
class TImpressaoAvulsaJanela : public IImpressaoAvulsa {
public:
    explicit TImpressaoAvulsaJanela(TfrmPdvPrinc& janela) : j_(janela) {}
    Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto, bool /*cabecalho*/) override {
        TVIRiPosPrinter* impressora = j_.ImpTermica();
        if (!impressora)
            return Status::Failure("Impressora indisponível");
        try {
            impressora->Ativar();
            impressora->Imprimir(titulo + "\n\n" + texto, true, false);
            impressora->CortarPapel();
            impressora->Desativar();
            return Status::Ok();
        } catch (const std::exception& e) {
            try {
                impressora->Desativar();
            } catch (const std::exception&) {
            }
            return Status::Failure(e.what());
        }
    }

private:
    TfrmPdvPrinc& j_;
};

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
        ambiente_.IniciaProcesso = [](const std::string& programa, const std::vector<std::string>& args,
                                      std::string& motivo) { return StartDetached(programa, args, &motivo); };
    if (!ambiente_.ExecutaProcesso)
        ambiente_.ExecutaProcesso = [](const std::string& programa, const std::vector<std::string>& args) {
            return RunProcess(programa, args);
        };
    PerguntaLogoff = [this](const QString& titulo, const QString& texto) {
        return PerguntaLogoffPadrao(this, titulo, texto);
    };
    AvisaOperador = [this](const QString& texto) {
        QMessageBox::warning(this, "PDV", texto);
        DevolveFoco();
    };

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

    tela_ = new QStackedWidget(central);
    tela_->setObjectName("Tela");
    pagLogin_ = NovaPagina(tela_, "pagLogin");
    pagVenda_ = NovaPagina(tela_, "pagVenda");
    pagConfig_ = NovaPagina(tela_, "pagConfig");
    pagPagto_ = NovaPagina(tela_, "pagPagto");
    pagPesquisa_ = NovaPagina(tela_, "pagPesquisa");
    pagCadastro_ = NovaPagina(tela_, "pagCadastro");
    vertical->addWidget(tela_, 1);

    panStatusBar_ = new QWidget(central);
    panStatusBar_->setObjectName("panStatusBar");
    panStatusBar_->setFixedHeight(20);
    auto* barra = new QHBoxLayout(panStatusBar_);
    barra->setContentsMargins(2, 0, 2, 0);
    barra->setSpacing(4);

    panProgresso_ = new QWidget(panStatusBar_);
    panProgresso_->setObjectName("panProgresso");
    panProgresso_->setMinimumWidth(180);
    auto* progresso = new QHBoxLayout(panProgresso_);
    progresso->setContentsMargins(0, 2, 0, 2);
    pBarPrinc_ = new QProgressBar(panProgresso_);
    pBarPrinc_->setObjectName("pBarPrinc");
    pBarPrinc_->setTextVisible(false);
    barra_.AoMudar = [this](bool eventos) {
        pBarPrinc_->setRange(0, barra_.Maximo());
        pBarPrinc_->setValue(barra_.Posicao());
        if (eventos)
            ProcessaMensagens();
    };
    barra_.Zera();
    progresso->addWidget(pBarPrinc_);
    barra->addWidget(panProgresso_);

    lblLinhaHelp_ = new TRotuloAjustado(panStatusBar_);
    lblLinhaHelp_->setObjectName("lblLinhaHelp");
    lblLinhaHelp_->setAlignment(Qt::AlignCenter);
    barra->addWidget(lblLinhaHelp_, 1);

    auto icone = [&](const char* nome) {
        auto* img = new QLabel(panStatusBar_);
        img->setObjectName(nome);
        img->setFixedSize(20, 20);
        barra->addWidget(img);
        return img;
    };
    imgAplic_ = icone("imgAplic");
    imgPinpad_ = icone("imgPinpad");
    imgCloud_ = icone("imgCloud");

    vertical->addWidget(panStatusBar_);
    setCentralWidget(central);

    lstImagens_ = {
        ImagemStatus(QColor(0x9E, 0x9E, 0x9E), true),  // 0 back office off line
        ImagemStatus(QColor(0x29, 0x79, 0xFF), true),  // 1 back office on line
        ImagemStatus(QColor(0x9E, 0x9E, 0x9E), false),  // 2 PIN pad absent
        ImagemStatus(QColor(0x2E, 0xAD, 0x4B), false),  // 3 PIN pad ready
        ImagemStatus(QColor(0x1F, 0x3A, 0x5F), true),  // 4 application started
        ImagemStatus(QColor(0x2E, 0xAD, 0x4B), true),  // 5 operator logged in
        ImagemStatus(QColor(0xD3, 0x2F, 0x2F), true),  // 6 application error
    };

    connect(tela_, &QStackedWidget::currentChanged, this, &TfrmPdvPrinc::TelaMudou);
}

void TfrmPdvPrinc::FormCreate() {
    // Errors that escape an event handler come to AppException.
    if (auto* app = qobject_cast<TPdvApplication*>(QCoreApplication::instance()))
        app->DefineTratadorExcecao([this](const std::string& classe, const std::string& mensagem,
                                          const std::string& texto) { AppException(classe, mensagem, texto); });

    // Busy flags and the product count.
    estado_.Ocupado.Sincronizacao = false;
    estado_.Ocupado.Processamento = false;
    estado_.ContadorMercadorias = 0;

    // Number and date formats.
    formatoMaquina_ = FormatSettings::Machine();
    formatoTela_ = FormatSettings::Display();
    FormatSettings::ProcessDefault().dateSeparator = '/';
    FormatSettings::ProcessDefault().shortDateFormat = "dd/mm/yyyy";

    // Work lists.
    for (auto& lista : listasTrabalho_)
        lista.clear();

    // The six screens, each filling its page.
    frameLogin_ = NovoFrame<TframeLogin>(pagLogin_);
    frameVenda_ = NovoFrame<TframeVenda>(pagVenda_);
    framePagamento_ = NovoFrame<TframePagamento>(pagPagto_);
    frameConfig_ = NovoFrame<TframeConfig>(pagConfig_);
    framePesquisa_ = NovoFrame<TframePesquisa>(pagPesquisa_);
    frameCadastro_ = NovoFrame<TframeCadastro>(pagCadastro_);

    // What the layout applier places.
    telasLayout_.Fontes = &fontes_;
    telasLayout_.Janela = this;
    telasLayout_.AlturaBarraStatus = panStatusBar_->height();
    telasLayout_.Venda = frameVenda_;
    telasLayout_.Pagto = framePagamento_;
    telasLayout_.Pesquisa = framePesquisa_;
    telasLayout_.Cadastro = frameCadastro_;
    telasLayout_.Login = frameLogin_;
    telasLayout_.Config = frameConfig_;

    // Configuration directory, made the current directory.
    CriaPastaConfig();

    // The day's log: the day is taken now and kept for the whole run.
    log_.DefineArquivo(pastaConfig_ + TLogWriter::NomeArquivo(DateTime::Now().DayOfMonth()));
    SetLogSink([this](std::string_view mensagem) { log_.Grava(mensagem); });
    std::error_code ec;
    const std::string atual = std::filesystem::current_path(ec).string();
    GravaLog(std::string(49, '='));
    GravaLog("Pasta_Config: " + pastaConfig_);
    GravaLog("CurrentDir: " + atual);

    // The station key, before anything reads or writes a secret.
    std::string erroChave;
    chaveEstacao_ = StationKey::LoadOrCreate(pastaConfig_, &erroChave);
    if (!chaveEstacao_)
        GravaLog("ERRO: " + erroChave + " (os segredos não serão gravados)");

    // Folder of the PDF receipts.
    if (!DirectoryExists(pastaConfig_ + "PDF")) {
        GravaLog("Criando pasta PDF");
        ForceDirectories(pastaConfig_ + "PDF");
    }

    // Station address.
    BuscaEnderecoIP();

    // Long-lived objects.
    GravaLog("Alocando objetos...");
    retaguarda_ = std::make_unique<TRetaguarda>();
    retaguarda_->Formato = formatoMaquina_;
    estado_.DefineEstacao(retaguarda_->PontoVenda.get());
    // The receipt printer as the station uses it: Epson ESC/POS, the port
    // opened and closed for each job, which the printer confirms.
    impTermica_ = std::make_unique<TVIRiPosPrinter>();
    impTermica_->SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
    impTermica_->PaginaDeCodigo = TVIRiPosPaginaCodigo::pcNone;
    impTermica_->ConfigBarras = TVIRiECFConfigBarras{};
    impTermica_->ConfigQRCode.SetTipo(2);
    impTermica_->ConfigQRCode.SetLarguraModulo(4);
    impTermica_->ConfigQRCode.SetErrorLevel(0);
    impTermica_->LinhasEntreCupons = 0;
    impTermica_->ControlePorta = true;
    impTermica_->ConfirmarImpressao = true;
    libNaoFiscal_ = std::make_unique<TLibNaoFiscal>();
    fiscal_ = std::make_unique<TComponenteFiscal>();

    // What the screens reach of the window, and their behaviour.
    contexto_.Estado = &estado_;
    contexto_.Retaguarda = retaguarda_.get();
    contexto_.Dados = dtmPdv_;
    contexto_.Impressora = impTermica_.get();
    contexto_.LibNaoFiscal = libNaoFiscal_.get();
    contexto_.Progresso = this;
    contexto_.Navegacao = this;
    contexto_.PastaConfig = pastaConfig_;
    contexto_.PastaPrograma = PastaPrograma();
    contexto_.Proxy = &proxy_;
    contexto_.ChaveEstacao = &chaveEstacao_;
    listaImpressoras_ = std::make_unique<TListaImpressorasSistema>();
    autorizacao_ = std::make_unique<TAutorizacaoLocal>(dtmPdv_);
    impressaoAvulsa_ = std::make_unique<TImpressaoAvulsaJanela>(*this);
    vendaPadrao_ = std::make_unique<TVendaAposLoginJanela>(*this);
    venda_ = vendaPadrao_.get();
    telaLogin_ = std::make_unique<TTelaLogin>(
        contexto_, *venda_, [this](TTelaLogin& tela) { return InicializaPDV ? InicializaPDV(tela) : false; });
    TServicosConfig servicos;
    servicos.Impressoras = listaImpressoras_.get();
    servicos.Autorizacao = autorizacao_.get();
    servicos.Fiscal = &fiscal_->Config();
    servicos.Impressao = impressaoAvulsa_.get();
    servicos.PerguntaTexto = [this](const std::string& titulo, const std::string& pergunta, std::string& resposta) {
        bool ok = false;
        const QString texto = QInputDialog::getText(this, QString::fromStdString(titulo),
                                                    QString::fromStdString(pergunta), QLineEdit::Normal, "", &ok);
        resposta = texto.toStdString();
        DevolveFoco();
        return ok;
    };
    servicos.VerificaConfig = [this] { return frameConfig_->VerificaConfig(); };
    servicos.ReiniciaVerificacao = [this] { frameConfig_->TimerConfig->start(); };
    servicos.HabilitaLogin = [this](bool mostra) { telaLogin_->HabilitaLogin(mostra); };
    telaConfig_ = std::make_unique<TTelaConfig>(contexto_, std::move(servicos));
    frameLogin_->DefineTela(telaLogin_.get());
    frameConfig_->DefineTela(&contexto_, telaConfig_.get());

    // The function keys, on every key before the focused control.
    acoesTeclado_ = std::make_unique<TAcoesTecladoJanela>(*this);
    acoesTeclado_->LogConfig = [this](const std::string& t) { telaConfig_->AdicionaLog(t); };
    acoesTeclado_->Navegador = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    acoesTeclado_->JanelaAjuda = [this](const std::string& texto) {
        QMessageBox::information(this, "Ajuda", QString::fromStdString(texto));
        // Without a window manager nobody gives the window its keys back.
        DevolveFoco();
    };
    AcoesJanela();
    teclado_ = std::make_unique<TTeclado>(*acoesTeclado_);
    QCoreApplication::instance()->installEventFilter(this);
    InstalaLeitor();

    // What the sale road asks of the window, and the payment amount's keys.
    ambientePagto_ = std::make_unique<TAmbientePagamentoJanela>(*this);
    telaSinc_ = std::make_unique<TTelaSincJanela>(*this);
    LogoffRetaguarda = [this] { return retaguarda_->WS_Logoff_Post(); };
    TBelvarinUtils::InstalaFiltroValor(framePagamento_->edtPagtoValor, formatoTela_);
    // Every money field of the till is typed the same way: the sale page's
    // information field while it takes cash or a discount in reais, and the
    // item's discount in reais.
    TBelvarinUtils::InstalaFiltroValor(frameVenda_->edtAuthInfo, formatoTela_,
                                       [this] { return montagem_ && montagem_->Autorizacao().InfoEmReais; });
    TBelvarinUtils::InstalaFiltroValor(frameVenda_->edtDesconto, formatoTela_,
                                       [this] { return montagem_ && montagem_->Descontos().DescontoItemEmReais(); });

    // The screens' own set-up.
    GravaLog("Inicializando telas...");
    frameLogin_->InicializaTela();
    frameVenda_->InicializaTela();
    framePagamento_->InicializaTela();
    frameConfig_->InicializaTela();
    framePesquisa_->InicializaTela();
    frameCadastro_->InicializaTela();

    // Configuration file of the TEF library.
    ConfiguraTEF();

    // The screen images and the window size they call for.
    resize(minimumSize());
    CarregaImagens();
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    // Settings panel.
    QWidget* painel = frameConfig_->panConfig;
    painel->resize(width() / 2 - painel->x(), height() - 2 * painel->y());

    // proxy_ of the back-office client.
    ConfiguraProxy();

    // No hold of the sales upload right after a start.
    retaguarda_->UltimoConsumoIndevido = DateTime::Now().AddSeconds(-2 * 3600);

    // The four shared fonts.
    fontes_.fill(font());

    // Application activation and deactivation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState estado) {
        if (estado == Qt::ApplicationActive)
            AplicacaoAtivada();
        else
            AplicacaoDesativada();
    });

    // The settings screen's start-up check, once the event loop runs.
    frameConfig_->TimerConfig->start();
}

std::string TfrmPdvPrinc::PastaPrograma() const { return ExtractFilePath(ambiente_.Executavel); }

bool TfrmPdvPrinc::IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos,
                                  std::string& motivo) {
    return ambiente_.IniciaProcesso(programa, argumentos, motivo);
}

void TfrmPdvPrinc::CriaPastaConfig() {
    pastaConfig_ = IncludeTrailingPathDelimiter(ambiente_.PastaConfig);
    // Settings, logs and databases (with the operators' password digests)
    // are the station user's alone.
    if (!ForcePrivateDirectory(pastaConfig_))
        throw std::runtime_error("Não foi possível criar a pasta de configuração " + pastaConfig_);
    std::error_code ec;
    std::filesystem::current_path(pastaConfig_, ec);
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
    estado_.IPCliente = r.started ? EnderecoLocal(r.output) : std::string();
    GravaLog("IP_Cliente=" + estado_.IPCliente);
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
    retaguarda_->Proxy = proxy_;
    GravaLog(Format("PROXY: %s:***@%s:%d", proxy_.user.c_str(), proxy_.host.c_str(), proxy_.port));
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
    GravaLog("Versao_PDV: " + versaoTexto_);
    GravaLog(Format("Versao_Nuvem: %lld", static_cast<long long>(versaoNuvem_)));

    // The program's icon, copied once into the user's icon folder.
    const std::string nomeIcone = ExtractFileName(ambiente_.Executavel) + ".png";
    const std::string icone = pastaConfig_ + nomeIcone;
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
    CriaAtalhoDesktop(pastaConfig_ + ExtractFileNameWithoutExt(ambiente_.Executavel));

    // The local databases. The data module writes its SQL in the
    // machine format already, so there is no format to hand over.
    if (dtmPdv_) {
        const std::string local = pastaConfig_ + TdtmPdv::NomeBancoLocal(ambiente_.Executavel);
        const std::string dados = pastaConfig_ + TdtmPdv::NomeBancoDados;
        dtmPdv_->DefineArquivos(local, dados);
        // A live database lost (a stop during a swap of an older build)
        // comes back from its backup before anything opens it.
        const std::string restauro = dtmPdv_->RestauraBancoLocal();
        if (!restauro.empty() && AvisaOperador)
            AvisaOperador(QString::fromStdString(restauro));
        const std::int64_t versao = dtmPdv_->LeVersaoSchema();
        GravaLog("DatabaseName = " + local);
        GravaLog(Format("user_version = %lld", static_cast<long long>(versao)));
        if (dtmPdv_->VerificaTabelas()) {
            estado_.ContadorMercadorias = static_cast<std::int32_t>(dtmPdv_->ContaMercadorias());
            GravaLog(Format("Contador_Mercadorias = %d", estado_.ContadorMercadorias));
        }
        GravaLog("NovoDatabase = " + dados);
    }

    // Back-office cache files.
    arquivosCache_ = {pastaConfig_ + "emitente.conf",   pastaConfig_ + "certificado.conf",
                      pastaConfig_ + "layout.conf",     pastaConfig_ + "bandeiras.conf",
                      pastaConfig_ + "bandsitef.conf",  pastaConfig_ + "classes.conf",
                      pastaConfig_ + "permissoes.conf", pastaConfig_ + "justificativas.conf",
                      pastaConfig_ + "planos.conf",     pastaConfig_ + "comprovantes.conf"};

    // Status icons.
    MostraImagem(imgCloud_, 0);
    MostraImagem(imgPinpad_, 2);
    MostraImagem(imgAplic_, 4);

    // The sale road, on the data module.
    MontaVenda();

    // The settings page.
    tela_->setCurrentIndex(Pagina::Config);
    ProcessaMensagens();
}

void TfrmPdvPrinc::FormDestroy() {
    QCoreApplication::instance()->removeEventFilter(this);
    filtroLeitor_.reset();
    GravaLog("FormDestroy()");
    ProcessaMensagens();
    // The station settings file, as it stands in memory.
    if (frameConfig_)
        frameConfig_->GravaConfigINI();
    // The sale road goes before what it was given.
    DesmontaVenda();

    if (auto* app = qobject_cast<TPdvApplication*>(QCoreApplication::instance()))
        app->DefineTratadorExcecao({});
    QObject::disconnect(qApp, nullptr, this, nullptr);

    for (auto& lista : listasTrabalho_)
        lista.clear();
    if (impTermica_)
        impTermica_->Desativar();
    impTermica_.reset();

    frameLogin_->FinalizaTela();
    frameVenda_->FinalizaTela();
    framePagamento_->FinalizaTela();
    frameConfig_->FinalizaTela();
    framePesquisa_->FinalizaTela();
    frameCadastro_->FinalizaTela();
    delete frameLogin_;
    frameLogin_ = nullptr;
    delete frameVenda_;
    frameVenda_ = nullptr;
    delete framePagamento_;
    framePagamento_ = nullptr;
    delete frameConfig_;
    frameConfig_ = nullptr;
    delete framePesquisa_;
    framePesquisa_ = nullptr;
    delete frameCadastro_;
    frameCadastro_ = nullptr;
    telaLogin_.reset();
    telaConfig_.reset();
    estado_.DefineEstacao(nullptr);
    contexto_ = TContextoTelas{};
    retaguarda_.reset();
    fiscal_.reset();

    UniqueInstance1.reset();
    SetLogSink({});
}

void TfrmPdvPrinc::GravaLog(std::string_view mensagem) const { log_.Grava(mensagem); }

void TfrmPdvPrinc::ProcessaMensagens() { QCoreApplication::processEvents(); }

void TfrmPdvPrinc::DevolveFoco() {
    if (!isVisible())
        return;
    // Without a window manager nobody gives the window its activation back
    // when a dialog closes.
    activateWindow();
    raise();
    if (PaginaAtual() == Pagina::Venda && frameVenda_)
        frameVenda_->DevolveFoco();
    else if (PaginaAtual() == Pagina::Pagto && framePagamento_)
        framePagamento_->Atualiza();
}

void TfrmPdvPrinc::CriaAtalhoDesktop(const std::string& caminho) {
    GravaLog(Format("CriaAtalhoDesktop(\"%s\")", caminho.c_str()));
}

void TfrmPdvPrinc::DefineVersao(const TVersaoPrograma& versao) {
    versaoMajor_ = static_cast<std::int32_t>(versao.Major);
    versaoMinor_ = static_cast<std::int32_t>(versao.Minor);
    versaoRelease_ = static_cast<std::int32_t>(versao.Release);
    versaoBuild_ = static_cast<std::int32_t>(versao.Build);
    versaoTexto_ = versao.TextoCurto();
    versaoNuvem_ = versao.NumeroBuild();
    contexto_.Versao = {versaoMajor_, versaoMinor_, versaoRelease_, versaoBuild_};
    contexto_.VersaoNuvem = versaoNuvem_;
    setWindowTitle(QString::fromStdString(Format("%s %s", "Belvarin", versaoTexto_.c_str())));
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
    if (!icone || indice < 0 || indice >= static_cast<int>(lstImagens_.size()))
        return;
    icone->setPixmap(lstImagens_[indice]);
    icone->setProperty("indiceImagem", indice);
}

void TfrmPdvPrinc::TelaMudou(int pagina) {
    switch (pagina) {
        case Pagina::Login:
            lblLinhaHelp_->setText(QString::fromStdString(Format("Login (%dx%d)", width(), height())));
            break;
        case Pagina::Venda:
            lblLinhaHelp_->setText(QString::fromStdString(retaguarda_ ? retaguarda_->TextoAjuda : ""));
            break;
        case Pagina::Config:
            lblLinhaHelp_->setText("Configuração");
            break;
        case Pagina::Pagto:
            lblLinhaHelp_->setText("Pagamento");
            break;
        case Pagina::Pesquisa:
            lblLinhaHelp_->setText("Pesquisa");
            break;
        default:
            break;  // the customer page keeps the line as it was
    }
}

void TfrmPdvPrinc::AplicacaoDesativada() {
    if (!frameVenda_)
        return;
    PintaFundo(frameVenda_->edtVendaDigitado, Qt::red);
}

void TfrmPdvPrinc::AplicacaoAtivada() {
    if (!frameVenda_)
        return;
    PintaFundo(frameVenda_->edtVendaDigitado, frameVenda_->CorDigitado());
    if (pdv::PodeFocar(frameVenda_->edtVendaDigitado))
        frameVenda_->edtVendaDigitado->setFocus();
}

QColor TfrmPdvPrinc::CorHexa(std::string_view texto) {
    const std::string_view digitos = texto.size() > 1 ? texto.substr(1, 6) : std::string_view{};
    if (digitos.empty())
        return Qt::red;
    unsigned valor = 0;
    for (char c : digitos) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return Qt::red;
        valor = valor * 16 + static_cast<unsigned>(d);
    }
    return QColor((valor >> 16) & 0xFF, (valor >> 8) & 0xFF, valor & 0xFF);
}

void TfrmPdvPrinc::AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) {
    barra_.AtualizaProgresso(texto, posicao, maximo);
}

void TfrmPdvPrinc::AppException(const std::string& classe, const std::string& mensagem, const std::string& texto) {
    // The page in use shows the operator's sentence; the class and the
    // exception's own text go to the settings page's box and the log.
    const std::string detalhe = Format("#### EXCEPTION %s: %s", classe.c_str(), mensagem.c_str());
    if (tela_->currentIndex() == Pagina::Login && telaLogin_) {
        telaLogin_->MostraMensagem(texto, telaLogin_->Visao().MensagemErro);
    } else if (tela_->currentIndex() == Pagina::Venda && frameVenda_) {
        frameVenda_->lblVendaMsgErro->setText(QString::fromStdString(texto));
    }
    if (frameConfig_)
        frameConfig_->AdicionaLog(detalhe);
    GravaLog(detalhe);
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

    if (estado_.Ocupado.Sincronizacao) {
        if (tela_->currentIndex() == Pagina::Login)
            telaLogin_->MostraMensagem("### Aguarde o término da gravação ###", telaLogin_->Visao().MensagemErro);
        CanClose = false;
        return;
    }

    if (estado_.Ocupado.Emissao || estado_.Ocupado.Processamento) {
        const std::string texto = estado_.Ocupado.Emissao ? "Emitindo Nota..." : "Processando Dados...";
        GravaLog(texto);
        switch (tela_->currentIndex()) {
            case Pagina::Venda:
                frameVenda_->MensagemErro(texto);
                break;
            case Pagina::Pagto:
                framePagamento_->memEmissaoCupom->appendPlainText(QString::fromStdString(texto));
                break;
            case Pagina::Login: {
                // Shown as a login message, but the operator stays logged in.
                const std::string legenda = "[X] " + texto;
                telaLogin_->MostraMensagem(legenda, true);
                GravaLog(legenda);
                break;
            }
            default:
                break;
        }
        CanClose = false;
        return;
    }

    if (estado_.Operador.Logado()) {
        const QString titulo =
            QString::fromStdString(Format("Usuário %s tem login ativo.", estado_.Operador.Login.usuario.c_str()));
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
    tela_->setCurrentIndex(Pagina::Login);
    telaLogin_->MostraMensagem(telaLogin_->Visao().Mensagem, telaLogin_->Visao().MensagemErro);

    if (ProcessamentoEntreCupons)
        ProcessamentoEntreCupons();

    const Status resposta =
        LogoffRetaguarda ? LogoffRetaguarda() : Status::Failure("logoff indisponível nesta estação");
    cursor.Libera();
    ProcessaMensagens();

    const bool feito = telaLogin_->FimDoLogoff(resposta);
    if (feito)
        filtroLeitor_->DescartaGuardadas();
    ProcessaMensagens();
    return feito;
}

IImpressaoAvulsa& TfrmPdvPrinc::ImpressaoAvulsa() { return *impressaoAvulsa_; }

void TfrmPdvPrinc::DefineVendaAposLogin(IVendaAposLogin* venda) {
    venda_ = venda ? venda : vendaPadrao_.get();
    telaLogin_ = std::make_unique<TTelaLogin>(
        contexto_, *venda_, [this](TTelaLogin& tela) { return InicializaPDV ? InicializaPDV(tela) : false; });
    frameLogin_->DefineTela(telaLogin_.get());
}

void TfrmPdvPrinc::MostraPagina(int pagina) { tela_->setCurrentIndex(pagina); }

int TfrmPdvPrinc::PaginaAtual() const { return tela_->currentIndex(); }

void TfrmPdvPrinc::MostraIcone(TIconeStatus icone, int indice) {
    switch (icone) {
        case TIconeStatus::Aplicacao:
            MostraImagem(imgAplic_, indice);
            break;
        case TIconeStatus::Pinpad:
            MostraImagem(imgPinpad_, indice);
            break;
        case TIconeStatus::Nuvem:
            MostraImagem(imgCloud_, indice);
            break;
    }
}

void TfrmPdvPrinc::LinhaAjuda(const std::string& texto) { lblLinhaHelp_->setText(QString::fromStdString(texto)); }

void TfrmPdvPrinc::RestauraLinhaAjuda() { TelaMudou(PaginaAtual()); }

void TfrmPdvPrinc::ZeraProgresso() { barra_.Zera(); }

bool TfrmPdvPrinc::PodeFocar() const { return pdv::PodeFocar(this); }

}  // namespace pdv

namespace pdv {

Status TfrmPdvPrinc::ConfiguraTeclado(const TRetagLayout& layout) {
    teclado_->ConfiguraTeclado(layout);
    if (retaguarda_)
        retaguarda_->TextoAjuda = teclado_->TextoAjuda;
    if (montagem_)
        montagem_->Venda().RotuloTeclaDesconto = acoesTeclado_->RotuloDesconto;
    return Status::Ok();
}

bool TfrmPdvPrinc::eventFilter(QObject* alvo, QEvent* evento) {
    // Every dialog opened over the window (questions, help, typed answers)
    // opens inside it with its buttons in view, and stays there as it takes
    // its size.
    if (evento->type() == QEvent::Show || evento->type() == QEvent::Resize) {
        auto* dialogo = qobject_cast<QDialog*>(alvo);
        if (dialogo && dialogo->isWindow() && dialogo->isVisible() && dialogo->parentWidget() &&
            dialogo->parentWidget()->window() == this)
            PosicionaDialogo(dialogo, this);
        return QMainWindow::eventFilter(alvo, evento);
    }
    if (evento->type() != QEvent::KeyPress || !teclado_)
        return QMainWindow::eventFilter(alvo, evento);
    auto* w = qobject_cast<QWidget*>(alvo);
    if (!w)
        return QMainWindow::eventFilter(alvo, evento);
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    // A key its control left alone goes on to the control's parents: it was
    // dealt with where it was typed (the login's ENTER is not the sale
    // page's once the login showed that page).
    if (filtroLeitor_ && filtroLeitor_->Repassada(w, evento))
        return QMainWindow::eventFilter(alvo, evento);
    if (w->window() != this || !isActiveWindow())
        return QMainWindow::eventFilter(alvo, evento);
    // ENTER on a focused button does what its click does, on every page and
    // panel (outside a dialog a button takes only the space bar itself).
    if (auto* botao = qobject_cast<QAbstractButton*>(w);
        botao && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
        !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        if (botao->isEnabled() && botao->isVisible() && !tecla->isAutoRepeat())
            botao->click();
        return true;
    }
    const std::uint16_t codigo = TeclaVirtual(tecla->key(), tecla->modifiers());
    // While the idle till sends its off-line documents a shortcut waits for
    // the end of the sending instead of running inside it.
    if (montagem_ && teclado_->EhAtalho(codigo) && montagem_->ReenvioOcioso().Adia([this, codigo] {
            if (teclado_)
                teclado_->FormShortCut(codigo);
        }))
        return true;
    if (codigo != 0 && teclado_->FormShortCut(codigo))
        return true;
    // On the sale page a scan is never lost: a key outside its fields goes
    // to the entry field (or is refused there in words), followed once.
    if (PaginaAtual() == Pagina::Venda && frameVenda_) {
        switch (frameVenda_->TeclaForaDosCampos(w, *tecla)) {
            case TframeVenda::ForaDosCampos::Segue:
                break;
            case TframeVenda::ForaDosCampos::Recusada:
                return true;
            case TframeVenda::ForaDosCampos::Entrada:
                if (filtroLeitor_)
                    filtroLeitor_->Reenvia(frameVenda_->edtVendaDigitado, *tecla);
                return true;
        }
    }
    return QMainWindow::eventFilter(alvo, evento);
}

}  // namespace pdv
