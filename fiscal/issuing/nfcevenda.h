#pragma once
// Building the NFC-e of a sale: the stored sale with its items and payments
// (the local data module), the issuer and the tax classes of the back
// office's settings lists and the customer fill a new document of the fiscal
// component's set, which is then signed and validated.

#include "backoffice/tlistasconfiguracao.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/datetime.h"
#include "platform/status.h"
#include "records/iestacao.h"
#include "records/retag_emitente.h"
#include "records/retag_pessoa.h"
#include "store/tsqlcupom.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdv {

class TVendasLoja;

// The justification of an off-line document when none is given.
inline constexpr const char* kJustificativaContingencia = "Falha de Internet";

// The document's emission type with what SEFAZ requires of it: an off-line
// one carries the contingency's start (inicio, else the one it has; never
// after its emission time, which it is when it has none) and its
// justification (justificativa, else the one it has, else
// kJustificativaContingencia); a normal one carries neither.
void DefineTipoEmissao(TIde& ide, TpcnTipoEmissao tpEmis, const std::string& justificativa = "",
                       const DateTime& inicio = DateTime());

// What the build reads besides the sale; all owned by the caller.
struct TFontesNFCe {
    TRetagEmitente* emitente = nullptr;
    TListasConfiguracao* listas = nullptr;  // tax classes, payment labels, brands, default acquirer
    TVendasLoja* dm = nullptr;  // barcodes and the NF-e item numbers of the lines
    // The customer look-up at the back office.
    std::function<Status(std::int64_t idPessoa, TRetagPessoa& pessoa)> LocalizaPessoa;
    TRetagDadosPessoa enderecoEntrega;  // delivery address of an order brought into the sale
    // The environment of the login, the station number (the series), the
    // program's build and the sale's discount voucher, read as the document
    // is built.
    const IEstacao* estacao = nullptr;
    const IEstacao& Estacao() const {
        if (!estacao)
            throw std::logic_error("TFontesNFCe: sem estação");
        return *estacao;
    }
    std::string justificativaContingencia;  // for off-line contingency
    DateTime dataHoraContingencia;
};

class TGeradorNFCe {
public:
    TGeradorNFCe(TVIRiNFe& nfe, TSQLCupom& cupom, TFontesNFCe& fontes);

    // Fills a new document of the set from the sale: Ok, or the failure
    // with its text.
    Status GerarNFCe(bool offLine);
    // GerarNFCe (its failure's text after "GerarNFCe(): "), then signs and
    // validates the set (the exception's message).
    // memo receives the step texts.
    Status GeraAssinaValidaNFCe(const std::function<void(const std::string&)>& memo, bool offLine);

    // The document's number (nNF): the sale's own when 0. An off-line
    // substitute of a document whose fate SEFAZ left unknown takes a number
    // of its own (see TFiscalLoja::ReservaSubstituicao).
    std::int32_t numeroDocumento = 0;

    // Refilled on every build.
    std::vector<std::string> listaPedidos;  // "PEDIDO: n"
    std::vector<std::string> listaPag99;  // lines of other payment types
    std::vector<std::string> listaChequeConta;  // account ids of the cheques
    std::vector<std::string> listaCheques;
    std::vector<std::string> listaPix;  // PIX transaction ids
    TRetagPessoa cliente;  // the customer of the sale, from the back office

    // Shown on the sale screen when the payments could not be added.
    std::function<void(const std::string&)> MostraMensagem;
    // Hands the consumer tax notice's totals (federal, state, municipal) to
    // the linked print-out.
    std::function<void(Money federais, Money estaduais, Money municipais)> DefineTributosDANFE;
    Money TributosFederais() const { return tribFederais_; }
    Money TributosEstaduais() const { return tribEstaduais_; }

    // The schema's limit of infCpl.
    static constexpr std::size_t kLimiteInfCpl = 5000;
    // The receipts text followed by the observations, within the limit: the
    // receipts lose whole lines from their end, the observations are kept
    // (cut only when they alone pass the limit).
    static std::string MontaInfCpl(const std::string& comprovantes, const std::string& observacoes,
                                   std::size_t limite = kLimiteInfCpl);

private:
    Status GeraItens(TNFe& nfe);
    void GeraPagamentos(TNFe& nfe);
    void GeraObservacoes(TNFe& nfe);

    TVIRiNFe& nfe_;
    TSQLCupom& cupom_;
    TFontesNFCe& fontes_;
    TpcnVersaoDF versao_ = ve400;
    Money tribFederais_, tribEstaduais_;
    std::string observacao_, comprovantes_, modalidadesTef_, bandeiras99_, vouchers_;
};

}  // namespace pdv
