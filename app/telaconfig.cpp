/*
 * Carries out the actions of the settings screen and keeps what it shows in visao_, without
 * drawing anything. An action changes visao_ or the log box and then signals the frame through
 * AoMudar or AoLog. The settings themselves live in the client and station record reached through
 * ctx_, so saving changes memory and the other actions read from there. VerificaConfig decides
 * whether the station is usable, and relies on VerificaImpressora clearing the printer setting
 * when the printer fails. Services in servicos_ may be absent, and each action has its own answer
 * for that.
 */
#include "app/telaconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "checkout/textoexcecao.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// No fiscal component was given to the screen (the station runs without one).
constexpr char kSemFiscal[] = "Componente fiscal indisponível";

// The whole trimmed text must be a number: "12" gives 12, while "12a" stops after two of three
// characters and gives padrao, as blank text does.
int ComoInteiro(const std::string& texto, int padrao) {
    const std::string t = Trim(texto);
    if (t.empty())
        return padrao;
    std::size_t fim = 0;
    try {
        // stol accepts a sign, so "-3" is returned as -3 and the caller has to judge the range.
        // Text without digits, or too large for a long, throws and ends as padrao.
        const long v = std::stol(t, &fim, 10);
        return fim == t.size() ? static_cast<int>(v) : padrao;
    } catch (const std::exception&) {
        return padrao;
    }
}

// A number above 0, else 0 (not a number, negative or too long).
std::int64_t Cartao(const std::string& texto) {
    const std::string t = Trim(texto);
    // Eighteen digits stay below 10^18, which fits 64 bits, so stoll cannot overflow. A sign or an
    // inner space also gives 0.
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(t);
}

}  // namespace

// The context is held by reference and must outlive the screen; the interface pointers inside
// servicos are borrowed, not owned.
TTelaConfig::TTelaConfig(TContextoTelas& contexto, TServicosConfig servicos)
    : ctx_(contexto), servicos_(std::move(servicos)) {}

// Signals the change and then lets pending events run, so the frame can show it before a slow call
// that follows, such as a ping.
void TTelaConfig::Mostra() {
    if (AoMudar)
        AoMudar();
    if (ctx_.Navegacao)
        ctx_.Navegacao->ProcessaEventos();
}

void TTelaConfig::InicializaTela(int largura, int altura) {
    // Drops everything shown so far, including a typed card number and password. AoMudar comes
    // before the first log lines, so the frame sees the empty state first and then receives the
    // lines through AoLog.
    visao_ = TVisaoConfig{};
    if (AoMudar)
        AoMudar();
    AdicionaLog(" * CONFIGURAÇÃO");
    AdicionaLog(Format("   - Fundo=%dx%d", largura, altura));
    AdicionaLog("   - Pasta_Config=" + ctx_.PastaConfig);
}

// Signals through AoLog only; a caller that also changed other parts of visao_ has to call Mostra.
void TTelaConfig::AdicionaLog(const std::string& texto) {
    visao_.Log.push_back(texto);
    if (AoLog)
        AoLog(texto);
}

void TTelaConfig::MostraErro(const std::string& texto) {
    visao_.Erro = texto;
    if (AoMudar)
        AoMudar();
}

// Rebuilds the list from scratch: serial ports, raw queues, "PDF", then USB files. "PDF" is
// offered even without a source, and VerificaImpressora compares the setting with that exact text.
void TTelaConfig::BuscarImpressoras() {
    std::vector<std::string> lista;
    if (IListaImpressoras* fonte = servicos_.Impressoras) {
        for (std::string& porta : fonte->PortasSeriais())
            lista.push_back(std::move(porta));
        // A queue called "caixa" is listed as "RAW:caixa", which keeps it distinct from a port of
        // the same name.
        for (const std::string& fila : fonte->FilasRaw())
            lista.push_back("RAW:" + fila);
        lista.push_back("PDF");
        for (std::string& arquivo : fonte->ArquivosUsb())
            lista.push_back(std::move(arquivo));
    } else {
        lista.push_back("PDF");
    }
    visao_.Impressoras = std::move(lista);
    if (AoMudar)
        AoMudar();
}

// Copies the typed fields into memory and checks the station again; nothing is written to the
// settings file here. The result is both the state of the login button and the return value.
bool TTelaConfig::btnIniSalvarClick(const TCamposConfig& campos) {
    TClienteRetaguarda& c = Cliente();
    TPontoVenda& pv = *c.PontoVenda;
    c.Servidor = Trim(campos.Servidor);
    // Lower case as in CarregaConfigINI and GravaConfigINI, so the value is the same however it
    // was entered.
    c.TenantID = LowerCase(Trim(campos.Tenant));
    // -1 marks a company or station number that is blank or unreadable; VerificaConfig then puts
    // the focus on that field.
    pv.Empresa = ComoInteiro(campos.Empresa, -1);
    pv.NumPdv = ComoInteiro(campos.Pdv, -1);
    pv.Impressora = campos.Impressora;
    pv.GavetaSinalInvertido = campos.GavetaSinalInvertido;
    c.ConsultarStatus = campos.ConsultarStatus;
    c.RecriarCupom = campos.RecriarCupom;
    // A blank or unreadable limit becomes 0, not the 10 or 20 that CarregaConfigINI uses for a
    // missing key.
    c.EnviarCupons = ComoInteiro(campos.LimiteCupons, 0);
    c.EnviarAberturas = ComoInteiro(campos.LimiteAberturas, 0);
    c.EnviarRecargas = ComoInteiro(campos.LimiteRecargas, 0);
    c.EnviarMotivos = ComoInteiro(campos.LimiteMotivos, 0);
    // Must come after all the assignments, because the check reads the values from the client.
    // Without the hook the login stays disabled.
    visao_.LoginHabilitado = servicos_.VerificaConfig && servicos_.VerificaConfig();
    Mostra();
    return visao_.LoginHabilitado;
}

// With focus available the login page opens at once; otherwise the start-up check is scheduled
// again and gets there later.
void TTelaConfig::btnIniLoginClick() {
    const bool podeFocar = ctx_.Navegacao && ctx_.Navegacao->PodeFocar();
    GravaLog(std::string("[Login] CanFocus = ") + (podeFocar ? "True" : "False"));
    if (podeFocar) {
        ctx_.Navegacao->MostraPagina(Pagina::Login);
        if (servicos_.HabilitaLogin)
            servicos_.HabilitaLogin(true);
    } else if (servicos_.ReiniciaVerificacao) {
        servicos_.ReiniciaVerificacao();
    }
}

Status TTelaConfig::btnPingClick() {
    TClienteRetaguarda& c = Cliente();
    // Servidor may be typed as "user:pass@host", so the address goes through HostSemUsuario before
    // it reaches the log box and the log file.
    const std::string aviso =
        Format("Verificando conexão com servidor [%s]...", TClienteRetaguarda::HostSemUsuario(c.Servidor).c_str());
    AdicionaLog(aviso);
    GravaLog(aviso);
    Mostra();
    Status resultado = Status::Ok("OK: Servidor respondeu.");
    // Only a successful ping touches the icon; a failed one leaves it as it was.
    if (c.WS_Ping_Get(ctx_.Progresso).ok()) {
        if (ctx_.Navegacao)
            ctx_.Navegacao->MostraIcone(TIconeStatus::Nuvem, 1);
    } else {
        // The text stays the one the operators know; the outcome is a failure.
        resultado = Status::Failure("OK: Servidor OFFLINE.");
    }
    AdicionaLog(resultado.text());
    GravaLog(resultado.text());
    return resultado;
}

// HostVerificacao, when set, replaces the server as the host to reach. Both SEFAZ actions call
// this before they use the fiscal component.
bool TTelaConfig::PingVerificacao() {
    TClienteRetaguarda& c = Cliente();
    return c.PingSistemaOperacional(c.HostVerificacao.empty() ? c.Servidor : c.HostVerificacao);
}

// Offline, not Failure, lets the caller tell an unreachable host from an error in the query
// itself.
Status TTelaConfig::FalhaNoPing() {
    const std::string texto = "#### Falha no PING";
    Avisa(texto);
    return Status::Offline(texto);
}

void TTelaConfig::Avisa(const std::string& texto) {
    MostraErro(texto);
    AdicionaLog(texto);
    GravaLog(texto);
}

// A missing component, a refused query and an exception all go through Avisa and return Failure
// with the same text the operator sees.
Status TTelaConfig::btnStatusSefazClick() {
    IFiscalConfig* fiscal = servicos_.Fiscal;
    if (!fiscal) {
        Avisa(kSemFiscal);
        return Status::Failure(kSemFiscal);
    }
    try {
        const std::string aviso = Format("Verificando SEFAZ/%s...", fiscal->UF().c_str());
        AdicionaLog(aviso);
        GravaLog(aviso);
        Mostra();
        // Tested first, so that without a connection the fiscal component is not asked at all.
        if (!PingVerificacao())
            return FalhaNoPing();
        // Set again before each query, because the environment follows the current login.
        fiscal->DefineAmbiente(ctx_.Estado->Operador.Login.producao);
        std::string mensagem, resposta;
        if (!fiscal->StatusServico(mensagem, resposta)) {
            Avisa(mensagem);
            return Status::Failure(mensagem);
        }
        AdicionaLog("RESPOSTA: " + mensagem);
        AdicionaLog(resposta);
        GravaLog(resposta);
        Mostra();
        return Status::Ok(resposta);
    } catch (const std::exception& e) {
        const std::string texto = TextoParaOperador("StatusServico", &e);
        Avisa(texto);
        return Status::Failure(texto);
    }
}

// Here the ping and the question come before the test for the component, so fiscal may still be
// null when the title is built; the state is then left blank.
Status TTelaConfig::btnConsultarNFCeClick() {
    IFiscalConfig* fiscal = servicos_.Fiscal;
    if (!PingVerificacao())
        return FalhaNoPing();
    std::string chave;
    const std::string titulo = Format("Consulta de NFC-e na SEFAZ/%s...", fiscal ? fiscal->UF().c_str() : "");
    // A cancelled dialog, or none at all, ends as Refused with no text and no log line.
    if (!servicos_.PerguntaTexto || !servicos_.PerguntaTexto(titulo, "Chave de Acesso:", chave))
        return Status::Refused("");
    try {
        // Thrown so that a missing component takes the same path as a failed query: logged, shown
        // and returned as Failure.
        if (!fiscal)
            throw std::runtime_error(kSemFiscal);
        const std::string resposta = fiscal->ConsultaChave(Trim(chave));
        AdicionaLog(resposta);
        Mostra();
        return Status::Ok(resposta);
    } catch (const std::exception& e) {
        AdicionaLog(e.what());
        Mostra();
        return Status::Failure(e.what());
    }
}

// Built from the values in memory, not from the file, so a change that was saved but not yet
// written already appears in the printout.
std::string TTelaConfig::TextoINI() const {
    const TClienteRetaguarda& c = *ctx_.Retaguarda;
    const TPontoVenda& pv = *c.PontoVenda;
    const TRetagLogin& login = ctx_.Estado->Operador.Login;
    std::string t = "pdv.ini\n";
    const auto secao = [&t](const char* nome) { t += Format("\n[%s]\n", nome); };
    const auto texto = [&t](const char* chave, const std::string& valor) {
        t += Format("%s=%s\n", chave, valor.c_str());
    };
    // The long long parameter widens int and 32-bit values to what %lld expects; passing them
    // straight to Format would not match.
    const auto numero = [&t](const char* chave, long long valor) { t += Format("%s=%lld\n", chave, valor); };
    secao("RETAGUARDA");
    texto("Servidor", c.Servidor);
    texto("TenantID", c.TenantID);
    numero("Porta", c.Porta);
    secao("PROXY");
    texto("Server", c.Proxy.host);
    numero("Port", c.Proxy.port);
    texto("User", c.Proxy.user);
    // Masked because this text ends up on paper.
    texto("Pass", "***");
    secao("ESTACAO");
    numero("Empresa", pv.Empresa);
    numero("NumPdv", pv.NumPdv);
    texto("Serial", pv.UUID);
    texto("Impressora", pv.Impressora);
    texto("PortaImpressora", pv.PortaImpressora);
    texto("ModeloImpressora", pv.ModeloImpressora);
    texto("RawPrinter", pv.RawPrinter);
    texto("DataLogin", pv.DataLogin.Format("yyyy-mm-dd"));
    numero("GavetaSinalInvertido", pv.GavetaSinalInvertido ? 1 : 0);
    numero("SemGaveta", c.SemGaveta ? 1 : 0);
    numero("CodigoLoja", c.CodigoLoja);
    texto("CorFonte", c.CorFonte);
    numero("CupomInicial", c.CupomInicial);
    texto("SitefDemo", c.SitefDemo);
    numero("ConsultarStatus", c.ConsultarStatus ? 1 : 0);
    numero("RecriarCupom", c.RecriarCupom ? 1 : 0);
    secao("OFFLINE");
    // These three come from the current login's state, not from the station record.
    numero("Producao", login.producao ? 1 : 0);
    numero("Gaveta", login.gaveta ? 1 : 0);
    numero("Pinpad", login.pinpad ? 1 : 0);
    secao("LIMITES");
    numero("EnviarCupons", c.EnviarCupons);
    numero("EnviarAberturas", c.EnviarAberturas);
    numero("EnviarRecargas", c.EnviarRecargas);
    numero("EnviarMotivos", c.EnviarMotivos);
    return t;
}

Status TTelaConfig::btnImprimirINIClick() {
    // The frame drops the outcome: every failure is told here.
    Status s = servicos_.Impressao ? servicos_.Impressao->ImprimeCanhotoAvulso("SETUP", TextoINI(), false)
                                   : Status::Failure("Impressora indisponível");
    if (!s.ok()) {
        AdicionaLog(s.text());
        Mostra();
    }
    return s;
}

// The steps run in a fixed order: card, supervisor, password, permission. Each one that fails
// returns early with Contingencia unchanged, and only the last part switches it on.
void TTelaConfig::btnAtivarContingenciaClick() {
    TClienteRetaguarda& c = Cliente();
    TPontoVenda& pv = *c.PontoVenda;
    // Cartao answers 0 for blank or non-numeric text, so this case only moves the focus to the
    // field.
    const std::int64_t cartao = Cartao(visao_.Supervisor);
    if (cartao <= 0) {
        visao_.Foco = TVisaoConfig::TFoco::Supervisor;
        Mostra();
        return;
    }
    IAutorizacaoSupervisor* autorizacao = servicos_.Autorizacao;
    // Without an authorisation service the id becomes -1 and the next test returns, which is why
    // the later uses of autorizacao need no null check.
    pv.IdSupervisor = autorizacao ? autorizacao->DecodificaCartao(cartao) : -1;
    if (pv.IdSupervisor < 0) {
        visao_.Supervisor.clear();
        visao_.Contingencia = "Supervisor inválido";
        GravaLog(visao_.Contingencia);
        Mostra();
        return;
    }
    // Trim serves this test only; the hash below is taken from the password as typed, spaces
    // included.
    if (Trim(visao_.Senha).empty()) {
        visao_.Foco = TVisaoConfig::TFoco::Senha;
        Mostra();
        return;
    }
    // Upper case first, so "abc" and "ABC" give the same hash. The hash stays in the client, and
    // the permission test receives it from there.
    c.SenhaSupervisor = MD5Hex(UpperCase(visao_.Senha));
    GravaLog(Format("Nível mínimo: %d", kNivelContingencia));
    const Status permissao =
        autorizacao->TemPermissaoPara(kNivelContingencia, pv.IdSupervisor, pv.Empresa, c.SenhaSupervisor);
    if (!permissao.ok()) {
        // After a refusal both fields are emptied, and the operator starts again from the card.
        visao_.Supervisor.clear();
        visao_.Senha.clear();
        visao_.Contingencia = permissao.text();
        GravaLog(permissao.text());
        visao_.Foco = TVisaoConfig::TFoco::Supervisor;
        Mostra();
        return;
    }
    c.Contingencia = true;
    // Supervisor 42 named Ana gives "Falha de Internet (42:Ana)".
    c.MotivoContingencia = Format("%s (%lld:%s)", "Falha de Internet", static_cast<long long>(pv.IdSupervisor),
                                  autorizacao->NomeUsuario(pv.IdSupervisor).c_str());
    visao_.Contingencia = "CONTINGÊNCIA ATIVADA\n" + c.MotivoContingencia;
    GravaLog(visao_.Contingencia);
    c.InicioContingencia = DateTime::Now();
    // The typed credentials are no longer needed once permission is given, so they do not stay in
    // the visible state.
    visao_.Supervisor.clear();
    visao_.Senha.clear();
    visao_.AutorizacaoHabilitada = false;
    visao_.AtivarHabilitado = false;
    visao_.DesativarHabilitado = true;
    // Enabled whatever the last check said, so that the station can be used while contingency is
    // on.
    visao_.LoginHabilitado = true;
    visao_.Foco = TVisaoConfig::TFoco::Nenhum;
    Mostra();
}

// Asks for no authorisation. The reason, the start time and LoginHabilitado keep their values; "#"
// is the label's initial text.
void TTelaConfig::btnDesativarContingenciaClick() {
    Cliente().Contingencia = false;
    visao_.AutorizacaoHabilitada = true;
    visao_.Contingencia = "#";
    visao_.AtivarHabilitado = true;
    visao_.DesativarHabilitado = false;
    Mostra();
}

void TTelaConfig::TeclaAutorizacao(char tecla) {
    if (tecla == '\r' || tecla == '\n')
        btnAtivarContingenciaClick();
}

// Texts are joined in table order, so no paper with an open cover gives "TAMPA ABERTA;SEM PAPEL;".
// A state without a row adds nothing: stErroLeitura alone would read "OK", so VerificaImpressora
// tests it beforehand.
std::string TTelaConfig::TextoStatusImpressora(TVIRiPosPrinterStatus status) {
    using S = TVIRiPosTipoStatus;
    static const std::pair<S, const char*> kTextos[] = {
        {S::stErro, "ERRO;"},
        {S::stTampaAberta, "TAMPA ABERTA;"},
        {S::stApenasEscrita, "NÃO SERIAL/Apenas Escrita;"},
        {S::stOffLine, "FORA DE LINHA;"},  // in Portuguese, as every state shown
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

// The "PDF" printer writes its receipts to a text file: the file lives in a
// folder of this run's own, created exclusively, never at a fixed name of
// the shared temporary folder.
std::string TTelaConfig::PortaArquivoPDF() {
    // Created at the first use and then kept for the life of this object. mkdtemp overwrites the
    // six X characters in place, so it needs the string's own buffer. If it fails, pastaPDF_ stays
    // empty and the next call tries again.
    if (pastaPDF_.empty()) {
        std::string modelo = TempDirectory() + "pdv-cupom-XXXXXX";
        if (!::mkdtemp(modelo.data()))
            throw std::runtime_error(
                FalhaDeArquivo("criar a pasta do cupom em texto", modelo, MotivoFalhaSistema(errno)));
        pastaPDF_ = IncludeTrailingPathDelimiter(modelo);
    }
    const std::string arquivo = pastaPDF_ + "cupom.txt";
    // O_EXCL makes the first call create the file, readable by its owner only. Later calls get
    // EEXIST, which is accepted because the folder is private to this run. The descriptor is
    // closed at once, since the printer receives the path.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        throw std::runtime_error(FalhaDeArquivo("criar o cupom em texto", arquivo, MotivoFalhaSistema(errno)));
    return arquivo;
}

// Returns nothing: the outcome is read from estacao.Impressora, which is emptied when a step
// throws. A status such as no paper is only logged and keeps the setting.
void TTelaConfig::VerificaImpressora() {
    TClienteRetaguarda& cliente = Cliente();
    TPontoVenda& estacao = *cliente.PontoVenda;
    TVIRiPosPrinter& impressora = *ctx_.Impressora;
    AdicionaLog(Format("Verificando conexão com impressora [%s]...", estacao.Impressora.c_str()));
    try {
        if (estacao.Impressora != "PDF") {
            AdicionaLog("Setando porta da impressora...");
            // The printer is deactivated before its port changes, in case an earlier use left it
            // active; the PDF branch does the same.
            impressora.Desativar();
            impressora.SetPorta(estacao.Impressora);
            impressora.ControlePorta = true;
            if (!cliente.SemGaveta) {
                AdicionaLog("Configurando sinal invertido (gaveta) da impressora...");
                impressora.ConfigGaveta.SinalInvertido = estacao.GavetaSinalInvertido;
            }
            // Path, port and drawer signal are set before CarregaLib, so they are in place when
            // the library loads.
            TLibNaoFiscal& lib = *ctx_.LibNaoFiscal;
            AdicionaLog(Format("Configura a LIB da impressora [%s]...", TLibNaoFiscal::NomeLib));
            lib.PathDLL = ctx_.PastaConfig;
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
        // A printer that did not answer is not "OK": the log says why.
        if (status.Has(TVIRiPosTipoStatus::stErroLeitura))
            AdicionaLog("Status da impressora não lido: " + impressora.FalhaLeitura());
        else
            AdicionaLog("Status da impressora: " + TextoStatusImpressora(status));
        impressora.Desativar();
    } catch (const std::exception& e) {
        // Cleared before the clean-up below, whose own exception is swallowed so that the first
        // error is the one logged.
        estacao.Impressora.clear();
        try {
            impressora.Desativar();
        } catch (const std::exception&) {
        }
        // Names the printer's port, because the setting has just been emptied.
        AdicionaLog(Format("[%s] %s", impressora.Porta().c_str(), e.what()));
    }
}

// Stops at the first problem and puts the focus on the setting concerned, so the operator is asked
// for one thing at a time. Unlike in Mostra, Navegacao must be set here.
bool TTelaConfig::VerificaConfig(const TJanelaVerificacao& janela) {
    TClienteRetaguarda& cliente = Cliente();
    TPontoVenda& estacao = *cliente.PontoVenda;

    janela.FocaCampo("");
    AdicionaLog("SQLite: " + std::to_string(ctx_.Dados ? ctx_.Dados->VersaoSchema : 0));
    ctx_.Navegacao->MostraIcone(TIconeStatus::Nuvem, 0);
    janela.ProcessaEventos();

    // The outcome is not looked at: a server that does not answer does not by itself make the
    // station unusable.
    if (!cliente.Servidor.empty())
        janela.Ping();

    if (cliente.Servidor.empty()) {
        janela.FocaCampo("Servidor");
        return false;
    }
    if (Trim(cliente.TenantID).empty()) {
        janela.FocaCampo("TenantID");
        return false;
    }
    // Negative means missing, the -1 that both loading and saving use for an absent number.
    if (estacao.Empresa < 0) {
        janela.FocaCampo("Empresa");
        return false;
    }
    if (estacao.NumPdv < 0) {
        janela.FocaCampo("NumPdv");
        return false;
    }

    // The hook may empty the setting, so it is tested again afterwards instead of in an else: a
    // port that fails to open leads to the same request as a blank one.
    if (!estacao.Impressora.empty())
        janela.VerificaImpressora();
    if (estacao.Impressora.empty()) {
        janela.FocaCampo("Impressora");
        return false;
    }

    // The version gate.
    const std::int64_t build = ctx_.VersaoNuvem;
    // Read after the ping and the printer check, so the comparison uses whatever the client holds
    // by then.
    const std::int32_t minima = cliente.VersaoMinima;
    const std::int32_t ultima = cliente.VersaoUltima;
    // A build of 0 or less is treated as unknown and passes. Below the minimum there is no way on:
    // build 120 with minimum 130 either upgrades or closes the program, and the check fails in
    // both cases.
    if (build > 0 && build < minima) {
        Avisa(Format("#### Versão mínima: %d ####", minima));
        const std::string texto =
            Format("Release atual: %lld\nRelease mínimo: %d", static_cast<long long>(build), minima);
        if (janela.PerguntaAtualizacao("Atualização necessária", texto, "Fechar programa"))
            janela.Atualiza();
        else
            ctx_.Navegacao->EncerraPrograma();
        return false;
    }
    if (build <= 0)
        return true;
    // An optional upgrade: build 120 with minimum 100 and latest 130 may continue. Postponing
    // returns true, while accepting returns false so that the start does not go on during the
    // upgrade.
    if (build < ultima) {
        Avisa(Format("#### Versão nova: %d ####", ultima));
        const std::string texto =
            Format("Release atual: %lld\nRelease novo: %d", static_cast<long long>(build), ultima);
        if (janela.PerguntaAtualizacao("Atualização disponível", texto, "Lembre-me mais tarde")) {
            janela.Atualiza();
            janela.ProcessaEventos();
            return false;
        }
        return true;
    }
    return true;
}

}  // namespace pdv
