#pragma once
// The addresses the SEFAZ authorisers publish (resources/sefaz/webservices.csv,
// built in): per model, authoriser and environment, the service key, its
// version, WSDL service name, SOAP operation and URL. The simulator serves
// their paths and looks up which authorisers, states and environment stand
// behind a request's host and path.

#include <string>
#include <string_view>
#include <vector>

namespace pdv::sim {

struct SefazEndereco {
    std::string modelo;  // "55" or "65"
    std::string autorizador;  // "SP", "SVRS", "SVAN", "AN", "SVCAN", "SVCRS"
    int ambiente = 2;  // 1 production, 2 homologation
    std::string servico;  // service key: "NfeStatusServico"
    std::string versao;  // "4.00"
    std::string operacao;  // WSDL service name: "NFeStatusServico4"
    std::string metodo;  // SOAP operation: "nfeStatusServicoNF"
    std::string url;
    std::string host;  // lower-case
    std::string path;  // as published
};

class SefazEnderecos {
public:
    // The built-in list.
    static const SefazEnderecos& Publicados();
    // A list read from CSV text with the columns of the published one.
    explicit SefazEnderecos(std::string_view csv);

    const std::vector<SefazEndereco>& Todos() const { return enderecos_; }
    // The addresses at the path (compared without case, as the authorisers
    // do), of the host when it is one of the list's; of any host otherwise.
    std::vector<const SefazEndereco*> Buscar(std::string_view host, std::string_view path) const;
    bool HostConhecido(std::string_view host) const;
    // Every host name of the list, sorted, once each.
    std::vector<std::string> Hosts() const;
    // IBGE codes of the states the authoriser serves for the model (the
    // national environment: every state and its own code 91).
    std::vector<int> Ufs(const std::string& modelo, const std::string& autorizador) const;

private:
    std::vector<SefazEndereco> enderecos_;
};

// IBGE code of a state abbreviation ("SP" -> 35); 0 when unknown.
int CodigoUf(std::string_view sigla);
// Abbreviation of an IBGE state code (35 -> "SP"); empty when unknown.
std::string SiglaUf(int codigo);

}  // namespace pdv::sim
