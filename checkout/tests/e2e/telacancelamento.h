#pragma once
// The sale screen with its authorisation panel and discounts/cancellation
// class, behind a small face: the fiscal headers and the screen's panel
// class share a name, so one source cannot include both.
#include <cstdint>
#include <memory>
#include <string>

namespace pdv {

class IServicosCancelamento;
class TdtmPdv;
class TListasConfiguracao;
class TRetagEmitente;
class TRetagMotivos;
class TSQLCupom;

namespace testes {

class TelaCancelamento {
public:
    // A supervisor with card 123456 and password "chefe" (id 9).
    TelaCancelamento(TdtmPdv& dm, const TRetagEmitente& emitente, const TListasConfiguracao& listas,
                     const TRetagMotivos& motivos);
    ~TelaCancelamento();
    void Liga(IServicosCancelamento& servicos);
    TSQLCupom& Cupom();
    void DefineStatusCaixa(std::int32_t status);
    std::int32_t StatusCaixa() const;
    // "Cancelamento" confirmed on the panel (the information field as the
    // panel filled it when informacao is empty); the message line after.
    std::string Cancela(const std::string& informacao);
    // The screen's recovery at a login (TMenuVenda::VerificaPendencias) in
    // the opening of that id, opened now: true when it reopened nothing.
    bool VerificaPendencias(const std::string& idAbertura);

private:
    struct Partes;
    std::unique_ptr<Partes> p_;
};

}  // namespace testes
}  // namespace pdv
