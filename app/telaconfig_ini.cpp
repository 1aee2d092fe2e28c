// The station settings file "pdv.ini": read once at start, written back at
// exit (and when the station serial is first made, so a crash cannot change
// the station's identity).
#include <sys/stat.h>

#include <exception>
#include <stdexcept>

#include "app/telaconfig.h"
#include "app/contextotelas.h"
#include "app/registrologin.h"
#include "records/retag_login.h"
#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/stationkey.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// The file holds the station's settings and secrets: only its owner may read it.
constexpr unsigned kModoArquivo = 0600;

void GravaPrivado(IniFile& ini) {
    ini.UpdateFile(kModoArquivo);
    ::chmod(ini.path().c_str(), kModoArquivo);
}

// The proxy password lives in "PassCifrada", encrypted under the station
// key; the clear "Pass" of older files (and of the launcher's) is still read
// and, in pdv.ini, written back encrypted as soon as it is read.
constexpr const char* kSenhaCifrada = "PassCifrada";

// The password of chaveCifrada in the section, opened with the station key;
// none when the key is missing or does not open it (the log then says
// which: "[<section>] a <what> não abre com a chave da estação").
std::optional<std::string> LeSenhaCifrada(const IniFile& ini, const char* secao, const char* chaveCifrada,
                                          const char* qual, const std::optional<StationKey>& chave) {
    std::optional<std::string> senha;
    if (chave)
        senha = DecryptSecret(ini.ReadString(secao, chaveCifrada, ""), *chave);
    if (!senha)
        GravaLog(Format("[%s] a %s não abre com a chave da estação", secao, qual));
    return senha;
}

// The PROXY section, missing keys read as blank.
void LeProxy(const IniFile& ini, HttpProxy& proxy, const std::optional<StationKey>& chave) {
    proxy.host = ini.ReadString("PROXY", "Server", "");
    proxy.port = ini.ReadInteger("PROXY", "Port", 0);
    proxy.user = ini.ReadString("PROXY", "User", "");
    proxy.pass = ini.ReadString("PROXY", "Pass", "");
    if (!ini.ValueExists("PROXY", kSenhaCifrada))
        return;
    if (auto senha = LeSenhaCifrada(ini, "PROXY", kSenhaCifrada, "senha", chave))
        proxy.pass = std::move(*senha);
}

// A password kept encrypted under the station key in chaveCifrada of the
// section; the clear key of older files (chaveClara, when one) goes. Without
// a station key it is not written (whatever encrypted value the file holds
// stays), and never in clear.
void GravaSenhaCifrada(IniFile& ini, const char* secao, const char* chaveClara, const char* chaveCifrada,
                       const char* qual, const std::string& senha, const std::optional<StationKey>& chave) {
    if (chaveClara)
        ini.DeleteKey(secao, chaveClara);
    if (senha.empty())
        ini.DeleteKey(secao, chaveCifrada);
    else if (chave)
        ini.WriteString(secao, chaveCifrada, EncryptSecret(senha, *chave));
    else
        GravaLog(Format("[GravaConfigINI] sem chave da estação: %s não gravada", qual));
}

// The proxy password, encrypted.
void GravaSenhaProxy(IniFile& ini, const std::string& senha, const std::optional<StationKey>& chave) {
    GravaSenhaCifrada(ini, "PROXY", "Pass", kSenhaCifrada, "senha do proxy", senha, chave);
}

// The back office's server: the host in Servidor; the user information an
// address may carry ("user:pass@host") in UsuarioServidor and, encrypted
// under the station key, SenhaServidorCifrada. A Servidor written with user
// information is moved to those keys as soon as it is read.
constexpr const char* kUsuarioServidor = "UsuarioServidor";
constexpr const char* kSenhaServidorCifrada = "SenhaServidorCifrada";

// Splits "user:pass@host" (the last "@" ends the user information, the
// first ":" in it the user); true when the address carried any.
bool SeparaUsuarioDoServidor(std::string& servidor, std::string& usuario, std::string& senha) {
    const auto arroba = servidor.rfind('@');
    if (arroba == std::string::npos)
        return false;
    const std::string info = servidor.substr(0, arroba);
    servidor = servidor.substr(arroba + 1);
    const auto doisPontos = info.find(':');
    usuario = info.substr(0, doisPontos);
    senha = doisPontos == std::string::npos ? std::string() : info.substr(doisPontos + 1);
    return true;
}

void LeServidor(const IniFile& ini, TClienteRetaguarda& cliente, const std::optional<StationKey>* chave) {
    cliente.Servidor = ini.ReadString("RETAGUARDA", "Servidor", "");
    cliente.UsuarioServidor = ini.ReadString("RETAGUARDA", kUsuarioServidor, "");
    cliente.SenhaServidor.clear();
    if (ini.ValueExists("RETAGUARDA", kSenhaServidorCifrada))
        if (auto senha = LeSenhaCifrada(ini, "RETAGUARDA", kSenhaServidorCifrada, "senha do servidor",
                                        chave ? *chave : std::optional<StationKey>()))
            cliente.SenhaServidor = std::move(*senha);
    std::string usuario, senha;
    if (SeparaUsuarioDoServidor(cliente.Servidor, usuario, senha)) {
        cliente.UsuarioServidor = usuario;
        cliente.SenhaServidor = senha;
    }
}

// The server's keys as the file keeps them.
void GravaServidor(IniFile& ini, const TClienteRetaguarda& cliente, const std::optional<StationKey>& chave) {
    std::string servidor = cliente.Servidor, usuario = cliente.UsuarioServidor, senha = cliente.SenhaServidor;
    SeparaUsuarioDoServidor(servidor, usuario, senha);
    ini.WriteString("RETAGUARDA", "Servidor", servidor);
    if (usuario.empty())
        ini.DeleteKey("RETAGUARDA", kUsuarioServidor);
    else
        ini.WriteString("RETAGUARDA", kUsuarioServidor, usuario);
    GravaSenhaCifrada(ini, "RETAGUARDA", nullptr, kSenhaServidorCifrada, "senha do servidor", senha, chave);
}

// A date or date-time key: blank leaves the value alone; a text that does not
// parse shows the error and leaves the value alone.
void LeData(const IniFile& ini, const char* chave, bool comHora, DateTime& destino,
            const std::function<void(const std::string&, const std::string&)>& erro) {
    const std::string texto = Trim(ini.ReadString("ESTACAO", chave, ""));
    if (texto.empty())
        return;
    const FormatSettings& fs = FormatSettings::Machine();
    const auto valor = comHora ? DateTime::ParseDateTime(texto, fs) : DateTime::ParseDate(texto, fs);
    if (valor)
        destino = *valor;
    else
        erro(texto, "\"" + texto + "\" não é uma data válida");
}

}  // namespace

std::string TTelaConfig::NormalizaSerial(const std::string& texto) {
    std::string r;
    for (char c : UpperCase(texto))
        if (c != '{' && c != '}')
            r += c;
    return r;
}

void TTelaConfig::ImportaProxy(const std::string& arquivo) {
    AdicionaLog("Importando Proxy: " + arquivo);
    if (!ctx_.Proxy || !ctx_.ChaveEstacao)
        return;
    try {
        LeProxy(IniFile(ctx_.PastaConfig + arquivo), *ctx_.Proxy, *ctx_.ChaveEstacao);
    } catch (const std::exception& e) {
        AdicionaLog(e.what());
    }
}

bool TTelaConfig::CarregaConfigINI(const std::string& caminho, TClienteRetaguarda& cliente) {
    ArquivoINI = caminho;
    GravaLog("CarregaConfigINI " + caminho);
    // A write of the file that a stop cut short left its temporary file
    // beside it (".pdv.ini.~pdvtmp~" and six characters): removed before
    // the file is read, not left until the file next changes. Only the
    // file's own; this process holds the station's instance lock, so no
    // write of it is under way.
    RemoveLeftoverTempFiles(caminho);
    if (!FileExists(caminho)) {
        // The second look comes at once: a file being put in place by a
        // rename is there by now, and a missing one costs the start nothing.
        GravaLog(Format("CarregaConfigINI: [%s] não encontrado, tentando novamente...", caminho.c_str()));
        if (!FileExists(caminho))
            GravaLog(Format("CarregaConfigINI: [%s] não encontrado", caminho.c_str()));
    }
    GravaLog(Format("CarregaConfigINI [%s]...", caminho.c_str()));

    TPontoVenda& estacao = *cliente.PontoVenda;
    try {
        IniFile ini(caminho);
        LeServidor(ini, cliente, ctx_.ChaveEstacao);
        // User information found in Servidor leaves it at once, its
        // password encrypted: a kill before the exit write must not leave it
        // readable in the file. Without a station key the file is left as
        // it is.
        if (ini.ReadString("RETAGUARDA", "Servidor", "").find('@') != std::string::npos && ctx_.ChaveEstacao &&
            *ctx_.ChaveEstacao) {
            IniFile movido(caminho);
            GravaServidor(movido, cliente, *ctx_.ChaveEstacao);
            GravaPrivado(movido);
        }
        cliente.TenantID = LowerCase(ini.ReadString("RETAGUARDA", "TenantID", ""));
        cliente.Porta = ini.ReadInteger("RETAGUARDA", "Porta", 8080);
        cliente.PortaV2 = ini.ReadInteger("RETAGUARDA", "PortaV2", cliente.PortaV2);
        // Settings with no key of their own in the station's layout.
        cliente.HostVerificacao = ini.ReadString("RETAGUARDA", "HostVerificacao", cliente.HostVerificacao);
        cliente.ArquivoCA = ini.ReadString("RETAGUARDA", "ArquivoCA", cliente.ArquivoCA);
        cliente.VelocidadeMinimaBytes =
            ini.ReadInteger("RETAGUARDA", "VelocidadeMinimaBytes", cliente.VelocidadeMinimaBytes);
        cliente.JanelaVelocidadeMinimaMs =
            ini.ReadInteger("RETAGUARDA", "JanelaVelocidadeMinimaMs", cliente.JanelaVelocidadeMinimaMs);
        URLImagens = ini.ReadString("RETAGUARDA", "URLImagens", URLImagens);

        if (ini.SectionExists("PROXY") && ctx_.Proxy && ctx_.ChaveEstacao) {
            LeProxy(ini, *ctx_.Proxy, *ctx_.ChaveEstacao);
            // A password found in clear is encrypted at once: a kill before
            // the exit write must not leave it readable in the file.
            if (ini.ValueExists("PROXY", "Pass") && *ctx_.ChaveEstacao) {
                IniFile cifrada(caminho);
                GravaSenhaProxy(cifrada, ctx_.Proxy->pass, *ctx_.ChaveEstacao);
                GravaPrivado(cifrada);
            }
        }

        estacao.Empresa = ini.ReadInteger("ESTACAO", "Empresa", -1);
        estacao.NumPdv = ini.ReadInteger("ESTACAO", "NumPdv", -1);
        estacao.UUID = ini.ReadString("ESTACAO", "Serial", "");
        if (estacao.UUID.empty() || estacao.UUID != NormalizaSerial(estacao.UUID)) {
            try {
                estacao.UUID = NormalizaSerial(CreateGUIDString());
                // Kept at once: the station's identity must survive a crash
                // before the exit write.
                IniFile serial(caminho);
                serial.WriteString("ESTACAO", "Serial", estacao.UUID);
                GravaPrivado(serial);
            } catch (const std::exception& e) {
                MostraErro(Format("#### ERRO GERANDO GUID: %d", errno));
                AdicionaLog(e.what());
            }
        }
        AdicionaLog("UUID=" + estacao.UUID);

        const auto erroData = [this](const std::string& texto, const std::string& mensagem) {
            MostraErro("#### ERRO LENDO DATA: " + texto);
            AdicionaLog(mensagem);
        };
        LeData(ini, "UltimoConsumoIndevido", true, cliente.UltimoConsumoIndevido, erroData);

        estacao.Impressora = ini.ReadString("ESTACAO", "Impressora", "");
        estacao.PortaImpressora = ini.ReadString("ESTACAO", "PortaImpressora", "USB");
        estacao.ModeloImpressora = ini.ReadString("ESTACAO", "ModeloImpressora", "Epson");
        estacao.RawPrinter = ini.ReadString("ESTACAO", "RawPrinter", "");

        LeData(ini, "DataLogin", false, estacao.DataLogin, erroData);

        estacao.GavetaSinalInvertido = ini.ReadBool("ESTACAO", "GavetaSinalInvertido", false);
        cliente.SemGaveta = ini.ReadBool("ESTACAO", "SemGaveta", false);
        cliente.CodigoLoja = static_cast<std::int32_t>(ini.ReadInt64("ESTACAO", "CodigoLoja", -1));
        cliente.CorFonte = ini.ReadString("ESTACAO", "CorFonte", "#000000");
        cliente.CupomInicial = ini.ReadInt64("ESTACAO", "CupomInicial", 1);
        GravaLog("[CarregaConfigINI] CupomInicial: " + std::to_string(cliente.CupomInicial));
        cliente.SitefDemo = ini.ReadString("ESTACAO", "SitefDemo", "");
        cliente.ConsultarStatus = ini.ReadBool("ESTACAO", "ConsultarStatus", false);
        cliente.RecriarCupom = ini.ReadBool("ESTACAO", "RecriarCupom", false);

        LeRegistroLoginOnline(ini, cliente);

        cliente.EnviarCupons = ini.ReadInteger("LIMITES", "EnviarCupons", 10);
        cliente.EnviarAberturas = ini.ReadInteger("LIMITES", "EnviarAberturas", 10);
        cliente.EnviarRecargas = ini.ReadInteger("LIMITES", "EnviarRecargas", 20);
        cliente.EnviarMotivos = ini.ReadInteger("LIMITES", "EnviarMotivos", 20);
        return true;
    } catch (const std::exception& e) {
        AdicionaLog(e.what());
        GravaLog(std::string("[CarregaConfigINI] ERRO: ") + e.what());
        return false;
    }
}

bool TTelaConfig::GravaConfigINI() {
    if (!ctx_.Retaguarda || !ctx_.Proxy || !ctx_.ChaveEstacao || ArquivoINI.empty())
        return false;
    const TClienteRetaguarda& cliente = *ctx_.Retaguarda;
    const HttpProxy& proxy = *ctx_.Proxy;
    const TPontoVenda& estacao = *cliente.PontoVenda;
    GravaLog(Format("GravaConfigINI [%s]...", ArquivoINI.c_str()));
    try {
        IniFile ini(ArquivoINI);
        if (Trim(cliente.TenantID).empty()) {
            GravaLog("[GravaConfigINI] Tenant em branco");
            return false;
        }
        if (!Trim(cliente.Servidor).empty())
            GravaServidor(ini, cliente, *ctx_.ChaveEstacao);
        ini.WriteString("RETAGUARDA", "TenantID", LowerCase(cliente.TenantID));
        if (cliente.Porta != 8080)
            ini.WriteInteger("RETAGUARDA", "Porta", cliente.Porta);

        ini.WriteString("PROXY", "Server", proxy.host);
        ini.WriteInteger("PROXY", "Port", proxy.port);
        ini.WriteString("PROXY", "User", proxy.user);
        GravaSenhaProxy(ini, proxy.pass, *ctx_.ChaveEstacao);

        // A refused write still keeps the two sections above.
        if (estacao.Empresa <= 0) {
            GravaLog("[GravaConfigINI] Empresa em branco");
            GravaPrivado(ini);
            return false;
        }
        if (estacao.NumPdv < 0 || estacao.NumPdv >= 890) {
            GravaLog("[GravaConfigINI] PDV em branco ou inválido");
            GravaPrivado(ini);
            return false;
        }

        ini.WriteInteger("ESTACAO", "Empresa", estacao.Empresa);
        ini.WriteInteger("ESTACAO", "NumPdv", estacao.NumPdv);
        if (!estacao.UUID.empty())
            ini.WriteString("ESTACAO", "Serial", estacao.UUID);
        if (!estacao.Impressora.empty())
            ini.WriteString("ESTACAO", "Impressora", estacao.Impressora);
        if (estacao.PortaImpressora != "USB")
            ini.WriteString("ESTACAO", "PortaImpressora", estacao.PortaImpressora);
        ini.WriteDate("ESTACAO", "DataLogin", estacao.DataLogin);
        ini.WriteBool("ESTACAO", "GavetaSinalInvertido", estacao.GavetaSinalInvertido);
        ini.WriteBool("ESTACAO", "SemGaveta", cliente.SemGaveta);
        ini.WriteString("ESTACAO", "CorFonte", cliente.CorFonte);
        ini.WriteBool("ESTACAO", "ConsultarStatus", cliente.ConsultarStatus);
        ini.WriteBool("ESTACAO", "RecriarCupom", false);
        ini.WriteDateTime("ESTACAO", "UltimoConsumoIndevido", cliente.UltimoConsumoIndevido);
        if (cliente.CupomInicial > 0)
            ini.WriteInteger("ESTACAO", "CupomInicial", 0);

        // The last on-line login of the run, kept already when it succeeded
        // (a run of local logins only leaves the record as it was).
        if (ctx_.Estado)
            EscreveRegistroLoginOnline(ini, ctx_.Estado->Operador.Login);

        ini.WriteInteger("LIMITES", "EnviarCupons", cliente.EnviarCupons);
        ini.WriteInteger("LIMITES", "EnviarAberturas", cliente.EnviarAberturas);
        ini.WriteInteger("LIMITES", "EnviarRecargas", cliente.EnviarRecargas);
        ini.WriteInteger("LIMITES", "EnviarMotivos", cliente.EnviarMotivos);
        GravaPrivado(ini);
        return true;
    } catch (const std::exception& e) {
        AdicionaLog(e.what());
        GravaLog(std::string("[GravaConfigINI] ERRO: ") + e.what());
        return false;
    }
}

}  // namespace pdv
