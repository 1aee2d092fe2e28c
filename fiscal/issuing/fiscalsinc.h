#pragma once
// The fiscal component as the synchronisation reaches it (IFiscalSinc): the
// stored documents loaded, re-keyed, signed and saved through the
// component's document set, the situation query, the voiding of a sale's
// number and its key through the events of a sale. The set-up after login
// and the issuing are the caller's (they need the station and the screens)
// and come in as functions.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/status.h"
#include "sync/isincronizacao.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pdv {

class TFiscalLoja;
class TSQLCupom;

class TFiscalSincNFCe : public IFiscalSinc {
public:
    // cupom is the record the synchronisation loads a sale into before it
    // asks for a voiding; dm is the store's fiscal role (the sales loaded,
    // the substitutions settled); all given must outlive this object.
    TFiscalSincNFCe(TVIRiNFe& nfe, TEventosNFCe& eventos, TSQLCupom& cupom, TFiscalLoja& dm);

    // The set-up after login; once it is done, what an interrupted run
    // left in the XML folders is settled (RecuperaEventos), then the
    // operations left to finish and the look for missing files
    // (ConcluiOperacoesInacabadas).
    std::function<Status()> Inicializa;
    // Issues a stored document again (a file name) or the record's sale
    // (empty): Ok when it was issued, otherwise the text.
    std::function<Status(const std::string& arquivo)> Emite;
    // Who voids a number left without a document (the logged operator).
    std::function<std::int32_t()> Autorizador;

    Status InicializaNFCe() override;
    Status EmitirNFCe(const std::string& arquivo) override;
    // Voids the number of sale numCupom, loading it into the record first
    // when it holds another.
    Status InutilizarNFCe(std::int32_t numCupom, std::int32_t justificativa, const std::string& operador) override;
    std::string ChaveInutilizacao(std::int32_t numCupom, const DateTime& data) override;
    std::string PathNFe() override;

    // The document set holds only the file's document; false when it could
    // not be read.
    bool CarregarArquivoXML(const std::string& arquivo) override;
    std::string ChaveDocumento() override;
    // The numeric code and the emission type (off-line contingency or
    // normal); the key follows them at the next signing.
    void DefineCodigo(std::int32_t cNF, bool contingencia) override;
    std::string QRCode() override;
    void Assinar() override;
    std::string GerarXML() override;
    // Writes the document over the file it was loaded from.
    bool GravarXML() override;
    double VersaoDocumento() override;
    bool ConfiguraVersao(double versao, std::string& texto) override;
    // True when SEFAZ answered the query of the loaded document (whatever
    // its code); false when there is no document or no answer. A document
    // whose digest differs from the one SEFAZ holds under its key is left as
    // it is (no protocol attached, nothing written) and said so in
    // resposta.digestDifere.
    bool Consultar(TConsultaSefaz& resposta) override;
    // The cancellations among the last query's events stored.
    Status ArmazenaCancelamento(std::int32_t numCupom) override;
    // The operations the events left to finish, then the look for missing
    // files (TVerificacaoArquivos::ConcluiOperacoesEArquivosFaltantes).
    Status ConcluiOperacoesInacabadas() override;
    Status LiquidaSubstituicoes() override;

private:
    NotaFiscal* Documento();

    TVIRiNFe& nfe_;
    TEventosNFCe& eventos_;
    TVerificacaoArquivos verificacao_;
    TSQLCupom& cupom_;
    TFiscalLoja& dm_;
    std::string arquivo_;  // the file the document was loaded from
};

}  // namespace pdv
