/*
 * Counts the cash of a till in fourteen fields and compares two passes over them. Proximo drives
 * the sequence: ContaNumerario walks the three groups, and ContaGrupo reads their fields, adds to
 * the sum and the change fund, and either remembers the operator's count or checks the
 * supervisor's against it. A field that cannot be read stops the sum and leaves foco_ and
 * invalida_ for MotivoInvalida to explain.
 */
#include "checkout/contagemcaixa.h"

#include "platform/strutils.h"

namespace pdv {

// The position in this table is the index that foco_ holds and the order in which a group is read.
// The one-real note and coin have the same value but sit in different groups, so they are compared
// separately.
TContagemCaixa::TContagemCaixa()
    : campos_{{
          {"edtCedula200", "R$ 200", 20000, Grupo::CedulasMaiores, {}, 0, false},
          {"edtCedula100", "R$ 100", 10000, Grupo::CedulasMaiores, {}, 0, false},
          {"edtCedula50", "R$ 50", 5000, Grupo::CedulasMaiores, {}, 0, false},
          {"edtCedula20", "R$ 20", 2000, Grupo::CedulasMaiores, {}, 0, false},
          {"edtCedula10", "R$ 10", 1000, Grupo::CedulasMenores, {}, 0, false},
          {"edtCedula5", "R$ 5", 500, Grupo::CedulasMenores, {}, 0, false},
          {"edtCedula2", "R$ 2", 200, Grupo::CedulasMenores, {}, 0, false},
          {"edtCedula1", "R$ 1", 100, Grupo::CedulasMenores, {}, 0, false},
          {"edtMoeda100", "1 real", 100, Grupo::Moedas, {}, 0, false},
          {"edtMoeda50", "50 centavos", 50, Grupo::Moedas, {}, 0, false},
          {"edtMoeda25", "25 centavos", 25, Grupo::Moedas, {}, 0, false},
          {"edtMoeda10", "10 centavos", 10, Grupo::Moedas, {}, 0, false},
          {"edtMoeda5", "5 centavos", 5, Grupo::Moedas, {}, 0, false},
          {"edtMoeda1", "1 centavo", 1, Grupo::Moedas, {}, 0, false},
      }} {
    IniciaContagem(false);
}

void TContagemCaixa::IniciaContagem(bool supervisor) {
    concordancia_ = false;
    supervisor_ = supervisor;
    gruposHabilitados_ = true;
    for (TCampo& campo : campos_) {
        campo.texto.clear();
        campo.divergente = false;
        // The operator's counts must survive the start of the supervisor pass, since ContaGrupo
        // compares against them.
        if (!supervisor)
            campo.contagemOperador = 0;
    }
    foco_ = 0;
}

Money TContagemCaixa::ContaGrupo(Grupo grupo, TRetagTroco& numerario) {
    static constexpr const char* kRotulos[] = {"C1", "C2", "M1"};
    Money soma;
    for (int i = 0; i < kCampos; ++i) {
        TCampo& campo = campos_[i];
        if (campo.grupo != grupo)
            continue;
        std::int64_t contagem = 0;
        // A negative count would take money off the total: refused like text.
        if (!TryStrToInt64(Trim(campo.texto), contagem) || contagem < 0 || contagem > 1000000) {
            foco_ = i;
            invalida_ = true;
            // A sum of accepted counts is zero or more, so -1,00 cannot be mistaken for one.
            return Money::FromInt(-1);
        }
        if (supervisor_) {
            campo.divergente = contagem != campo.contagemOperador;
            if (campo.divergente)
                concordancia_ = false;
        } else {
            campo.contagemOperador = static_cast<std::int32_t>(contagem);
        }
        // Money's raw unit is a hundredth of a centavo: the 20000 centavos of the R$ 200 note give
        // 2000000 raw, and three such notes add 600,00.
        const Money valor = Money::FromRaw(std::int64_t{campo.centavos} * 100);
        soma += valor * contagem;
        if (contagem > 0) {
            TRetagTrocoQuantidade& item = numerario.troco.Add();
            item.cedula = grupo != Grupo::Moedas;
            item.valor = valor;
            item.quant = static_cast<std::int32_t>(contagem);
        }
    }
    // A group that fails has already returned, so it keeps its previous label.
    somas_[static_cast<int>(grupo)] =
        std::string(kRotulos[static_cast<int>(grupo)]) + ": " + soma.ToFixed(2, FormatSettings::Machine());
    return soma;
}

std::string TContagemCaixa::MotivoInvalida() const {
    if (!invalida_ || foco_ < 0 || foco_ >= kCampos)
        return {};
    const TCampo& campo = campos_[static_cast<std::size_t>(foco_)];
    if (Trim(campo.texto).empty())
        return Format("Informe a quantidade de %s (0 quando não houver)", campo.legenda);
    return Format("Quantidade inválida de %s: informe um número inteiro de 0 a 1000000", campo.legenda);
}

bool TContagemCaixa::ContaNumerario(TRetagTroco& numerario, Money& total) {
    // Both outputs restart from nothing, so a repeated count does not add to the one before. After
    // a failure they hold just what was read up to it.
    numerario.troco.Clear();
    total = Money();
    invalida_ = false;
    for (Grupo grupo : {Grupo::CedulasMaiores, Grupo::CedulasMenores, Grupo::Moedas}) {
        const Money soma = ContaGrupo(grupo, numerario);
        if (soma < Money())
            return false;
        total += soma;
    }
    return true;
}

TContagemCaixa::Resultado TContagemCaixa::Proximo(TRetagTroco& numerario, Money& total) {
    // Agreement is assumed here and withdrawn by ContaGrupo when a field differs, so it must be
    // set before the sum.
    concordancia_ = true;
    if (!ContaNumerario(numerario, total))
        return Resultado::Invalida;
    // After an operator pass IniciaContagem enables the groups again at once; they stay disabled
    // only when a supervisor pass was valid.
    gruposHabilitados_ = false;
    if (!supervisor_) {
        IniciaContagem(true);
        return Resultado::PassaSupervisor;
    }
    return concordancia_ ? Resultado::Concorda : Resultado::Diverge;
}

void TContagemCaixa::PreencheZeros() {
    for (TCampo& campo : campos_)
        campo.texto = "0";
}

TContagemCaixa::TCampo* TContagemCaixa::Campo(std::string_view nome) {
    for (TCampo& campo : campos_)
        if (nome == campo.nome)
            return &campo;
    return nullptr;
}

}  // namespace pdv
