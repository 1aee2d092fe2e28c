#pragma once

// Where each text of a bank cheque is printed, per bank, read from
// "VIRiPosCheque.ini" beside the executable or from the embedded default.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "posprinter/posprintertypes.h"

namespace pdv {

struct TVIRiPosCheque {
    TPoint Ano;
    TPoint Cidade;
    std::int32_t CodBanco = 0;
    TPoint Complemento;
    TPoint Dia;
    TPoint Extenso;
    TPoint Favorecido;
    TPoint Mes;
    std::string Nome;
    TPoint Valor;
};

// The default position text, as embedded in the program (UTF-8, CR LF).
std::string_view PosChequePadrao();

class TVIRiPosCheques {
public:
    // Empty path: the executable's folder + "VIRiPosCheque.ini"; empty
    // resource name: "VIRiPosCheque". Nothing is read yet.
    explicit TVIRiPosCheques(std::string arquivoINI = {}, std::string nomeRecurso = {});

    std::int32_t BancoPadrao = 0;
    TPoint Dimensao;
    bool Carregado = false;

    std::size_t Count() const { return items_.size(); }
    TVIRiPosCheque& Items(std::size_t i) { return *items_.at(i); }
    TVIRiPosCheque& Add(std::unique_ptr<TVIRiPosCheque> c);
    TVIRiPosCheque& Insert(std::size_t i, std::unique_ptr<TVIRiPosCheque> c);

    const std::string& ArquivoINI() const { return arquivoINI_; }
    void SetArquivoINI(const std::string& path);
    const std::string& NomeRecurso() const { return nomeRecurso_; }

    void Clear();
    void Carregar();
    TVIRiPosCheque* AcharBanco(std::int32_t codBanco, bool usarPadrao);

private:
    void LerINI(std::string_view texto);

    std::vector<std::unique_ptr<TVIRiPosCheque>> items_;
    std::string arquivoINI_;
    std::string nomeRecurso_;
};

}  // namespace pdv
