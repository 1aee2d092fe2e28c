/*
 * Turns the CSV text into a vector of addresses once, in the constructor, and answers each query
 * by scanning it. Nothing here changes the vector afterwards, so the pointers Buscar hands out
 * hold as long as the object stays in place. The state table ties abbreviations to codes, and Ufs
 * combines it with the loaded rows to tell which states stand behind an authoriser.
 */
#include "simulators/sefaz/enderecos.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace pdv::sim {

extern const char* const kSefazEnderecosCsv;  // built from resources/sefaz/webservices.csv

namespace {

struct Uf {
    const char* sigla;
    int codigo;
};
constexpr Uf kUfs[] = {{"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
                       {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
                       {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
                       {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
constexpr int kAmbienteNacional = 91;

std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Splits at every comma and keeps empty fields, so "a,,b" gives three columns. Quotes have no
// special meaning: a comma inside a field would shift the columns after it.
std::vector<std::string> Colunas(const std::string& linha) {
    std::vector<std::string> r;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t virgula = linha.find(',', inicio);
        r.push_back(linha.substr(inicio, virgula == std::string::npos ? std::string::npos : virgula - inicio));
        if (virgula == std::string::npos)
            return r;
        inicio = virgula + 1;
    }
}

}  // namespace

int CodigoUf(std::string_view sigla) {
    for (const Uf& u : kUfs)
        if (sigla == u.sigla)
            return u.codigo;
    return 0;
}

std::string SiglaUf(int codigo) {
    for (const Uf& u : kUfs)
        if (codigo == u.codigo)
            return u.sigla;
    return {};
}

const SefazEnderecos& SefazEnderecos::Publicados() {
    static const SefazEnderecos publicados(kSefazEnderecosCsv);
    return publicados;
}

SefazEnderecos::SefazEnderecos(std::string_view csv) {
    std::istringstream in{std::string(csv)};
    std::string linha;
    bool cabecalho = true;
    while (std::getline(in, linha)) {
        // With CRLF line ends, getline leaves the CR on the last column; kept there, it would end
        // up in the URL and its path would match no request.
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        if (cabecalho || linha.empty()) {
            cabecalho = false;
            continue;
        }
        const std::vector<std::string> c = Colunas(linha);
        // The prefix test also guarantees the eight characters that the substr and find calls
        // below skip.
        if (c.size() < 8 || c[7].rfind("https://", 0) != 0)
            continue;  // services some authorisers list without an address
        SefazEndereco e;
        e.modelo = c[0];
        e.autorizador = c[1];
        e.ambiente = c[2] == "1" ? 1 : 2;
        e.servico = c[3];
        e.versao = c[4];
        e.operacao = c[5];
        e.metodo = c[6];
        e.url = c[7];
        const std::size_t barra = e.url.find('/', 8);
        e.host = Minusculas(e.url.substr(8, barra == std::string::npos ? std::string::npos : barra - 8));
        e.path = barra == std::string::npos ? "/" : e.url.substr(barra);
        enderecos_.push_back(std::move(e));
    }
}

bool SefazEnderecos::HostConhecido(std::string_view host) const {
    const std::string h = Minusculas(host);
    return std::any_of(enderecos_.begin(), enderecos_.end(), [&](const SefazEndereco& e) { return e.host == h; });
}

std::vector<const SefazEndereco*> SefazEnderecos::Buscar(std::string_view host, std::string_view path) const {
    const std::string h = Minusculas(host);
    const std::string p = Minusculas(path);
    // An unlisted host, such as a local name the simulator is reached by, drops the host
    // condition, so the result may mix addresses of several authorisers.
    const bool conhecido = HostConhecido(h);
    std::vector<const SefazEndereco*> r;
    for (const SefazEndereco& e : enderecos_)
        if ((!conhecido || e.host == h) && Minusculas(e.path) == p)
            r.push_back(&e);
    return r;
}

std::vector<std::string> SefazEnderecos::Hosts() const {
    std::set<std::string> hosts;
    for (const SefazEndereco& e : enderecos_)
        hosts.insert(e.host);
    return {hosts.begin(), hosts.end()};
}

std::vector<int> SefazEnderecos::Ufs(const std::string& modelo, const std::string& autorizador) const {
    if (const int codigo = CodigoUf(autorizador))
        return {codigo};
    std::vector<int> r;
    if (autorizador == "AN") {
        for (const Uf& u : kUfs)
            r.push_back(u.codigo);
        r.push_back(kAmbienteNacional);
        return r;
    }
    // The contingency authorisers split the states between them.
    if (autorizador == "SVCAN" || autorizador == "SVCRS") {
        // The two comparisons must agree: SVCRS takes the eight states in the string, SVCAN the
        // other 19.
        for (const Uf& u : kUfs)
            if ((autorizador == "SVCRS") ==
                (std::string_view("AM BA GO MA MS MT PE PR").find(u.sigla) != std::string_view::npos))
                r.push_back(u.codigo);
        return r;
    }
    // The shared authorisers serve the states of the model that have none
    // of their own: MA's NF-e goes to SVAN, every other to SVRS.
    std::set<std::string> proprios;
    // Taken from the loaded rows, so a list lacking a state's own rows for this model moves that
    // state to a shared authoriser.
    for (const SefazEndereco& e : enderecos_)
        if (e.modelo == modelo && CodigoUf(e.autorizador))
            proprios.insert(e.autorizador);
    for (const Uf& u : kUfs) {
        if (proprios.count(u.sigla))
            continue;
        const bool svan = modelo == "55" && std::string_view(u.sigla) == "MA";
        // For model 65 svan is false throughout, so SVAN gets nothing and MA can fall to SVRS.
        if ((autorizador == "SVAN") == svan)
            r.push_back(u.codigo);
    }
    // Any other name has collected the same states as SVRS by now, hence the empty result for it.
    return autorizador == "SVRS" || autorizador == "SVAN" ? r : std::vector<int>{};
}

}  // namespace pdv::sim
