// Payment screen: vouchers and PIX charges on the back office.
#include "backoffice/pagamentosretaguarda.h"
#include "checkout/duranteoperacao.h"
#include "checkout/pagamento.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <utility>

namespace pdv {

namespace {

std::string Fixo2(Money m) { return m.ToFixed(2, FormatSettings::Display()); }

// "%-20s  %15s"
std::string LinhaVale(const std::string& codigo, const std::string& valor) {
    std::string linha = codigo;
    if (linha.size() < 20)
        linha.append(20 - linha.size(), ' ');
    linha += "  ";
    if (valor.size() < 15)
        linha.append(15 - valor.size(), ' ');
    return linha + valor;
}

// The PNG picture of a charge's QR code, from its "data:image/png;base64,"
// address; empty when the charge carries none or it is not a PNG.
std::string QRCodePix(const TRetagPixCharge& cobranca) {
    const std::string prefixo = "data:image/png;base64";
    if (!StartsWith(cobranca.imagem_qrcode, prefixo))
        return {};
    std::string png;
    if (!Base64Decode(ReplaceAll(cobranca.imagem_qrcode, prefixo + ",", ""), png) || !StartsWith(png, "\x89PNG"))
        return {};
    return png;
}

}  // namespace

// ---- Vouchers ----

void TPagamento::AlternaValeTroca(bool identificado) {
    Tela.chkValeTroca = identificado;
    Tela.edtCodigoValeHabilitado = !identificado;
    if (!Tela.edtCodigoValeHabilitado)
        Tela.edtCodigoVale.clear();
    Mostra();
}

void TPagamento::PesquisaVouchers() {
    ambiente_.Cursor(true);
    ProcessaEventos();
    std::string codigo;
    const std::int64_t cliente = estado_.Venda.Cupom.id_pessoa_fk;
    if (Tela.chkValeTroca) {
        if (cliente <= 0) {
            ambiente_.Cursor(false);
            return MensagemLinha("Vale Troca: identifique o cupom");
        }
    } else {
        codigo = UpperCase(Trim(Tela.edtCodigoVale));
        if (codigo.empty()) {
            ambiente_.Cursor(false);
            return MensagemLinha("Vale Promocional: digite o código");
        }
    }
    const Status status = retaguarda_.Vouchers(Vouchers, codigo, static_cast<std::int32_t>(cliente));
    ambiente_.Cursor(false);
    ProcessaEventos();
    if (!status.ok())
        return MensagemLinha(status.text());
    MontaListaVales();
}

void TPagamento::MontaListaVales() {
    Tela.lbxVouchers.Limpa();
    idsVouchers_.clear();
    for (const TRetagVoucher& v : Vouchers.vouchers) {
        // A voucher not available shows its situation in Portuguese in place
        // of its value, never the back office's code.
        const std::string valor =
            v.situacao != "DISP" ? TPagamentosRetaguarda::SituacaoVale(v.situacao) : Fixo2(v.valor_vale);
        if (v.situacao != "DISP")
            GravaLog(Format("Vale %s: situação %s", v.codigo.c_str(), LogExcerpt(v.situacao, 64).c_str()));
        Tela.lbxVouchers.linhas.push_back(LinhaVale(v.codigo, valor));
        idsVouchers_.push_back(std::to_string(v.id));
    }
    if (!Tela.lbxVouchers.linhas.empty())
        Tela.lbxVouchers.selecionada = 0;
    MostraWizard(TAbaPagamento::Vale, false);
    Tela.foco = "lbxVouchers";
    Mostra();
}

void TPagamento::EnterVoucher() {
    const Money valor = SelecionaVale();
    if (valor <= Money())
        return;
    pagto_.valor_parcela = valor;
    if (GravaPagamento(Money(), true)) {
        idValeVinculado_ = 0;
        return;
    }
    // The voucher was bound to this sale at the back office; a payment that
    // was not stored must not keep it from being used.
    if (idValeVinculado_ > 0) {
        const Status liberacao = retaguarda_.LiberaVouchers({std::to_string(idValeVinculado_)});
        GravaLog(Format("Vale %lld liberado após falha na gravação: %s", static_cast<long long>(idValeVinculado_),
                        liberacao.text().c_str()));
        idValeVinculado_ = 0;
    }
}

Money TPagamento::SelecionaVale() {
    const int i = Tela.lbxVouchers.selecionada;
    if (i < 0 || i >= static_cast<int>(idsVouchers_.size()))
        return Money();
    const std::int64_t id = StrToInt64Def(idsVouchers_[static_cast<std::size_t>(i)], -1);
    if (id < 0)
        return Money();
    const std::int32_t sequencia = dm_.SequenciaVale(estado_.Venda.Cupom, id);
    if (sequencia > 0) {
        MensagemLinha(Format("Parcela %d já está usando esse vale", sequencia));
        return Money();
    }
    std::string tipo;
    const Money valor = ReservaVale(id, tipo);
    if (valor > Money())
        pagto_.id_vale = id;
    return valor;
}

Money TPagamento::ReservaVale(std::int64_t id, std::string& tipo) {
    idValeVinculado_ = 0;
    const TRetagVoucher* achado = nullptr;
    for (const TRetagVoucher& v : Vouchers.vouchers)
        if (v.id == id) {
            achado = &v;
            break;
        }
    if (!achado)
        return Money();
    const TRetagVoucher& v = *achado;
    const TSQLCupom& cupom = estado_.Venda.Cupom;
    std::string recusa;
    if (v.tipo_vale == "DESCONTO")
        recusa = "Tipo inválido: " + v.tipo_vale;
    else if (v.valor_vale > cupom.valor_cupom)
        recusa = "Valor do vale excede valor do cupom";
    else if (v.valor_vale > estado_.Pagamento.ValorFalta)
        recusa = "Valor do vale excede valor a pagar";
    else if (v.situacao != "DISP")
        recusa = "Situação inválida: vale " + TPagamentosRetaguarda::SituacaoVale(v.situacao);
    else if (v.id_pessoa > 0 && v.id_pessoa != cupom.id_pessoa_fk)
        recusa = "Vale vinculado a outra pessoa";
    if (!recusa.empty()) {
        MensagemLinha(recusa);
        return Money();
    }
    TRetagVoucher copia = v;
    if (!copia.digitar_codigo) {
        copia.situacao = "VINC";
        copia.observacoes = Format("Cupom %d", cupom.num_cupom);
        const Status status = retaguarda_.AtualizaVoucher(copia);
        if (!status.ok()) {
            MensagemLinha(status.text());
            return Money();
        }
        idValeVinculado_ = id;
    }
    tipo = v.tipo_vale;
    return v.valor_vale;
}

// ---- PIX ----

bool TPagamento::CobrancaEmAberto() const { return Tela.tmrPixAtivo && Tela.tmrPixTag != 0; }

void TPagamento::GerarPix() {
    if (CobrancaEmAberto())
        return;  // one charge at a time
    Status status;
    {
        const TDuranteOperacao gerar(Tela.btnGerarPIXHabilitado, false);
        ambiente_.Cursor(true);
        Mostra();
        status = retaguarda_.CriaCobrancaPix(cobranca_);
        ambiente_.Cursor(false);
    }
    ProcessaEventos();
    if (!status.ok())
        return MensagemLinha(status.text());
    if (cobranca_.id > 0) {
        Tela.memPix.push_back(Format("ID = %lld", static_cast<long long>(cobranca_.id)));
        Tela.pBarPix = 0;
        Tela.tmrPixTag = cobranca_.id;
        Tela.tmrPixAtivo = true;
        ticksPix_ = 0;
        // The payer needs the code now: the charge may be paid before the
        // first poll sees it active.
        if (std::string png = QRCodePix(cobranca_); !png.empty())
            Tela.imgQRCodePix = std::move(png);
        Mostra();
    }
}

std::string SituacaoCobrancaPix(const std::string& status) {
    if (status == "ACTIVE")
        return "Aguardando pagamento";
    if (status == "LIQUIDATED")
        return "Paga";
    if (status == "REJECTED")
        return "Recusada";
    if (status == "CANCELLED")
        return "Cancelada";
    return "Situação desconhecida";
}

void TPagamento::MostraSituacaoPix() {
    // An answer without a state (a refused query) leaves the last one shown.
    if (cobranca_.status.empty() || cobranca_.status == situacaoPix_)
        return;
    situacaoPix_ = cobranca_.status;
    GravaLog(Format("Cobrança PIX %lld: situação %s", static_cast<long long>(cobranca_.id),
                    LogExcerpt(cobranca_.status, 64).c_str()));
    Tela.lblStatusPIX = SituacaoCobrancaPix(cobranca_.status);
    Tela.memPix.push_back(Tela.lblStatusPIX);
}

void TPagamento::ParaPix(const std::string& motivo) {
    Tela.tmrPixAtivo = false;
    if (!motivo.empty()) {
        Tela.memPix.push_back(motivo);
        MensagemLinha(motivo);
    }
}

void TPagamento::RecebePix() {
    pagto_.comprovante =
        Format("PIX ID: %lld\nTXID: %s", static_cast<long long>(cobranca_.id), cobranca_.pix_txid.c_str());
    pagto_.comprov_estab.clear();
    pagto_.valor_parcela = cobranca_.pix_amount;
    pagto_.pix_txid = cobranca_.pix_txid;
    Tela.tmrPixAtivo = false;
    FimEtapa();
    // Paid: the PIX panel gives way to the method list or, when the sale is
    // paid in full, to the issuing log.
    EscondeWizard();
    Tela.foco.clear();
    GravaPagamento(Money(), true);
}

void TPagamento::DesistePix() {
    const std::int64_t id = Tela.tmrPixTag;
    const int resposta = ambiente_.Pergunta("Cobrança PIX",
                                            Format("Desistir da cobrança PIX %lld de R$ %s? Ela será cancelada.",
                                                   static_cast<long long>(id), Fixo2(cobranca_.pix_amount).c_str()),
                                            {"Desistir", "Continuar"});
    // The polling runs on while the question is up: the charge may have
    // ended meanwhile, paid or not, and then there is nothing to give up.
    if (!CobrancaEmAberto() || Tela.tmrPixTag != id)
        return;
    if (resposta != 0) {
        MensagemEtapa(Format("Cobrança PIX %lld em aberto: aguardando o pagamento (ESC para desistir)",
                             static_cast<long long>(id)));
        return;
    }
    // The answer may carry the state alone (a refusal): the charge keeps
    // what it knows, its amount and transaction id, and takes that state.
    TRetagPixCharge naRetaguarda = cobranca_;
    ambiente_.Cursor(true);
    const Status status = retaguarda_.CancelaCobrancaPix(naRetaguarda, id);
    ambiente_.Cursor(false);
    if (!naRetaguarda.status.empty())
        cobranca_.status = naRetaguarda.status;
    GravaLog(Format("Cancelamento da cobrança PIX %lld: %s %s", static_cast<long long>(id), status.text().c_str(),
                    cobranca_.status.c_str()));
    MostraSituacaoPix();
    if (cobranca_.status == "LIQUIDATED") {
        // Paid before the cancellation reached the back office: the money is
        // the store's, so the payment is taken as any other (what its
        // recording or the issuing say comes after).
        MensagemLinha(Format("Cobrança PIX %lld já estava paga: pagamento recebido", static_cast<long long>(id)));
        return RecebePix();
    }
    if (cobranca_.status == "ACTIVE" || cobranca_.status.empty()) {
        // Not cancelled (the back office out of reach or refusing): still
        // payable, so still followed.
        Tela.memPix.push_back(status.text());
        return MensagemLinha(Format("Cobrança PIX %lld não cancelada (%s): aguarde ou tente de novo (ESC)",
                                    static_cast<long long>(id), status.text().c_str()));
    }
    // Cancelled (or ended unpaid): back to the methods.
    const std::string fim = cobranca_.status == "CANCELLED"
                                ? std::string("cancelada")
                                : "encerrada sem pagamento (" + LowerCase(SituacaoCobrancaPix(cobranca_.status)) + ")";
    Tela.tmrPixAtivo = false;
    cobranca_.Limpa();
    IniciaPagamento(false);
    MensagemLinha(
        Format("Cobrança PIX %lld %s: escolha outra forma de pagamento", static_cast<long long>(id), fim.c_str()));
}

void TPagamento::TickPix() {
    if (!Tela.tmrPixAtivo || Tela.tmrPixTag == 0)
        return;
    ambiente_.Cursor(true);
    Tela.pBarPix = Tela.pBarPix < 60 ? Tela.pBarPix + 1 : 0;
    ProcessaEventos();
    const std::int64_t id = Tela.tmrPixTag;
    const Status status = retaguarda_.ConsultaCobrancaPix(cobranca_, id);
    GravaLog(status.text());
    ++ticksPix_;
    MostraSituacaoPix();
    if (!status.ok()) {
        // The back office refused the query: the charge's fate is unknown
        // here, and polling again would only repeat the answer.
        ParaPix(status.text());
    } else if (cobranca_.status == "LIQUIDATED") {
        RecebePix();
    } else if (cobranca_.status == "ACTIVE") {
        if (std::string png = QRCodePix(cobranca_); !png.empty())
            Tela.imgQRCodePix = std::move(png);
        if (ticksPix_ >= config_.LimiteCobrancaPixSeg) {
            // Still payable at the back office: kept with its sale.
            CobrancasEmAberto();
            emAberto_.push_back({id, cobranca_.numero_cupom, cobranca_.pix_amount});
            GuardaCobrancasEmAberto();
            ParaPix(Format("Cobrança PIX %lld sem resposta após %d s: acompanhamento encerrado",
                           static_cast<long long>(id), config_.LimiteCobrancaPixSeg));
        }
    } else {
        // Refused, expired or cancelled at the back office: the charge ended
        // without payment, which its state tells. The back office's own words,
        // when it gave any, follow in the charge's memo.
        ParaPix(Format("Cobrança PIX %lld encerrada sem pagamento (%s)", static_cast<long long>(id),
                       LowerCase(SituacaoCobrancaPix(cobranca_.status)).c_str()));
        if (!cobranca_.message.empty())
            Tela.memPix.push_back(cobranca_.message);
    }
    ambiente_.Cursor(false);
    ProcessaEventos();
}

const std::vector<TPagamento::TCobrancaEmAberto>& TPagamento::CobrancasEmAberto() {
    if (!emAbertoLido_) {
        emAbertoLido_ = true;
        if (!config_.ArquivoPixEmAberto.empty()) {
            for (const std::string& linha : SplitLines(ReadFileText(config_.ArquivoPixEmAberto).value_or(""))) {
                const std::vector<std::string> campos = Split(linha, ';');
                if (campos.size() != 3)
                    continue;
                TCobrancaEmAberto c;
                c.id = StrToInt64Def(campos[0], 0);
                c.numCupom = StrToInt64Def(campos[1], 0);
                c.valor = Money::FromRaw(StrToInt64Def(campos[2], 0));
                if (c.id > 0)
                    emAberto_.push_back(c);
            }
        }
    }
    return emAberto_;
}

void TPagamento::GuardaCobrancasEmAberto() {
    if (config_.ArquivoPixEmAberto.empty())
        return;
    std::string texto;
    for (const TCobrancaEmAberto& c : emAberto_)
        texto += Format("%lld;%lld;%lld\n", static_cast<long long>(c.id), static_cast<long long>(c.numCupom),
                        static_cast<long long>(c.valor.raw()));
    if (!WriteFileAtomic(config_.ArquivoPixEmAberto, texto))
        GravaLog("Falha gravando " + config_.ArquivoPixEmAberto);
}

int TPagamento::LiquidaCobrancasEmAberto() {
    if (liquidando_ || CobrancasEmAberto().empty())
        return 0;
    liquidando_ = true;
    int liquidadas = 0;
    std::vector<TCobrancaEmAberto> restantes;
    const std::vector<TCobrancaEmAberto> todas = emAberto_;
    for (const TCobrancaEmAberto& c : todas) {
        TRetagPixCharge cobranca;
        const Status status = retaguarda_.ConsultaCobrancaPix(cobranca, c.id);
        GravaLog(Format("Cobrança PIX %lld em aberto (venda %lld): %s %s", static_cast<long long>(c.id),
                        static_cast<long long>(c.numCupom), status.text().c_str(), cobranca.status.c_str()));
        if (!status.ok() || cobranca.status == "ACTIVE") {
            restantes.push_back(c);
            continue;
        }
        if (cobranca.status != "LIQUIDATED")
            continue;  // refused or expired: nothing was paid
        TSQLPagto p;
        p.cod_tpag_fk = 17;
        p.valor_parcela = cobranca.pix_amount;
        p.comprovante =
            Format("PIX ID: %lld\nTXID: %s", static_cast<long long>(cobranca.id), cobranca.pix_txid.c_str());
        p.pix_txid = cobranca.pix_txid;
        TSQLCupom& emCurso = estado_.Venda.Cupom;
        Status gravado = Status::Ok("OK");
        if (emCurso.num_cupom == c.numCupom) {
            pagto_ = p;
            if (!GravaPagamento(Money(), false))
                gravado = Status::Failure("InserePagamento");
        } else {
            TSQLCupom venda;
            gravado = venda.CarregaCupom(dm_.Comandos, c.numCupom);
            if (gravado.ok())
                gravado = dm_.InserePagamento(venda, p);
        }
        GravaLog(Format("PIX %lld pago após o prazo: venda %lld => %s", static_cast<long long>(c.id),
                        static_cast<long long>(c.numCupom), gravado.text().c_str()));
        if (gravado.ok())
            ++liquidadas;
        else
            restantes.push_back(c);
    }
    emAberto_ = restantes;
    GuardaCobrancasEmAberto();
    liquidando_ = false;
    return liquidadas;
}

}  // namespace pdv
