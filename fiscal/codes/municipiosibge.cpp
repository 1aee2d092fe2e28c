/*
 * Finds municipalities by code or by name in a list held in memory. A search empties the previous
 * results, makes sure the list is loaded and copies the matches into encontradas_, which Cidades()
 * exposes. Loading reads the cache file and turns to the download when that yields no city. The
 * name keys sit in a vector parallel to lista_, so the two must be rebuilt together.
 */
#include "fiscal/codes/municipiosibge.h"

#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "platform/strutils.h"

#include <nlohmann/json.hpp>

namespace pdv {

namespace {

TVIRiIBGE::Cidade NovaCidade(int codigo, std::string nome) {
    TVIRiIBGE::Cidade c;
    c.Municipio = codigo;
    c.Nome = std::move(nome);
    // The state is the first two of the seven digits: 3550308 / 100000 gives 35.
    c.UF = codigo / 100000;
    c.Sigla = CodigoUFToUF(c.UF);
    return c;
}

// Stored names and searched names both pass through here, so they compare equal however they were
// typed.
std::string ChaveDeNome(std::string_view nome) { return UpperCase(TiraAcentos(Trim(nome))); }

}  // namespace

void TVIRiIBGE::BaixarLista() {
    HttpRequest pedido;
    pedido.url = UrlServico;
    pedido.timeoutMs = TimeoutMs;
    pedido.connectTimeoutMs = ConnectTimeoutMs;
    HttpResponse resposta = HttpPerform(pedido);
    if (!resposta.ok || resposta.status != 200)
        throw EVIRiDFeException::Create("Erro ao obter a lista de municípios do IBGE: " +
                                        (resposta.ok ? Format("HTTP %ld", resposta.status) : resposta.error));
    // Filled aside, so that a malformed answer throws before the cache file or lista_ is touched.
    std::vector<Cidade> lista;
    std::string cache;
    try {
        for (const auto& item : nlohmann::json::parse(resposta.body)) {
            lista.push_back(NovaCidade(item.at("id").get<int>(), item.at("nome").get<std::string>()));
            cache += std::to_string(lista.back().Municipio) + ";" + lista.back().Nome + "\n";
        }
    } catch (const nlohmann::json::exception& e) {
        throw EVIRiDFeException::Create(std::string("Lista de municípios do IBGE inválida: ") + e.what());
    }
    if (!CacheArquivo.empty())
        WriteFileAtomic(CacheArquivo, cache);
    lista_ = std::move(lista);
}

void TVIRiIBGE::CarregarLista() {
    // A changed CacheArquivo forces a reload, and so does an empty list: after a failed download
    // the next search tries again.
    if (!lista_.empty() && listaCarregadaDe_ == CacheArquivo)
        return;
    lista_.clear();
    if (auto texto = ReadFileText(CacheArquivo)) {
        for (const std::string& linha : SplitLines(*texto)) {
            std::size_t p = linha.find(';');
            // The name is all that follows the first ";". A line without one is skipped, and a
            // code that is not a number becomes 0.
            if (p != std::string::npos)
                lista_.push_back(NovaCidade(StrToIntDef(linha.substr(0, p), 0), linha.substr(p + 1)));
        }
    }
    if (lista_.empty())
        BaixarLista();
    chavesDeNome_.clear();
    chavesDeNome_.reserve(lista_.size());
    for (const Cidade& c : lista_)
        chavesDeNome_.push_back(ChaveDeNome(c.Nome));
    listaCarregadaDe_ = CacheArquivo;
}

int TVIRiIBGE::BuscarPorCodigo(int codigo) {
    encontradas_.clear();
    CarregarLista();
    for (const Cidade& c : lista_)
        if (c.Municipio == codigo)
            encontradas_.push_back(c);
    return static_cast<int>(encontradas_.size());
}

int TVIRiIBGE::BuscarPorNome(std::string_view nome, std::string_view uf, bool exata) {
    // Emptied before the checks, so a search that throws leaves no earlier results behind.
    encontradas_.clear();
    const std::string chave = ChaveDeNome(nome);
    if (chave.empty())
        throw EVIRiDFeException::Create("Nome do Município deve ser informado");
    // The arguments are checked before the list is loaded, so a bad one never costs a download.
    const int codigoUF = UFToCodigo(uf);
    if (codigoUF < 0)
        throw EVIRiDFeException::Create(Format("UF %s não encontrada", std::string(uf).c_str()));
    CarregarLista();
    for (std::size_t i = 0; i < lista_.size(); ++i) {
        if (lista_[i].UF != codigoUF)
            continue;
        const std::string& nomeCidade = chavesDeNome_[i];
        // With exata false, "SAO" finds "SAO PAULO"; with exata true only the whole name matches.
        if (exata ? nomeCidade == chave : StartsWith(nomeCidade, chave))
            encontradas_.push_back(lista_[i]);
    }
    return static_cast<int>(encontradas_.size());
}

int TVIRiIBGE::UFToCodigo(std::string_view sigla) const { return UFToCodigoUF(UpperCase(Trim(sigla))); }

}  // namespace pdv
