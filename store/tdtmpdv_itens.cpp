// Sale items: lines added, cancelled, discounted, given freight and linked.
#include <algorithm>

#include "records/retag_mercadorias.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// The NFC-e refuses a line total above this (rejection 780).
const Money kLimiteItem = Money::FromInt(200000);

// Machine format, for log lines and internal error texts; amounts meant for the cashier use the
// display format instead.
std::string Fixo2(Money v) { return v.ToFixed(2, FormatSettings::Machine()); }

// The limit as the cashier reads it: in reais, with the decimal comma.
Status AcimaDoLimite(Money total) {
    return Status::Refused(Format("Valor do item R$ %s acima do limite de R$ %s por item",
                                  total.ToNumber(2, FormatSettings::Display()).c_str(),
                                  kLimiteItem.ToNumber(2, FormatSettings::Display()).c_str()));
}

// A write that failed: the routine's name and the reason, which the
// cashier reads on the sale page; the statement that failed (comando, the
// last one run) goes to the log only.
Status FalhaSql(const char* prefixo, const std::exception& e, const std::string& comando = {}) {
    const std::string texto = std::string(prefixo) + e.what();
    GravaLog(comando.empty() ? texto : texto + " => " + comando);
    return Status::Failure(texto);
}

// Index of the last line of the list that is still live (total above 0);
// -1 when none. The rounding difference of a spread goes there.
int UltimaLinhaViva(const TSQLListaItens& itens) {
    for (int i = itens.Count() - 1; i >= 0; --i)
        if (!itens.Items(i).total_item.IsZero())
            return i;
    return -1;
}

}  // namespace

// Finds the lowest-numbered line of the product that accepts more quantity. Lines inserted with
// acumula at 0 are not matched, and the fallback of -1 tells InsereItem to open a new line.
std::int32_t TVendasLoja::SequenciaItem(const TSQLCupom& cupom, std::int32_t idProduto) {
    const char* sql =
        "SELECT sequencia_item FROM pdv_cupom_item WHERE num_cupom_fk = ? AND id_produto_fk = ? AND acumula "
        "ORDER BY sequencia_item LIMIT 1";
    GravaLog(std::string("SequenciaItem() = ") + sql);
    return static_cast<std::int32_t>(Comandos.InteiroOu(-1, sql, cupom.num_cupom, idProduto));
}

// Cancelled lines stay in the table and count here, so their numbers are not given out again. The
// fallback of 0 makes the first line of a sale number 1.
std::int32_t TVendasLoja::SeqUltimoItem(const TSQLCupom& cupom) {
    const char* sql =
        "SELECT sequencia_item FROM pdv_cupom_item WHERE num_cupom_fk = ? order by sequencia_item desc LIMIT 1";
    GravaLog(std::string("SeqUltimoItem() = ") + sql);
    return static_cast<std::int32_t>(Comandos.InteiroOu(0, sql, cupom.num_cupom));
}

// Zero comes back both for a line that does not exist and for one that DeletaItem has emptied.
Money TVendasLoja::QuantidadeItem(const TSQLCupom& cupom, std::int32_t sequencia) {
    return Comandos.ValorOu(Money(),
                            "SELECT quantidade FROM pdv_cupom_item WHERE num_cupom_fk = ? AND sequencia_item = ?",
                            cupom.num_cupom, sequencia);
}

// Adds a product to the sale, either on a new line or, with acumula, on an existing line of the
// same product. quantidade goes in as the amount scanned and comes out as the line's whole
// quantity: with 2 already on the line and 1 scanned, it returns 3. On a refusal or failure it
// keeps the scanned amount.
Status TVendasLoja::InsereItem(TSQLCupom& cupom, const TRetagProduto& produto, Money& quantidade, bool acumula) {
    const Money preco = produto.preco_efetivo;
    Money total;
    try {
        total = quantidade * preco;
    } catch (const std::exception&) {
        // Beyond any amount the program can hold, so beyond the limit too.
        return Status::Refused(Format("Valor do item acima do limite de R$ %s por item",
                                      kLimiteItem.ToNumber(2, FormatSettings::Display()).c_str()));
    }
    // The limit itself is accepted: 200 units at 1000.00 give exactly 200000.00 and pass, while
    // one cent more is refused.
    if (total > kLimiteItem)
        return AcimaDoLimite(total);
    if (total <= Money())
        return Status::Refused(Format("Item com valor menor ou igual a zero (R$ %s)",
                                      total.ToNumber(2, FormatSettings::Display()).c_str()));
    std::int32_t linha = acumula ? SequenciaItem(cupom, produto.id_produto) : -1;
    std::string comando;
    Money novaQuantidade = quantidade;
    try {
        SqlTransaction t(conSQLite);
        if (linha < 0) {
            // The number is taken inside the transaction that inserts the line, so the two steps
            // stay together.
            linha = SeqUltimoItem(cupom) + 1;
            Comandos.Executa(&comando,
                             "INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, "
                             "preco_unit, total_item, acumula) VALUES (?, ?, ?, ?, ?, ?, ?)",
                             cupom.num_cupom, linha, produto.id_produto, Decimais4{quantidade}, Decimais4{preco},
                             Decimais2{total}, std::int64_t{acumula ? 1 : 0});
        } else {
            // Read inside the transaction and never defaulted: a quantity
            // that could not be read must not reset the line.
            const auto atual =
                Comandos.Valor("SELECT quantidade FROM pdv_cupom_item WHERE num_cupom_fk = ? AND sequencia_item = ?",
                               cupom.num_cupom, linha);
            novaQuantidade = atual.value_or(Money()) + quantidade;
            // The current price applies to the whole line, not just to the new units: 2 units
            // stored at 10.00 plus 1 scanned at 12.00 become 3 x 12.00 = 36.00.
            total = novaQuantidade * preco;
            // Every scan added to the line is checked too, or repeated scans
            // pass the limit and the tax authority refuses the sale later.
            if (total > kLimiteItem)
                return AcimaDoLimite(total);
            Comandos.Executa(&comando,
                             "UPDATE pdv_cupom_item SET quantidade = ?, preco_unit = ?, total_item = ? "
                             "WHERE num_cupom_fk = ? AND sequencia_item = ?",
                             Decimais4{novaQuantidade}, Decimais4{preco}, Decimais2{total}, cupom.num_cupom, linha);
        }
        GravaLog(comando);
        // Runs before the commit so that the line and the refreshed sale are stored together; an
        // exception here keeps the line from being committed too.
        AtualizaValorCupom(cupom, false);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("InsereItem(): ", e, comando);
    }
    // Set only after the commit, so the caller never sees a quantity that was not stored.
    quantidade = novaQuantidade;
    return Status::Ok();
}

// Cancels a line by emptying it; the row stays, with the reason and the supervisor. SQL evaluates
// the right-hand sides on the old row, so total_canc receives total_item before it becomes zero.
// The CASE keeps the first value: a line of 25.00 gets total_canc 25.00, and cancelling it again
// does not replace that with 0.
Status TVendasLoja::DeletaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t motivo, std::int64_t supervisor) {
    std::string comando;
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(&comando,
                         "UPDATE pdv_cupom_item SET total_canc = CASE WHEN total_canc is null THEN total_item ELSE "
                         "total_canc END, quantidade = 0.0, total_item = 0.0, total_desc = 0.0, motiv_canc = ?, "
                         "autoriz_canc = ? WHERE num_cupom_fk = ? AND sequencia_item = ?",
                         motivo, supervisor, cupom.num_cupom, sequencia);
        AtualizaValorCupom(cupom, false);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("DeletaItem(): ", e, comando);
    }
    return Status::Ok();
}

// Applies a discount given as a percentage (%), an amount ($) or a new unit price (R). Each form
// is reduced to an amount and a percentage, so the same two limits apply to all of them.
// total_item keeps the value before discount and total_desc holds the reduction, replacing an
// earlier one instead of adding to it. The sale's own totals are not refreshed here.
Status TVendasLoja::DescontoItem(std::int32_t numCupom, std::int32_t sequencia, const std::string& tipo, Money valor,
                                 std::int32_t motivo, std::int64_t supervisor) {
    if (valor < Money())
        return Status::DataError("Desconto inválido");
    const Money menosUm = Money::FromInt(-1);
    // The column name is joined into the SQL text because a name cannot be bound as a parameter;
    // pass only fixed names, as the calls below do.
    auto campo = [&](const char* coluna) {
        return Comandos.ValorOu(
            menosUm,
            std::string("SELECT ") + coluna + " FROM pdv_cupom_item WHERE num_cupom_fk = ? AND sequencia_item = ?",
            numCupom, sequencia);
    };
    const Money total = campo("total_item");
    // A cancelled line stops here, which also keeps the divisions by total below from dividing by
    // zero.
    if (total.IsZero())
        return Status::DataError(Format("Item %d sem valor para desconto", sequencia));
    const Money cem = Money::FromInt(100);
    Money desconto, percentual;
    bool novoPreco = false;
    Money totalNovo;
    try {
        if (tipo == "%") {
            // Anything above 100 is cut to 100, which the 99 percent limit below then refuses.
            percentual = std::clamp(valor, Money(), cem);
            desconto = (total * percentual / 100).RoundTo(2);
        } else if (tipo == "$") {
            desconto = valor;
            // The percentage is needed only for the limit check: 5.00 off a line of 40.00 is
            // 12.50.
            percentual = (desconto * cem / total).RoundTo(2);
        } else if (tipo == "R") {
            const Money quantidade = campo("quantidade");
            const Money preco = campo("preco_unit");
            // Here valor is the new unit price: going from 10.00 to 8.00 on 3 units gives a
            // discount of 6.00, or 20 percent of 30.00.
            desconto = (preco - valor) * quantidade;
            percentual = (desconto * cem / total).RoundTo(2);
            if (desconto < Money()) {
                // A typed price above the current one raises the line's
                // price instead of discounting it.
                desconto = Money();
                // percentual stays negative in this case, so the limit check below does not stop a
                // price rise. Typing 12.00 over 10.00 on 3 units gives a new line total of 36.00.
                novoPreco = true;
                totalNovo = quantidade * valor;
            }
        } else {
            return Status::DataError(Format("Tipo de desconto \"%s\" inválido", tipo.c_str()));
        }
    } catch (const std::exception& e) {
        return FalhaSql("DescontoItem(): ", e);
    }
    // A discount equal to the total passes this test but is 100 percent, so the next one refuses
    // it.
    if (desconto > total)
        return Status::Refused("Desconto excede total do item");
    const Money limite = Money::FromInt(99);
    // Exactly 99.00 is accepted and 99.01 is not; the $ and R percentages were rounded to two
    // decimals before this comparison.
    if (percentual > limite) {
        const FormatSettings exibe = FormatSettings::Display();
        return Status::Refused(Format("Desconto de %s%% excede limite (%s)", percentual.ToFixed(2, exibe).c_str(),
                                      limite.ToFixed(2, exibe).c_str()));
    }
    try {
        SqlTransaction t(conSQLite);
        // A price rise also rewrites the unit price and the line total and stores a discount of
        // zero, which clears an earlier one. A plain discount leaves price and total alone.
        if (novoPreco)
            Comandos.Executa(nullptr,
                             "UPDATE pdv_cupom_item SET total_desc = ?, motivo = ?, id_autoriz = ?, preco_unit = ?, "
                             "total_item = ? WHERE num_cupom_fk = ? AND sequencia_item = ?",
                             Decimais2{desconto}, motivo, supervisor, Decimais4{valor}, Decimais2{totalNovo}, numCupom,
                             sequencia);
        else
            Comandos.Executa(nullptr,
                             "UPDATE pdv_cupom_item SET total_desc = ?, motivo = ?, id_autoriz = ? "
                             "WHERE num_cupom_fk = ? AND sequencia_item = ?",
                             Decimais2{desconto}, motivo, supervisor, numCupom, sequencia);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("DescontoItem(): ", e);
    }
    return Status::Ok();
}

// Spreads a discount over the live lines by percentage and, when valor is positive, makes the
// shares add up to exactly that amount. For 10.00 over three lines of 10.00 at 33.33 percent, the
// shares are 3.33 and 3.33, and the last becomes 10.00 - 6.66 = 3.34. Each line is committed on
// its own by DescontoItem, so a refusal midway leaves the earlier lines discounted. An empty or
// fully cancelled list returns the initial error.
Status TVendasLoja::RateioDesconto(const TSQLListaItens& itens, Money percentual, Money valor, std::int32_t motivo,
                                   std::int64_t supervisor) {
    if (percentual < Money() || percentual > Money::FromInt(100))
        return Status::DataError(Format("Percentual inválido: %s", Fixo2(percentual).c_str()));
    Status status = Status::DataError("Nenhum item modificado");
    Money acumulado;
    const int total = itens.Count();
    // A cancelled last line takes no share, so the last live one absorbs
    // the rounding difference.
    const int ultima = UltimaLinhaViva(itens);
    for (int i = 0; i < total; ++i) {
        const TSQLItem& item = itens.Items(i);
        if (item.total_item.IsZero())
            continue;
        Money parcela;
        // With a single line the amount is used as given, without passing through a rounded
        // percentage.
        if (total == 1 && valor > Money()) {
            parcela = valor;
        } else {
            parcela = (item.total_item * percentual / 100).RoundTo(2);
            if (i == ultima && valor > Money() && parcela + acumulado != valor) {
                GravaLog(Format("Ajuste desconto item %d: de %s para %s", i + 1, Fixo2(parcela).c_str(),
                                Fixo2(valor - acumulado).c_str()));
                parcela = valor - acumulado;
            } else {
                // Only unadjusted shares are added; the adjusted one belongs to the last live
                // line, after which the sum is no longer used.
                acumulado += parcela;
            }
        }
        GravaLog(Format("Item %d: desconto efetivo = %s", i + 1, Fixo2(parcela).c_str()));
        status = DescontoItem(item.num_cupom_fk, item.sequencia_item, "$", parcela, motivo, supervisor);
        if (!status.ok())
            break;
    }
    return status;
}

// Splits the freight in proportion to each line's total. The shares are based on the totals held
// in cupom, so these must be current before the call. A cancelled line is not skipped: its share
// is zero, which overwrites freight it may have had. Each line is committed separately, and the
// first failure ends the loop.
Status TVendasLoja::FreteCupom(const TSQLCupom& cupom, Money frete) {
    Status status = Status::DataError("Nenhum item modificado");
    // valor_cupom is the divisor of every share, so a sale without value must leave before the
    // loop.
    if (cupom.valor_cupom <= Money())
        return status;
    const int ultima = UltimaLinhaViva(cupom.itens);
    Money soma, parcelaUltima;
    for (int i = 0; i < cupom.itens.Count(); ++i) {
        const TSQLItem& item = cupom.itens.Items(i);
        // Multiplied before dividing, so the share is not cut to four
        // decimals of the line's fraction first.
        const Money parcela = (item.total_item * frete / cupom.valor_cupom).RoundTo(2);
        soma += parcela;
        if (i == ultima)
            parcelaUltima = parcela;
        status = FreteItem(item.num_cupom_fk, item.sequencia_item, parcela);
        if (!status.ok())
            return status;
    }
    // The rounding difference can go either way. Freight of 20.00 over three equal lines gives
    // 6.67 each, 20.01 in all, so the last live line is written again with 6.67 - 0.01 = 6.66.
    if (soma != frete && ultima >= 0) {
        const TSQLItem& item = cupom.itens.Items(ultima);
        status = FreteItem(item.num_cupom_fk, item.sequencia_item, parcelaUltima + (frete - soma));
    }
    return status;
}

// Replaces the line's freight instead of adding to it; FreteCupom relies on this when it writes
// the last line a second time.
Status TVendasLoja::FreteItem(std::int32_t numCupom, std::int32_t sequencia, Money frete) {
    if (frete < Money())
        return Status::DataError("Frete inválido");
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(nullptr, "UPDATE pdv_cupom_item SET frete = ? WHERE num_cupom_fk = ? AND sequencia_item = ?",
                         Decimais2{frete}, numCupom, sequencia);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("FreteItem(): ", e);
    }
    return Status::Ok();
}

// Ties a sale line to an order and to the item within it, and refreshes the sale in the same
// transaction.
Status TVendasLoja::VinculaItem(TSQLCupom& cupom, std::int32_t sequencia, std::int64_t pedido,
                                std::int32_t itemPedido) {
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(
            nullptr, "UPDATE pdv_cupom_item SET xped = ?, nitemped = ? WHERE num_cupom_fk = ? AND sequencia_item = ?",
            pedido, itemPedido, cupom.num_cupom, sequencia);
        AtualizaValorCupom(cupom, false);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("VinculaItem(): ", e);
    }
    return Status::Ok();
}

// Passes a single pair to GravaOrdemItensNota, so both share one write path and the same error
// prefix.
Status TVendasLoja::GravaOrdemItemNota(TSQLCupom& cupom, std::int32_t sequencia, std::int32_t nitem) {
    return GravaOrdemItensNota(cupom, {{sequencia, nitem}});
}

// Stores the position of each line on the fiscal note, given as pairs of sequencia and nitem.
// sequencia_item remains the line's identity and does not change. All pairs share one transaction,
// so a failure on one keeps the whole new order from being committed, and the sale is refreshed
// once, after the last pair. On error, comando lets the log show the last statement run.
Status TVendasLoja::GravaOrdemItensNota(TSQLCupom& cupom,
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>& ordem) {
    std::string comando;
    try {
        SqlTransaction t(conSQLite);
        for (const auto& [sequencia, nitem] : ordem)
            Comandos.Executa(&comando,
                             "UPDATE pdv_cupom_item SET nitem = ? WHERE num_cupom_fk = ? AND sequencia_item = ?", nitem,
                             cupom.num_cupom, sequencia);
        AtualizaValorCupom(cupom, false);
        t.Commit();
    } catch (const std::exception& e) {
        return FalhaSql("GravaOrdemItemNota(): ", e, comando);
    }
    return Status::Ok();
}

// A failure returns the bare engine message, without the routine's name and without the log entry
// that FalhaSql makes.
Status TVendasLoja::AtualizaItemEnviado(std::int32_t numCupom, std::int32_t sequencia, std::int32_t enviado) {
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(nullptr, "UPDATE pdv_cupom_item SET enviado = ? WHERE num_cupom_fk = ? AND sequencia_item = ?",
                         enviado, numCupom, sequencia);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

}  // namespace pdv
