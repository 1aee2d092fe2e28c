// Payment screen: the hand-over of the paid sale to issuing (or, for a store
// that issues no NFC-e, to the back office as an order) and the wait for
// the cash drawer before the next sale.
#include "checkout/pagamento.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"

namespace pdv {

void TPagamento::Emissao() {
    if (!ambiente_.PaginaPagamento())
        return;
    Tela.lblSitefMenu = "Emissão";
    FimEtapa();  // the payments' steps are over
    // Nothing of this page is to take the focus any more: the sale page's
    // entry field gets it when the next sale starts.
    EscondeWizard();
    Tela.foco.clear();
    TSQLCupom& cupom = estado_.Venda.Cupom;
    Status status = cupom.CarregaPagamentos(dm_.Comandos);
    // A sale without payments is not issued; the load's text says so.
    if (!status.ok() || cupom.pagtos.Count() == 0)
        return MensagemLinha(status.text());
    if (estado_.Pagamento.ValorFalta > Money())
        return MensagemLinha("Verifique saldo a pagar: " +
                             estado_.Pagamento.ValorFalta.ToFixed(2, FormatSettings::ProcessDefault()));
    // Issuing (its questions included): the sale page comes next, and input
    // meanwhile waits for it.
    estado_.Ocupado.Emissao = true;
    struct FimEmissao {
        bool& emitindo;
        ~FimEmissao() { emitindo = false; }
    } fimEmissao{estado_.Ocupado.Emissao};
    if (emitente_.mei) {
        MensagemLinha("MEI não emite NFCe");
        GravaLog("MEI não emite NFCe");
        // An order that did not reach the back office leaves the sale open
        // on this screen, as a failed issuing does.
        status = emissao_.EnviaPedido();
        if (status.ok())
            status = dm_.AtualizaCupom(&cupom, nullptr, 'M', cupom.id_pessoa_fk, cupom.cpf_cnpj);
        if (status.ok())
            status = dm_.AtualizaCupomEnviado(cupom.num_cupom, 1, false);
        if (!status.ok())
            MensagemLinha(status.text());
    } else {
        ++estado_.Pagamento.TentativasEmissao;
        Tela.memEmissaoCupom.clear();
        Tela.memEmissaoCupomVisivel = true;
        Mostra();
        status = emissao_.EmitirNFCe([this](const std::string& linha) {
            Tela.memEmissaoCupom.push_back(linha);
            Mostra();
        });
        if (!status.ok())
            MensagemLinha(status.text());
    }
    estado_.Ocupado.Emissao = false;
    if (!status.ok())
        return;
    // Issued, its receipt not printed: the sale is over all the same; the
    // sale page tells how to print it.
    if (status.aviso()) {
        estado_.Pagamento.ImpressaoPendente = status.text();
        MensagemLinha(status.text());
    }
    Tela.tmrGavetaTag = 0;
    Tela.tmrGavetaAtivo = true;
    Mostra();
    emissao_.ProcessamentoEntreCupons();
    ProcessaEventos();
}

void TPagamento::AvisoImpressora(const std::string& texto) {
    MensagemLinha(texto);
    ProcessaEventos();
}

void TPagamento::EsperaImpressora(const std::string& aviso) {
    if (!aviso.empty()) {
        if (esperaImpressora_.empty())
            antesDaEspera_ = Tela.lblPagtoMensagem;
        esperaImpressora_ = aviso;
        AvisoImpressora(aviso);
        return;
    }
    if (!esperaImpressora_.empty() && Tela.lblPagtoMensagem == esperaImpressora_)
        MensagemLinha(antesDaEspera_);
    esperaImpressora_.clear();
    antesDaEspera_.clear();
}

void TPagamento::ParaGaveta() {
    Tela.tmrGavetaAtivo = false;
    Mostra();
    emissao_.PreparaNovaVenda();
}

void TPagamento::TickGaveta() {
    if (!Tela.tmrGavetaAtivo)
        return;
    Tela.memEmissaoCupom.clear();
    if (emissao_.ProcessandoEntreCupons()) {
        Tela.memEmissaoCupom = {"**** Processando", "**** " + DateTime::Now().Format("hh:nn:ss")};
        GravaLog(Join(Tela.memEmissaoCupom, "\n"));
        ProcessaEventos();
        return;
    }
    if (estacao_.Impressora() != "PDF" && estado_.Operador.Login.gaveta) {
        Tela.memEmissaoCupom = {"**** Feche a gaveta"};
        const Status status = emissao_.StatusImpressora(true);
        if (status.ok()) {
            ParaGaveta();
        } else {
            // The tag counts the ticks spent waiting for the drawer or the
            // printer, so the wait has an end the operator is told about.
            ++Tela.tmrGavetaTag;
            GravaLog("StatusImpressora: " + status.text());
            const int limite = config_.LimiteEsperaGavetaSeg * 5;
            if (Tela.tmrGavetaTag >= limite) {
                GravaLog(Format("Espera da gaveta encerrada após %d s: %s", config_.LimiteEsperaGavetaSeg,
                                status.text().c_str()));
                ParaGaveta();
                MensagemLinha(
                    Format("%s - espera encerrada após %d s", status.text().c_str(), config_.LimiteEsperaGavetaSeg));
            } else {
                const int resta = (limite - Tela.tmrGavetaTag + 4) / 5;
                MensagemLinha(Format("%s - feche a gaveta ou tecle ESC (%d s)", status.text().c_str(), resta));
            }
        }
        ProcessaEventos();
        return;
    }
    ++Tela.tmrGavetaTag;
    Tela.memEmissaoCupom = {Format("**** Tempo: %d", Tela.tmrGavetaTag)};
    if (Tela.tmrGavetaTag > 19)
        ParaGaveta();
    else
        GravaLog(Format("Contador: %d", Tela.tmrGavetaTag));
    Mostra();
}

}  // namespace pdv
