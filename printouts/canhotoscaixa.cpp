/*
 * Prints the cash drawer's slips, chosen by a type text and an optional withdrawal or top-up
 * record, or writes a short text file instead when ImprimePDF says so. ImprimeCanhoto picks the
 * users and the identifier, then sends title, reference line, store lines and body to the printer
 * in that order. For a reading or closing the body first has Fechamento and the local data work
 * out the totals, and stores the payment rows in the withdrawal record passed in. A step that
 * cannot go on throws, and ImprimeCanhoto turns that into a failed Status with the message in
 * rotulo.
 */
#include "printouts/canhotoscaixa.h"

#include "fiscal/codes/chaveacesso.h"

#include "backoffice/tpontovenda.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "printouts/textoslayout.h"
#include "records/retag_layout.h"
#include "store/fiscalloja.h"
#include "store/loginloja.h"
#include "store/tsqlabertura.h"
#include "store/tsqlrecarga.h"
#include "store/tsqlretirada.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace pdv {

namespace {

// The amount lines of a withdrawal or closing: "    Label.........:   1.234,56 (+)",
// indented and with a 15-column amount where the printer has the room.
struct ColunasValor {
    // Fifteen columns go to the label and four to the sign: 48 columns leave 25, capped at 15,
    // while 32 columns without indent leave 13, and 15 + 13 + 4 fills the line. recuo has to stay
    // declared first, because members are initialised in declaration order and the other two read
    // it.
    explicit ColunasValor(int colunas)
        : recuo(colunas >= 42 ? 4 : 0),
          prefixo("</ae>" + std::string(static_cast<std::size_t>(recuo), ' ')),
          valor(std::clamp(colunas - recuo - 15 - 4, 10, 15)) {}
    int recuo;
    std::string prefixo;
    int valor;
};

std::string Data(DateTime d) { return d.Format("dd/mm/yyyy"); }

// A withdrawal's data_hora, the digits YYYYMMDDHHNNSS of its moment.
std::optional<DateTime> MomentoRetirada(std::int64_t dataHora) {
    const std::string d = std::to_string(dataHora);
    if (d.size() != 14)
        return std::nullopt;
    return DateTime::ParseDateTime(d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 2) +
                                       ":" + d.substr(10, 2) + ":" + d.substr(12, 2),
                                   FormatSettings::Machine());
}

// The time HHNNSS in the last six digits of a top-up id; raises when it is
// not a time of day.
std::string HorarioRecarga(std::int64_t idRecarga) {
    std::string digitos = std::to_string(idRecarga);
    if (digitos.size() > 6)
        digitos = digitos.substr(digitos.size() - 6);
    GravaLog("str_horario = " + digitos);
    // Positions past the end count as 0, so an id of 1234 reads as 12:34:00; one ending in 142530
    // reads as 14:25:30.
    const auto parte = [&](std::size_t i) { return i < digitos.size() ? StrToIntDef(digitos.substr(i, 2), 0) : 0; };
    const int h = parte(0);
    const int n = parte(2);
    const int s = parte(4);
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59)
        throw std::runtime_error("Hora inválida na recarga: " + digitos);
    const std::string texto = Format("%.2d:%.2d:%.2d", h, n, s);
    GravaLog("TimeToStr(horario_recarga) = " + texto);
    return texto;
}

}  // namespace

std::string PagamentoRecarga(const std::string& modSitef) {
    // Only the first two characters choose the name, so "0112" is read as 1, a debit card. A
    // prefix that is not a number becomes -1, which has no case and ends in the default.
    switch (StrToIntDef(modSitef.substr(0, 2), -1)) {
        case 0:
            return "Cheque";
        case 1:
            return "Cartão de débito";
        case 2:
            return "Cartão de crédito";
        case 3:
            return "Cartão tipo Voucher";
        case 5:
            return "Cartão Fidelidade";
        case 98:
            return "Dinheiro";
        case 99:
            return "Outro cartão";
        default:
            return "Não informado";
    }
}

Status TCanhotosCaixa::ImprimeCanhoto(const std::string& tipo, std::string& rotulo, TSQLRetirada* retirada,
                                      const TSQLRecarga* recarga, bool viaEstabelecimento) {
    GravaLog("ImprimeCanhoto " + tipo);
    static const TSQLAbertura semAbertura;
    static const TPontoVenda semPontoVenda;
    const TSQLAbertura& abertura = ambiente_.Abertura ? *ambiente_.Abertura : semAbertura;
    const TPontoVenda& pdv = ambiente_.PontoVenda ? *ambiente_.PontoVenda : semPontoVenda;

    std::string sufixo;
    std::int64_t operador = pdv.IdUsuario;
    std::int64_t supervisor = pdv.IdSupervisor;
    std::string identificador;
    // The type is tested before the pointers: a Leitura X takes its users and identifier from the
    // opening even when a withdrawal is passed for its totals. The identifier ends up only in the
    // text file's name; the printed slip does not use it.
    if (tipo == "Abertura" || tipo == "Leitura X") {
        operador = abertura.id_usuario_fk;
        supervisor = abertura.id_usu_abertura;
        identificador = abertura.id_abertura;
        for (const char* c : {"{", "}", "-"})
            identificador = ReplaceAll(identificador, c, "");
    } else if (retirada) {
        supervisor = retirada->id_supervisor;
        identificador = std::to_string(retirada->data_hora);
        if (tipo == "Retirada" && retirada->eh_fechamento)
            sufixo = " FINAL";
    } else if (recarga) {
        operador = recarga->id_usuario_fk;
        supervisor = 0;
        identificador = std::to_string(recarga->id_recarga);
    } else {
        identificador = DateTime::Now().Format("yymmddhhnnss");
    }

    // This path returns before the printer is prepared and works out no totals, so retirada stays
    // as it was. On success rotulo also keeps its incoming text, which goes into the file, whereas
    // the printed path sets it to "OK".
    if (ImprimePDF()) {
        try {
            GravaCanhotoTXT(operador, supervisor, identificador, tipo, rotulo, retirada, recarga, viaEstabelecimento);
        } catch (const std::exception& e) {
            GravaLog(Format("ImprimeCanhoto(%s): %s", tipo.c_str(), e.what()));
            rotulo = e.what();
            return Status::Failure(e.what());
        }
        return Status::Ok();
    }

    GravaLog(Format("ImprimeCanhoto(%s)", tipo.c_str()));
    try {
        PreparaPorta();
        LinhaTitulo(tipo + sufixo);
        LinhaReferencia(tipo, retirada, recarga);
        LinhasLoja();
        Linha("</linha_simples>");
        if (supervisor > 0)
            LinhaTexto(LinhaUsuario("Supervisor...", supervisor));
        LinhaTexto(LinhaUsuario("Operador(a)..", operador));
        // The type again goes before the pointers. Cancelamento must have been filled before the
        // call, as nothing here sets it. A Leitura X has no branch of its own and gets its body
        // from the withdrawal.
        if (tipo == "Cancelamento") {
            const TDadosCancelamento& c = Cancelamento;
            LinhaTexto("Tipo Evento..: " + c.TipoEvento);
            LinhaTexto("Justificativa: " + c.Justificativa);
            LinhaTexto(Format("Num.Protocolo: %lld", static_cast<long long>(c.Protocolo)));
            LinhaTexto("Data e hora..: " + c.DataHora.Format("dd/mm/yyyy hh:nn:ss"));
            LinhaTexto("Valor Cupom..:" + ValorBr(c.ValorCupom, 10));
            Linha("</linha_simples>");
        } else if (tipo == "Abertura") {
            Linha("Valor Inicial:" + ValorBr(abertura.dinheiro_inicial, 10));
            Linha("</linha_simples>");
            LinhaTexto(abertura.id_abertura);
        } else if (retirada) {
            CorpoRetirada(tipo, *retirada);
        } else if (recarga) {
            CorpoRecarga(*recarga, viaEstabelecimento);
        }
        Linha("</lf></lf></lf></lf>");
        Corta();
    } catch (const Interrompido& i) {
        GravaLog(Format("ImprimeCanhoto(%s): %s", tipo.c_str(), i.mensagem.c_str()));
        rotulo = i.mensagem;
        return Status::Failure(i.mensagem);
    } catch (const std::exception& e) {
        GravaLog(Format("ImprimeCanhoto(%s): %s", tipo.c_str(), e.what()));
        rotulo = e.what();
        return Status::Failure(e.what());
    }
    rotulo = "OK";
    return Status::Ok();
}

void TCanhotosCaixa::LinhaReferencia(const std::string& tipo, const TSQLRetirada* retirada,
                                     const TSQLRecarga* recarga) {
    if (tipo == "Cancelamento") {
        LinhaTexto(Format("Num. do Cupom: %.9d", Cancelamento.NumCupom));
    } else if (tipo == "Abertura" || tipo == "Leitura X") {
        const DateTime d = ambiente_.Abertura ? ambiente_.Abertura->dthr_abert : DateTime();
        LinhaTexto(Format("Data Abertura: %10s", Data(d).c_str()));
    } else if (retirada) {
        // The withdrawal's own moment; the opening's date when its digits
        // are not a date and time.
        if (const std::optional<DateTime> momento = MomentoRetirada(retirada->data_hora)) {
            LinhaTexto("Data Retirada: " + momento->Format("dd/mm/yyyy hh:nn:ss"));
        } else {
            const DateTime d = ambiente_.Dados ? ambiente_.Dados->DataAbertura(retirada->id_abertura_fk) : DateTime();
            LinhaTexto(Format("Data Retirada: %10s", Data(d).c_str()));
        }
    } else if (recarga) {
        // An id whose last six digits are not a time of day raises here, after the title was
        // already sent, and ImprimeCanhoto reports the slip as failed.
        const std::string hora = HorarioRecarga(recarga->id_recarga);
        LinhaTexto(Format("Data Recarga.: %10s - %s", Data(recarga->lazarus_date).c_str(), hora.c_str()));
    }
}

void TCanhotosCaixa::CorpoRetirada(const std::string& tipo, TSQLRetirada& retirada) {
    const bool totais = tipo == "Leitura X" || tipo == "Fechamento";
    GravaLog(std::string("leiturax/fechamento = ") + (totais ? "True" : "False"));
    if (totais) {
        TotaisLeituraFechamento(retirada);
        LinhasPendenciasFiscais();
    } else {
        const ColunasValor c(Colunas());
        // Both labels have 13 characters, so with the ".:" they fill the 15 columns that
        // ColunasValor sets aside.
        Linha(c.prefixo + (retirada.eh_fechamento ? "Sangria Final" : "Valor Sangria") +
              ".:" + ValorBr(retirada.sangria_dinheiro, c.valor));
    }
    Linha("</linha_simples>");
    LinhaTexto(retirada.id_abertura_fk);
}

void TCanhotosCaixa::LinhasPendenciasFiscais() {
    TFiscalLoja* fiscal = ambiente_.Fiscal;
    if (!fiscal)
        return;
    std::vector<TSubstituicaoNFCe> pendencias;
    try {
        pendencias = fiscal->PendenciasFiscais();
    } catch (const std::exception& e) {
        GravaLog(std::string("PendenciasFiscais(): ") + e.what());
        // A failed read stops the slip, so a reading or closing does not finish without its list
        // of pending sales. Having no fiscal object, or no pending sales, is no error and prints
        // nothing.
        throw Interrompido{std::string("Pendências fiscais não lidas: ") + e.what()};
    }
    if (pendencias.empty())
        return;
    Linha("</ce>PENDENCIAS FISCAIS");
    for (const TSubstituicaoNFCe& p : pendencias) {
        LinhaTexto(Format("Venda %d: NFC-e autorizada", p.numCupom));
        // The key in blocks of four, broken between blocks at the paper's width.
        LinhaTexto(FormatarChaveEmBlocos(p.chaveOriginal));
        LinhaTexto(TiraAcentos(p.motivo));
    }
    Linha("</linha_simples>");
}

void TCanhotosCaixa::TotaisLeituraFechamento(TSQLRetirada& retirada) {
    if (!ambiente_.Dados)
        throw Interrompido{"Banco de dados local não disponível"};
    // Fills the member Fechamento, which f below refers to, so it has to run before the first
    // amount is read.
    const Status calculado = Fechamento.CalculaFechamento(ambiente_.Dados->conSQLite, retirada);
    if (!calculado.ok())
        throw Interrompido{calculado.text()};
    const TSQLFechamento& f = Fechamento;
    const int w = Colunas();
    const ColunasValor c(w);
    const auto valor = [&](const char* rotulo, Money v, const char* sinal) {
        Linha(c.prefixo + rotulo + ValorBr(v, c.valor) + sinal);
    };
    const std::string tracos(static_cast<std::size_t>(std::min(30, w - c.recuo)), '-');
    Linha("</linha_simples>");
    // The signs only show the reader how the figures relate; the sums in these lines come ready
    // from Fechamento and are not worked out here.
    valor("Venda Bruta...:", f.venda_bruta, " (+)");
    valor("Descontos.....:", f.descontos, " (-)");
    valor("Cancel. itens.:", f.canc_itens, " (-)");
    valor("Cancel. cupons:", f.canc_cupons, " (-)");
    valor("Acrescimos....:", f.acrescimos, " (+)");
    Linha(c.prefixo + tracos);
    valor("Venda Liquida.:", f.venda_liquida, " (=)");
    valor("Recebimentos..:", f.recebimentos, " (+)");
    valor("Valor Inicial.:", f.valor_inicial, " (+)");
    Linha(c.prefixo + tracos);
    valor("Valor Liquido.:", f.valor_liquido, " (=)");
    Linha("</linha_simples>");

    // The payment-method rows of the X reading and of the closing come from
    // the same reckoning, so that a partial reading tells the drawer as the
    // closing will; the closing's rows stay in its record.
    static const JsonList<TRetagConfigPagamento> semFormas;
    std::string valores;
    const Status totais =
        ambiente_.Dados->TotaisFechamento(valores, retirada, ambiente_.Layout ? ambiente_.Layout->formas : semFormas);
    if (!totais.ok())
        throw Interrompido{totais.text()};
    // Puts the payment rows into the caller's record; the loop below reads them from there, so
    // this has to come first.
    const Status lido = retirada.SetJsonSangria(valores);
    if (!lido.ok())
        throw Interrompido{lido.text()};

    Linha("</ce>MEIOS DE PAGAMENTO");
    // A row of 47 columns; a narrower printer takes the form's name on one
    // line and its three amounts under it.
    const bool umaLinha = w >= 47;
    // Code, colon and blank take 6 columns, the name 14 and three amounts 9 each, which makes 47;
    // the heading reaches the same width as 6 + 13 + 10 + 9 + 9, since "Vendas/POS" needs ten. On
    // 32 columns coluna is 10, just enough for that heading.
    const int coluna = w / 3;
    if (umaLinha)
        Linha(Format("</ae>%4s  %13s%10s%9s%9s", "", "", "Vendas/POS", "TEF", "Receb"));
    else
        Linha(Format("</ae>%*s%*s%*s", coluna, "Vendas/POS", coluna, "TEF", coluna, "Receb"));
    // Starts from the opening amount and takes in just the sales and receipts of rows with tpag 1;
    // their TEF amount stays out.
    Money dinheiro = f.valor_inicial;
    for (const TRetagValoresFechamento& v : retirada.sangria.valores) {
        // Accents go before the cut: in UTF-8 an accented letter takes more than one byte, and
        // substr counts bytes. The cheque count is added after the cut, so a long name cannot push
        // it out.
        std::string descr = TiraAcentos(v.descr).substr(0, 14);
        if (v.tpag == 2)
            descr += Format(" (%d)", f.quant_cheques);
        if (umaLinha) {
            // The name is padded before it is escaped, so that added escape characters do not use
            // up its 14 columns.
            Linha(Format("%4d: ", v.tpag) + EscapaMarkup(Format("%-14s", descr.c_str())) + ValorBr(v.venda, 9) +
                  ValorBr(v.tef, 9) + ValorBr(v.recebto, 9));
        } else {
            LinhaTexto(Format("%4d: ", v.tpag) + descr);
            Linha(ValorBr(v.venda, coluna) + ValorBr(v.tef, coluna) + ValorBr(v.recebto, coluna));
        }
        if (v.tpag == 1)
            dinheiro += v.venda + v.recebto;
    }
    Linha("</linha_simples>");
    valor("Total Dinheiro:", dinheiro, "");
    valor("Soma Sangrias.:", f.soma_sangrias, "");
    valor("Sangria Final.:", retirada.sangria_dinheiro, "");
    // What is left of the cash after the earlier and the final withdrawals: an opening of 100,
    // sales of 500 and receipts of 50 make 650; with 200 taken out before and 430 at the end, 20
    // remains.
    valor("Saldo.........:", dinheiro - (retirada.sangria_dinheiro + f.soma_sangrias), "");
}

void TCanhotosCaixa::CorpoRecarga(const TSQLRecarga& recarga, bool viaEstabelecimento) {
    LinhaTexto(Format("Numero do Telefone: %lld", static_cast<long long>(recarga.numero_telefone)));
    LinhaTexto("Operadora Celular.: " + recarga.nome_operadora);
    LinhaTexto("Valor da Recarga..:" + ValorBr(recarga.valor_recarga, 10));
    LinhaTexto("Pagamento.........: " + PagamentoRecarga(recarga.mod_sitef));
    Linha("</linha_simples>");
    // The same flag picks the receipt text here and the copy's name in the last line; the two have
    // to stay matched.
    LinhaTexto(viaEstabelecimento ? recarga.comprov_estab : recarga.comprov_cliente);
    Linha("</linha_simples>");
    LinhaTexto(Format("Identificador: %lld - Via %s", static_cast<long long>(recarga.id_recarga),
                      viaEstabelecimento ? "Estabelecimento" : "Cliente"));
}

void TCanhotosCaixa::GravaCanhotoTXT(std::int64_t idOperador, std::int64_t idSupervisor,
                                     const std::string& identificador, const std::string& tipo,
                                     const std::string& rotulo, const TSQLRetirada* retirada,
                                     const TSQLRecarga* recarga, bool viaEstabelecimento) {
    // A Leitura X with identifier AB12 is written to LEITURA-X-AB12.txt, or to
    // LEITURA-X-AB12-SEGUNDA-VIA.txt when viaEstabelecimento is set.
    const std::string titulo = UpperCase(tipo);
    // The establishment's copy is written beside the customer's, not over it.
    std::string nome = Format("%s-%s", ReplaceAll(titulo, " ", "-").c_str(), identificador.c_str()) +
                       (viaEstabelecimento ? "-SEGUNDA-VIA" : "") + ".txt";
    // A slash left in the type or the identifier would be read as a folder in the file's path.
    nome = ReplaceAll(nome, "/", "-");
    std::vector<std::string> linhas = {titulo, rotulo, Format("Usuário: %lld", static_cast<long long>(idOperador)),
                                       Format("Autorizador: %lld", static_cast<long long>(idSupervisor))};
    if (retirada)
        linhas.push_back("Sangria: " + ValorBr(retirada->sangria_dinheiro));
    if (recarga)
        linhas.push_back("Recarga: " + ValorBr(recarga->valor_recarga));
    if (viaEstabelecimento)
        linhas.emplace_back("Segunda via");
    GravaTexto(nome, linhas);
}

}  // namespace pdv
