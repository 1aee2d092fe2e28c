#pragma once
// The blind cash count of a till closing: done twice, denomination by
// denomination, first by the operator and then by the supervisor; both
// counts must agree field by field.
#include <array>
#include <cstdint>
#include <string>

#include "records/retag_troco.h"
#include "platform/formatsettings.h"
#include "platform/money.h"

namespace pdv {

class TContagemCaixa {
public:
    enum class Grupo { CedulasMaiores, CedulasMenores, Moedas };
    enum class Resultado { Invalida, PassaSupervisor, Concorda, Diverge };

    // One count field (edtCedula200 ... edtMoeda1).
    struct TCampo {
        const char* nome;
        const char* legenda;  // the note or coin, as the operator reads it
        std::int32_t centavos;  // the denomination's value × 100 (its panel's Tag)
        Grupo grupo;
        std::string texto;  // what was typed
        std::int32_t contagemOperador = 0;  // remembered during the supervisor pass
        bool divergente = false;  // coloured yellow
    };
    static constexpr int kCampos = 14;

    TContagemCaixa();

    // Starts a pass: agreement off, the groups enabled, every field emptied
    // and uncoloured; the operator pass also forgets the remembered counts.
    void IniciaContagem(bool supervisor);
    // Sums one group into the change fund: -1,00 when a field holds no
    // whole number of 0 or more (that field then takes the focus).
    Money ContaGrupo(Grupo grupo, TRetagTroco& numerario);
    // Empties the change fund and sums the three groups (larger notes,
    // smaller notes, coins); true when all three are valid.
    bool ContaNumerario(TRetagTroco& numerario, Money& total);
    // "Próximo": sums the pass; after a valid operator pass the supervisor
    // pass starts; after the supervisor pass the counts agree or not.
    Resultado Proximo(TRetagTroco& numerario, Money& total);
    // "Limpar": back to the operator pass.
    void Limpa() { IniciaContagem(false); }
    // A double click on the pass label: "0" in every field.
    void PreencheZeros();

    bool Supervisor() const { return supervisor_; }
    bool Concordancia() const { return concordancia_; }
    bool GruposHabilitados() const { return gruposHabilitados_; }
    const char* RotuloPasso() const { return supervisor_ ? "Supervisor" : "Operador"; }
    int Foco() const { return foco_; }  // index of the focused field
    // Why the last sum was refused, in the operator's words (the field that
    // has the focus); empty after a valid sum.
    std::string MotivoInvalida() const;
    const std::string& RotuloSoma(Grupo grupo) const { return somas_[static_cast<int>(grupo)]; }

    std::array<TCampo, kCampos>& Campos() { return campos_; }
    const std::array<TCampo, kCampos>& Campos() const { return campos_; }
    // The field of that name; nullptr when none.
    TCampo* Campo(std::string_view nome);

private:
    std::array<TCampo, kCampos> campos_;
    std::array<std::string, 3> somas_;
    bool supervisor_ = false;
    bool concordancia_ = false;
    bool gruposHabilitados_ = true;
    bool invalida_ = false;  // the last sum found a field it could not read
    int foco_ = 0;
};

}  // namespace pdv
