/*
 * Applies discounts, cancellations and the clearing of payments to the current sale under a
 * supervisor's authority. Item operations have their own panel: EditaItem fills Edicao,
 * ConfirmaEdicao identifies the supervisor and checks the permission, and a discount then ends in
 * AplicaDescontoItem. Operations on the whole sale go through the authorisation panel, which runs
 * the steps registered in the constructor. A voucher found by BuscaVoucher only fills in the
 * percentage; DescontoNoTotal applies it and makes it active. Discounts and item deletions go to
 * the store first, and AtualizaVenda then brings the screen in line.
 */
#include "checkout/descontosvenda.h"

#include "records/retag_motivos.h"
#include "backoffice/tlistasconfiguracao.h"
#include "backoffice/pagamentosretaguarda.h"
#include "checkout/autorizacao.h"
#include "checkout/duranteoperacao.h"
#include "checkout/entradavenda.h"
#include "checkout/iautorizacao.h"
#include "checkout/vendatela.h"
#include "store/tdtmpdv.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr std::int32_t kDescontoTotal = 1090;
const char* const kEmissaoPendente = "Emissão em andamento, pressione F8";

}  // namespace

const char* const TDescontosVenda::kTiposDesconto[3] = {"Em %", "Em R$", "Digitar"};

TDescontosVenda::TDescontosVenda(TVendaTela& venda, TPainelAutorizacao& autorizacao, IAutorizacaoSupervisor& supervisor,
                                 TdtmPdv& dm, TPagamentosRetaguarda& retaguarda, const TListasConfiguracao& listas,
                                 const TRetagMotivos& motivos, const TRetagEmitente& emitente,
                                 IServicosCancelamento& servicos)
    : venda_(venda),
      autorizacao_(autorizacao),
      supervisor_(supervisor),
      dm_(dm),
      retaguarda_(retaguarda),
      listas_(listas),
      motivos_(motivos),
      emitente_(emitente),
      servicos_(servicos) {
    autorizacao_.Passos["DESCONTO NO TOTAL"] = [this] { return DescontoNoTotal(); };
    autorizacao_.Passos["CANCELAMENTO"] = [this] { return Cancelamento(); };
    autorizacao_.Passos["LIMPAR PAGAMENTO"] = [this] { return LimpaPagamentos(); };
}

std::int64_t TDescontosVenda::IdSupervisor() const { return venda_.Estado().Operador.IdSupervisor(); }

std::int32_t TDescontosVenda::TipoMotivo(std::int32_t codTrans) const { return listas_.Tipo_Motivo_Justif(codTrans); }

// Builds a reason key as the type times 1000 plus the number before the first point: with type 3,
// a row starting with "7." gives 3007. A row out of range or without a point gives 0, which is
// below the 1000 that CompletaChaveItem takes as the lowest key.
std::int32_t TDescontosVenda::ChaveDaLinha(const std::vector<std::string>& linhas, int linha, std::int32_t tipo) const {
    if (linha < 0 || linha >= static_cast<int>(linhas.size()))
        return 0;
    const auto ponto = linhas[linha].find('.');
    if (ponto == std::string::npos)
        return 0;
    return tipo * 1000 + StrToIntDef(Trim(linhas[linha].substr(0, ponto)), 0);
}

// Takes the key from the row selected in the authorisation panel. Without a valid row it returns
// false and leaves the key untouched, so the calling step can refuse.
bool TDescontosVenda::ChaveDoPainel(const char* rotuloLog) {
    TPainelAutorizacao& a = autorizacao_;
    const int linha = a.JustificativaSelecionada;
    if (linha < 0 || linha >= static_cast<int>(a.Justificativas.size()))
        return false;
    a.ChaveJustificativa = a.CodigoJustificativa(a.Justificativas[linha]);
    GravaLog(rotuloLog + std::to_string(a.ChaveJustificativa));
    return true;
}

// ---- Item-edit panel ----

void TDescontosVenda::EditaItem(const std::string& comando) {
    TEstadoTelas& estado = venda_.Estado();
    // Once an issue of the sale has been attempted, its items may not be edited from here.
    if (estado.Pagamento.TentativasEmissao > 0) {
        venda_.MensagemErro(kEmissaoPendente);
        return;
    }
    estado.Pagamento.FormaLiberada = 0;
    venda_.NovaOperacao();
    // Resetting the whole panel drops the card, password, key and value of the previous edit, so
    // nothing entered for one item carries over to the next.
    Edicao = {};
    Edicao.visivel = true;
    Edicao.supervisorHabilitado = true;
    Edicao.comando = comando;
    Edicao.codTrans = comando == "CANCELAR" ? kCancelaItem : comando == "DESCONTO" ? kDescontoItem : kOutroComando;
    // A negative type matches no reason: the list stays empty and the panel opens without one to
    // choose.
    const std::int32_t tipo = TipoMotivo(Edicao.codTrans);
    for (const TRetagMotivoItem& m : motivos_.motivos)
        if (tipo >= 0 && m.tipo == tipo)
            Edicao.justificativas.push_back(Format("%d. %s", m.codigo, m.justif.c_str()));
    // The first row is preselected, but its key is not computed here; CompletaChaveItem does that
    // when the operator goes on without choosing.
    if (!Edicao.justificativas.empty())
        Edicao.justificativa = 0;
}

void TDescontosVenda::JustificativaItemEscolhida(int linha) {
    Edicao.justificativa = linha;
    Edicao.chave = ChaveDaLinha(Edicao.justificativas, linha, TipoMotivo(Edicao.codTrans));
    GravaLog("[ENTER] cbxJustificativa.Tag = " + std::to_string(Edicao.chave));
}

void TDescontosVenda::CompletaChaveItem() {
    // Keys built from a type of 1 or more start at 1000, so a smaller value means that no reason
    // was picked yet. A key already chosen is kept.
    if (Edicao.chave < 1000) {
        Edicao.chave = ChaveDaLinha(Edicao.justificativas, Edicao.justificativa, TipoMotivo(Edicao.codTrans));
        GravaLog("cbxJustificativa.Tag = " + std::to_string(Edicao.chave));
    }
}

void TDescontosVenda::FechaPainel() {
    Edicao.visivel = false;
    venda_.ModoLista = false;  // the grid disabled; the message line keeps the answer
}

void TDescontosVenda::AtualizaVenda() {
    // The stored total is updated before the list and the big total are redrawn, otherwise the
    // screen could show the value from before the change.
    dm_.AtualizaValorCupom(venda_.Cupom(), true);
    venda_.AtualizaListaItens(0);
    venda_.MostraTotais();  // the big total follows the stored one at once
}

// Works in stages over repeated calls. A card alone identifies the supervisor and shows the
// answer; with a password the permission is checked too, and only then is the item touched. A
// cancellation ends here, a discount only unlocks the value entry for AplicaDescontoItem, and
// another command just closes the panel.
void TDescontosVenda::ConfirmaEdicao() {
    const std::int64_t cartao = StrToInt64Def(Trim(Edicao.cartao), -1);
    if (cartao <= 0)
        return;
    TPontoVenda* ponto = venda_.Estado().Operador.Estacao;
    const TSupervisorIdentificado quem =
        IdentificaSupervisor(supervisor_, cartao, ponto ? &ponto->IdSupervisor : nullptr);
    if (!quem.valido()) {
        Edicao.cartao.clear();
        Edicao.senha.clear();
        venda_.MensagemErro(quem.texto);
        return;
    }
    const std::int64_t idSupervisor = quem.id;
    venda_.Mensagem(quem.texto);
    GravaLog(quem.texto);
    if (Trim(Edicao.senha).empty())
        return;
    // The password is upper-cased before it is hashed, so the case in which it was typed makes no
    // difference.
    const std::string digest = MD5Hex(UpperCase(Edicao.senha));
    const std::int32_t nivel = listas_.NivelPermissao(Edicao.codTrans);
    GravaLog(Format("Nível mínimo (%d): %d", Edicao.codTrans, nivel));
    // The level asked for depends on the operation's code, and company 0 is passed when no station
    // is set. A refusal clears only the password, so the card need not be entered again.
    const Status permissao = supervisor_.TemPermissaoPara(nivel, idSupervisor, ponto ? ponto->Empresa : 0, digest);
    if (!permissao.ok()) {
        Edicao.senha.clear();
        venda_.MensagemErro(permissao.text());
        return;
    }
    TSQLCupom& cupom = venda_.Cupom();
    // An instalment number above zero means that a payment was recorded, and the item is then left
    // alone.
    if (dm_.NumeroUltimaParcela(cupom) > 0) {
        venda_.MensagemErro("O pagamento já foi iniciado.");
        return;
    }
    const int linha = venda_.LinhaSelecionada;
    if (linha < 0 || linha >= static_cast<int>(venda_.Grade.size()))
        return;
    // Column 1 of the grid holds the item's sequence, which is what the store is asked for; the
    // row index only finds it.
    const std::int32_t sequencia = StrToIntDef(venda_.Grade[linha][1], -1);
    if (sequencia < 0)
        return;
    if (Edicao.comando == "CANCELAR") {
        CompletaChaveItem();
        const Status s = dm_.DeletaItem(cupom, sequencia, Edicao.chave, idSupervisor);
        // The panel closes whether or not the item was deleted, and the store's answer is shown
        // last in both cases. The sale is refreshed only after a deletion.
        FechaPainel();
        if (s.ok())
            AtualizaVenda();
        venda_.MensagemErro(s.text());
    } else if (Edicao.comando == "DESCONTO") {
        Edicao.supervisorHabilitado = false;
        Edicao.tipoDesconto = 0;
        Edicao.descontoHabilitado = true;
        // The sequence is kept with the panel, so the discount goes to this item even if the
        // grid's selection moves before the value is confirmed.
        Edicao.sequencia = sequencia;
    } else {
        FechaPainel();
    }
}

// Modes 1 and 2 both count as reais; only mode 0 is a percentage.
bool TDescontosVenda::DescontoItemEmReais() const { return Edicao.tipoDesconto != 0; }

void TDescontosVenda::ProximoTipoDesconto() {
    Edicao.tipoDesconto = (Edicao.tipoDesconto + 1) % 3;
    if (autorizacao_.Visivel)
        autorizacao_.RotuloInfo = Format("Desconto (%s)", kTiposDesconto[Edicao.tipoDesconto]);
}

void TDescontosVenda::AplicaDescontoItem() {
    if (Trim(Edicao.desconto).empty()) {
        // The panel stays open for the value.
        venda_.MensagemErro(kDescontoEmBranco);
        return;
    }
    // A value that cannot be read becomes -1,00 and fails the test below, so the panel closes and
    // the list is redrawn without a discount. Zero passes the test and reaches the store.
    const Money valor = LeValorDigitado(Trim(Edicao.desconto), venda_.Tela).value_or(Money::FromInt(-1));
    if (valor >= Money() && Edicao.sequencia > 0) {
        CompletaChaveItem();
        const std::string nome = kTiposDesconto[Edicao.tipoDesconto];
        // The store gets the last character of the mode's label in upper case: "Em %" gives "%",
        // "Em R$" gives "$" and "Digitar" gives "R". Rewording a label can therefore change what
        // is sent.
        const std::string tipo = UpperCase(nome.substr(nome.size() - 1));
        const Status s =
            dm_.DescontoItem(venda_.Cupom().num_cupom, Edicao.sequencia, tipo, valor, Edicao.chave, IdSupervisor());
        if (!s.ok()) {
            venda_.MensagemErro(s.text());
            return;  // the panel stays open
        }
        FechaPainel();
        AtualizaVenda();
        return;
    }
    FechaPainel();
    venda_.AtualizaListaItens(0);
}

// ---- Sale discount ----

void TDescontosVenda::DescontoSubtotal() {
    if (venda_.Estado().Pagamento.TentativasEmissao > 0) {
        venda_.MensagemErro(kEmissaoPendente);
        return;
    }
    autorizacao_.SolicitaAutorizacao("Desconto no Total");
    // TipoDescontoTotal outlives one use of the panel, so the panel is told the current kind at
    // each request.
    autorizacao_.InfoEmReais = TipoDescontoTotal == 1;
}

// Index 0 is a percentage and 1 an amount in reais. The choice is kept because DescontoNoTotal
// reads it only when the step runs.
void TDescontosVenda::TipoDescontoTotalEscolhido(int indice) {
    TipoDescontoTotal = indice;
    autorizacao_.InfoEmReais = indice == 1;
    autorizacao_.RotuloInfo = Format("Desconto (%s)", indice == 0 ? "%" : "R$");
}

Status TDescontosVenda::DescontoNoTotal() {
    TPainelAutorizacao& a = autorizacao_;
    // A store that sets no reason for the sale discount (no reason type for
    // it, or none of that type) gets a panel without a list, and the
    // discount asks for none: it is given without a reason key.
    if (a.Justificativas.empty())
        GravaLog(Format("Desconto no total sem justificativa: nenhuma cadastrada (tipo %d)", a.TipoMotivo));
    else if (a.ChaveJustificativa < 1000 && !ChaveDoPainel("lbxJustificativa.Tag = "))
        return Status::DataError("Selecione uma justificativa");
    const std::int64_t idSupervisor = IdSupervisor();
    // The limit is a whole percentage tied to this supervisor; an amount in reais is converted
    // below so that it meets the same limit.
    const std::int32_t limite = listas_.LimiteDesconto(kDescontoTotal, idSupervisor);
    const Money valor = LeValorDigitado(Trim(a.Informacao), venda_.Tela).value_or(Money::FromInt(-1));
    TSQLCupom& cupom = venda_.Cupom();
    // The item-discount sum of the gross value: no limit is checked on a guess.
    if (const Status itens = cupom.CarregaItens(dm_.Comandos); !itens.ok())
        return itens;
    // Words the refusal with a decimal comma: 12.5 against a limit of 10 reads as 12,50% and 10%.
    const auto excede = [&](Money pct) {
        return Status::Refused(Format("Desconto de %s%% excede limite N%d (%d%%)",
                                      ReplaceAll(Format("%.2f", pct.ToDouble()), ".", ",").c_str(),
                                      dm_.NivelUsuario(static_cast<std::int32_t>(idSupervisor)), limite));
    };
    Money percentual, quantia;
    if (TipoDescontoTotal == 0) {
        percentual = valor;
        if (percentual > Money::FromInt(limite))
            return excede(percentual);
    } else {
        quantia = valor.RoundTo(2);
        // Item discounts are added back, so a sale of 90,00 after 10,00 of them has a base of
        // 100,00. An amount of 20,00, a fifth of that, still goes on to the supervisor's limit,
        // while 20,01 is refused whatever that limit is. A base of 1,00 or less is refused before
        // it can reach the division.
        const Money base = cupom.valor_cupom + cupom.desconto_itens;
        if (base <= Money::FromInt(1))
            return Status::Refused(
                Format("Desconto de %.2f inválido para cupom de %.2f", quantia.ToDouble(), base.ToDouble()));
        if (quantia * Money::FromInt(5) > base)
            return Status::Refused(
                Format("Desconto de %.2f excessivo para cupom de %.2f", quantia.ToDouble(), base.ToDouble()));
        // An amount of 15,00 on a base of 100,00 becomes 15%, which a limit of 10 refuses.
        percentual = (quantia * Money::FromInt(100)) / base;
        GravaLog(Format("Desconto R$ %.4f => %.4f%%", quantia.ToDouble(), percentual.ToDouble()));
        if (percentual > Money::FromInt(limite))
            return excede(percentual);
    }
    // A percentage arrives here with quantia at zero, an amount with both values filled in.
    const Status r = dm_.RateioDesconto(cupom.itens, percentual, quantia, a.ChaveJustificativa, idSupervisor);
    GravaLog("RateioDesconto = " + r.text());
    if (!r.ok())
        return Status::Refused(r.text());
    // The voucher becomes the active one only after the discount was accepted; a refusal above
    // leaves the active id as it was.
    venda_.Estado().Venda.IdVoucherAtivo = ValeCarregado.id;
    if (ValeCarregado.id > 0)
        venda_.CodigoVoucher = ValeCarregado.codigo;
    AtualizaVenda();
    return Status::Ok();
}

// ---- Discount voucher ----

void TDescontosVenda::BuscaVoucher() {
    const std::string codigo = UpperCase(Trim(CodigoVoucher));
    if (codigo.empty()) {
        venda_.Mensagem("Digite o código do Cupom de Desconto");
        return;
    }
    GravaLog("[CupomDesconto] DIGITADO = " + codigo);
    Status s;
    {
        // The inner block ends this object's life right after the call, before the answer is
        // handled.
        const TDuranteOperacao buscar(BuscarHabilitado, false);
        servicos_.Cursor(true);
        s = retaguarda_.WS_Vouchers_Get(nullptr, Vouchers, codigo, 0);
        servicos_.Cursor(false);
    }
    if (!s.ok()) {
        venda_.Mensagem(s.text());
        return;
    }
    // No match and several matches are both reported as not found, so exactly one voucher exists
    // when Items(0) is read.
    if (Vouchers.vouchers.Count() != 1) {
        venda_.Mensagem("Cupom " + codigo + " não encontrado");
        return;
    }
    const TRetagVoucher& v = Vouchers.vouchers.Items(0);
    // Type, status and minimum purchase are checked in that order; the first to fail gives the
    // message and nothing is loaded. With a minimum of 100,00, a sale of exactly 100,00 is
    // accepted.
    if (v.tipo_vale != "DESCONTO") {
        venda_.Mensagem("Tipo inválido: " + v.tipo_vale);
    } else if (v.situacao != "DISP") {
        GravaLog("[CupomDesconto] situação " + LogExcerpt(v.situacao, 64));
        venda_.Mensagem("Situação inválida: cupom " + TPagamentosRetaguarda::SituacaoVale(v.situacao));
    } else if (venda_.Cupom().valor_cupom < v.valor_vale) {
        venda_.Mensagem(Format("Esse cupom é válido apenas para compras acima de %.2f", v.valor_vale.ToDouble()));
    } else {
        GravaLog(
            Format("[CupomDesconto] ID %lld = percentual %.2f", static_cast<long long>(v.id), v.percentual.ToDouble()));
        // A copy is kept because the next search writes into Vouchers again. The percentage then
        // goes into the panel as if it had been typed, so it meets the same limit in
        // DescontoNoTotal.
        CarregaVale(&v, false);
        TipoDescontoTotalEscolhido(0);
        autorizacao_.Informacao = v.percentual.ToFixed(2, venda_.Tela);
        autorizacao_.FocoAtual = TPainelAutorizacao::Foco::Codigo;
    }
}

// Loading only keeps the voucher, while clearing also takes the active id off the sale. A null
// voucher clears, whatever limpar says.
void TDescontosVenda::CarregaVale(const TRetagVoucher* vale, bool limpar) {
    if (limpar || !vale) {
        GravaLog("LimpandoVale ID " + std::to_string(ValeCarregado.id));
        venda_.Estado().Venda.IdVoucherAtivo = 0;
        ValeCarregado = TRetagVoucher{};
        return;
    }
    ValeCarregado = *vale;
}

// ---- Cancellation ----

void TDescontosVenda::CancelaCupom() {
    if (emitente_.mei && venda_.Cupom().num_cupom <= 0) {
        venda_.MensagemErro("MEI: utilize a web para cancelar");
        return;
    }
    autorizacao_.SolicitaAutorizacao("Cancelamento");
}

// Picks the route by issuer and by the number typed. A MEI issuer skips SEFAZ and only has the
// sale marked in the store; a negative number asks for a voiding; zero or more asks for the
// cancellation of that coupon. The sale is marked and the screen reset once the outcome is known.
Status TDescontosVenda::Cancelamento() {
    TPainelAutorizacao& a = autorizacao_;
    GravaLog("ANTES lbxJustificativa.Tag = " + std::to_string(a.ChaveJustificativa));
    if (a.ChaveJustificativa < 1000) {
        if (!ChaveDoPainel("DEPOIS lbxJustificativa.Tag = "))
            return Status::DataError("Selecione uma justificativa");
    }
    // Blank or unreadable text becomes -1 and so leads to the voiding, not to an error.
    const std::int32_t numero = StrToIntDef(Trim(a.Informacao), -1);
    const std::int64_t idSupervisor = IdSupervisor();
    servicos_.Cursor(true);
    Status resposta;
    if (emitente_.mei) {
        resposta = Status::Ok();
        GravaLog("Cancelamento MEI");
    } else if (numero < 0) {
        // The voiding writes SEFAZ's protocol into the sale: what tells a
        // number granted from one that was not, whatever the station then
        // failed to store.
        venda_.Cupom().protocolo_evento = 0;
        resposta = servicos_.InutilizarNFCe(a.ChaveJustificativa, idSupervisor);
        GravaLog("InutilizarNFCe() = " + resposta.text());
    } else {
        resposta = servicos_.CancelarNFCe(numero, a.ChaveJustificativa, idSupervisor);
        GravaLog("CancelarNFCe() = " + resposta.text());
    }
    servicos_.Cursor(false);
    // The outcome decides, not the wording: a voiding whose answer text
    // begins with "OK" (the authority's words after it) is a success. A
    // number SEFAZ voided whose row the station did not store ends the sale
    // all the same: it can never be issued under that number.
    const bool inutilizadaSemGravar = numero < 0 && !resposta.ok() && venda_.Cupom().protocolo_evento > 0;
    if (!resposta.ok() && !inutilizadaSemGravar) {
        // The operator hears why; an answer without words still says what
        // was not done.
        std::string motivo = Trim(resposta.text());
        if (motivo.empty())
            motivo = numero < 0
                         ? "Inutilização do cupom não realizada: a SEFAZ não informou o motivo"
                         : Format("Cancelamento do cupom %d não realizado: a SEFAZ não informou o motivo", numero);
        GravaLog("Cancelamento recusado: " + motivo);
        // After a refused cancellation of a numbered coupon the screen starts a new sale, while a
        // refused voiding leaves the current sale in place.
        if (numero > 0) {
            venda_.PreparaNovaVenda(true, {});
            venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
        }
        return Status::Refused(motivo);
    }
    servicos_.ImprimeCanhotoCancelamento();
    // The mark is made on the sale still loaded, so it has to come before PreparaNovaVenda. The
    // stub is already printed by then, even if the mark fails.
    const Status marcado = dm_.AtualizaCupom(&venda_.Cupom(), nullptr, 'X', -1, -1);
    if (!marcado.ok()) {
        GravaLog("AtualizaCupom('X') = " + marcado.text());
        // Under MEI nothing was sent to SEFAZ, so the local mark is the whole cancellation: when
        // it fails, the sale stays on the screen.
        if (emitente_.mei)
            return marcado;
        // SEFAZ registered it: the sale is over, and the operator is told
        // so, with what the station did not store and why. A voided sale
        // left unmarked is marked at the next login or synchronisation
        // (ConcluiInutilizacoesPendentes), before a login could reopen it.
        venda_.PreparaNovaVenda(true, {});
        venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
        return Status::Failure((numero < 0 ? "Inutilização registrada na SEFAZ, mas não gravada na estação: "
                                           : "Cancelamento registrado na SEFAZ, mas não gravado na estação: ") +
                               marcado.text());
    }
    venda_.PreparaNovaVenda(true, {});
    venda_.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    if (inutilizadaSemGravar)
        return resposta;  // registered at SEFAZ, not stored here, and why
    // Done, with what the operator is to know (a key that stays authorised).
    return resposta.aviso() ? resposta : Status::Ok();
}

// ---- Payments ----

void TDescontosVenda::LimparPagamento() { autorizacao_.SolicitaAutorizacao("Limpar Pagamento"); }

// Works in a fixed order: load the payments, release their vouchers on the back office, then clear
// them in the store. A failure stops the sequence, so payments stay recorded when their vouchers
// could not be released.
Status TDescontosVenda::LimpaPagamentos() {
    TSQLCupom& cupom = venda_.Cupom();
    // Without the sale's payments the vouchers it bound are not known:
    // nothing is released nor cleared.
    if (const Status pagtos = cupom.CarregaPagamentos(dm_.Comandos); !pagtos.ok()) {
        GravaLog("CarregaPagamentos() = " + pagtos.text());
        return pagtos;
    }
    // Every voucher the sale bound goes back, whatever its type (10 to 13):
    // the payment screen binds each one on the back office.
    std::vector<std::string> ids;
    for (const TSQLPagto& p : cupom.pagtos)
        if (p.id_vale > 0)
            ids.push_back(std::to_string(p.id_vale));
    // A sale that bound no voucher skips this request and goes straight to the clearing.
    if (!ids.empty()) {
        const Status s = retaguarda_.WS_BulkVouchers_Post(nullptr, ids);
        if (!s.ok()) {
            GravaLog("WS_BulkVouchers_Post() = " + s.text());
            return s;
        }
    }
    const Status limpo = dm_.LimpaPagamento(cupom, false);
    if (!limpo.ok())
        GravaLog("LimpaPagamento() = " + limpo.text());
    return limpo;
}

}  // namespace pdv
