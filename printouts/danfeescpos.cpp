/*
 * Turns a consumer receipt, a document event, a number-voiding result or free text into tagged
 * lines for an ESC/POS printer. The Imprimir methods activate the printer, let the Montar methods
 * collect lines through Add, and ImprimirMarkup joins and sends them. The document methods first
 * choose the document with DefinirDocumento, which keeps a pointer to it and filtered copies of
 * some parts. Activation must come before the first Montar call, because line widths are read from
 * the printer. Free texts of the document pass through S before tags are put around them, and Add
 * completes that replacement.
 */
#include "printouts/danfeescpos.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/nfew.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "printouts/textoslayout.h"

#include <algorithm>
#include <cmath>

namespace pdv {

namespace {

// Stands for a "<" of a document text until the line reaches the buffer.
constexpr char kMenorQue = '\x01';

// Short name for the replacement of "<", to be applied to the bare document text: applied after
// the tags are added, it would disable them as well.
std::string S(const std::string& texto) { return TextoSeguro(texto); }

std::string Valor(Money valor) { return FormatFloatBr(valor.ToDouble(), ",0.00"); }
std::string Valor(double valor) { return FormatFloatBr(valor, ",0.00"); }

// An amount with a literal sign in front ("-,0.00", "+,0.00").
std::string ValorComSinal(double valor, char sinal) {
    // The absolute value is formatted so that the given sign is the only one: -5 with '-' prints
    // "-5,00", not a double minus.
    return std::string(1, sinal) + FormatFloatBr(std::fabs(valor), ",0.00");
}

// The date, a blank and the time; the time left out at exactly midnight.
std::string DataHora(DateTime d) {
    if (d.IsZero())
        return {};
    const std::string hora = d.Format("hh:nn:ss");
    return d.Format("dd/mm/yyyy") + (hora == "00:00:00" ? "" : " " + hora);
}

// The lines as one text, a line feed after each.
std::string Texto(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const std::string& l : linhas)
        texto += l + "\n";
    return texto;
}

// Line breaks inside document texts arrive as ";" after TextoDoXml, and this makes them lines
// again before the text is broken to the paper's width.
std::string PontoEVirgulaEmLinhas(const std::string& texto) { return ReplaceAll(texto, ";", "\n"); }

}  // namespace

// Replaces each "<" by a one-byte marker, so the text does not grow before it is measured, broken
// and padded. "A<B" keeps its three bytes here and gets the long escaped form only in Add.
std::string TextoSeguro(const std::string& texto) {
    std::string result;
    result.reserve(texto.size());
    for (char c : texto) {
        // A marker byte already in the text is dropped, as Add would otherwise print it as a "<"
        // the document never had.
        if (c == kMenorQue)
            continue;
        result += c == '<' ? kMenorQue : c;
    }
    return result;
}

// ---- printer ----

int TVIRiNFeDANFeESCPOS::ColunasTexto() const {
    // Reads the printer without checking it, so AtivarPosPrinter, which throws when there is none,
    // must have run. The width has to match the font chosen by TagCondensado, and both follow
    // SuportaCondensado.
    return SuportaCondensado ? posPrinter_->GetColunasFonteCondensada() : posPrinter_->ColunasFonteNormal;
}

std::string TVIRiNFeDANFeESCPOS::TagCondensado() const { return SuportaCondensado ? "<c>" : ""; }

// Page mode, used for side-by-side layouts, needs condensed print, at least 48 columns and a
// printer that does not list "<mp>" among its unsupported tags. Otherwise the callers print the
// same content one block below the other.
bool TVIRiNFeDANFeESCPOS::PodeUsarModoPagina() const {
    if (!SuportaCondensado || posPrinter_->GetColunas() < 48)
        return false;
    const std::vector<std::string>& naoSuportadas = posPrinter_->GetTagsNaoSuportadas();
    return std::find(naoSuportadas.begin(), naoSuportadas.end(), "<mp>") == naoSuportadas.end();
}

void TVIRiNFeDANFeESCPOS::AtivarPosPrinter() {
    if (!posPrinter_)
        throw EVIRiNFeException("Componente PosPrinter não associado");
    posPrinter_->Ativar();
}

// The last step before the line is stored: the markers left by S become a literal "<" wrapped in
// tags that switch tag reading off. Tags written by the Montar methods hold no marker and pass
// untouched.
void TVIRiNFeDANFeESCPOS::Add(const std::string& linha) {
    linhas_.push_back(ReplaceAll(linha, std::string(1, kMenorQue), "<ignorar_tags><</ignorar_tags>"));
}

void TVIRiNFeDANFeESCPOS::ImprimirMarkup(int copias, bool pulaLinha) {
    // The receipt's lines joined once, into a text whose memory is kept
    // from one receipt to the next.
    std::size_t tamanho = 0;
    // One extra byte for each line covers the line feeds, so the joined text fits the reserved
    // room without growing: three lines of 10 bytes reserve 33 and use 32.
    for (const std::string& l : linhas_)
        tamanho += l.size() + 1;
    std::string& texto = texto_;
    texto.clear();
    texto.reserve(tamanho);
    for (std::size_t i = 0; i < linhas_.size(); ++i) {
        // The line feed goes between lines and not after the last, so the receipt ends exactly
        // with its closing tag.
        if (i > 0)
            texto += '\n';
        texto += linhas_[i];
    }
    // Whatever an earlier failure left behind is not part of this receipt.
    posPrinter_->Buffer.Clear();
    try {
        posPrinter_->Imprimir(texto, pulaLinha, true, true, copias);
    } catch (...) {
        // A failed receipt must not stay in the buffer, where it could come out with a later
        // print. The error still reaches the caller.
        posPrinter_->Buffer.Clear();
        throw;
    }
}

std::string TVIRiNFeDANFeESCPOS::GetTextoQRCode() const {
    const TNFe& nfe = Nota();
    // The QR code text stored in the document wins, so a reprint carries the same code. Only
    // without it is the text built from the document, and only then is the fiscal component
    // needed.
    if (!Trim(nfe.infNFeSupl.qrCode).empty())
        return nfe.infNFeSupl.qrCode;
    if (!VIRiNFe())
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    // A foreign identification takes precedence over CNPJ or CPF, as in MontarConsumidor.
    const std::string destinatario = !nfe.dest.idEstrangeiro.empty() ? nfe.dest.idEstrangeiro : nfe.dest.CNPJCPF;
    return VIRiNFe()->MontaURLQRCode(nfe.ide.cUF, nfe.ide.tpAmb, OnlyNumber(nfe.infNFe.ID), destinatario, nfe.ide.dEmi,
                                     nfe.total.ICMSTot.vNF, nfe.total.ICMSTot.vICMS, nfe.Signature.DigestValue,
                                     nfe.infNFe.Versao);
}

// ---- the document as its XML carries it ----

std::string TVIRiNFeDANFeESCPOS::TextoDoXml(const std::string& texto) const {
    if (texto.empty() || !VIRiNFe())
        return texto;
    // The texts the XML writer filters print as the XML holds them (accents
    // and runs of blanks taken out as the fiscal component's settings say,
    // line breaks as ";"), so the receipt printed at the sale and the one
    // printed again from the stored XML read the same. A text the filter
    // leaves as it is (the usual one, and every text read from an XML) is
    // taken as it stands.
    const TGeralConf& geral = VIRiNFe()->Configuracoes().Geral();
    const auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    // front and back may be read here because an empty text has already returned. A blank or
    // control character at either end is enough to need the filter.
    bool muda = branco(texto.front()) || branco(texto.back());
    for (std::size_t i = 0; !muda && i < texto.size(); ++i) {
        const char c = texto[i];
        // Line breaks always need the filter; bytes from 0x80 up only when accents are to be
        // removed, and two blanks in a row only when runs of blanks are. "RUA  A" with
        // RetirarEspacos set stops the loop at its first blank, while "RUA A" runs through and is
        // returned as it stands.
        muda = c == '\n' || c == '\r' || (geral.RetirarAcentos && static_cast<unsigned char>(c) >= 0x80) ||
               (geral.RetirarEspacos && c == ' ' && i + 1 < texto.size() && texto[i + 1] == ' ');
    }
    if (!muda)
        return texto;
    return pcnAuxiliar::FiltrarTexto(geral.RetirarEspacos, texto, geral.RetirarAcentos, true, ";");
}

void TVIRiNFeDANFeESCPOS::DefinirDocumento(const TNFe* nfe) {
    // Only the pointer is kept, so the document must stay alive until the receipt is printed. A
    // null document changes nothing but the pointer: the copies below keep what they held, so no
    // method that uses them may be called then.
    nfe_ = nfe;
    if (!nfe)
        return;
    // The parts whose texts print as the XML carries them; the items' texts
    // and the recipient's name are taken as they print.
    emit_ = nfe->emit;
    // Copies are filtered instead of the document itself, which the caller passed as const and
    // which must stay as it is.
    dest_ = nfe->dest;
    infAdic_ = nfe->infAdic;
    for (std::string* t : {&emit_.xNome, &emit_.xFant})
        *t = TextoDoXml(*t);
    // The casts give both addresses one common type, so a single loop can filter the same five
    // fields of issuer and recipient. State, postal code and phone are not filtered.
    for (TEnderecoNFe* e : {static_cast<TEnderecoNFe*>(&emit_.enderEmit), static_cast<TEnderecoNFe*>(&dest_.enderDest)})
        for (std::string* t : {&e->xLgr, &e->nro, &e->xCpl, &e->xBairro, &e->xMun})
            *t = TextoDoXml(*t);
    infAdic_.infAdFisco = TextoDoXml(infAdic_.infAdFisco);
    infAdic_.infCpl = TextoDoXml(infAdic_.infCpl);
    for (int i = 0; i < infAdic_.obsCont.Count(); ++i) {
        infAdic_.obsCont[i].xCampo = TextoDoXml(infAdic_.obsCont[i].xCampo);
        infAdic_.obsCont[i].xTexto = TextoDoXml(infAdic_.obsCont[i].xTexto);
    }
}

// ---- DANFC-e ----

void TVIRiNFeDANFeESCPOS::ImprimirDANFE(const TNFe* nfe) {
    // A cancelled document gets the event receipt instead, which also needs an event in the fiscal
    // component and throws without one.
    if (DocumentoCancelado) {
        ImprimirDANFECancelado(nfe);
        return;
    }
    AtivarPosPrinter();
    MontarDANFCe(nfe, false);
}

void TVIRiNFeDANFeESCPOS::ImprimirDANFEResumido(const TNFe* nfe) {
    AtivarPosPrinter();
    // The setting is put back on both ways out, normal and by exception, so a short receipt does
    // not leave the next full one without its items.
    const bool imprimeItens = ImprimeItens;
    ImprimeItens = false;
    try {
        MontarDANFCe(nfe, true);
    } catch (...) {
        ImprimeItens = imprimeItens;
        throw;
    }
    ImprimeItens = imprimeItens;
}

void TVIRiNFeDANFeESCPOS::MontarDANFCe(const TNFe* nfe, bool resumido) {
    // Lines left by an earlier receipt, even one that failed halfway, are dropped before anything
    // is added.
    linhas_.clear();
    if (nfe) {
        DefinirDocumento(nfe);
    } else {
        // Without a document the first one loaded in the fiscal component is printed, so both the
        // component and a loaded document are required on this path.
        if (!VIRiNFe())
            throw EVIRiNFeException("Componente VIRiNFe não atribuído");
        if (VIRiNFe()->NotasFiscais().Count() == 0)
            throw EVIRiNFeException("XML da NFe não informado, obrigatório para o modelo ESCPOS");
        DefinirDocumento(&VIRiNFe()->NotasFiscais()[0].NFe());
    }
    MontarCabecalho();
    MontarTitulo();
    if (!resumido)
        MontarItens();
    MontarTotais();
    MontarPagamentos();
    MontarChaveAcesso();
    // Fetched before the layout is chosen because both layouts print it and the page-mode one
    // needs its height. A failure here stops the receipt before anything has been sent.
    const std::string qrCode = S(GetTextoQRCode());

    if (PodeUsarModoPagina() && ImprimeQRCodeLateral) {
        Add(" ");
        // The texts are built for half the width, and the '\0' tells MontarMensagemFiscal to do
        // the same. The first line feed leaves a blank line on top.
        const std::string t = "\n" + MontarConsumidor(true) + MontarIdentificacao(true) +
                              MontarInformacoesAdicionais(true) + MontarMensagemFiscal('\0');
        // When the text ends in a line feed, Split leaves an empty last element; removing it keeps
        // the height calculation from counting a line that prints nothing.
        std::vector<std::string> linhas = Split(t, '\n');
        if (!linhas.empty() && linhas.back().empty())
            linhas.pop_back();
        const int hQR = TVIRiPosPrinter::CalcularAlturaQRCode(qrCode);
        const int hTxt = posPrinter_->CalcularAlturaTexto(static_cast<int>(linhas.size()));
        // Both regions share the height of the taller part, so neither the code nor the text is
        // cut.
        const int altura = std::max(hQR, hTxt);
        // Moves the code towards the middle of the left region. A height of 300 gives (270 - 150)
        // / 2 = 60, and the remaining width is 270 - 60 = 210; from 540 up the margin is 0.
        const int esquerda = std::max(270 - hQR / 2, 0) / 2;
        // This line opens page mode and the next one closes it after the text region, so nothing
        // may be added between the two.
        Add("<mp>" + posPrinter_->ConfigurarRegiaoModoPagina(esquerda, 0, altura, 270 - esquerda) +
            MontarQRCode(qrCode, false));
        Add(posPrinter_->ConfigurarRegiaoModoPagina(270, 0, altura, 325) + Texto(linhas) + "</mp>");
    } else {
        Add(MontarConsumidor(false));
        Add(MontarIdentificacao(false));
        // Blocks that come back blank are not added, since even an empty line takes a line on
        // paper.
        const std::string adicionais = MontarInformacoesAdicionais(false);
        if (!Trim(adicionais).empty())
            Add(adicionais);
        const std::string mensagem = MontarMensagemFiscal(' ');
        if (!Trim(mensagem).empty())
            Add(mensagem);
        Add(MontarQRCode(qrCode, false));
    }
    MontarObsContribuinte();
    MontarTributos();
    MontarRodape();
    ImprimirMarkup(NumCopias());
}

void TVIRiNFeDANFeESCPOS::MontarCabecalho() {
    const TEmit& emit = emit_;
    const TEnderecoNFe& end = emit.enderEmit;
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    // A valid bitmap file is printed from its path; anything else falls to the logo tag, which
    // needs no file.
    const std::string logo = TVIRiPosPrinter::ArquivoBMPValido(Logo) ? "<bmp>" + Logo + "</bmp>" : "</lf></logo>";

    if (PodeUsarModoPagina() && ImprimeLogoLateral) {
        // The right region holds about half of the line, so its texts are broken at half the
        // columns: 56 columns give 28.
        const int h = w / 2;
        std::string e = c;
        if (ImprimeNomeFantasia && !Trim(emit.xFant).empty())
            e += QuebraLinhas("<n>" + S(emit.xFant) + " </n>", h);
        e += QuebraLinhas("<n>" + S(emit.xNome) + "</n>" + " CNPJ:" + FormatarCNPJ(emit.CNPJCPF) +
                              " IE:" + FormatarIE(emit.IE, end.UF),
                          h) +
             "\n";
        // The address is put together piece by piece so that a missing number, complement or
        // district leaves no stray comma or double blank in the narrow region.
        std::string endereco = Trim(end.xLgr);
        if (!Trim(end.nro).empty())
            endereco += ", " + Trim(end.nro);
        endereco += " ";
        if (!Trim(end.xCpl).empty())
            endereco += Trim(end.xCpl) + " ";
        if (!Trim(end.xBairro).empty())
            endereco += Trim(end.xBairro) + " ";
        endereco += Trim(end.xMun) + "-" + Trim(end.UF) + " ";
        if (!Trim(end.fone).empty())
            endereco += "<n>" + FormatarFone(end.fone) + "</n>";
        e += QuebraLinhas(S(Trim(endereco)), h);
        // The text has one line more than it has line feeds: five feeds make six lines. The height
        // follows from this, but is at least 250 to leave room for the logo.
        const int linhas = static_cast<int>(std::count(e.begin(), e.end(), '\n')) + 1;
        const int altura = std::max(posPrinter_->CalcularAlturaTexto(linhas), 250);
        // The printer is reset before page mode is opened. Logo and text then fill two regions
        // starting at 0 and 270, and the last line of the three closes page mode.
        Add("</zera><mp>" + posPrinter_->ConfigurarRegiaoModoPagina(0, 0, altura, 270));
        Add(logo);
        Add(posPrinter_->ConfigurarRegiaoModoPagina(270, 0, altura, 325) + e + "</mp>");
        return;
    }

    // The reset comes first, so the receipt does not inherit font or alignment from an earlier
    // print. The other document texts rely on this header being the first thing added.
    Add("</zera></ce>" + logo);
    if (ImprimeNomeFantasia && !Trim(emit.xFant).empty())
        Add("</ce>" + c + "<n>" + QuebraLinhas(S(emit.xFant), w) + "</n>");
    Add("</ce>" + c + QuebraLinhas("CNPJ: " + FormatarCNPJ(emit.CNPJCPF) + " <n>" + S(emit.xNome) + "</n>", w));
    const std::string endereco = Trim(end.xLgr) + ", " + Trim(end.nro) + " " + Trim(end.xCpl) + " " +
                                 Trim(end.xBairro) + " " + Trim(end.xMun) + "-" + Trim(end.UF) + " " +
                                 FormatarCEP(end.CEP);
    Add(c + QuebraLinhas(S(endereco), w));
    // Without a phone the state registration stands alone; otherwise both share one text that may
    // be broken over lines.
    if (Trim(end.fone).empty())
        Add("</ce></fn>" + c + "I.E.: " + FormatarIE(emit.IE, end.UF));
    else
        Add("</ce></fn>" + c +
            QuebraLinhas("Fone:<n>" + FormatarFone(end.fone) + "</n> I.E.:" + FormatarIE(emit.IE, end.UF), w));
}

void TVIRiNFeDANFeESCPOS::MontarTitulo() {
    Add("</ce>" + TagCondensado() + "<n>" +
        QuebraLinhas("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", ColunasTexto()) + "</n>");
    // The title repeats the test-environment or contingency notice, with "=" around the pending
    // text. In normal, authorised use the text is blank and nothing is added.
    const std::string mensagem = MontarMensagemFiscal('=');
    if (!Trim(mensagem).empty())
        Add(mensagem);
}

void TVIRiNFeDANFeESCPOS::MontarItens() {
    if (!ImprimeItens)
        return;
    const TNFe& nfe = Nota();
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    // The column heads on one line where they fit, else on two, as the
    // items' own two lines.
    if (LarguraTexto("# Código Descrição Qtde Un Valor unit. Valor total") <= w) {
        // PadSpace spreads the parts between the "|" marks over the whole width, so the heads
        // reach both edges of the line.
        Add("</ae>" + c + PadSpace("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", w));
    } else {
        Add("</ae>" + c + "# Código Descrição");
        Add("</ae>" + c + PadSpace("Qtde|Un|Valor unit.|Valor total", w));
    }
    for (int i = 0; i < nfe.det.Count(); ++i) {
        const TDetCollectionItem& det = nfe.det[i];
        const TProd& prod = det.prod;
        // Three digits with leading zeros, so item 7 prints as "007" and the codes after it line
        // up.
        const std::string n = IntToStrZero(prod.nItem, 3);
        const std::string codigo = S(TextoCodigoProduto(prod.cEAN, prod.cProd));
        const std::string descricao = S(TextoDescricaoProduto(nfe, i));
        const std::string q = FormatarQuantidade(prod.qCom.ToDouble(), false);
        // DefinirDocumento leaves the items alone, so the unit is filtered here, before blanks are
        // trimmed and "<" is replaced.
        const std::string u = S(Trim(TextoDoXml(prod.uCom)));
        const std::string vu = FormatarValorUnitario(prod.vUnCom);
        const std::string vt = Valor(prod.vProd);

        if (ImprimeEmUmaLinha()) {
            const std::string antes = n + " " + codigo + " ";
            const std::string depois = " " + q + " " + u + " X " + vu + " " + vt;
            // What the number, code and amounts leave for the name: with 8 columns before and 17
            // after, a width of 56 leaves 31. When they already fill the line the room is 0 and
            // not negative.
            const int espaco = std::max(w - LarguraTexto(antes + depois), 0);
            // The words of the name that fit beside its code; the rest of it
            // (and the product's note) under it, broken between words.
            std::size_t fim = descricao.find('\n');
            // A line feed in the description separates the name from the product's note, so only
            // the part before it competes for the room. Without one, fim is npos and the whole
            // text is the name.
            const std::string primeira = descricao.substr(0, fim);
            if (LarguraTexto(primeira) > espaco) {
                // The name is broken only to learn where the first break falls. In "CAFE TORRADO
                // 500G" with room for 13 the break replaces the blank at position 12, so "CAFE
                // TORRADO" stays beside the code and "500G" goes below.
                const std::string quebrada = QuebraLinhas(primeira, espaco);
                fim = quebrada.find('\n');
                // The break counts only if it stands where the name has a blank. Anything else
                // means a word was split or no break was found, and the whole name then goes
                // below.
                if (fim == std::string::npos || fim >= primeira.size() || primeira[fim] != ' ')
                    fim = 0;  // not even its first word fits
            }
            // Trimming takes away the blank or line feed at the break, so the lower lines start
            // with a letter. A name that fits and has no note leaves nothing over.
            const std::string resto = fim == std::string::npos ? std::string() : Trim(descricao.substr(fim));
            std::string linha = antes + PadRight(descricao.substr(0, std::min(fim, descricao.size())), espaco) + depois;
            if (!resto.empty()) {
                // Under the name, or close to the edge where that leaves too little room.
                const int largura = LarguraTexto(antes) <= w / 2 ? LarguraTexto(antes) : 4;
                // The indent includes its line feed, so it both starts the first lower line and
                // replaces every later break. A prefix of 8 columns out of 56 gives an indent of 8
                // and lines of 48; one of 30 passes half the width and the indent falls to 4.
                const std::string recuo = "\n" + std::string(static_cast<std::size_t>(largura), ' ');
                linha += recuo + ReplaceAll(QuebraLinhas(resto, w - largura), "\n", recuo);
            }
            Add("</ae>" + c + linha);
        } else {
            Add("</ae>" + c + QuebraLinhas(n + " " + codigo + " " + descricao, w));
            // Narrow paper spreads the three parts freely. From 48 columns on, fixed fields of 15,
            // 6 and 13 take 38 columns with their separators, so quantity, unit and price line up
            // from item to item and the total stays at the right edge.
            const std::string segunda =
                w < 48 ? PadSpace(q + "|" + u + " X " + vu + "|" + vt, w)
                       : PadSpace(PadRight(q, 15) + " " + PadRight(u, 6) + " X " + PadRight(vu, 13) + "|" + vt, w);
            Add("</ae>" + c + segunda);
        }

        if (ImprimeDescAcrescItem) {
            const double acrescimos = (prod.vOutro + prod.vSeg).ToDouble();
            const double frete = prod.vFrete.ToDouble();
            // The net value is printed once, on the last of the adjustment lines that apply. With
            // a discount of 5, freight of 3 and no other additions, the discount line has no net
            // value and the freight line carries it.
            const std::string liquido = Valor(ValorLiquidoItem(nfe, i));
            const double desconto = ValorDescontoItem(nfe, i);
            if (desconto > 0)
                Add("</ae>" + c +
                    PadSpace("Desconto " + PadLeft(ValorComSinal(desconto, '-'), 15) +
                                 (acrescimos <= 0 && frete <= 0 ? "|" + liquido : std::string()),
                             w));
            if (frete > 0)
                Add("</ae>" + c +
                    PadSpace("Frete " + PadLeft(ValorComSinal(frete, '+'), 15) +
                                 (acrescimos <= 0 ? "|" + liquido : std::string()),
                             w));
            if (acrescimos > 0)
                Add("</ae>" + c +
                    PadSpace("Acréscimo " + PadLeft(ValorComSinal(acrescimos, '+'), 15) + "|" + liquido, w));
        }
        // Only when the note is printed apart from the description; like the unit, it is filtered
        // here because the items have no filtered copy.
        if (ExibeInforAdicProduto == infSeparadamente && !Trim(det.infAdProd).empty())
            Add(c + S(TextoDoXml(det.infAdProd)));
    }
}

void TVIRiNFeDANFeESCPOS::MontarTotais() {
    const TNFe& nfe = Nota();
    const TICMSTot& tot = nfe.total.ICMSTot;
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    // Expanded letters take two columns each, so the emphasised line is laid out at half the
    // width: 48 columns leave 24. Below 46 columns the line stays in the common size and uses the
    // full width.
    const bool expandir = w >= 46;
    const std::string e1 = expandir ? "<e>" : "";
    const std::string e2 = expandir ? "</e>" : "";
    const int divisor = expandir ? 2 : 1;
    const std::string sufixo = ImprimeDescAcrescItem ? " total" : "";
    // True when the document's total carries a discount or any addition. It decides which line is
    // emphasised: the payable amount at the end, or the total itself when there is nothing between
    // them.
    const bool ambos = tot.vDesc.ToDouble() > 0 || (tot.vFrete + tot.vOutro + tot.vSeg).ToDouble() > 0;

    Add(c + PadSpace("Qtde. total de itens|" + IntToStrZero(nfe.det.Count(), 3), w));
    // Services are added to products, as the items listed may include both.
    const std::string bruto = Valor(tot.vProd + nfe.total.ISSQNtot.vServ);
    if (ambos)
        Add(c + PadSpace("Valor total R$|" + bruto, w));
    else
        Add("</ae>" + c + e1 + PadSpace("Valor total R$|" + bruto, w / divisor) + e2);
    const double desconto = ValorDescontoTotal(nfe);
    if (desconto > 0)
        Add(c + PadSpace("Desconto" + sufixo + "|" + ValorComSinal(desconto, '-'), w));
    const double acrescimos = (tot.vOutro + tot.vSeg).ToDouble();
    if (acrescimos > 0)
        Add(c + PadSpace("Acréscimo" + sufixo + "|" + ValorComSinal(acrescimos, '+'), w));
    if (tot.vFrete.ToDouble() > 0)
        Add(c + PadSpace("Frete" + sufixo + "|" + ValorComSinal(tot.vFrete.ToDouble(), '+'), w));
    if (ambos)
        Add("</ae>" + c + e1 + PadSpace("Valor a Pagar R$|" + Valor(tot.vNF), w / divisor) + e2);
}

void TVIRiNFeDANFeESCPOS::MontarPagamentos() {
    const TNFe& nfe = Nota();
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    Add(c + PadSpace("FORMA DE PAGAMENTO | VALOR PAGO R$", w));
    for (int i = 0; i < nfe.pag.Count(); ++i) {
        // A copy, so the payment's description can be filtered without touching the document.
        TpagCollectionItem pagamento = nfe.pag[i];
        pagamento.xPag = TextoDoXml(pagamento.xPag);
        Add(c + PadSpace(S(TextoFormaPagamento(pagamento)) + "|" + Valor(pagamento.vPag), w));
    }
    // The change recorded in the document wins; the print-out's own value is used only when the
    // document has none.
    const Money troco = nfe.pag.vTroco.ToDouble() > 0 ? nfe.pag.vTroco : ValorTroco;
    if (troco.ToDouble() > 0)
        Add(c + PadSpace("Troco R$|" + Valor(troco), w));
}

void TVIRiNFeDANFeESCPOS::MontarChaveAcesso() {
    const TNFe& nfe = Nota();
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    Add("</ce>" + c + "<n>Consulte pela Chave de Acesso em</n>");
    // The address stored in the document is preferred, and the fiscal component is needed only
    // when it is empty.
    std::string url = nfe.infNFeSupl.urlChave;
    if (url.empty()) {
        if (!VIRiNFe())
            throw EVIRiNFeException("Componente VIRiNFe não atribuído");
        url = VIRiNFe()->ObterURLConsultaNFCe(nfe.ide.cUF, nfe.ide.tpAmb, nfe.infNFe.Versao);
    }
    Add("</ce>" + c + QuebraLinhas(S(url), w));
    // A normally issued document that was not sent prints this notice in place of its key.
    // Contingency documents keep their key, as they are expected to be sent later.
    if (nfe.ide.tpEmis == teNormal && NaoEnviada(nfe))
        Add("</ce>" + c + "<n>" + QuebraLinhas("NFC-E NÃO ENVIADA PARA SEFAZ", w) + "</n>");
    else
        Add("</ce>" + c + QuebraLinhas(FormatarChaveEmBlocos(OnlyNumber(nfe.infNFe.ID)), w));
}

std::string TVIRiNFeDANFeESCPOS::MontarConsumidor(bool lateral) const {
    const TDest& dest = dest_;
    const int w = lateral ? ColunasTexto() / 2 : ColunasTexto();
    const std::string c = TagCondensado();
    // Without any identification the block ends here, so a name or address without a document
    // number is not printed.
    if (dest.idEstrangeiro.empty() && dest.CNPJCPF.empty())
        return c + "CONSUMIDOR NÃO IDENTIFICADO\n";
    std::string legenda;
    if (!dest.idEstrangeiro.empty())
        legenda = "CONSUMIDOR - Id. Estrangeiro " + S(dest.idEstrangeiro);
    else if (Trim(dest.CNPJCPF).size() < 12)
        legenda = "CONSUMIDOR - CPF " + FormatarCPF(dest.CNPJCPF);
    else
        legenda = "CONSUMIDOR - CNPJ " + FormatarCNPJ(dest.CNPJCPF);
    std::vector<std::string> linhas;
    linhas.push_back("</ce>" + c + "<n>" + QuebraLinhas(legenda, w) + "</n> ");
    // The name has no filtered copy either, so it is filtered at this point.
    linhas.push_back(QuebraLinhas(S(Trim(TextoDoXml(std::string(XNomeDestDoXml(Nota()))))), w));
    const TEnderecoNFe& end = dest.enderDest;
    // The street number is left out when there is no street. The outer Trim reduces an address
    // with all parts blank to an empty text, which adds no line.
    const std::string endereco =
        Trim(Trim(end.xLgr) + " " + (Trim(end.xLgr).empty() ? "" : Trim(end.nro)) + " " + Trim(end.xCpl) + " " +
             Trim(end.xBairro) + " " + Trim(end.xMun) + " " + Trim(end.UF));
    if (!endereco.empty())
        linhas.push_back(c + QuebraLinhas(S(endereco), w));
    return Texto(linhas);
}

std::string TVIRiNFeDANFeESCPOS::MontarIdentificacao(bool lateral) const {
    const TNFe& nfe = Nota();
    const int w = lateral ? ColunasTexto() / 2 : ColunasTexto();
    const std::string c = TagCondensado();
    // Each "|" marks a place where the narrow layout starts a new line and the full-width one just
    // leaves a blank.
    const auto separar = [&](const std::string& linha) {
        return QuebraLinhas(ReplaceAll(linha, "|", lateral ? "\n" : " "), w) + "\n";
    };
    const std::string numero = FormatarNumeroDocumento ? IntToStrZero(nfe.ide.nNF, 9) : std::to_string(nfe.ide.nNF);
    const std::string protocolo = Trim(nfe.procNFe.nProt);
    std::string linha1 =
        "NFC-e nº " + numero + " Série " + IntToStrZero(nfe.ide.serie, 3) + "|" + DataHora(nfe.ide.dEmi) + "</n>";
    // As long as there is no protocol, the receipt says whose copy it is.
    if (protocolo.empty())
        linha1 += ViaDoConsumidor ? "|Via Consumidor" : "|Via Empresa";
    std::string result = "</ce>" + c + "<n>" + separar(linha1);
    // Only an offline document still waiting for its protocol leaves this block out; once it has
    // one, the block prints as for the others.
    if (nfe.ide.tpEmis != teOffLine || !protocolo.empty()) {
        result += separar(c + "<n>Protocolo de Autorização:</n>|" + S(protocolo));
        if (!nfe.procNFe.dhRecbto.IsZero())
            result += separar(c + "<n>Data de Autorização</n>|" + DataHora(nfe.procNFe.dhRecbto));
    }
    return result + "</fn>";
}

std::string TVIRiNFeDANFeESCPOS::MontarInformacoesAdicionais(bool lateral) const {
    const TNFe& nfe = Nota();
    const int w = lateral ? ColunasTexto() / 2 : ColunasTexto();
    const std::string c = TagCondensado();
    std::vector<std::string> linhas;
    const std::string fisco = Trim(infAdic_.infAdFisco);
    if (!fisco.empty())
        linhas.push_back(c + QuebraLinhas(S(PontoEVirgulaEmLinhas(fisco)), w));
    const std::string mensagem = Trim(nfe.procNFe.xMsg);
    // The message from the authority prints under the issuer's fiscal text. Either may be missing,
    // and with both missing the result is empty.
    if (!mensagem.empty())
        linhas.push_back(c + QuebraLinhas(S(mensagem), w));
    return Texto(linhas);
}

std::string TVIRiNFeDANFeESCPOS::MontarMensagemFiscal(char caracterPendente) const {
    const TNFe& nfe = Nota();
    // The fill character doubles as the layout switch: '\0' asks for the half-width texts beside
    // the QR code, any other character for the full-width ones.
    const bool lateral = caracterPendente == '\0';
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    std::vector<std::string> linhas;
    if (nfe.ide.tpAmb == taHomologacao)
        linhas.push_back("</ce>" + c + "<n>" +
                         QuebraLinhas("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", w / (lateral ? 2 : 1)) +
                         "</n>");
    // The contingency notice disappears as soon as the document has a protocol, whatever its
    // emission type.
    if (nfe.ide.tpEmis != teNormal && Trim(nfe.procNFe.nProt).empty()) {
        const std::string legenda = "EMITIDA EM CONTINGÊNCIA";
        // This legend leaves condensed print, so it is measured in the normal font's columns. From
        // 46 columns on it is expanded and broken at the expanded font's width.
        const int normal = posPrinter_->ColunasFonteNormal;
        if (lateral)
            linhas.push_back("</ce></fn><n>" + QuebraLinhas(legenda, normal / 2) + "</n>");
        else if (normal < 46)
            linhas.push_back("</ce></fn><n>" + QuebraLinhas(legenda, normal) + "</n>");
        else
            linhas.push_back("</ce></fn><e><n>" + QuebraLinhas(legenda, posPrinter_->GetColunasFonteExpandida()) +
                             "</n></e>");
        if (lateral)
            linhas.push_back("</ce>" + c + "<n>Pendente de autorização</n>");
        else
            linhas.push_back(c + "<n>" + PadCenter(" Pendente de autorização ", w, caracterPendente) + "</n>");
    }
    return Texto(linhas);
}

std::string TVIRiNFeDANFeESCPOS::MontarQRCode(const std::string& texto, bool evento) const {
    std::vector<std::string> linhas;
    const std::string c = TagCondensado();
    // The event receipt frames the code with a heading and the protocol; the sale receipt prints
    // those elsewhere and takes the code alone. The text must already have passed through S, as it
    // goes between the tags unchanged.
    if (evento) {
        linhas.emplace_back("</fn></linha_simples>");
        linhas.emplace_back("</ce>Consulta via leitor de QR Code");
    }
    linhas.push_back("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>" +
                     std::to_string(posPrinter_->ConfigQRCode.LarguraModulo()) + "</qrcode_largura><qrcode>" + texto +
                     "</qrcode>");
    if (evento) {
        const TProcNFe& proc = Nota().procNFe;
        linhas.push_back(c + "Protocolo de Autorização");
        linhas.push_back(c + S(Trim(proc.nProt)) + " " + DataHora(proc.dhRecbto) + "</fn>");
        linhas.emplace_back("</linha_simples>");
    }
    return Texto(linhas);
}

void TVIRiNFeDANFeESCPOS::MontarObsContribuinte() {
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    // The setting covers only the contributor's named notes; the complementary information below
    // prints whenever it is not blank.
    if (ImprimeInfContr) {
        for (int i = 0; i < infAdic_.obsCont.Count(); ++i) {
            const auto& obs = infAdic_.obsCont[i];
            Add(c + QuebraLinhas(S(PontoEVirgulaEmLinhas(Trim(obs.xCampo) + ": " + Trim(obs.xTexto))), w));
        }
    }
    if (!Trim(infAdic_.infCpl).empty())
        Add(c + QuebraLinhas(S(PontoEVirgulaEmLinhas(infAdic_.infCpl)), w));
}

void TVIRiNFeDANFeESCPOS::MontarTributos() {
    if (ImprimeTributos == trbNenhum)
        return;
    const TNFe& nfe = Nota();
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    const Money soma = TributosFederais + TributosEstaduais + TributosMunicipais;
    // If the separate amounts were asked for but add up to 0, the document's single total is used
    // instead, and with that at 0 too nothing prints.
    if (ImprimeTributos == trbSeparadamente && soma.ToDouble() > 0) {
        Add(c + QuebraLinhas("Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + Valor(soma) + " Federal R$ " +
                                 Valor(TributosFederais) + " Estadual R$ " + Valor(TributosEstaduais) +
                                 " Municipal R$ " + Valor(TributosMunicipais),
                             w));
    } else if (nfe.total.ICMSTot.vTotTrib.ToDouble() > 0) {
        Add(c + QuebraLinhas(
                    "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " + Valor(nfe.total.ICMSTot.vTotTrib), w));
    }
}

void TVIRiNFeDANFeESCPOS::MontarRodape() {
    const int w = ColunasTexto();
    const std::string c = TagCondensado();
    if (!Sistema.empty())
        Add("</ce>" + c + QuebraLinhas(S(Sistema), w));
    if (!Site.empty())
        Add("</ce>" + c + QuebraLinhas(S(Site), w));
    // Has to be the last line added, since whatever follows would land after the cut or the paper
    // feed.
    Add(posPrinter_->CortaPapel ? "</corte>" : "</pular_linhas>");
}

// ---- event receipt ----

void TVIRiNFeDANFeESCPOS::ImprimirDANFECancelado(const TNFe* nfe) {
    // Needed even when the document is passed in, because the event itself comes from the
    // component.
    if (!VIRiNFe())
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    if (nfe) {
        DefinirDocumento(nfe);
    } else {
        if (VIRiNFe()->NotasFiscais().Count() == 0)
            throw EVIRiNFeException("XML da NFe não informado, obrigatório para o modelo ESCPOS");
        DefinirDocumento(&VIRiNFe()->NotasFiscais()[0].NFe());
    }
    // A pointer into the component and not a copy, so the event must not be replaced until the
    // receipt is sent.
    evento_ = &VIRiNFe()->EventoNFe();
    // A receipt without its event would show nothing of what it stands for.
    if (evento_->Evento.Count() == 0)
        throw EVIRiNFeException("Arquivo de Evento não informado!");
    // Reached only after document and event have been found, so a refused receipt never activates
    // the printer.
    linhas_.clear();
    AtivarPosPrinter();
    MontarCabecalho();
    MontarEvento();
    Add(MontarConsumidor(false));
    MontarJustificativa();
    Add(MontarQRCode(S(GetTextoQRCode()), true));
    MontarRodape();
    ImprimirMarkup(NumCopias());
}

void TVIRiNFeDANFeESCPOS::ImprimirEVENTO(const TNFe* nfe) { ImprimirDANFECancelado(nfe); }

namespace {

// "Rótulo:   valor" with the label padded to largura and a value too long
// for the line carried on under itself.
std::string Campo(const std::string& rotulo, const std::string& valor, int largura, int colunas) {
    // The value keeps at least 8 columns even if the label takes nearly the whole line. With a
    // label width of 11 on 48 columns the value gets 37, and its further lines start with 11
    // blanks.
    const int resto = std::max(colunas - largura, 8);
    const std::string recuo(static_cast<std::size_t>(largura), ' ');
    return PadRight(rotulo, largura) + ReplaceAll(QuebraLinhas(valor, resto), "\n", "\n" + recuo);
}

}  // namespace

void TVIRiNFeDANFeESCPOS::MontarEvento() {
    const TNFe& nfe = Nota();
    // Only the first event is printed. Indexing without a check relies on ImprimirDANFECancelado
    // having refused an empty list.
    const auto& item = evento_->Evento[0];
    const TInfEvento& inf = item.InfEvento;
    const TRetInfEvento& ret = item.RetInfEvento;
    // The fields are in the normal font and measured by it; only the access key switches to
    // condensed print and so uses ColunasTexto.
    const int w = posPrinter_->ColunasFonteNormal;
    const auto campo = [w](const std::string& rotulo, const std::string& valor) { return Campo(rotulo, valor, 11, w); };
    const std::string numero = FormatarNumeroDocumento ? IntToStrZero(nfe.ide.nNF, 9) : std::to_string(nfe.ide.nNF);
    Add("</fn></ce><n>" + QuebraLinhas("Nota Fiscal para Consumidor Final", w) + "</n>");
    Add(QuebraLinhas("Número: " + numero + " Série: " + IntToStrZero(nfe.ide.serie, 3), w));
    Add("Emissão: " + DataHora(nfe.ide.dEmi) + "</n>");
    if (nfe.total.ICMSTot.vNF.ToDouble() > 0)
        Add(QuebraLinhas("Valor Documento: R$ " + Valor(nfe.total.ICMSTot.vNF), w) + "</n>");
    Add(" ");
    Add(TagCondensado() + "CHAVE ACESSO");
    Add(QuebraLinhas(FormatarChaveEmBlocos(OnlyNumber(nfe.infNFe.ID)), ColunasTexto()));
    Add("</linha_simples>");
    Add("</fn><n>EVENTO</n>");
    // Back to the normal font and left alignment, which the fields after this one then keep.
    Add("</fn></ae>" + campo("Evento:", inf.ObtemTipoEventoStr()));
    Add(campo("Descrição:", inf.ObtemDescricaoEvento()));
    Add(campo("Orgão:", std::to_string(inf.ObtemcOrgao())));
    Add(campo("Ambiente:", ret.tpAmb == taProducao ? "PRODUCAO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    Add(campo("Emissão:", DataHora(inf.dhEvento)));
    Add(campo("Sequencia:", std::to_string(inf.nSeqEvento)));
    Add(campo("Versão:", S(inf.versaoEvento)));
    Add(campo("Status:", S(ret.xMotivo)));
    Add(campo("Protocolo:", S(ret.nProt)));
    Add(campo("Registro:", DataHora(ret.dhRegEvento)));
    Add("</linha_simples>");
}

void TVIRiNFeDANFeESCPOS::MontarJustificativa() {
    const TDetEvento& det = *evento_->Evento[0].InfEvento.detEvento;
    const int w = posPrinter_->ColunasFonteNormal;
    // The justification goes before the correction text, and an event with neither adds nothing,
    // not even the rule line.
    if (!det.xJust.empty()) {
        Add("</linha_simples>");
        Add("</fn></ce><n>JUSTIFICATIVA</n>");
        Add("</fn></ae>" + QuebraLinhas(S(det.xJust), w));
    } else if (!det.xCorrecao.empty()) {
        Add("</linha_simples>");
        Add("</fn></ce><n>CORREÇÃO</n>");
        Add("</fn></ae>" + QuebraLinhas(S(det.xCorrecao), w));
    }
}

// ---- number-voiding receipt ----

void TVIRiNFeDANFeESCPOS::ImprimirINUTILIZACAO(const TNFe* nfe) {
    if (!VIRiNFe())
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    if (nfe)
        DefinirDocumento(nfe);
    else
        DefinirDocumento(VIRiNFe()->NotasFiscais().Count() > 0 ? &VIRiNFe()->NotasFiscais()[0].NFe() : nullptr);
    linhas_.clear();
    AtivarPosPrinter();
    // The store's header (it resets the printer and sets its code page)
    // and the title under it, as on the other receipts.
    if (nfe_)
        MontarCabecalho();
    // Without a header the title is the first text and has to reset the printer itself; after a
    // header a second reset is not wanted.
    MontarTituloInutilizacao(nfe_ == nullptr);
    const TinutNFe& inutilizacao = VIRiNFe()->InutNFe();
    MontarInutilizacao(inutilizacao);
    if (!inutilizacao.RetInutNFe.xJust.empty()) {
        Add("</fn></ce><n>JUSTIFICATIVA</n>");
        Add("</fn></ae>" + QuebraLinhas(S(inutilizacao.RetInutNFe.xJust), posPrinter_->ColunasFonteNormal));
        Add("</linha_simples>");
    }
    MontarRodape();
    ImprimirMarkup(NumCopias());
}

void TVIRiNFeDANFeESCPOS::MontarTituloInutilizacao(bool primeiro) {
    const int w = ColunasTexto();
    // As the receipt's first text, the printer is reset and its code page
    // set before it, so its letters print as written.
    Add(std::string(primeiro ? "</zera>" : "") + "</ce>" + TagCondensado() + "<n>" +
        QuebraLinhas("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", w) + "</n>");
    Add("</ae>" + QuebraLinhas(" Não possui valor fiscal, simples representação do fato indicado abaixo.", w));
    Add(QuebraLinhas("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA", w));
    Add("</linha_simples>");
}

void TVIRiNFeDANFeESCPOS::MontarInutilizacao(const TinutNFe& inutilizacao) {
    const TRetInutNFe& ret = inutilizacao.RetInutNFe;
    const int w = posPrinter_->ColunasFonteNormal;
    // The labels take less room on a narrow printer, so the values keep theirs.
    const int largura = w < 42 ? 12 : 18;
    // Binds label width and columns once, so the values of all fields start at the same column.
    const auto campo = [&](const std::string& rotulo, const std::string& valor) {
        return Campo(rotulo, valor, largura, w);
    };
    Add("</fn></ce><n>INUTILIZAÇÃO</n>");
    Add("</fn></ae>" + campo("ÓRGÃO:", std::to_string(ret.cUF)));
    Add(campo("AMBIENTE:", ret.tpAmb == taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    Add(campo("ANO:", std::to_string(ret.ano)));
    Add(campo("MODELO:", std::to_string(ret.modelo)));
    Add(campo("SERIE:", std::to_string(ret.serie)));
    // The labels must fit the chosen width: "NUM. INUTILIZADA:" takes 17 of 18 columns, so the
    // narrow form with 12 needs the shorter word.
    Add(campo(w < 42 ? "NUMEROS:" : "NUM. INUTILIZADA:",
              std::to_string(ret.nNFIni) + " a " + std::to_string(ret.nNFFin)));
    Add(campo("STATUS:", std::to_string(ret.cStat) + " - " + S(ret.xMotivo)));
    Add(campo(w < 42 ? "PROTOCOLO:" : "NÚM. PROTOCOLO:",
              S(ret.nProt) + " " + ret.dhRecbto.Format("dd/mm/yyyy hh:nn:ss")));
    Add("</linha_simples>");
}

// ---- free text ----

void TVIRiNFeDANFeESCPOS::ImprimirTextoLivre(const std::vector<std::string>& linhas, int copias, bool cortar,
                                             bool logo) {
    AtivarPosPrinter();
    linhas_.clear();
    // The reset starts the text from a known state, and the final left alignment undoes the
    // centring used for the logo.
    Add("</zera>" + std::string(logo ? "</ce></logo>" : "") + "</ae>");
    // The lines are added as given, so tags the caller writes in them take effect; a document text
    // placed in them has to pass through TextoSeguro first.
    for (const std::string& l : linhas)
        Add(l);
    Add(cortar ? "</corte>" : "</pular_linhas>");
    // The number of copies comes from the caller here, not from the print-out's setting as on the
    // document receipts.
    ImprimirMarkup(copias, true);
}

}  // namespace pdv
