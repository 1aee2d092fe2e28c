#pragma once
// The till: openings, withdrawals and closings.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"
#include "platform/status.h"
#include "store/bancoloja.h"

namespace pdv {

class IProgress;
class TRetagAbertura;
class TRetagConfigPagamento;
template <class T>
class JsonList;
struct TSessaoPdv;
class TSQLAbertura;
class TSQLRetirada;

// Writes end any transaction still open on the live connection, run in one
// of their own and commit; a failure commits nothing and becomes the status.
class TCaixaLoja : public virtual TBancoLoja {
public:
    // Opens the till for the session's operator with a new id and the
    // opening cash, and fills the opening record. Refused when the operator
    // already opened a till today.
    Status NovaAbertura(const TSessaoPdv& sessao, TSQLAbertura& abertura, Money dinheiroInicial);
    // Stores the back office's opening of the operator when it is not here
    // yet: "OK: Iguais", "OK: Gravou" or "OK: Nenhum usuário informado".
    Status VerificaAbertura(const TRetagAbertura& remota, std::int32_t enviada);
    // Loads the operator's open opening: "OK", or "OK: Sem aberturas" with
    // the record untouched; refused when the operator has two or more. A
    // failing load raises SqlError.
    Status BuscaAberturaAtual(const TSessaoPdv& sessao, TSQLAbertura& abertura);
    // Records a withdrawal, or the closing (which also closes the opening,
    // marks it to be sent again and clears aberturaAtual when given).
    Status RetiradaSangria(const TSessaoPdv& sessao, const JsonList<TRetagConfigPagamento>& formas,
                           TSQLRetirada& retirada, std::int64_t dataHora, bool fechamento, TSQLAbertura* aberturaAtual);
    // The closing's values per payment method as JSON text in resultado; on
    // a failing query resultado is the error text and the status a failure.
    Status TotaisFechamento(std::string& resultado, const TSQLRetirada& retirada,
                            const JsonList<TRetagConfigPagamento>& formas);
    // Loads the most recent closing (the id stays empty without one). A
    // failing load raises SqlError.
    void UltimoFechamento(TSQLRetirada& retirada);
    // A withdrawal or closing of exactly that cash amount recorded for the
    // opening within the last hour.
    bool PossuiRetiradaRecente(const std::string& idAbertura, Money valor);
    // Cash received in the opening's sold sales less everything withdrawn.
    Money DinheiroEmCaixa(const TSQLAbertura& abertura);
    Status AtualizaAbertura(const TSQLAbertura& abertura, std::int32_t enviada);
    // These two raise SqlError when their query fails.
    bool LocalizaAbertura(const std::string& idAbertura);  // id without braces, any case
    DateTime DataAbertura(const std::string& idAbertura);  // 0 when unknown
    // Fills the first and last sale numbers of closed openings that lack them.
    bool CorrigeAberturas(IProgress* progresso);
    Status CorrigeAbertura(const std::string& idAbertura);
};

}  // namespace pdv
