/*
 * Runs the product search in two modes that share the fields shown on screen. In typing mode
 * Pesquisa turns Texto into a query and fills Grade; hits switch to browsing (Navegando), where
 * ENTER either searches the digits typed or sends the current row's code to the sale. On a mode
 * change the fields are set first, then Atualiza is called, and the focus moves last, so that its
 * target is already enabled.
 */
#include "checkout/pesquisatela.h"

#include "records/retag_mercadorias.h"
#include "store/catalogoloja.h"
#include "store/tsqlcupom.h"
#include "platform/strutils.h"

namespace pdv {

TPesquisaTela::TPesquisaTela(TCatalogoLoja& dm, const TSQLCupom& cupom, const TRetagEmitente& emitente,
                             const TRetagLayout& layout, IVisorPesquisa& visor)
    : dm_(dm), cupom_(cupom), emitente_(emitente), layout_(layout), visor_(visor) {}

void TPesquisaTela::InicializaTela() {
    visor_.GravaLog(" * PESQUISA");
    Texto.clear();
    Digitos.clear();
}

void TPesquisaTela::Pesquisa() {
    visor_.Cursor(true);
    visor_.ProcessaEventos();
    // The destructor restores the cursor, so every return below does it without a call of its own.
    struct CursorNormal {
        IVisorPesquisa& v;
        ~CursorNormal() {
            v.Cursor(false);
            v.ProcessaEventos();
        }
    } cursorNormal{visor_};

    std::string texto = Trim(Texto);
    if (texto.size() <= 2) {
        Mensagem = "Digite ao menos 3 letras";
        visor_.Atualiza();
        return;
    }
    std::int32_t id = -1;
    std::int64_t numero = 0;
    // A positive number is tried as a code first. When a product is found, the search goes by its
    // id with empty text; otherwise the digits are searched as text.
    if (TryStrToInt64(texto, numero) && numero > 0) {
        TRetagProduto produto;
        if (dm_.LocalizaProduto(cupom_.plu_id, numero, produto).ok()) {
            id = produto.id_produto;
            texto.clear();
        }
    }
    const Status status =
        pesquisa_.PesquisaProdutos(dm_.conSQLite, texto, IncluirInativos, OcultarEmbalagens, id > 0 ? id : -1);
    if (!status.ok()) {
        Mensagem = status.text();
        visor_.Atualiza();
        return;
    }
    const auto& hits = pesquisa_.Resultado;
    Grade.clear();
    Grade.reserve(hits.Count());
    for (int i = 0; i < hits.Count(); ++i) {
        const TSQLProduto& p = hits.Items(i);
        Grade.push_back({std::to_string(p.id_produto), p.ucom, p.prod_xprod, p.nome_marca, p.vuncom.ToFixed(2, tela_),
                         std::to_string(p.sku_ativo)});
    }
    LinhaAtual = Grade.empty() ? -1 : 0;
    Mensagem = Format("Encontrados: %d", hits.Count());
    // With no hits the text field stays enabled for another try; with hits it is disabled and the
    // grid takes over.
    TextoHabilitado = Grade.empty();
    if (!Grade.empty()) {
        GradeHabilitada = true;
        Navegando = true;
        visor_.Atualiza();
        visor_.FocaGrade();
    } else {
        visor_.Atualiza();
    }
}

void TPesquisaTela::OpcoesAlteradas(bool incluirInativos, bool ocultarEmbalagens) {
    IncluirInativos = incluirInativos;
    OcultarEmbalagens = ocultarEmbalagens;
    Pesquisa();
}

void TPesquisaTela::TeclaGrade(char tecla) {
    if (tecla >= '0' && tecla <= '9') {
        Digitos += tecla;
        return;
    }
    if (tecla == '\r' || tecla == '\n') {
        // Digits typed since the last ENTER win over the current row: 1, 2, 3 and ENTER search for
        // "123", while ENTER alone picks the row. Browsing ends first, and a search with hits
        // turns it on again.
        if (!Digitos.empty()) {
            TextoHabilitado = true;
            Texto = Digitos;
            Digitos.clear();
            Navegando = false;
            visor_.Atualiza();
            visor_.FocaTexto();
            Pesquisa();
            visor_.ProcessaEventos();
        } else if (LinhaAtual >= 0 && LinhaAtual < static_cast<int>(Grade.size())) {
            Digitos.clear();
            visor_.VoltaParaVenda(Grade[LinhaAtual][0]);
            visor_.ProcessaEventos();
        }
        return;
    }
    visor_.GravaLog("Tecla " + std::to_string(static_cast<unsigned char>(tecla)));
}

void TPesquisaTela::LinhaClicada(int linha) {
    if (linha < 0 || linha >= static_cast<int>(Grade.size()))
        return;
    LinhaAtual = linha;
    std::int64_t codigo = -1;
    // The code must fit a 32-bit id before the cast below. A row whose code does not is still
    // selected, but no photo is requested.
    if (!TryStrToInt64(Grade[linha][0], codigo) || codigo < 0 || codigo > INT32_MAX)
        return;
    Mensagem = visor_.CarregaFoto(emitente_.url_fotos, static_cast<std::int32_t>(codigo), layout_.ext_fotos);
    visor_.Atualiza();
}

void TPesquisaTela::SaiDaNavegacao() {
    Navegando = false;
    GradeHabilitada = false;
    TextoHabilitado = true;
    visor_.Atualiza();
    visor_.FocaTexto();
    visor_.ProcessaEventos();
}

// Goes back one level at a time: browsing returns to typing, and typing returns to the sale with
// an empty code.
void TPesquisaTela::Voltar() {
    if (Navegando) {
        SaiDaNavegacao();
        return;
    }
    visor_.VoltaParaVenda({});
    visor_.ProcessaEventos();
}

void TPesquisaTela::Abre(const std::string& digitado) {
    if (Navegando) {
        visor_.FocaGrade();
        return;
    }
    Mensagem = "#";
    TextoHabilitado = true;
    Texto = UpperCase(digitado);
    visor_.Atualiza();
    visor_.FocaTexto();
}

bool TPesquisaTela::LinhaInativa(int linha) const {
    // Column 5 holds sku_ativo as text, hence the comparison with "0". The bounds are tested
    // first, so a row outside the grid answers false.
    return linha >= 0 && linha < static_cast<int>(Grade.size()) && Grade[linha][5] == "0";
}

}  // namespace pdv
