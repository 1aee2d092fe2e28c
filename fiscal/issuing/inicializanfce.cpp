/*
 * Sets the fiscal component up from the back office's records and the station's settings, and
 * relays the component's log lines to the program's log. The set-up runs in layers: fixed values
 * first, then the station's settings file over them, then the values that must win whatever that
 * file says. The certificate, its unscrambled password and the CSC follow, then the print-outs
 * and, when asked, a status query. The log hook works beside this on the same component from
 * construction to destruction, so it also hears the calls the set-up makes. Failures inside the
 * set-up come back as a Status with a text, not as exceptions.
 */
#include "fiscal/issuing/inicializanfce.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/webservices.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/strutils.h"

#include <cctype>
#include <stdexcept>

namespace pdv {

namespace {

// Reads the two digits at pos as one byte, high digit first: "3F" gives 3 * 16 + 15 = 63. The
// caller must make sure that pos + 1 is still inside the text.
int ParHex(const std::string& texto, std::size_t pos) {
    const int alto = HexDigitValue(texto[pos]);
    const int baixo = HexDigitValue(texto[pos + 1]);
    if (alto < 0 || baixo < 0)
        throw EVIRiDFeException::Create("'" + texto.substr(pos, 2) + "' não é um valor hexadecimal válido");
    return alto * 16 + baixo;
}

// Counts from 1, not 0: 1 January gives 1 and 1 February gives 32. The time of day is cut off
// first, so it cannot shift the count.
int DiaDoAno(DateTime data) {
    const DateTime::Parts p = data.ToParts();
    return static_cast<int>(data.DatePart().ToDays() - DateTime::Encode(p.year, 1, 1)->ToDays()) + 1;
}

}  // namespace

std::string DecodificaBase64(const std::string& texto) {
    std::string saida;
    if (!Base64Decode(texto, saida))
        throw EVIRiDFeException::Create("Texto Base64 do certificado inválido");
    return saida;
}

// Each pair is XORed with the seed and then with one key character. With key "12345", text "1A6F"
// and 3 January, the walk starts at 3 % 10 % 5 = 3, the character '4' (0x34); 0x6F ^ 0x1A = 0x75,
// and 0x75 ^ 0x34 = 0x41, so the password is "A".
std::string DecifraSenhaCertificado(const std::string& chave, const std::string& cifrado, DateTime data) {
    if (chave.empty())
        throw EVIRiDFeException::Create("Chave da senha do certificado vazia");
    // A text too short to hold even the seed means an empty password, not an error; the empty key
    // above is the one that raises.
    if (cifrado.size() < 2)
        return {};
    const int semente = ParHex(cifrado, 0);
    // The position runs over the key; a key shorter than ten characters
    // starts within it instead of past its end.
    std::size_t p = static_cast<std::size_t>(DiaDoAno(data) % 10) % chave.size();
    // Whole pairs only: an odd last digit is ignored, so five characters count as two pairs.
    const std::size_t pares = cifrado.size() / 2;
    std::string senha;
    // Starts at 1 because pair 0 is the seed.
    for (std::size_t i = 1; i < pares; ++i) {
        const int f = ParHex(cifrado, 2 * i) ^ semente;
        const int k = static_cast<unsigned char>(chave[p]);
        // Equal values would XOR to 0, the end mark; pairs after it are not even checked for being
        // hexadecimal.
        if (f == k)
            break;
        const int x = f ^ k;
        if (x >= 32 && x < 127)
            senha += static_cast<char>(x);
        // The key moves on for a dropped character too; otherwise every character after it would
        // be decoded with the wrong key position.
        p = (p + 1) % chave.size();
    }
    return senha;
}

// The hook captures this object's address, which is why the class cannot be copied. The component
// and the factory are only referenced, so both must outlive this object.
TInicializacaoNFCe::TInicializacaoNFCe(TVIRiNFe& nfe, IFabricaDANFCe& fabrica) : nfe_(nfe), fabrica_(fabrica) {
    nfe_.OnGerarLog = [this](const std::string& linha, const TVIRiDadosLog& dados, bool& tratado) {
        GerarLog(linha, dados, tratado);
    };
}

// Takes the hook off, or the component would go on calling into a destroyed object.
TInicializacaoNFCe::~TInicializacaoNFCe() { nfe_.OnGerarLog = nullptr; }

void TInicializacaoNFCe::Caixa(const std::string& linha) {
    if (AdicionaLog)
        AdicionaLog(linha);
}

// The answer in tratado is settled before the lines are walked, so it stands even when a time-out
// ends the walk early.
void TInicializacaoNFCe::GerarLog(const std::string& linha, const TVIRiDadosLog& dados, bool& tratado) {
    // Errors reach the program as false answers, but a document that could
    // not be saved (an authorised NF-e among them) must not pass for issued.
    tratado = dados.erro != TErroEmCurso::Gravacao;
    // The codes decide; the text is only logged, each code's note before
    // the line that tells it.
    const std::vector<std::string> linhas = SplitLines(linha);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        for (const TVIRiCodigoLog& c : dados.codigos) {
            // c.linha is the zero-based index of the line in the split text; one line may carry
            // several codes.
            if (c.linha != i)
                continue;
            switch (c.tipo) {
                case TVIRiCodigoLog::TTipo::TimeOut:
                    // Raised again on its own, so that it is the error the
                    // caller is left with.
                    nfe_.LancarErro(linhas[i]);
                    GravaLog(" => Tratamento timeout <= ");
                    return;
                case TVIRiCodigoLog::TTipo::StatusSefaz:
                    // A status of 999 or more leaves CStatEngolido as it was. The hook never
                    // clears it, so it holds the last lower status heard.
                    if (c.codigo < 999) {
                        CStatEngolido = c.codigo;
                        GravaLog(Format(" => Status (cStat) engolido pelo VIRi = %d", c.codigo));
                    }
                    break;
                case TVIRiCodigoLog::TTipo::ErroInterno:
                    ErroInternoVIRi = c.codigo;
                    GravaLog(Format(" => Erro_Interno (VIRi ) = %d", ErroInternoVIRi));
                    break;
            }
        }
        GravaLog("[VIRi] " + linhas[i]);
    }
}

// The certificado and emitente pointers must be set, as they are used without a check. A return on
// failure does not undo the settings already written to the component.
Status TInicializacaoNFCe::InicializaNFCe(const TDadosInicializacaoNFCe& dados,
                                          const std::function<void(const std::string&)>& rotulo) {
    // Stays "#" when the status is not asked for or the set-up ends before the query.
    StatusSefaz = "#";
    auto mostra = [&](const std::string& texto) {
        if (rotulo)
            rotulo(texto);
    };
    try {
        const TRetagCertificado& cert = *dados.certificado;
        const TRetagEmitente& emitente = *dados.emitente;
        TConfiguracoesNFe& conf = nfe_.Configuracoes();
        mostra("NFCe: Certificado Digital...");
        // The serial is the key of the password's scrambling and the CSC a
        // secret: neither is shown nor logged.
        Caixa("Número de Série (Certificado):***");
        Caixa("Token:***");
        // Decoded before the first change to the component, so a malformed certificate text leaves
        // its configuration untouched.
        const std::string pfx = DecodificaBase64(cert.certificado);
        conf.WebServices().SetUF(emitente.pessoa.uf);
        bool ok = false;
        const double versao = emitente.versao_nfe.ToDouble();
        const TpcnVersaoDF versaoDF = DblToVersaoDF(ok, versao);
        if (!ok)
            return Status::DataError(Format("Versão NFe inválida: %.2f", versao));
        conf.Geral().VersaoDF = versaoDF;
        GravaLog("Configuracoes.Geral.VersaoDF = " + VersaoDFToStr(versaoDF));

        // The folder names are simply appended, which is why diretorio needs its trailing
        // separator: "/cfg/" gives "/cfg/Schemas".
        conf.Arquivos().SetPathSchemas(dados.diretorio + "Schemas");
        conf.Arquivos().SetPathSalvar(dados.diretorio + "Docs");
        conf.Arquivos().PathNFe = dados.diretorio + "XML";
        GravaLog("Arquivos.PathSchemas = " + conf.Arquivos().PathSchemas());
        GravaLog("Arquivos.PathSalvar = " + conf.Arquivos().PathSalvar());
        GravaLog("Arquivos.PathNFe = " + conf.Arquivos().PathNFe);
        const std::string servicos = dados.diretorio + "VIRiNFeServicos.ini";
        // Path of the services list in force; it stays empty when the default file is absent and
        // the station names none.
        std::string emVigor;
        if (FileExists(servicos)) {
            GravaLog(Format("Carregando [%s]...", servicos.c_str()));
            emVigor = servicos;
        }
        conf.Arquivos().SepararPorCNPJ = true;
        conf.Arquivos().SetSepararPorDia(true);
        conf.Certificados().VerificarValidade = true;
        conf.Geral().SetSSLCryptLib(cryOpenSSL);
        conf.Geral().SetSSLHttpLib(httpOpenSSL);
        conf.Geral().SetSSLLib(libOpenSSL);
        conf.Geral().SetSSLXmlSignLib(xsLibXml2);
        conf.Geral().VersaoQRCode = veqr200;
        conf.WebServices().SetTentativas(2);
        conf.WebServices().SetTimeOut(3000);
        conf.WebServices().SetTimeOutPorThread(true);

        // The station's own settings of the component, over the values
        // above: a services list or CA file it names must be there, or the
        // station would reach hosts its settings never named.
        std::string arquivoCA = conf.WebServices().ArquivoCA();
        // A missing settings file is not a failure: the values set above simply stand.
        if (!dados.arquivoIni.empty() && FileExists(dados.arquivoIni)) {
            const IniFile ini(dados.arquivoIni);
            if (ini.SectionExists("NFe") || ini.SectionExists("DFe")) {
                GravaLog(Format("Configurações do componente: [%s]", dados.arquivoIni.c_str()));
                // The key must be in place before LerIni, which reads the secrets it opens.
                if (dados.chaveEstacao)
                    conf.DefineChaveEstacao(*dados.chaveEstacao);
                conf.Arquivos().SetIniServicos(emVigor);
                conf.LerIni(ini);
                // The issuer's state and layout version stand.
                conf.WebServices().SetUF(emitente.pessoa.uf);
                conf.Geral().VersaoDF = versaoDF;
                // A key that is absent keeps the default list, while one that is present but blank
                // stops the set-up.
                if (ini.ValueExists("NFe", "IniServicos")) {
                    emVigor = Trim(ini.ReadString("NFe", "IniServicos", ""));
                    // The settings name the file; its path is the log's.
                    if (emVigor.empty())
                        return Status::DataError("Arquivo de serviços da SEFAZ em branco em [NFe] IniServicos de " +
                                                 ExtractFileName(dados.arquivoIni) + ": chame o suporte");
                    // An unreadable file, or one holding only blanks, is treated like a missing
                    // one.
                    if (!FileExists(emVigor) || Trim(ReadFileText(emVigor).value_or("")).empty()) {
                        GravaLog("Arquivo de serviços da SEFAZ não encontrado: " + emVigor);
                        return Status::DataError(
                            "Arquivo de serviços da SEFAZ ([NFe] IniServicos) não encontrado ou vazio: chame o suporte");
                    }
                    if (emVigor != servicos)
                        GravaLog(Format("Carregando [%s]...", emVigor.c_str()));
                }
                if (ini.ValueExists("NFe", "ArquivoCA")) {
                    // Unlike the services list, a blank value is accepted here and clears the CA
                    // file; only a named file that does not exist fails.
                    arquivoCA = Trim(ini.ReadString("NFe", "ArquivoCA", ""));
                    if (!arquivoCA.empty() && !FileExists(arquivoCA)) {
                        GravaLog("Arquivo CA da SEFAZ não encontrado: " + arquivoCA);
                        return Status::DataError(
                            "Arquivo CA da SEFAZ ([NFe] ArquivoCA) não encontrado: chame o suporte");
                    }
                }
            }
        }
        // Set again after LerIni, so that the paths checked above are the ones in force.
        conf.Arquivos().SetIniServicos(emVigor);
        conf.WebServices().SetArquivoCA(arquivoCA);
        // The document folders are set: their writes journaled from now on.
        conf.Arquivos().RegistraPastasDocumentos();
        if (!emVigor.empty()) {
            // The list in force is this file's, even when another was loaded
            // before.
            conf.WebServices().LerParams();
            nfe_.CarregaIniServicos(false);
        }
        GravaLog("Configuracoes.Arquivos.IniServicos = " + emVigor);
        GravaLog("Configuracoes.WebServices.ArquivoCA = " + conf.WebServices().ArquivoCA());
        GravaLog(Format("Configuracoes.WebServices.Ambiente = %d", conf.WebServices().AmbienteCodigo()));

        // The day read here picks where the password's key walk starts, so the date format
        // matters: in a common year 2 March is day 61 and starts at 1, while 3 February is day 34
        // and starts at 4 (with a key of ten or more characters).
        const std::optional<DateTime> dataLogin = DateTime::ParseDateTime(cert.data_login, FormatSettings::Machine());
        if (!dataLogin)
            throw EVIRiDFeException::Create("Data de login inválida: " + cert.data_login);
        // Despite its name, md5_cert is used as the scrambled password, with the serial as its
        // key.
        conf.Certificados().SetSenha(DecifraSenhaCertificado(cert.serial, cert.md5_cert, *dataLogin));
        conf.Certificados().SetDadosPFX(pfx);

        conf.Geral().SetCSC(cert.token_csc);
        // The identifier is padded to six digits, 1 becoming "000001"; zero or less leaves the
        // component's present one.
        if (cert.id_token > 0) {
            conf.Geral().SetIdCSC(Format("%.6d", cert.id_token));
            Caixa("IDToken:***");
        }

        mostra("NFCe: Configuração...");
        GravaLog(Format("VIRi => Configuracoes.WebServices.TimeOut = %d", conf.WebServices().TimeOut()));
        GravaLog(std::string("VIRi => Configuracoes.WebServices.TimeOutPorThread = ") +
                 (conf.WebServices().TimeOutPorThread() ? "True" : "False"));
        GravaLog("VIRi => WebServices.Enviar.SoapAction = " + nfe_.WebServices().Enviar.SoapAction);

        TConfigDANFCe danfce;
        danfce.Sistema = Format("Fonte: IBPT %s  Aplicativo: %s %s", emitente.ibptax.c_str(), "Belvarin",
                                dados.versaoPrograma.c_str());
        danfce.Site = Format("Loja: %.4d - Operador(a): %lld - %s", dados.empresa,
                             static_cast<long long>(dados.idUsuario), dados.nomeUsuario.c_str());
        danfce.PathPDF = dados.diretorio + "PDF";
        // The names are matched exactly, case included: "epson" falls through to the Star command
        // set, as does an empty name.
        danfce.Modelo = dados.modeloImpressora == "Epson"      ? "ppEscPosEpson"
                        : dados.modeloImpressora == "Bematech" ? "ppEscBematech"
                        : dados.modeloImpressora == "Daruma"   ? "ppEscDaruma"
                                                               : "ppEscPosStar";
        danfce.Porta = dados.portaImpressora;
        if (!dados.rawPrinter.empty())
            danfce.Impressora = "RAW:" + dados.rawPrinter;
        GravaLog("Sistema: " + danfce.Sistema);
        GravaLog("Site: " + danfce.Site);
        GravaLog("PathPDF: " + danfce.PathPDF);
        IVIRiDANFe* pagina = fabrica_.DANFCePagina(danfce);
        GravaLog("Sistema: " + danfce.Sistema);
        GravaLog("Site: " + danfce.Site);
        if (!danfce.Impressora.empty())
            GravaLog("Impressora: " + danfce.Impressora);
        GravaLog("Modelo: " + danfce.Modelo);
        GravaLog("Porta: " + danfce.Porta);
        GravaLog("porta_impressora: " + dados.portaImpressora);
        IVIRiDANFe* escpos = fabrica_.DANFCeEscPos(danfce);
        // Both print-outs are set up at each run, but only one is linked; the port must be exactly
        // "PDF" to choose the page.
        nfe_.SetDANFE(dados.portaImpressora == "PDF" ? pagina : escpos);
        nfe_.NotasFiscais().Clear();

        Caixa("NumeroSerie=***");
        GravaLog("CERTIFICADO");
        GravaLog("* NumeroSerie=***");
        GravaLog("* Validade=" + nfe_.SSL().ObterDataVencimento().Format("dd/mm/yyyy"));

        std::string uf = emitente.pessoa.uf;
        // Lower-cased for the host name: "SP" gives "sefaz.sp". The cast to unsigned char is
        // needed because tolower is undefined for negative values.
        for (char& c : uf)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        HostSefaz = "sefaz." + uf;

        if (dados.consultarStatus) {
            mostra(Format("NFCe: Verificando SEFAZ/%s...", emitente.pessoa.uf.c_str()));
            // Assumed until an answer arrives, so a failed ping or query leaves "OFFLINE".
            StatusSefaz = "OFFLINE";
            TNFeStatusServico& status = nfe_.WebServices().StatusServico;
            // Without a ping function the service is queried directly; with one, a failed ping
            // skips the query.
            if ((!dados.PingServidor || dados.PingServidor()) && nfe_.ExecutarServico(status)) {
                StatusSefaz = status.Msg;
                if (status.cStat == 656)
                    UltimoConsumoIndevido = DateTime::Now();
            }
            GravaLog(LogExcerpt(status.RetornoWS));
        }
        // Reached only when the whole set-up succeeds; the failure returns leave the flag as it
        // was.
        EmitindoNFCe = false;
        return Status::Ok("OK");
    } catch (const std::exception& e) {
        // Catches what the helpers above raise as well, such as a bad hexadecimal pair or an
        // invalid login date.
        GravaLog(e.what());
        Caixa(e.what());
        return Status::Failure(e.what());
    }
}

}  // namespace pdv
