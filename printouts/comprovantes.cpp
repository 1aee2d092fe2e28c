/*
 * Builds non-fiscal receipts as one string of printer markup and sends each as a single job, or
 * writes a plain text copy for a "PDF" station. PreparaPorta starts a receipt, the Linha family
 * appends to the shared recibo_, and Corta sends it, so they run in that order. Outside text is
 * wrapped first and escaped afterwards. Exceptions from the printing or writing steps become a
 * failed Status in the public printing calls. Receipt templates are filled by one routine that
 * takes the escaping as a parameter.
 */
#include "printouts/comprovantes.h"

#include "backoffice/tpontovenda.h"
#include "platform/datetime.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "printouts/dfereport.h"
#include "printouts/textoslayout.h"
#include "records/retag_comprovantes.h"
#include "records/retag_emitente.h"
#include "records/retag_login.h"
#include "records/retag_pedido.h"
#include "store/loginloja.h"
#include "store/tsqlcupom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace pdv {

// Apply it once per text: a second pass would escape the "<" of the tags added here. "a<b" becomes
// "a<ignorar_tags><</ignorar_tags>b".
std::string EscapaMarkup(std::string_view texto) { return ReplaceAll(texto, "<", "<ignorar_tags><</ignorar_tags>"); }

std::string ValorBr(Money valor, int largura) {
    char buf[64];
    // The width counts the sign and the decimal mark and only pads: 1234.5 with width 10 gives
    // three blanks and "1234,50", while a longer amount is not shortened.
    std::snprintf(buf, sizeof buf, "%*.2f", largura, valor.ToDouble());
    std::string texto = buf;
    const std::size_t ponto = texto.find('.');
    if (ponto != std::string::npos)
        texto[ponto] = ',';
    return texto;
}

// ---- what every receipt shares ----

bool TComprovanteBase::ImprimePDF() const { return ambiente_.PontoVenda && ambiente_.PontoVenda->Impressora == "PDF"; }

// Has to come before Corta, which uses the printer pointer without checking it. Clearing recibo_
// drops lines left by a receipt that failed before its cut.
void TComprovanteBase::PreparaPorta() {
    if (!ambiente_.PosPrinter)
        throw std::runtime_error("Impressora de cupons não configurada");
    const std::string porta = ambiente_.PontoVenda ? ambiente_.PontoVenda->Impressora : std::string();
    // Consecutive receipts on the same port keep the component as it is; it is deactivated only
    // when the configured text differs.
    if (ambiente_.PosPrinter->Porta() != porta) {
        ambiente_.PosPrinter->Desativar();
        ambiente_.PosPrinter->SetPorta(porta);
    }
    recibo_.clear();
}

void TComprovanteBase::Linha(const std::string& markup) { recibo_ += markup + "\n"; }

void TComprovanteBase::Corta() {
    // The move leaves recibo_ in an unspecified state, hence the explicit clear. It happens before
    // printing, so a failed job is not repeated in front of the next receipt.
    const std::string recibo = std::move(recibo_) + "</corte_total>";
    recibo_.clear();
    TVIRiPosPrinter& impressora = *ambiente_.PosPrinter;
    // Nothing an earlier failure left in the component goes in front of it,
    // and nothing of this receipt stays behind when it fails.
    impressora.Buffer.Clear();
    try {
        impressora.Imprimir(recibo, false, true, true, 1);
    } catch (...) {
        impressora.Buffer.Clear();
        throw;
    }
}

// A printer whose column count is zero or negative also falls back to 48, so the wrapping width is
// always positive.
int TComprovanteBase::Colunas() const {
    return ambiente_.PosPrinter && ambiente_.PosPrinter->ColunasFonteNormal > 0
               ? ambiente_.PosPrinter->ColunasFonteNormal
               : 48;
}

// Wrapping comes before escaping because the added tags would otherwise count as printed columns
// and break lines too early.
void TComprovanteBase::LinhaTexto(const std::string& texto) { Linha(EscapaMarkup(QuebraLinhas(texto, Colunas()))); }

void TComprovanteBase::LinhaTitulo(const std::string& titulo) {
    Linha("</zera><e></ae>");
    // Expanded characters take double width, so 48 columns leave 24 for the title. The lower limit
    // of 1 keeps the width from reaching zero on a one-column setting.
    Linha(EscapaMarkup(QuebraLinhas(UpperCase(titulo), std::max(Colunas() / 2, 1))));
    Linha("</e></linha_simples>");
}

void TComprovanteBase::LinhasLoja() {
    const std::int32_t empresa = ambiente_.Emitente ? ambiente_.Emitente->id_empresa : 0;
    const std::string loja = ambiente_.Emitente ? ambiente_.Emitente->nome_reduzido : std::string();
    const std::int32_t pdv = ambiente_.PontoVenda ? ambiente_.PontoVenda->NumPdv : 0;
    // The precision pads with zeros to three digits without cutting: store 7 prints "007" and 1234
    // stays "1234". Without an Emitente the line shows "000" and an empty name.
    LinhaTexto(Format("Loja.........: %.3d - %s", empresa, loja.c_str()));
    LinhaTexto(Format("Numero do PDV: %.3d", pdv));
}

// The result is not escaped, so on its way to the printer it has to pass through LinhaTexto. The
// cast makes the argument match %lld on platforms where int64_t is another type.
std::string TComprovanteBase::LinhaUsuario(const std::string& rotulo, std::int64_t id) {
    const std::string nome = ambiente_.Dados ? ambiente_.Dados->NomeUsuario(id) : std::string();
    return Format("%s: %.6lld - %s", rotulo.c_str(), static_cast<long long>(id), nome.c_str());
}

void TComprovanteBase::GravaTexto(const std::string& nomeArquivo, const std::vector<std::string>& linhas) {
    const std::string arquivo = IncludeTrailingPathDelimiter(ambiente_.PastaConfig) + nomeArquivo;
    std::string texto;
    for (const std::string& l : linhas)
        texto += l + "\n";
    // Mode 0600 lets only the owning user read or write the copy.
    if (!WriteFileAtomic(arquivo, texto, 0600))
        throw std::runtime_error(
            FalhaDeArquivo("gravar o comprovante " + nomeArquivo, arquivo, MotivoFalhaSistema(errno)));
    // The viewer starts only after the write succeeded. If it cannot be started, the call fails
    // but the file stays in the folder.
    if (!StartDetached(ambiente_.ComandoVisualizador, {arquivo}))
        throw std::runtime_error("Erro ao abrir " + arquivo + " com " + ambiente_.ComandoVisualizador);
}

// ---- free text ----

Status TComprovantes::ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto, bool cabecalho) {
    return ImprimeCanhoto(titulo, EscapaMarkup(QuebraLinhas(texto, Colunas())), cabecalho);
}

Status TComprovantes::ImprimeCanhoto(const std::string& titulo, const std::string& corpoMarkup, bool cabecalho) {
    GravaLog(Format(" ==> ImprimeCanhotoAvulso(\"%s\")", titulo.c_str()));
    try {
        // Inside the try, so a missing printer also comes back as a failed Status instead of an
        // exception.
        PreparaPorta();
        LinhaTitulo(titulo);
        if (cabecalho) {
            LinhasLoja();
            LinhaTexto(LinhaUsuario("Operador(a)..", ambiente_.PontoVenda ? ambiente_.PontoVenda->IdUsuario : 0));
            Linha("</linha_simples>");
        }
        // Sent unescaped: callers must already have escaped any outside text within corpoMarkup.
        Linha(corpoMarkup);
        Linha("</linha_simples>");
        Linha("</lf></lf></lf></lf>");
        Corta();
    } catch (const std::exception& e) {
        const std::string mensagem = Format("Erro ao imprimir \"%s\": %s", titulo.c_str(), e.what());
        GravaLog(mensagem);
        // Calling an empty std::function would throw out of this handler, so the log box is
        // optional.
        if (ambiente_.AdicionaLog)
            ambiente_.AdicionaLog(mensagem);
        return Status::Failure(mensagem);
    }
    return Status::Ok();
}

// ---- the receipts after the DANFC-e ----

Status TComprovantes::ImprimeVinculados(const TSQLCupom& cupom, const TRetagDadosPedido& pedido,
                                        const std::string& chNFe) {
    GravaLog("Imprimindo vinculados...");
    // Only the last digit matters below: 11 and 32 skip the card receipts, 10 and 13 print them.
    // Zero, used without an Emitente, skips none.
    const std::int32_t tipoCupom = ambiente_.Emitente ? ambiente_.Emitente->tipo_cupom : 0;
    int n = 0;
    for (const TSQLPagto& pagto : cupom.pagtos) {
        // Counts payments without a receipt too, so the number is the position in the sale: if
        // only the second payment has one, its file ends in "-2.txt".
        ++n;
        if (pagto.comprov_estab.empty())
            continue;
        GravaLog(Format("  ==> Vinculado (pagamento %d)", n));
        // The remainder of a negative kind is negative and never suppresses.
        if (tipoCupom % 10 == 1 || tipoCupom % 10 == 2) {
            GravaLog(Format("  ==> TipoCupom = %d", tipoCupom));
            continue;
        }
        if (ImprimePDF()) {
            GravaLog("  ==> Gerando TXT...");
            // Station 3, sale 4, payment 1 gives "CUPOM-003-000000004-1.txt". Repeating the call
            // for the same sale therefore replaces the file.
            const std::string nome = Format("CUPOM-%.3d-%.9d-%d.txt", cupom.num_pdv, cupom.num_cupom, n);
            GravaLog(IncludeTrailingPathDelimiter(ambiente_.PastaConfig) + nome);
            try {
                // Unescaped on purpose: a text file has no printer to interpret the tags.
                GravaTexto(nome, SplitLines(pagto.comprov_estab));
            } catch (const std::exception& e) {
                GravaLog(e.what());
                // The first failure ends the whole call, leaving later payments and the pickup
                // receipt undone.
                return Status::Failure(e.what());
            }
        } else {
            GravaLog("  ==> Impressora termica...");
            const Status impresso = ImprimeCanhotoAvulso("COMPROVANTE", pagto.comprov_estab, true);
            if (!impresso.ok())
                return impresso;
        }
    }
    if (ambiente_.Login && !ambiente_.Login->comprovante.empty()) {
        std::string texto;
        // The template's own markup stays; the values it is filled with are
        // printed as text.
        if (Expande(texto, ambiente_.Login->comprovante, pedido, chNFe, EscapaMarkup)) {
            // Goes directly to ImprimeCanhoto because the values are already escaped;
            // ImprimeCanhotoAvulso would also escape the template's own tags.
            const Status impresso =
                ImprimeCanhoto("COMPROVANTE DE COLETA", QuebraLinhasMarcacao(texto, Colunas()), false);
            if (!impresso.ok())
                return impresso;
        } else {
            // Unlike a print failure, an unusable template is only logged and the call still
            // returns Ok.
            GravaLog(
                Format("Comprovante de coleta não impresso: o modelo \"%s\" não existe ou pede um campo "
                       "desconhecido",
                       ambiente_.Login->comprovante.c_str()));
        }
    }
    GravaLog("Fim dos vinculados...");
    return Status::Ok();
}

// ---- templates ----

bool TComprovantes::ExpandeComprovante(std::string& resultado, const std::string& nome, const TRetagDadosPedido& pedido,
                                       const std::string& chNFe) const {
    // The identity function inserts the values raw, so a "<" in them stays as it is in the result.
    return Expande(resultado, nome, pedido, chNFe, [](const std::string& v) { return v; });
}

namespace {

// "YYYY-MM-DDTHH:NN:SS..." in the display format; nothing when it is not a
// date and time.
std::optional<std::string> DataHoraPedido(const std::string& dataHora) {
    // Nineteen characters cover date and time to the second, so a fraction or zone offset is
    // dropped, not applied: "2024-03-05T14:07:09-03:00" ends as "05/03/2024 14:07:09". Shorter or
    // empty text passes through substr without throwing.
    const std::string texto = ReplaceAll(dataHora.substr(0, 19), "T", " ");
    const std::optional<DateTime> d = DateTime::ParseDateTime(texto, FormatSettings::Machine());
    if (!d)
        return std::nullopt;
    return d->Format("dd/mm/yyyy hh:nn:ss");
}

}  // namespace

bool TComprovantes::Expande(std::string& resultado, const std::string& nome, const TRetagDadosPedido& pedido,
                            const std::string& chNFe,
                            const std::function<std::string(const std::string&)>& valor) const {
    if (!ambiente_.Modelos)
        return false;
    const TRetagComprovante* modelo = nullptr;
    for (const TRetagComprovante& c : ambiente_.Modelos->comprovantes) {
        if (c.nome == nome) {
            // With duplicate names the first template in the list wins.
            modelo = &c;
            break;
        }
    }
    if (!modelo)
        return false;
    // Work is done on a copy and assigned at the end, so a key rejected halfway leaves both the
    // cached template and resultado untouched.
    std::string texto = modelo->texto;
    // Line breaks in campos separate keys just as commas do.
    for (const std::string& chave : SplitLines(ReplaceAll(modelo->campos, ",", "\n"))) {
        std::string v;
        if (chave == "quant_volumes") {
            v = std::to_string(pedido.quant_volumes);
        } else if (chave == "numero_pedido") {
            v = std::to_string(pedido.numero_pedido);
        } else if (chave == "total") {
            v = FormatFloatBr(pedido.total.ToDouble(), ",0.00");
        } else if (chave == "origem") {
            v = pedido.origem;
        } else if (chave == "identificador") {
            v = pedido.identificador;
        } else if (chave == "data_hora") {
            // The sale is issued already: a bad date only leaves its place
            // blank.
            const std::optional<std::string> d = DataHoraPedido(pedido.data_hora);
            if (!d)
                GravaLog(Format("ExpandeComprovante: data_hora \"%s\" não é uma data e hora; deixada em branco",
                                pedido.data_hora.c_str()));
            v = d.value_or("");
        } else if (chave == "chnfe") {
            v = chNFe;
        } else {
            return false;
        }
        // Only keys listed in campos are filled, at every occurrence; a placeholder in the text
        // that is not listed stays there literally.
        texto = ReplaceAll(texto, "{{" + chave + "}}", valor(v));
    }
    resultado = texto;
    return true;
}

}  // namespace pdv
