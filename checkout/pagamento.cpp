// Payment screen: method list, totals, release check, amounts and change,
// storing a payment and the ESC key.
#include "checkout/pagamento.h"

#include "backoffice/tlistasconfiguracao.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"

namespace pdv {

namespace {

std::string Numero2(Money m) { return m.ToNumber(2, FormatSettings::Display()); }
std::string Fixo2(Money m) { return m.ToFixed(2, FormatSettings::Display()); }
const char* Booleano(bool b) { return b ? "True" : "False"; }

}  // namespace

// Binds references without reading through them, so the sale, layout and settings are seen as they
// stand at each later call. tef_ may be null, which is why card code tests it before use.
TPagamento::TPagamento(TEstadoTelas& estado, const IEstacao& estacao, TFiscalLoja& dm, const TRetagLayout& layout,
                       const TRetagEmitente& emitente, const TListasConfiguracao& listas,
                       IRetaguardaPagamento& retaguarda, IAmbientePagamento& ambiente, IEmissaoVenda& emissao,
                       ITefPagamento* tef)
    : estado_(estado),
      estacao_(estacao),
      dm_(dm),
      layout_(layout),
      emitente_(emitente),
      listas_(listas),
      retaguarda_(retaguarda),
      ambiente_(ambiente),
      emissao_(emissao),
      tef_(tef) {}

// Without a callback the values in Tela still change; they are just not painted, so the class also
// runs with no frame attached.
void TPagamento::Mostra() {
    if (AoMudar)
        AoMudar();
}

void TPagamento::MensagemLinha(const std::string& texto) {
    Tela.lblPagtoMensagem = texto;
    Mostra();
}

// The text is kept in etapa_ as well as shown, because FimEtapa compares the two to tell whether
// the line still holds this step's text.
void TPagamento::MensagemEtapa(const std::string& texto) {
    etapa_ = texto;
    MensagemLinha(texto);
}

void TPagamento::FimEtapa() {
    // The step's text goes, and so does a scan refused while it ran: both
    // told of a moment that is over.
    for (std::string* texto : {&etapa_, &recusa_}) {
        // Only a text still on the line is wiped. If "Aguarde..." was shown and "Valor inválido!"
        // has since replaced it, the newer message stays.
        if (!texto->empty() && Tela.lblPagtoMensagem == *texto)
            MensagemLinha("");
        // Forgotten even when it was no longer shown; otherwise a later message with the same
        // wording would be wiped by the next FimEtapa.
        texto->clear();
    }
}

// Kept apart from etapa_, so a refusal that covers a step's text does not make the step's own text
// forgotten.
void TPagamento::RecusaLeitura(const std::string& texto) {
    recusa_ = texto;
    MensagemLinha(texto);
}

// Leaves Tela.aba as it was, so a tab value means something only while wizardVisivel is true;
// TeclaEsc tests them in that order. Painting is left to the caller.
void TPagamento::EscondeWizard() { Tela.wizardVisivel = false; }

void TPagamento::MostraWizard(TAbaPagamento aba, bool botoes) {
    Tela.wizardVisivel = true;
    Tela.aba = aba;
    Tela.panBotoesVisivel = botoes;
}

Money TPagamento::ValorVenda() const { return estado_.Venda.Cupom.valor_cupom; }

// Resets the page as a whole, unlike IniciaPagamento, which returns to the method list between the
// payments of one sale and keeps Falha_Sitef.
void TPagamento::InicializaTela() {
    GravaLog(" * PAGAMENTO");
    FimEtapa();
    estado_.Pagamento.Falha_Sitef = false;
    GravaLog(std::string("   - Falha_Sitef = ") + Booleano(false));
    Mensagem.clear();
    sitefAtivo_ = false;
    pagto_.Limpa();
    // A fresh record also drops both timer flags, the wizard and the focus name, since all of them
    // are fields of Tela. Nothing is painted until the next Mostra.
    Tela = TTelaPagamento();
}

// Sets ValorFalta as well as the captions: a sale of 50.00 with 30.00 paid leaves 20.00.
// SolicitaValor, InserirPagamento and PagamentoConcluido work from that value, so it must be
// refreshed here before they run.
void TPagamento::AtualizaTotais(Money pago) {
    TSQLCupom& cupom = estado_.Venda.Cupom;
    Tela.lblPagtoTotal = Numero2(pago);
    estado_.Pagamento.ValorFalta = cupom.valor_cupom - pago;
    Tela.lblPagtoFalta = Numero2(estado_.Pagamento.ValorFalta);
    Tela.lblValorTroco = cupom.troco > Money() ? Numero2(cupom.troco) : std::string();
}

// In sale mode this can go past showing the list: when nothing is left to pay, PagamentoConcluido
// hands the sale to issuing from here. In admin mode the totals are blanked and the list's lines
// are left alone.
void TPagamento::IniciaPagamento(bool admin) {
    GravaLog(" * IniciaPagamento()");
    FimEtapa();  // back to the methods: whatever step ran has ended
    // PIX charges paid after their polling ended are settled first.
    LiquidaCobrancasEmAberto();
    Tela.memEmissaoCupomVisivel = false;
    Tela.edtPagtoValorRotulo = "SELECIONE";
    Tela.edtPagtoValor.clear();
    Tela.edtPagtoValorHabilitado = false;
    EscondeWizard();
    Tela.lblParcelamentoTag = 0;
    if (admin) {
        Tela.lblPagtoMensagem = "Menu Sitef";
        Tela.lblSitefMenu = "Aguarde...";
        Tela.lblValorCupom.clear();
        Tela.lblPagtoTotal.clear();
        Tela.lblPagtoFalta.clear();
        Tela.lblValorTroco.clear();
        ModoGerencial = true;
    } else {
        TSQLCupom& cupom = estado_.Venda.Cupom;
        Tela.lblSitefMenu = "Selecione a forma de pagamento:";
        MensagemLinha("Montando lista");
        Tela.lbxSitefMenu.Limpa();
        // Shortcut "1" with label "DINHEIRO" gives "1: DINHEIRO". SelecionaForma and TeclaForma
        // read the key back from the start of this text, so the format cannot change without them.
        for (const TRetagConfigPagamento& f : layout_.formas)
            Tela.lbxSitefMenu.linhas.push_back(Format("%s: %s", f.tecla_atalho.c_str(), f.rotulo.c_str()));
        Tela.lblValorCupom = Numero2(cupom.valor_cupom);
        // Must come before PagamentoConcluido below, which decides on the ValorFalta computed
        // here.
        AtualizaTotais(dm_.TotalPago(cupom));
        Tela.edtPagtoValor = Tela.lblPagtoFalta;
        ModoGerencial = false;
        ProcessaEventos();
        std::string mensagem;
        if (PagamentoConcluido()) {
            mensagem = "PAGOU TUDO";
        } else {
            ProcessaEventos();
            // Limpa() does not touch habilitada, so the list that SelecionaForma switched off has
            // to be switched on again here.
            if (!Tela.lbxSitefMenu.linhas.empty()) {
                Tela.lbxSitefMenu.habilitada = true;
                Tela.lbxSitefMenu.selecionada = 0;
                Tela.foco = "lbxSitefMenu";
            }
            // A notice left in Mensagem goes before the customer line; an id below 1 stands for an
            // unidentified customer.
            if (!Mensagem.empty())
                mensagem = Mensagem;
            else if (cupom.id_pessoa_fk < 1)
                mensagem = "CONSUMIDOR";
            else
                mensagem = Format("Código do cliente: %lld", static_cast<long long>(cupom.id_pessoa_fk));
        }
        MensagemLinha(mensagem);
    }
    ProcessaEventos();
    Tela.lblSitefOperador = "#";
    Tela.lblSitefCliente = "#";
    // With the flag down, SelecionaForma takes a pick as a payment method again instead of passing
    // it to the card library as a menu answer.
    sitefAtivo_ = false;
    ProcessaEventos();
}

// Besides returning the method's type, or -1 for an unknown key, this sets parcelaMinima_ and
// maxParcelas_ for the instalment steps that follow. With a repeated shortcut the first entry in
// the layout wins.
std::int32_t TPagamento::LocalizaForma(const std::string& tecla, std::string& rotulo) {
    for (const TRetagConfigPagamento& f : layout_.formas) {
        if (f.tecla_atalho != tecla)
            continue;
        const TSQLCupom& cupom = estado_.Venda.Cupom;
        const std::int32_t maximoPlano = listas_.QuantMaxParcelas(cupom.plu_id, f.cod_tpag_fk);
        GravaLog(
            Format("Quant.Max.Parc.(%lld,%d) = %d", static_cast<long long>(cupom.plu_id), f.cod_tpag_fk, maximoPlano));
        rotulo = f.rotulo;
        parcelaMinima_ = f.parc_min;
        // The tighter limit holds: a method allowing 12 instalments under a plan allowing 6 gives
        // 6.
        maxParcelas_ = std::min(f.max_parc, maximoPlano);
        GravaLog("Parc.Min = " + parcelaMinima_.ToFixed(2, FormatSettings::Machine()));
        GravaLog(Format("Max.Parc = %d", maxParcelas_));
        return f.cod_tpag_fk;
    }
    return -1;
}

// The result 0 also covers a type not found in the layout; SelecionaForma asks for a release only
// for codes of 1 or more.
std::int64_t TPagamento::CodigoLiberacao(std::int32_t tpag) const {
    for (const TRetagConfigPagamento& f : layout_.formas)
        if (f.cod_tpag_fk == tpag)
            return f.cod_trans;
    return 0;
}

void TPagamento::EnterLista() {
    if (Tela.lbxSitefMenu.selecionada >= 0)
        SelecionaForma(Tela.lbxSitefMenu.selecionada);
}

// A click only marks the line and shows its text; the method is chosen through EnterLista. A click
// outside the lines keeps the selection but still clears the message.
void TPagamento::CliqueLista(int indice) {
    if (indice >= 0 && indice < static_cast<int>(Tela.lbxSitefMenu.linhas.size())) {
        Tela.lbxSitefMenu.selecionada = indice;
        Tela.lblSitefCliente = Tela.lbxSitefMenu.linhas[indice];
    }
    MensagemLinha("");
}

bool TPagamento::TeclaForma(const std::string& tecla) {
    // While a card transaction runs the list holds the card library's menu.
    if (sitefAtivo_ || !Tela.lbxSitefMenu.habilitada || Trim(tecla).empty())
        return false;
    const std::vector<std::string>& linhas = Tela.lbxSitefMenu.linhas;
    // The colon is part of the match, so key "1" does not pick a line that starts with "10:".
    for (std::size_t i = 0; i < linhas.size(); ++i)
        if (StartsWith(linhas[i], Trim(tecla) + ":")) {
            Tela.lbxSitefMenu.selecionada = static_cast<int>(i);
            SelecionaForma(static_cast<int>(i));
            // True means the key was used, even if SelecionaForma then refused the method with a
            // message.
            return true;
        }
    return false;
}

// The checks come before anything is changed, so a refused method leaves the list filled and
// enabled for another choice.
void TPagamento::SelecionaForma(int indice) {
    if (sitefAtivo_) {
        // The list holds the card library's menu while its transaction runs.
        if (tef_)
            tef_->RespostaMenu(indice);
        return;
    }
    if (indice < 0 || indice >= static_cast<int>(Tela.lbxSitefMenu.linhas.size()))
        return;
    const std::string tecla = Tela.lbxSitefMenu.linhas[indice].substr(0, 1);
    std::string rotulo;
    const std::int32_t tipo = LocalizaForma(tecla, rotulo);
    if (tipo < 0) {
        MensagemLinha("Forma de pagamento inválida!");
        return;
    }
    // Type 2 is the cheque. An anonymous sale is stopped here, before an amount is asked;
    // InserirPagamento later needs the sale's CPF/CNPJ to fetch the bank accounts.
    if (tipo == 2 && estado_.Venda.Cupom.id_pessoa_fk < 1) {
        MensagemLinha("Somente cupons identificados podem pagar com cheque.");
        return;
    }
    const std::int64_t codigo = CodigoLiberacao(tipo);
    // A method with code 5 passes only while FormaLiberada is 5; one with code 0 needs no release.
    if (codigo >= 1 && codigo != estado_.Pagamento.FormaLiberada) {
        MensagemLinha(Format("A forma de pagamento \"%s\" requer liberação", rotulo.c_str()));
        return;
    }
    // A new payment starts from an empty record: nothing of an earlier
    // payment (card data, cheque, voucher) may reach this one's row.
    pagto_.Limpa();
    idValeVinculado_ = 0;
    pagto_.cod_tpag_fk = tipo;
    pagto_.desc_forma = rotulo;
    // Emptied and disabled so that no second method can be picked while the amount is being asked;
    // IniciaPagamento builds the list again.
    Tela.lbxSitefMenu.Limpa();
    Tela.lbxSitefMenu.habilitada = false;
    SolicitaValor(tecla);
    ProcessaEventos();
}

void TPagamento::SolicitaValor(const std::string& tecla) {
    const std::int32_t tipo = pagto_.cod_tpag_fk;
    // The key that chose the method, as the list shows it (not its id).
    Tela.edtPagtoValorRotulo = Format("%s (%s)", pagto_.desc_forma.c_str(), tecla.c_str());
    // With 20.00 missing, most methods are offered 20.00 ready to confirm. Cash (1) starts at
    // 0.00, as the sum handed over may exceed the debt, and so do the voucher types 10 to 13,
    // which are accepted without an amount.
    const bool semValor = tipo == 1 || (tipo >= 10 && tipo <= 13);
    Tela.edtPagtoValor = Fixo2(semValor ? Money() : estado_.Pagamento.ValorFalta);
    Tela.edtPagtoValorHabilitado = true;
    Tela.foco = "edtPagtoValor";
    ProcessaEventos();
}

// Checks the typed amount, then routes by type: cheque, voucher and dynamic PIX open their wizard
// tabs, types 3 and 4 go to TEF or the card terminal, and the others are stored at once.
void TPagamento::InserirPagamento() {
    const std::int32_t tipo = pagto_.cod_tpag_fk;
    const bool vale = tipo >= 10 && tipo <= 13;
    // Text that is not an amount becomes zero and is then refused as invalid, except for vouchers.
    Money valor = Money::ParseOr(Tela.edtPagtoValor, FormatSettings::Display(), Money());
    Money troco;
    // The field is still enabled at every use of this helper, so the cashier can correct the
    // amount and confirm again.
    auto recusa = [&](const std::string& texto) {
        Tela.foco = "edtPagtoValor";
        MensagemLinha(texto);
    };
    if (valor <= Money() && !vale)
        return recusa("Valor inválido!");
    const Money falta = estado_.Pagamento.ValorFalta;
    // With 20.00 missing and 50.00 in cash, the change is 30.00 and the payment is recorded as
    // 20.00, so the total paid never passes the sale through cash. With 250.00 the change would be
    // 230.00, above the 200.00 limit, and is refused.
    if (valor > falta) {
        if (tipo != 1)
            return recusa("Troco somente em DINHEIRO");
        if (estado_.Venda.Cupom.troco > Money())
            return recusa("Troco já foi informado");
        troco = valor - falta;
        if (troco > TrocoMaximo)
            return recusa("Troco máximo: " + Fixo2(TrocoMaximo));
        valor = falta;
    }
    // The amount is accepted from here on. TeclaEsc reads this flag too, so ESC now follows the
    // open wizard tab instead of the amount field.
    Tela.edtPagtoValorHabilitado = false;
    TSQLCupom& cupom = estado_.Venda.Cupom;
    if (tipo == 2) {
        GravaLog(Format("CupFisc.cpf_cnpj = %lld", static_cast<long long>(cupom.cpf_cnpj)));
        if (cupom.cpf_cnpj <= 0)
            return MensagemLinha("CPF/CNPJ não informado.");
        ambiente_.Cursor(true);
        const Status status = retaguarda_.ContasBancarias(Contas, cupom.cpf_cnpj);
        // Restored before the status is looked at, so a failed query does not leave the busy
        // cursor on.
        ambiente_.Cursor(false);
        if (!status.ok())
            return MensagemLinha(status.text());
        Tela.lbxSitefMenu.Limpa();
        Tela.lbxSitefMenu.habilitada = false;
        MontaContas(valor);
    } else if (vale) {
        Tela.lbxSitefMenu.Limpa();
        Tela.lbxSitefMenu.habilitada = false;
        MostraWizard(TAbaPagamento::Vale, false);
        Tela.lbxVouchers.Limpa();
        // Cleared together with lbxVouchers, because these ids belong to the lines of that list.
        idsVouchers_.clear();
        Tela.edtCodigoVale.clear();
        Tela.foco = "edtCodigoVale";
        Mostra();
    } else if (tipo == 17 && emitente_.pix_dinamico) {
        // Type 17 comes here only with pix_dinamico set; otherwise it falls to the last branch and
        // is stored like a plain payment, with no charge created.
        Tela.lbxSitefMenu.Limpa();
        Tela.lbxSitefMenu.habilitada = false;
        MostraWizard(TAbaPagamento::Pix, false);
        GravaLog("Limpando PIX");
        // Emptied before it is filled, so the id of an earlier charge cannot be taken for this
        // one's.
        cobranca_.Limpa();
        GravaLog(Format("ID após Limpar PIX: %lld", static_cast<long long>(cobranca_.id)));
        cobranca_.pix_description = emitente_.pessoa.xfant;
        // The till's current opening is used when it has an id, otherwise the one recorded on the
        // sale.
        cobranca_.id_abertura = estado_.Caixa.AberturaAtual.id_abertura.empty()
                                    ? cupom.id_abertura_fk
                                    : estado_.Caixa.AberturaAtual.id_abertura;
        cobranca_.numero_cupom = cupom.num_cupom;
        cobranca_.pix_amount = valor;
        Tela.memPix = {Format("R$ %s", Fixo2(valor).c_str())};
        Tela.lblStatusPIX = kSituacaoPixInicial;
        situacaoPix_.clear();
        Tela.pBarPix = 0;
        Tela.imgQRCodePix.clear();
        Tela.btnGerarPIXHabilitado = true;
        Tela.foco = "btnGerarPIX";
        Mostra();
        // The amount confirmed is the charge: it is asked of the back office
        // at once (the button stays to ask again after a refusal).
        GerarPix();
    } else {
        pagto_.valor_parcela = valor;
        if (tipo != 3 && tipo != 4) {
            GravaPagamento(troco, true);
            return;
        }
        // TEF needs both an operator login with a PIN pad and a TEF client; lacking either, the
        // card payment goes to the card terminal tab.
        bool tef = estado_.Operador.Login.pinpad && tef_ != nullptr;
        bool& falha = estado_.Pagamento.Falha_Sitef;
        GravaLog(Format("InserirPagamento(tPag=%d,TEF=%s) => Falha_Sitef = %s", tipo, Booleano(tef), Booleano(falha)));
        // Asked only after a failed TEF attempt. Answer 0, the first button, diverts this payment
        // alone: falha stays set, so the next card payment asks again.
        if (tef && falha &&
            ambiente_.Pergunta("Falha TEF",
                               "A última tentativa de pagamento por TEF falhou. Você deseja usar a máquina POS "
                               "nesta operação?",
                               {"Usar &POS", "Manter &TEF"}) == 0)
            tef = false;
        if (tef) {
            const TResultadoSitef resultado = tef_->SitefPagamento(pagto_, cupom);
            // Three outcomes: Concluido stores the payment here, Falhou sets the flag behind the
            // question above, and Interativo leaves the storing to the TEF dialogue.
            if (resultado.inicio == TInicioSitef::Concluido) {
                falha = false;
                GravaLog(std::string("Falha_Sitef = ") + Booleano(falha));
                GravaPagamento(troco, true);
            } else {
                GravaLog("SitefPagamento() = " + resultado.texto);
                // An interactive start is no failure: the TEF dialog goes on
                // (or its loop already stored the payment).
                if (resultado.inicio == TInicioSitef::Falhou) {
                    falha = true;
                    GravaLog(std::string("Falha_Sitef => ") + Booleano(falha));
                }
                // The interactive start tells of a transaction still running;
                // one that already ended (approved without a question) has
                // nothing more to say here.
                if (resultado.inicio != TInicioSitef::Interativo)
                    MensagemLinha(resultado.texto);
                else if (SitefAtivo())
                    MensagemEtapa(resultado.texto);
            }
        } else {
            MostraWizard(TAbaPagamento::POS, false);
            MontaParcelasPOS(tipo, pagto_.valor_parcela);
        }
    }
}

// The change is put on the sale before the insert, which receives the sale together with the
// payment. A failure is shown and logged, and the totals are not refreshed. With atualiza false
// they stay as they were until the caller runs AtualizaPagamentos.
bool TPagamento::GravaPagamento(Money troco, bool atualiza) {
    TSQLCupom& cupom = estado_.Venda.Cupom;
    cupom.troco = troco;
    const Status status = dm_.InserePagamento(cupom, pagto_);
    if (!status.ok()) {
        MensagemLinha(status.text());
        ambiente_.AdicionaLog(status.text());
        return false;
    }
    if (atualiza)
        AtualizaPagamentos();
    return true;
}

// Closes the loop of a payment: reload the sale's payments, recompute the missing amount, then
// either issue the sale or return to the method list. With 50.00 due and 30.00 paid, the list
// comes back asking for 20.00.
void TPagamento::AtualizaPagamentos() {
    Tela.edtPagtoValor = "#";
    ProcessaEventos();
    TSQLCupom& cupom = estado_.Venda.Cupom;
    const Status status = cupom.CarregaPagamentos(dm_.Comandos);
    if (!status.ok())
        MensagemLinha(status.text());
    AtualizaTotais(dm_.TotalPago(cupom));
    Mostra();
    if (!PagamentoConcluido())
        IniciaPagamento(false);
}

// Not a mere test: when nothing is missing it starts the issuing, so a caller must not ask twice
// for the same sale. ValorFalta has to be current when it is called.
bool TPagamento::PagamentoConcluido() {
    if (!estado_.Pagamento.ValorFalta.IsZero())
        return false;
    if (estado_.Venda.Cupom.pendente) {
        GravaLog("Finalizando processo pendente...");
        // A pending card process has to be finalised before the sale is issued; without a TEF
        // client, or if finalising fails, the sale does not count as concluded.
        if (!tef_ || !tef_->FinalizaProcesso(1, false))
            return false;
    }
    Emissao();
    return true;
}

int TPagamento::TentativasEmissao() const { return estado_.Pagamento.TentativasEmissao; }

int TPagamento::Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes) {
    return ambiente_.Pergunta(titulo, texto, botoes);
}

// Paints first, so the screen shows the current values while the events are handled; Aguarda does
// the same before its wait.
void TPagamento::ProcessaEventos() {
    Mostra();
    ambiente_.ProcessaEventos();
}

void TPagamento::Aguarda(int ms) {
    Mostra();
    ambiente_.Aguarda(ms);
}

void TPagamento::CursorOcupado(bool ocupado) { ambiente_.Cursor(ocupado); }

void TPagamento::AbreArquivo(const std::string& arquivo) { ambiente_.AbreArquivo(arquivo); }

// Works from the innermost state outwards: the open wizard tab, the amount field, a running TEF
// transaction, then the drawer wait. False, which sends the main window back to the sale, is left
// for when none of them takes the key.
bool TPagamento::TeclaEsc() {
    if (Tela.wizardVisivel) {
        switch (Tela.aba) {
            case TAbaPagamento::ChqContas:
            case TAbaPagamento::ChqPlanos:
            case TAbaPagamento::ChqNumeros:
            case TAbaPagamento::POS:
                EscondeWizard();
                IniciaPagamento(false);
                return true;
            case TAbaPagamento::SiTef:
                if (tef_)
                    tef_->InterrompeSitef();
                return true;
            case TAbaPagamento::Pix:
                GravaLog("ESC (PIX)");
                if (CobrancaEmAberto()) {
                    // The charge is live at the back office: given up, it is
                    // cancelled there first, so that nobody can pay it after.
                    DesistePix();
                    return true;
                }
                // No charge is open here, so the polling stops and the record is dropped. The
                // break lets the checks below decide whether the key is still taken.
                Tela.tmrPixAtivo = false;
                cobranca_.Limpa();
                GravaLog(Format("ID após ESC PIX: %lld", static_cast<long long>(cobranca_.id)));
                break;
            default:
                break;
        }
    }
    if (Tela.edtPagtoValorHabilitado) {
        IniciaPagamento(false);
        return true;
    }
    if (sitefAtivo_) {
        if (tef_ && ambiente_.Pergunta("TEF em processamento", "Interromper esse pagamento?",
                                       {"Interromper", "Continuar"}) == 0)
            tef_->ContinuaFuncaoSitef(1);
        // Taken whatever the answer, so ESC cannot leave the page while the transaction runs.
        return true;
    }
    if (Tela.tmrGavetaAtivo) {
        // ESC ends the wait for the drawer: the sale is issued already.
        GravaLog("ESC: espera da gaveta encerrada pelo operador");
        ParaGaveta();
        return true;
    }
    return false;
}

}  // namespace pdv
