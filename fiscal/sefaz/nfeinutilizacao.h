#pragma once
// The number-voiding service: asks SEFAZ to void a range of numbers never
// used, for one issuer, model, series and year; a granted voiding (or one
// already granted) is kept as a ProcInutNFe document, the signed request
// followed by the answer.

#include "fiscal/sefaz/nfeservicoassinado.h"

#include <cstdint>
#include <string>

namespace pdv {

class TNFeInutilizacao : public TNFeServicoAssinado {
public:
    explicit TNFeInutilizacao(TVIRiDFe* owner);

    std::string NomeClasse() const override { return "TNFeInutilizacao"; }

    std::string ID;
    std::string Protocolo;
    std::int32_t Modelo = 0;
    std::int32_t Serie = 0;
    std::string CNPJ;
    std::int32_t Ano = 0;
    std::int32_t NumeroInicial = 0;
    std::int32_t NumeroFinal = 0;
    std::string versao;
    TpcnTipoAmbiente TpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::int32_t cUF = 0;
    DateTime dhRecbto;
    std::string NomeArquivo;
    std::string XML_ProcInutNFe;

    const std::string& Justificativa() const { return justificativa_; }
    // Stores the trimmed text; an empty one or one shorter than 15
    // characters is reported (and the request will not be sent).
    void AtribuiJustificativa(const std::string& texto);

    // The folder of the voiding files.
    std::string CaminhoInutilizacao();

protected:
    void Limpar() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMensagemLog() override;
    std::string MontarPrefixoArquivo() override;

private:
    std::string justificativa_;
};

}  // namespace pdv
