// Customer, order, bank account, instalment and till opening look-ups, and
// the customer and order registrations.
#include "backoffice/codificaformulario.h"
#include "backoffice/dadospessoais.h"
#include "backoffice/retaguarda_interno.h"
#include "platform/formatsettings.h"

namespace pdv {

namespace {

using namespace retaguarda;

// A look-up of the classic API. antes runs on the record before an answer
// is decoded into it; with comErroJson an error answer that is a JSON object
// is decoded too (its resp reaches the operator, never as a success). An
// answer that does not decode is said as such (RespostaIlegivel).
template <class R, class Antes>
Status Consulta(TClienteRetaguarda& r, const std::string& recurso, const std::string& caminho, R& registro,
                IProgress* progresso, bool comErroJson, bool logaResposta, Antes antes) {
    r.UltimoRecurso = recurso;
    const Status envio = r.WS_Get(caminho, r.Resposta, r.Token, progresso, 1);
    const std::string texto = r.TextoResposta();
    if (envio.ok() && logaResposta)
        r.GravaLog(LogExcerpt(r.TextoLog(texto)));
    if (const Status lido = LeResposta(r, envio, texto, registro, comErroJson, antes); !lido.ok())
        return lido;
    r.UltimaResposta = registro.resp;
    return PelaResposta(registro.resp);
}

template <class R>
Status Consulta(TClienteRetaguarda& r, const std::string& recurso, const std::string& caminho, R& registro,
                IProgress* progresso, bool logaResposta = false) {
    return Consulta(r, recurso, caminho, registro, progresso, false, logaResposta, [](R&) {});
}

// A registration: the body goes out form-typed; a JSON error answer is
// decoded too. A request without any usable answer gives the reply text.
template <class R>
Status Registra(TClienteRetaguarda& r, const std::string& recurso, const std::string& corpo, R& resposta) {
    r.UltimoRecurso = recurso;
    const std::string caminho = "/" + recurso + "/";
    r.GravaLog(caminho);
    r.GravaLog("params (post) => " + r.TextoLog(corpo));
    const Status envio = r.WS_Post(caminho, corpo, r.Resposta, r.Token, 1);
    if (const Status lido = LeResposta(r, envio, r.TextoResposta(), resposta, true, [](R&) {}); !lido.ok())
        return lido;
    r.UltimaResposta = resposta.resp;
    return PelaResposta(resposta.resp);
}

}  // namespace

Status TConsultasRetaguarda::WS_Pessoa_Get(IProgress* progresso, TRetagPessoa& pessoa, std::int64_t id, bool porCpf) {
    const std::string documento = std::to_string(id);
    const std::string caminho = "/pessoa/" + documento + (porCpf ? "?tipo=cpf" : "");
    // A CPF in the path is customer data: the log gets it masked.
    const std::string caminhoLog = porCpf ? "/pessoa/" + MascaraDado(documento) + "?tipo=cpf" : caminho;
    GravaLog(caminhoLog);
    SigiloDadosPessoais sigilo(*this, caminhoLog);
    return Consulta(*this, "pessoa", caminho, pessoa, progresso, true, false, [](TRetagPessoa& p) { p.Limpa(); });
}

Status TConsultasRetaguarda::WS_Pessoa_Post(std::int32_t idPessoa, const std::string& nome, const std::string& email,
                                            const std::string& telefone, std::int64_t cpfCnpj, bool juridica,
                                            TRetagPessoa& pessoa) {
    TRetagDadosPessoa dados;
    dados.id_pessoa = idPessoa;
    dados.xnome = nome;
    dados.pjuridica = juridica;
    dados.cpf_cnpj = cpfCnpj;
    dados.email = email;
    dados.telef_com = telefone;
    std::string corpo;
    if (!CodificaCorpo(dados, corpo)) {
        GravaLog(corpo);
        return Status::Failure(corpo);
    }
    SigiloDadosPessoais sigilo(*this, "");
    return Registra(*this, "pessoa", corpo, pessoa);
}

Status TConsultasRetaguarda::WS_Pedido_Get(IProgress* progresso, TRetagPedido& pedido, std::int64_t numero) {
    const std::string caminho = "/pedido/" + std::to_string(numero);
    GravaLog(caminho);
    return Consulta(*this, "pedido", caminho, pedido, progresso, true);
}

Status TConsultasRetaguarda::EnviaPedido(const std::string& corpo, std::int64_t& numero) {
    TRetagPedido resposta;
    const Status s = Registra(*this, "pedido", corpo, resposta);
    if (s.ok())
        numero = resposta.numero;
    return s;
}

Status TPagamentosRetaguarda::WS_ContasBancarias_Get(IProgress* progresso, TRetagListaContas& contas,
                                                     std::int64_t cpfCnpj) {
    const std::string documento = std::to_string(cpfCnpj);
    const std::string caminhoLog = "/contasbancarias/" + MascaraDado(documento);
    GravaLog(caminhoLog);
    SigiloDadosPessoais sigilo(*this, caminhoLog);
    return Consulta(*this, "contasbancarias", "/contasbancarias/" + documento, contas, progresso);
}

Status TPagamentosRetaguarda::WS_Parcelas_Get(IProgress* progresso, TRetagParcelamento& parcelamento,
                                              std::int64_t idPessoa, std::int32_t tpag, Money valor, std::int32_t plano,
                                              std::int32_t vezes) {
    std::vector<std::pair<std::string, std::string>> parametros = {
        {"tpag", std::to_string(tpag)}, {"valor", valor.ToFixed(2, FormatSettings::Machine())}};
    // The back office reads the plan under the name "?plano" (a "?" after
    // the "&"); escaped, so the request stays one any server parses.
    if (plano > 0 && vezes > 0) {
        parametros.emplace_back("?plano", std::to_string(plano));
        parametros.emplace_back("vezes", std::to_string(vezes));
    }
    const std::string caminho = "/parcelas/" + std::to_string(idPessoa) + CodificaConsulta(parametros);
    GravaLog(caminho);
    return Consulta(*this, "parcelas", caminho, parcelamento, progresso);
}

Status TConsultasRetaguarda::WS_Aberturas_Get(IProgress* progresso, TRetagAbertura& abertura,
                                              const std::string& sufixo) {
    const std::string caminho = "/aberturas/" + sufixo;
    GravaLog(caminho);
    return Consulta(*this, "aberturas", caminho, abertura, progresso, true);
}

}  // namespace pdv
