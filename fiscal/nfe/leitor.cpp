#include "fiscal/nfe/leitor.h"

#include <string.h>

#include <fstream>
#include <istream>
#include <iterator>

#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/nfe/virixmlbase.h"
#include "platform/exceptions.h"
#include "platform/strutils.h"

namespace pdv {

TLeitorLerValorCampoProc LeitorLerValorCampo;

namespace {

constexpr std::size_t npos = std::string::npos;

// Characters i..i+n-1 (1-based), or what there is of them.
std::string Trecho(const std::string& s, std::size_t i, std::size_t n) {
    return i - 1 < s.size() ? s.substr(i - 1, n) : std::string();
}

[[noreturn]] void ErroConversao(const std::string& texto) {
    throw EVIRiException("\"" + texto + "\" não é uma data ou hora válida");
}

int Parte(const std::string& s, std::size_t i, std::size_t n) {
    const std::string t = Trecho(s, i, n);
    if (!TextoNumerico(t) || t.size() != n)
        ErroConversao(s);
    return std::stoi(t);
}

// Seconds: 0 when missing or not a number.
int Segundos(const std::string& s, std::size_t i) {
    const std::string t = Trecho(s, i, 2);
    return TextoNumerico(t) && t.size() == 2 ? std::stoi(t) : 0;
}

DateTime Monta(const std::string& texto, int ano, int mes, int dia, int h = 0, int n = 0, int s = 0) {
    const auto r = DateTime::Encode(ano, mes, dia, h, n, s);
    if (!r)
        ErroConversao(texto);
    return *r;
}

DateTime Hora(const std::string& texto, int h, int n, int s) { return Monta(texto, 1899, 12, 30, h, n, s); }

// Position of needle in s from `de`, npos when absent. memmem is far faster
// than a search that stops at every "<" of the text.
// Only a needle that ends before `ate` counts.
std::size_t Busca(std::string_view s, std::string_view agulha, std::size_t de = 0, std::size_t ate = npos) {
    ate = std::min(ate, s.size());
    if (de > ate)
        return npos;
    const void* p = memmem(s.data() + de, ate - de, agulha.data(), agulha.size());
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

char Maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of a tag (upper case, beginning with "<") in s from `de`, the
// letters of the text compared without case; npos when absent.
std::size_t BuscaTagSemCaixa(std::string_view s, std::string_view tag, std::size_t de = 0) {
    const std::size_t n = tag.size();
    if (n == 0 || s.size() < n)
        return npos;
    const std::size_t ultimo = s.size() - n;
    while (de <= ultimo) {
        const void* p = memchr(s.data() + de, tag[0], ultimo - de + 1);
        if (p == nullptr)
            return npos;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
        std::size_t k = 1;
        while (k < n && Maiuscula(s[i + k]) == tag[k])
            ++k;
        if (k == n)
            return i;
        de = i + 1;
    }
    return npos;
}

// The first of the opening forms of a group, searched in that order.
std::size_t Abertura(std::string_view s, const std::string& nome, std::size_t de) {
    std::string forma;
    forma.reserve(nome.size() + 2);
    forma += '<';
    forma += nome;
    forma += '>';
    for (const char fim : {'>', ' ', ':'}) {
        forma.back() = fim;
        const auto p = Busca(s, forma, de);
        if (p != npos)
            return p;
    }
    return npos;
}

// The end (one past the last character) of the closing tag that matches the
// group opened at `abertura`, counting groups of the same name opened inside
// it; npos when it never closes.
std::size_t FimDoGrupo(std::string_view s, const std::string& fim, std::size_t abertura) {
    const std::string abre1 = "<" + fim + ">", abre2 = "<" + fim + " ";
    const std::string fecha1 = "</" + fim + ">", fecha2 = "</" + fim + ":";
    int profundidade = 1;
    std::size_t i = abertura + 1;
    for (;;) {
        // Openings count only before the nearest closing tag.
        const std::size_t f1 = Busca(s, fecha1, i);
        const std::size_t f2 = Busca(s, fecha2, i, f1 == npos ? npos : f1 + fecha2.size() - 1);
        const std::size_t f = std::min(f1, f2);
        if (f == npos)
            return npos;
        const std::size_t a = std::min(Busca(s, abre1, i, f), Busca(s, abre2, i, f));
        if (a < f) {
            ++profundidade;
            i = a + 1;
            continue;
        }
        if (--profundidade == 0) {
            if (f == f1)
                return f + fecha1.size();
            const auto maior = s.find('>', f);
            return maior == npos ? s.size() : maior + 1;
        }
        i = f + 1;
    }
}

}  // namespace

TLeitor::TLeitor() : Niveis(11) {}

void TLeitor::SetGrupo(std::string grupo) {
    grupoProprio_ = std::move(grupo);
    grupo_ = grupoProprio_;
}

void TLeitor::SetGrupoVista(std::string_view grupo) { grupo_ = grupo; }

void TLeitor::LimitaDocumento(std::string_view trecho) {
    arquivoDados_ = Arquivo.data();
    arquivoTamanho_ = Arquivo.size();
    limite_ = trecho;
    for (auto& n : Niveis)
        n = {};
    grupo_ = {};
}

void TLeitor::LiberaDocumento() { LimitaDocumento({}); }

std::string_view TLeitor::Documento() const { return limite_.data() != nullptr ? limite_ : std::string_view(Arquivo); }

bool TLeitor::CarregaArquivo(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f)
        throw EVIRiException("Não foi possível abrir o arquivo " + arquivo);
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Any kind of line break ends a line; each line is followed by a line feed.
    std::string r;
    r.reserve(texto.size() + 1);
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\r') {
            r += '\n';
            if (i + 1 < texto.size() && texto[i + 1] == '\n')
                ++i;
        } else {
            r += c;
        }
    }
    if (!r.empty() && r.back() != '\n')
        r += '\n';
    Arquivo = std::move(r);
    return true;
}

bool TLeitor::CarregaStream(std::istream& entrada) {
    Arquivo.assign(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
    return true;
}

std::string_view TLeitor::ExtraiGrupo(int nivel, const std::string& tag, const std::string& tagFim, int ocorrencia) {
    if (Arquivo.data() != arquivoDados_ || Arquivo.size() != arquivoTamanho_) {
        // Another document: the levels cut from the old one are gone.
        for (auto& n : Niveis)
            n = {};
        limite_ = {};
        arquivoDados_ = Arquivo.data();
        arquivoTamanho_ = Arquivo.size();
    }
    Niveis.at(0) = Documento();
    const std::string nome = Trim(tag);
    const std::string fim = Trim(tagFim).empty() ? nome : Trim(tagFim);
    const std::string_view s = Niveis.at(static_cast<std::size_t>(nivel - 1));
    Niveis.at(static_cast<std::size_t>(nivel));  // a level beyond the last raises here
    SetGrupoVista({});

    std::size_t de = 0;
    for (int k = 1; k < ocorrencia; ++k) {
        const auto a = Abertura(s, nome, de);
        if (a == npos)
            return {};
        const auto f = FimDoGrupo(s, fim, a);
        if (f == npos)
            return {};
        de = f;
    }
    const auto a = Abertura(s, nome, de);
    if (a == npos)
        return {};
    const auto f = FimDoGrupo(s, fim, a);
    if (f == npos)
        return {};
    std::string_view grupo = s.substr(a, f - a);
    while (!grupo.empty() && static_cast<unsigned char>(grupo.back()) <= ' ')
        grupo.remove_suffix(1);
    Niveis[static_cast<std::size_t>(nivel)] = grupo;
    SetGrupoVista(grupo);
    return grupo;
}

TValorLido TLeitor::LeCampo(TpcnTipoCampo tipo, std::string_view tag, std::string_view tagParada) {
    const std::string T = UpperCase(Aparado(tag));
    const std::string_view G = grupo_;
    std::string abre, fecha;
    abre.reserve(T.size() + 2);
    abre += '<';
    abre += T;
    abre += '>';
    fecha.reserve(T.size() + 3);
    fecha += "</";
    fecha += T;
    fecha += '>';
    // Positions are kept 1-based with 0 for "absent", as the rules compare them.
    auto pos = [&](std::string_view alvo) -> std::size_t {
        const auto p = BuscaTagSemCaixa(G, alvo);
        return p == npos ? 0 : p + 1;
    };
    const std::size_t A = pos(abre);
    std::size_t L;
    const std::string_view parada = Aparado(tagParada);
    if (!parada.empty()) {
        L = pos("<" + UpperCase(parada) + ">");
        if (L == 0)
            L = A;
    } else {
        L = pos(fecha);
    }
    std::string conteudo;
    if (L >= A) {
        std::size_t inicio;  // 0-based start of the content
        if (A > 0) {
            inicio = A - 1 + abre.size();
        } else {
            // An opening tag with attributes: after the last ">" before L.
            const auto maior = L > 0 ? G.rfind('>', L - 1) : npos;
            inicio = maior == npos ? 0 : maior + 1;
        }
        const auto f = BuscaTagSemCaixa(G, fecha, inicio);
        if (f != npos && f >= inicio)
            conteudo = Aparado(G.substr(inicio, f - inicio));
    }

    if (LeitorLerValorCampo) {
        TValorLido valor;
        bool processado = false;
        LeitorLerValorCampo(tipo, T, conteudo, valor, processado);
        if (processado)
            return valor;
    }

    const auto inteiro = [&]() -> std::int64_t { return LeInteiroTolerante(conteudo).value_or(0); };
    const auto decimal = [&](int casas) -> double {
        if (!FloatIsIntString)
            return LeDecimalTolerante(conteudo);
        std::string t = conteudo;
        if (t.size() < static_cast<std::size_t>(casas))
            t.insert(0, static_cast<std::size_t>(casas) - t.size(), '0');
        t.insert(t.size() - static_cast<std::size_t>(casas), ".");
        std::size_t usado = 0;
        double v = 0;
        try {
            v = std::stod(t, &usado);
        } catch (...) {
            usado = 0;
        }
        if (usado != t.size())
            throw EVIRiException("\"" + conteudo + "\" não é um número válido");
        return v;
    };
    if (conteudo.empty()) {
        switch (tipo) {
            case tcDat:
            case tcDatHor:
            case tcHor:
            case tcDatCFe:
            case tcHorCFe:
            case tcDatVcto:
            case tcDatHorCFe:
            case tcDatBol:
                return TValorLido(DateTime());
            default:
                break;
        }
    }
    const std::string& c = conteudo;
    switch (tipo) {
        case tcStr:
            return TValorLido(Trim(ReverterFiltroTextoXML(c)));
        case tcEsp:
            return TValorLido(c);
        case tcInt: {
            const std::int64_t v = inteiro();
            return TValorLido(static_cast<std::int32_t>(v >= INT32_MIN && v <= INT32_MAX ? v : 0));
        }
        case tcInt64:
            return TValorLido(inteiro());
        case tcDat:
            return TValorLido(Monta(c, Parte(c, 1, 4), Parte(c, 6, 2), Parte(c, 9, 2)));
        case tcDatHor: {
            if (c.find('/') == npos)
                return TValorLido(Monta(c, Parte(c, 1, 4), Parte(c, 6, 2), Parte(c, 9, 2), Parte(c, 12, 2),
                                        Parte(c, 15, 2), Segundos(c, 18)));
            const char c11 = c.size() >= 11 ? c[10] : '\0';
            if (c11 == 'T' || c11 == ' ')
                return TValorLido(Monta(c, Parte(c, 7, 4), Parte(c, 4, 2), Parte(c, 1, 2), Parte(c, 12, 2),
                                        Parte(c, 15, 2), Segundos(c, 18)));
            return TValorLido(Monta(c, Parte(c, 7, 4), Parte(c, 4, 2), Parte(c, 1, 2), Parte(c, 11, 2), Parte(c, 14, 2),
                                    Segundos(c, 17)));
        }
        case tcHor:
            return TValorLido(Hora(c, Parte(c, 1, 2), Parte(c, 4, 2), Segundos(c, 7)));
        case tcHorCFe:
            return TValorLido(Hora(c, Parte(c, 1, 2), Parte(c, 3, 2), Segundos(c, 5)));
        case tcDatCFe:
            return TValorLido(Monta(c, Parte(c, 1, 4), Parte(c, 5, 2), Parte(c, 7, 2)));
        case tcDatVcto:
            return TValorLido(Monta(c, Parte(c, 7, 4), Parte(c, 4, 2), Parte(c, 1, 2)));
        case tcDatBol:
            return TValorLido(Monta(c, Parte(c, 5, 4), Parte(c, 3, 2), Parte(c, 1, 2)));
        case tcDatHorCFe:
            return TValorLido(Monta(c, Parte(c, 1, 4), Parte(c, 5, 2), Parte(c, 7, 2), Parte(c, 9, 2), Parte(c, 11, 2),
                                    Segundos(c, 13)));
        case tcDe2:
            return TValorLido(decimal(2));
        case tcDe3:
            return TValorLido(decimal(3));
        case tcDe4:
            return TValorLido(decimal(4));
        case tcDe5:
            return TValorLido(decimal(5));
        case tcDe6:
            return TValorLido(decimal(6));
        case tcDe7:
            return TValorLido(decimal(7));
        case tcDe8:
            return TValorLido(decimal(8));
        case tcDe10:
            return TValorLido(decimal(10));
        case tcBoolStr:
        case tcStrOrig:
        case tcNumStr:
        case tcDe1:
            break;
    }
    throw EVIRiException("Tag <" + T + "> com conteúdo inválido. " + c);
}

std::string TLeitor::LeCampoCNPJCPF(std::string_view tagParada) {
    std::string r = LeCampo(tcStr, "CNPJ", tagParada).AsString();
    if (Trim(r).empty())
        r = LeCampo(tcStr, "CPF", tagParada).AsString();
    return r;
}

std::string TLeitor::LeAtributo(const std::string& atributo, const std::string& tag) {
    const std::string A = Trim(atributo);
    if (A.empty())
        return {};
    const std::string nomeTag = Trim(tag);
    const std::size_t G = nomeTag.empty() ? npos : grupo_.find(nomeTag);

    auto procura = [&](std::size_t de, std::string& achado) -> std::size_t {
        if (!A.empty() && A.back() == '=') {
            achado = A;
            return grupo_.find(A, de);
        }
        achado = A + "=";
        auto p = grupo_.find(achado, de);
        if (p == npos) {
            achado = A + " ";
            p = grupo_.find(achado, de);
        }
        return p;
    };
    std::string forma;
    std::size_t p = procura(0, forma);
    if (G != npos && (p == npos || p < G))
        p = procura(G, forma);
    if (p == npos)
        return {};
    std::string_view v = Aparado(grupo_.substr(p + forma.size()));
    const auto aspas = v.find_first_of("\"'");
    if (aspas == npos)
        return {};
    const char q = v[aspas];
    v = Aparado(v.substr(aspas + 1));
    const auto fecha = v.find(q);
    if (fecha == npos || fecha == 0)
        return {};
    return Trim(ReverterFiltroTextoXML(v.substr(0, fecha)));
}

int TLeitor::SalvaGrupo() {
    GruposSalvos.emplace_back(grupo_);
    return static_cast<int>(GruposSalvos.size()) - 1;
}

void TLeitor::RestauraGrupo(bool remover) {
    if (GruposSalvos.empty()) {
        SetGrupoVista(Arquivo);
        return;
    }
    SetGrupo(GruposSalvos.back());
    if (remover)
        GruposSalvos.pop_back();
}

}  // namespace pdv
