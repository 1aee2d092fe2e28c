/*
 * Turns TEF receipts and top-up data into printer markup and prints it. Both stub methods break
 * and escape their texts with TextoQuebrado, frame them with MarkupCanhoto and send them through
 * Imprime. Printer exceptions are caught here: a stub reports them as a failed Status, the drawer
 * just logs them.
 */
#include "checkout/tefimpressao.h"

#include "backoffice/tpontovenda.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/textoslayout.h"

namespace pdv {

namespace {

// Text from outside (the library's receipts, names) printed as it is.
std::string Literal(const std::string& texto) { return ReplaceAll(texto, "<", "<ignorar_tags><</ignorar_tags>"); }

}  // namespace

// The text is broken before it is escaped, because escaping turns one less-than sign into 30
// characters that would otherwise count towards the width. A column count of zero or less falls
// back to 48.
std::string TImpressaoTef::TextoQuebrado(const std::string& texto, bool condensado) const {
    const int colunas = condensado ? impressora_.GetColunasFonteCondensada() : impressora_.ColunasFonteNormal;
    return Literal(QuebraLinhas(texto, colunas > 0 ? colunas : 48));
}

// The lines go in unescaped, so callers must pass outside text through TextoQuebrado first. The
// header numbers are zero-padded: store 7 prints as 007 and operator 42 as 000042.
std::vector<std::string> TImpressaoTef::MarkupCanhoto(const std::string& titulo,
                                                      const std::vector<std::string>& linhas) const {
    std::vector<std::string> m = {"</zera>", "</linha_simples>", "</ce><n>" + TextoQuebrado(UpperCase(titulo)) + "</n>",
                                  "</ae></linha_simples>"};
    m.push_back(TextoQuebrado(Format("Loja.........: %.3d - %s", pontoVenda_.Empresa, NomeLoja.c_str())));
    m.push_back(Format("Numero do PDV: %.3d", pontoVenda_.NumPdv));
    m.push_back(TextoQuebrado(Format("Operador(a)..: %.6lld - %s", static_cast<long long>(pontoVenda_.IdUsuario),
                                     pontoVenda_.Usuario.c_str())));
    m.push_back("</linha_simples>");
    m.insert(m.end(), linhas.begin(), linhas.end());
    m.push_back("</linha_simples>");
    m.push_back("</lf></lf></lf></lf>");
    m.push_back("</corte_total>");
    return m;
}

Status TImpressaoTef::Imprime(const std::vector<std::string>& markup) {
    // Remembered before Ativar, so that a port that was closed can be put back that way after
    // printing.
    const bool ativo = impressora_.Ativo;
    try {
        impressora_.Ativar();
        // Whatever an earlier job left in the buffer would otherwise be printed with this stub.
        impressora_.Buffer.Clear();
        impressora_.Imprimir(Join(markup, "\n"), false, true, true, 1);
        impressora_.RestaurarAtivo(ativo);
        return Status::Ok();
    } catch (const std::exception& e) {
        // A stub that failed never comes out in front of the next one.
        impressora_.Buffer.Clear();
        GravaLog(e.what());
        return Status::Failure(e.what());
    }
}

Status TImpressaoTef::ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto) {
    GravaLog(Format(" ==> ImprimeCanhotoAvulso(\"%s\")", titulo.c_str()));
    std::vector<std::string> linhas;
    // Splitting first keeps the receipt's own line breaks; each line is then broken to the paper's
    // width by itself.
    for (const std::string& l : SplitLines(texto))
        linhas.push_back(TextoQuebrado(l));
    return Imprime(MarkupCanhoto(titulo, linhas));
}

// A via of 0 is the customer's copy and any other value the store's; the same test picks the label
// and the receipt text. The condensed-print tags are added outside TextoQuebrado, which would
// escape them and print them as text.
Status TImpressaoTef::ImprimeCanhotoRecarga(const TSQLRecarga& recarga, std::int32_t via) {
    GravaLog("ImprimeCanhoto RECARGA CELULAR");
    const FormatSettings exibicao = FormatSettings::Display();
    // The id line is condensed: it fits the paper's width on one line.
    std::vector<std::string> linhas = {
        "Data.........: " + recarga.lazarus_date.Format("dd/mm/yyyy"),
        TextoQuebrado("Operadora....: " + recarga.nome_operadora),
        Format("Telefone.....: %lld", static_cast<long long>(recarga.numero_telefone)),
        "Valor........: R$ " + recarga.valor_recarga.ToFixed(2, exibicao),
        "<c>" +
            TextoQuebrado(Format("Identificador: %lld - Via %s", static_cast<long long>(recarga.id_recarga),
                                 via == 0 ? "Cliente" : "Estabelecimento"),
                          true) +
            "</c>",
    };
    const std::string& comprovante = via == 0 ? recarga.comprov_cliente : recarga.comprov_estab;
    // Without a receipt text the stub still prints, with the top-up data alone.
    if (!comprovante.empty()) {
        linhas.emplace_back("");
        for (const std::string& l : SplitLines(comprovante))
            linhas.push_back(TextoQuebrado(l));
    }
    return Imprime(MarkupCanhoto("RECARGA CELULAR", linhas));
}

// The caller gets no result: a drawer that fails to open leaves a log line and the operation goes
// on.
void TImpressaoTef::AbrirGaveta() {
    const bool ativo = impressora_.Ativo;
    try {
        impressora_.Ativar();
        impressora_.AbrirGaveta(1);
        impressora_.RestaurarAtivo(ativo);
    } catch (const std::exception& e) {
        GravaLog(e.what());
    }
}

}  // namespace pdv
