/*
 * Turns a pushed screen layout into plain values that a screen can apply. A constant table maps a
 * screen and element id to control names, and separate functions decode column widths, fonts,
 * colours, login positions and sale texts. Nothing is kept between calls, so they may run in any
 * order. An id without a match, a missing column or an absent product gives an empty or default
 * result instead of an error.
 */
#include "app/layouttela.h"

#include "platform/strutils.h"
#include "store/tsqlcupom.h"

namespace pdv {

namespace {

// The pair of tela and id is the search key and need not be unique.
struct TElemento {
    TTelaLayout tela;
    std::int32_t id;
    TControleLayout controle;
};

// Row order is the order the controls are returned in: the three Pesquisa rows with id 44 give
// chkInativo, chkEmbalagens and btnVoltar. The names are string literals, so the pointers copied
// out of here stay valid for the whole run.
constexpr TElemento kElementos[] = {
    {TTelaLayout::Venda, 1, {"panGrade", TTipoAplicacao::Painel}},
    {TTelaLayout::Venda, 3, {"lblVendaUsuario", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 4, {"lblVendaStatus", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 5, {"lblVendaMsgErro", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 11, {"lblVendaDescricao", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 12, {"lblVendaQuantidade", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 13, {"lblVendaPrecoUnit", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 14, {"lblVendaValorTotal", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 15, {"lblVendaTotalCupom", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 16, {"edtVendaDigitado", TTipoAplicacao::Edit}},
    {TTelaLayout::Venda, 17, {"lblVendaDescontoItem", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 18, {"lblVendaDescontoSubtotal", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Venda, 19, {"lblVendaDestinatario", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 21, {"panSitef", TTipoAplicacao::Painel}},
    {TTelaLayout::Pagto, 22, {"lblSitefOperador", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 23, {"lblSitefCliente", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 24, {"edtPagtoValor", TTipoAplicacao::Edit}},
    {TTelaLayout::Pagto, 25, {"lblSitefMenu", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 26, {"lblPagtoFalta", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 27, {"lblPagtoTotal", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 28, {"lblValorCupom", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 29, {"lblValorTroco", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pagto, 30, {"panChequeSitef", TTipoAplicacao::Painel}},
    {TTelaLayout::Pesquisa, 41, {"edtPesqTexto", TTipoAplicacao::Edit}},
    {TTelaLayout::Pesquisa, 42, {"panResultado", TTipoAplicacao::Painel}},
    {TTelaLayout::Pesquisa, 43, {"lblPesqMensagem", TTipoAplicacao::Rotulo}},
    {TTelaLayout::Pesquisa, 44, {"chkInativo", TTipoAplicacao::CheckBox}},
    {TTelaLayout::Pesquisa, 44, {"chkEmbalagens", TTipoAplicacao::CheckBox}},
    {TTelaLayout::Pesquisa, 44, {"btnVoltar", TTipoAplicacao::Botao}},
    {TTelaLayout::Pesquisa, 45, {"imgFoto", TTipoAplicacao::Imagem}},
    {TTelaLayout::Cadastro, 51, {"edtCodPessoa", TTipoAplicacao::Edit}},
    {TTelaLayout::Cadastro, 52, {"edtNomeRazao", TTipoAplicacao::Edit}},
    {TTelaLayout::Cadastro, 53, {"edtEmail", TTipoAplicacao::Edit}},
    {TTelaLayout::Cadastro, 54, {"edtTelefone", TTipoAplicacao::Edit}},
    {TTelaLayout::Cadastro, 55, {"panBotoes", TTipoAplicacao::Painel}},
    {TTelaLayout::Cadastro, 56, {"edtCpfCnpj", TTipoAplicacao::Edit}},
};

}  // namespace

std::vector<TControleLayout> ControlesDoElemento(TTelaLayout tela, std::int32_t id) {
    std::vector<TControleLayout> controles;
    // The scan goes on after a match, because several rows may share one id.
    for (const TElemento& e : kElementos)
        if (e.tela == tela && e.id == id)
            controles.push_back(e.controle);
    return controles;
}

// These ids repeat those of the panGrade and panResultado rows in kElementos; renumbering a row
// there needs the same change here.
const char* GradeDoElemento(TTelaLayout tela, std::int32_t id) {
    if (tela == TTelaLayout::Venda && id == 1)
        return "stgLista";
    if (tela == TTelaLayout::Pesquisa && id == 42)
        return "stgResultado";
    return "";
}

std::vector<int> LargurasColunas(std::string_view configGrid, int colunas) {
    const std::vector<std::string> partes = Split(configGrid, ',');
    std::vector<int> larguras;
    // The result has one entry per grid column, however long the text is: "50, 80,x" for four
    // columns gives 50, 80, -1, -1, and surplus parts are ignored.
    for (int i = 0; i < colunas; ++i)
        larguras.push_back(i < static_cast<int>(partes.size()) ? StrToIntDef(Trim(partes[i]), -1) : -1);
    return larguras;
}

int FonteDoElemento(std::int32_t zkpFontId) { return zkpFontId >= 1 && zkpFontId <= 3 ? zkpFontId : 4; }

// Lowering the case first makes the search blind to case, and a longer word that contains "bold"
// counts too.
bool EstiloNegrito(std::string_view estilo) { return LowerCase(estilo).find("bold") != std::string::npos; }

std::uint32_t CorRGB(std::int32_t corFonte) {
    const auto c = static_cast<std::uint32_t>(corFonte);
    // Swaps the outer bytes and keeps the middle one: 0x00112233 becomes 0x332211. The masks drop
    // the top byte.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

std::uint32_t CorMensagemPagto(const TRetagLayout& layout) {
    std::uint32_t cor = 0xFFFFFF;
    // There is no early exit, so a later positive colour replaces an earlier one: 255, 0, 65280
    // ends as 0x00FF00, the zero being skipped.
    for (const TRetagGuiLayout& e : layout.layout)
        if (e.cor_fonte > 0)
            cor = CorRGB(e.cor_fonte);
    return cor;
}

TPosicoesLogin PosicoesLogin(int alturaJanela, int larguraJanela, int alturaEditUsuario, int larguraRotuloUsuario,
                             int larguraEditUsuario) {
    TPosicoesLogin p;
    p.passo = alturaEditUsuario + alturaEditUsuario / 4;
    // Rows are counted up from the bottom edge. With a height of 600 and a field of 24, the step
    // is 24 + 6 = 30 and the base 600 - 180 = 420, so the user row is at 450 and the password row
    // at 480.
    p.base = alturaJanela - 6 * p.passo;
    p.topoDados = p.base;
    p.topoUsuario = p.base + p.passo;
    p.topoSenha = p.base + 2 * p.passo;
    p.topoErro = p.base + 3 * p.passo;
    p.barraTopo = p.base + 4 * p.passo;
    p.barraLargura = larguraJanela / 3;
    // rotuloEsquerda keeps its default of 20: a label 60 wide puts the field at 20 + 60 + 40 =
    // 120.
    p.editEsquerda = p.rotuloEsquerda + larguraRotuloUsuario + 40;
    p.editUsuarioTopo = p.topoUsuario;
    p.editSenhaTopo = p.topoUsuario + p.passo;
    p.botaoEsquerda = p.editEsquerda + larguraEditUsuario + 40;
    p.botaoTopo = p.topoUsuario;
    return p;
}

// Without a product the item texts stay empty, but the totals are still filled from the receipt.
TTextosItemVenda TextosItemVenda(const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade,
                                 Money precoUnit, Money desconto, const FormatSettings& tela) {
    TTextosItemVenda t;
    if (produto) {
        t.descricao = produto->prod_xprod;
        t.precoUnit = precoUnit.ToFixed(2, tela);
        const Money total = (quantidade * precoUnit - desconto).RoundTo(4);
        // A whole quantity is shown without decimals, 3 as "3"; 1.5 is shown with four.
        t.quantidade =
            quantidade.RoundTo(0) == quantidade ? std::to_string(quantidade.TruncUnits()) : quantidade.ToFixed(4, tela);
        t.valorTotal = total.ToNumber(2, tela);
        if (desconto > Money())
            t.descontoItem = "- " + desconto.ToNumber(2, tela);
    }
    t.totalCupom = cupom.valor_cupom.ToNumber(2, tela);
    if (cupom.desconto_itens > Money())
        t.descontoSubtotal = "- " + cupom.desconto_itens.ToNumber(2, tela);
    return t;
}

}  // namespace pdv
