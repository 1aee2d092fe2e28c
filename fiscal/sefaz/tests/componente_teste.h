#pragma once
// A fiscal component of the NF-e family for the tests of the component
// base, the configuration and the services: the NF-e configuration, model
// names of the services list and, when asked, the schema of each service.

#include "fiscal/codes/servicosschemas.h"
#include "fiscal/sefaz/configuracoesnfe.h"
#include "fiscal/sefaz/virdfe.h"

#include <string>

namespace pdv::testes {

class TComponenteNFeTeste : public TVIRiDFe {
public:
    explicit TComponenteNFeTeste(bool comSchemas = false) : comSchemas_(comSchemas) { Inicializar(); }

    TConfiguracoesNFe& Conf() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }

    std::string NomeModeloDFe() override { return ModeloDFToPrefixo(Conf().Geral().ModeloDF()); }
    std::string ObterNameSpaceURI() override { return "http://www.portalfiscal.inf.br/nfe"; }
    std::string NomeSchemaDoServico(const std::string& servico) override {
        if (!comSchemas_)
            return {};
        bool ok = false;
        const TLayOut layout = StrToLayOut(ok, servico);
        return ok ? SchemaNFeToStr(LayOutToSchemaNFe(layout)) : std::string();
    }

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override { return std::make_unique<TConfiguracoesNFe>(this); }

private:
    bool comSchemas_;
};

}  // namespace pdv::testes
