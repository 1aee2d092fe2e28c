// The event service (envEvento → retEnvEvento). Each evento is checked as a
// real authoriser does before it is registered: its detail against the
// schema of its type, its signature (libxmlsec1, test CA), environment and
// state, the key's check digit, the author against the issuer, the key
// known and authorised, the protocol, the event time, duplicates and the
// cancellation deadline. A cancellation by substitution (110112, NFC-e
// only) is registered only when both documents are authorised and the
// substitute stands for the same sale (ConferirSubstituicao). A registered
// cancellation makes the key cancelled in the authorised-key store, so the
// later protocol query answers 101 (or 151 when it was registered late)
// with the event; what was registered is kept across restarts.
#include "simulators/sefaz/assinaturaxmlsec.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/base.h"
#include "simulators/sefaz/distribuicao.h"
#include "simulators/sefaz/leituraxml.h"
#include "simulators/sefaz/chaveacesso.h"
#include "simulators/sefaz/eventos.h"
#include "simulators/sefaz/sefazsim.h"

#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace pdv::sim {
namespace {

const char* const kVerAplic = "SIMSEFAZ-EVENTOS-1.0";

bool Nome(const xmlNode* n, const char* local) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST local);
}

const xmlNode* Filho(const xmlNode* pai, const char* local) {
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (Nome(c, local))
            return c;
    return nullptr;
}

std::string Texto(const xmlNode* n) {
    if (!n)
        return {};
    xmlChar* v = xmlNodeGetContent(n);
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

void Silencio(void*, const char*, ...) {}

std::string Campo(const xmlNode* pai, const char* local) { return Texto(Filho(pai, local)); }

// The seconds since the epoch of a SEFAZ date-time with its offset; -1
// when it is not one.
std::time_t Instante(const std::string& t) {
    int a, m, d, h, mi, s, oh, om;
    char sinal;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &a, &m, &d, &h, &mi, &s, &sinal, &oh, &om) != 9 ||
        (sinal != '+' && sinal != '-'))
        return -1;
    std::tm tm{};
    tm.tm_year = a - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    const int offset = (oh * 3600 + om * 60) * (sinal == '-' ? -1 : 1);
    return timegm(&tm) - offset;
}

// The parsed schemas of the event details (what the authoriser registered
// is kept in its memory, autorizados.h).
struct Registro {
    std::mutex mutex;
    std::map<std::string, xmlSchemaPtr> schemas;
    ~Registro() {
        for (auto& [nome, s] : schemas)
            xmlSchemaFree(s);
    }
};

// The detail of one event checked against the schema of its type.
bool DetalheValido(Registro& r, const std::string& pasta, const std::string& tpEvento, const xmlNode* detalhe,
                   std::string& erro) {
    const std::string arquivo = pasta + "/e" + tpEvento + "_v1.00.xsd";
    xmlSchemaPtr s = nullptr;
    {
        std::lock_guard<std::mutex> trava(r.mutex);
        auto it = r.schemas.find(arquivo);
        if (it == r.schemas.end()) {
            xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arquivo.c_str());
            xmlSchemaSetParserErrors(pc, Silencio, Silencio, nullptr);
            it = r.schemas.emplace(arquivo, pc ? xmlSchemaParse(pc) : nullptr).first;
            xmlSchemaFreeParserCtxt(pc);
        }
        s = it->second;
    }
    if (!s) {
        erro = "tpEvento sem schema";
        return false;
    }
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr copia = xmlDocCopyNode(const_cast<xmlNode*>(detalhe), doc, 1);
    xmlDocSetRootElement(doc, copia);
    xmlReconciliateNs(doc, copia);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidErrors(vc, Silencio, Silencio, nullptr);
    const bool ok = xmlSchemaValidateDoc(vc, doc) == 0;
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    if (!ok)
        erro = "detEvento fora do schema e" + tpEvento;
    return ok;
}

struct Resultado {
    Resultado() = default;
    Resultado(int c, std::string x) : cStat(c), xMotivo(std::move(x)) {}
    int cStat = 0;
    std::string xMotivo;
    std::string nProt;
};

std::string RetEvento(const SefazChamada& c, const xmlNode* inf, const Resultado& r, const std::string& dhRegEvento) {
    const std::string tpEvento = Campo(inf, "tpEvento");
    std::string xEvento;
    if (tpEvento == "110111")
        xEvento = "Cancelamento";
    else if (tpEvento == "110112")
        xEvento = "Cancelamento por substituicao";
    else if (tpEvento == "110110")
        xEvento = "Carta de Correcao";
    std::string x = "<retEvento versao=\"1.00\"><infEvento";
    if (!r.nProt.empty())
        x += " Id=\"ID" + r.nProt + "\"";
    x += ">" + ElementoXml("tpAmb", std::to_string(c.Ambiente())) + ElementoXml("verAplic", kVerAplic);
    const std::string cOrgao = Campo(inf, "cOrgao");
    x += ElementoXml("cOrgao", cOrgao.size() == 2 ? cOrgao : std::to_string(c.UfResposta(cOrgao)));
    x += ElementoXml("cStat", std::to_string(r.cStat)) + ElementoXml("xMotivo", r.xMotivo);
    const std::string chave = Campo(inf, "chNFe");
    if (chave.size() == 44)
        x += ElementoXml("chNFe", chave);
    if (tpEvento.size() == 6) {
        x += ElementoXml("tpEvento", tpEvento);
        if (!xEvento.empty())
            x += ElementoXml("xEvento", xEvento);
    }
    const std::string nSeq = Campo(inf, "nSeqEvento");
    if (!nSeq.empty() && nSeq.size() <= 2)
        x += ElementoXml("nSeqEvento", nSeq);
    x += ElementoXml("dhRegEvento", dhRegEvento);
    if (!r.nProt.empty())
        x += ElementoXml("nProt", r.nProt);
    return x + "</infEvento></retEvento>";
}

// The months since year 0 of a key's year and month (its digits 3 to 6).
int MesDaChave(const std::string& chave) {
    return std::atoi(chave.substr(2, 2).c_str()) * 12 + std::atoi(chave.substr(4, 2).c_str());
}

// A cancellation by substitution's own checks of the event and the keys,
// with NT 2018.004's codes, before the general ones: the author's state,
// the substitute's key (valid, then a key of the same issuer and state:
// another key, model 65, its year and month the cancelled one's or a month
// beside it), the emission of each (the substitute's tpEmis told by 921).
std::optional<Resultado> ConferirChavesDaSubstituicao(const std::string& chave, const xmlNode* detalhe) {
    if (Campo(detalhe, "cOrgaoAutor") != chave.substr(0, 2))
        return Resultado{455, "Rejeicao: Orgao Autor do evento diferente da UF da Chave de Acesso"};
    const std::string ref = Campo(detalhe, "chNFeRef");
    if (!ChaveComDigitoValido(ref))
        return Resultado{910, "Rejeicao: Chave de Acesso da NFC-e substituta invalida [chNFeRef: " + ref + "]"};
    if (ref == chave || ref.substr(0, 2) != chave.substr(0, 2) || ref.substr(6, 14) != chave.substr(6, 14) ||
        ref.substr(20, 2) != "65" || std::abs(MesDaChave(ref) - MesDaChave(chave)) > 1)
        return Resultado{911, "Rejeicao: Chave de Acesso da NFC-e substituta incorreta [chNFeRef: " + ref + "]"};
    if (chave[34] != '1')
        return Resultado{920, "Rejeicao: NFC-e a ser cancelada nao foi emitida em modo normal (tpEmis=1)"};
    if (ref[34] != '9')
        return Resultado{921, "Rejeicao: NFC-e substituta nao foi emitida em contingencia off-line (tpEmis=9)"};
    return std::nullopt;
}

// A cancellation by substitution, once the general checks passed: its
// substitute authorised, issued within two hours of the document it
// cancels, for the same vNF, vICMS and recipient and every item alike;
// within the deadline.
Resultado ConferirSubstituicao(const SefazChamada& c, const SefazNotaAutorizada& nota, const std::string& ref,
                               std::time_t decorrido, const SefazPrazosEventos& prazos) {
    const std::optional<SefazNotaAutorizada> substituta = Autorizados(c.sim).Buscar(ref);
    if (!substituta || substituta->nProt.empty())
        return {912, "Rejeicao: NFC-e substituta inexistente na base de dados da SEFAZ [chNFeRef: " + ref + "]"};
    if (substituta->cStat != 100)
        return {913, "Rejeicao: NFC-e substituta denegada ou cancelada [chNFeRef: " + ref + "]"};
    const std::time_t emitida = Instante(nota.dhEmi), emitidaSubstituta = Instante(substituta->dhEmi);
    if (emitida < 0 || emitidaSubstituta < 0 || std::labs(emitidaSubstituta - emitida) > kSegundosEmissaoSubstituta)
        return {914, "Rejeicao: NFC-e substituta emitida mais de 2 horas antes ou depois da NFC-e a ser cancelada"};
    if (substituta->vNF != nota.vNF)
        return {915, "Rejeicao: Valor total da NFC-e substituta difere do valor da NFC-e a ser cancelada"};
    if (substituta->vICMS != nota.vICMS)
        return {916, "Rejeicao: Valor do ICMS da NFC-e substituta difere do valor da NFC-e a ser cancelada"};
    if (substituta->dest != nota.dest)
        return {917, "Rejeicao: Destinatario da NFC-e substituta difere do da NFC-e a ser cancelada"};
    // A document kept by a simulator of before knows its first item alone:
    // then that item is all there is to compare.
    const bool todos = substituta->todosOsItens && nota.todosOsItens;
    if (todos && substituta->itens.size() != nota.itens.size())
        return {918,
                "Rejeicao: Quantidade de itens da NFC-e substituta difere da quantidade de itens da NFC-e a ser "
                "cancelada"};
    const std::size_t comparados = todos ? nota.itens.size() : std::min<std::size_t>(1, nota.itens.size());
    for (std::size_t i = 0; i < comparados; ++i)
        if (i >= substituta->itens.size() || substituta->itens[i] != nota.itens[i])
            return {919, "Rejeicao: Item da NFC-e substituta difere do mesmo item da NFC-e a ser cancelada [nItem: " +
                             std::to_string(i + 1) + "]"};
    if (decorrido > static_cast<std::time_t>(prazos.horasSubstituicao) * 3600)
        return {501, "Rejeicao: Prazo de cancelamento superior ao previsto na Legislacao"};
    return {135, "Evento registrado e vinculado a NF-e"};
}

Resultado Conferir(const SefazChamada& c, Registro& reg, const xmlNode* evento, const xmlNode* inf, std::time_t agora) {
    const std::string chave = Campo(inf, "chNFe");
    const std::string tpEvento = Campo(inf, "tpEvento");
    const int nSeq = std::atoi(Campo(inf, "nSeqEvento").c_str());
    const xmlNode* detalhe = Filho(inf, "detEvento");
    std::string erro;
    if (!detalhe || !DetalheValido(reg, c.sim.Config().schemasDir, tpEvento, detalhe, erro))
        return {215, "Rejeicao: Falha no schema XML do Evento"};
    // The signature of the event itself, over its infEvento, by a
    // certificate of the test CA.
    const SefazAssinaturaVerificada assinatura = VerificarAssinatura(evento, c.sim.Config().clientCaFile);
    const xmlNode* referencia = Filho(Filho(Filho(evento, "Signature"), "SignedInfo"), "Reference");
    xmlChar* uri = referencia ? xmlGetProp(referencia, BAD_CAST "URI") : nullptr;
    xmlChar* id = xmlGetProp(inf, BAD_CAST "Id");
    const bool referenciaPropria =
        uri && id && std::string("#") + reinterpret_cast<const char*>(id) == reinterpret_cast<const char*>(uri);
    xmlFree(uri);
    xmlFree(id);
    if (!assinatura.certificadoConfiavel)
        return {296, "Rejeicao: Certificado Assinatura invalido"};
    if (!assinatura.assinaturaValida || !referenciaPropria)
        return {297, "Rejeicao: Assinatura difere do calculado"};
    if (auto r = c.ConferirAmbiente(Campo(inf, "tpAmb")))
        return {r->cStat, r->xMotivo};
    if (auto r = c.ConferirUf(Campo(inf, "cOrgao")))
        return {r->cStat, r->xMotivo};
    if (chave.substr(0, 2) != Campo(inf, "cOrgao"))
        return {250, "Rejeicao: UF diverge da UF autorizadora"};
    if (!ChaveComDigitoValido(chave))
        return {236, "Rejeicao: Chave de Acesso com digito verificador invalido"};
    const std::string autor = Campo(inf, "CNPJ").empty() ? Campo(inf, "CPF") : Campo(inf, "CNPJ");
    if (chave.substr(6, 14).find(autor) == std::string::npos || autor.empty())
        return {574, "Rejeicao: O autor do evento diverge do emissor da NF-e"};
    if (assinatura.cnpjCertificado.substr(0, 8) != autor.substr(0, 8))
        return {213, "Rejeicao: CNPJ-Base do Autor difere do CNPJ-Base do Certificado Digital"};
    if (tpEvento != "110111" && (tpEvento != "110112" || chave.substr(20, 2) != "65"))
        return {491, "Rejeicao: O tpEvento informado invalido"};
    if (tpEvento == "110112")
        if (std::optional<Resultado> r = ConferirChavesDaSubstituicao(chave, detalhe))
            return *r;
    const std::time_t dhEvento = Instante(Campo(inf, "dhEvento"));
    if (dhEvento < 0 || dhEvento > agora + 300)
        return {578, "Rejeicao: A data do evento nao pode ser maior que a data do processamento"};
    const std::optional<SefazNotaAutorizada> nota = Autorizados(c.sim).Buscar(chave);
    if (!nota || nota->nProt.empty())
        return {217, "Rejeicao: NF-e nao consta na base de dados da SEFAZ"};
    const std::time_t autorizadaEm = Instante(nota->dhRecbto);
    // Dated against the document's issue (an off-line one is issued long
    // before its authorisation); the authorisation time stands in for an
    // issue time the store does not know.
    const std::time_t emitidaEm = nota->dhEmi.empty() ? autorizadaEm - 300 : Instante(nota->dhEmi);
    if (dhEvento < emitidaEm)
        return {577, "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e"};
    if (!Autorizados(c.sim).ProtocoloDoEvento(chave, tpEvento, nSeq).empty())
        return {573, "Rejeicao: Duplicidade de Evento"};
    if (nota->cStat != 100)
        return {218, "Rejeicao: NF-e ja esta cancelada na base de dados da SEFAZ"};
    if (Campo(detalhe, "nProt") != nota->nProt)
        return {222, "Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado"};
    const SefazPrazosEventos& prazos = c.sim.Estado<SefazPrazosEventos>();
    const std::time_t decorrido = agora - autorizadaEm;
    if (tpEvento == "110112")
        return ConferirSubstituicao(c, *nota, Campo(detalhe, "chNFeRef"), decorrido, prazos);
    if (decorrido > static_cast<std::time_t>(prazos.horasForaDoPrazo) * 3600)
        return {501, "Rejeicao: Prazo de cancelamento superior ao previsto na Legislacao"};
    if (decorrido > static_cast<std::time_t>(prazos.minutosNoPrazo) * 60)
        return {155, "Cancelamento homologado fora de prazo"};
    return {135, "Evento registrado e vinculado a NF-e"};
}

// One event: checked, and when taken given its protocol and kept with the
// key's new state (cancelled, 151 when out of time) and handed to the
// key's parties by the distribution; its retEvento.
std::string Registrar(const SefazChamada& c, Registro& reg, const xmlNode* evento, const xmlNode* inf,
                      std::time_t agora, const std::string& dh, int cOrgao) {
    Resultado r = Conferir(c, reg, evento, inf, agora);
    if (r.cStat != 135 && r.cStat != 155)
        return RetEvento(c, inf, r, dh);
    const std::string chave = Campo(inf, "chNFe");
    const std::string tpEvento = Campo(inf, "tpEvento");
    SefazAutorizados& autorizados = Autorizados(c.sim);
    r.nProt = autorizados.NovoProtocolo(cOrgao);
    autorizados.GuardarEvento(chave, tpEvento, std::atoi(Campo(inf, "nSeqEvento").c_str()), r.nProt);
    // Test hook: the process ends here, as by a kill, before the
    // transaction commits.
    if (c.sim.Estado<SefazPrazosEventos>().morrerAntesDeConfirmar)
        std::_Exit(kSaidaMorteNoEvento);
    const std::string ret = RetEvento(c, inf, r, dh);
    const std::string proc = "<procEventoNFe versao=\"1.00\" xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\">" +
                             SerializarXml(evento) + ret + "</procEventoNFe>";
    if (tpEvento == "110112")
        autorizados.CancelarPorSubstituicao(chave, proc, Campo(Filho(inf, "detEvento"), "chNFeRef"));
    else
        autorizados.Cancelar(chave, proc, r.cStat == 135 ? 101 : 151);
    const std::string autor = Campo(inf, "CNPJ").empty() ? "CPF" : "CNPJ";
    const std::string resEvento = "<resEvento xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"1.01\">" +
                                  ElementoXml("cOrgao", Campo(inf, "cOrgao")) +
                                  ElementoXml(autor, Campo(inf, autor.c_str())) + ElementoXml("chNFe", chave) +
                                  ElementoXml("dhEvento", Campo(inf, "dhEvento")) + ElementoXml("tpEvento", tpEvento) +
                                  ElementoXml("nSeqEvento", Campo(inf, "nSeqEvento")) +
                                  ElementoXml("xEvento", Campo(Filho(inf, "detEvento"), "descEvento")) +
                                  ElementoXml("dhRecbto", dh) + ElementoXml("nProt", r.nProt) + "</resEvento>";
    Distribuicao(c.sim).EventoRegistrado(chave, proc, resEvento);
    return ret;
}

std::string Responder(const SefazChamada& c) {
    Registro& reg = c.sim.Estado<Registro>();
    const std::string dh = SefazSim::DataHoraAgora();
    const std::time_t agora = std::time(nullptr);
    const std::string idLote = c.Valor({"idLote"});
    int cOrgao = 0;
    std::string resultados;
    std::optional<SefazRejeicao> lote;
    std::vector<const xmlNode*> eventos;
    for (const xmlNode* n = c.documento->children; n; n = n->next)
        if (Nome(n, "evento"))
            eventos.push_back(n);
    if (auto tamanho = c.ConferirTamanho())
        lote = tamanho;
    else if (!c.requisicao.schemaValido)
        lote = SefazRejeicao{215, "Rejeicao: Falha no schema XML"};
    else if (eventos.size() > 20)
        lote = SefazRejeicao{491, "Rejeicao: Lote com mais de 20 eventos"};

    // The batch decided and registered in one transaction of the
    // authoriser's memory: the same event sent twice at once is registered
    // once (573 for the other), and each event, its protocol and the key's
    // new state are kept together, before the answer leaves, or not at all.
    if (!lote)
        c.sim.Base().Executar([&](sqlite3*) {
            for (const xmlNode* evento : eventos) {
                const xmlNode* inf = Filho(evento, "infEvento");
                if (cOrgao == 0)
                    cOrgao = c.UfResposta(Campo(inf, "cOrgao"));
                resultados += Registrar(c, reg, evento, inf, agora, dh, cOrgao);
            }
        });
    if (cOrgao == 0)
        cOrgao = c.rota.ufs.empty() ? 0 : c.rota.ufs.front();
    std::string x = "<retEnvEvento xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\" versao=\"1.00\">";
    x += ElementoXml("idLote", idLote.empty() ? "0" : idLote) + ElementoXml("tpAmb", std::to_string(c.Ambiente())) +
         ElementoXml("verAplic", kVerAplic) + ElementoXml("cOrgao", std::to_string(cOrgao));
    x += lote ? ElementoXml("cStat", std::to_string(lote->cStat)) + ElementoXml("xMotivo", lote->xMotivo)
              : ElementoXml("cStat", "128") + ElementoXml("xMotivo", "Lote de Evento Processado");
    return x + resultados + "</retEnvEvento>";
}

const bool registrado = RegistrarServicoSefaz({"RecepcaoEvento", "envEvento", "envEvento_v1.00.xsd", Responder});

}  // namespace
}  // namespace pdv::sim
