#pragma once
// The screen layout that the back office pushes, as data: which control
// each element drives, the grid columns of a "config_grid" text, the font
// and colour rules, the login screen's positions and the texts of the sale
// screen's item display. The Qt applier (tconfigtela.h) puts them on the
// controls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/retag_layout.h"
#include "records/retag_mercadorias.h"
#include "platform/formatsettings.h"
#include "platform/money.h"

namespace pdv {

class TSQLCupom;

// How an element is applied to its control.
enum class TTipoAplicacao { Rotulo, CheckBox, Edit, Painel, Imagem, Botao };

// The screens the layout places.
enum class TTelaLayout { Venda, Pagto, Pesquisa, Cadastro };

struct TControleLayout {
    const char* nome;  // the control's object name
    TTipoAplicacao tipo;
};

// The controls an element id drives on a screen, in order (element 44 of
// the search screen places three); empty for an id the screen ignores.
std::vector<TControleLayout> ControlesDoElemento(TTelaLayout tela, std::int32_t id);
// The grid whose columns follow the element's config_grid ("" when none).
const char* GradeDoElemento(TTelaLayout tela, std::int32_t id);

// The column widths of a config_grid text for a grid of that many columns:
// the i-th whole number, or -1 (hidden) when missing or not a number.
std::vector<int> LargurasColunas(std::string_view configGrid, int colunas);
// The shared font (1 to 4) of an element's font id: 1 to 3 as given, any
// other value 4.
int FonteDoElemento(std::int32_t zkpFontId);
// A style text that asks for bold ("Bold Italic" does, "italic" does not).
bool EstiloNegrito(std::string_view estilo);
// A colour number (0x00BBGGRR) as 0xRRGGBB.
std::uint32_t CorRGB(std::int32_t corFonte);
// The payment message's colour: the colour of the last element of the whole
// list whose colour is above 0; white when none.
std::uint32_t CorMensagemPagto(const TRetagLayout& layout);

// The login screen's fields, placed from the window's height and width and
// the sizes of the user field and its label.
struct TPosicoesLogin {
    int passo = 0, base = 0;
    int rotuloEsquerda = 20;
    int topoDados = 0, topoUsuario = 0, topoSenha = 0, topoErro = 0;
    int barraTopo = 0, barraLargura = 0;
    int editEsquerda = 0, editUsuarioTopo = 0, editSenhaTopo = 0;
    int botaoEsquerda = 0, botaoTopo = 0;
};
TPosicoesLogin PosicoesLogin(int alturaJanela, int larguraJanela, int alturaEditUsuario, int larguraRotuloUsuario,
                             int larguraEditUsuario);

// The texts of the sale screen's item display.
struct TTextosItemVenda {
    std::string descricao, precoUnit, quantidade, valorTotal, descontoItem;
    std::string totalCupom, descontoSubtotal;
};
TTextosItemVenda TextosItemVenda(const TSQLCupom& cupom, const TRetagProduto* produto, Money quantidade,
                                 Money precoUnit, Money desconto, const FormatSettings& tela);

}  // namespace pdv
