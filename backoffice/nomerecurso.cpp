/*
 * Turns a resource's path name into the Portuguese phrase used for it in messages, by an exact
 * look-up in a constant table with a generic phrase as the fallback.
 */
#include "backoffice/nomerecurso.h"

#include <functional>
#include <map>

namespace pdv {

std::string NomeDoRecurso(const std::string& recurso) {
    // Built once, on the first call, and only read afterwards; the values point to string
    // literals, which live as long as the program.
    static const std::map<std::string, const char*, std::less<>> kNomes = {
        {"comandos", "os comandos da retaguarda"},
        {"emitente", "os dados do emitente"},
        {"certificado", "o certificado digital"},
        {"classes", "as classes fiscais"},
        {"permissoes", "as permissões"},
        {"motivos", "as justificativas"},
        {"justificativas", "as justificativas"},
        {"layout", "o layout das telas"},
        {"bandeiras", "as bandeiras de cartão"},
        {"bandsitef", "as bandeiras do TEF"},
        {"comprovantes", "os modelos de comprovante"},
        {"planos", "os planos de pagamento"},
        {"schema", "a estrutura do banco de dados"},
        {"usuarios", "os usuários"},
        {"skus", "as variações dos produtos (SKU)"},
        {"mercadorias", "as mercadorias"},
        {"barcodes", "os códigos de barras"},
        {"pricelookup", "os códigos de balança (PLU)"},
        {"eventos", "os eventos das notas fiscais"},
        {"pendenciasfiscais", "as pendências fiscais"},
        {"recargas", "as recargas de celular"},
        {"motivositens", "os motivos dos itens"},
        {"aberturas", "as aberturas de caixa"},
        {"fechamentos", "os fechamentos de caixa"},
        {"cupons", "os cupons"},
    };
    // The match is case-sensitive and takes the bare name: "cupons" is found, "/cupons/" is not.
    const auto nome = kNomes.find(recurso);
    // A name without an entry, such as "diagnostico", gets the generic phrase, so the result is
    // never empty.
    return nome != kNomes.end() ? nome->second : "os dados da retaguarda";
}

}  // namespace pdv
