// The status service (consStatServ → retConsStatServ): whether the
// authoriser is in operation, as switched on the simulator.
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {
namespace {

// A rejected request gets its rejection code even while the service is switched to 108 or 109; the
// switched status is answered only when no check objects.
std::string Responder(const SefazChamada& c) {
    const std::string tpAmb = c.Valor({"tpAmb"});
    const std::string cUF = c.Valor({"cUF"});
    int cStat = c.sim.StatusServico();
    std::string xMotivo;
    std::string extra;
    std::optional<SefazRejeicao> rejeicao;
    // The first failing check wins: size, schema, environment, then state. The assignment inside
    // the last condition keeps an environment rejection, so cUF is checked only when tpAmb passed.
    if (auto tamanho = c.ConferirTamanho())
        rejeicao = tamanho;
    else if (!c.requisicao.schemaValido)
        rejeicao = SefazRejeicao{215, "Rejeicao: Falha no schema XML"};
    else if (!(rejeicao = c.ConferirAmbiente(tpAmb)))
        rejeicao = c.ConferirUf(cUF);
    if (rejeicao) {
        cStat = rejeicao->cStat;
        xMotivo = rejeicao->xMotivo;
    } else if (cStat == 107) {
        xMotivo = "Servico em Operacao";
    } else if (cStat == 108) {
        xMotivo = "Servico Paralisado Momentaneamente (curto prazo)";
        extra = ElementoXml("dhRetorno", SefazSim::DataHoraAgora()) + ElementoXml("xObs", "Manutencao programada");
    } else {
        // Any switched value other than 107 or 108 ends here, so 110 is answered as 109 and code
        // and text agree.
        cStat = 109;
        xMotivo = "Servico Paralisado sem Previsao";
        extra = ElementoXml("xObs", "Sem previsao de retorno");
    }
    // tpAmb comes from the call's own environment, not the request's value. extra is empty for 107
    // and rejections, and follows tMed because the schema fixes the element order.
    return "<retConsStatServ xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"4.00\">" +
           ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", "SIMSEFAZ-1.0") +
           ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
           ElementoXml("cUF", std::to_string(c.UfResposta(cUF))) + ElementoXml("dhRecbto", SefazSim::DataHoraAgora()) +
           ElementoXml("tMed", "1") + extra + "</retConsStatServ>";
}

// Initialising this constant performs the registration, which hands out the pointer to the
// file-local Responder.
const bool registrado =
    RegistrarServicoSefaz({"NfeStatusServico", "consStatServ", "consStatServ_v4.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
