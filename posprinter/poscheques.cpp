/*
 * Loads the cheque layouts, one entry per bank, and finds the one for a bank code. Loading is
 * lazy: AcharBanco calls Carregar on first use and again after SetArquivoINI has cleared
 * Carregado. The INI file is preferred and the embedded text is the fallback. items_ owns the
 * entries, so a pointer from AcharBanco is good only until the next Clear or Carregar.
 */
#include "posprinter/poscheques.h"

#include <stdexcept>

#include "platform/fileutils.h"
#include "platform/inifile.h"
#include "platform/strutils.h"

namespace pdv {

extern const unsigned char kVIRiPosChequeIni[];
extern const std::size_t kVIRiPosChequeIniSize;

std::string_view PosChequePadrao() {
    return std::string_view(reinterpret_cast<const char*>(kVIRiPosChequeIni), kVIRiPosChequeIniSize);
}

namespace {

// "X,Y": each part an integer, 0 when missing or not a number.
TPoint LerPonto(std::string_view v) {
    const std::size_t comma = v.find(',');
    TPoint p;
    // Without a comma the substring is the whole text: "43" gives X 43 and Y 0.
    p.X = StrToIntDef(Trim(v.substr(0, comma)), 0);
    p.Y = comma == std::string_view::npos ? 0 : StrToIntDef(Trim(v.substr(comma + 1)), 0);
    return p;
}

}  // namespace

TVIRiPosCheques::TVIRiPosCheques(std::string arquivoINI, std::string nomeRecurso)
    : arquivoINI_(std::move(arquivoINI)), nomeRecurso_(std::move(nomeRecurso)) {
    if (arquivoINI_.empty())
        arquivoINI_ = ExtractFilePath(ExecutablePath()) + "VIRiPosCheque.ini";
    if (nomeRecurso_.empty())
        nomeRecurso_ = "VIRiPosCheque";
    Clear();
}

TVIRiPosCheque& TVIRiPosCheques::Add(std::unique_ptr<TVIRiPosCheque> c) {
    items_.push_back(std::move(c));
    return *items_.back();
}

TVIRiPosCheque& TVIRiPosCheques::Insert(std::size_t i, std::unique_ptr<TVIRiPosCheque> c) {
    // An index past the end appends instead of failing.
    if (i > items_.size())
        i = items_.size();
    return **items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(c));
}

void TVIRiPosCheques::SetArquivoINI(const std::string& path) {
    if (path == arquivoINI_)
        return;
    // An empty path is accepted and makes Carregar skip the file.
    if (!path.empty() && !FileExists(path))
        throw std::runtime_error(Format("Arquivo: %s não encontrado", path.c_str()));
    arquivoINI_ = path;
    // The old entries stay in place until the next AcharBanco reloads them.
    Carregado = false;
}

void TVIRiPosCheques::Clear() {
    items_.clear();
    Dimensao = TPoint{154, 93};
    BancoPadrao = 0;
}

void TVIRiPosCheques::Carregar() {
    Clear();
    Carregado = false;
    if (!arquivoINI_.empty() && FileExists(arquivoINI_)) {
        const std::optional<std::string> texto = ReadFileText(arquivoINI_);
        if (texto) {
            LerINI(*texto);
            Carregado = true;
        }
    }
    // The embedded text stands in only for the default resource name; with another name, a file
    // that cannot be read ends in the exception below.
    if (!Carregado && nomeRecurso_ == "VIRiPosCheque") {
        LerINI(PosChequePadrao());
        Carregado = true;
    }
    if (!Carregado)
        throw std::runtime_error("Erro ao carregar Posições de Cheques");

    // BancoPadrao must name an existing entry, or the fallback in AcharBanco would find nothing.
    // If it does not, the first entry takes over; with no entries a built-in layout is added,
    // whose CodBanco stays 0 to match BancoPadrao.
    for (const auto& c : items_) {
        if (c->CodBanco == BancoPadrao)
            return;
    }
    if (!items_.empty()) {
        BancoPadrao = items_.front()->CodBanco;
        return;
    }
    BancoPadrao = 0;
    auto p = std::make_unique<TVIRiPosCheque>();
    p->Nome = "PADRAO";
    p->Valor = {43, 63};
    p->Extenso = {145, 60};
    p->Favorecido = {165, 45};
    p->Cidade = {100, 38};
    p->Dia = {70, 38};
    p->Mes = {55, 38};
    p->Ano = {17, 38};
    p->Complemento = {165, 10};
    Insert(0, std::move(p));
}

void TVIRiPosCheques::LerINI(std::string_view texto) {
    IniFile ini("");
    ini.LoadText(texto);
    Dimensao = LerPonto(ini.ReadString("Cheque", "Dimensao", ""));
    BancoPadrao = ini.ReadInteger("Cheque", "BancoPadrao", 0);
    for (const std::string& secao : ini.ReadSections()) {
        const std::int32_t cod = StrToIntDef(secao, 0);
        // Section names double as bank codes: "Cheque" and other names that are not positive
        // numbers are skipped.
        if (cod <= 0)
            continue;
        auto c = std::make_unique<TVIRiPosCheque>();
        c->CodBanco = cod;
        c->Nome = ini.ReadString(secao, "Nome", "");
        c->Valor = LerPonto(ini.ReadString(secao, "Valor", ""));
        c->Extenso = LerPonto(ini.ReadString(secao, "Extenso", ""));
        c->Favorecido = LerPonto(ini.ReadString(secao, "Favorecido", ""));
        c->Cidade = LerPonto(ini.ReadString(secao, "Cidade", ""));
        c->Dia = LerPonto(ini.ReadString(secao, "Dia", ""));
        c->Mes = LerPonto(ini.ReadString(secao, "Mes", ""));
        c->Ano = LerPonto(ini.ReadString(secao, "Ano", ""));
        c->Complemento = LerPonto(ini.ReadString(secao, "Complemento", ""));
        Add(std::move(c));
    }
}

TVIRiPosCheque* TVIRiPosCheques::AcharBanco(std::int32_t codBanco, bool usarPadrao) {
    if (!Carregado)
        Carregar();
    // With duplicate codes the first entry wins.
    for (const auto& c : items_) {
        if (c->CodBanco == codBanco)
            return c.get();
    }
    if (usarPadrao) {
        for (const auto& c : items_) {
            if (c->CodBanco == BancoPadrao)
                return c.get();
        }
    }
    return nullptr;
}

}  // namespace pdv
