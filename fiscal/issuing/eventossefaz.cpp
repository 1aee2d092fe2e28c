// SEFAZ's events of an NF-e as the station reads and builds them.

#include "fiscal/issuing/eventossefaz.h"

#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <exception>

namespace pdv {

namespace {

constexpr const char* kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The procEventoNFe text with the NF-e namespace declared on its root (an
// answer may declare it on an outer element only).
std::string ComNameSpace(std::string texto) {
    // Whatever stands before the root, such as an XML declaration, is dropped by the final substr;
    // a text without a complete opening tag comes back unchanged.
    const std::size_t inicio = texto.find("<procEventoNFe");
    const std::size_t fim = inicio == std::string::npos ? std::string::npos : texto.find('>', inicio);
    if (fim == std::string::npos)
        return texto;
    // Only the root's own tag is searched, so a namespace declared on an inner element does not
    // count. The offset 14 is the length of "<procEventoNFe", which puts the attribute right after
    // the element's name.
    if (texto.substr(inicio, fim - inicio).find("xmlns=") == std::string::npos)
        texto.insert(inicio + 14, std::string(" xmlns=\"") + kNameSpaceNFe + "\"");
    return texto.substr(inicio);
}

}  // namespace

TEventoSefaz EventoDaResposta(const TRetInfEvento& r) {
    TEventoSefaz e;
    e.chNFe = r.chNFe;
    e.nProt = r.nProt;
    e.tpEvento = TpEventoToStr(r.tpEvento);
    e.dhRegEvento = r.dhRegEvento;
    e.nSeqEvento = r.nSeqEvento;
    e.verAplic = r.verAplic;
    e.cOrgao = r.cOrgao;
    e.cStat = r.cStat;
    return e;
}

std::optional<TCancelamentoSefaz> CancelamentoDoEvento(const std::string& procEventoNFe) {
    if (procEventoNFe.find("<procEventoNFe") == std::string::npos)
        return std::nullopt;
    TRetEventoNFe evento;
    evento.Leitor.Arquivo = procEventoNFe;
    try {
        if (!evento.LerXml())
            return std::nullopt;
    } catch (const std::exception& e) {
        GravaLog(std::string("procEventoNFe ilegível: ") + e.what());
        return std::nullopt;
    }
    for (int i = 0; i < evento.retEvento.Count(); ++i) {
        const TRetInfEvento& r = evento.retEvento[i].RetInfEvento;
        // An answer whose event type was not recognised takes the type of the event it answers.
        const TpcnTpEvento tipo = r.tpEvento != teNaoMapeado ? r.tpEvento : evento.InfEvento.tpEvento;
        if ((tipo != teCancelamento && tipo != teCancSubst) || (r.cStat != 135 && r.cStat != 155) || r.nProt.empty())
            continue;
        TCancelamentoSefaz c;
        c.linha = EventoDaResposta(r);
        c.linha.tpEvento = TpEventoToStr(tipo);
        // Key, sequence and organ that the answer left empty or zero come from the event itself.
        // This must precede the rebuilding of the Id below, which uses the key and the sequence.
        if (c.linha.chNFe.empty())
            c.linha.chNFe = evento.InfEvento.chNFe;
        if (c.linha.nSeqEvento == 0)
            c.linha.nSeqEvento = evento.InfEvento.nSeqEvento;
        if (c.linha.cOrgao == 0)
            c.linha.cOrgao = evento.InfEvento.cOrgao;
        c.ambiente = r.tpAmb == taProducao ? 1 : 2;
        c.tipo = tipo;
        c.cnpj = evento.InfEvento.CNPJ;
        // The Id is "ID", the type, the key and the two-digit sequence.
        c.id = OnlyNumber(evento.InfEvento.Id);
        // With no digits in the event's Id they are rebuilt: type 110111, the key and sequence 1
        // give 110111, the 44 of the key and 01, the 52 characters checked below (6 + 44 + 2).
        if (c.id.empty())
            c.id = c.linha.tpEvento + c.linha.chNFe + Format("%.2d", c.linha.nSeqEvento);
        c.xml = ComNameSpace(procEventoNFe);
        if (c.linha.chNFe.size() != 44 || c.id.size() != 52)
            continue;
        return c;
    }
    return std::nullopt;
}

std::vector<TCancelamentoSefaz> CancelamentosDaConsulta(const TNFeConsulta& consulta) {
    std::vector<TCancelamentoSefaz> lista;
    if (!consulta.procEventoNFe)
        return lista;
    for (const TRetEventoNFeCollectionItem& item : *consulta.procEventoNFe)
        if (auto c = CancelamentoDoEvento(item.RetEventoNFe.XML))
            lista.push_back(std::move(*c));
    return lista;
}

// The key gives the header by position: characters 0-1 the state, 2-5 year and month, 6-19 the
// issuer's CNPJ, kept as text. A key shorter than 6 characters makes substr throw. The reference
// returned points into the component's event set, which the next call clears.
TInfEvento& NovoEventoDaNota(TVIRiNFe& nfe, const std::string& chave, TpcnTpEvento tipo, const std::string& protocolo) {
    nfe.EventoNFe().Evento.Clear();
    TInfEvento& evento = nfe.EventoNFe().Evento.NovoItem().InfEvento;
    evento.CNPJ = chave.substr(6, 14);
    evento.cOrgao = StrToIntDef(chave.substr(0, 2), 0);
    evento.dhEvento = DateTime::Now();
    evento.tpEvento = tipo;
    evento.versaoEvento = "1.00";
    evento.tpAmb = nfe.Configuracoes().WebServices().Ambiente;
    evento.chNFe = chave;
    evento.detEvento->nProt = protocolo;
    return evento;
}

std::string NomeArquivoEvento(std::int64_t tipo, const std::string& chave, std::int64_t sequencia) {
    return Format("%lld%s%.2lld-procEventoNFe.xml", static_cast<long long>(tipo), chave.c_str(),
                  static_cast<long long>(sequencia));
}

// Meant for a code already known not to be a success: 135 would answer true here as well. Zero or
// less, no code at all, counts as not final, so the operation can be asked again.
bool RecusaDefinitiva(std::int32_t cStat) {
    // Paralysed service, excessive use and SEFAZ's own unexpected error pass.
    return cStat > 0 && cStat != 108 && cStat != 109 && cStat != 656 && cStat != 999;
}

}  // namespace pdv
