// The protocol query of an access key (consSitNFe → retConsSitNFe), from
// what the simulator authorised: 100 with the protocol, 101 (151, 155) with
// the protocol and the cancellation event once the event service cancelled
// the key, 217 for a key it never authorised.
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/chaveacesso.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {
namespace {

// The first refusal found is kept in rejeicao, and the store is read only when there is none, so a
// malformed key never reaches Buscar.
std::string Responder(const SefazChamada& c) {
    const std::string chave = c.Valor({"chNFe"});
    int cStat = 0;
    std::string xMotivo, resto;
    std::optional<SefazRejeicao> rejeicao;
    if (auto tamanho = c.ConferirTamanho())
        rejeicao = tamanho;
    else if (!c.requisicao.schemaValido)
        rejeicao = SefazRejeicao{215, "Rejeicao: Falha no schema XML"};
    else if (!(rejeicao = c.ConferirAmbiente(c.Valor({"tpAmb"}))))
        rejeicao = c.ConferirUf(chave.substr(0, 2));
    // Runs only after the other checks passed, so it never replaces their refusal. For example, a
    // weighted sum leaving 5 modulo 11 asks for a last digit of 6.
    if (!rejeicao && !ChaveComDigitoValido(chave))
        rejeicao = SefazRejeicao{236, "Rejeicao: Chave de Acesso com digito verificador invalido"};
    if (rejeicao) {
        cStat = rejeicao->cStat;
        xMotivo = rejeicao->xMotivo;
    } else if (auto nota = Autorizados(c.sim).Buscar(chave)) {
        cStat = nota->cStat;
        switch (cStat) {
            case 100:
                xMotivo = "Autorizado o uso da NF-e";
                break;
            case 150:
                xMotivo = "Autorizado o uso da NF-e, autorizacao fora de prazo";
                break;
            case 151:
                xMotivo = "Cancelamento de NF-e homologado fora de prazo";
                break;
            case 155:
                xMotivo = "Cancelamento homologado fora de prazo";
                break;
            // The ordinary cancellation, 101, is answered here.
            default:
                xMotivo = "Cancelamento de NF-e homologado";
        }
        // Stored XML is joined as it is, not escaped again. A cancelled key still shows its
        // original protocol, followed by its events in the order registered; a key in state 100
        // may carry events too, such as a correction letter.
        resto = nota->protNFe;
        for (const std::string& evento : nota->eventos)
            resto += evento;
    } else {
        cStat = 217;
        xMotivo = "Rejeicao: NF-e nao consta na base de dados da SEFAZ";
    }
    // Anything but 44 digits is answered as 44 zeros. A key of 44 digits with a wrong check digit
    // is echoed unchanged.
    std::string chaveResposta = chave;
    if (chaveResposta.size() != 44 || chaveResposta.find_first_not_of("0123456789") != std::string::npos)
        chaveResposta = std::string(44, '0');
    // The key's first two digits are the issuer's state code, 35 for São Paulo. The dhRecbto
    // written here is the time of this answer; the authorisation's own time stays inside protNFe.
    return "<retConsSitNFe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"4.00\">" +
           ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", "SIMSEFAZ-1.0") +
           ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
           ElementoXml("cUF", std::to_string(c.UfResposta(chave.substr(0, 2)))) +
           ElementoXml("dhRecbto", SefazSim::DataHoraAgora()) + ElementoXml("chNFe", chaveResposta) + resto +
           "</retConsSitNFe>";
}

const bool registrado =
    RegistrarServicoSefaz({"NfeConsultaProtocolo", "consSitNFe", "consSitNFe_v4.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
