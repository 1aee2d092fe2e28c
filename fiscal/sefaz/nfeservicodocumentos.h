#pragma once
// What the services that carry or query documents of the set share: the
// model, state and environment of the set's first document, the service
// look-up with those values, the reading of an answer as the service sent
// it, and applying an authorisation protocol to a document (its nfeProc
// form and its file).

#include "fiscal/nfe/gerador.h"
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/notasfiscais.h"

#include <string>

namespace pdv {

// True when a batch goes to the authorisation services: layout 3.10 or
// later, except an NFC-e of layout 3.10 in state 13.
bool UsaLayoutAutorizacao(TpcnVersaoDF versao, TpcnModeloDF modelo, int cUF);

class TNFeServicoDocumentos : public TNFeWebService {
public:
    using TNFeWebService::TNFeWebService;

protected:
    // The layout version of the set's first document; the configured one
    // for an empty set.
    TpcnVersaoDF VersaoDoLote(INotasFiscais& notas) const;
    // The model and state of the set's first document (the configured ones
    // for an empty set); raises when its environment is not the configured one.
    void ModeloEUFDoLote(INotasFiscais& notas, TpcnModeloDF& modelo, int& cUF) const;
    // URL, version and names of the layout's service for that model, state
    // (or contingency authoriser), environment and version.
    void DefinirURLDoServico(TpcnModeloDF modelo, int cUF, TpcnTipoAmbiente ambiente, TLayOut layout,
                             TpcnVersaoDF versao);
    // The generator options of the configuration.
    void AjustarOpcoesGerador(TGerador& gerador) const;
    // The first document of the set whose key digits are those of chave.
    static INotaFiscal* NotaDaChave(INotasFiscais& notas, const std::string& chave);
    // Raises when the digest that SEFAZ computed is not the document's own
    // (exact comparison: Base64 is case-sensitive).
    void ConferirDigest(INotaFiscal& nota, const std::string& digVal) const;
    // The document's stored XML becomes the nfeProc form of its NFe element
    // (taken from documento) with the protocol text exactly as the answer
    // held it.
    void DefinirNFeProc(INotaFiscal& nota, const std::string& documento, const std::string& protocolo,
                        const std::string& versao);
    // The batch services' use of both: the signed document with the
    // protocol as nfeProc, saved when the settings ask for it.
    void AplicarNFeProc(INotaFiscal& nota, const std::string& protocolo);
    // Writes the stored XML over the document's own file when it has one,
    // and to its standard place unless that is the same file.
    void SalvarDocumento(INotaFiscal& nota);
};

}  // namespace pdv
