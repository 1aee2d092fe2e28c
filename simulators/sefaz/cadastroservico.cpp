// The taxpayer-register query (ConsCad → retConsCad): the registrations of
// a state's register by IE, CNPJ or CPF, with the authority's refusals for
// a malformed or foreign query and a number not registered.
#include <algorithm>

#include "simulators/sefaz/cadastro.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::sim {
namespace {

// The length must match exactly, so an empty string fails for both 14 and 11.
bool SoDigitos(const std::string& s, std::size_t tamanho) {
    return s.size() == tamanho && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A registration with a CNPJ is answered with it alone; the CPF is written only when there is no
// CNPJ.
std::string Contribuinte(const SefazContribuinte& c) {
    std::string x = "<infCad>" + ElementoXml("IE", c.ie);
    x += !c.cnpj.empty() ? ElementoXml("CNPJ", c.cnpj) : ElementoXml("CPF", c.cpf);
    x += ElementoXml("UF", c.uf) + ElementoXml("cSit", std::to_string(c.cSit)) +
         ElementoXml("indCredNFe", std::to_string(c.indCredNFe)) +
         ElementoXml("indCredCTe", std::to_string(c.indCredCTe)) + ElementoXml("xNome", c.xNome);
    if (!c.xFant.empty())
        x += ElementoXml("xFant", c.xFant);
    // The register keeps no date of the last change of state, so dUltSit repeats dIniAtiv.
    x += ElementoXml("xRegApur", c.xRegApur) + ElementoXml("CNAE", c.cnae) + ElementoXml("dIniAtiv", c.dIniAtiv) +
         ElementoXml("dUltSit", c.dIniAtiv);
    x += "<ender>" + ElementoXml("xLgr", c.xLgr) + ElementoXml("nro", c.nro) + ElementoXml("xBairro", c.xBairro) +
         ElementoXml("cMun", c.cMun) + ElementoXml("xMun", c.xMun) + ElementoXml("CEP", c.cep) + "</ender>";
    return x + "</infCad>";
}

// The first check that fails decides the answer, and the register is searched only when none does.
// Refusals and results leave through the same envelope, so cStat and xMotivo must be set on every
// branch.
std::string Responder(const SefazChamada& c) {
    const std::string uf = c.Valor({"infCons", "UF"});
    const std::string ie = c.Valor({"infCons", "IE"});
    const std::string cnpj = c.Valor({"infCons", "CNPJ"});
    const std::string cpf = c.Valor({"infCons", "CPF"});
    const int cUF = CodigoUf(uf);

    int cStat = 0;
    std::string xMotivo;
    std::vector<SefazContribuinte> achados;
    if (auto t = c.ConferirTamanho()) {
        cStat = t->cStat;
        xMotivo = t->xMotivo;
    } else if (!c.requisicao.schemaValido) {
        cStat = 215;
        xMotivo = "Rejeicao: Falha no schema XML";
    } else if (!c.AtendeUf(cUF)) {
        cStat = 265;
        xMotivo = "Rejeicao: Sigla da UF da consulta difere da UF do Web Service";
    } else if (!ie.empty() && !std::all_of(ie.begin(), ie.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        // The IE is checked for digits only, with no fixed length. When it is given, the CNPJ and
        // CPF are not looked at.
        cStat = 260;
        xMotivo = "Rejeicao: IE da consulta invalida";
    } else if (ie.empty() && !cnpj.empty() && !SoDigitos(cnpj, 14)) {
        cStat = 258;
        xMotivo = "Rejeicao: CNPJ da consulta invalido";
    } else if (ie.empty() && cnpj.empty() && !SoDigitos(cpf, 11)) {
        // A query with none of the three numbers ends here too, since an empty CPF does not have
        // 11 digits.
        cStat = 263;
        xMotivo = "Rejeicao: CPF da consulta invalido";
    } else {
        // Buscar prefers IE, then CNPJ, then CPF, the same order as the checks above and the
        // refusals below. Changing one of them alone would make the answer name a number that was
        // not searched. It returns copies, so the register's lock is free while the answer is
        // built.
        achados = c.sim.Estado<SefazCadastro>().Buscar(uf, ie, cnpj, cpf);
        if (achados.size() == 1) {
            cStat = 111;
            xMotivo = "Consulta cadastro com uma ocorrencia";
        } else if (achados.size() > 1) {
            // Two registrations of one CNPJ in the same state, under different IEs for example,
            // give 112 and two infCad groups.
            cStat = 112;
            xMotivo = "Consulta cadastro com mais de uma ocorrencia";
        } else if (!ie.empty()) {
            cStat = 261;
            xMotivo = "Rejeicao: IE da consulta nao cadastrada como contribuinte na UF";
        } else if (!cnpj.empty()) {
            cStat = 259;
            xMotivo = "Rejeicao: CNPJ da consulta nao cadastrado como contribuinte na UF";
        } else {
            cStat = 264;
            xMotivo = "Rejeicao: CPF da consulta nao cadastrado como contribuinte na UF";
        }
    }
    // A state this service does not answer for is not echoed: the UF here and the cUF below then
    // both come from UfResposta, so the two agree.
    std::string x = "<retConsCad xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"2.00\"><infCons>" +
                    ElementoXml("verAplic", "SIMSEFAZ-1.0") + ElementoXml("cStat", std::to_string(cStat)) +
                    ElementoXml("xMotivo", xMotivo) +
                    ElementoXml("UF", c.AtendeUf(cUF) ? uf : SiglaUf(c.UfResposta("")));
    if (!ie.empty())
        x += ElementoXml("IE", ie);
    else if (!cnpj.empty())
        x += ElementoXml("CNPJ", cnpj);
    else
        x += ElementoXml("CPF", cpf);
    x += ElementoXml("dhCons", SefazSim::DataHoraAgora()) +
         ElementoXml("cUF", std::to_string(c.AtendeUf(cUF) ? cUF : c.UfResposta("")));
    // Empty after any refusal, so a refused query carries no infCad.
    for (const SefazContribuinte& contribuinte : achados)
        x += Contribuinte(contribuinte);
    return x + "</infCons></retConsCad>";
}

// The constant exists for its initialiser, which registers the service as the program starts. The
// object file has to be linked in although nothing refers to this name.
const bool registrado = RegistrarServicoSefaz({"NfeConsultaCadastro", "ConsCad", "consCad_v2.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
