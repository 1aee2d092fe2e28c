/*
 * Gives the NF-e event data its construction, copying and derived values. An event's information
 * owns its detail object, and the detail owns its recipient, order items and authorised list, all
 * created in the constructors so that users find them in place. The issuing body, description and
 * type code are worked out from the stored fields at each call and are not cached. Where they
 * cannot be worked out, the result is 0 or an empty text, not an exception.
 */
#include "fiscal/nfe/eventonfe.h"

#include <exception>

namespace pdv::pcnEventoNFe {

// Adjacent literals join into one string, so the space that ends each piece is part of the text;
// dropping it would run two words together.
const char* const TDetEvento::TextoCondUso =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
    "e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

// Assign dereferences these three pointers on both sides without a test, so they must be filled
// from the start and stay filled.
TDetEvento::TDetEvento()
    : dest(std::make_unique<TDestinatario>()),
      itemPedido(std::make_unique<TitemPedidoCollection>()),
      autXML(std::make_unique<TautXMLCollection>()) {}

// An empty argument selects the standard text, so this setter cannot blank the field; any other
// text is stored as given.
void TDetEvento::DefinirxCondUso(const std::string& valor) { xCondUso = valor.empty() ? TextoCondUso : valor; }

// Copies field by field. For dest, itemPedido and autXML the pointed-to objects are assigned, not
// the pointers, so source and target each keep their own. A field added to the type must be added
// here too, or copies will silently keep the target's old value.
void TDetEvento::Assign(const TDetEvento& o) {
    if (this == &o)
        return;
    descEvento = o.descEvento;
    xCorrecao = o.xCorrecao;
    xCondUso = o.xCondUso;
    nProt = o.nProt;
    xJust = o.xJust;
    cOrgaoAutor = o.cOrgaoAutor;
    tpAutor = o.tpAutor;
    verAplic = o.verAplic;
    dhEmi = o.dhEmi;
    tpNF = o.tpNF;
    IE = o.IE;
    *dest = *o.dest;
    vNF = o.vNF;
    vICMS = o.vICMS;
    vST = o.vST;
    *itemPedido = *o.itemPedido;
    idPedidoCancelado = o.idPedidoCancelado;
    chNFeRef = o.chNFeRef;
    dhEntrega = o.dhEntrega;
    nDoc = o.nDoc;
    xNome = o.xNome;
    latGPS = o.latGPS;
    longGPS = o.longGPS;
    hashComprovante = o.hashComprovante;
    dhHashComprovante = o.dhHashComprovante;
    nProtEvento = o.nProtEvento;
    *autXML = *o.autXML;
    tpAutorizacao = o.tpAutorizacao;
    dhTentativaEntrega = o.dhTentativaEntrega;
    nTentativa = o.nTentativa;
    tpMotivo = o.tpMotivo;
    xJustMotivo = o.xJustMotivo;
    hashTentativaEntrega = o.hashTentativaEntrega;
    dhHashTentativaEntrega = o.dhHashTentativaEntrega;
    UF = o.UF;
}

TInfEvento::TInfEvento() : detEvento(std::make_unique<TDetEvento>()) {}

// A code set by hand wins. Otherwise the state code that opens the access key is used: a key
// starting "35" gives 3 * 10 + 5 = 35. Zero means that neither source gave a code.
std::int32_t TInfEvento::ObtemcOrgao() const {
    if (cOrgao != 0)
        return cOrgao;
    // On an empty or one-character key substr returns what there is without raising, and the size
    // test below turns that into 0.
    const std::string uf = chNFe.substr(0, 2);
    if (uf.size() != 2 || uf[0] < '0' || uf[0] > '9' || uf[1] < '0' || uf[1] > '9')
        return 0;
    return (uf[0] - '0') * 10 + (uf[1] - '0');
}

// The texts are written without accents. Several types share one text, such as teEPEC and
// teEPECNFe, so a description cannot be turned back into a type; ObtemTipoEventoStr gives the code
// instead.
std::string TInfEvento::ObtemDescricaoEvento() const {
    switch (tpEvento) {
        case teCCe:
            return "Carta de Correcao";
        case teCancelamento:
            return "Cancelamento";
        case teManifDestConfirmacao:
            return "Confirmacao da Operacao";
        case teManifDestCiencia:
            return "Ciencia da Operacao";
        case teManifDestDesconhecimento:
            return "Desconhecimento da Operacao";
        case teManifDestOperNaoRealizada:
            return "Operacao nao Realizada";
        case teEncerramento:
            return "Encerramento";
        case teEPEC:
        case teEPECNFe:
            return "EPEC";
        case teInclusaoCondutor:
            return "Inclusao Condutor";
        case teMultiModal:
            return "Registro Multimodal";
        case teRegistroPassagem:
            return "Registro de Passagem";
        case teRegistroPassagemBRId:
            return "Registro de Passagem BRId";
        case teRegistroCTe:
            return "CT-e Autorizado para NF-e";
        case teRegistroPassagemNFeCancelado:
            return "Registro de Passagem para NF-e Cancelado";
        case teRegistroPassagemNFeRFID:
            return "Registro de Passagem para NF-e RFID";
        case teCTeCancelado:
            return "CT-e Cancelado";
        case teMDFeCancelado:
        case teMDFeCancelado2:
            return "MDF-e Cancelado";
        case teVistoriaSuframa:
            return "Vistoria SUFRAMA";
        case tePedProrrog1:
        case tePedProrrog2:
            return "Pedido de Prorrogacao";
        case teCanPedProrrog1:
        case teCanPedProrrog2:
            return "Cancelamento de Pedido de Prorrogacao";
        case teEventoFiscoPP1:
        case teEventoFiscoPP2:
        case teEventoFiscoCPP1:
        case teEventoFiscoCPP2:
            return "Evento Fisco";
        case teRegistroPassagemNFe:
            return "Registro de Passagem NF-e";
        case teConfInternalizacao:
            return "Confirmacao de Internalizacao da Mercadoria na SUFRAMA";
        case teCTeAutorizado:
            return "CT-e Autorizado";
        case teMDFeAutorizado:
        case teMDFeAutorizado2:
            return "MDF-e Autorizado";
        case teCancSubst:
            return "Cancelamento por substituicao";
        case teComprEntrega:
            return "Comprovante de Entrega do CT-e";
        case teComprEntregaNFe:
            return "Comprovante de Entrega da NF-e";
        case teCancComprEntregaNFe:
            return "Cancelamento Comprovante de Entrega da NF-e";
        case teAtorInteressadoNFe:
            return "Ator interessado na NF-e";
        case teInsucessoEntregaNFe:
            return "Insucesso na Entrega da NF-e";
        case teCancInsucessoEntregaNFe:
            return "Cancelamento Insucesso na Entrega da NF-e";
        // A type without a case above yields an empty description, so a new event type needs its
        // own entry here.
        default:
            return {};
    }
}

std::string TInfEvento::ObtemTipoEventoStr() const {
    // A type that TpEventoToStr refuses by raising a std::exception comes back as an empty text,
    // so callers must test for empty instead of catching.
    try {
        return TpEventoToStr(tpEvento);
    } catch (const std::exception&) {
        return {};
    }
}

// The collection exists from construction, empty or not, so readers of the answer can go through
// chNFePend without a null test.
TRetInfEvento::TRetInfEvento() : chNFePend(std::make_unique<TRetchNFePendCollection>()) {}

}  // namespace pdv::pcnEventoNFe
