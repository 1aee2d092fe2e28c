#include "checkout/tefinicializa.h"

#include "backoffice/clienteretaguarda.h"
#include "records/retag_emitente.h"
#include "checkout/tefsitef.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tsqlcupom.h"

namespace pdv {

TInicializaTef::TInicializaTef(TTefSitef& tef, TClienteRetaguarda& retaguarda, const TRetagLogin& login,
                               const TRetagEmitente& emitente, ITefTela& tela)
    : tef_(tef), retaguarda_(retaguarda), login_(login), emitente_(emitente), tela_(tela) {}

std::string TInicializaTef::Identificacao() const {
    return Format("%s PDV|v%d.%.2d build %.4d", "Belvarin", VersaoMajor, VersaoMinor, VersaoBuild);
}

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
    if (!login_.pinpad) {
        const std::string texto = "OK: SEM TEF";
        tela_.AdicionaLog(texto);
        GravaLog(texto);
        return Status::Ok(texto);
    }
    const TPontoVenda& pv = *retaguarda_.PontoVenda;
    tef_.EnderecoIP = emitente_.servidor_sitef;
    if (!login_.producao && !retaguarda_.SitefDemo.empty())
        tef_.EnderecoIP = retaguarda_.SitefDemo;
    if (login_.cod_loja_sitef.size() == 8)
        tef_.CodigoLoja = login_.cod_loja_sitef;
    else if (retaguarda_.CodigoLoja >= 0)
        tef_.CodigoLoja = Format("%.8d", retaguarda_.CodigoLoja);
    else
        tef_.CodigoLoja = Format("%.8d", pv.Empresa);
    tef_.NumeroTerminal = Format("ZK%.3d%.3d", pv.Empresa, pv.NumPdv);
    tef_.Operador = pv.Usuario;
    tef_.PathDLL = PastaConfig;
    tef_.CnpjEmitente = Format("%.14lld", static_cast<long long>(emitente_.pessoa.cpf_cnpj));
    tef_.CnpjSoftwareHouse = CnpjSoftwareHouse;
    GravaLog("EnderecoIP = " + tef_.EnderecoIP);
    GravaLog("CodigoLoja = " + tef_.CodigoLoja);
    GravaLog("NumeroTerminal = " + tef_.NumeroTerminal);
    GravaLog("PathDLL = " + tef_.PathDLL);
    try {
        const std::string legenda = Format("Inicializando TEF [%s]...", tef_.EnderecoIP.c_str());
        if (Legenda)
            Legenda(legenda);
        tela_.AdicionaLog(legenda);
        GravaLog(legenda);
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
    tef_.NumeroCupom = Format("%.9d", cupom.num_cupom);
    TResultadoSitef resultado;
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
