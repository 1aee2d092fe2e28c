#pragma once
// Reads fiscal XML as plain text, without a parser: cuts groups out of the
// document by their tags (one text per nesting level) and reads typed field
// contents, attributes and CNPJ/CPF from the current group. What the
// searches do not find reads as empty.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/valorlido.h"

namespace pdv {

// A hook that can take over the conversion of any field read by a TLeitor:
// set processado to keep valor. Empty unless an application sets it.
using TLeitorLerValorCampoProc = std::function<void(TpcnTipoCampo tipo, const std::string& tag,
                                                    const std::string& conteudo, TValorLido& valor, bool& processado)>;
extern TLeitorLerValorCampoProc LeitorLerValorCampo;

class TLeitor {
public:
    TLeitor();

    std::string Arquivo;  // the whole document
    std::vector<std::string> Niveis;  // the text cut at each level; 0 is the document
    std::vector<std::string> GruposSalvos;
    bool FloatIsIntString = false;  // decimals written as digits only, places implied by the type

    // The group that the field reads search.
    const std::string& Grupo() const { return grupo_; }
    void SetGrupo(std::string grupo);

    // The file's lines joined with a line feed after each; throws when it
    // cannot be read.
    bool CarregaArquivo(const std::string& arquivo);
    bool CarregaStream(std::istream& entrada);

    // Occurrence `ocorrencia` (1 = the first) of the group named by the tag
    // inside the text of level nivel - 1, with its own tags; stored as level
    // nivel and as the current group. TagFim names the closing tag when it
    // differs from the opening text ("det nItem=\"2\"" closes with "det").
    // A group nested inside one of its own name closes at its own closing
    // tag. Empty when not found (the level keeps its old text).
    std::string ExtraiGrupo(int nivel, const std::string& tag, const std::string& tagFim = "", int ocorrencia = 1);
    // The first element of that tag in the group (case ignored), converted
    // by its type; TagParada limits the read to an element that begins
    // before it.
    TValorLido LeCampo(TpcnTipoCampo tipo, const std::string& tag, const std::string& tagParada = "");
    std::string LeCampoCNPJCPF(const std::string& tagParada = "");
    // The attribute's value in the group, looked for after the tag name.
    std::string LeAtributo(const std::string& atributo, const std::string& tag);

    int SalvaGrupo();
    void RestauraGrupo(bool remover);

private:
    std::string grupo_;
    std::string grupoMaiusculo_;  // the group upper-cased once, for the field searches
};

}  // namespace pdv
