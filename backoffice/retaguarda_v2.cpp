// Vouchers and PIX charges on the v2 API, whose answers carry "message"
// where the classic API has "resp".
#include "backoffice/codificaformulario.h"
#include "backoffice/retaguarda_interno.h"

namespace pdv {

namespace {

using namespace retaguarda;

// Decodes the answer of a v2 request into the record: its message is the
// status text, Ok only for a 2xx answer. A JSON error answer is decoded
// too; a failed one is told by PeloTransporte, and a 2xx one that does not
// decode is said as such (the reader's words and the path logged).
template <class R>
Status RespostaV2(TClienteRetaguarda& r, const Status& envio, R& registro) {
    if (const Status lido = LeResposta(r, envio, r.TextoResposta(), registro, true, [](R&) {}); !lido.ok())
        return lido;
    r.UltimaResposta = registro.message;
    return Status::Ok(registro.message);
}

// Sends a record as JSON by POST (tipo 2) or PUT (tipo 3) and decodes the
// answer into resposta.
template <class R, class A>
Status EnviaV2(TClienteRetaguarda& r, const std::string& caminho, const R& registro, int tipo, A& resposta) {
    std::string corpo;
    try {
        corpo = EncodeJson(registro);
    } catch (const std::exception& e) {
        r.GravaLog(e.what());
        return Status::Failure(e.what());
    }
    r.GravaLog("params => " + r.TextoLog(corpo));
    const Status envio = r.WS_Post(caminho, corpo, r.Resposta, r.Token, tipo);
    return RespostaV2(r, envio, resposta);
}

}  // namespace

std::string TPagamentosRetaguarda::FiltroVouchers(const std::string& codigo, std::int32_t idPessoa) {
    std::string filtro = "{\"pdv\":true,\"tela\":\"pdv\",";
    if (!codigo.empty())
        filtro += "\"codigo\":" + JsonQuoted(codigo) + "}";
    else
        filtro += "\"id_pessoa\":" + std::to_string(idPessoa) + "}";
    return filtro;
}

std::string TPagamentosRetaguarda::SituacaoVale(const std::string& situacao) {
    if (situacao == "DISP")
        return "disponível";
    if (situacao == "VINC")
        return "em uso";
    return "indisponível";
}

std::string TPagamentosRetaguarda::TextoLiberaVouchers(const std::vector<std::string>& ids) {
    return "{\"ids\":[" + Join(ids, ",") + "],\"situacao\":\"DISP\",\"limpar_obs\":true,\"pdv\":true}";
}

Status TPagamentosRetaguarda::WS_Vouchers_Get(IProgress* progresso, TRetagListaVouchers& vouchers,
                                              const std::string& codigo, std::int32_t idPessoa) {
    UltimoRecurso = "/v2/vouchers";
    // The filter is one query value: encoded, so that a blank, "#", "&",
    // "%" or an accent in a typed code cannot change the request.
    const std::string caminho = "/v2/vouchers?filter=" + CodificaValorFormulario(FiltroVouchers(codigo, idPessoa));
    GravaLog(caminho);
    SigiloDadosPessoais sigilo(*this, "");
    const Status envio = WS_Get(caminho, Resposta, Token, progresso, 2);
    if (!envio.ok())
        return PeloTransporte(*this, envio, TextoResposta());
    UltimaResposta = vouchers.resp;
    const Status decodificacao = Decodifica(*this, TextoResposta(), vouchers.vouchers);
    if (!decodificacao.ok()) {
        // No earlier look-up's vouchers may pass for this one's.
        vouchers.vouchers.Clear();
        return RespostaIlegivel();
    }
    return Status::Ok();
}

Status TPagamentosRetaguarda::WS_Vouchers_Put(IProgress*, TRetagVoucher& voucher) {
    UltimoRecurso = "/v2/vouchers";
    const std::string caminho = "/v2/vouchers/" + std::to_string(voucher.id);
    GravaLog(caminho);
    // A voucher names its holder (CPF/CNPJ): the log gets it masked.
    SigiloDadosPessoais sigilo(*this, "");
    return EnviaV2(*this, caminho, voucher, 3, voucher);
}

Status TPagamentosRetaguarda::WS_BulkVouchers_Post(IProgress*, const std::vector<std::string>& ids) {
    UltimoRecurso = "/v2/bulkvouchers";
    const std::string caminho = "/v2/bulkvouchers";
    GravaLog(caminho);
    const std::string texto = TextoLiberaVouchers(ids);
    GravaLog("params => " + texto);
    const Status envio = WS_Post(caminho, texto, Resposta, Token, 2);
    TRetagVoucher resposta;
    return RespostaV2(*this, envio, resposta);
}

Status TPagamentosRetaguarda::WS_PixCharges_Post(IProgress*, TRetagPixCharge& cobranca) {
    UltimoRecurso = "/v2/pixcharges";
    const std::string caminho = "/v2/pixcharges";
    GravaLog(caminho);
    return EnviaV2(*this, caminho, cobranca, 2, cobranca);
}

Status TPagamentosRetaguarda::WS_PixCharges_Get(IProgress* progresso, TRetagPixCharge& cobranca, std::int64_t id) {
    UltimoRecurso = "/v2/pixcharges";
    const std::string caminho = "/v2/pixcharges/" + std::to_string(id);
    GravaLog("GET " + caminho);
    const Status envio = WS_Get(caminho, Resposta, Token, progresso, 2);
    if (envio.ok())
        GravaLog(LogExcerpt(TextoResposta()));
    return RespostaV2(*this, envio, cobranca);
}

Status TPagamentosRetaguarda::WS_PixCharges_Delete(IProgress*, TRetagPixCharge& cobranca, std::int64_t id) {
    UltimoRecurso = "/v2/pixcharges";
    const std::string caminho = "/v2/pixcharges/" + std::to_string(id);
    GravaLog("DELETE " + caminho);
    const Status envio = WS_Post(caminho, "", Resposta, Token, 4);
    return RespostaV2(*this, envio, cobranca);
}

}  // namespace pdv
