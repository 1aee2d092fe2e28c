#include "fiscal/issuing/substituicaonfce.h"

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/issuing/webservices.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <exception>

namespace pdv {

namespace {

bool Autorizada(int cStat) { return cStat == 100 || cStat == 150; }
bool Cancelada(int cStat) { return cStat == 101 || cStat == 151 || cStat == 155; }
// SEFAZ does not know the key.
constexpr int kNaoConsta = 217;
constexpr int kDuplicidadeEvento = 573;

}  // namespace

int EnviaCancelamentoPorSubstituicao(TVIRiNFe& nfe, const std::string& chave, const std::string& protocolo,
                                     const std::string& substituta, const std::string& verAplic, std::int64_t lote,
                                     std::string& xMotivo, std::string& nProt) {
    int cStat = 0;
    xMotivo.clear();
    nProt.clear();
    try {
        nfe.NotasFiscais().Clear();
        TInfEvento& evento = NovoEventoDaNota(nfe, chave, teCancSubst, protocolo);
        evento.detEvento->cOrgaoAutor = evento.cOrgao;
        evento.detEvento->verAplic = verAplic;
        evento.detEvento->xJust = "NFC-e emitida em contingencia off-line";
        evento.detEvento->chNFeRef = substituta;
        TNFeEnvEvento& envio = nfe.WebServices().EnvEvento;
        envio.cStat = 0;
        const bool registrado = nfe.EnviarEvento(lote);
        if (envio.EventoRetorno && envio.EventoRetorno->retEvento.Count() > 0) {
            const TRetInfEvento& r = envio.EventoRetorno->retEvento[0].RetInfEvento;
            cStat = r.cStat;
            xMotivo = r.xMotivo;
            if (registrado)
                nProt = r.nProt;
        }
    } catch (const std::exception& e) {
        xMotivo = e.what();
    }
    GravaLog(Format("Evento 110112: cStat = %d %s", cStat, xMotivo.c_str()));
    return cStat;
}

TLiquidacaoSubstituicoes::TLiquidacaoSubstituicoes(TVIRiNFe& nfe, TEventosNFCe& eventos, TFiscalLoja& dm)
    : nfe_(nfe), eventos_(eventos), dm_(dm) {}

int TLiquidacaoSubstituicoes::Situacao(const std::string& chave, std::string& protocolo) {
    std::string falha;
    eventos_.ConsultaChave(chave, falha);
    if (!falha.empty())
        GravaLog(std::string("Consulta ") + chave + ": " + falha);
    const TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    protocolo = consulta.Protocolo;
    GravaLog(Format("Consulta %s: cStat = %d, nProt = %s", chave.c_str(), consulta.cStat, protocolo.c_str()));
    return consulta.cStat;
}

Status TLiquidacaoSubstituicoes::Liquida() {
    std::vector<TSubstituicaoNFCe> pendentes;
    try {
        pendentes = dm_.SubstituicoesPendentes();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("SubstituicoesPendentes(): ") + e.what());
    }
    int liquidadas = 0;
    Status ultima = Status::Ok();
    for (const TSubstituicaoNFCe& s : pendentes) {
        const Status r = Liquida(s);
        GravaLog(Format("Número %d (substituído pelo %d, venda %d): %s", s.numeroOriginal, s.numero, s.numCupom,
                        r.text().c_str()));
        if (r.ok())
            ++liquidadas;
        else
            ultima = r;
        // SEFAZ away: the others wait for the next run.
        if (r.code() == Outcome::Offline)
            break;
    }
    if (!ultima.ok() && ultima.code() == Outcome::Offline)
        return ultima;
    return Status::Ok(Format("OK: %d", liquidadas));
}

Status TLiquidacaoSubstituicoes::Liquida(const TSubstituicaoNFCe& s) {
    if (s.chaveSubstituta.size() != 44)
        return Status::Refused("NFC-e substituta ainda não assinada");
    std::string protocolo;
    const int original = Situacao(s.chaveOriginal, protocolo);
    if (original <= 0)
        return Status::Offline("SEFAZ sem resposta à consulta de " + s.chaveOriginal);
    if (Cancelada(original)) {
        const Status l = dm_.LiquidaSubstituicao(s.numero, "S", protocolo);
        return l.ok() ? Status::Ok("OK: cancelada") : l;
    }
    if (original == kNaoConsta) {
        // Never received: its number is voided, and nothing sends that key
        // again (the sale's document is the substitute).
        TSQLCupom numero;
        numero.num_cupom = s.numeroOriginal;
        const Status v = eventos_.InutilizarNFCe(numero, justificativa, 0);
        if (!v.ok())
            return v;
        const Status l = dm_.LiquidaSubstituicao(s.numero, "I", std::to_string(numero.protocolo_evento));
        return l.ok() ? Status::Ok("OK: inutilizada") : l;
    }
    if (!Autorizada(original))
        return Status::Refused(Format("Situação inesperada de %s: %d", s.chaveOriginal.c_str(), original));
    // Authorised: SEFAZ takes the cancellation by substitution only once the
    // substitute is authorised too.
    std::string protocoloSubstituta;
    const int substituta = Situacao(s.chaveSubstituta, protocoloSubstituta);
    if (substituta <= 0)
        return Status::Offline("SEFAZ sem resposta à consulta de " + s.chaveSubstituta);
    if (!Autorizada(substituta))
        return Status::Refused(
            Format("NFC-e substituta %s ainda não autorizada (cStat=%d)", s.chaveSubstituta.c_str(), substituta));
    GravaLog("Cancelamento por substituição: " + s.chaveOriginal + " => " + s.chaveSubstituta);
    std::string xMotivo, nProt;
    const int cStat = EnviaCancelamentoPorSubstituicao(nfe_, s.chaveOriginal, protocolo, s.chaveSubstituta, verAplic,
                                                       s.numero, xMotivo, nProt);
    if (cStat == 135 || cStat == 155 || cStat == kDuplicidadeEvento) {
        const Status l = dm_.LiquidaSubstituicao(s.numero, "S", nProt);
        return l.ok() ? Status::Ok("OK: cancelada por substituição") : l;
    }
    if (cStat <= 0) {
        // The event may stand at SEFAZ all the same: the next run asks.
        return Status::Offline("Cancelamento por substituição sem resposta: " + xMotivo);
    }
    return Status::Refused(Format("Cancelamento por substituição: [%d] %s", cStat, xMotivo.c_str()));
}

}  // namespace pdv
