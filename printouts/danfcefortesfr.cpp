/*
 * Composes the two receipts, rlVenda for a sale and rlCancelamento for a cancelled document, as a
 * stack of bands in the order they are added. The band routines read the document through Nota()
 * and the options through dono_, fill a TBanda and move it into the report. Resumido must be set
 * before composing, as it decides whether the item legend and lines appear. Text that has to fit
 * the roll is measured with the font it is drawn in, so both must change together.
 */
#include "printouts/danfcefortesfr.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/nfew.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "posprinter/qrcode/qrpicture.h"
#include "printouts/danfcefortes.h"
#include "printouts/textoslayout.h"

#include <QFileInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace pdv {

namespace {

// The layouts' own design font and sizes, in pixels.
constexpr const char* kFonte = "Arial";
constexpr int kTamanhoPadrao = 9;
// The column at the right of an item's second line, kept for its total. The builders of the second
// line and the drawing in rlsbDetItem both subtract it, so text and total stay apart.
constexpr double kLarguraTotalItem = 64;
// Upper limits for the side of the QR code; a narrow roll reduces them where the code is drawn.
constexpr double kLadoQRCode = 132;
constexpr double kLadoQRCodeLateral = 112;

QString Q(const std::string& texto) { return QString::fromStdString(texto); }
QFont F(int pixels = kTamanhoPadrao, bool negrito = false, bool italico = false) {
    return FontePixels(kFonte, pixels, negrito, italico);
}

std::string Valor(double valor) { return FormatFloatBr(valor, ",0.00"); }
std::string Valor(Money valor) { return Valor(valor.ToDouble()); }
std::string ComSinal(double valor, char sinal) { return std::string(1, sinal) + Valor(std::fabs(valor)); }

std::string DataHora(DateTime d) { return d.Format("dd/mm/yyyy hh:nn:ss"); }

// Free text uses semicolons as line breaks, so "a;b" becomes "a" and "b" with a carriage return
// between them.
std::string PontoEVirgulaEmLinhas(const std::string& texto) { return ReplaceAll(texto, ";", "\r"); }

// Non-blank parts joined by single blanks.
std::string JuntarComBrancos(std::initializer_list<std::string> partes) {
    // Blank parts leave no gap behind: "Rua A", "" and " 10 " give "Rua A 10".
    std::string result;
    for (const std::string& p : partes) {
        const std::string t = Trim(p);
        if (!t.empty())
            result += (result.empty() ? "" : " ") + t;
    }
    return result;
}

void Centrado(TBanda& b, const std::string& texto, const QFont& f, QColor cor = Qt::black) {
    b.Texto(Q(texto), f, Qt::AlignHCenter, cor);
}

}  // namespace

// The owner is kept by reference and must outlive the form, which ExecutarRelatorio makes as a
// local for a single run.
TVIRiNFeDANFCeFortesFr::TVIRiNFeDANFCeFortesFr(TVIRiNFeDANFCeFortes& dono) : dono_(dono) {}

// Asks the owner at every call, so it throws while no document has been picked.
const TNFe& TVIRiNFeDANFCeFortesFr::Nota() const { return dono_.NFe(); }

std::string TVIRiNFeDANFCeFortesFr::Numero() const {
    // Number 123 prints as "000000123" with FormatarNumeroDocumento and as "123" without it.
    return dono_.FormatarNumeroDocumento ? IntToStrZero(Nota().ide.nNF, 9) : std::to_string(Nota().ide.nNF);
}

std::string TVIRiNFeDANFCeFortesFr::Serie() const { return IntToStrZero(Nota().ide.serie, 3); }

// ---- report set-up routines ----

QString TVIRiNFeDANFCeFortesFr::EspacarColunas(const std::string& texto, double largura, const QFont& fonte) {
    // The drawn width grows with the column count: the last count below the
    // width is found by halving.
    const auto larguraCom = [&](int colunas) { return LarguraTextoPixels(Q(PadSpace(texto, colunas)), fonte); };
    int abaixo = LarguraTexto(texto);
    // A text that already fills the width in its natural columns is returned as it is, not cut.
    if (larguraCom(abaixo) >= largura)
        return Q(PadSpace(texto, abaixo));
    int acima = abaixo + 1;
    // Doubles the count until the text no longer fits. From here on abaixo is a count that fits
    // and acima one that doesn't. The loop ends because more columns make a wider text; a padding
    // that didn't grow would keep it running.
    while (larguraCom(acima) < largura) {
        abaixo = acima;
        acima *= 2;
    }
    // With 50 as the last count that fits and a search between 31 and 62, the middles are 46, 54,
    // 50, 52 and 51; the two ends meet at 50 and 51, and 50 is used.
    while (acima - abaixo > 1) {
        const int meio = (abaixo + acima) / 2;
        (larguraCom(meio) < largura ? abaixo : acima) = meio;
    }
    return Q(PadSpace(texto, abaixo));
}

QFont TVIRiNFeDANFCeFortesFr::ReduzirFonteParaCaber(const QString& texto, QFont fonte, double largura,
                                                    int menorPontos) {
    // The limit comes in points but the font is sized in pixels: 5 points are 6.67, rounded to 7
    // pixels. The inner and outer minimum of 1 keep a zero or negative limit from giving a size Qt
    // rejects.
    const int menorPixels = std::max(1, static_cast<int>(std::lround(std::max(menorPontos, 1) * 96.0 / 72.0)));
    // Steps down a pixel at a time. At the smallest size the font is returned even if the text is
    // still too wide. A font sized in points has a pixelSize of -1 and comes back unchanged.
    while (fonte.pixelSize() > menorPixels && LarguraTextoPixels(texto, fonte) > largura)
        fonte.setPixelSize(fonte.pixelSize() - 1);
    return fonte;
}

// The logo option holds either a file path or the bytes of the image itself. An existing file of
// that name wins; otherwise the content is decoded. Blank or undecodable input gives false, and
// the receipts then go out without a logo.
bool TVIRiNFeDANFCeFortesFr::CarregarImagem(QImage& imagem, const std::string& logo) {
    imagem = QImage();
    const std::string texto = Trim(logo);
    if (texto.empty())
        return false;
    if (QFileInfo(Q(texto)).isFile())
        imagem.load(Q(texto));
    else
        imagem.loadFromData(reinterpret_cast<const uchar*>(logo.data()), static_cast<int>(logo.size()));
    return !imagem.isNull();
}

std::string TVIRiNFeDANFCeFortesFr::MontarEnderecoEmitente() const {
    const TEmit& emit = Nota().emit;
    const TEnderecoNFe& e = emit.enderEmit;
    std::string r = e.xLgr;
    // A separator goes in along with its value, so an empty field takes its comma or dash with it.
    // Street "Rua A", number "10", no complement, district "Centro", city "Recife" and state "PE"
    // give "Rua A, 10 Centro - Recife - PE".
    const auto parte = [&r](const std::string& antes, const std::string& valor) {
        if (!valor.empty())
            r += antes + valor;
    };
    parte(", ", e.nro);
    parte(" ", e.xCpl);
    parte(" ", e.xBairro);
    parte(" - ", e.xMun);
    parte(" - ", e.UF);
    // The postal code is a number here, and zero means it wasn't given.
    if (e.CEP > 0)
        r += " " + FormatarCEP(e.CEP);
    if (!e.fone.empty())
        r += " Fone: " + FormatarFone(e.fone);
    if (!emit.IE.empty())
        r += " I.E.: " + FormatarIE(emit.IE, e.UF);
    return r;
}

// Used by the cancellation receipt. The numbers go out as the document stores them, without the
// mask rlbDadosCliche puts on the CNPJ.
std::string TVIRiNFeDANFCeFortesFr::MontarDocumentosEmitente() const {
    const TEmit& emit = Nota().emit;
    std::string r = "CNPJ:" + emit.CNPJCPF;
    if (!emit.IE.empty())
        r += " IE:" + emit.IE;
    if (!emit.IM.empty())
        r += " IM:" + emit.IM;
    return r;
}

std::string TVIRiNFeDANFCeFortesFr::TextoQRCode() const {
    const TNFe& nfe = Nota();
    // The text stored in the document has precedence, so the paper shows the same code as the XML.
    // The component is needed just for the fallback, which builds the address from the key, the
    // consumer, the date, the totals and the digest of the signature.
    if (!Trim(nfe.infNFeSupl.qrCode).empty())
        return nfe.infNFeSupl.qrCode;
    if (!dono_.VIRiNFe())
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    // A foreign consumer's identification goes before CPF or CNPJ and is passed as written; the
    // other two are reduced to their digits.
    const std::string destinatario =
        !nfe.dest.idEstrangeiro.empty() ? nfe.dest.idEstrangeiro : OnlyNumber(nfe.dest.CNPJCPF);
    return dono_.VIRiNFe()->MontaURLQRCode(nfe.ide.cUF, nfe.ide.tpAmb, OnlyNumber(nfe.infNFe.ID), destinatario,
                                           nfe.ide.dEmi, nfe.total.ICMSTot.vNF, nfe.total.ICMSTot.vICMS,
                                           nfe.Signature.DigestValue, nfe.infNFe.Versao);
}

std::vector<std::vector<bool>> TVIRiNFeDANFCeFortesFr::ModulosQRCode() const {
    TQRPicture figura;
    // The symbol holds the QR text alone, as the consumer's reader must get it.
    DesenharQRCode(TextoQRCode(), figura, TQRCodeEncoding::qrUTF8BOM);
    // Rows come first: modulos[y][x] is true for a black module. The matrix has no size in pixels;
    // the side is chosen where the band draws it.
    std::vector<std::vector<bool>> modulos(static_cast<std::size_t>(figura.Height()));
    for (int y = 0; y < figura.Height(); ++y)
        for (int x = 0; x < figura.Width(); ++x)
            modulos[static_cast<std::size_t>(y)].push_back(figura.IsBlack(x, y));
    return modulos;
}

// ---- item lines ----

std::string TVIRiNFeDANFCeFortesFr::AjustarDescricaoItem(const std::string& antes, const std::string& descricao,
                                                         const std::string& depois, double largura,
                                                         const QFont& fonte) const {
    // The 40 pixels held back take up the overshoot of the loop below, which stops at the first
    // line that reaches the limit, not at the last one below it. A width of 40 or less leaves no
    // room and gives an empty line.
    const double limite = largura - 40;
    if (limite <= 0)
        return {};
    std::string linha;
    // Widens the description column by column, cutting a long text and padding a short one, which
    // pushes what follows to the right. With 5 pixels a character, 40 characters around the
    // description and a limit of 260, n = 10 and 11 give 250 and 255, and n = 12 reaches 260 and
    // stops. At least 10 columns are kept even if the rest alone is too wide; 1000 ends the search
    // if the limit isn't reached.
    for (int n = 10; n <= 1000; ++n) {
        linha = antes + PadRight(CortarTexto(descricao, n), n) + depois;
        if (LarguraTextoPixels(Q(linha), fonte) >= limite)
            break;
    }
    return linha;
}

// The quantity, unit, price and total follow the description, so its padding is what brings the
// amounts towards the right edge. The index counts from zero, while the number printed is the
// nItem stored in the document.
std::string TVIRiNFeDANFCeFortesFr::MontarLinhaItemUmaLinha(int item, double largura, const QFont& fonte) const {
    const TProd& prod = Nota().det[item].prod;
    const std::string antes =
        IntToStrZero(Nota().det[item].prod.nItem, 3) + " " + dono_.TextoCodigoProduto(prod.cEAN, prod.cProd) + " ";
    const std::string depois = " " + dono_.FormatarQuantidade(prod.qCom.ToDouble(), false) + " " + Trim(prod.uCom) +
                               " X " + dono_.FormatarValorUnitario(prod.vUnCom) + " " + Valor(prod.vProd);
    return AjustarDescricaoItem(antes, Trim(std::string(XProdDoXml(Nota(), prod))), depois, largura, fonte);
}

std::string TVIRiNFeDANFCeFortesFr::SegundaLinhaItem(int item) const {
    const TProd& prod = Nota().det[item].prod;
    // The bars are the points where EspacarColunas puts its blanks; the one in front moves the
    // quantity away from the left edge.
    return "| " + dono_.FormatarQuantidade(prod.qCom.ToDouble(), false) + "|" + Trim(prod.uCom) + " X " +
           dono_.FormatarValorUnitario(prod.vUnCom) + "|";
}

void TVIRiNFeDANFCeFortesFr::MontarLinhaItemDuasLinhas(int item, double largura, const QFont& fonte,
                                                       std::string& linha1, QString& linha2, std::string& total) const {
    const TProd& prod = Nota().det[item].prod;
    const std::string antes = IntToStrZero(prod.nItem, 3) + " " + dono_.TextoCodigoProduto(prod.cEAN, prod.cProd) + " ";
    // Nothing follows the description here, so it gets the rest of the line and is still cut at
    // its end.
    linha1 = AjustarDescricaoItem(antes, Trim(std::string(XProdDoXml(Nota(), prod))), "", largura, fonte);
    // The total is drawn beside this line, so its column and 10 pixels of spare room come off the
    // width. On a roll of 280 pixels the line is spread over 280 - 64 - 10 = 206.
    linha2 = EspacarColunas(SegundaLinhaItem(item), largura - kLarguraTotalItem - 10, fonte);
    total = Valor(prod.vProd);
}

void TVIRiNFeDANFCeFortesFr::MontarLinhaItemPadrao(int item, double largura, const QFont& fonte, std::string& linha1,
                                                   QString& linha2, std::string& total) const {
    const TProd& prod = Nota().det[item].prod;
    // In this layout the description isn't cut to the width, and the item's additional information
    // goes on behind it.
    linha1 = IntToStrZero(prod.nItem, 3) + " " + dono_.TextoCodigoProduto(prod.cEAN, prod.cProd) + " " +
             Trim(std::string(XProdDoXml(Nota(), prod)));
    const std::string adicional = dono_.TextoInfAdProd(Nota(), item);
    // The blank test looks at a trimmed copy, but the text is added as it came, so any separator
    // before it has to be part of it.
    if (!Trim(adicional).empty())
        linha1 += adicional;
    linha2 = EspacarColunas(SegundaLinhaItem(item), largura - kLarguraTotalItem - 10, fonte);
    total = Valor(prod.vProd);
}

// ---- the sale receipt ----

TRelatorioBandas TVIRiNFeDANFCeFortesFr::rlVenda(const TPaginaRelatorio& pagina) {
    // The counters are members shared by the band routines and start from zero for a new report.
    item_ = 0;
    pagamento_ = 0;
    TRelatorioBandas r(pagina);
    const double w = pagina.LarguraUtil();
    // The order of these calls is the order on paper. Some may add no band: the contingency
    // message for a normal document in production, the legend and the items when Resumido is set.
    rlbDadosCliche(r, w);
    rlbMsgDANFe(r, w);
    rlbMsgContingencia(r, w);
    rlbLegenda(r, w);
    rlsbDetItem(r, w);
    rlsbPagamentos(r, w);
    rlbChaveDeAcesso(r, w);
    rlbConsumidorEQRCode(r, w);
    rlbRodape(r, w);
    return r;
}

void TVIRiNFeDANFCeFortesFr::rlbDadosCliche(TRelatorioBandas& r, double w) {
    const TEmit& emit = Nota().emit;
    TBanda b("rlbDadosCliche", w);
    QImage logo;
    const bool comLogo = CarregarImagem(logo, dono_.Logo);
    double x = 0;
    double largura = w;
    int alinhamento = Qt::AlignHCenter;
    // The side layout needs a logo that really loaded. Without one the text keeps the full width
    // and stays centred, whatever the option says.
    if (comLogo && dono_.ImprimeLogoLateral) {
        b.Imagem(logo, dono_.TamanhoLogoWidth, dono_.TamanhoLogoHeight, Qt::AlignLeft);
        // Back to the top of the band, so that the text stands beside the logo and not under it.
        // With the default logo width of 77 the text starts at 81; on a roll of 280 pixels it has
        // 199 left. The minimum of 1 keeps the width positive when the logo is as wide as the
        // roll.
        b.IrPara(0);
        x = dono_.TamanhoLogoWidth + 4;
        largura = std::max(w - x, 1.0);
        alinhamento = Qt::AlignLeft;
    } else if (comLogo) {
        // ExpandeLogoMarca uses the image's own pixel size in place of the configured one.
        const double lw = dono_.ExpandeLogoMarca ? logo.width() : dono_.TamanhoLogoWidth;
        const double lh = dono_.ExpandeLogoMarca ? logo.height() : dono_.TamanhoLogoHeight;
        b.Imagem(logo, std::min(lw, w), lh, Qt::AlignHCenter);
    }
    if (dono_.ImprimeNomeFantasia)
        b.TextoEm(x, largura, Q(emit.xFant), F(12, true), alinhamento);
    b.TextoEm(x, largura, Q("CNPJ: " + FormatarCNPJ(emit.CNPJCPF) + " " + emit.xNome), F(), alinhamento);
    b.TextoEm(x, largura, Q(MontarEnderecoEmitente()), F(), alinhamento);
    r.Adicionar(std::move(b));
}

void TVIRiNFeDANFCeFortesFr::rlbMsgDANFe(TRelatorioBandas& r, double w) {
    TBanda b("rlbMsgDANFe", w);
    b.Espaco(2);
    Centrado(b, "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", F(7, true));
    b.Espaco(2);
    r.Adicionar(std::move(b));
}

void TVIRiNFeDANFCeFortesFr::rlbMsgContingencia(TRelatorioBandas& r, double w) {
    const TNFe& nfe = Nota();
    // A normal document in production has nothing to announce and gets no band.
    if (nfe.ide.tpEmis == teNormal && nfe.ide.tpAmb != taHomologacao)
        return;
    std::string texto;
    if (nfe.ide.tpAmb == taHomologacao)
        texto += "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO\nSEM VALOR FISCAL\n";
    // A document issued in contingency loses this notice once it has a protocol. Both notices can
    // appear together, the test environment first.
    if (nfe.ide.tpEmis != teNormal && Trim(nfe.procNFe.nProt).empty())
        texto += "EMITIDA EM CONTINGÊNCIA\nPendente de Autorização\n";
    TBanda b("rlbMsgContingencia", w);
    // The line break after a message is there to part it from the next; Trim takes off the last
    // one.
    Centrado(b, Trim(texto), F(kTamanhoPadrao, true));
    r.Adicionar(std::move(b));
}

void TVIRiNFeDANFCeFortesFr::rlbLegenda(TRelatorioBandas& r, double w) {
    if (Resumido)
        return;
    TBanda b("rlbLegenda", w);
    const QFont f = F(kTamanhoPadrao, true);
    // Spread with the same font it is drawn in; measuring with another would let the headings fall
    // short of the width or run past it.
    b.Texto(EspacarColunas("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total", w - 10, f), f, Qt::AlignRight);
    r.Adicionar(std::move(b));
}

void TVIRiNFeDANFCeFortesFr::rlsbDetItem(TRelatorioBandas& r, double w) {
    const TNFe& nfe = Nota();
    if (Resumido)
        return;
    // The items have a font of their own, given in points and turned into pixels: the default of 7
    // points is drawn at 9. This same font goes to the line builders, whose fitting depends on it.
    const QFont fi = FontePixels(dono_.FonteLinhaItem.Nome, dono_.FonteLinhaItem.Pixels());
    for (item_ = 0; item_ < nfe.det.Count(); ++item_) {
        const TProd& prod = nfe.det[item_].prod;
        TBanda b("rlbDetItem", w);
        // The one-line layout is asked for first and wins if both options hold; with neither, the
        // standard layout with the uncut description is used.
        if (dono_.ImprimeEmUmaLinha()) {
            b.Texto(Q(MontarLinhaItemUmaLinha(item_, w, fi)), fi, Qt::AlignLeft);
        } else {
            std::string linha1, total;
            QString linha2;
            if (dono_.ImprimeEmDuasLinhas())
                MontarLinhaItemDuasLinhas(item_, w, fi, linha1, linha2, total);
            else
                MontarLinhaItemPadrao(item_, w, fi, linha1, linha2, total);
            b.Texto(Q(linha1), fi, Qt::AlignLeft);
            // The height is taken after the first line, and the band returns to it after the
            // second, so the total lands beside the quantity. At 280 pixels the second line has 0
            // to 216 and the total 216 to 280, aligned right.
            const double y = b.Y();
            b.TextoEm(0, w - kLarguraTotalItem, linha2, fi, Qt::AlignLeft);
            b.IrPara(y);
            b.TextoEm(w - kLarguraTotalItem, kLarguraTotalItem, Q(total), fi, Qt::AlignRight);
        }
        r.Adicionar(std::move(b));

        if (!dono_.ImprimeDescAcrescItem)
            continue;
        // The adjustments come in the order discount, freight, other charges, and the net value
        // stands under the last one present. With a discount of 2, a freight of 5 and no other
        // charges, the discount band shows just its amount and the freight band adds "Valor
        // Líquido" with both counted.
        const double desconto = dono_.ValorDescontoItem(nfe, item_);
        const double frete = prod.vFrete.ToDouble();
        // Insurance has no line of its own and is shown as part of the surcharge.
        const double outros = (prod.vOutro + prod.vSeg).ToDouble();
        if (desconto > 0) {
            TBanda d("rlbDescItem", w);
            d.Par("Desconto", Q(ComSinal(desconto, '-')), fi, fi);
            // Something follows when the three charges add up to more than zero, and the net value
            // is then left to that band.
            if ((prod.vSeg + prod.vFrete + prod.vOutro).ToDouble() <= 0)
                d.Par("Valor Líquido", Q(Valor(dono_.ValorItem(nfe, item_, pviDesconto))), fi, fi);
            r.Adicionar(std::move(d));
        }
        if (frete > 0) {
            TBanda d("rlbFreteItem", w);
            d.Par("Frete", Q(ComSinal(frete, '+')), fi, fi);
            if (outros <= 0)
                d.Par("Valor Líquido", Q(Valor(dono_.ValorItem(nfe, item_, pviDesconto | pviFreteSeguro))), fi, fi);
            r.Adicionar(std::move(d));
        }
        // Last in the order, so the net value needs no test here and takes in all the adjustments.
        if (outros > 0) {
            TBanda d("rlbOutroItem", w);
            d.Par("Acréscimo", Q(ComSinal(outros, '+')), fi, fi);
            d.Par("Valor Líquido", Q(Valor(dono_.ValorItem(nfe, item_, pviTodas))), fi, fi);
            r.Adicionar(std::move(d));
        }
    }
    TBanda gap("rlbGap", w);
    gap.Espaco(2);
    r.Adicionar(std::move(gap));
}

void TVIRiNFeDANFCeFortesFr::rlsbPagamentos(TRelatorioBandas& r, double w) {
    const TNFe& nfe = Nota();
    const TICMSTot& tot = nfe.total.ICMSTot;
    const QFont f = F();
    const QFont n = F(kTamanhoPadrao, true);
    TBanda b("rlbTotal", w);
    // Counts the item lines, not the units sold: three lines of five units each print "003".
    b.Par("QTD. TOTAL DE ITENS", Q(IntToStrZero(nfe.det.Count(), 3)), f, f);
    // Goods and services before any discount or charge; the lines below lead from here to the
    // amount to pay.
    b.Par("VALOR TOTAL R$", Q(Valor(tot.vProd + nfe.total.ISSQNtot.vServ)), n, n);
    const double desconto = dono_.ValorDescontoTotal(nfe);
    if (desconto > 0)
        b.Par("Descontos R$", Q("-" + Valor(desconto)), f, f);
    if (tot.vFrete.ToDouble() > 0)
        b.Par("Frete R$", Q("+" + Valor(tot.vFrete)), f, f);
    if ((tot.vOutro + tot.vSeg).ToDouble() > 0)
        b.Par("Acréscimos R$", Q("+" + Valor(tot.vOutro + tot.vSeg)), f, f);
    // Without a discount or a charge this line would repeat the total above, so it is left out.
    if ((tot.vSeg + tot.vFrete + tot.vOutro).ToDouble() > 0 || tot.vDesc.ToDouble() > 0)
        b.Par("VALOR A PAGAR R$", Q(Valor(tot.vNF)), n, n);
    b.Par("FORMA DE PAGAMENTO", "Valor Pago", n, n);
    for (pagamento_ = 0; pagamento_ < nfe.pag.Count(); ++pagamento_)
        b.Par(Q(dono_.TextoFormaPagamento(nfe.pag[pagamento_])), Q(Valor(nfe.pag[pagamento_].vPag)), f, f);
    // The change recorded in the document goes first; the owner's ValorTroco serves if that is
    // zero. If neither is positive, no line is printed.
    const Money troco = nfe.pag.vTroco.ToDouble() > 0 ? nfe.pag.vTroco : dono_.ValorTroco;
    if (troco.ToDouble() > 0)
        b.Par("Troco R$", Q(Valor(troco)), f, f);
    r.Adicionar(std::move(b));
}

void TVIRiNFeDANFCeFortesFr::rlbChaveDeAcesso(TRelatorioBandas& r, double w) {
    const TNFe& nfe = Nota();
    TBanda b("rlbChaveDeAcesso", w);
    b.Espaco(4);
    Centrado(b, "Consulte pela Chave de Acesso em", F(kTamanhoPadrao, true));
    // The address stored in the document is used as it stands. Only if it is empty must the
    // component be there, to look one up by state, environment and layout version.
    std::string url = nfe.infNFeSupl.urlChave;
    if (url.empty()) {
        if (!dono_.VIRiNFe())
            throw EVIRiNFeException("Componente VIRiNFe não atribuído");
        url = dono_.VIRiNFe()->ObterURLConsultaNFCe(nfe.ide.cUF, nfe.ide.tpAmb, nfe.infNFe.Versao);
    }
    // An address can't be cut without becoming useless, so the letters shrink instead, from 13
    // pixels down to the 7 that 5 points make.
    b.Texto(Q(url), ReduzirFonteParaCaber(Q(url), F(13), w, 5), Qt::AlignHCenter);
    // The red notice takes the place of the key. It is limited to normal emission: a document
    // issued in contingency shows its key even before it has been sent.
    if (nfe.ide.tpEmis == teNormal && TVIRiNFeDANFCEClass::NaoEnviada(nfe))
        Centrado(b, "NFC-E NÃO ENVIADA PARA SEFAZ", F(kTamanhoPadrao, true), Qt::red);
    else
        Centrado(b, FormatarChaveEmBlocos(OnlyNumber(nfe.infNFe.ID)), F());
    r.Adicionar(std::move(b));
}

// Gathers the texts once for both arrangements of the consumer block. A field left empty means
// there is nothing to say on that subject.
TVIRiNFeDANFCeFortesFr::TTextosConsumidor TVIRiNFeDANFCeFortesFr::MontarTextosConsumidor(bool lateral) const {
    const TNFe& nfe = Nota();
    const TDest& dest = nfe.dest;
    TTextosConsumidor t;
    // Told apart by length: 11 characters make a CPF, 14 a CNPJ. This relies on the field holding
    // bare digits, as a CPF with its punctuation also has 14 characters.
    const std::string documento = Trim(dest.CNPJCPF);
    if (!dest.idEstrangeiro.empty())
        t.consumidor = "CONSUMIDOR Id. Estrangeiro: " + dest.idEstrangeiro;
    else if (!documento.empty())
        t.consumidor = documento.size() < 12 ? "CONSUMIDOR CPF: " + FormatarCPF(documento)
                                             : "CONSUMIDOR CNPJ: " + FormatarCNPJ(documento);
    else
        t.consumidor = "CONSUMIDOR NÃO IDENTIFICADO";
    // A name is printed just for a consumer who is identified by one of the documents.
    if (!dest.idEstrangeiro.empty() || !documento.empty())
        t.nome = Trim(std::string(XNomeDestDoXml(nfe)));
    const TEnderecoNFe& e = dest.enderDest;
    t.endereco = JuntarComBrancos({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun});

    const bool semProtocolo = Trim(nfe.procNFe.nProt).empty();
    if (!semProtocolo) {
        t.protocolo = "Protocolo de Autorização: " + nfe.procNFe.nProt;
        if (!nfe.procNFe.dhRecbto.IsZero())
            t.dataAutorizacao = "Data de Autorização " + DataHora(nfe.procNFe.dhRecbto);
    }
    // The copy is named as long as there is no protocol. The blank in front lets the text follow
    // the date directly in the one-line form.
    const std::string via =
        semProtocolo ? std::string(" Via ") + (dono_.ViaDoConsumidor ? "Consumidor" : "Empresa") : std::string();
    // The column beside the QR code is narrow, so number, series, date and copy get lines of their
    // own there; below one another on the full width they share a line.
    t.numeroSerie = lateral
                        ? "NFC-e nº " + Numero() + " \nSérie " + Serie() + " \n" + DataHora(nfe.ide.dEmi) + "\n" + via
                        : "NFC-e nº " + Numero() + " Série " + Serie() + " " + DataHora(nfe.ide.dEmi) + via;
    if (nfe.ide.tpAmb == taHomologacao)
        t.mensagemFiscal = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO\nSEM VALOR FISCAL\n";
    // The fiscal note, as the receipt printer prints it.
    const std::string fisco = Trim(nfe.infAdic.infAdFisco);
    // The parts end in a line break so that the next starts on a new line: environment notice,
    // fiscal note, then the message of the protocol. The callers trim what is left over at the
    // end.
    if (!fisco.empty())
        t.mensagemFiscal += PontoEVirgulaEmLinhas(fisco) + "\n";
    t.mensagemFiscal += nfe.procNFe.xMsg;
    // Shown until authorisation: the protocol takes the place of this notice.
    if (nfe.ide.tpEmis != teNormal && semProtocolo)
        t.contingencia = "EMITIDA EM CONTINGÊNCIA\nPendente de Autorização";
    return t;
}

void TVIRiNFeDANFCeFortesFr::rlbConsumidorEQRCode(TRelatorioBandas& r, double w) {
    const bool lateral = dono_.ImprimeQRCodeLateral;
    const TTextosConsumidor t = MontarTextosConsumidor(lateral);
    const auto modulos = ModulosQRCode();
    // ImprimirDANFE sends a cancelled document to the other receipt, but the summarised and PDF
    // operations compose this one whatever the flag, so the mark has to be available here too.
    const std::string cancelada = dono_.DocumentoCancelado ? "NFC-e CANCELADA" : "";
    if (lateral) {
        TBanda b("rlbQRLateral", w);
        // At most half the roll, so the text keeps the other half: 280 pixels give a code of 112
        // and text from 116 on, 200 give a code of 100.
        const double lado = std::min(kLadoQRCodeLateral, w / 2);
        b.QRCode(modulos, lado, Qt::AlignLeft, 0);
        // Returns to the top, or the texts would start below the code.
        b.IrPara(0);
        const double x = lado + 4;
        const QFont f = FontePixels(kFonte, 8);
        const QFont n = FontePixels(kFonte, 8, true);
        // The order of the entries is the order on paper, and blank ones take up no line. The
        // first entry names its type because the list takes its element type from there; the bare
        // braces after it can't supply one.
        for (const auto& [texto, fonte] : {std::pair{t.consumidor, n},
                                           {t.nome, f},
                                           {t.endereco, f},
                                           {t.numeroSerie, n},
                                           {t.protocolo, f},
                                           {t.dataAutorizacao, f},
                                           {t.contingencia, n},
                                           {t.mensagemFiscal, f},
                                           {cancelada, n}})
            if (!Trim(texto).empty())
                b.TextoEm(x, w - x, Q(Trim(texto)), fonte, Qt::AlignLeft);
        // Never lower than the QR code's panel.
        b.DefinirAltura(lado);
        r.Adicionar(std::move(b));
        return;
    }
    // Without the side layout the block is three bands under one another: consumer, messages and
    // QR code.
    TBanda c("rlbConsumidor", w);
    c.Espaco(4);
    Centrado(c, t.consumidor, F(kTamanhoPadrao, true));
    Centrado(c, t.nome, F());
    Centrado(c, t.endereco, F());
    Centrado(c, t.numeroSerie, F(kTamanhoPadrao, true));
    Centrado(c, t.protocolo, F());
    Centrado(c, t.dataAutorizacao, F());
    Centrado(c, Trim(t.contingencia), F(kTamanhoPadrao, true));
    r.Adicionar(std::move(c));
    TBanda m("rlbMensagemFiscal", w);
    Centrado(m, cancelada, F(kTamanhoPadrao, true));
    Centrado(m, Trim(t.mensagemFiscal), F());
    r.Adicionar(std::move(m));
    TBanda q("rlbQRCode", w);
    q.Espaco(4);
    // The code shrinks with a roll narrower than 132 pixels instead of running off it.
    q.QRCode(modulos, std::min(kLadoQRCode, w), Qt::AlignHCenter);
    q.Espaco(4);
    r.Adicionar(std::move(q));
}

void TVIRiNFeDANFCeFortesFr::rlbRodape(TRelatorioBandas& r, double w) {
    const TNFe& nfe = Nota();
    TBanda b("rlbRodape", w);
    std::string observacoes;
    // The option governs the named notes alone; the complementary information below is printed
    // without it.
    if (dono_.ImprimeInfContr)
        for (int i = 0; i < nfe.infAdic.obsCont.Count(); ++i)
            observacoes += nfe.infAdic.obsCont[i].xCampo + ": " + nfe.infAdic.obsCont[i].xTexto + "\n";
    if (!nfe.infAdic.infCpl.empty())
        observacoes += nfe.infAdic.infCpl;
    // The line break left after the last note is trimmed, and semicolons typed in the texts turn
    // into line breaks.
    b.Texto(Q(PontoEVirgulaEmLinhas(Trim(observacoes))), F(), Qt::AlignLeft);

    std::string lei;
    // Separate amounts need a positive sum of the owner's three figures. If they are all zero, the
    // total stored in the document is printed instead, and if that is zero too, the text stays
    // empty: figures of 0 and a vTotTrib of 4.20 give the single total line.
    if (dono_.ImprimeTributos != trbNenhum) {
        const Money soma = dono_.TributosFederais + dono_.TributosEstaduais + dono_.TributosMunicipais;
        if (dono_.ImprimeTributos == trbSeparadamente && soma.ToDouble() > 0)
            lei = "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + Valor(soma) + " Federal R$ " +
                  Valor(dono_.TributosFederais) + " Estadual R$ " + Valor(dono_.TributosEstaduais) + " Municipal R$ " +
                  Valor(dono_.TributosMunicipais);
        else if (nfe.total.ICMSTot.vTotTrib.ToDouble() > 0)
            lei = "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " + Valor(nfe.total.ICMSTot.vTotTrib);
    }
    b.Texto(Q(lei), F(), Qt::AlignLeft);
    if (!dono_.Sistema.empty())
        b.Texto(Q(dono_.Sistema + std::string(8, ' ')), FontePixels(kFonte, 8, true, true), Qt::AlignRight);
    b.Espaco(dono_.EspacoFinal);
    r.Adicionar(std::move(b));
}

// ---- the receipt of a cancelled document ----

TRelatorioBandas TVIRiNFeDANFCeFortesFr::rlCancelamento(const TPaginaRelatorio& pagina) {
    // This receipt has no item or payment lines and doesn't consult Resumido. It is composed here
    // in one go, not by the band routines of the sale, so a change to a shared text has to be made
    // in both places.
    item_ = 0;
    pagamento_ = 0;
    const TNFe& nfe = Nota();
    TRelatorioBandas r(pagina);
    const double w = pagina.LarguraUtil();

    TBanda cab("RLBand11", w);
    QImage logo;
    // The logo goes above the text, centred, in its configured size; the side and expanded options
    // apply to the sale receipt.
    if (CarregarImagem(logo, dono_.Logo))
        cab.Imagem(logo, std::min<double>(dono_.TamanhoLogoWidth, w), dono_.TamanhoLogoHeight, Qt::AlignHCenter);
    Centrado(cab, nfe.emit.xFant, F(15, true));
    Centrado(cab, nfe.emit.xNome, F());
    Centrado(cab, MontarDocumentosEmitente(), F());
    Centrado(cab, MontarEnderecoEmitente(), F());
    cab.Linha();
    r.Adicionar(std::move(cab));

    TBanda titulo("RLBand10", w);
    Centrado(titulo, "DANFE NFC-e - Documento Auxiliar", F(11, true));
    Centrado(titulo, "DOCUMENTO CANCELADO", F(11, true));
    Centrado(titulo, "da Nota Fiscal Eletrônica para Consumidor Final", F(11, true));
    r.Adicionar(std::move(titulo));
    // The separator under the titles (RLBand12) belongs to the item legend:
    // a cancellation run is always summarised.

    if (!nfe.infAdic.infCpl.empty()) {
        // This heading is printed just when there is a message to stand under it.
        TBanda b("rlbMensagemContribuinteCanc", w);
        b.Linha();
        Centrado(b, "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", F(kTamanhoPadrao, true));
        b.Texto(Q(PontoEVirgulaEmLinhas(nfe.infAdic.infCpl)), F(), Qt::AlignLeft);
        r.Adicionar(std::move(b));
    }

    {
        const TDest& dest = nfe.dest;
        const std::string documento = Trim(dest.CNPJCPF);
        std::string consumidor;
        // Same precedence as on the sale: foreign identification, then CPF or CNPJ by length, with
        // the same need for bare digits. Here the name shares the line with the document.
        if (dest.idEstrangeiro.empty() && documento.empty())
            consumidor = "CONSUMIDOR NÃO IDENTIFICADO";
        else if (!dest.idEstrangeiro.empty())
            consumidor = "CONSUMIDOR ID Estrangeiro: " + dest.idEstrangeiro + " " + std::string(XNomeDestDoXml(nfe));
        else
            consumidor = (documento.size() < 12 ? "CONSUMIDOR CPF: " + FormatarCPF(documento)
                                                : "CONSUMIDOR CNPJ: " + FormatarCNPJ(documento)) +
                         " " + std::string(XNomeDestDoXml(nfe));
        const TEnderecoNFe& e = dest.enderDest;
        TBanda b("rlbConsumidorCanc", w);
        b.Linha();
        Centrado(b, "CONSUMIDOR", F(kTamanhoPadrao, true));
        Centrado(b, consumidor, F());
        Centrado(b, JuntarComBrancos({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun}), F());
        r.Adicionar(std::move(b));
    }

    {
        TBanda b("rlbMensagemFiscalCanc", w);
        b.Linha();
        std::string mensagem;
        // One notice at most: a test document issued in contingency shows the test notice alone,
        // as that already denies it fiscal value.
        if (nfe.ide.tpAmb == taHomologacao)
            mensagem = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
        else if (nfe.ide.tpEmis != teNormal)
            mensagem = "EMITIDA EM CONTINGÊNCIA";
        Centrado(b, mensagem, F(kTamanhoPadrao, true));
        Centrado(b, "Número " + Numero() + " - Série " + Serie(), F());
        Centrado(b,
                 "Emissão " + DataHora(nfe.ide.dEmi) + " - Via " +
                     (dono_.ViaDoConsumidor ? "Consumidor" : "Estabelecimento"),
                 F());
        b.Linha();
        std::string url = nfe.infNFeSupl.urlChave;
        // Same fallback as on the sale receipt; the component is required only when the document
        // carries no address.
        if (url.empty()) {
            if (!dono_.VIRiNFe())
                throw EVIRiNFeException("Componente VIRiNFe não atribuído");
            url = dono_.VIRiNFe()->ObterURLConsultaNFCe(nfe.ide.cUF, nfe.ide.tpAmb, nfe.infNFe.Versao);
        }
        // The label and the address are measured as one text, so the whole line shrinks together,
        // from 9 pixels down to 7.
        const QString consulte = Q("Consulte pela Chave de Acesso em " + url);
        b.Texto(consulte, ReduzirFonteParaCaber(consulte, F(), w, 5), Qt::AlignHCenter);
        Centrado(b, "CHAVE DE ACESSO", F(kTamanhoPadrao, true));
        if (TVIRiNFeDANFCEClass::NaoEnviada(nfe))
            Centrado(b, "NFC-E NÃO ENVIADA PARA SEFAZ", F(kTamanhoPadrao, true), Qt::red);
        else
            Centrado(b, FormatarChaveEmBlocos(OnlyNumber(nfe.infNFe.ID)), F());
        // Follows the owner's flag, which ImprimirDANFECancelado turns on for its run; the titles
        // at the top don't depend on it.
        if (dono_.DocumentoCancelado)
            Centrado(b, "NFC-e CANCELADA", F(11, true));
        Centrado(b, nfe.procNFe.xMsg, F());
        r.Adicionar(std::move(b));
    }

    TBanda b("rlbRodapeCanc", w);
    b.Linha();
    Centrado(b, "Consulta via leitor de QR Code", F(kTamanhoPadrao, true));
    b.Espaco(4);
    // The code is that of the sale itself, built by the same routine, so it leads to the document
    // that was cancelled.
    b.QRCode(ModulosQRCode(), std::min(kLadoQRCode, w), Qt::AlignHCenter);
    b.Espaco(4);
    std::string protocolo = "Protocolo de Autorização: " + nfe.procNFe.nProt + " ";
    // An unset receipt date is left out, as it would print as a meaningless one.
    if (!nfe.procNFe.dhRecbto.IsZero())
        protocolo += DataHora(nfe.procNFe.dhRecbto);
    Centrado(b, protocolo, F());
    if (!dono_.Sistema.empty())
        b.Texto(Q(dono_.Sistema + std::string(8, ' ')), FontePixels(kFonte, 8, true, true), Qt::AlignRight);
    // Blank space asked for by the owner after the last text, the same as at the end of the sale
    // receipt.
    b.Espaco(dono_.EspacoFinal);
    r.Adicionar(std::move(b));
    return r;
}

}  // namespace pdv
