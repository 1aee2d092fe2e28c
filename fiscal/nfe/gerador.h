#pragma once
// Field-level XML writer of the fiscal documents. A document writer calls it
// field by field and group by group in document order; each value is
// formatted by its field type, checked for presence and length and appended
// to ArquivoFormatoXML. A value never stops the writing: every rule it breaks
// becomes a line of ListaDeAlertas, and the field is still written (or left
// out by its occurrence).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/datetime.h"
#include "platform/money.h"

namespace pdv {

// Field types; the order is fixed.
enum TpcnTipoCampo : std::uint8_t {
    tcStr,
    tcInt,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe5,
    tcDe6,
    tcDe7,
    tcDe8,
    tcDe10,
    tcHor,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBoolStr,
    tcStrOrig,
    tcNumStr,
    tcInt64,
    tcDe1,
    tcDatBol
};

// The value of one field. Texts are viewed, not copied: the caller's text
// must live until GravaCampo returns.
using TValorCampo = std::variant<std::string_view, std::int64_t, Money, double, DateTime, bool>;

// Alert texts of the field rules.
inline constexpr std::string_view kMsgVazio = "Nenhum valor informado";
inline constexpr std::string_view kMsgMenor = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view kMsgMaior = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view kMsgInvalido = "Conteúdo inválido";
inline constexpr std::string_view kMsgOcorrencias = "Número de ocorrências maior que o máximo permitido - Máximo ";

struct TGeradorOpcoes {
    char DecimalChar = '.';
    bool SomenteValidar = false;
    bool IdentarXML = false;
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    std::int32_t Nivel = 0;
    std::int32_t TamanhoIdentacao = 3;
    bool SuprimirDecimais = false;
    bool TagVaziaNoFormatoResumido = true;
    std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    std::string QuebraLinha;
};

class TGerador {
public:
    std::string ArquivoFormatoXML;
    std::string ArquivoFormatoTXT;
    std::vector<std::string> LayoutArquivoTXT;
    std::vector<std::string> ListaDeAlertas;
    std::string TagNivel;
    std::string IDNivel;
    TGeradorOpcoes Opcoes;
    std::string Prefixo;
    std::string TagsSemNivel;
    std::string TagsRecuo;

    // Ocorrencias: negative writes nothing, 0 optional, 1 required.
    void GravaCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, int Min, int Max, int Ocorrencias,
                    const TValorCampo& Valor, std::string_view Descricao = {}, bool FiltrarTexto = true,
                    std::string_view Atributo = {});
    // Opens a group, or closes it when TAG begins with "/". TAG may carry
    // attributes after the name.
    void GravaGrupo(std::string_view TAG, std::string_view ID = {}, bool Identar = true);
    void GravaAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta);
    // CNPJ or CPF element chosen by the number of digits of the value.
    void GravaCampoCNPJCPF(std::string_view IDCNPJ, std::string_view IDCPF, std::string_view Valor,
                           bool Obrigatorio = true, bool PreencherZeros = true);
    void GravaCampoCNPJ(std::string_view ID, std::string_view Valor, std::int32_t cPais, bool Obrigatorio);
    void GravaCampoCPF(std::string_view ID, std::string_view Valor, std::int32_t cPais, bool Obrigatorio);
    // Appends ready-made XML text unchanged.
    void GravaTexto(std::string_view Texto) { ArquivoFormatoXML.append(Texto); }
    // Writes the TXT or XML text to a file, a line feed after each line.
    bool SalvaArquivo(const std::string& CaminhoArquivo, bool FormatoTXT = false) const;

    // TXT rendering: a layout table (ObtemLayoutTXT) is loaded before the
    // document is written; each group opened copies its records from the
    // table, each field fills its placeholder in the newest copy of the
    // current group's records, and GeraArquivoTXT leaves the TXT text in
    // ArquivoFormatoTXT. Without a loaded layout the hooks only keep IDNivel.
    void CarregaLayoutTXT(std::string_view tabela);
    void GravaIDNivelTXT(std::string_view ID);
    void GravaValorTXT(std::string_view TAG, std::string_view Valor);
    void GeraArquivoTXT(std::string_view ID);

    // The text of the XML filter with this generator's options.
    void AcrescentaFiltrado(std::string& destino, std::string_view texto) const;

private:
    void Indenta();
    std::string textoBuffer_;  // formatted field text, reused between calls

    // One TXT record: its table line cut into the marker, the record name
    // and the parts after each "|" (a field placeholder or fixed text).
    struct RegistroTXT {
        std::string marcador;
        std::string nome;
        std::vector<std::string> partes;
        std::vector<bool> campo;  // the part is a field (its tag, upper-cased)
    };
    struct RegistroColetado {
        std::size_t linha;  // index in layoutTXT_
        std::vector<std::string> valores;
        std::vector<bool> preenchido;
    };
    std::vector<RegistroTXT> layoutTXT_;
    std::vector<RegistroColetado> coletadosTXT_;
    // Per group ID, where its newest copy of records begins and ends.
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> ultimaCopiaTXT_;
};

// Blanks and control characters removed at both ends (no copy).
std::string_view Aparado(std::string_view texto);

}  // namespace pdv
