// The SEFAZ operations of the NF-e fiscal component: batch send, situation
// query, events (cancellation, correction letter), number voiding and the
// e-mail of an event.

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/admcscnfce.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// Both limits are also spelled out in the error texts of Enviar and EnviarEvento; change the
// number and the message together.
constexpr int kMaximoNotasLote = 50;
constexpr int kMaximoEventosLote = 20;

// Compares digits only, so a key typed with spaces or carrying a prefix still matches. Gives the
// first match, or nullptr when the set has no such document; the pointer belongs to the set and
// dies with a Clear.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const std::string& chave) {
    const std::string digitos = OnlyNumber(chave);
    for (int i = 0; i < notas.Count(); ++i)
        if (notas[i].ObterChaveNumerica() == digitos)
            return &notas[i];
    return nullptr;
}

}  // namespace

// Signs, validates and sends the whole set as one batch, then optionally prints. An empty set or
// one above the limit is refused before anything is signed.
bool TVIRiNFe::Enviar(const std::string& lote, bool imprimir, bool sincrono, bool zipado) {
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() == 0) {
        LancarErro("ERRO: Nenhuma NF-e adicionada ao Lote");
        // LancarErro can come back when the error routine's hook handled the message, so this
        // return is what stops the send in that case.
        return false;
    }
    if (notas.Count() > kMaximoNotasLote) {
        LancarErro("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(notas.Count()));
        return false;
    }
    // Signing precedes validation because the NF-e schema demands the Signature element.
    // Validation raises on a failure, so a document the schema refuses keeps the batch from being
    // sent.
    notas.Assinar();
    notas.Validar();
    const bool enviado = webServices_->EnviaLote(lote, sincrono, zipado);
    // Only confirmed documents are printed, so a batch with a mix of outcomes prints just its
    // authorised part. The method's result stays that of the send.
    if (imprimir && danfe_)
        for (int i = 0; i < notas.Count(); ++i)
            if (notas[i].EstaConfirmada())
                notas[i].ImprimirDANFE();
    return enviado;
}

bool TVIRiNFe::Enviar(std::int64_t lote, bool imprimir, bool sincrono, bool zipado) {
    return Enviar(std::to_string(lote), imprimir, sincrono, zipado);
}

// Shared ending of the services run from here: true on success, otherwise the service's Msg goes
// to LancarErro. An empty Msg adds no second report.
bool TVIRiNFe::ExecutarServico(TDFeWebService& servico) {
    if (servico.ExecutarServico())
        return true;
    // A failure raised inside the service was reported there already.
    if (!servico.Msg.empty())
        LancarErro(servico.Msg);
    return false;
}

bool TVIRiNFe::ConsultarChave(const std::string& chave, bool extrairEventos) {
    TNFeConsulta& consulta = webServices_->Consulta;
    // Also when the key is refused before the request: an earlier answer
    // must not pass for this one's.
    consulta.LimparServico();
    consulta.AtribuiChave(chave);
    consulta.ExtrairEventos = extrairEventos;
    return ExecutarServico(consulta);
}

// Queries one key and gathers the outcome in a result instead of letting a failure escape:
// exceptions become r.falha. The cause is chosen by precedence: the exception, then a digest that
// differs, then the lack of an answer.
TSituacaoChave TVIRiNFe::ConsultaSituacao(const std::string& chave) {
    TSituacaoChave r;
    TNFeConsulta& consulta = webServices_->Consulta;
    TNotasFiscais& notas = NotasFiscais();
    const std::string digitos = OnlyNumber(chave);
    // A loaded document is kept only when it is the single one and has the queried key, because
    // its digest is compared with the authority's further down. Anything else is dropped, so that
    // no unrelated document takes part in the query.
    if (notas.Count() != 1 || notas[0].ObterChaveNumerica() != digitos)
        notas.Clear();
    // ConsultarChave overwrites ExtrairEventos, so the caller's setting is saved here and put back
    // after the try. Both handlers swallow the exception, which lets the restoring line run on
    // failure too.
    const bool extrair = consulta.ExtrairEventos;
    UltimoErro.clear();
    MotivoUltimoErro.clear();
    // The operator reads the cause of a failed request (SEFAZ unreachable,
    // its certificate refused...) with what to do; the whole message, with
    // its codes, address and the transport's words, went to the log.
    try {
        ConsultarChave(digitos, false);
    } catch (const EVIRiDFeException& e) {
        r.falha = e.Falha().motivo.empty() ? std::string(e.what()) : e.Falha().motivo;
    } catch (const std::exception& e) {
        r.falha = e.what();
    }
    consulta.ExtrairEventos = extrair;
    r.cStat = consulta.cStat;
    r.xMotivo = consulta.XMotivo;
    r.protocolo = consulta.Protocolo;
    if (notas.Count() == 1) {
        const std::string& assinado = notas[0].NFe().Signature.DigestValue;
        const std::string& sefaz = consulta.protNFe.digVal;
        // The digests count as different only when both are present: an unsigned document, or an
        // answer without a protocol digest, gives no verdict.
        r.digestDifere = !assinado.empty() && !sefaz.empty() && assinado != sefaz;
    }
    if (r.falha.empty() && r.digestDifere)
        r.falha = "DigestValue do documento " + digitos + " não confere.";
    // No exception and no answer: the text falls back from the service's message to the last
    // error's cause, then to the last error itself. The two last-error fields were cleared before
    // the query, so they cannot bring in an older failure.
    if (r.falha.empty() && !r.Respondida())
        r.falha = !consulta.Msg.empty()       ? consulta.Msg
                  : !MotivoUltimoErro.empty() ? MotivoUltimoErro
                  : !UltimoErro.empty()       ? UltimoErro
                                              : "sem resposta";
    return r;
}

// With a key, the loaded set is discarded and only that key is queried; without one, the loaded
// documents are queried one by one.
bool TVIRiNFe::Consultar(const std::string& chave, bool extrairEventos) {
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() == 0 && chave.empty()) {
        LancarErro("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
        return false;
    }
    if (!chave.empty()) {
        notas.Clear();
        return ConsultarChave(chave, extrairEventos);
    }
    bool todas = true;
    // The query stands to the left of && on purpose: the other way round, the first failure would
    // short-circuit the rest and leave the later documents unqueried.
    for (int i = 0; i < notas.Count(); ++i)
        todas = ConsultarChave(notas[i].ObterChaveNumerica(), extrairEventos) && todas;
    return todas;
}

// Completes the events waiting in eventoNFe_ from the loaded documents and sends them as one
// batch. Without loaded documents the events go with what the caller filled in, apart from the
// sequence number and the environment set below.
bool TVIRiNFe::EnviarEvento(std::int64_t idLote) {
    TInfEventoCollection& eventos = eventoNFe_.Evento;
    if (eventos.Count() == 0) {
        LancarErro("ERRO: Nenhum Evento adicionado ao Lote");
        return false;
    }
    if (eventos.Count() > kMaximoEventosLote) {
        LancarErro("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                   std::to_string(eventos.Count()));
        return false;
    }
    TNFeEnvEvento& envio = webServices_->EnvEvento;
    envio.idLote = idLote;
    TNotasFiscais& notas = NotasFiscais();
    for (int i = 0; i < eventos.Count(); ++i) {
        TInfEvento& evento = eventos[i].InfEvento;
        // Zero means the caller gave no sequence, and the first event of its type has number 1.
        // The environment, by contrast, is overwritten with the configured one whatever the event
        // carried.
        if (evento.nSeqEvento == 0)
            evento.nSeqEvento = 1;
        evento.tpAmb = Configuracoes().WebServices().Ambiente;
        if (notas.Count() == 0)
            continue;
        NotaFiscal* nota = nullptr;
        // An event with a key is tied to the loaded document of that key; one without a key is
        // taken to be about the first document. If the key is not loaded and LancarErro returns,
        // the event stays in the batch without completion.
        if (!Trim(evento.chNFe).empty()) {
            nota = NotaDaChave(notas, evento.chNFe);
            if (!nota)
                LancarErro("Não existe NFe com a chave [" + evento.chNFe + "] carregada");
        } else {
            nota = &notas[0];
        }
        if (!nota)
            continue;
        if (Trim(evento.CNPJ).empty())
            evento.CNPJ = nota->NFe().emit.CNPJCPF;
        if (Trim(evento.chNFe).empty())
            evento.chNFe = nota->ObterChaveNumerica();
        // A cancellation needs the authorisation protocol. It is looked for in the event, then in
        // the loaded document's own protocol, and only then asked of the authority, which costs an
        // extra request.
        if (evento.tpEvento == teCancelamento && Trim(evento.detEvento->nProt).empty()) {
            if (!Trim(nota->NFe().procNFe.nProt).empty()) {
                evento.detEvento->nProt = nota->NFe().procNFe.nProt;
            } else if (ConsultarChave(evento.chNFe, false)) {
                evento.detEvento->nProt = webServices_->Consulta.Protocolo;
            }
        }
    }
    return ExecutarServico(envio);
}

// Cancels the loaded documents one at a time, each in its own batch with the same idLote, and goes
// on after a failure. True only when they were all registered as cancelled.
bool TVIRiNFe::Cancelamento(const std::string& justificativa, std::int64_t idLote) {
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() == 0) {
        LancarErro("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
        return false;
    }
    bool todas = true;
    for (int i = 0; i < notas.Count(); ++i) {
        const std::string chave = notas[i].ObterChaveNumerica();
        // The outcome is not tested: when the query brings no protocol, nProt is left blank below
        // and EnviarEvento looks for it in the document.
        ConsultarChave(chave, false);
        // Emptying the events for each document keeps the batch at a single event, which is why
        // index 0 below is the answer to this one.
        eventoNFe_.Evento.Clear();
        TInfEvento& evento = eventoNFe_.Evento.NovoItem().InfEvento;
        evento.CNPJ = notas[i].NFe().emit.CNPJCPF;
        // The access key opens with the state's two-digit code, so a key starting with 35 gives
        // 35. A key that yields no number gives 0.
        evento.cOrgao = StrToIntDef(chave.substr(0, 2), 0);
        evento.dhEvento = DateTime::Now();
        evento.tpEvento = teCancelamento;
        evento.chNFe = chave;
        evento.detEvento->nProt = webServices_->Consulta.Protocolo;
        evento.detEvento->xJust = justificativa;
        try {
            // Cancelled: registered (135), registered without a link to
            // the document (136) or registered out of time (155).
            const bool enviado = EnviarEvento(idLote);
            const int cStat = eventoNFe_.Evento.Count() > 0 ? eventoNFe_.Evento[0].RetInfEvento.cStat : 0;
            // Delivery alone is not enough: the batch can be accepted while its event is refused,
            // so the event's own cStat decides.
            todas = enviado && (cStat == 135 || cStat == 136 || cStat == 155) && todas;
        } catch (const std::exception& e) {
            todas = false;
            const TNFeEnvEvento& envio = webServices_->EnvEvento;
            LancarErro(envio.EventoRetorno ? envio.EventoRetorno->xMotivo : envio.xMotivo, &e);
        }
    }
    return todas;
}

// Copies the letters from cartaCorrecao_ into the shared event list, replacing what was there, and
// lets EnviarEvento do the rest. The type is set to teCCe whatever the source holds, while tpAmb,
// though copied, is replaced there by the configured environment.
bool TVIRiNFe::EnviarCartaCorrecao(std::int64_t idLote) {
    eventoNFe_.Evento.Clear();
    const TInfEventoCollection& cartas = cartaCorrecao_.CCe.Evento;
    for (int i = 0; i < cartas.Count(); ++i) {
        const TInfEvento& origem = cartas[i].InfEvento;
        TInfEvento& evento = eventoNFe_.Evento.NovoItem().InfEvento;
        evento.Id = origem.Id;
        evento.cOrgao = origem.cOrgao;
        evento.tpAmb = origem.tpAmb;
        evento.CNPJ = origem.CNPJ;
        evento.chNFe = origem.chNFe;
        evento.dhEvento = origem.dhEvento;
        evento.tpEvento = teCCe;
        evento.nSeqEvento = origem.nSeqEvento;
        evento.versaoEvento = origem.versaoEvento;
        evento.detEvento->Assign(*origem.detEvento);
    }
    eventoNFe_.Versao = cartaCorrecao_.CCe.Versao;
    return EnviarEvento(idLote);
}

bool TVIRiNFe::Inutilizar(const std::string& cnpj, const std::string& justificativa, int ano, int serie,
                          int numeroInicial, int numeroFinal) {
    return webServices_->Inutiliza(cnpj, justificativa, ano, Configuracoes().Geral().ModeloDFCodigo(), serie,
                                   numeroInicial, numeroFinal);
}

// Does not go through ExecutarServico, which would pass the service's message on unmasked. The
// code given is also replaced literally, and an empty code is skipped because there is nothing to
// search for.
bool TVIRiNFe::AdministrarCSC(const std::string& raizCNPJ, TpcnIndOperacao indOp, int idCsc,
                              const std::string& codigoCsc) {
    TAdministrarCSCNFCe& servico = webServices_->AdministrarCSCNFCe;
    servico.RaizCNPJ = raizCNPJ;
    servico.indOp = indOp;
    servico.idCsc = idCsc;
    servico.codigoCsc = codigoCsc;
    if (servico.ExecutarServico())
        return true;
    // The answer's text never carries the code given: masked all the same.
    std::string mensagem = MascararCodigoCsc(servico.Msg);
    if (!codigoCsc.empty())
        mensagem = ReplaceAll(mensagem, codigoCsc, "***");
    if (!mensagem.empty())
        LancarErro(mensagem);
    return false;
}

// The service object is kept between calls, so the three search fields are written on every call,
// blank ones included; otherwise a key or NSU of an earlier query would remain beside the new one.
// The three variants below each fill one and blank the other two.
bool TVIRiNFe::DistribuicaoDFe(int cUFAutor, const std::string& cnpjCpf, const std::string& ultNSU,
                               const std::string& nsu, const std::string& chave) {
    TDistribuicaoDFe& servico = webServices_->DistribuicaoDFe;
    servico.cUFAutor = cUFAutor;
    servico.CNPJCPF = cnpjCpf;
    servico.ultNSU = ultNSU;
    servico.NSU = nsu;
    servico.chNFe = chave;
    return ExecutarServico(servico);
}

bool TVIRiNFe::DistribuicaoDFePorUltNSU(int cUFAutor, const std::string& cnpjCpf, const std::string& ultNSU) {
    return DistribuicaoDFe(cUFAutor, cnpjCpf, ultNSU, "", "");
}

bool TVIRiNFe::DistribuicaoDFePorNSU(int cUFAutor, const std::string& cnpjCpf, const std::string& nsu) {
    return DistribuicaoDFe(cUFAutor, cnpjCpf, "", nsu, "");
}

bool TVIRiNFe::DistribuicaoDFePorChaveNFe(int cUFAutor, const std::string& cnpjCpf, const std::string& chave) {
    return DistribuicaoDFe(cUFAutor, cnpjCpf, "", "", chave);
}

// Reuses the event XML when one was already generated and builds it only when there is none.
bool TVIRiNFe::GravarStreamEvento(std::string& destino) {
    if (eventoNFe_.Gerador.ArquivoFormatoXML.empty())
        eventoNFe_.GerarXML();
    destino = eventoNFe_.Gerador.ArquivoFormatoXML;
    return true;
}

void TVIRiNFe::EnviarEmailEvento(const std::string& para, const std::string& assunto,
                                 const std::vector<std::string>& mensagem, const std::vector<std::string>& cc,
                                 const std::vector<std::string>& anexos) {
    std::vector<std::string> arquivos = anexos;
    // Runs before ArquivoPDF is read, since the path tested next is that of the PDF just printed.
    ImprimirEventoPDF();
    if (danfe_ && !danfe_->ArquivoPDF().empty())
        arquivos.push_back(danfe_->ArquivoPDF());
    std::string xml;
    GravarStreamEvento(xml);
    // Only the first event names the attachment: its Id is reduced to digits, so the letters in
    // front are left out of the file name.
    const std::string id = eventoNFe_.Evento.Count() > 0 ? eventoNFe_.Evento[0].InfEvento.Id : std::string();
    EnviarPorEmail(para, assunto, mensagem, cc, arquivos, &xml, OnlyNumber(id) + "-procEventoNFe.xml", {}, {});
}

}  // namespace pdv
