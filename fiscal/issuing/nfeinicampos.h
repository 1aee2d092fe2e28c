#pragma once
// The key tables of the NF-e INI text. Each section's keys are one constant
// table of CampoINI over the model group the section fills; LerCampos and
// EscreverCampos walk a table, so a key is described once for both ways.
//
// A field's keys are written "a>b>c", in the order of precedence: for
// texts, decimals, dates and codes the first key that is present gives the
// value (even an empty one); for integers the first key that holds an
// integer. When no key gives a value the field takes its default, itself
// read as a value of the field's type. The writer writes the first key (or
// the one the field names) with the field's value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/issuing/nfeinitexto.h"
#include "platform/datetime.h"
#include "platform/money.h"

namespace pdv {

enum class TipoCampoINI : std::uint8_t {
    Texto,
    Inteiro,  // 32-bit; empty or not an integer gives the default
    InteiroEstrito,  // absent, empty or not an integer fails the reading
    Dinheiro,  // fixed point with four decimals
    Numero,  // double
    Data,  // written as the date alone
    DataHora,  // written with the time unless it is midnight
    Codigo  // an enumeration through its code conversions
};

enum class LeituraINI : std::uint8_t {
    Normal,
    NaoVazio,  // set only when one of its keys holds a non-empty value
    Nao  // written only (or read by hand)
};

template <class G>
struct CampoINI {
    std::string_view chaves;
    TipoCampoINI tipo = TipoCampoINI::Texto;
    std::string_view padrao;
    std::string_view escrita;  // the written key: empty for the first of chaves, "-" for none
    LeituraINI leitura = LeituraINI::Normal;
    bool (*escreverSe)(const G&) = nullptr;
    std::string& (*texto)(G&) = nullptr;
    std::int32_t& (*inteiro)(G&) = nullptr;
    Money& (*dinheiro)(G&) = nullptr;
    double& (*numero)(G&) = nullptr;
    DateTime& (*data)(G&) = nullptr;
    // A date-time's own UTC offset, read and written with it.
    std::string& (*fuso)(G&) = nullptr;
    std::string (*codigoTexto)(const G&) = nullptr;
    void (*codigoDefine)(G&, std::string_view) = nullptr;

    CampoINI Escrita(std::string_view chave) const {
        CampoINI c = *this;
        c.escrita = chave;
        return c;
    }
    CampoINI NaoEscrito() const { return Escrita("-"); }
    CampoINI NaoLido() const {
        CampoINI c = *this;
        c.leitura = LeituraINI::Nao;
        return c;
    }
    CampoINI SoNaoVazio() const {
        CampoINI c = *this;
        c.leitura = LeituraINI::NaoVazio;
        return c;
    }
    CampoINI Se(bool (*condicao)(const G&)) const {
        CampoINI c = *this;
        c.escreverSe = condicao;
        return c;
    }
    std::string_view ChaveEscrita() const { return escrita.empty() ? chaves.substr(0, chaves.find('>')) : escrita; }
};

// Factories of the table rows; the accessors are captureless lambdas
// (PDV_INI_REF, PDV_INI_COD) turned into function pointers.
template <class G>
struct CamposINI {
    using C = CampoINI<G>;
    static C Novo(std::string_view chaves, TipoCampoINI tipo, std::string_view padrao) {
        C c;
        c.chaves = chaves;
        c.tipo = tipo;
        c.padrao = padrao;
        return c;
    }
    static C Texto(std::string_view chaves, std::string& (*r)(G&), std::string_view padrao = {}) {
        C c = Novo(chaves, TipoCampoINI::Texto, padrao);
        c.texto = r;
        return c;
    }
    static C Inteiro(std::string_view chaves, std::int32_t& (*r)(G&), std::string_view padrao = "0") {
        C c = Novo(chaves, TipoCampoINI::Inteiro, padrao);
        c.inteiro = r;
        return c;
    }
    static C Estrito(std::string_view chaves, std::int32_t& (*r)(G&)) {
        C c = Novo(chaves, TipoCampoINI::InteiroEstrito, {});
        c.inteiro = r;
        return c;
    }
    static C Dinheiro(std::string_view chaves, Money& (*r)(G&)) {
        C c = Novo(chaves, TipoCampoINI::Dinheiro, "0");
        c.dinheiro = r;
        return c;
    }
    static C Numero(std::string_view chaves, double& (*r)(G&)) {
        C c = Novo(chaves, TipoCampoINI::Numero, "0");
        c.numero = r;
        return c;
    }
    static C Data(std::string_view chaves, DateTime& (*r)(G&)) {
        C c = Novo(chaves, TipoCampoINI::Data, "0");
        c.data = r;
        return c;
    }
    static C DataHora(std::string_view chaves, DateTime& (*r)(G&)) {
        C c = Novo(chaves, TipoCampoINI::DataHora, "0");
        c.data = r;
        return c;
    }
    static C DataHoraFuso(std::string_view chaves, DateTime& (*r)(G&), std::string& (*f)(G&)) {
        C c = DataHora(chaves, r);
        c.fuso = f;
        return c;
    }
    static C Codigo(std::string_view chaves, std::string (*texto)(const G&), void (*define)(G&, std::string_view),
                    std::string_view padrao = {}) {
        C c = Novo(chaves, TipoCampoINI::Codigo, padrao);
        c.codigoTexto = texto;
        c.codigoDefine = define;
        return c;
    }
};

#define PDV_INI_REF(campo) \
    [](auto& g) -> auto& { return g.campo; }
#define PDV_INI_COD(campo, Conversao)                                                          \
    [](const auto& g) { return Conversao##ToStr(g.campo); }, [](auto& g, std::string_view t) { \
        bool ok = false;                                                                       \
        g.campo = StrTo##Conversao(ok, t);                                                     \
    }

template <class G>
void LerCampo(const TextoININFe& ini, std::string_view secao, const CampoINI<G>& c, G& g) {
    if (c.leitura == LeituraINI::Nao)
        return;
    if (c.tipo == TipoCampoINI::Inteiro) {
        c.inteiro(g) = ini.PrimeiroInteiro(secao, c.chaves).value_or(LerInteiroINI(c.padrao).value_or(0));
        return;
    }
    const std::optional<std::string> v = ini.PrimeiroPresente(secao, c.chaves);
    if (c.leitura == LeituraINI::NaoVazio) {
        bool algum = false;
        std::string_view chaves = c.chaves;
        while (!algum) {
            const std::size_t fim = chaves.find('>');
            auto outro = ini.Valor(secao, chaves.substr(0, fim));
            algum = outro && !outro->empty();
            if (fim == std::string_view::npos)
                break;
            chaves.remove_prefix(fim + 1);
        }
        if (!algum)
            return;
    }
    const std::string texto = v ? *v : std::string(c.padrao);
    const std::string_view chave = c.chaves.substr(0, c.chaves.find('>'));
    switch (c.tipo) {
        case TipoCampoINI::Texto:
            c.texto(g) = texto;
            break;
        case TipoCampoINI::InteiroEstrito:
            c.inteiro(g) = LerInteiroEstritoINI(v ? *v : std::string(), secao, chave);
            break;
        case TipoCampoINI::Dinheiro:
            c.dinheiro(g) = LerDinheiroINI(texto).value_or(Money());
            break;
        case TipoCampoINI::Numero:
            c.numero(g) = LerNumeroINI(texto).value_or(0.0);
            break;
        case TipoCampoINI::Data:
        case TipoCampoINI::DataHora:
            c.data(g) = LerDataINI(texto, secao, chave);
            if (c.fuso)
                c.fuso(g) = FusoDaDataHora(texto);
            break;
        case TipoCampoINI::Codigo:
            c.codigoDefine(g, texto);
            break;
        case TipoCampoINI::Inteiro:
            break;
    }
}

template <class G>
void LerCampos(const TextoININFe& ini, std::string_view secao, std::span<const CampoINI<G>> campos, G& g) {
    for (const CampoINI<G>& c : campos)
        LerCampo(ini, secao, c, g);
}

template <class G>
std::string TextoDoCampo(const CampoINI<G>& c, const G& g) {
    // The accessors hand out references for both ways; writing reads only.
    G& m = const_cast<G&>(g);
    switch (c.tipo) {
        case TipoCampoINI::Texto:
            return c.texto(m);
        case TipoCampoINI::Inteiro:
        case TipoCampoINI::InteiroEstrito:
            return std::to_string(c.inteiro(m));
        case TipoCampoINI::Dinheiro:
            return EscreverDinheiroINI(c.dinheiro(m));
        case TipoCampoINI::Numero:
            return EscreverNumeroINI(c.numero(m));
        case TipoCampoINI::Data:
            return EscreverDataINI(c.data(m), false);
        case TipoCampoINI::DataHora:
            return EscreverDataINI(c.data(m), true) + (c.fuso ? c.fuso(m) : std::string());
        case TipoCampoINI::Codigo:
            return c.codigoTexto(g);
    }
    return {};
}

template <class G>
void EscreverCampos(TextoININFe& ini, std::string_view secao, std::span<const CampoINI<G>> campos, const G& g) {
    for (const CampoINI<G>& c : campos) {
        if (c.escrita == "-" || (c.escreverSe && !c.escreverSe(g)))
            continue;
        ini.Escrever(secao, c.ChaveEscrita(), TextoDoCampo(c, g));
    }
}

// Sections spelled two ways: the first name when that section holds a key,
// else the second.
inline std::string SecaoOuAlternativa(const TextoININFe& ini, std::string primeira, std::string segunda) {
    return ini.SecaoComChaves(primeira) ? primeira : segunda;
}

// A leading key's value that goes on: neither absent, "FIM" nor empty.
inline bool ContinuaLista(const std::optional<std::string>& v) { return v && !v->empty() && *v != "FIM"; }

}  // namespace pdv
