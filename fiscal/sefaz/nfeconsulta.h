#pragma once
// The protocol query of one access key (consSitNFe): the document's
// authorisation protocol, its cancellation and its events. A document of
// the set with that key takes the protocol (its nfeProc form) and is saved;
// the whole history is saved as one NFeDFe file when events came back.

#include "fiscal/sefaz/conssitnfe.h"
#include "fiscal/sefaz/nfeservicodocumentos.h"

#include <memory>

namespace pdv {

class TNFeConsulta : public TNFeServicoDocumentos {
public:
    TNFeConsulta(TVIRiDFe* owner, INotasFiscais& notasFiscais);

    std::string NomeClasse() const override { return "TNFeConsulta"; }

    // Takes the digits of the key; raises "Chave "…" inválida." when they
    // are not a valid access key. An unchanged text is taken as it is.
    void AtribuiChave(const std::string& chave);
    const std::string& NFeChave() const { return nfeChave_; }

    bool ExtrairEventos = false;
    INotasFiscais& NotasFiscais;
    std::string Protocolo;
    DateTime DhRecbto;
    std::string XMotivo;
    std::string versao;
    TpcnTipoAmbiente TpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::int32_t cUF = 0;
    std::string NFeDFe;
    // The answer's authorisation protocol (fields and Versao) and its
    // cancellation, kept apart.
    TProcNFe protNFe;
    TRetCancNFe retCancNFe;
    std::unique_ptr<TRetEventoNFeCollection> procEventoNFe;

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string GerarUFSoap() override;
    std::string MontarPrefixoArquivo() override;
    void Limpar() override;

private:
    void SalvarEventos(std::string eventos);
    std::string nfeChave_;
};

}  // namespace pdv
