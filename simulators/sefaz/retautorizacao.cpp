// The receipt query of a batch (consReciNFe → retConsReciNFe): 105 while
// the batch is still being processed, then 104 with its protocols; 106 for
// a receipt the authoriser never gave.
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {
namespace {

// Works in two stages: first the refusals (size, then schema, then environment), and only when
// none applies, the lookup of the receipt through ConfigAutorizacao. The outcome is held in cStat,
// xMotivo, cUF and, for a finished batch, its protocols, which are joined into one answer at the
// end. The registration below runs as a static initialiser, so simulators built later have the
// service.
std::string Responder(const SefazChamada& c) {
    const std::string nRec = c.Valor({"nRec"});
    int cStat = 0;
    std::string xMotivo, protocolos;
    // An empty cUF gives the first state served, or 0 when there is none; a batch that is found
    // puts its own in its place.
    int cUF = c.UfResposta("");
    std::optional<SefazRejeicao> rejeicao;
    if (auto tamanho = c.ConferirTamanho())
        rejeicao = tamanho;
    else if (!c.requisicao.schemaValido)
        rejeicao = SefazRejeicao{215, "Rejeicao: Falha no schema XML"};
    else
        rejeicao = c.ConferirAmbiente(c.Valor({"tpAmb"}));
    if (rejeicao) {
        cStat = rejeicao->cStat;
        xMotivo = rejeicao->xMotivo;
    } else if (auto lote = ConfigAutorizacao(c.sim).ConsultarLote(nRec)) {
        cUF = lote->cUF;
        if (lote->consultasRestantes > 0) {
            cStat = 105;
            xMotivo = "Lote em processamento";
        } else {
            cStat = 104;
            xMotivo = "Lote processado";
            protocolos = lote->protocolos;
        }
    } else {
        cStat = 106;
        xMotivo = "Lote nao localizado";
    }
    std::string recibo = nRec;
    // The nRec of the answer is 15 digits whatever was asked: a query for "12" is answered with
    // fifteen zeros.
    if (recibo.size() != 15 || recibo.find_first_not_of("0123456789") != std::string::npos)
        recibo = std::string(15, '0');
    return "<retConsReciNFe xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"4.00\">" +
           ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", "SIMSEFAZ-1.0") +
           ElementoXml("nRec", recibo) + ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", xMotivo) +
           ElementoXml("cUF", std::to_string(cUF)) + ElementoXml("dhRecbto", SefazSim::DataHoraAgora()) + protocolos +
           "</retConsReciNFe>";
}

const bool registrado = RegistrarServicoSefaz({"NfeRetAutorizacao", "consReciNFe", "consReciNFe_v4.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
