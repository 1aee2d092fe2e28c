#pragma once
// Reads fiscal XML as plain text, without a parser: finds groups in the
// document by their tags (one view per nesting level) and reads typed field
// contents, attributes and CNPJ/CPF from the current group. What the
// searches do not find reads as empty.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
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
    // The group cut at each level, as views into the document (level 0 is
    // the document, or the part of it set by LimitaDocumento); nothing is
    // copied while reading.
    std::vector<std::string_view> Niveis;
    std::vector<std::string> GruposSalvos;
    bool FloatIsIntString = false;  // decimals written as digits only, places implied by the type
    // The largest text read (the document, a group given to it): a larger
    // one raises before it is read or searched, so memory stays bounded
    // whoever uses the reader. By default the largest SEFAZ answer taken.
    static constexpr std::size_t kTamanhoMaximoPadrao = 16u << 20;
    std::size_t TamanhoMaximo = kTamanhoMaximoPadrao;

    // The group that the field reads search.
    std::string_view Grupo() const { return grupo_; }
    // A group of the reader's own (kept in a copy).
    void SetGrupo(std::string grupo);
    // A group that is a view into text that outlives the reads (the
    // document or one of its levels).
    void SetGrupoVista(std::string_view grupo);

    // Level 0 becomes that part of Arquivo (one item of a long document, so
    // that the searches inside it never run over the rest) until
    // LiberaDocumento.
    void LimitaDocumento(std::string_view trecho);
    void LiberaDocumento();

    // The file's lines joined with a line feed after each; throws when it
    // cannot be read or is above TamanhoMaximo.
    bool CarregaArquivo(const std::string& arquivo);
    bool CarregaStream(std::istream& entrada);

    // Occurrence `ocorrencia` (1 = the first) of the group named by the tag
    // inside the text of level nivel - 1, with its own tags; stored as level
    // nivel and as the current group. TagFim names the closing tag when it
    // differs from the opening text ("det nItem=\"2\"" closes with "det").
    // A group nested inside one of its own name closes at its own closing
    // tag. Empty when not found (the level keeps its old text). The result
    // is a view into the document, valid while Arquivo is unchanged.
    std::string_view ExtraiGrupo(int nivel, const std::string& tag, const std::string& tagFim = "", int ocorrencia = 1);
    // The first element of that tag in the group (case ignored), converted
    // by its type; TagParada limits the read to an element that begins
    // before it. A text (tcStr) is decoded by ReverterFiltroTextoXML, and
    // one that is no XML text raises.
    TValorLido LeCampo(TpcnTipoCampo tipo, std::string_view tag, std::string_view tagParada = {});
    std::string LeCampoCNPJCPF(std::string_view tagParada = {});
    // The attribute's value in the group, looked for after the tag name,
    // decoded as a text field is.
    std::string LeAtributo(const std::string& atributo, const std::string& tag);

    int SalvaGrupo();
    void RestauraGrupo(bool remover);

private:
    // Raises when a text of that size is above TamanhoMaximo.
    void ConfereTamanho(std::size_t tamanho) const;
    std::string_view Documento() const;
    // Where the group has "<tag>" (or "</tag>" when fecha), the tag matched
    // without case (bit: its filter bit), at or after `de`; npos when
    // nowhere.
    std::size_t PosicaoDaTag(std::string_view tag, unsigned bit, bool fecha, std::size_t de);

    // The "<" of a text (a level or the group) with the ">" ending each tag
    // (npos when another "<" comes first): groups and fields are then found
    // among the tags instead of searched for in the text.
    static constexpr std::uint32_t kNenhuma = 0xFFFFFFFFu;
    struct Marca {
        std::size_t posicao, fim;
        std::uint32_t proxima;  // the next tag of the same kind whose name has the same bit
        std::uint8_t bit;  // of its name (of 128)
        bool fecha;  // "</"
    };
    struct Indice {
        const char* dados = nullptr;
        std::size_t tamanho = 0;
        std::vector<Marca> marcas;
        // The first opening and closing tag of each name bit, each chained
        // to the next: a name is looked for only among its few tags.
        std::array<std::uint32_t, 256> primeira = Vazias();
        // No tag of that name, also in an index that holds no tags.
        std::uint32_t Primeira(unsigned bit, bool fecha) const {
            return marcas.empty() ? kNenhuma : primeira[bit * 2u + (fecha ? 1u : 0u)];
        }
        static constexpr std::array<std::uint32_t, 256> Vazias() {
            std::array<std::uint32_t, 256> a{};
            a.fill(kNenhuma);
            return a;
        }
        void Encadeia();
        // A text above kIndiceAte keeps no tags, only where the first tag
        // of each name is (then completo is false): a name is searched for
        // from there, or known to be absent.
        bool completo = false;
        // Made only for such a text: a reader is made for every answer,
        // and most never read one that large. A table of kNomes places
        // (a power of two) by the name's hash, each name in the first free
        // place from its own; once it is full, a name not in it may be
        // anywhere (nomesCheios).
        static constexpr std::size_t kNomes = 4096;
        struct Nome {
            std::uint32_t hash, posicao;  // posicao kNenhuma: a free place
        };
        std::vector<Nome> nomes;
        bool nomesCheios = false;
        void Monta(std::string_view texto);
        void MontaNomes(std::string_view texto);
        void MontaDe(const Indice& pai, std::string_view texto, std::size_t inicio);
        std::size_t InicioDoNome(std::string_view nome) const;
    };
    static constexpr std::size_t kIndiceAte = 8 * 1024;  // larger texts are searched directly
    static constexpr std::size_t kVagaDoGrupo = 11;  // the index of a group that is no level
    const Indice* IndiceDe(std::string_view texto, std::size_t vaga);
    void EsqueceIndices();
    std::size_t Abertura(std::string_view s, const Indice* indice, std::string_view nome, std::size_t de);
    std::size_t FimDoGrupo(std::string_view s, const Indice* indice, std::string_view fim, std::size_t abertura);
    std::array<Indice, 12> indices_;
    Indice indiceDoArquivo_;
    std::size_t vagaGrupo_ = kVagaDoGrupo;  // the index of the current group

    std::string_view grupo_;
    std::string grupoProprio_;  // the text of a group set by SetGrupo
    std::string_view limite_;  // level 0 when set by LimitaDocumento
    // The document the level views were cut from: when Arquivo is given
    // another text, the levels cut from the old one are forgotten.
    const char* arquivoDados_ = nullptr;
    std::size_t arquivoTamanho_ = 0;
};

}  // namespace pdv
