// TXT rendering hooks of the field writer. Without a loaded TXT layout
// (LayoutArquivoTXT empty, the case of every XML-only generation) they keep
// the current group ID and do nothing else.
//
// The records are kept cut into fields while the document is written, so a
// value is placed by its tag without re-reading the text, and only in the
// newest copy of its group's records: a later item never fills a field that
// an earlier item left empty.
#include <cctype>

#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/layouttxt.h"
#include "platform/strutils.h"

namespace pdv {

void TGerador::CarregaLayoutTXT(std::string_view tabela) {
    LayoutArquivoTXT.clear();
    layoutTXT_.clear();
    coletadosTXT_.clear();
    ultimaCopiaTXT_.clear();
    ArquivoFormatoTXT.clear();
    for (std::string linha : Split(tabela, '\n')) {
        std::erase(linha, '\r');
        const auto abre = linha.find('<');
        const auto fecha = linha.find('>');
        if (linha.empty() || abre != 0 || fecha == std::string::npos) {
            continue;
        }
        RegistroTXT r;
        r.marcador = UpperCase(linha.substr(1, fecha - 1));
        std::vector<std::string> partes = Split(Trim(linha.substr(fecha + 1)), '|');
        r.nome = partes[0];
        for (std::size_t i = 1; i < partes.size(); ++i) {
            std::string& p = partes[i];
            const bool campo = !p.empty() && p.back() == kFimCampoTXT;
            if (campo) {
                p.pop_back();
                p = UpperCase(Trim(p));
            }
            r.partes.push_back(p);
            r.campo.push_back(campo);
        }
        LayoutArquivoTXT.push_back(std::move(linha));
        layoutTXT_.push_back(std::move(r));
    }
}

void TGerador::GravaIDNivelTXT(std::string_view ID) {
    IDNivel.assign(ID);
    for (char& c : IDNivel) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (layoutTXT_.empty() || IDNivel.empty()) {
        return;
    }
    const std::size_t inicio = coletadosTXT_.size();
    for (std::size_t i = 0; i < layoutTXT_.size(); ++i) {
        if (layoutTXT_[i].marcador == IDNivel) {
            const std::size_t n = layoutTXT_[i].partes.size();
            coletadosTXT_.push_back({i, std::vector<std::string>(n), std::vector<bool>(n, false)});
        }
    }
    const std::pair<std::size_t, std::size_t> faixa{inicio, coletadosTXT_.size()};
    for (auto& [id, f] : ultimaCopiaTXT_) {
        if (id == IDNivel) {
            f = faixa;
            return;
        }
    }
    ultimaCopiaTXT_.emplace_back(IDNivel, faixa);
}

void TGerador::GravaValorTXT(std::string_view TAG, std::string_view Valor) {
    if (layoutTXT_.empty() || IDNivel.empty()) {
        return;
    }
    const std::string tag = UpperCase(Trim(TAG));
    for (const auto& [id, faixa] : ultimaCopiaTXT_) {
        if (id != IDNivel) {
            continue;
        }
        for (std::size_t k = faixa.first; k < faixa.second; ++k) {
            RegistroColetado& c = coletadosTXT_[k];
            const RegistroTXT& r = layoutTXT_[c.linha];
            for (std::size_t i = 0; i < r.partes.size(); ++i) {
                if (r.campo[i] && !c.preenchido[i] && r.partes[i] == tag) {
                    c.valores[i].assign(Valor);
                    c.preenchido[i] = true;
                    break;
                }
            }
        }
        return;
    }
}

void TGerador::GeraArquivoTXT(std::string_view ID) {
    if (layoutTXT_.empty()) {
        return;
    }
    std::string& txt = ArquivoFormatoTXT;
    txt.clear();
    for (const RegistroColetado& c : coletadosTXT_) {
        const RegistroTXT& r = layoutTXT_[c.linha];
        bool temCampo = false;
        bool mudou = false;
        for (std::size_t i = 0; i < r.partes.size(); ++i) {
            temCampo = temCampo || r.campo[i];
            mudou = mudou || c.preenchido[i];
        }
        if (temCampo && !mudou) {
            continue;  // a record none of whose fields was written
        }
        std::string nome = r.nome;
        const unsigned char ultimo = nome.empty() ? 0 : static_cast<unsigned char>(nome.back());
        if (nome.size() > 2 && nome != "NOTA FISCAL" && std::isalpha(ultimo)) {
            nome.back() = static_cast<char>(std::tolower(ultimo));
        }
        txt += nome;
        bool idPosto = false;
        for (std::size_t i = 0; i < r.partes.size(); ++i) {
            txt += '|';
            if (r.campo[i]) {
                txt += c.valores[i];
                continue;
            }
            std::string fixo = r.partes[i];
            const auto p = fixo.find("^ID^");
            if (!idPosto && p != std::string::npos) {
                fixo.replace(p, 4, ID);
                idPosto = true;
            }
            txt += fixo;
        }
        txt += '\n';
    }
    coletadosTXT_.clear();
    ultimaCopiaTXT_.clear();
}

}  // namespace pdv
