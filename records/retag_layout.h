#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A screen font.
class TRetagGuiFonte {
public:
    std::int32_t zkp_font_id = 0;
    std::string fonte_name;  // family
    std::int32_t fonte_size = 0;
    std::string fonte_estilo;  // style letters

    static constexpr auto JsonFields() {
        using T = TRetagGuiFonte;
        return std::make_tuple(PDV_JSON_KEY(T, zkp_font_id), PDV_JSON_KEY(T, fonte_name), PDV_JSON_KEY(T, fonte_size),
                               PDV_JSON_KEY(T, fonte_estilo));
    }
};

// A screen element.
class TRetagGuiCampo {
public:
    std::int32_t zkp_field_id = 0;
    std::string tipo_campo;  // kind
    std::string rotulo_campo;  // caption

    static constexpr auto JsonFields() {
        using T = TRetagGuiCampo;
        return std::make_tuple(PDV_JSON_KEY(T, zkp_field_id), PDV_JSON_KEY(T, tipo_campo),
                               PDV_JSON_KEY(T, rotulo_campo));
    }
};

// Placement of the screen element zkp_fieldid_fk.
class TRetagGuiLayout {
public:
    std::int32_t zkp_layoutid_fk = 0;
    std::int32_t zkp_fieldid_fk = 0;
    std::int32_t zkp_fontid_fk = 0;
    std::int32_t posicao_xis = 0;  // left
    std::int32_t posicao_yps = 0;  // top
    std::int32_t largura_xis = 0;  // width
    std::int32_t altura_yps = 0;  // height
    std::int32_t cor_fonte = 0;  // font colour
    std::string config_grid;  // grids: comma list of column widths

    static constexpr auto JsonFields() {
        using T = TRetagGuiLayout;
        return std::make_tuple(PDV_JSON_KEY(T, zkp_layoutid_fk), PDV_JSON_KEY(T, zkp_fieldid_fk),
                               PDV_JSON_KEY(T, zkp_fontid_fk), PDV_JSON_KEY(T, posicao_xis),
                               PDV_JSON_KEY(T, posicao_yps), PDV_JSON_KEY(T, largura_xis), PDV_JSON_KEY(T, altura_yps),
                               PDV_JSON_KEY(T, cor_fonte), PDV_JSON_KEY(T, config_grid));
    }
};

// One function key.
class TRetagTeclado {
public:
    std::int32_t id_teclado_fk = 0;
    std::string id_funcao_fk;  // function name (VOLTA, DELE, CANC ...)
    std::string tecla_rotulo;  // key caption
    std::string desc_funcao;  // description
    std::int32_t tecla_mapeada = 0;  // key code
    bool exibir_ajuda = false;  // shown in the help line

    static constexpr auto JsonFields() {
        using T = TRetagTeclado;
        return std::make_tuple(PDV_JSON_KEY(T, id_teclado_fk), PDV_JSON_KEY(T, id_funcao_fk),
                               PDV_JSON_KEY(T, tecla_rotulo), PDV_JSON_KEY(T, desc_funcao),
                               PDV_JSON_KEY(T, tecla_mapeada), PDV_JSON_KEY(T, exibir_ajuda));
    }
};

// One payment method of the payment screen.
class TRetagConfigPagamento {
public:
    std::int32_t id_teclado_fk = 0;
    std::int32_t cod_tpag_fk = 0;  // payment type code (tPag)
    std::string tecla_atalho;  // shortcut key
    std::string rotulo;  // label
    Money parc_min;  // minimum instalment amount
    std::int32_t max_parc = 0;  // maximum instalments
    std::int64_t cod_trans = 0;  // transaction code a supervisor must release (> 0)

    static constexpr auto JsonFields() {
        using T = TRetagConfigPagamento;
        return std::make_tuple(PDV_JSON_KEY(T, id_teclado_fk), PDV_JSON_KEY(T, cod_tpag_fk),
                               PDV_JSON_KEY(T, tecla_atalho), PDV_JSON_KEY(T, rotulo), PDV_JSON_KEY(T, parc_min),
                               PDV_JSON_KEY(T, max_parc), PDV_JSON_KEY(T, cod_trans));
    }
};

// Help address of a screen.
class TRetagAjuda {
public:
    std::int32_t num_tela = 0;
    std::string url_ajuda;

    static constexpr auto JsonFields() {
        using T = TRetagAjuda;
        return std::make_tuple(PDV_JSON_KEY(T, num_tela), PDV_JSON_KEY(T, url_ajuda));
    }
};

// Screen layout, keyboard map, payment methods and help pages (GET /layout/,
// cache file "layout.conf").
class TRetagLayout {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagGuiFonte> fontes;
    JsonList<TRetagGuiCampo> campos;
    JsonList<TRetagGuiLayout> layout;
    JsonList<TRetagTeclado> teclado;
    JsonList<TRetagConfigPagamento> formas;
    JsonList<TRetagAjuda> ajuda;
    std::string url_fotos;  // image base address
    std::string ext_fotos;  // image file extension

    static constexpr auto JsonFields() {
        using T = TRetagLayout;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, fontes), PDV_JSON_KEY(T, campos),
                               PDV_JSON_KEY(T, layout), PDV_JSON_KEY(T, teclado), PDV_JSON_KEY(T, formas),
                               PDV_JSON_KEY(T, ajuda), PDV_JSON_KEY(T, url_fotos), PDV_JSON_KEY(T, ext_fotos));
    }
};

}  // namespace pdv
