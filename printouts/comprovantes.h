#pragma once
// The till's non-fiscal receipts: any titled free text (card receipts, TEF
// administrative receipts, order slips, the settings print-out), the
// receipts that follow the DANFC-e of a sale (the establishment copies of
// its card receipts and the pickup receipt) and the filling of the back
// office's receipt templates.
//
// A receipt goes to the receipt printer as one print job (one connection),
// sent whole when it is complete; a job the printer does not take whole
// fails and is reported. A station whose
// printer is "PDF" gets text files in the configuration folder instead,
// opened in the desktop's viewer. Texts from outside (user and store names,
// TEF receipts, template values) are escaped so that a tag in them prints
// as text; the markup of a template's own text is kept.

#include "fiscal/issuing/icomprovantes.h"
#include "platform/money.h"
#include "platform/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pdv {

class TVIRiPosPrinter;
class TFiscalLoja;
class TLoginLoja;
class TPontoVenda;
class TRetagEmitente;
class TRetagComprovantes;
class TRetagLayout;
class TRetagLogin;
class TSQLAbertura;

// What the receipts read of the station and where they go; the main window
// fills it once with its own records, which the receipts read at each call.
struct TAmbienteComprovantes {
    TVIRiPosPrinter* PosPrinter = nullptr;
    TLoginLoja* Dados = nullptr;  // user names, opening dates, closing totals
    TFiscalLoja* Fiscal = nullptr;  // the fiscal pending items of the X reading and the closing
    const TPontoVenda* PontoVenda = nullptr;  // station number, operator, supervisor, printer text
    const TRetagEmitente* Emitente = nullptr;  // store number and name, receipt kind
    const TRetagLogin* Login = nullptr;  // names the pickup receipt's template
    const TRetagComprovantes* Modelos = nullptr;  // the cached receipt templates
    const TRetagLayout* Layout = nullptr;  // payment forms of the closing
    const TSQLAbertura* Abertura = nullptr;  // the till opening in course
    std::string PastaConfig;  // where text copies are written, ending with "/"
    // Opens a text copy: run with the file name as its only argument.
    std::string ComandoVisualizador = "xdg-open";
    // The settings screen's log box.
    std::function<void(const std::string&)> AdicionaLog;
};

// A text from outside made printable: every "<" prints as itself, so no tag
// inside the text is translated.
std::string EscapaMarkup(std::string_view texto);

// An amount as printf's "%<largura>.2f" with a decimal comma (1234.5 gives
// "1234,50").
std::string ValorBr(Money valor, int largura = 0);

// What every till receipt shares: the printer port, the receipt gathered
// line by line and sent as one job, the store header and the text copies of
// a "PDF" station.
class TComprovanteBase {
public:
    explicit TComprovanteBase(TAmbienteComprovantes ambiente) : ambiente_(std::move(ambiente)) {}
    virtual ~TComprovanteBase() = default;

    TAmbienteComprovantes& Ambiente() { return ambiente_; }
    const TAmbienteComprovantes& Ambiente() const { return ambiente_; }

protected:
    // The station prints to text files.
    bool ImprimePDF() const;
    // Points the printer component at the station's printer (deactivated
    // first when it changes) and starts a new receipt.
    void PreparaPorta();
    // One line of markup of the receipt, a line feed after it.
    void Linha(const std::string& markup);
    // The final cut; the whole receipt goes out as one print job (raises
    // when the printer does not take it whole).
    void Corta();
    // The printer's columns in its normal font (48 without a printer).
    int Colunas() const;
    // A plain text (no markup) as lines of the printer's width, broken
    // between words, printed as text.
    void LinhaTexto(const std::string& texto);
    // The receipt's title in expanded print (half the columns), broken
    // between words, under the printer reset, and the rule under it.
    void LinhaTitulo(const std::string& titulo);
    // "Loja...", "Numero do PDV..." of the store header.
    void LinhasLoja();
    // "<label>: 000007 - <name>", plain text.
    std::string LinhaUsuario(const std::string& rotulo, std::int64_t id);
    // Writes the lines (a line feed after each) to the file in the
    // configuration folder, replacing an older one, and opens it in the
    // viewer; raises std::runtime_error with the reason when either fails.
    void GravaTexto(const std::string& nomeArquivo, const std::vector<std::string>& linhas);

    TAmbienteComprovantes ambiente_;

private:
    std::string recibo_;  // the receipt's markup gathered so far
};

class TComprovantes : public TComprovanteBase, public IComprovantesVenda {
public:
    using TComprovanteBase::TComprovanteBase;

    // Prints the title, the store header when asked, and the text as it is,
    // as one job; a failure is logged, goes to the settings screen's log box
    // and is returned.
    Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto, bool cabecalho);

    Status ImprimeVinculados(const TSQLCupom& cupom, const TRetagDadosPedido& pedido,
                             const std::string& chNFe) override;

    // Fills the template of that name with the order's values and the
    // access key. False, and resultado unchanged, when no template has the
    // name or it lists a key that is not one of the seven; a data_hora that
    // does not read as a date is left out (and logged).
    bool ExpandeComprovante(std::string& resultado, const std::string& nome, const TRetagDadosPedido& pedido,
                            const std::string& chNFe) const;

private:
    Status ImprimeCanhoto(const std::string& titulo, const std::string& corpoMarkup, bool cabecalho);
    bool Expande(std::string& resultado, const std::string& nome, const TRetagDadosPedido& pedido,
                 const std::string& chNFe, const std::function<std::string(const std::string&)>& valor) const;
};

}  // namespace pdv
