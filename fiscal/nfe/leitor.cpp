#include "fiscal/nfe/leitor.h"

#include <string.h>

#include <algorithm>
#include <cstring>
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
    if (de > ate || ate - de < agulha.size() || agulha.empty())
        return npos;
    const void* p = memmem(s.data() + de, ate - de, agulha.data(), agulha.size());
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

char Maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a name of the text is the tag, letters compared without case.
bool MesmoNome(std::string_view nome, std::string_view tag) {
    if (nome.size() != tag.size())
        return false;
    for (std::size_t k = 0; k < nome.size(); ++k)
        if (nome[k] != tag[k] && Maiuscula(nome[k]) != Maiuscula(tag[k]))
            return false;
    return true;
}

// The first of the opening forms of a group ("<name>", then "<name ", then
// "<name:"), in that order of preference, in one pass over the text.
std::size_t AberturaPorBusca(std::string_view s, std::string_view nome, std::size_t de) {
    std::string inicio(1, '<');
    inicio.append(nome);
    std::size_t espaco = npos, doisPontos = npos;
    for (std::size_t p = Busca(s, inicio, de); p != npos; p = Busca(s, inicio, p + 1)) {
        const std::size_t q = p + inicio.size();
        if (q >= s.size())
            break;
        if (s[q] == '>')
            return p;
        if (s[q] == ' ' && espaco == npos)
            espaco = p;
        else if (s[q] == ':' && doisPontos == npos)
            doisPontos = p;
    }
    return espaco != npos ? espaco : doisPontos;
}

// The end (one past the last character) of the closing tag that matches the
// group opened at `abertura`, counting groups of the same name opened inside
// it; npos when it never closes.
std::size_t FimDoGrupoPorBusca(std::string_view s, std::string_view fimDoNome, std::size_t abertura) {
    const std::string fim(fimDoNome);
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

// One bit of 128 for a tag name (without case): a name whose bit an index
// lacks is nowhere in its text. From its length and three of its letters,
// in constant time (a field is looked for by it at every read; the case
// folded by one bit, which is enough for a filter): the names of a
// document's group spread over the bits about as a hash of every letter
// spreads them.
unsigned BitDoNome(std::string_view nome) {
    const std::size_t n = nome.size();
    if (n == 0)
        return 0;
    const auto letra = [&](std::size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(nome[k])) | 0x20u;
    };
    return (letra(0) + letra(n - 1) * 7u + letra(n / 2) * 13u + static_cast<unsigned>(n) * 29u) & 127u;
}

// A name's hash (with case) for the index of a whole document's names: its
// first and last eight characters (the whole of most names) and its length,
// each mixed by a multiplication, without a step per character.
std::uint32_t HashDoNome(std::string_view nome) {
    const std::size_t n = nome.size();
    const std::size_t k = std::min<std::size_t>(n, 8);
    std::uint64_t inicio = 0, fim = 0;
    if (k > 0) {
        std::memcpy(&inicio, nome.data(), k);
        std::memcpy(&fim, nome.data() + n - k, k);
    }
    const std::uint64_t h = inicio * 0x9E3779B97F4A7C15ull ^ (fim + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full ^
                            n * 0x165667B19E3779F9ull;
    return static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h);
}

// The characters that end a tag's name.
constexpr bool FimDoNome(char c) { return c == '>' || c == '<' || c == ' ' || c == ':'; }

// Whether the text has `nome` at `de` followed by one of the characters.
bool NomeSeguidoDe(std::string_view s, std::size_t de, std::string_view nome, char a, char b) {
    const std::size_t q = de + nome.size();
    return q < s.size() && (s[q] == a || s[q] == b) && s.compare(de, nome.size(), nome) == 0;
}

// The stream's text up to one byte past the limit (0: no limit), so that a
// longer one is known without being read whole.
std::string LeAteOLimite(std::istream& entrada, std::size_t limite) {
    std::string texto;
    char bloco[65536];
    while (entrada && (limite == 0 || texto.size() <= limite)) {
        const std::size_t quer = limite == 0 ? sizeof bloco : std::min(sizeof bloco, limite + 1 - texto.size());
        entrada.read(bloco, static_cast<std::streamsize>(quer));
        texto.append(bloco, static_cast<std::size_t>(entrada.gcount()));
        if (entrada.gcount() == 0)
            break;
    }
    return texto;
}

}  // namespace

void TLeitor::Indice::Monta(std::string_view texto) {
    // Every "<" of the text, in order, with the ">" that ends its tag: one
    // pass over the text, however many groups and fields are then looked
    // for in it. Each "<" is a candidate, so the answers are those of plain
    // searches of the text.
    dados = texto.data();
    tamanho = texto.size();
    completo = true;
    marcas.clear();
    const char* const t = texto.data();
    const std::size_t n = texto.size();
    // About one tag in 12 characters of a document.
    marcas.reserve(n / 12 + 1);
    for (std::size_t p = texto.find('<'); p != npos;) {
        const bool fecha = p + 1 < n && t[p + 1] == '/';
        // The name (up to a blank, a colon or the tag's end), then the
        // rest of the tag.
        const std::size_t nome = p + (fecha ? 2 : 1);
        std::size_t f = nome;
        while (f < n && !FimDoNome(t[f]))
            ++f;
        const unsigned bit = BitDoNome(texto.substr(nome, f - nome));
        while (f < n && t[f] != '>' && t[f] != '<')
            ++f;
        const bool fim = f < n && t[f] == '>';
        marcas.push_back({p, fim ? f : npos, kNenhuma, static_cast<std::uint8_t>(bit), fecha});
        // The next tag: a "<" that stopped this one, or the next after it.
        p = f < n && t[f] == '<' ? f : texto.find('<', f);
    }
    Encadeia();
}

void TLeitor::Indice::Encadeia() {
    primeira.fill(kNenhuma);
    for (std::size_t i = marcas.size(); i-- > 0;) {
        Marca& m = marcas[i];
        std::uint32_t& cabeca = primeira[m.bit * 2u + (m.fecha ? 1u : 0u)];
        m.proxima = cabeca;
        cabeca = static_cast<std::uint32_t>(i);
    }
}

void TLeitor::Indice::MontaDe(const Indice& pai, std::string_view texto, std::size_t inicio) {
    // A group of an indexed text: its tags are the text's between its ends.
    dados = texto.data();
    tamanho = texto.size();
    completo = true;
    if (inicio == 0 && texto.size() == pai.tamanho) {
        // The whole text (an item read alone, cut as its own group): the
        // same tags, the same chains.
        marcas = pai.marcas;
        primeira = pai.primeira;
        return;
    }
    marcas.clear();
    const std::size_t fimDoTexto = inicio + texto.size();
    auto m = std::lower_bound(pai.marcas.begin(), pai.marcas.end(), inicio,
                              [](const Marca& a, std::size_t p) { return a.posicao < p; });
    for (; m != pai.marcas.end() && m->posicao < fimDoTexto; ++m) {
        marcas.push_back({m->posicao - inicio, m->fim != npos && m->fim < fimDoTexto ? m->fim - inicio : npos, kNenhuma,
                          m->bit, m->fecha});
    }
    Encadeia();
}

void TLeitor::Indice::MontaNomes(std::string_view texto) {
    dados = texto.data();
    tamanho = texto.size();
    completo = false;
    marcas.clear();
    primeira.fill(kNenhuma);
    nomes.assign(kNomes, Nome{0, kNenhuma});
    nomesCheios = false;
    std::size_t ocupados = 0;
    const char* const t = texto.data();
    const std::size_t n = texto.size();
    for (std::size_t p = texto.find('<'); p != npos;) {
        // The name: up to the tag's end, a blank, a colon or a "/" (a
        // closing tag's name is empty).
        std::size_t f = p + 1;
        while (f < n && !FimDoNome(t[f]) && t[f] != '/')
            ++f;
        const std::uint32_t h = HashDoNome(texto.substr(p + 1, f - p - 1));
        std::size_t lugar = h & (kNomes - 1);
        while (nomes[lugar].posicao != kNenhuma && nomes[lugar].hash != h)
            lugar = (lugar + 1) & (kNomes - 1);
        if (nomes[lugar].posicao == kNenhuma) {
            // One place is always left free, so that a look ends.
            if (ocupados + 1 < kNomes) {
                nomes[lugar] = {h, static_cast<std::uint32_t>(std::min<std::size_t>(p, kNenhuma - 1))};
                ++ocupados;
            } else {
                nomesCheios = true;
            }
        }
        // The next tag: no "<" lies inside the name.
        p = f < n && t[f] == '<' ? f : texto.find('<', f);
    }
}

std::size_t TLeitor::Indice::InicioDoNome(std::string_view nome) const {
    if (nomes.empty())
        return npos;  // an index never made: an empty text
    const std::uint32_t h = HashDoNome(nome);
    for (std::size_t lugar = h & (kNomes - 1); nomes[lugar].posicao != kNenhuma; lugar = (lugar + 1) & (kNomes - 1))
        if (nomes[lugar].hash == h)
            return nomes[lugar].posicao;
    return nomesCheios ? 0 : npos;
}

const TLeitor::Indice* TLeitor::IndiceDe(std::string_view texto, std::size_t vaga) {
    // The whole document keeps its own index while it is read in parts.
    const bool documento = texto.data() == Arquivo.data() && texto.size() == Arquivo.size();
    Indice& i = documento ? indiceDoArquivo_ : indices_[vaga];
    if (i.dados != texto.data() || i.tamanho != texto.size()) {
        if (texto.size() > kIndiceAte)
            i.MontaNomes(texto);
        else
            i.Monta(texto);
    }
    return &i;
}

std::size_t TLeitor::Abertura(std::string_view s, const Indice* indice, std::string_view nome, std::size_t de) {
    // The name alone, or the name and what follows it ("det nItem=..."):
    // the name's end, and whether anything else than a blank or a colon
    // ends it (a character by character test: a search for any of several
    // characters costs a library call per character).
    std::size_t fimDoToken = nome.size();
    bool soNome = true;
    for (std::size_t k = 0; k < nome.size(); ++k) {
        const char c = nome[k];
        if (c == ' ' || c == ':' || c == '>' || c == '/' || c == '<') {
            soNome = false;
            if (c == ' ' || c == ':') {
                fimDoToken = k;
                break;
            }
        }
    }
    if (!indice->completo) {
        // A whole document: its names tell the groups it cannot have; the
        // others are searched for in the text.
        if (!soNome)
            return AberturaPorBusca(s, nome, de);
        const std::size_t primeiro = indice->InicioDoNome(nome);
        return primeiro == npos ? npos : AberturaPorBusca(s, nome, std::max(de, primeiro));
    }
    // The tags whose name (up to a blank or a colon) is the name's.
    const std::string_view token = nome.substr(0, fimDoToken);
    std::size_t espaco = npos, doisPontos = npos;
    for (std::uint32_t i = indice->Primeira(BitDoNome(token), false); i != kNenhuma; i = indice->marcas[i].proxima) {
        const Marca& m = indice->marcas[i];
        if (m.posicao < de)
            continue;
        const std::size_t q = m.posicao + 1 + nome.size();
        if (q >= s.size() || s.compare(m.posicao + 1, nome.size(), nome) != 0)
            continue;
        if (s[q] == '>')
            return m.posicao;
        if (s[q] == ' ' && espaco == npos)
            espaco = m.posicao;
        else if (s[q] == ':' && doisPontos == npos)
            doisPontos = m.posicao;
    }
    return espaco != npos ? espaco : doisPontos;
}

std::size_t TLeitor::FimDoGrupo(std::string_view s, const Indice* indice, std::string_view fim, std::size_t abertura) {
    if (!indice->completo)
        return FimDoGrupoPorBusca(s, fim, abertura);
    // The opening and closing tags of that name, in the order of the text.
    const unsigned bit = BitDoNome(fim);
    std::uint32_t abre = indice->Primeira(bit, false), fecha = indice->Primeira(bit, true);
    int profundidade = 1;
    while (fecha != kNenhuma) {
        const bool ehFechamento = abre == kNenhuma || indice->marcas[fecha].posicao < indice->marcas[abre].posicao;
        std::uint32_t& i = ehFechamento ? fecha : abre;
        const Marca& m = indice->marcas[i];
        i = m.proxima;
        if (m.posicao <= abertura)
            continue;
        if (ehFechamento) {
            if (!NomeSeguidoDe(s, m.posicao + 2, fim, '>', ':') || --profundidade > 0)
                continue;
            const std::size_t q = m.posicao + 2 + fim.size();
            if (s[q] == '>')
                return q + 1;
            const auto maior = s.find('>', m.posicao);
            return maior == npos ? s.size() : maior + 1;
        }
        if (NomeSeguidoDe(s, m.posicao + 1, fim, '>', ' '))
            ++profundidade;
    }
    return npos;
}

TLeitor::TLeitor() : Niveis(11) {}

void TLeitor::ConfereTamanho(std::size_t tamanho) const {
    if (TamanhoMaximo > 0 && tamanho > TamanhoMaximo)
        throw EVIRiException(
            Format("Documento com %zu bytes, acima do limite de %zu bytes do leitor", tamanho, TamanhoMaximo));
}

void TLeitor::SetGrupo(std::string grupo) {
    ConfereTamanho(grupo.size());
    grupoProprio_ = std::move(grupo);
    EsqueceIndices();
    SetGrupoVista(grupoProprio_);
}

void TLeitor::EsqueceIndices() {
    for (Indice& i : indices_) {
        i.dados = nullptr;
        i.tamanho = 0;
    }
}

void TLeitor::SetGrupoVista(std::string_view grupo) {
    ConfereTamanho(grupo.size());
    grupo_ = grupo;
    vagaGrupo_ = kVagaDoGrupo;
}

std::size_t TLeitor::PosicaoDaTag(std::string_view tag, unsigned bit, bool fecha, std::size_t de) {
    const std::string_view G = grupo_;
    if (G.size() > kIndiceAte) {
        // A group as large as a whole document is read for a field or two:
        // searched directly, without an index.
        const std::size_t n = tag.size() + (fecha ? 3 : 2);
        for (std::size_t p = G.find('<', de); p != npos && p + n <= G.size(); p = G.find('<', p + 1)) {
            const std::size_t nome = p + (fecha ? 2 : 1);
            if ((!fecha || G[p + 1] == '/') && G[nome + tag.size()] == '>' &&
                MesmoNome(G.substr(nome, tag.size()), tag))
                return p;
        }
        return npos;
    }
    // The group's own index: the level it was cut as, or a place of its own.
    const Indice& indice = *IndiceDe(G, vagaGrupo_);
    const std::size_t salto = fecha ? 2 : 1;
    for (std::uint32_t i = indice.Primeira(bit, fecha); i != kNenhuma; i = indice.marcas[i].proxima) {
        const Marca& m = indice.marcas[i];
        if (m.posicao >= de && m.fim != npos && m.fim <= G.size() && m.fim - m.posicao - salto == tag.size() &&
            MesmoNome(G.substr(m.posicao + salto, tag.size()), tag))
            return m.posicao;
    }
    return npos;
}

void TLeitor::LimitaDocumento(std::string_view trecho) {
    arquivoDados_ = Arquivo.data();
    arquivoTamanho_ = Arquivo.size();
    limite_ = trecho;
    EsqueceIndices();
    for (auto& n : Niveis)
        n = {};
    SetGrupoVista({});
}

void TLeitor::LiberaDocumento() { LimitaDocumento({}); }

std::string_view TLeitor::Documento() const { return limite_.data() != nullptr ? limite_ : std::string_view(Arquivo); }

bool TLeitor::CarregaArquivo(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    if (!f)
        throw EVIRiException("Não foi possível abrir o arquivo " + arquivo);
    const std::string texto = LeAteOLimite(f, TamanhoMaximo);
    ConfereTamanho(texto.size());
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
    std::string texto = LeAteOLimite(entrada, TamanhoMaximo);
    ConfereTamanho(texto.size());
    Arquivo = std::move(texto);
    return true;
}

std::string_view TLeitor::ExtraiGrupo(int nivel, const std::string& tag, const std::string& tagFim, int ocorrencia) {
    if (Arquivo.data() != arquivoDados_ || Arquivo.size() != arquivoTamanho_) {
        // Another document: the levels cut from the old one are gone.
        EsqueceIndices();
        indiceDoArquivo_ = {};
        for (auto& n : Niveis)
            n = {};
        limite_ = {};
        arquivoDados_ = Arquivo.data();
        arquivoTamanho_ = Arquivo.size();
    }
    ConfereTamanho(Documento().size());
    Niveis.at(0) = Documento();
    const std::string_view nome = Aparado(tag);
    const std::string_view fim = Aparado(tagFim).empty() ? nome : Aparado(tagFim);
    const std::string_view s = Niveis.at(static_cast<std::size_t>(nivel - 1));
    Niveis.at(static_cast<std::size_t>(nivel));  // a level beyond the last raises here
    SetGrupoVista({});
    const Indice* indice = IndiceDe(s, static_cast<std::size_t>(nivel - 1));

    std::size_t de = 0;
    for (int k = 1; k < ocorrencia; ++k) {
        const auto a = Abertura(s, indice, nome, de);
        if (a == npos)
            return {};
        const auto f = FimDoGrupo(s, indice, fim, a);
        if (f == npos)
            return {};
        de = f;
    }
    const auto a = Abertura(s, indice, nome, de);
    if (a == npos)
        return {};
    const auto f = FimDoGrupo(s, indice, fim, a);
    if (f == npos)
        return {};
    std::string_view grupo = s.substr(a, f - a);
    while (!grupo.empty() && static_cast<unsigned char>(grupo.back()) <= ' ')
        grupo.remove_suffix(1);
    Niveis[static_cast<std::size_t>(nivel)] = grupo;
    if (indice->completo)
        indices_[static_cast<std::size_t>(nivel)].MontaDe(*indice, grupo, a);
    SetGrupoVista(grupo);
    vagaGrupo_ = static_cast<std::size_t>(nivel);
    return grupo;
}

TValorLido TLeitor::LeCampo(TpcnTipoCampo tipo, std::string_view tag, std::string_view tagParada) {
    // Names are compared without case: the tag as given.
    const std::string_view T = Aparado(tag);
    const std::string_view G = grupo_;
    const unsigned bit = BitDoNome(T);
    // Positions are kept 1-based with 0 for "absent", as the rules compare them.
    auto pos = [&](std::string_view nome, unsigned bitDoNome, bool fecha) -> std::size_t {
        const auto p = PosicaoDaTag(nome, bitDoNome, fecha, 0);
        return p == npos ? 0 : p + 1;
    };
    const std::size_t A = pos(T, bit, false);
    std::size_t L;
    const std::string_view parada = Aparado(tagParada);
    if (!parada.empty()) {
        L = pos(parada, BitDoNome(parada), false);
        if (L == 0)
            L = A;
    } else {
        L = pos(T, bit, true);
    }
    std::string conteudo;
    // Without a stop tag, neither tag of the field in the group: no
    // content (the closing tag would only be looked for again).
    if (L >= A && (A > 0 || L > 0 || !parada.empty())) {
        std::size_t inicio;  // 0-based start of the content
        if (A > 0) {
            inicio = A - 1 + T.size() + 2;
        } else {
            // An opening tag with attributes: after the last ">" before L.
            const auto maior = L > 0 ? G.rfind('>', L - 1) : npos;
            inicio = maior == npos ? 0 : maior + 1;
        }
        // The first closing tag found above when it lies past the start.
        const auto f = A > 0 && parada.empty() && L > 0 && L - 1 >= inicio ? L - 1 : PosicaoDaTag(T, bit, true, inicio);
        if (f != npos && f >= inicio)
            conteudo = Aparado(G.substr(inicio, f - inicio));
    }

    if (LeitorLerValorCampo) {
        TValorLido valor;
        bool processado = false;
        LeitorLerValorCampo(tipo, UpperCase(T), conteudo, valor, processado);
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
            // A field that is not there: what its conversion gives for no text.
            case tcStr:
            case tcEsp:
                return TValorLido(std::string());
            case tcInt:
                return TValorLido(std::int32_t{0});
            case tcInt64:
                return TValorLido(std::int64_t{0});
            case tcDe2:
            case tcDe3:
            case tcDe4:
            case tcDe5:
            case tcDe6:
            case tcDe7:
            case tcDe8:
            case tcDe10:
                return TValorLido(0.0);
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
    throw EVIRiException("Tag <" + UpperCase(T) + "> com conteúdo inválido. " + c);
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
