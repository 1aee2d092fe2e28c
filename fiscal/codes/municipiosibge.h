#pragma once
// The IBGE list of municipalities, kept in a local cache file and filled
// from the public IBGE service when the file is missing. The download has a
// bounded time-out, so a look-up made while a document is written never
// hangs on the network; once the cache exists no request is made.

#include <string>
#include <string_view>
#include <vector>

namespace pdv {

class TVIRiIBGE {
public:
    struct Cidade {
        int Municipio = 0;  // seven-digit IBGE code
        std::string Nome;
        int UF = 0;  // two-digit state code
        std::string Sigla;
    };

    std::string CacheArquivo;  // full name of the cache file: one "code;name" line a municipality
    std::string UrlServico = "https://servicodados.ibge.gov.br/api/v1/localidades/municipios";
    int TimeoutMs = 15000;  // the whole download
    int ConnectTimeoutMs = 5000;

    // The cities found by the last search.
    const std::vector<Cidade>& Cidades() const { return encontradas_; }

    // Each returns how many cities were found. Failures to obtain the list
    // throw EVIRiDFeException.
    int BuscarPorCodigo(int codigo);
    // By name within a state (accents and letter case ignored), whole or by
    // its beginning. Throws EVIRiDFeException with "Nome do Município deve ser
    // informado" or "UF %s não encontrada".
    int BuscarPorNome(std::string_view nome, std::string_view uf, bool exata);
    // The state's code, -1 when the sigla is not a state.
    int UFToCodigo(std::string_view sigla) const;

private:
    void CarregarLista();
    void BaixarLista();

    std::vector<Cidade> lista_;
    std::vector<std::string> chavesDeNome_;  // of each city of lista_, made once a load
    std::string listaCarregadaDe_;
    std::vector<Cidade> encontradas_;
};

}  // namespace pdv
