// The script of the authoriser's answers (roteiro.h).
#include "simulators/sefaz/roteiro.h"

#include "simulators/sefaz/sefazservico.h"
#include "simulators/sefaz/sefazsim.h"

#include <cctype>

namespace pdv::sim {

// Turns script texts into steps and hands them out one per call, in order. Definir parses the
// whole list before it touches the queue, Proximo takes the front step under the same mutex, and
// AplicarPassoRoteiro rewrites the status of a document the checks left at 100.
// ConferirContingencia needs no script.
bool LerPassoRoteiro(std::string_view texto, PassoRoteiro& passo) {
    std::string t;
    for (char c : texto)
        if (!std::isspace(static_cast<unsigned char>(c)))
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PassoRoteiro p;
    p.texto = std::string(texto);
    if (t == "150" || t == "206") {
        p.cStatDocumento = std::stoi(t);
    } else if (t.rfind("539:", 0) == 0) {
        // Needs the colon and a key of 44 digits; a bare "539" falls through to the scenario names
        // below.
        p.cStatDocumento = 539;
        p.chaveDuplicada = t.substr(4);
        if (p.chaveDuplicada.size() != 44 || p.chaveDuplicada.find_first_not_of("0123456789") != std::string::npos)
            return false;
    } else if (t == "perdida") {
        p.respostaPerdida = true;
    } else if (t == "105" || t == "105x") {
        p.emProcessamento = true;
        // True for "105" and false for "105x"; both keep the batch in processing.
        p.processar = t == "105";
    } else if (!LerCenarioAutorizacao(t, p.cenario, p.atrasoMs)) {
        return false;
    }
    passo = std::move(p);
    return true;
}

bool SefazRoteiro::Definir(const std::vector<std::string>& passos) {
    std::deque<PassoRoteiro> lidos;
    for (const std::string& texto : passos) {
        PassoRoteiro p;
        if (!LerPassoRoteiro(texto, p))
            return false;
        lidos.push_back(std::move(p));
    }
    // Locked only for the swap, so a request sees the old script or the new one, not a mixture.
    std::lock_guard<std::mutex> trava(mutex_);
    passos_ = std::move(lidos);
    return true;
}

std::optional<PassoRoteiro> SefazRoteiro::Proximo() {
    std::lock_guard<std::mutex> trava(mutex_);
    if (passos_.empty())
        return std::nullopt;
    PassoRoteiro p = std::move(passos_.front());
    passos_.pop_front();
    return p;
}

std::size_t SefazRoteiro::Restantes() const {
    std::lock_guard<std::mutex> trava(mutex_);
    return passos_.size();
}

SefazRoteiro& Roteiro(SefazSim& sim) { return sim.Estado<SefazRoteiro>(); }

void AplicarPassoRoteiro(const PassoRoteiro& passo, int& cStat, std::string& xMotivo) {
    // A document already refused by a check keeps its own status.
    if (cStat != 100)
        return;
    switch (passo.cStatDocumento) {
        case 150:
            cStat = 150;
            xMotivo = "Autorizado o uso da NF-e, autorizacao fora de prazo";
            break;
        case 206:
            cStat = 206;
            xMotivo = "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ";
            break;
        case 539:
            cStat = 539;
            xMotivo =
                "Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe:" + passo.chaveDuplicada + "]";
            break;
        // 0, the value of steps without a document status, leaves the 100.
        default:
            break;
    }
}

std::optional<SefazRejeicao> ConferirContingencia(std::string_view tpEmis, std::string_view xJust,
                                                  std::string_view dhCont) {
    // An empty tpEmis is treated like 1 and needs no justification.
    if (tpEmis == "1" || tpEmis.empty())
        return std::nullopt;
    if (xJust.empty() || dhCont.empty())
        return SefazRejeicao{557, "Rejeicao: A Justificativa de entrada em contingencia deve ser informada"};
    return std::nullopt;
}

}  // namespace pdv::sim
