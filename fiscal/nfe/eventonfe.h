#pragma once
// One NF-e event (cancellation, correction letter, manifestation, EPEC,
// delivery proofs...) and the authority's registration answer to it.

#include <cstdint>
#include <memory>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/tiposevento.h"
#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"
#include "platform/money.h"

namespace pdv {
// The event layout has a list of its own named like the document's list of
// authorised parties: the event's types live in a scope of their own.
namespace pcnEventoNFe {

struct TDestinatario {
    std::string UF;
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string IE;
};

struct TitemPedidoCollectionItem {
    Money qtdeItem;
    std::int32_t numItem = 0;
};
class TitemPedidoCollection : public TVIRiObjectList<TitemPedidoCollectionItem> {};

struct TautXMLCollectionItem {
    std::string CNPJCPF;
    void Assign(const TautXMLCollectionItem& origem) { CNPJCPF = origem.CNPJCPF; }
};
class TautXMLCollection : public TVIRiObjectList<TautXMLCollectionItem> {};

struct TRetchNFePendCollectionItem {
    std::string chNFePend;
};
class TRetchNFePendCollection : public TVIRiObjectList<TRetchNFePendCollectionItem> {};

class TDetEvento {
public:
    TDetEvento();

    std::string descEvento;
    std::string xCorrecao;
    std::string xCondUso;
    std::string nProt;
    std::string xJust;
    std::int32_t cOrgaoAutor = 0;
    TpcnTipoAutor tpAutor = taEmpresaEmitente;
    std::string verAplic;
    DateTime dhEmi;
    TpcnTipoNFe tpNF = tnEntrada;
    std::string IE;
    std::unique_ptr<TDestinatario> dest;
    Money vNF;
    Money vICMS;
    Money vST;
    std::unique_ptr<TitemPedidoCollection> itemPedido;
    std::string idPedidoCancelado;
    std::string chNFeRef;
    DateTime dhEntrega;
    std::string nDoc;
    std::string xNome;
    double latGPS = 0.0;
    double longGPS = 0.0;
    std::string hashComprovante;
    DateTime dhHashComprovante;
    std::string nProtEvento;
    std::unique_ptr<TautXMLCollection> autXML;
    TAutorizacao tpAutorizacao = taNaoPermite;
    DateTime dhTentativaEntrega;
    std::int32_t nTentativa = 0;
    TtpMotivo tpMotivo = tmNaoEncontrado;
    std::string xJustMotivo;
    std::string hashTentativaEntrega;
    DateTime dhHashTentativaEntrega;
    std::string UF;

    // Stores the conditions of use; an empty text gives the legal text of
    // the correction letter.
    void DefinirxCondUso(const std::string& valor);
    // The detail holds the given list in place of its own.
    void DefinirItemPedido(std::unique_ptr<TitemPedidoCollection> lista) { itemPedido = std::move(lista); }
    void DefinirAutXML(std::unique_ptr<TautXMLCollection> lista) { autXML = std::move(lista); }
    // Every field of the other detail, its groups and lists copied.
    void Assign(const TDetEvento& origem);

    static const char* const TextoCondUso;
};

class TInfEvento {
public:
    TInfEvento();

    std::string Id;
    TpcnTipoAmbiente tpAmb = taProducao;
    std::string CNPJ;
    std::int32_t cOrgao = 0;
    std::string chNFe;
    DateTime dhEvento;
    TpcnTpEvento tpEvento = teNaoMapeado;
    std::int32_t nSeqEvento = 0;
    std::string versaoEvento;
    std::unique_ptr<TDetEvento> detEvento;

    // cOrgao, or the state of the access key when it is 0.
    std::int32_t ObtemcOrgao() const;
    // The fixed description of the event type (empty for unmapped types).
    std::string ObtemDescricaoEvento() const;
    // The six-digit code of the type; empty when the type has none.
    std::string ObtemTipoEventoStr() const;
};

class TRetInfEvento {
public:
    TRetInfEvento();

    std::string Id;
    std::string NomeArquivo;
    TpcnTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    std::int32_t cOrgao = 0;
    std::int32_t cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    TpcnTpEvento tpEvento = teNaoMapeado;
    std::string xEvento;
    std::int32_t nSeqEvento = 0;
    std::string CNPJDest;
    std::string emailDest;
    std::int32_t cOrgaoAutor = 0;
    DateTime dhRegEvento;
    std::string nProt;
    std::unique_ptr<TRetchNFePendCollection> chNFePend;
    std::string XML;
};

}  // namespace pcnEventoNFe

using pcnEventoNFe::TDestinatario;
using pcnEventoNFe::TDetEvento;
using pcnEventoNFe::TInfEvento;
using pcnEventoNFe::TitemPedidoCollection;
using pcnEventoNFe::TitemPedidoCollectionItem;
using pcnEventoNFe::TRetchNFePendCollection;
using pcnEventoNFe::TRetchNFePendCollectionItem;
using pcnEventoNFe::TRetInfEvento;

}  // namespace pdv
