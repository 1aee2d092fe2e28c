#pragma once
// The national document distribution: the request distDFeInt (after the last
// NSU, one NSU, or one access key) and the reader of retDistDFeInt, whose
// docZip entries are gzip-packed, Base64-encoded documents (summaries,
// processed documents and events) that the reader unpacks and interprets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/codigostransporte.h"
#include "fiscal/codes/servicosschemas.h"
#include "fiscal/codes/tiposevento.h"
#include "fiscal/nfe/gerador.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/listaobjetos.h"
#include "platform/datetime.h"
#include "platform/money.h"

namespace pdv {

class TDistDFeInt {
public:
    TDistDFeInt(std::string versao, std::string nameSpace, std::string tagGrupoMsg, std::string tagConsChDFe,
                std::string tagChDFe, bool gerarcUFAutor)
        : Versao(std::move(versao)),
          NameSpace(std::move(nameSpace)),
          TagGrupoMsg(std::move(tagGrupoMsg)),
          TagConsChDFe(std::move(tagConsChDFe)),
          TagChDFe(std::move(tagChDFe)),
          GerarcUFAutor(gerarcUFAutor) {}

    TGerador Gerador;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::int32_t cUFAutor = 0;
    std::string CNPJCPF, ultNSU, NSU, chDFe;
    std::string Versao, NameSpace, TagGrupoMsg, TagConsChDFe, TagChDFe;
    bool GerarcUFAutor = true;

    // True when written without alerts; the text is in Gerador.ArquivoFormatoXML.
    bool GerarXML();
    std::string ObtemNomeArquivo() const;
};

struct TresDFe : TGrupoNFe<TresDFe> {
    std::string chDFe, CNPJCPF, xNome, IE;
    DateTime dhEmi;
    TpcnTipoNFe tpNF = tnSaida;
    Money vNF;
    std::string digVal;
    DateTime dhRecbto;
    std::string nProt;
    TSituacaoDFe cSitDFe = snAutorizado;
};

struct TresEvento : TGrupoNFe<TresEvento> {
    std::int32_t cOrgao = 0;
    std::string CNPJCPF, chDFe;
    DateTime dhEvento;
    TpcnTpEvento tpEvento = teNaoMapeado;
    std::int32_t nSeqEvento = 0;
    std::string xEvento;
    DateTime dhRecbto;
    std::string nProt;
};

struct TDetEventoCTe : TGrupoNFe<TDetEventoCTe> {
    std::string chCTe;
    TpcteModal modal = mdRodoviario;
    DateTime dhEmi;
    std::string nProt;
    DateTime dhRecbto;
};

struct TDetEventoEmit : TGrupoNFe<TDetEventoEmit> {
    std::string CNPJ, IE, xNome;
};

struct TitensAverbadosCollectionItem : TGrupoNFe<TitensAverbadosCollectionItem> {
    DateTime dhEmbarque, dhAverbacao;
    std::string nDue;
    std::int32_t nItem = 0, nItemDue = 0, qItem = 0, motAlteracao = 0;
};
class TitensAverbadosCollection : public TVIRiObjectList<TitensAverbadosCollectionItem> {};

struct TprocEvento_DetEvento : TGrupoNFe<TprocEvento_DetEvento> {
    std::string versao, descEvento, nProt, xJust, xCorrecao;
    std::int32_t tpAutor = 0;
    std::string verAplic;
    TDetEventoCTe CTe;
    TDetEventoEmit emit;
    TitensAverbadosCollection itensAverbados;
};

struct TprocEvento_RetInfEvento : TGrupoNFe<TprocEvento_RetInfEvento> {
    std::string Id;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cOrgao = 0, cStat = 0;
    std::string xMotivo, chDFe;
    TpcnTpEvento tpEvento = teNaoMapeado;
    std::string xEvento;
    std::int32_t nSeqEvento = 0;
    std::string CNPJDest;
    DateTime dhRegEvento;
    std::string nProt;
};

struct TprocEvento : TGrupoNFe<TprocEvento> {
    std::string Id;
    std::int32_t cOrgao = 0;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string CNPJ, chDFe;
    DateTime dhEvento;
    TpcnTpEvento tpEvento = teNaoMapeado;
    std::int32_t nSeqEvento = 0;
    std::string verEvento;
    TprocEvento_DetEvento detEvento;
    TprocEvento_RetInfEvento RetInfEvento;
};

struct TdocZipCollectionItem : TGrupoNFe<TdocZipCollectionItem> {
    std::string NSU;
    TSchemaDFe schema = schresNFe;
    std::string docZip;  // the Base64 content as received
    TresDFe resDFe;
    TresEvento resEvento;
    TprocEvento procEvento;
    std::string XML;  // the unpacked document, with an XML declaration
    std::string NomeArquivo;  // filled by the distribution service
};
class TdocZipCollection : public TVIRiObjectList<TdocZipCollectionItem> {};

class TRetDistDFeInt {
public:
    // The most one docZip entry may unpack to; a processed document is a few
    // hundred kilobytes at most.
    static constexpr std::size_t kTamanhoMaximoDocumento = 8u << 20;

    explicit TRetDistDFeInt(std::string tipoDFe = "NFe") : TipoDFe(std::move(tipoDFe)) {}

    TLeitor Leitor;
    std::string versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    std::string verAplic;
    std::int32_t cStat = 0;
    std::string xMotivo;
    DateTime dhResp;
    std::string ultNSU, maxNSU;
    std::string XML;
    TdocZipCollection docZip;
    std::string TipoDFe;

    // Reads Leitor.Arquivo; each read replaces the document list. False when
    // there is no retDistDFeInt. A docZip that is not Base64, not gzip, or
    // unpacks past kTamanhoMaximoDocumento raises std::runtime_error, the
    // entries before it kept.
    bool LerXml();
    bool LerXMLFromFile(const std::string& arquivo);
};

}  // namespace pdv
