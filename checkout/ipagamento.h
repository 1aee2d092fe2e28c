#pragma once
// What the payment screen needs from outside itself: the back office, the
// main window (events, cursor, questions), the hand-over of a paid sale
// (issuing, order, uploads, drawer) and the card library. The screen's
// behaviour (TPagamento) reaches them only through these interfaces, so it
// runs headless in tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/retag_contabanc.h"
#include "records/retag_parcelamento.h"
#include "records/retag_pixcharge.h"
#include "records/retag_voucher.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class TPagamentosRetaguarda;
class TSQLCupom;
class TSQLPagto;

// The back-office requests of the payment paths. Each answers the client's
// status: Ok with the answer in the record, otherwise the text to show.
class IRetaguardaPagamento {
public:
    virtual ~IRetaguardaPagamento() = default;
    virtual Status ContasBancarias(TRetagListaContas& contas, std::int64_t cpfCnpj) = 0;
    virtual Status Parcelas(TRetagParcelamento& parcelamento, std::int64_t idPessoa, std::int32_t tpag, Money valor,
                            std::int32_t plano, std::int32_t vezes) = 0;
    virtual Status Vouchers(TRetagListaVouchers& vouchers, const std::string& codigo, std::int32_t idPessoa) = 0;
    virtual Status AtualizaVoucher(TRetagVoucher& voucher) = 0;
    // Gives the vouchers of those ids back ("DISP").
    virtual Status LiberaVouchers(const std::vector<std::string>& ids) = 0;
    virtual Status CriaCobrancaPix(TRetagPixCharge& cobranca) = 0;
    virtual Status ConsultaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) = 0;
    // Cancels the charge at the back office; the charge comes back as it
    // stands there ("CANCELLED", or "LIQUIDATED" when paid first).
    virtual Status CancelaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) = 0;
};

// The back-office client behind those requests.
class TRetaguardaPagamento : public IRetaguardaPagamento {
public:
    explicit TRetaguardaPagamento(TPagamentosRetaguarda& retaguarda) : r_(retaguarda) {}
    Status ContasBancarias(TRetagListaContas& contas, std::int64_t cpfCnpj) override;
    Status Parcelas(TRetagParcelamento& parcelamento, std::int64_t idPessoa, std::int32_t tpag, Money valor,
                    std::int32_t plano, std::int32_t vezes) override;
    Status Vouchers(TRetagListaVouchers& vouchers, const std::string& codigo, std::int32_t idPessoa) override;
    Status AtualizaVoucher(TRetagVoucher& voucher) override;
    Status LiberaVouchers(const std::vector<std::string>& ids) override;
    Status CriaCobrancaPix(TRetagPixCharge& cobranca) override;
    Status ConsultaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) override;
    Status CancelaCobrancaPix(TRetagPixCharge& cobranca, std::int64_t id) override;

private:
    TPagamentosRetaguarda& r_;
};

// The main window as the payment screen sees it while it works.
class IAmbientePagamento {
public:
    virtual ~IAmbientePagamento() = default;
    // Lets pending window events run.
    virtual void ProcessaEventos() {}
    virtual void Cursor(bool /*ocupado*/) {}
    // Whether the payment page is the one shown.
    virtual bool PaginaPagamento() { return true; }
    // A question with one button per name: the index of the button chosen,
    // -1 for ESC.
    virtual int Pergunta(const std::string& titulo, const std::string& texto,
                         const std::vector<std::string>& botoes) = 0;
    // Waits this long, letting window events run meanwhile.
    virtual void Aguarda(int ms) = 0;
    // Opens a file with the desktop's default viewer.
    virtual void AbreArquivo(const std::string& /*arquivo*/) {}
    // The settings screen's log box.
    virtual void AdicionaLog(const std::string& /*texto*/) {}
};

// The hand-over of a paid sale and what follows it.
class IEmissaoVenda {
public:
    virtual ~IEmissaoVenda() = default;
    // Issues the NFC-e of the sale in progress; its progress lines go to log.
    // Ok (the sale issued, authorised or in contingency) or the text shown.
    virtual Status EmitirNFCe(const std::function<void(const std::string&)>& log) = 0;
    // A store without NFC-e: the sale goes to the back office as an order,
    // its ticket printed.
    virtual Status EnviaPedido() = 0;
    // The uploads between sales (not forced), and whether they still run.
    virtual void ProcessamentoEntreCupons() = 0;
    virtual bool ProcessandoEntreCupons() = 0;
    // Printer and drawer state as the printer-status library reads it: Ok
    // (OkComAviso with a remark) when both are usable, else the text.
    virtual Status StatusImpressora(bool leGaveta) = 0;
    // The sale screen takes over for the next sale ("CAIXA LIVRE").
    virtual void PreparaNovaVenda() = 0;
};

// How the start of a card function ended.
enum class TInicioSitef : std::uint8_t {
    // The library ended the function at once: the payment is stored now.
    Concluido,
    // The function goes on with the operator in the TEF dialog (or already
    // ended there, its payment stored by the TEF loop).
    Interativo,
    // The library or its set-up refused the start.
    Falhou,
};

// The outcome of a card function's start, for the caller to decide on, and
// its text for the message line and the log ("OK", "SITEF Interativo" or the
// failure's message): never decide on the text.
struct [[nodiscard]] TResultadoSitef {
    TInicioSitef inicio = TInicioSitef::Falhou;
    std::string texto;
    bool operator==(const TResultadoSitef&) const = default;
};

// The card library (PIN pad) as the payment screen starts it.
class ITefPagamento {
public:
    virtual ~ITefPagamento() = default;
    // Starts the card function for the payment's type and amount.
    virtual TResultadoSitef SitefPagamento(TSQLPagto& pagto, TSQLCupom& cupom) = 0;
    // Confirms (1) or undoes (0) a transaction that awaits it.
    virtual bool FinalizaProcesso(int confirma, bool manual) = 0;
    // ESC while the card dialog is shown.
    virtual void InterrompeSitef() {}
    // Resumes the card loop (1: the operator interrupted the payment).
    virtual void ContinuaFuncaoSitef(int /*continua*/) {}
    // ENTER on a line of the card library's menu, shown in the method list
    // while a transaction runs.
    virtual void RespostaMenu(int /*indice*/) {}
};

}  // namespace pdv
