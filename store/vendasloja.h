#pragma once
// Sales: look-ups, header and numbering, items, payments and mobile top-ups.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "store/catalogoloja.h"
#include "store/tsqlcupom.h"

namespace pdv {

class TRetagLogin;
class TRetagDadosPessoa;
class TRetagCupom;
class TRetagProduto;
class TSQLRecarga;

// What the sale numbering reads of the station's settings (kept by the
// back-office client): the station number, the first sale number the back
// office set and the business date.
struct TDadosEstacao {
    std::int32_t NumPdv = 0;
    std::int64_t CupomInicial = 1;
    DateTime DataMovimento;
};

// Every value reaches SQL bound. The look-ups and row operations run
// statements prepared once per connection (Comandos). Writes end any
// transaction still open on the live connection, run in one of their own and
// commit; a failure commits nothing and becomes the status. A sale's items
// are products of the catalogue, whose look-ups come with this role.
class TVendasLoja : public virtual TCatalogoLoja {
public:
    // The station's own table of the NFC-e substitutes' numbers (see
    // TFiscalLoja): part of the numbering, never of the back office's schema.
    static constexpr const char* kTabelaSubstituicoes = "est_nfce_substituicao";

    // The station's newest sale when it belongs to the opening and is still
    // open.
    bool LocalizaCupomInacabado(const std::string& idAbertura, std::int32_t numPdv, std::int32_t& numCupom);
    bool LocalizaRecargaInacabada(const std::string& idAbertura, std::int64_t& idRecarga);
    std::int64_t ContaItens(std::int32_t numCupom);

    // Sale header and numbering. UltimoCupom, TotalCupom and
    // AtualizaValorCupom raise SqlError when their statement fails.
    // The last number of the series (sales and the substitutes' numbers)
    // plus incremento; -1 with no sale.
    std::int64_t UltimoCupom(std::int32_t incremento);
    Status AbreVenda(const TDadosEstacao& cliente, const TRetagLogin& login, TSQLCupom& cupom,
                     const TRetagDadosPessoa& emitente, const std::string& idAbertura, std::int64_t idPessoa,
                     std::int64_t plu);
    Money TotalCupom(const TSQLCupom& cupom);
    void AtualizaValorCupom(TSQLCupom& cupom, bool transacaoPropria);
    // Exactly one of cupom and registro; status '*' keeps the stored status.
    // The row of registro is its numero when set, else its key's number.
    Status AtualizaCupom(TSQLCupom* cupom, const TRetagCupom* registro, char status, std::int64_t idPessoa,
                         std::int64_t cpfCnpj);
    Status AtualizaCupomFrete(std::int32_t numCupom, std::int32_t modFrete, Money frete);
    // Local offset from UTC in whole hours: "-03:00".
    static std::string FusoHorario();

    // Sale items.
    Status InsereItem(TSQLCupom& cupom, const TRetagProduto& produto, Money& quantidade, bool acumula);
    std::int32_t SequenciaItem(const TSQLCupom& cupom, std::int32_t idProduto);  // -1 when none
    std::int32_t SeqUltimoItem(const TSQLCupom& cupom);  // 0 when none
    Money QuantidadeItem(const TSQLCupom& cupom, std::int32_t sequencia);
    Status DeletaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t motivo, std::int64_t supervisor);
    Status DescontoItem(std::int32_t numCupom, std::int32_t sequencia, const std::string& tipo, Money valor,
                        std::int32_t motivo, std::int64_t supervisor);
    Status RateioDesconto(const TSQLListaItens& itens, Money percentual, Money valor, std::int32_t motivo,
                          std::int64_t supervisor);
    Status FreteCupom(const TSQLCupom& cupom, Money frete);
    Status FreteItem(std::int32_t numCupom, std::int32_t sequencia, Money frete);
    Status VinculaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int64_t pedido, std::int32_t itemPedido);
    Status GravaOrdemItemNota(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t nitem);
    // The same for every item of a document (sequence, position) in one
    // transaction, the sale's total summed once.
    Status GravaOrdemItensNota(TSQLCupom& cupom, const std::vector<std::pair<std::int32_t, std::int32_t>>& ordem);
    Status AtualizaItemEnviado(std::int32_t numCupom, std::int32_t sequencia, std::int32_t enviado);

    // Sale payments.
    Status InserePagamento(const TSQLCupom& cupom, TSQLPagto& pagto);
    // Several payments in one transaction: all of them stored, or none.
    Status InserePagamentos(const TSQLCupom& cupom, std::vector<TSQLPagto>& pagtos);
    Status AtualizaPagamento(const TSQLCupom& cupom, const TSQLPagto& pagto);
    Status LimpaPagamento(const TSQLCupom& cupom, bool erroSitef);
    // Raises SqlError when the sum cannot be read: a failure must not read
    // as "nothing paid".
    Money TotalPago(const TSQLCupom& cupom);
    std::int32_t NumeroUltimaParcela(const TSQLCupom& cupom);  // 0 when none
    std::int32_t SequenciaVale(const TSQLCupom& cupom, std::int64_t idVale);  // -1 when unused
    Status InsereRecarga(const TSQLRecarga& recarga);

private:
    // One payment row within the caller's transaction; raises on failure.
    void GravaLinhaPagamento(const TSQLCupom& cupom, TSQLPagto& pagto);
};

}  // namespace pdv
