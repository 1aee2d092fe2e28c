/*
 * Starts the TEF for this station and runs card payments through it. InicializaTEF gathers the
 * settings, hands them over with Configura, and then connects and reads the version and pinpad
 * data, reporting to screen and log. SitefPagamento turns a payment into a TEF function and starts
 * it. Exceptions from the TEF calls in their try blocks become results, not crashes.
 */
#include "checkout/tefinicializa.h"

#include "backoffice/clienteretaguarda.h"
#include "records/retag_emitente.h"
#include "checkout/tefsitef.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tsqlcupom.h"

namespace pdv {

TInicializaTef::TInicializaTef(TTefSitef& tef, TClienteRetaguarda& retaguarda, const IEstacao& estacao,
                               const TRetagEmitente& emitente, ITefTela& tela)
    : tef_(tef), retaguarda_(retaguarda), estacao_(estacao), emitente_(emitente), tela_(tela) {}

// The minor version is padded to two digits and the build to four: 2, 5 and 31 give v2.05 build
// 0031.
std::string TInicializaTef::Identificacao() const {
    return Format("%s PDV|v%d.%.2d build %.4d", "Belvarin", estacao_.VersaoMajor(), estacao_.VersaoMinor(),
                  estacao_.VersaoBuild());
}

// Payment types outside the table give 0, and SitefPagamento passes that on like any other
// function.
std::int32_t TInicializaTef::FuncaoDoPagamento(std::int32_t tpag) {
    switch (tpag) {
        case 3:
        case 5:
            return 3;
        case 4:
            return 2;
        case 17:
            return 122;
        default:
            return 0;
    }
}

Status TInicializaTef::InicializaTEF() {
    const TRetagLogin& login = estacao_.Login();
    // A station without a pinpad counts as a success: the TEF stays unconfigured and the icon
    // untouched.
    if (!login.pinpad) {
        const std::string texto = "OK: SEM TEF";
        tela_.AdicionaLog(texto);
        GravaLog(texto);
        return Status::Ok(texto);
    }
    // Dereferenced unchecked, so a station with a pinpad needs its station record set before this
    // call.
    const TPontoVenda& pv = *retaguarda_.PontoVenda;
    TConfigSitef c;
    c.EnderecoIP = emitente_.servidor_sitef;
    // The demo address replaces the issuer's when the login is not a production one and such an
    // address is set.
    if (!login.producao && !retaguarda_.SitefDemo.empty())
        c.EnderecoIP = retaguarda_.SitefDemo;
    // The login's code is taken if it has exactly 8 characters, then the client's if not negative
    // (0 counts and gives 00000000), then the company number: 12 gives 00000012.
    if (login.cod_loja_sitef.size() == 8)
        c.CodigoLoja = login.cod_loja_sitef;
    else if (retaguarda_.CodigoLoja >= 0)
        c.CodigoLoja = Format("%.8d", retaguarda_.CodigoLoja);
    else
        c.CodigoLoja = Format("%.8d", pv.Empresa);
    // Company 7 and station 2 give ZK007002.
    c.NumeroTerminal = Format("ZK%.3d%.3d", pv.Empresa, pv.NumPdv);
    c.Operador = pv.Usuario;
    c.PathDLL = PastaConfig;
    // The number has lost its leading zeros; padding to 14 digits restores them.
    c.CnpjEmitente = Format("%.14lld", static_cast<long long>(emitente_.pessoa.cpf_cnpj));
    c.CnpjSoftwareHouse = CnpjSoftwareHouse;
    tef_.Configura(c);
    GravaLog("EnderecoIP = " + c.EnderecoIP);
    GravaLog("CodigoLoja = " + c.CodigoLoja);
    GravaLog("NumeroTerminal = " + c.NumeroTerminal);
    GravaLog("PathDLL = " + c.PathDLL);
    try {
        const std::string legenda = Format("Inicializando TEF [%s]...", c.EnderecoIP.c_str());
        if (Legenda)
            Legenda(legenda);
        tela_.AdicionaLog(legenda);
        GravaLog(legenda);
        // Uses the settings given to Configura above, so it has to come after it; an exception
        // here or in the queries below skips the icon.
        tef_.ConfiguraSitef(Identificacao());
        const std::int32_t versao = tef_.VersaoSitef();
        const std::string linha = Format("TEF inicializado (%d): %s", versao, tef_.Versao1().c_str());
        tela_.AdicionaLog(linha);
        GravaLog(Format("%s (%s)", linha.c_str(), tef_.Versao2().c_str()));
        const std::string pinpad = "ObtemInformacoesPinPad: " + tef_.InformacoesPinPad();
        tela_.AdicionaLog(pinpad);
        GravaLog(pinpad);
    } catch (const std::exception& e) {
        const std::string texto = std::string("ERRO: ") + e.what();
        GravaLog(texto);
        tela_.AdicionaLog(texto);
        return Status::Failure(texto);
    }
    if (IconePinPad)
        IconePinPad(3);
    return Status::Ok();
}

TResultadoSitef TInicializaTef::SitefPagamento(const TSQLPagto& pagto, const TSQLCupom& cupom) {
    tela_.Cursor(true);
    tela_.ProcessaEventos();
    const std::int32_t funcao = FuncaoDoPagamento(pagto.cod_tpag_fk);
    // Set before the function starts; receipt 42 becomes 000000042.
    tef_.DefineNumeroCupom(Format("%.9d", cupom.num_cupom));
    TResultadoSitef resultado;
    // Caught here so that the busy cursor is still reset below.
    try {
        resultado = tef_.IniciaFuncaoSitef(funcao, pagto.valor_parcela);
    } catch (const std::exception& e) {
        tela_.AdicionaLog(e.what());
        resultado = {TInicioSitef::Falhou, e.what()};
    }
    tela_.Cursor(false);
    tela_.ProcessaEventos();
    return resultado;
}

}  // namespace pdv
