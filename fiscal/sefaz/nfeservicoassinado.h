#pragma once
// What the services that send a signed request share (number voiding,
// events): the writer options of the configuration, the signing of one
// element, the schema file of a name, and the rule that a request that
// failed its checks, its signing or its schema never leaves the till. Such
// a failure is reported through LancarErro (which raises unless the log hook
// takes it) and, when the hook took it, the call ends with false and the
// message in Msg, nothing sent.

#include "fiscal/codes/dfeexception.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/sefaz/nfewebservice.h"

#include <string>

namespace pdv {

class TNFeServicoAssinado : public TNFeWebService {
public:
    using TNFeWebService::TNFeWebService;

    bool ExecutarServico() override;

protected:
    // Reports the failure and stops the call before anything is sent.
    [[noreturn]] void Recusar(const std::string& msg);
    // The signed text of one element; a failure stops the call.
    std::string AssinarOuRecusar(const std::string& xml, const std::string& docElement, const std::string& infElement,
                                 const std::string& msgErro);
    // The configured alert format, accent and blank removal, indentation,
    // line-break replacement and time-zone setting.
    void ConfigurarGerador(TGeradorOpcoes& opcoes);
    // Length in characters of a UTF-8 text.
    static std::size_t Caracteres(const std::string& texto);
    // The full name of the schema file nome_v<versao>.xsd of the schema folder.
    std::string ArquivoSchema(const std::string& nome, const std::string& versao);

public:
    // Raised after the report when the log hook took it: the request was
    // never sent (callers tell it from a failure on the way).
    class EPedidoRecusado : public EVIRiDFeException {
    public:
        using EVIRiDFeException::EVIRiDFeException;
    };
};

}  // namespace pdv
