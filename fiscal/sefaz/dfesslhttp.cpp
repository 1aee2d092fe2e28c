/*
 * Carries one request at a time in public fields: the caller fills the outgoing ones, and
 * ExecutarRequisicao performs the transfer and leaves the answer and codes in the others.
 * EnviarRequisicao sets up the request itself and turns failures into one exception, while
 * HTTPMethod sends what is already there. Nothing here locks, so callers must keep two requests
 * from sharing an object.
 */
#include "fiscal/sefaz/dfesslhttp.h"

#include "fiscal/codes/dfeexception.h"
#include "platform/httpclient.h"
#include "platform/strutils.h"

#include <algorithm>

namespace pdv {

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& dfeSSL) : dfeSSL_(dfeSSL) { Limpar(); }

void TDFeSSLHttpClass::PrepararRequisicao() {
    DadosResposta.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
}

// Transfers nothing: the status stays 0, which EnviarRequisicao treats as a failure when it checks
// the result.
bool TDFeSSLHttpClass::ExecutarRequisicao() {
    PrepararRequisicao();
    return false;
}

void TDFeSSLHttpClass::Limpar() {
    DadosResposta.clear();
    DadosEnvio.clear();
    CabecalhoEnvio.clear();
    CabecalhoResposta.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    URL.clear();
    Metodo.clear();
    SoapAction.clear();
    MimeType.clear();
}

bool TDFeSSLHttpClass::HTTPMethod(const std::string& metodo, const std::string& url) {
    Metodo = metodo;
    URL = url;
    return ExecutarRequisicao();
}

std::string TDFeSSLHttpClass::EnviarRequisicao(const std::string& conteudoXML, const std::string& url,
                                               const std::string& soapAction, const std::string& mimeType,
                                               const std::string& autorizacao, bool verificarResultado) {
    DadosEnvio.clear();
    std::string metodo = "GET";
    if (!conteudoXML.empty()) {
        metodo = "POST";
        DadosEnvio = conteudoXML;
    }
    // Otherwise an Authorization header from the previous request would go out with this one.
    CabecalhoEnvio.clear();
    if (!autorizacao.empty())
        CabecalhoEnvio.push_back("Authorization: " + autorizacao);
    SoapAction = soapAction;
    MimeType = mimeType;
    // Declared outside the try so that the handler can quote the server's answer, such as the body
    // of a 500; it stays empty if the transfer itself raised.
    std::string resultado;
    try {
        HTTPMethod(metodo, url);
        resultado = DadosResposta;
        // A 202 passes and a 204 fails. The handler drops the text "HTTP", so the throw serves
        // only to reach it.
        if (verificarResultado && (HTTPResultCode < 200 || HTTPResultCode > 202))
            throw EVIRiDFeException::Create("HTTP");
    } catch (const std::exception&) {
        // The transport's own message never reaches the caller: it gets the
        // codes, the address, the back end's description and the answer;
        // the transport's words travel apart, for the log. The address goes
        // without any user and password it was given with.
        throw EVIRiDFeException::ErroInterno(InternalErrorCode,
                                             Format("Erro Interno: %d\nErro HTTP: %d\nURL: %s", InternalErrorCode,
                                                    HTTPResultCode, UrlWithoutUserInfo(URL).c_str()) +
                                                 "\n" + LerDescricaoErro() + "\n" + resultado,
                                             LerDescricaoErro(), LerDetalheErro());
    }
    return resultado;
}

}  // namespace pdv
