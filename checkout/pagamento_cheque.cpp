// Payment screen: the cheque wizard (account, plan, cheque grid) and the
// stand-alone card terminal (instalments, brand, transaction number).
#include <algorithm>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/pagamento.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"

namespace pdv {

namespace {

// Drives two payment flows that share the screen state in Tela and the payment being built in
// pagto_. For cheques, MontaContas leads to SelecionaConta and MontaPlanos, EnterPlano fetches the
// dated instalments, MontaCheques turns them into grid rows, and PagarCheques reads the rows back
// and stores them. For the card, MontaParcelasPOS and MontaBandeirasPOS fill one list in turn,
// EnterOpcaoPOS takes each choice and ConfirmaPOS records the payment. List and grid texts are
// working data that later steps parse, so a format and its reader must change together.
std::string Numero2(Money m) { return m.ToNumber(2, FormatSettings::Display()); }
std::string Fixo2(Money m) { return m.ToFixed(2, FormatSettings::Display()); }

// "%10.2f" in the display format.
std::string Largura10(Money m) {
    // Pads on the left only; text of ten or more characters comes back whole. PagarCheques trims
    // the cell before parsing, so the padding is harmless there.
    const std::string t = Fixo2(m);
    return t.size() >= 10 ? t : std::string(10 - t.size(), ' ') + t;
}

}  // namespace

// Divides to whole cents, with an exact half going to the even cent: 0.05 in 2 parts gives 0.02,
// and 0.15 in 2 parts gives 0.08. partes must be positive, because zero would divide by zero and
// the remainder test below expects a positive divisor.
Money TPagamento::DivideCentavos(Money valor, std::int64_t partes) {
    // In whole hundredths of a cent, so that the one rounding is the exact
    // quotient's.
    const std::int64_t divisor = partes * (Money::kScale / 100);
    std::int64_t q = valor.raw() / divisor;
    std::int64_t r = valor.raw() % divisor;
    // C++ division truncates toward zero, so a negative amount is moved to the floor quotient with
    // a remainder from 0 up. The rounding below then works alike for both signs: -0.05 in 2 parts
    // goes from -2 to -3 cents here and ends at -2.
    if (r < 0) {
        r += divisor;
        --q;
    }
    if (2 * r > divisor || (2 * r == divisor && q % 2 != 0))
        ++q;
    return Money::FromRaw(q * (Money::kScale / 100));
}

// ---- Cheque ----

void TPagamento::MontaContas(Money valor) {
    // Kept for the whole wizard: both instalment queries, in MontaPlanos and EnterPlano, send this
    // amount.
    ValorPagtoCheque = valor;
    Tela.lblParcelamento = "Selecione a conta";
    Tela.lbxContaBanc.habilitada = true;
    // Edit and pay stay disabled until EnterPrimeiroCheque gets a positive first cheque number.
    Tela.btnCheqEditarHabilitado = false;
    Tela.btnCheqPagarHabilitado = false;
    ProcessaEventos();
    Tela.lbxContaBanc.Limpa();
    IdsContas.clear();
    for (const TRetagContaBanc& c : Contas.contas) {
        Tela.lbxContaBanc.linhas.push_back(Format("%.3d  AG:%.4d  %s", c.ccomp, c.num_agencia, c.numero_conta.c_str()));
        // IdsContas runs parallel to the list's lines; SelecionaConta uses the selected row as an
        // index into it, so neither may be sorted or filtered alone.
        IdsContas.push_back(std::to_string(c.id_conta));
    }
    if (!Tela.lbxContaBanc.linhas.empty())
        Tela.lbxContaBanc.selecionada = 0;
    MostraWizard(TAbaPagamento::ChqContas, true);
    Tela.foco = "lbxContaBanc";
    Tela.panNumeroChequeHabilitado = false;
    Mostra();
}

void TPagamento::SelecionaConta() {
    const int i = Tela.lbxContaBanc.selecionada;
    if (i < 0 || i >= static_cast<int>(IdsContas.size()))
        return;
    // The -1 default marks an id that is not a number, and any negative id ends the selection
    // before pagto_ is touched.
    const std::int64_t id = StrToInt64Def(IdsContas[i], -1);
    if (id < 0)
        return;
    pagto_.id_conta_fk = id;
    MontaPlanos();
}

void TPagamento::MontaPlanos() {
    Tela.lblContaBanc = Format("ID=%lld", static_cast<long long>(pagto_.id_conta_fk));
    ambiente_.Cursor(true);
    // Plan and instalment count go as zero here, as nothing is chosen yet; the options are then
    // read from "antes". EnterPlano repeats the call with both filled in, and MontaCheques reads
    // "depois".
    const Status status = retaguarda_.Parcelas(Parcelamento, estado_.Venda.Cupom.id_pessoa_fk, pagto_.cod_tpag_fk,
                                               ValorPagtoCheque, 0, 0);
    ambiente_.Cursor(false);
    if (!status.ok())
        return MensagemLinha(status.text());
    MostraWizard(TAbaPagamento::ChqPlanos, true);
    const TRetagParcelaPlano& antes = Parcelamento.parcelamento.antes;
    Tela.lblContaBanc =
        Format("ID=%lld  PLANO=%lld", static_cast<long long>(pagto_.id_conta_fk), static_cast<long long>(antes.plano));
    // The tag carries the plan number to EnterPlano; the caption is for display only.
    Tela.lblContaBancTag = antes.plano;
    Tela.lbxParcelamento.Limpa();
    Tela.lblParcelamentoTag = 0;
    Tela.lblParcelamento = "#";
    for (const TRetagParcelaOpcao& o : antes.opcoes) {
        const std::string valor = Fixo2(o.val);
        // The count takes the first three columns, which CliquePlano cuts out again, and the value
        // is padded to six: 3 instalments of 50,00 give "  3 x 50,00".
        Tela.lbxParcelamento.linhas.push_back(Format(
            "%3d x%s%s", o.num, std::string(valor.size() < 6 ? 6 - valor.size() : 0, ' ').c_str(), valor.c_str()));
        // The first option with a non-zero count becomes the default, so Enter works without a
        // click. EnterPlano sends this tag, not the highlighted row's text.
        if (o.num != 0 && Tela.lblParcelamentoTag == 0) {
            Tela.lblParcelamentoTag = o.num;
            Tela.lblParcelamento = Format("Parcelas: %d", o.num);
        }
    }
    if (!Tela.lbxParcelamento.linhas.empty())
        Tela.lbxParcelamento.selecionada = 0;
    Tela.foco = "lbxParcelamento";
    Mostra();
}

void TPagamento::CliquePlano(int indice) {
    if (indice < 0 || indice >= static_cast<int>(Tela.lbxParcelamento.linhas.size()))
        return;
    Tela.lbxParcelamento.selecionada = indice;
    // Reads the count back from the three columns written by MontaPlanos; text that is no number
    // gives 0.
    Tela.lblParcelamentoTag = StrToIntDef(Trim(Tela.lbxParcelamento.linhas[indice].substr(0, 3)), 0);
    Tela.lblParcelamento = Format("Parcelas: %d", Tela.lblParcelamentoTag);
    Mostra();
}

void TPagamento::EnterPlano() {
    if (Tela.lbxParcelamento.selecionada < 0)
        return;
    ambiente_.Cursor(true);
    const Status status =
        retaguarda_.Parcelas(Parcelamento, estado_.Venda.Cupom.id_pessoa_fk, pagto_.cod_tpag_fk, ValorPagtoCheque,
                             static_cast<std::int32_t>(Tela.lblContaBancTag), Tela.lblParcelamentoTag);
    ambiente_.Cursor(false);
    if (!status.ok())
        return MensagemLinha(status.text());
    // Zero means no cheque number is known yet: the grid shows dates and values, and the number
    // column stays blank.
    MontaCheques(0);
}

// Rebuilds the grid from the back office's instalments, so values typed into it earlier are lost
// on each call. Returns whether the rows were numbered, which needs a first number above zero.
bool TPagamento::MontaCheques(std::int32_t primeiro) {
    const auto& parcelas = Parcelamento.parcelamento.depois.parcelas;
    Tela.stgDadosCheques.assign(static_cast<std::size_t>(parcelas.Count()), {});
    Tela.stgDadosChequesHabilitada = false;
    Tela.stgDadosChequesEditavel = false;
    MostraWizard(TAbaPagamento::ChqNumeros, true);
    ProcessaEventos();
    totalCheques_ = Money();
    std::int32_t numero = primeiro;
    std::size_t linha = 0;
    for (const TRetagParcelaData& p : parcelas) {
        auto& celulas = Tela.stgDadosCheques[linha++];
        const std::optional<DateTime> dia = DateTime::ParseDate(p.dia, FormatSettings::Machine());
        // The back office's date is read in the machine format but shown as day/month/year, and
        // PagarCheques parses it back with the display settings.
        celulas[0] = dia ? dia->Format("dd/mm/yyyy") : std::string();
        if (primeiro > 0)
            celulas[1] = Format("%.6d", numero++);
        celulas[2] = Largura10(p.val);
        // This total is the reference for ValidaValorCheque, RecalculaCheques and PagarCheques;
        // edits to the grid do not change it.
        totalCheques_ += p.val;
    }
    Tela.panNumeroChequeHabilitado = true;
    Tela.lblTotalCheques = Fixo2(totalCheques_);
    Tela.edtPrimCheque = Format("%.6d", primeiro);
    Tela.foco = "edtPrimCheque";
    Mostra();
    return primeiro > 0;
}

void TPagamento::EnterPrimeiroCheque() {
    // Blank or non-numeric text becomes 0, which redraws the grid without numbers and does not
    // enable the buttons.
    if (MontaCheques(StrToIntDef(Trim(Tela.edtPrimCheque), 0))) {
        Tela.btnCheqPagarHabilitado = true;
        Tela.btnCheqEditarHabilitado = true;
        Tela.foco = "btnCheqPagar";
        Mostra();
    }
}

void TPagamento::EditarCheques() {
    Tela.stgDadosChequesHabilitada = true;
    Tela.stgDadosChequesEditavel = true;
    Tela.foco = "stgDadosCheques";
    Mostra();
}

bool TPagamento::ValidaValorCheque(int linha, const std::string& texto) {
    if (linha < 0 || linha >= static_cast<int>(Tela.stgDadosCheques.size()))
        return false;
    const Money valor = Money::ParseOr(texto, FormatSettings::Display(), Money());
    if (valor > totalCheques_) {
        MensagemLinha("Valor digitado excede " + Fixo2(totalCheques_));
        return false;
    }
    // The other rows are rewritten first; the edited cell itself is set only once they have been
    // accepted.
    if (!RecalculaCheques(linha, valor)) {
        MensagemLinha("Demais parcelas abaixo de " + Fixo2(Money::FromInt(10)));
        return false;
    }
    Tela.stgDadosCheques[static_cast<std::size_t>(linha)][2] = Numero2(valor);
    Mostra();
    return true;
}

// Spreads what remains of the total evenly over the other rows. Returns false, with no cell
// changed, when their share would fall below the minimum.
bool TPagamento::RecalculaCheques(int linha, Money valor) {
    const int n = static_cast<int>(Tela.stgDadosCheques.size());
    // A single cheque has no other row to adjust. A value below the total passes here, and
    // PagarCheques then refuses it because the sum differs.
    if (n <= 1)
        return true;
    const Money cada = DivideCentavos(totalCheques_ - valor, n - 1);
    // The minimum of 10 is repeated in ValidaValorCheque's message, so both must change together.
    if (cada < Money::FromInt(10))
        return false;
    Money soma = valor;
    for (int i = 0; i < n; ++i) {
        if (i == linha)
            continue;
        Tela.stgDadosCheques[static_cast<std::size_t>(i)][2] = Numero2(cada);
        soma += cada;
    }
    const FormatSettings& m = FormatSettings::Machine();
    GravaLog("Valor = " + valor.ToFixed(2, m) + " / Parcela = " + cada.ToFixed(2, m) +
             " / Soma = " + soma.ToFixed(2, m) + " / Total = " + totalCheques_.ToFixed(2, m));
    // Rounding each share can leave the sum some cents off. With a total of 100.00, four cheques
    // and 30.00 typed in the first, each share is 23.33 and the sum 99.99, so the last row becomes
    // 100.00 - 99.99 + 23.33 = 23.34.
    if (soma != totalCheques_)
        Tela.stgDadosCheques.back()[2] = Numero2(totalCheques_ - soma + cada);
    return true;
}

void TPagamento::PagarCheques() {
    Money soma;
    // Unreadable values count as zero in this sum. One could still leave the sum right, so the
    // loop below parses each value again and rejects it by name.
    for (const auto& celulas : Tela.stgDadosCheques)
        soma += Money::ParseOr(Trim(celulas[2]), FormatSettings::Display(), Money());
    if (soma != totalCheques_)
        return MensagemLinha("Soma dos cheques digitados difere do previamente informado");
    // Every cell is read before anything is stored, and the cheques are
    // stored in one transaction: all of them or none.
    std::vector<TSQLPagto> cheques;
    for (const auto& celulas : Tela.stgDadosCheques) {
        // Each cheque starts as a copy of pagto_, which brings the account and payment method
        // chosen earlier; only date, number and value differ.
        TSQLPagto cheque = pagto_;
        const std::optional<DateTime> dia = DateTime::ParseDate(Trim(celulas[0]), FormatSettings::Display());
        std::int64_t numero = 0;
        const std::optional<Money> valor = Money::Parse(Trim(celulas[2]), FormatSettings::Display());
        if (!dia)
            return MensagemLinha("Data inválida: \"" + celulas[0] + "\"");
        // The upper bound is the largest value the 32-bit numero_cheque holds, so the cast below
        // cannot change the number.
        if (!TryStrToInt64(Trim(celulas[1]), numero) || numero < 0 || numero > 2147483647)
            return MensagemLinha("Número de cheque inválido: \"" + celulas[1] + "\"");
        if (!valor)
            return MensagemLinha("Valor inválido: \"" + celulas[2] + "\"");
        cheque.data_deposito = *dia;
        cheque.numero_cheque = static_cast<std::int32_t>(numero);
        cheque.valor_parcela = *valor;
        cheques.push_back(std::move(cheque));
    }
    EscondeWizard();
    ProcessaEventos();
    TSQLCupom& cupom = estado_.Venda.Cupom;
    cupom.troco = Money();
    const Status status = dm_.InserePagamentos(cupom, cheques);
    if (!status.ok()) {
        MensagemLinha(status.text());
        ambiente_.AdicionaLog(status.text());
        // The grid was not cleared, so after a failed store the operator returns to the same rows
        // and can try again.
        MostraWizard(TAbaPagamento::ChqNumeros, true);
        Mostra();
        return;
    }
    AtualizaPagamentos();
}

// ---- Card terminal ----

void TPagamento::MontaParcelasPOS(std::int32_t tipo, Money valor) {
    Tela.edtNumNSU.clear();
    Tela.lblPosParcela = "R$ " + Fixo2(valor);
    // Type 4, or an amount under the minimum instalment, can only be paid at once: the instalment
    // list is skipped and the brands come straight away.
    if (tipo == 4 || parcelaMinima_ > valor) {
        pagto_.num_parc = 1;
        MontaBandeirasPOS();
        return;
    }
    Tela.lblPOSnomeLista = "Nº de parcelas";
    Tela.lbxOpcoesPOS.Limpa();
    // The tag tells EnterOpcaoPOS what the shared list holds: 1 for instalments, 2 for brands.
    Tela.lbxOpcoesPOS.tag = 1;
    for (std::int32_t i = 1; i <= maxParcelas_; ++i) {
        const Money parcela = (valor / static_cast<std::int64_t>(i)).RoundTo(4);
        // Shares shrink as the count grows, so the first one too small ends the list. For 100.00
        // with a minimum of 30.00, counts 1 to 3 fit and 4 gives 25.00, which stops it.
        if (parcela < parcelaMinima_)
            break;
        Tela.lbxOpcoesPOS.linhas.push_back(Format("%.02d X R$ %s", i, Fixo2(parcela).c_str()));
    }
    // The list is sorted; its lines begin with the number in two digits.
    std::sort(Tela.lbxOpcoesPOS.linhas.begin(), Tela.lbxOpcoesPOS.linhas.end());
    if (!Tela.lbxOpcoesPOS.linhas.empty()) {
        Tela.lbxOpcoesPOS.selecionada = 0;
        Tela.foco = "lbxOpcoesPOS";
    }
    ProcessaEventos();
}

void TPagamento::MontaBandeirasPOS() {
    Tela.lblPOSnomeLista = "Bandeira:";
    Tela.lbxOpcoesPOS.Limpa();
    Tela.lbxOpcoesPOS.tag = 2;
    for (const TRetagBand& b : listas_.Bandeiras().bandeiras)
        Tela.lbxOpcoesPOS.linhas.push_back(Format("%.2lld:%s", static_cast<long long>(b.tband), b.nome.c_str()));
    std::sort(Tela.lbxOpcoesPOS.linhas.begin(), Tela.lbxOpcoesPOS.linhas.end());
    if (!Tela.lbxOpcoesPOS.linhas.empty())
        Tela.lbxOpcoesPOS.selecionada = 0;
    Tela.foco = "lbxOpcoesPOS";
    Mostra();
}

void TPagamento::EnterOpcaoPOS() {
    const int i = Tela.lbxOpcoesPOS.selecionada;
    if (i < 0 || i >= static_cast<int>(Tela.lbxOpcoesPOS.linhas.size()))
        return;
    const std::string linha = Tela.lbxOpcoesPOS.linhas[i];
    if (Tela.lbxOpcoesPOS.tag == 1) {
        // Row position stands for the count: the list starts at 1 without gaps, and sorting keeps
        // that order while counts have two digits.
        pagto_.num_parc = i + 1;
        Tela.lblPosParcela = linha;
        MontaBandeirasPOS();
    } else if (Tela.lbxOpcoesPOS.tag == 2) {
        // A line that does not begin with a number gives brand 99.
        pagto_.card_tband = StrToIntDef(linha.substr(0, 2), 99);
        Tela.foco = "edtNumNSU";
        Mostra();
    }
}

void TPagamento::ConfirmaPOS() {
    const std::string numero = Trim(Tela.edtNumNSU);
    // The trimmed text goes back to the field, so the operator sees what is checked and stored.
    Tela.edtNumNSU = numero;
    if (numero.empty())
        return MensagemLinha("NSU/CV inválido, verifique.");
    EscondeWizard();
    const std::string cnpj = listas_.CnpjCredenciadora(pagto_.card_tband);
    // The numeric form loses leading zeros and becomes 0 if the text is not a number;
    // card_cnpj_alfa keeps the text as it came.
    pagto_.card_cnpj = StrToInt64Def(cnpj, 0);
    pagto_.card_cnpj_alfa = cnpj;
    pagto_.card_caut = numero;
    pagto_.comprovante =
        Format("POS Bandeira:%s - NSU/CV: %s", listas_.NomeBandeira(pagto_.card_tband).c_str(), numero.c_str());
    // Emptied so that text left in pagto_ by an earlier step is not recorded with this payment.
    pagto_.comprov_estab.clear();
    GravaPagamento(Money(), true);
}

}  // namespace pdv
