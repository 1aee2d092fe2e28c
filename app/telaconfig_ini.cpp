// The station settings file "pdv.ini": read once at start, written back at
// exit (and when the station serial is first made, so a crash cannot change
// the station's identity).
#include <sys/stat.h>

#include <exception>
#include <stdexcept>

#include "app/telaconfig.h"
#include "app/contextotelas.h"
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

// The PROXY section, missing keys read as blank.
void LeProxy(const IniFile& ini, HttpProxy& proxy, const std::optional<StationKey>& chave) {
    proxy.host = ini.ReadString("PROXY", "Server", "");
    proxy.port = ini.ReadInteger("PROXY", "Port", 0);
    proxy.user = ini.ReadString("PROXY", "User", "");
    proxy.pass = ini.ReadString("PROXY", "Pass", "");
    if (!ini.ValueExists("PROXY", kSenhaCifrada))
        return;
    std::optional<std::string> senha;
    if (chave)
        senha = DecryptSecret(ini.ReadString("PROXY", kSenhaCifrada, ""), *chave);
    if (senha)
        proxy.pass = std::move(*senha);
    else
        GravaLog("[PROXY] a senha não abre com a chave da estação");
}

// The proxy password, encrypted; without a station key it is not written
// (whatever encrypted value the file holds stays), and never in clear.
void GravaSenhaProxy(IniFile& ini, const std::string& senha, const std::optional<StationKey>& chave) {
    ini.DeleteKey("PROXY", "Pass");
    if (senha.empty())
        ini.DeleteKey("PROXY", kSenhaCifrada);
    else if (chave)
        ini.WriteString("PROXY", kSenhaCifrada, EncryptSecret(senha, *chave));
    else
        GravaLog("[GravaConfigINI] sem chave da estação: senha do proxy não gravada");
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
        cliente.Servidor = ini.ReadString("RETAGUARDA", "Servidor", "");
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

        cliente.OfflineProducao = ini.ReadBool("OFFLINE", "Producao", false);
        cliente.OfflineGaveta = ini.ReadBool("OFFLINE", "Gaveta", false);
        cliente.OfflinePinpad = ini.ReadBool("OFFLINE", "Pinpad", false);
        cliente.OfflineResposta = ini.ReadString("OFFLINE", "Resposta", "");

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
            ini.WriteString("RETAGUARDA", "Servidor", cliente.Servidor);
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

        if (const TRetagLogin* login = ctx_.Estado ? &ctx_.Estado->Operador.Login : nullptr;
            login && login->user_id > 0) {
            ini.WriteBool("OFFLINE", "Producao", login->producao);
            ini.WriteBool("OFFLINE", "Gaveta", login->gaveta);
            ini.WriteBool("OFFLINE", "Pinpad", login->pinpad);
            ini.WriteString("OFFLINE", "Resposta", login->resp);
        }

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
