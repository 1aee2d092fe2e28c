/*
 * Sends a batch of fiscal events and pairs each event with its result. The first event decides the
 * address and the environment. DefinirDadosMsg writes a working copy of the batch, signs each
 * event, validates envelope and details, and only then hands the generated identifiers back to
 * Evento. TratarResposta needs those identifiers and the signed DadosMsg: it matches results to
 * events and joins both texts into processed documents, saved when the configuration asks for it.
 */
#include "fiscal/sefaz/nfeenvevento.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <vector>

namespace pdv {

namespace {

const char* const kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
const char* const kNameSpaceDSig = "http://www.w3.org/2000/09/xmldsig#";

// An unset date becomes an empty text, so the log shows a blank instead of a meaningless date.
std::string DataHoraTexto(DateTime d) { return d.IsZero() ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss"); }

// The schema of an event type's detail; schErro for the types without one.
TSchemaNFe SchemaDoEvento(TpcnTpEvento tipo) {
    // A type that falls to schErro does not set the batch schema in DefinirDadosMsg. If every
    // event falls there, the request is rejected; a type added to the writer therefore needs a
    // case here too.
    switch (tipo) {
        case teCCe:
            return schEnvCCe;
        case teCancelamento:
            return schcancNFe;
        case teManifDestConfirmacao:
            return schManifDestConfirmacao;
        case teManifDestCiencia:
            return schManifDestCiencia;
        case teManifDestDesconhecimento:
            return schManifDestDesconhecimento;
        case teManifDestOperNaoRealizada:
            return schManifDestOperNaoRealizada;
        case teEPECNFe:
            return schEnvEPEC;
        case tePedProrrog1:
            return schPedProrrog1;
        case tePedProrrog2:
            return schPedProrrog2;
        case teCanPedProrrog1:
            return schCanPedProrrog1;
        case teCanPedProrrog2:
            return schCanPedProrrog2;
        case teCancSubst:
            return schCancSubst;
        case teComprEntregaNFe:
            return schCompEntrega;
        case teCancComprEntregaNFe:
            return schCancCompEntrega;
        case teAtorInteressadoNFe:
            return schAtorInteressadoNFe;
        case teInsucessoEntregaNFe:
            return schInsucessoEntregaNFe;
        case teCancInsucessoEntregaNFe:
            return schCancInsucessoEntregaNFe;
        default:
            return schErro;
    }
}

// The evento elements of a written request, in order.
std::vector<std::string> SepararEventos(const std::string& eventos) {
    std::vector<std::string> r;
    const std::string fim = "</evento>";
    std::size_t de = 0;
    // Each piece runs from the end of the previous one through its closing tag, so text between
    // two events goes with the later one. Whatever follows the last closing tag is left out.
    for (std::size_t p = eventos.find(fim, de); p != std::string::npos; p = eventos.find(fim, de)) {
        r.push_back(eventos.substr(de, p + fim.size() - de));
        de = p + fim.size();
    }
    return r;
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TVIRiDFe* owner, TEventoNFe& evento) : TNFeServicoAssinado(owner), Evento(evento) {
    Inicializar();
}

void TNFeEnvEvento::Limpar() {
    // The base reset runs first so that the event service's own status, layout and file names
    // replace the general ones.
    TNFeWebService::Limpar();
    Status = stNFeEvento;
    Layout = LayNFeEvento;
    ArqEnv = "ped-eve";
    ArqResp = "eve";
    cStat = 0;
    xMotivo.clear();
    CNPJ.clear();
    if (Configuracoes)
        TpAmb = Configuracoes->WebServices().Ambiente;
    // An empty answer object is put in place so that MontarMensagemLog can read EventoRetorno even
    // when no answer was handled.
    EventoRetorno = std::make_unique<TRetEventoNFe>();
}

std::string TNFeEnvEvento::CaminhoEvento(const std::string& cnpj, const std::string& ie) {
    // The first event's type picks the folder for the whole batch; an empty batch uses
    // teNaoMapeado, which avoids indexing into an empty collection.
    const TpcnTpEvento tipo = Evento.Evento.empty() ? teNaoMapeado : Evento.Evento[0].InfEvento.tpEvento;
    return ConfiguracoesNFe->Arquivos().GetPathEvento(tipo, cnpj, ie, DateTime());
}

void TNFeEnvEvento::DefinirURL() {
    VersaoServico.clear();
    URL.clear();
    // Servico and SoapAction are cleared because DefinirServicoEAction fills them in 4.00 only
    // when empty; names left from an earlier send would otherwise be used again.
    Servico.clear();
    SoapAction.clear();
    // This test must precede the access to the first event just below.
    if (Evento.Evento.empty())
        throw EVIRiDFeException::Create("Nenhum Evento informado para envio");
    const TConfiguracoesNFe& c = *ConfiguracoesNFe;
    const TInfEvento& primeiro = Evento.Evento[0].InfEvento;
    Layout = LayNFeEvento;
    CNPJ = primeiro.CNPJ;
    TpAmb = primeiro.tpAmb;
    const TpcnModeloDF modelo = ModeloDaChave(primeiro.chNFe);
    IE = primeiro.detEvento->IE;
    // The state comes from the access key of the first event, so an event sent by a party in
    // another state still goes to the authoriser of the document.
    std::string uf = UFDoAutorizador(c, CodigoUFparaUF(ExtrairUFChave(primeiro.chNFe)));
    const TpcnTpEvento tipo = primeiro.tpEvento;
    if (tipo == teEPECNFe && c.WebServices().UFCodigo() == 35 && c.Geral().ModeloDF() == moNFCe) {
        // The types listed stay with the state's authoriser; the rest go to "AN". So teCCe keeps
        // LayNFeEvento and the state, and teManifDestCiencia gets LayNFeEventoAN and "AN". EPEC is
        // not in the list, so outside the case above it goes to "AN" as well.
        Layout = LayNFCeEPEC;
    } else if (tipo != teCCe && tipo != teCancelamento && tipo != tePedProrrog1 && tipo != tePedProrrog2 &&
               tipo != teCanPedProrrog1 && tipo != teCanPedProrrog2 && tipo != teCancSubst) {
        Layout = LayNFeEventoAN;
        uf = "AN";
        // Failed delivery and its cancellation are the exception within the exception: they return
        // to LayNFeEvento and are addressed to "SVRS".
        if (tipo == teInsucessoEntregaNFe || tipo == teCancInsucessoEntregaNFe) {
            Layout = LayNFeEvento;
            uf = "SVRS";
        }
    }
    // One address serves the whole request, so events batched together should share the
    // destination of the first.
    DefinirURLDoIni(modelo, uf, TpAmb, Layout, c.Geral().VersaoDF);
}

void TNFeEnvEvento::DefinirServicoEAction() {
    if (ConfiguracoesNFe->Geral().VersaoDF == ve400) {
        // Only 4.00 respects names that are already set; the older versions replace both.
        if (Servico.empty())
            Servico = MontaNameSpaceServico() + "NFeRecepcaoEvento4";
        if (SoapAction.empty())
            SoapAction = Servico + "/nfeRecepcaoEvento";
    } else {
        Servico = MontaNameSpaceServico() + "RecepcaoEvento";
        SoapAction = Servico;
    }
}

void TNFeEnvEvento::ConferirCancelamento(const TInfEvento& e) {
    const TDetEvento& d = *e.detEvento;
    const std::string nProt = Trim(d.nProt);
    // The second test compares the text with its own digits, so 15 characters with a letter or a
    // dot among them are refused. The trimmed value is checked because DefinirDadosMsg trims it
    // again before writing.
    if (nProt.size() != 15 || OnlyNumber(nProt) != nProt)
        Recusar("Protocolo de Autorização inválido para o Cancelamento da NF-e " + e.chNFe + ": \"" + nProt +
                "\" (15 dígitos)");
    // Surrounding spaces do not count towards the length; both limits, 15 and 255, are accepted.
    const std::size_t n = Caracteres(Trim(d.xJust));
    if (n < 15 || n > 255)
        Recusar("A Justificativa do Cancelamento da NF-e " + e.chNFe + " deve ter de 15 a 255 caracteres");
}

void TNFeEnvEvento::DefinirDadosMsg() {
    // The request is built on a separate object, so the caller's events stay as they were if a
    // check, the signing or a validation fails.
    TEventoNFe pedido;
    pedido.idLote = idLote;
    TSchemaNFe schema = schErro;
    for (TInfEventoCollectionItem& item : Evento.Evento) {
        const TInfEvento& e = item.InfEvento;
        if (e.tpEvento == teCancelamento)
            ConferirCancelamento(e);
        TInfEvento& n = pedido.Evento.NovoItem().InfEvento;
        // Every event is written with the environment of the request, which DefinirURL took from
        // the first event, rather than with its own.
        n.tpAmb = TpAmb;
        n.CNPJ = e.CNPJ;
        n.cOrgao = e.ObtemcOrgao();
        n.chNFe = e.chNFe;
        n.dhEvento = e.dhEvento;
        n.tpEvento = e.tpEvento;
        n.nSeqEvento = e.nSeqEvento;
        n.versaoEvento = e.versaoEvento;
        // The writer takes from the detail only the fields of the type.
        TDetEvento& d = *n.detEvento;
        d.Assign(*e.detEvento);
        d.DefinirxCondUso(d.xCondUso);
        d.nProt = Trim(d.nProt);
        const TSchemaNFe doTipo = SchemaDoEvento(e.tpEvento);
        // The last event with a known schema determines this value, and unknown types leave it
        // alone. It remains schErro only when no event has a schema.
        if (doTipo != schErro)
            schema = doTipo;
    }

    pedido.Versao = VersaoServico;
    ConfigurarGerador(pedido.Gerador.Opcoes);
    // The options apply to the whole request, so accents are kept in all its events when this
    // schema was the last one found. It must be set before GerarXML, which applies the options.
    if (schema == schAtorInteressadoNFe)
        pedido.Gerador.Opcoes.RetirarAcentos = false;
    pedido.GerarXML();
    const std::string& escrito = pedido.Gerador.ArquivoFormatoXML;

    // Each evento is signed on its own infEvento.
    const std::size_t inicio = escrito.find("<evento ");
    // Everything before the first event, meaning the envelope's start and the batch number, is set
    // aside and joined again unchanged after the signing. The closing tag is cut off here and
    // added back by hand.
    const std::string cabeca = escrito.substr(0, inicio);
    const std::size_t fim = escrito.rfind("</envEvento>");
    const std::string eventos = inicio == std::string::npos
                                    ? std::string()
                                    : escrito.substr(inicio, fim == std::string::npos ? fim : fim - inicio);
    const std::vector<std::string> separados = SepararEventos(eventos);
    std::string assinados;
    for (const std::string& evento : separados)
        assinados += AssinarOuRecusar(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    // An XML declaration may only open a document. When the signed text brings one, it is moved
    // ahead of the envelope's start, which would otherwise precede it.
    const std::size_t declaracao = assinados.find("?>");
    if (declaracao != std::string::npos)
        DadosMsg = assinados.substr(0, declaracao + 2) + cabeca + assinados.substr(declaracao + 2) + "</envEvento>";
    else
        DadosMsg = cabeca + assinados + "</envEvento>";

    Msg.clear();
    std::string erro;
    // First the whole signed message is checked against the schema of the chosen layout. The check
    // by event type follows in the loop below.
    const bool valido = DFeOwner->SSL().Validar(
        DadosMsg, ArquivoSchema(SchemaNFeToStr(LayOutToSchemaNFe(Layout)), VersaoServico), erro);
    Msg = erro;
    // A batch without any known schema is refused even when the envelope itself is valid; the
    // fixed text is used only when the validator left no message.
    if (!valido || schema == schErro) {
        if (schema == schErro && Msg.empty())
            Msg = "Schema do Evento não foi definido";
        throw EVIRiDFeException::CriaSemConversao("Falha na validação da Mensagem do Evento: " + Msg);
    }
    // Each detail against the schema of its own type, so that a batch
    // holding events of several types is checked as SEFAZ checks it.
    for (std::size_t i = 0; i < separados.size(); ++i) {
        const std::string& evento = separados[i];
        // Pieces and events run in the same order, so the index i links a signed text with its
        // type. A type without a schema borrows the last one found in the batch.
        TSchemaNFe doTipo = i < static_cast<std::size_t>(pedido.Evento.Count())
                                ? SchemaDoEvento(pedido.Evento[static_cast<int>(i)].InfEvento.tpEvento)
                                : schErro;
        if (doTipo == schErro)
            doTipo = schema;
        const std::size_t a = evento.find("<detEvento");
        const std::size_t conteudo = a == std::string::npos ? a : evento.find('>', a);
        const std::size_t b = evento.rfind("</detEvento>");
        const std::string interior = conteudo == std::string::npos || b == std::string::npos
                                         ? std::string()
                                         : evento.substr(conteudo + 1, b - conteudo - 1);
        // The inner content is wrapped in a new detEvento with its own version and namespace, so
        // that the detail can be validated as a document by itself, outside its envelope.
        const std::string detalhe =
            "<detEvento versao=\"" + VersaoServico + "\" xmlns=\"" + kNameSpaceNFe + "\">" + interior + "</detEvento>";
        if (!DFeOwner->SSL().Validar(detalhe, ArquivoSchema(SchemaEventoToStr(doTipo), VersaoServico), erro))
            throw EVIRiDFeException::CriaSemConversao("Falha na validação dos dados do Evento: " + erro);
    }
    // The identifiers exist only on the working copy until now. They are copied once everything
    // has passed, and TratarResposta names the saved files after them.
    for (int i = 0; i < Evento.Evento.Count() && i < pedido.Evento.Count(); ++i)
        Evento.Evento[i].InfEvento.Id = pedido.Evento[i].InfEvento.Id;
}

std::string TNFeEnvEvento::MontarPrefixoArquivo() { return std::to_string(idLote); }

std::string TNFeEnvEvento::MontarProcEvento(int i, int j, const std::string& versao) {
    // Both i and j count from 1: the reader takes i as the ordinal of the group, while j is
    // reduced by one for the collection. Event i of Evento must therefore still be the i-th in
    // DadosMsg, so the batch must not be reordered between sending and handling the answer.
    TLeitor pedido;
    pedido.Arquivo = DadosMsg;
    const std::string infEvento(pedido.ExtraiGrupo(1, "infEvento", "", i));
    const std::string signedInfo(pedido.ExtraiGrupo(1, "SignedInfo", "", i));
    const std::string signatureValue(pedido.ExtraiGrupo(1, "SignatureValue", "", i));
    const std::string keyInfo(pedido.ExtraiGrupo(1, "KeyInfo", "", i));
    // This has to be the event's text as received; TratarResposta overwrites the same field with
    // the processed document after this call.
    const std::string& retInfEvento = EventoRetorno->retEvento[j - 1].RetInfEvento.XML;
    return "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + kNameSpaceNFe + "\"><evento versao=\"" + versao +
           "\">" + infEvento + "<Signature xmlns=\"" + kNameSpaceDSig + "\">" + signedInfo + signatureValue + keyInfo +
           "</Signature></evento><retEvento versao=\"" + versao + "\">" + retInfEvento + "</retEvento></procEventoNFe>";
}

bool TNFeEnvEvento::TratarResposta() {
    Evento.idLote = idLote;
    RetWS = ExtrairElemento(RetornoWS, {"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
    VerificarSemResposta();
    EventoRetorno = std::make_unique<TRetEventoNFe>();
    EventoRetorno->XML = RetWS;
    LerResposta(*EventoRetorno, "retEnvEvento");
    cStat = EventoRetorno->cStat;
    xMotivo = EventoRetorno->xMotivo;
    Msg = xMotivo;
    TpAmb = EventoRetorno->tpAmb;
    // Any status other than 128 stops here, and no event receives a result.
    if (cStat != 128)
        return false;

    TRetInfEventoCollection& resultados = EventoRetorno->retEvento;
    // Each result answers one event: several events of one key (a
    // correction letter and its sequel, say) are told apart by type and
    // sequence, and a result is never given to two events.
    std::vector<bool> usado(static_cast<std::size_t>(resultados.Count()), false);
    std::string versaoEvento;
    for (int i = 0; i < Evento.Evento.Count(); ++i) {
        TInfEventoCollectionItem& item = Evento.Evento[i];
        const TInfEvento& e = item.InfEvento;
        int j = -1;
        // Takes the first unused result that fits. With two letters of one key, sequences 1 and 2,
        // and the answers listed as 2 then 1, the first event passes over result 0 and takes
        // result 1; the second event then takes result 0.
        for (int k = 0; k < resultados.Count() && j < 0; ++k) {
            const TRetInfEvento& r = resultados[k].RetInfEvento;
            if (usado[static_cast<std::size_t>(k)] || r.chNFe != e.chNFe)
                continue;
            // A result without a recognised type or with sequence 0 fits on the key alone, so a
            // sparse rejection still reaches an event.
            if ((r.tpEvento == teNaoMapeado || r.tpEvento == e.tpEvento) &&
                (r.nSeqEvento == 0 || r.nSeqEvento == e.nSeqEvento))
                j = k;
        }
        // An event with no matching result keeps whatever RetInfEvento it already had.
        if (j < 0)
            continue;
        usado[static_cast<std::size_t>(j)] = true;
        TRetInfEvento& r = resultados[j].RetInfEvento;
        TRetInfEvento& ret = item.RetInfEvento;
        ret.tpAmb = r.tpAmb;
        ret.nProt = r.nProt;
        ret.dhRegEvento = r.dhRegEvento;
        ret.cStat = r.cStat;
        ret.xMotivo = r.xMotivo;

        std::string processado;
        // Only these three statuses produce a processed document. For any other, processado stays
        // empty, and so does the XML of that result.
        if (r.cStat == 135 || r.cStat == 136 || r.cStat == 155) {
            // The version is looked up at the first event that needs it and reused for the others.
            if (versaoEvento.empty())
                versaoEvento = ObterVersaoServico(LayNFeEvento);
            // Built from the texts as sent and received, entities kept, so
            // a "&" or "<" of a justification stays well-formed.
            processado = MontarProcEvento(i + 1, j + 1, versaoEvento);
            if (Configuracoes->Arquivos().Salvar) {
                const std::string nome = OnlyNumber(e.Id) + "-procEventoNFe.xml";
                const std::string pasta = IncludeTrailingPathDelimiter(CaminhoEvento(e.CNPJ, e.detEvento->IE));
                DFeOwner->GravarArquivoXML(nome, processado, pasta);
                r.NomeArquivo = pasta + nome;
                ret.NomeArquivo = r.NomeArquivo;
            }
        }
        // Assigned after MontarProcEvento, which reads the received text from this same field; an
        // earlier assignment would lose it.
        r.XML = processado;
        ret.XML = processado;
    }
    return true;
}

std::string TNFeEnvEvento::MontarMensagemLog() {
    const TRetEventoNFe& r = *EventoRetorno;
    std::string m = Format("Versão Layout: %s \r\n", r.versao.c_str()) +
                    Format("Ambiente: %s \r\n", TipoAmbienteToStr(r.tpAmb).c_str()) +
                    Format("Versão Aplicativo: %s \r\n", r.verAplic.c_str());
    AnotaStatus(m, Format("Status Código: %d \r\n", r.cStat), r.cStat);
    m += Format("Status Descrição: %s \r\n", r.xMotivo.c_str());
    // The log shows the registration date of the first result only, and the test avoids indexing
    // an empty answer.
    if (!r.retEvento.empty())
        m += Format("Recebimento: %s \r\n", DataHoraTexto(r.retEvento[0].RetInfEvento.dhRegEvento).c_str());
    return m;
}

}  // namespace pdv
