/*
 * Runs the sale screen without touching a widget: it keeps the message line, the entry field's
 * state and the item rows as plain data, and asks visor_ to show them after a change. Confirmed
 * text goes from EntradaConfirmada through ProcessaDigitacao to RegistraItem, which opens a sale
 * when the till is free, stores the item through dm_ and rebuilds the rows. The till status in
 * estado_ decides whether the entry takes anything, so it has to be changed through
 * DefineStatusCaixa. VaiParaPagamento hands a sale with a value over to pagamento_, and
 * PreparaNovaVenda resets the shared state for the next one.
 */
#include "checkout/vendatela.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "backoffice/clienteretaguarda.h"
#include "checkout/entradavenda.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// The text's first caracteres code points, with "…" when it had more.
std::string Abreviado(const std::string& texto, std::size_t caracteres) {
    // The text is walked by whole UTF-8 sequences, so the cut never falls inside an accented
    // letter. With a limit of 20, a text of exactly 20 code points ends the loop before n reaches
    // 20 and comes back whole; a 21st makes it the first 20 plus the ellipsis.
    std::size_t i = 0;
    for (std::size_t n = 0; i < texto.size(); ++n) {
        if (n == caracteres)
            return texto.substr(0, i) + "…";
        bool invalido = false;
        i += Utf8SequenceLength(texto, i, &invalido);
    }
    return texto;
}

}  // namespace

// The position in this array is the value of Entrada.modo, so the order must not change.
// DefineModoEntrada adds the colon.
const char* const TVendaTela::kModosEntrada[5] = {"Cód.Produto", "CPF/CNPJ", "Cód.Cliente", "Nome Cliente",
                                                  "Nº do Pedido"};

TVendaTela::TVendaTela(TEstadoTelas& estado, TdtmPdv& dm, TClienteRetaguarda& retaguarda,
                       const TRetagEmitente& emitente, IServicosVenda& servicos, IPagamentoVenda& pagamento,
                       IVisorVenda& visor)
    : estado_(estado),
      dm_(dm),
      retaguarda_(retaguarda),
      emitente_(emitente),
      servicos_(servicos),
      pagamento_(pagamento),
      visor_(visor) {
    // An id of -1 stands for nobody identified. AbreVenda and IdentificaCupom take the customer
    // from here only when the id is above zero, and PreparaNovaVenda puts the -1 back after
    // Limpa().
    PessoaIdentificada.pessoa.id_pessoa = -1;
}

// ---- Messages ----

void TVendaTela::MensagemErro(const std::string& texto) {
    // The cursor is reset first, so a caller that fails in the middle of a wait can show its error
    // and return without restoring it. The events run last, when text and colour are already in
    // place.
    servicos_.Cursor(0);
    GravaLog("MensagemErro = " + texto);
    // A failure without words still tells the operator that nothing was done.
    MsgTexto = Trim(texto).empty() ? "Operação não realizada (motivo não informado)" : texto;
    MsgVermelha = true;
    visor_.Atualiza();
    servicos_.ProcessaEventos();
}

void TVendaTela::Mensagem(const std::string& texto) {
    // Unlike MensagemErro, this neither logs nor runs events, so EsperaImpressora runs them itself
    // after its notice.
    MsgTexto = texto;
    MsgVermelha = false;
    visor_.Atualiza();
}

void TVendaTela::MensagemEtapa(const std::string& texto, bool vermelha) {
    // The text is remembered so that FimEtapa can tell the stage's own message from one that
    // replaced it.
    MsgEtapa = texto;
    if (vermelha)
        MensagemErro(texto);
    else
        Mensagem(texto);
}

void TVendaTela::EsperaImpressora(const std::string& aviso) {
    // A text starts or updates the wait and an empty one ends it. Only the first notice saves the
    // line: after "CUPOM 000000012", notice A and notice B, the end of the wait brings the coupon
    // text back, not notice A.
    if (!aviso.empty()) {
        if (esperaImpressora_.empty()) {
            antesDaEspera_ = MsgTexto;
            antesVermelha_ = MsgVermelha;
        }
        esperaImpressora_ = aviso;
        Mensagem(aviso);
        servicos_.ProcessaEventos();
        return;
    }
    // A message written over the notice during the wait is newer than the saved one, so it stays.
    if (EsperaNaLinha()) {
        MsgTexto = antesDaEspera_;
        MsgVermelha = antesVermelha_;
        visor_.Atualiza();
    }
    esperaImpressora_.clear();
    antesDaEspera_.clear();
}

// The wait is recognised by comparing texts, so whatever else is written on the line hides it
// without ending it.
bool TVendaTela::EsperaNaLinha() const { return !esperaImpressora_.empty() && MsgTexto == esperaImpressora_; }

void TVendaTela::FimEtapa() {
    // The line is emptied only while it still shows the stage's text; an error raised meanwhile
    // remains readable.
    if (!MsgEtapa.empty() && MsgTexto == MsgEtapa)
        Mensagem("");
    MsgEtapa.clear();
}

void TVendaTela::NovaOperacao() {
    // A new operation does not remove the printer's notice, since the printer is still being
    // waited for; it drops only the text saved beneath it.
    MsgEtapa.clear();
    if (EsperaNaLinha()) {
        // Once the wait ends, the line is left empty.
        antesDaEspera_.clear();
        antesVermelha_ = false;
        return;
    }
    Mensagem("");
}

void TVendaTela::Falha(const std::string& texto) {
    // MensagemErro puts the text on the line, where the next message replaces it; the visor's log
    // gets a copy as well.
    MensagemErro(texto);
    visor_.AdicionaLog(texto);
}

void TVendaTela::MostraNumeroCupom() {
    // With no coupon number there is nothing to announce, so a receipt still to be printed takes
    // the line instead.
    if (LembraImpressaoPendente())
        return;
    // The number is padded to nine digits: 123 gives "CUPOM 000000123". The code of an active
    // voucher follows it.
    std::string texto = Format("CUPOM %.9d", Cupom().num_cupom);
    if (estado_.Venda.IdVoucherAtivo > 0)
        texto += "  " + CodigoVoucher;
    Mensagem(texto);
}

void TVendaTela::MostraTotais() {
    // A null product with zero amounts makes this a display of the coupon alone, without an item.
    visor_.MostraItemVenda(Cupom(), nullptr, Money(), Money(), Money());
    visor_.Atualiza();
}

void TVendaTela::DefineModoEntrada(int modo) {
    // A mode outside 0 to 4 is stored as given but shown with the caption of mode 0. Calling this
    // with 0 also removes the "quantity x" caption that ProcessaDigitacao leaves.
    Entrada.modo = modo;
    Entrada.negrito = modo != 0;
    Entrada.rotulo = std::string(kModosEntrada[modo >= 0 && modo < 5 ? modo : 0]) + ":";
    visor_.Atualiza();
}

// ---- Entry ----

bool TVendaTela::EntradaRecebeTecla() {
    if (Entrada.habilitado)
        return true;
    // A till waiting for its opening or closing takes no sale: the cashier
    // is told which, and where it is done (unless the supervisor's panel,
    // doing it, holds the entry).
    const std::int32_t status = Entrada.retidaPorPainel ? TStatusCaixa::Indefinido : estado_.Caixa.Status();
    // When a panel holds the entry, status was set to Indefinido, which matches neither case and
    // leads to the general refusal at the end.
    if (status == TStatusCaixa::FaltaAbertura)
        MensagemErro("Caixa sem abertura: abra o caixa (F9, Abertura) antes de vender");
    else if (status == TStatusCaixa::FaltaFechamento)
        MensagemErro("Caixa com fechamento pendente: feche o caixa (F9, Fechamento) antes de vender");
    else
        MensagemErro("Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo");
    return false;
}

void TVendaTela::EntradaConfirmada(const std::string& texto) {
    // An error or notice of an earlier moment gives way to what this entry
    // answers.
    if (MsgVermelha || StartsWith(MsgTexto, "NFe versão"))
        Mensagem("");
    // The text is stored before it is interpreted, so a refused entry is still in the field; the
    // paths that accept it clear it.
    Entrada.texto = texto;
    if (Entrada.modo == 0)
        ProcessaDigitacao(texto);
    // Mode 4 (order number) belongs to the orders; 1 to 3 are not dispatched.
}

bool TVendaTela::CodigoCadastrado(const std::string& codigo) {
    // Eighteen digits always fit in 64 bits, while nineteen nines would make std::stoll throw. The
    // lookup below fills a local product, so testing a code leaves ProdutoAtual alone.
    if (codigo.empty() || codigo.size() > 18 || codigo.find_first_not_of("0123456789") != std::string::npos)
        return false;
    TRetagProduto produto;
    return dm_.LocalizaProduto(Cupom().plu_id, std::stoll(codigo), produto).ok();
}

std::string TVendaTela::EntradaDaLeitura(const std::string& digitado, const std::string& codigo) {
    // The quantity forms belong to the product mode; in other modes the reading passes unchanged.
    // An empty result means the reading was refused and there is nothing to confirm.
    if (Entrada.modo != 0)
        return codigo;
    // The field may already hold the code itself, so its last occurrence is taken out to find what
    // was typed before it. "3*789" with code 789 leaves "3*", which becomes "789*3" below.
    std::string antes = digitado;
    if (const std::size_t p = codigo.empty() ? std::string::npos : antes.rfind(codigo); p != std::string::npos)
        antes.erase(p, codigo.size());
    antes = Trim(antes);
    if (antes.empty())
        return codigo;
    // A quantity is recognised by a single asterisk at either end. "3*4" has it in the middle, so
    // it falls through, and CodigoCadastrado then rejects it because it is not all digits.
    const std::size_t asterisco = antes.find('*');
    const bool soUm = asterisco != std::string::npos && antes.find('*', asterisco + 1) == std::string::npos;
    if (soUm && asterisco == 0)
        return codigo + antes;  // "*3"
    if (soUm && asterisco + 1 == antes.size())
        return codigo + "*" + antes.substr(0, asterisco);  // "3*"
    // Anything else typed right before the code may be the code's own first
    // keys, taken for typing because the scanner paused after them: the
    // code read alone would then be a shorter code, another product's. The
    // two together are rung when they are a code of the catalogue;
    // otherwise nothing is, and the code is to be read again.
    if (Trim(digitado) == antes + codigo && CodigoCadastrado(antes + codigo)) {
        // Text that was not directly before the code does not get here: "12 345" with code 345
        // leaves "12", and the joined "12345" differs from what the field held.
        GravaLog("Leitura unida ao que a precedeu: " + antes + " + " + codigo);
        return antes + codigo;
    }
    GravaLog("Leitura recusada após digitação: " + antes + " + " + codigo);
    // Text left in the field would precede the repeated reading and could have it refused as well.
    Entrada.texto.clear();
    MensagemErro("Leitura recusada: o código veio após o texto \"" + Abreviado(antes, 20) +
                 "\"; leia o código de novo");
    return {};
}

void TVendaTela::ProcessaDigitacao(const std::string& texto) {
    // The quantity kept from an earlier entry goes in and the resulting one comes back, so "3*"
    // now and the code later sell three. The result is a refusal, a quantity alone, or a code to
    // sell.
    const TEntradaVenda entrada = InterpretaEntrada(texto, Quantidade, Tela);
    if (!entrada.recusa.empty()) {
        // Nothing is rung up: the field keeps the text, selected, to be
        // corrected or replaced by the next code.
        ++Entrada.selecoes;
        MensagemErro(entrada.recusa);
        return;
    }
    Quantidade = entrada.quantidade;
    // With no code yet, the caption shows the waiting quantity and the field is freed for the
    // code. Quantidade holds it until RegistraItem uses it.
    if (!entrada.vende) {
        Entrada.rotulo = Quantidade.ToFixed(2, Tela) + " x";
        Entrada.texto.clear();
        visor_.Atualiza();
        return;
    }
    RegistraItem(entrada.codigo, entrada.acumula);
}

bool TVendaTela::ImpressoraComGaveta() const {
    const TPontoVenda* ponto = retaguarda_.PontoVenda.get();
    // A true result also guarantees that PontoVenda is not null; AbreVenda relies on this when it
    // reads PortaImpressora.
    return ponto && ponto->Impressora != "PDF" && estado_.Operador.Login.gaveta;
}

TDadosEstacao TVendaTela::DadosEstacao() const {
    TDadosEstacao estacao;
    // Without a point of sale loaded, the station number is 0.
    estacao.NumPdv = retaguarda_.PontoVenda ? retaguarda_.PontoVenda->NumPdv : 0;
    estacao.CupomInicial = retaguarda_.CupomInicial;
    estacao.DataMovimento = retaguarda_.DataMovimento;
    return estacao;
}

bool TVendaTela::AbreVenda() {
    GravaLog("ABRE VENDA");
    servicos_.Cursor(1);
    // The entry is closed while the printer and the database are asked, so EntradaRecebeTecla
    // refuses keys meanwhile. Each return below has to open it again, or the operator could type
    // nothing more.
    Entrada.habilitado = false;
    visor_.Atualiza();
    if (ImpressoraComGaveta()) {
        GravaLog("Verificando status da impressora [" + retaguarda_.PontoVenda->PortaImpressora + "]...");
        servicos_.Espera(200);
        const pdv::Status status = servicos_.StatusImpressora(true);
        GravaLog("StatusImpressora: " + status.text());
        // A warning is shown and the sale goes on; only a failed status stops it.
        if (!status.ok() || status.aviso())
            MensagemErro(status.text());
        if (!status.ok()) {
            Entrada.habilitado = true;
            visor_.Atualiza();
            return false;
        }
    }
    TSQLAbertura& abertura = estado_.Caixa.AberturaAtual;
    // The sale is recorded under the till's opening, so without one it is refused before the
    // database is called. MensagemErro also resets the cursor and refreshes the screen here.
    if (abertura.id_abertura.empty()) {
        Entrada.habilitado = true;
        MensagemErro("Sem abertura atual configurada!");
        return false;
    }
    servicos_.Cursor(0);
    TSQLCupom& cupom = Cupom();
    // A customer identified beforehand replaces the coupon's own values; otherwise those already
    // on the coupon are used.
    if (PessoaIdentificada.pessoa.id_pessoa > 0) {
        cupom.id_pessoa_fk = PessoaIdentificada.pessoa.id_pessoa;
        cupom.plu_id = PessoaIdentificada.pessoa.plu_id;
    }
    servicos_.Cursor(2);
    GravaLog("Chamando AbreVenda()...");
    const TDadosEstacao estacao = DadosEstacao();
    // These are copied because the call below also receives cupom: what it gets as customer and
    // plu_id then does not depend on what it does to the coupon.
    const std::int64_t idPessoa = cupom.id_pessoa_fk;
    const std::int64_t plu = cupom.plu_id;
    const pdv::Status aberta =
        dm_.AbreVenda(estacao, estado_.Operador.Login, cupom, emitente_.pessoa, abertura.id_abertura, idPessoa, plu);
    servicos_.Cursor(0);
    Entrada.habilitado = true;
    if (!aberta.ok()) {
        Falha(aberta.text());
        return false;
    }
    // The status changes only once the sale exists in the database, so a failed opening leaves the
    // till free and the next code tries again.
    DefineStatusCaixa(TStatusCaixa::EmVenda);
    cupom.data_abertura_fk = abertura.dthr_abert;
    cupom.id_abertura_fk = abertura.id_abertura;
    AtualizaContingencia();  // the uploads between sales may have sent some
    MostraNumeroCupom();
    return true;
}

void TVendaTela::RegistraItem(std::int64_t codigo, bool acumula) {
    // This is cleared before the lookup, so even a code that is not found withdraws it.
    estado_.Pagamento.FormaLiberada = 0;
    const pdv::Status achado = dm_.LocalizaProduto(Cupom().plu_id, codigo, ProdutoAtual);
    if (!achado.ok()) {
        // The entry starts afresh: the code leaves the field and a quantity
        // typed with it does not fall on the next item.
        Entrada.texto.clear();
        Quantidade = Money::FromInt(1);
        DefineModoEntrada(0);
        MensagemErro(ExplicaProdutoInativo(achado.text()));
        return;
    }
    // The product is looked up before the sale is opened, so a mistyped code does not open an
    // empty sale. If the opening fails, the typed code and quantity stay for another attempt.
    if (Status() == TStatusCaixa::CaixaLivre && !AbreVenda())
        return;
    // Once issuing has been attempted, the coupon takes no further items; the operator is sent
    // back to F8 to finish it.
    if (estado_.Pagamento.TentativasEmissao > 0) {
        Entrada.texto.clear();
        const std::string texto =
            Format("[%s] Emissão em andamento, pressione F8 (tentativas: %d)",
                   DateTime::Now().Format("hh:nn:ss").c_str(), estado_.Pagamento.TentativasEmissao);
        Falha(texto);
        return;
    }
    if (Status() != TStatusCaixa::EmVenda)
        return;
    const pdv::Status inserido = dm_.InsereItem(Cupom(), ProdutoAtual, Quantidade, acumula);
    if (!inserido.ok()) {
        Quantidade = Money::FromInt(1);
        Falha(inserido.text());
        return;
    }
    // Quantidade goes back to 1 only after this call and the next, because both show the quantity
    // just sold.
    AtualizaListaItens(ProdutoAtual.id_produto);
    visor_.MostraItemVenda(Cupom(), &ProdutoAtual, Quantidade, ProdutoAtual.preco_efetivo, Money());
    Entrada.texto.clear();
    DefineModoEntrada(0);
    Quantidade = Money::FromInt(1);
    visor_.Atualiza();
}

std::string TVendaTela::ExplicaProdutoInativo(const std::string& mensagem) {
    // The product number is cut out of the message: "Produto 123 não encontrado" gives 123. A
    // message of another form, or without a positive number, is returned as it came.
    std::string resultado = mensagem;
    if (mensagem.compare(0, 7, "Produto") != 0)
        return resultado;
    std::string resto = Trim(mensagem.substr(7));
    GravaLog(resto);
    resto = Trim(resto.substr(0, resto.find(' ')));
    GravaLog(resto);
    const std::int32_t id = StrToIntDef(resto, -1);
    if (id <= 0)
        return resultado;
    // Off line the back office cannot answer: asking would only cost the
    // operator the reachability waits at every mistyped code.
    if (servicos_.RetaguardaForaDeLinha()) {
        GravaLog("Retaguarda fora de linha: produto não consultado");
        return resultado + " *";
    }
    TRetagMercadorias mercadorias;
    servicos_.Cursor(1);
    const pdv::Status busca = servicos_.BuscaProduto(id, mercadorias);
    servicos_.Cursor(0);
    // The added asterisk means the back office could not be asked or did not answer properly. The
    // plain message at the end means it answered but returned no product.
    if (!busca.ok())
        return resultado + " *";
    if (mercadorias.produtos.Count() > 0) {
        const TRetagProduto& p = mercadorias.produtos[0];
        return Format("INATIVO: Código %d - %s", p.id_produto, p.prod_xprod.c_str());
    }
    return resultado;
}

// ---- Till status and sale life ----

void TVendaTela::DefineStatusCaixa(std::int32_t status) {
    // The stored status, its text and its colour change together here; setting the status in
    // estado_ alone would leave the screen showing the old one.
    estado_.Caixa.DefineStatus(status);
    StatusTexto = TStatusCaixa::TextoStatus(status);
    GravaLog(StatusTexto);
    StatusVermelho = status != TStatusCaixa::CaixaLivre && status != TStatusCaixa::EmVenda;
    visor_.MostraItemVenda(Cupom(), nullptr, Money(), Money(), Money());
    // These two statuses close the entry and name the pending operation in its caption. Any other
    // status brings back the product mode and opens the entry.
    if (status == TStatusCaixa::FaltaAbertura || status == TStatusCaixa::FaltaFechamento) {
        Entrada.rotulo = status == TStatusCaixa::FaltaAbertura ? "Abertura" : "Fechamento";
        Entrada.negrito = true;
        Entrada.habilitado = false;
    } else {
        DefineModoEntrada(0);
        Entrada.habilitado = true;
    }
    servicos_.Cursor(0);
    visor_.Atualiza();
}

bool TVendaTela::LembraImpressaoPendente() {
    // A coupon with a number is the current business and hides the reminder. The result says
    // whether the message was shown, so that callers do not overwrite it.
    if (Cupom().num_cupom > 0 || impressaoPendente_.empty())
        return false;
    MensagemErro(impressaoPendente_);
    return true;
}

void TVendaTela::VaiParaPagamento() {
    const TSQLCupom& cupom = Cupom();
    // Payment needs both a coupon number and a total above zero. Coupon 12 with a total of zero is
    // refused, and the message gives its number and value.
    if (cupom.num_cupom <= 0 || cupom.valor_cupom <= Money()) {
        // No sale to pay: the last one's pending print is what is to be done.
        if (LembraImpressaoPendente())
            return;
        MensagemErro(Format("Cupom %d com valor %s", cupom.num_cupom, cupom.valor_cupom.ToFixed(2, Tela).c_str()));
        return;
    }
    servicos_.Cursor(1);
    if (ImpressoraComGaveta()) {
        servicos_.DesativaImpressora();
        const pdv::Status status = servicos_.StatusImpressora(true);
        GravaLog("StatusImpressora: " + status.text());
        if (!status.ok() || status.aviso())
            MensagemErro(status.text());
        // Returning before the page changes leaves the operator on the sale, where payment can be
        // tried again.
        if (!status.ok())
            return;
    }
    servicos_.Cursor(0);
    visor_.MostraPagina(kPaginaPagto);
    pagamento_.IniciaPagamento(0);
}

void TVendaTela::PreparaNovaVenda(bool liberar, const std::string& mensagem) {
    // With liberar the till also becomes free and the emission attempts return to zero; without it
    // both stay as they are. The return for an opening that is not found comes before that
    // release.
    if (!visor_.PaginaVendaVisivel())
        visor_.MostraPagina(kPaginaVenda);
    PessoaIdentificada.Limpa();
    PessoaIdentificada.pessoa.id_pessoa = -1;
    // Emptied now so that the swap further down takes the notice over and leaves
    // estado_.Pagamento.ImpressaoPendente empty, which keeps it from being announced again at the
    // following sale.
    impressaoPendente_.clear();
    TSQLCupom& cupom = Cupom();
    // Coupon number 0 means that no sale is open; AbreVenda and IdentificaCupom are what open one.
    cupom.InicializaCupom(0, retaguarda_.PontoVenda ? retaguarda_.PontoVenda->NumPdv : 0, 0, 0, "");
    // A new sale has no lines: the load empties the list before its query,
    // so a failed query still leaves the right list; it is only logged.
    if (const pdv::Status itens = cupom.CarregaItens(dm_.Comandos); !itens.ok())
        GravaLog("CarregaItens() = " + itens.text());
    estado_.Venda.IdVoucherAtivo = 0;
    CodigoVoucher.clear();
    Entrada.texto.clear();
    // On a visible sale page this writes the item count on the message line, so it has to run
    // before the message is chosen below.
    AtualizaListaItens(0);
    DefineModoEntrada(0);
    Destinatario.clear();
    const TSQLAbertura& abertura = estado_.Caixa.AberturaAtual;
    if (!abertura.id_abertura.empty()) {
        std::string texto;
        // Reaching the limit is enough: with a limit of 500, exactly 500 in the till makes the
        // withdrawal pending. That notice goes before the caller's message, which goes before the
        // last SEFAZ answer; an answer of "#" counts as none.
        estado_.Caixa.SangriaPendente = dm_.DinheiroEmCaixa(abertura) >= emitente_.limite_sangria;
        if (estado_.Caixa.SangriaPendente)
            texto = "SANGRIA PENDENTE";
        else if (!mensagem.empty())
            texto = mensagem;
        else if (!Trim(UltimaRespostaSefaz).empty() && Trim(UltimaRespostaSefaz) != "#")
            texto = "NFe versão " + emitente_.versao_nfe.ToFixed(2, Tela) + ": " + UltimaRespostaSefaz;
        // The last sale is issued but its receipt did not print: said first,
        // with how to print it, so that nobody takes it for an open sale.
        // It stays at hand until the next sale opens or the receipt is
        // printed again (LembraImpressaoPendente).
        impressaoPendente_.swap(estado_.Pagamento.ImpressaoPendente);
        // Either error displaces the text chosen above, even "SANGRIA PENDENTE"; the
        // SangriaPendente flag still records it.
        if (!impressaoPendente_.empty())
            MensagemErro(impressaoPendente_);
        else if (retaguarda_.LoginNecessario())
            // The uploads stopped for a cashier's login: that is what the
            // till needs now, not "CAIXA LIVRE".
            MensagemErro(TClienteRetaguarda::kTextoLoginNecessario);
        else
            Mensagem(texto);
    } else {
        const std::string& nuvem = estado_.Caixa.AberturaNuvem.abertura.id_abertura;
        // It starts true so that having no cloud opening either leads to the plain "SEM ABERTURA"
        // message. Only an identifier that the local database lacks, or a lookup that throws,
        // sends the operator to the settings page.
        bool encontrada = true;
        if (!nuvem.empty()) {
            GravaLog("Abertura Nuvem = " + nuvem);
            try {
                encontrada = dm_.LocalizaAbertura(nuvem);
            } catch (const std::exception& e) {
                GravaLog(std::string("LocalizaAbertura(): ") + e.what());
                encontrada = false;
            }
        }
        if (!encontrada) {
            visor_.AdicionaLog(UpperCase(nuvem));
            visor_.ErroConfig("ABERTURA ATUAL NÃO ENCONTRADA!");
            visor_.MostraPagina(kPaginaConfig);
            return;
        }
        MensagemErro("SEM ABERTURA");
    }
    Quantidade = Money::FromInt(1);
    AtualizaContingencia();
    if (liberar) {
        estado_.Pagamento.TentativasEmissao = 0;
        DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    }
    visor_.Atualiza();
}

void TVendaTela::AtualizaContingencia() {
    // The notice is rebuilt from nothing at each call, so repeated calls do not pile texts up. The
    // parts are joined by two spaces: the login request first, then the coupons waiting to be
    // sent, then the fiscal pendencies.
    const std::int32_t n = dm_.ContaCuponsContingencia();
    if (n > 0)
        AvisoContingencia =
            Format("CONTINGÊNCIA OFF-LINE: %d %s aguardando envio à SEFAZ", n, n == 1 ? "cupom" : "cupons");
    else
        AvisoContingencia.clear();
    const std::string pendencias = AvisoPendenciasFiscais();
    if (!pendencias.empty())
        AvisoContingencia += (AvisoContingencia.empty() ? "" : "  ") + pendencias;
    if (retaguarda_.LoginNecessario())
        AvisoContingencia =
            kAvisoLoginNecessario + (AvisoContingencia.empty() ? std::string() : "  " + AvisoContingencia);
    visor_.Atualiza();
}

std::string TVendaTela::AvisoPendenciasFiscais() {
    // An empty result tells AtualizaContingencia that there is nothing to append.
    const std::int32_t n = dm_.ContaPendenciasFiscais();
    if (n <= 0)
        return {};
    return Format("PENDÊNCIA FISCAL: %d %s a regularizar na SEFAZ", n,
                  n == 1 ? "NFC-e autorizada" : "NFC-e autorizadas");
}

bool TVendaTela::VerificaPendencias(bool recuperar) {
    AtualizaContingencia();
    const TSQLAbertura& abertura = estado_.Caixa.AberturaAtual;
    if (abertura.id_abertura.empty()) {
        DefineStatusCaixa(TStatusCaixa::FaltaAbertura);
        return true;
    }
    // The opening is compared with the start of the movement day. A till opened at 22:00 the
    // evening before must be closed first; one opened at 08:00 on the day itself passes.
    if (abertura.dthr_abert < retaguarda_.DataMovimento.DatePart()) {
        DefineStatusCaixa(TStatusCaixa::FaltaFechamento);
        return true;
    }
    (void)recuperar;  // the start-up recovery runs before this check, by its owner
    // A sale in progress keeps its status; setting the till free here would let the next item open
    // another sale.
    if (Status() != TStatusCaixa::EmVenda)
        DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    return true;
}

void TVendaTela::IdentificaPessoa(const TRetagDadosPessoa& pessoa, const std::string& cpfCnpj) {
    TSQLCupom& cupom = Cupom();
    PessoaIdentificada.pessoa = pessoa;
    // An id of zero or less is a consumer without a registration: the document is kept as text
    // only and the numeric fields are cleared. Nothing is written to the database here;
    // IdentificaCupom does that.
    if (pessoa.id_pessoa <= 0) {
        cupom.id_pessoa_fk = 0;
        cupom.cpf_cnpj = 0;
        cupom.plu_id = 0;
        cupom.cpf_cnpj_texto = cpfCnpj;
        Destinatario = Trim("CONSUMIDOR " + cpfCnpj);
    } else {
        GravaLog("PLU = " + std::to_string(pessoa.plu_id));
        cupom.id_pessoa_fk = pessoa.id_pessoa;
        cupom.cpf_cnpj = pessoa.cpf_cnpj;
        cupom.plu_id = pessoa.plu_id;
        Destinatario = Format("%d: %s", pessoa.id_pessoa, pessoa.xnome.c_str());
        if (pessoa.plu_id > 0)
            Destinatario += " (PLU: " + pessoa.nome_plu + ")";
    }
    GravaLog("destinatario = " + Destinatario);
    visor_.Atualiza();
}

void TVendaTela::IdentificaCupom() {
    GravaLog("*** IdentificaCupom()");
    TSQLCupom& cupom = Cupom();
    const TSQLAbertura& abertura = estado_.Caixa.AberturaAtual;
    // The customer can be identified before the first item, in which case the sale is opened here
    // with no lines yet.
    if (cupom.num_cupom <= 0) {
        const TDadosEstacao estacao = DadosEstacao();
        const std::int64_t idPessoa = cupom.id_pessoa_fk;
        const std::int64_t plu = cupom.plu_id;
        const std::int64_t cpfCnpj = cupom.cpf_cnpj;
        const std::string texto = cupom.cpf_cnpj_texto;
        const pdv::Status aberta = dm_.AbreVenda(estacao, estado_.Operador.Login, cupom, emitente_.pessoa,
                                                 abertura.id_abertura, idPessoa, plu);
        GravaLog("AbreVenda() = " + aberta.text());
        if (!aberta.ok()) {
            Falha(aberta.text());
            return;
        }
        // AbreVenda was given the customer and plu_id but not the document, so the document is put
        // back from the copies taken before the call.
        cupom.cpf_cnpj = cpfCnpj;
        cupom.cpf_cnpj_texto = texto;
        DefineStatusCaixa(TStatusCaixa::EmVenda);
        cupom.data_abertura_fk = abertura.dthr_abert;
        cupom.id_abertura_fk = abertura.id_abertura;
    }
    if (PessoaIdentificada.pessoa.id_pessoa > 0)
        cupom.cpf_cnpj = PessoaIdentificada.pessoa.cpf_cnpj;
    Entrada.texto.clear();
    DefineModoEntrada(0);
    // The coupon is written even when it was just opened, because the document was set on it after
    // that call.
    const pdv::Status gravado = dm_.AtualizaCupom(&cupom, nullptr, '*', cupom.id_pessoa_fk, cupom.cpf_cnpj);
    GravaLog("AtualizaCupom() = " + gravado.text());
    if (!gravado.ok())
        MensagemErro(gravado.text());
}

void TVendaTela::MenuIdentificaCupom() {
    if (Status() == TStatusCaixa::FaltaAbertura || Status() == TStatusCaixa::FaltaFechamento) {
        MensagemErro(estado_.Caixa.StatusTexto());
        return;
    }
    // The page is shown first, then the optional callback receives the customer and document
    // already on the coupon.
    visor_.MostraPagina(kPaginaCadastro);
    if (AoIdentificarCliente)
        AoIdentificarCliente(Cupom().id_pessoa_fk, Cupom().cpf_cnpj_texto);
}

// ---- Item grid ----

void TVendaTela::AtualizaListaItens(std::int32_t idProdutoMarcar) {
    TSQLCupom& cupom = Cupom();
    const pdv::Status carga = cupom.CarregaItens(dm_.Comandos);
    if (!carga.ok()) {
        MensagemErro(carga.text());
        return;
    }
    // The rows are dropped only after a successful load, so a failed query leaves the previous
    // ones on the screen.
    Grade.clear();
    LinhaSelecionada = -1;
    for (const TSQLItem& item : cupom.itens) {
        // Columns 0 to 8 are mark, sequence, unit, product id, description, quantity, unit price,
        // discount and net total. LinhaClicada reads 3, 5, 6 and 7 back as text, so their places
        // and number format must match there.
        TLinhaGrade linha;
        linha[1] = std::to_string(item.sequencia_item);
        linha[2] = item.ucom;
        linha[3] = std::to_string(item.id_produto_fk);
        linha[4] = " " + item.prod_xprod;
        // A quantity of zero marks a cancelled item: it keeps its row, with "C" and dashes for the
        // amounts.
        if (item.quantidade.IsZero()) {
            linha[0] = "C";
            for (int c = 5; c <= 8; ++c)
                linha[c] = "-";
        } else {
            // Only the first matching row with a positive quantity is marked: with the product on
            // the second and fifth rows, the second gets the asterisk and LinhaSelecionada becomes
            // 1.
            if (LinhaSelecionada < 0 && item.id_produto_fk == idProdutoMarcar && item.quantidade > Money()) {
                linha[0] = "*";
                LinhaSelecionada = static_cast<int>(Grade.size());
            }
            linha[5] = item.quantidade.ToFixed(2, Tela);
            linha[6] = item.preco_unit.ToFixed(2, Tela);
            if (item.total_desc > Money())
                linha[7] = item.total_desc.ToFixed(2, Tela);
            // The discount is taken off here: a total of 10.00 with 1.50 off shows 8.50.
            linha[8] = (item.total_item - item.total_desc).ToFixed(2, Tela);
        }
        Grade.push_back(linha);
    }
    AlternarListaItens(false);
}

int TVendaTela::LarguraDescricao(int larguraGrade, const std::array<int, 9>& larguras,
                                 const std::array<bool, 9>& visiveis) {
    // The result can be negative when the other columns are too wide; LargurasGrade applies the
    // lower bound.
    int resto = larguraGrade - 20;
    for (int c = 0; c < 9; ++c)
        if (c != 4 && visiveis[c])
            resto -= larguras[c];
    return resto;
}

std::array<int, 9> TVendaTela::LargurasGrade(int larguraGrade, const std::array<int, 9>& larguras,
                                             const std::array<int, 9>& necessarias,
                                             const std::array<bool, 9>& visiveis) {
    std::array<int, 9> r = larguras;
    for (int c = 0; c < 9; ++c)
        if (c != 4 && visiveis[c])
            r[c] = std::max(larguras[c], necessarias[c]);
    // The description should keep a third of the grid. At 600 wide, with other columns of 450 that
    // need only 300, it would get 600 - 20 - 450 = 130, below 200; the others shrink to their
    // needs and it gets 280.
    if (LarguraDescricao(larguraGrade, r, visiveis) < larguraGrade / 3)
        for (int c = 0; c < 9; ++c)
            if (c != 4 && visiveis[c])
                r[c] = std::max(necessarias[c], 1);
    // The description keeps at least 20 even when the columns together then exceed the grid.
    r[4] = std::max(20, LarguraDescricao(larguraGrade, r, visiveis));
    return r;
}

void TVendaTela::AlternarListaItens(bool ligar) {
    if (!visor_.PaginaVendaVisivel())
        return;
    GravaLog(std::string("AlternarListaItens(") + (ligar ? "True" : "False") + ")");
    // An empty grid has nothing to select, so asking for the list then takes the other branch and
    // list mode stays off.
    if (ligar && !Grade.empty()) {
        Entrada.habilitado = false;
        ModoLista = true;
        // The asterisk points at the item just sold and goes away on entering the list.
        // LinhaSelecionada keeps its row, so LinhaEmVista starts from there.
        for (TLinhaGrade& linha : Grade)
            if (linha[0] == "*") {
                linha[0].clear();
                break;
            }
        LinhaStatus = "(ESC): Sair     (Delete): Cancelar Item     " + RotuloTeclaDesconto + ": Desconto no Item";
    } else {
        ModoLista = false;
        DescricaoProduto.clear();
        Entrada.habilitado = true;
        LinhaStatus = Format("Itens:%d  Quant:%s", static_cast<int>(Grade.size()), Quantidade.ToFixed(2, Tela).c_str());
    }
    Mensagem(LinhaStatus);
}

int TVendaTela::LinhaEmVista() const {
    // An empty grid gives -1. Outside list mode the last row is followed: with 12 rows, index 11.
    const int ultima = static_cast<int>(Grade.size()) - 1;
    if (ModoLista && LinhaSelecionada >= 0 && LinhaSelecionada <= ultima)
        return LinhaSelecionada;
    return ultima;
}

void TVendaTela::LinhaClicada(int linha) {
    if (!ModoLista || linha < 0 || linha >= static_cast<int>(Grade.size()))
        return;
    LinhaSelecionada = linha;
    const TLinhaGrade& g = Grade[linha];
    // The amounts come from the row's own text, so the display shows what this sale charged and
    // not the catalogue's present price. Text that cannot be read counts as zero.
    auto valor = [this](const std::string& texto) { return LeValorDigitado(texto, Tela).value_or(Money()); };
    const std::int64_t codigo = StrToInt64Def(g[3], 0);
    // If the product is not found the row stays selected, but the item display is not changed.
    if (!dm_.LocalizaProduto(Cupom().plu_id, codigo, ProdutoAtual).ok())
        return;
    DescricaoProduto = ProdutoAtual.prod_xprod;
    visor_.MostraItemVenda(Cupom(), &ProdutoAtual, valor(g[5]), valor(g[6]), valor(g[7]));
    visor_.Atualiza();
}

void TVendaTela::EnterNaLista() {
    if (!ModoLista)
        return;
    // The list is left first, which opens the entry again, and then the code is placed in it.
    // Nothing is sold yet: the code waits to be confirmed. ProdutoAtual is the product looked up
    // last, as LinhaClicada does for a clicked row.
    AlternarListaItens(false);
    Entrada.texto = std::to_string(ProdutoAtual.id_produto);
    visor_.Atualiza();
}

}  // namespace pdv
