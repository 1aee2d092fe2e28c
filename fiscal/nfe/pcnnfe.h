/*
 * Holds one fiscal document as a tree of nested objects rooted in TNFe, which a caller fills field
 * by field or through CarregarXML. Groups are direct members and repeated parts sit in list
 * members, so the root's lifetime covers the whole tree. The structs only store: totals, item
 * numbers and code combinations are neither derived nor checked on assignment, so code that
 * changes one part has to bring the related parts into line itself. Groups pass their own type to
 * TGrupoNFe, and lists are classes over TVIRiObjectList; TpagCollection extends the list's CopiaDe
 * because it carries a value besides its items.
 */
#pragma once
// In-memory form of one NF-e or NFC-e (model 55 or 65) in the national
// layout, versions 2.00 to 4.00. Plain data: one class per group of the
// layout, named "T" plus the group's tag, one field per tag, named exactly as
// the tag and in the layout's order. Owned groups always exist (whether an
// optional group is written is decided from its contents); repeated groups
// are owning lists. Which fields exist in which layout version is the
// writer's and the reader's business, not the model's.
//
// Field types: texts are UTF-8 strings; layout codes are the enumerations of
// fiscal/codes; integers are 32-bit; amounts, rates, percentages and
// quantities are Money (four decimals), except the seven doubles vUnCom,
// vUnTrib, qTotMes, qTotAnt, qTotGer, pCredPresumido and vCredPresumido;
// dates and date-times are DateTime (0 is the empty date).
//
// CopiaDe is deep: a copied document or group shares no object with its
// origin, and the target's own group objects stay in place.

#include <cstdint>
#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/codigosicms.h"
#include "fiscal/codes/codigosidentificacao.h"
#include "fiscal/codes/codigosnfe.h"
#include "fiscal/codes/codigospagamento.h"
#include "fiscal/codes/codigosregime.h"
#include "fiscal/codes/codigostransporte.h"
#include "fiscal/codes/codigostributos.h"
#include "fiscal/nfe/listaobjetos.h"
#include "fiscal/nfe/procnfe.h"
#include "fiscal/nfe/signature.h"
#include "platform/datetime.h"
#include "platform/money.h"

namespace pdv {

// Default cPais of the party addresses, where it goes together with the xPais text "BRASIL". Code
// that sets a foreign country has to replace both, since neither field follows the other.
inline constexpr std::int32_t kCodigoPaisBrasil = 1058;

// The struct names itself as the template argument so that the shared base works on the concrete
// type. A new group made by copying this one needs both names changed, or its base would be tied
// to the wrong type.
struct TInfNFe : TGrupoNFe<TInfNFe> {
    // The prefix is part of the value: 3 letters plus 44 digits make 47 characters, so the bare
    // key starts at offset 3. An empty string has no such offset to cut at, so test the length
    // first.
    std::string ID;  // "NFe" + the 44-digit access key
    // Starts at 0, which is none of the supported layout versions, so an unset version can be told
    // from a real one. A version such as 3.10 has no exact binary form: the literal 3.10 compares
    // equal to the parsed text, but a value reached by arithmetic may not.
    double Versao = 0;  // layout version as a number: 4.00 is 4.0
};

// ---- ide and referenced documents -------------------------------------------

struct TRefNF : TGrupoNFe<TRefNF> {
    std::int32_t cUF = 0;
    // Text, so that a value such as "0901" keeps its leading zero, which an integer would drop.
    std::string AAMM;
    std::string CNPJ;
    std::int32_t mod = 0;
    std::int32_t serie = 0;
    std::int32_t nNF = 0;
};

struct TRefNFP : TGrupoNFe<TRefNFP> {
    std::int32_t cUF = 0;
    std::string AAMM;
    // One field stands for two alternative tags. A CNPJ has 14 characters and a CPF 11, so the
    // length can tell which one is held, provided the value is stored without punctuation.
    std::string CNPJCPF;
    std::string IE;
    // Text here, while TRefNF holds mod as an integer and TRefECF as an enumeration. "04" keeps
    // its zero this way, so the three fields can't be copied into one another without conversion.
    std::string mod;
    std::int32_t serie = 0;
    std::int32_t nNF = 0;
};

struct TRefECF : TGrupoNFe<TRefECF> {
    TpcnECFModRef mod{};
    std::string nECF;
    std::string nCOO;
};

// One entry has room for every kind of reference, and the groups refNF, refECF and refNFP exist
// even when only refNFe is filled. No field records the kind, so it has to be found from what is
// filled; when reusing an entry for another kind, clear the earlier fields.
struct TNFrefCollectionItem : TGrupoNFe<TNFrefCollectionItem> {
    std::string refNFe;
    std::string refNFeSig;
    std::string refCTe;
    TRefNF refNF;
    TRefECF refECF;
    TRefNFP refNFP;
};
// A class of its own and not an alias, so this list is a distinct type that can be forward
// declared by name. The implicit constructors and assignment suffice because it adds no members; a
// list that does add one also needs its own CopiaDe, as TpagCollection has.
class TNFrefCollection : public TVIRiObjectList<TNFrefCollectionItem> {};

struct TIde : TGrupoNFe<TIde> {
    std::int32_t cUF = 0;
    // As an integer it loses leading zeros: the eight-digit code 00001234 is held as 1234. Whoever
    // builds text or an access key from it has to pad it back to eight digits.
    std::int32_t cNF = 0;
    std::string natOp;
    // The empty braces set an enumeration to its zero value, not to a separate "unset" state.
    // Fields that must start elsewhere name their value, as indPag of a payment does with
    // ipNenhum.
    TpcnIndicadorPagamento indPag{};
    std::int32_t mod = 0;
    std::int32_t serie = 0;
    // The layout's limit of nine digits, 999999999, stays below the 32-bit maximum of 2147483647,
    // so a valid number fits.
    std::int32_t nNF = 0;
    DateTime dEmi;  // dEmi before 3.00, dhEmi (with time zone) from 3.00
    DateTime dSaiEnt;  // dSaiEnt / dhSaiEnt likewise
    // A separate field from dSaiEnt, so for the older layouts the exit moment is spread over two
    // values. Changing one leaves the other as it was.
    DateTime hSaiEnt;  // exit time of the layouts before 3.00
    TpcnTipoNFe tpNF{};
    TpcnDestinoOperacao idDest{};
    std::int32_t cMunFG = 0;
    TNFrefCollection NFref;
    TpcnTipoImpressao tpImp{};
    TpcnTipoEmissao tpEmis{};
    std::int32_t cDV = 0;
    TpcnTipoAmbiente tpAmb{};
    TpcnFinalidadeNFe finNFe{};
    TpcnConsumidorFinal indFinal{};
    TpcnPresencaComprador indPres{};
    TindIntermed indIntermed{};
    TpcnProcessoEmissao procEmi{};
    std::string verProc;
    DateTime dhCont;
    std::string xJust;
    // The UTC offsets ("-03:00") dhEmi and dhCont were written with in the
    // document they were read from: written back with them. Empty: the
    // offset of the time-zone setting (a time the station sets itself).
    std::string dhEmiFuso;
    // Kept apart from dhEmiFuso because the two times are written separately and can carry
    // different offsets, for example "-03:00" and "-04:00". Assigning dhCont doesn't touch this
    // text, so code that gives a document read from XML a new time of its own has to empty the
    // offset as well.
    std::string dhContFuso;
};

// ---- parties -------------------------------------------------------------------

// The fields of an address of a party (enderEmit, enderDest).
struct TEnderecoNFe {
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    std::int32_t cMun = 0;
    std::string xMun;
    std::string UF;
    // The integer drops a leading zero: 01310-100 is held as 1310100 and needs padding to eight
    // digits when shown or written. The default 0 therefore means that no code was given.
    std::int32_t CEP = 0;
    std::int32_t cPais = kCodigoPaisBrasil;
    std::string xPais = "BRASIL";
    std::string fone;
};

// The fields come from the plain struct, and TGrupoNFe is attached to this final type. That keeps
// it a different type from TenderDest, so the two addresses can't be assigned to each other by
// mistake, while code taking a TEnderecoNFe reference accepts both.
struct TenderEmit : TEnderecoNFe, TGrupoNFe<TenderEmit> {};

struct TEmit : TGrupoNFe<TEmit> {
    std::string CNPJCPF;
    std::string xNome;
    std::string xFant;
    TenderEmit enderEmit;
    std::string IE;
    std::string IEST;
    std::string IM;
    std::string CNAE;
    // Starts at the normal regime and not at the enumeration's zero value. For an issuer under
    // another regime it has to be set explicitly, in step with the choice between CST and CSOSN in
    // the items.
    TpcnCRT CRT = crtRegimeNormal;
};

struct TAvulsa : TGrupoNFe<TAvulsa> {
    std::string CNPJ;
    std::string xOrgao;
    std::string matr;
    std::string xAgente;
    std::string fone;
    std::string UF;
    std::string nDAR;
    DateTime dEmi;
    Money vDAR;
    std::string repEmi;
    DateTime dPag;
};

struct TenderDest : TEnderecoNFe, TGrupoNFe<TenderDest> {};

struct TDest : TGrupoNFe<TDest> {
    std::string CNPJCPF;
    // Separate from CNPJCPF, and both can hold text at once because nothing here makes them
    // exclusive. Code that switches the recipient from one identification to the other has to
    // clear the field left behind.
    std::string idEstrangeiro;
    std::string xNome;
    TenderDest enderDest;
    TpcnindIEDest indIEDest{};
    std::string IE;
    std::string ISUF;
    std::string IM;
    std::string email;
};

// Pick-up and delivery places share one layout.
struct TLocalNFe {
    std::string CNPJCPF;
    std::string xNome;
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    std::int32_t cMun = 0;
    std::string xMun;
    std::string UF;
    std::int32_t CEP = 0;
    // Starts at 0 with an empty xPais, unlike TEnderecoNFe, which starts with Brazil. An untouched
    // place therefore holds no country, which matters because the contents decide whether the
    // optional group is written.
    std::int32_t cPais = 0;
    std::string xPais;
    std::string fone;
    std::string email;
    std::string IE;
};

struct TRetirada : TLocalNFe, TGrupoNFe<TRetirada> {};

struct TEntrega : TLocalNFe, TGrupoNFe<TEntrega> {};

struct TautXMLCollectionItem : TGrupoNFe<TautXMLCollectionItem> {
    std::string CNPJCPF;
};
class TautXMLCollection : public TVIRiObjectList<TautXMLCollectionItem> {};

// ---- product ---------------------------------------------------------------------

struct TNVECollectionItem : TGrupoNFe<TNVECollectionItem> {
    std::string NVE;
};
class TNVECollection : public TVIRiObjectList<TNVECollectionItem> {};

struct TCredPresumidoCollectionItem : TGrupoNFe<TCredPresumidoCollectionItem> {
    std::string cCredPresumido;
    // A double, as is vCredPresumido, so neither is bound to the four decimals of Money.
    // Converting them to Money for a sum can round, so convert once at the end and not at each
    // step.
    double pCredPresumido = 0;
    double vCredPresumido = 0;
};
class TCredPresumidoCollection : public TVIRiObjectList<TCredPresumidoCollectionItem> {};

struct TAdiCollectionItem : TGrupoNFe<TAdiCollectionItem> {
    std::int32_t nAdicao = 0;
    std::int32_t nSeqAdic = 0;
    std::string cFabricante;
    Money vDescDI;
    std::string nDraw;
};
class TAdiCollection : public TVIRiObjectList<TAdiCollectionItem> {};

struct TDICollectionItem : TGrupoNFe<TDICollectionItem> {
    std::string nDI;
    DateTime dDI;
    std::string xLocDesemb;
    std::string UFDesemb;
    DateTime dDesemb;
    TpcnTipoViaTransp tpViaTransp{};
    Money vAFRMM;
    TpcnTipoIntermedio tpIntermedio{};
    std::string CNPJCPF;
    std::string UFTerceiro;
    std::string cExportador;
    // The second level of repetition inside an item: an entry is reached through det, prod, DI and
    // then adi. Each import declaration owns its own additions, so removing the declaration
    // removes them too.
    TAdiCollection adi;
};
class TDICollection : public TVIRiObjectList<TDICollectionItem> {};

struct TdetExportCollectionItem : TGrupoNFe<TdetExportCollectionItem> {
    std::string nDraw;
    std::string nRE;
    std::string chNFe;
    Money qExport;
};
class TdetExportCollection : public TVIRiObjectList<TdetExportCollectionItem> {};

struct TRastroCollectionItem : TGrupoNFe<TRastroCollectionItem> {
    // Lot data also has a place in TmedCollectionItem, with the same names nLote, qLote, dFab and
    // dVal. The two lists are independent, so a change in one has to be repeated in the other
    // where both are used.
    std::string nLote;
    Money qLote;
    DateTime dFab;
    DateTime dVal;
    std::string cAgreg;
};
class TRastroCollection : public TVIRiObjectList<TRastroCollectionItem> {};

struct TveicProd : TGrupoNFe<TveicProd> {
    TpcnTipoOperacao tpOp{};
    std::string chassi;
    std::string cCor;
    std::string xCor;
    std::string pot;
    std::string cilin;
    // Weights are text in this group, while pesoL and pesoB of a transport volume are Money.
    // Moving a value between them needs parsing or formatting.
    std::string pesoL;
    std::string pesoB;
    std::string nSerie;
    std::string tpComb;
    std::string nMotor;
    std::string CMT;
    std::string dist;
    std::int32_t anoMod = 0;
    std::int32_t anoFab = 0;
    std::string tpPint;
    std::int32_t tpVeic = 0;
    std::int32_t espVeic = 0;
    std::string VIN;
    TpcnCondicaoVeiculo condVeic{};
    std::string cMod;
    std::string cCorDENATRAN;
    std::int32_t lota = 0;
    std::int32_t tpRest = 0;
};

struct TmedCollectionItem : TGrupoNFe<TmedCollectionItem> {
    std::string cProdANVISA;
    std::string xMotivoIsencao;
    std::string nLote;
    Money qLote;
    DateTime dFab;
    DateTime dVal;
    Money vPMC;
};
class TmedCollection : public TVIRiObjectList<TmedCollectionItem> {};

struct TarmaCollectionItem : TGrupoNFe<TarmaCollectionItem> {
    TpcnTipoArma tpArma{};
    std::string nSerie;
    std::string nCano;
    std::string descr;
};
class TarmaCollection : public TVIRiObjectList<TarmaCollectionItem> {};

struct TCIDE : TGrupoNFe<TCIDE> {
    Money qBCProd;
    Money vAliqProd;
    Money vCIDE;
};

struct TICMSComb : TGrupoNFe<TICMSComb> {
    Money vBCICMS;
    Money vICMS;
    Money vBCICMSST;
    Money vICMSST;
};

struct TICMSInter : TGrupoNFe<TICMSInter> {
    Money vBCICMSSTDest;
    Money vICMSSTDest;
};

struct TICMSCons : TGrupoNFe<TICMSCons> {
    Money vBCICMSSTCons;
    Money vICMSSTCons;
    std::string UFCons;
};

struct Tencerrante : TGrupoNFe<Tencerrante> {
    std::int32_t nBico = 0;
    std::int32_t nBomba = 0;
    std::int32_t nTanque = 0;
    Money vEncIni;
    Money vEncFin;
};

struct TorigCombCollectionItem : TGrupoNFe<TorigCombCollectionItem> {
    TindImport indImport{};
    std::int32_t cUFOrig = 0;
    Money pOrig;
};
class TorigCombCollection : public TVIRiObjectList<TorigCombCollectionItem> {};

// The nested groups CIDE, ICMSComb, ICMSInter, ICMSCons and encerrante exist for every product,
// fuel or not. Their presence says nothing, so look at the values to learn whether the item uses
// them.
struct TComb : TGrupoNFe<TComb> {
    std::int32_t cProdANP = 0;
    Money pMixGN;
    std::string descANP;
    Money pGLP;
    Money pGNn;
    Money pGNi;
    Money vPart;
    std::string CODIF;
    Money qTemp;
    // The same tag also appears in ICMSCons. These are two fields with no link between them, so
    // setting this one leaves ICMSCons.UFCons unchanged.
    std::string UFCons;
    TCIDE CIDE;
    TICMSComb ICMSComb;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
    Money pBio;
    TorigCombCollection origComb;
};

struct TProd : TGrupoNFe<TProd> {
    // Removing an item from the list doesn't renumber the rest: after the first of three is
    // deleted, the others still hold 2 and 3 at positions 0 and 1.
    std::int32_t nItem = 0;  // the det nItem attribute, not the list position
    std::string cProd;
    std::string cEAN;
    std::string cBarra;
    std::string xProd;
    std::string NCM;
    TNVECollection NVE;
    std::string CEST;
    // Named explicitly, so an untouched product holds ieNenhum whichever enumerator has the value
    // zero.
    TpcnIndEscala indEscala = ieNenhum;
    std::string CNPJFab;
    std::string cBenef;
    TCredPresumidoCollection gCred;
    std::string EXTIPI;
    std::string CFOP;
    std::string uCom;
    Money qCom;
    // A double because unit prices can need more than four decimals: 0.0012345 held as Money would
    // lose its last digits. vProd is stored on its own and doesn't follow a change to this price
    // or to qCom.
    double vUnCom = 0;
    Money vProd;
    std::string cEANTrib;
    std::string cBarraTrib;
    std::string uTrib;
    Money qTrib;
    double vUnTrib = 0;
    Money vFrete;
    Money vSeg;
    Money vDesc;
    Money vOutro;
    TpcnIndicadorTotal indTot{};
    TDICollection DI;
    TdetExportCollection detExport;
    std::string xPed;
    std::string nItemPed;
    std::string nFCI;
    TRastroCollection rastro;
    TveicProd veicProd;
    TmedCollection med;
    TarmaCollection arma;
    TComb comb;
    std::string nRECOPI;

    // Stores the text as given, with no check or normalisation, so it has the same effect as
    // assigning the public field directly.
    void DefinirCFOP(const std::string& valor) { CFOP = valor; }
};

// ---- item taxes ------------------------------------------------------------------

// Every ICMS subgroup of the layout folded into one record; CST (normal
// regime) or CSOSN (Simples Nacional) chooses the subgroup written.
struct TICMS : TGrupoNFe<TICMS> {
    TpcnOrigemMercadoria orig{};
    // CST and CSOSN both always hold some value, the zero one at the start, and the record has no
    // field telling which of them counts. That has to come from the issuer's regime. Changing
    // either code doesn't clear the amounts of the subgroup used before, so old values stay in the
    // record until they are reset.
    TpcnCSTIcms CST{};
    TpcnCSOSNIcms CSOSN{};
    TpcnDeterminacaoBaseIcms modBC{};
    Money pRedBC;
    std::string cBenefRBC;
    Money vBC;
    Money pICMS;
    Money vICMSOp;
    Money pDif;
    Money vICMSDif;
    Money vICMS;
    Money vBCFCP;
    Money pFCP;
    Money vFCP;
    Money pFCPDif;
    Money vFCPDif;
    Money vFCPEfet;
    TpcnDeterminacaoBaseIcmsST modBCST{};
    Money pMVAST;
    Money pRedBCST;
    Money vBCST;
    Money pICMSST;
    Money vICMSST;
    Money vBCFCPST;
    Money pFCPST;
    Money vFCPST;
    std::string UFST;
    Money pBCOp;
    Money vBCSTRet;
    Money pST;
    Money vICMSSubstituto;
    Money vICMSSTRet;
    Money vBCFCPSTRet;
    Money pFCPSTRet;
    Money vFCPSTRet;
    Money vICMSDeson;
    TpcnMotivoDesoneracaoICMS motDesICMS{};
    // Starts at tieNenhum by name, so a record nobody touched is not taken for an explicit answer.
    // Keep that start value when adding similar indicators.
    TIndicadorEx indDeduzDeson = tieNenhum;
    Money pCredSN;
    Money vCredICMSSN;
    Money vBCSTDest;
    Money vICMSSTDest;
    Money vICMSSTDeson;
    // Has the same enumeration as motDesICMS but belongs to vICMSSTDeson, so each reason has to be
    // set along with its own amount.
    TpcnMotivoDesoneracaoICMS motDesICMSST{};
    Money pRedBCEfet;
    Money vBCEfet;
    Money pICMSEfet;
    Money vICMSEfet;
    Money qBCMono;
    Money adRemICMS;
    Money vICMSMono;
    Money qBCMonoReten;
    Money adRemICMSReten;
    Money vICMSMonoReten;
    Money pRedAdRem;
    TmotRedAdRem motRedAdRem{};
    Money vICMSMonoOp;
    Money vICMSMonoDif;
    Money qBCMonoRet;
    Money adRemICMSRet;
    Money vICMSMonoRet;
};

struct TIPI : TGrupoNFe<TIPI> {
    std::string clEnq;
    std::string CNPJProd;
    std::string cSelo;
    std::int32_t qSelo = 0;
    std::string cEnq;
    TpcnCstIpi CST{};
    Money vBC;
    Money qUnid;
    Money vUnid;
    Money pIPI;
    Money vIPI;
};

struct TII : TGrupoNFe<TII> {
    Money vBC;
    Money vDespAdu;
    Money vII;
    Money vIOF;
};

struct TPIS : TGrupoNFe<TPIS> {
    TpcnCstPis CST{};
    Money vBC;
    Money pPIS;
    // In TPISST the same field comes after the quantity fields instead of before them. The order
    // follows the layout, so don't align the two structs or fill them by position.
    Money vPIS;
    Money qBCProd;
    Money vAliqProd;
};

struct TPISST : TGrupoNFe<TPISST> {
    Money vBC;
    Money pPIS;
    Money qBCProd;
    Money vAliqProd;
    Money vPIS;
    TIndSomaPISST indSomaPISST{};
};

struct TCOFINS : TGrupoNFe<TCOFINS> {
    TpcnCstCofins CST{};
    Money vBC;
    Money pCOFINS;
    Money vCOFINS;
    Money qBCProd;
    Money vAliqProd;
};

struct TCOFINSST : TGrupoNFe<TCOFINSST> {
    Money vBC;
    Money pCOFINS;
    Money qBCProd;
    Money vAliqProd;
    Money vCOFINS;
    TIndSomaCOFINSST indSomaCOFINSST{};
};

struct TISSQN : TGrupoNFe<TISSQN> {
    Money vBC;
    Money vAliq;
    Money vISSQN;
    std::int32_t cMunFG = 0;
    std::string cListServ;
    TpcnISSQNcSitTrib cSitTrib{};
    Money vDeducao;
    Money vOutro;
    Money vDescIncond;
    Money vDescCond;
    Money vISSRet;
    TpcnindISS indISS{};
    std::string cServico;
    std::int32_t cMun = 0;
    // Starts at 0 and not at kCodigoPaisBrasil, so a service item doesn't take over the default of
    // the party addresses.
    std::int32_t cPais = 0;
    std::string nProcesso;
    TpcnindIncentivo indIncentivo{};
};

struct TICMSUFDest : TGrupoNFe<TICMSUFDest> {
    Money vBCUFDest;
    Money vBCFCPUFDest;
    Money pFCPUFDest;
    Money pICMSUFDest;
    Money pICMSInter;
    Money pICMSInterPart;
    Money vFCPUFDest;
    Money vICMSUFDest;
    Money vICMSUFRemet;
};

// The tax groups are all present in every item, ICMS and ISSQN alike, and the type doesn't make
// them exclusive. Code that turns a goods item into a service item has to reset the groups that no
// longer apply, because contents decide what is written for optional ones.
struct TImposto : TGrupoNFe<TImposto> {
    Money vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
};

// An observation: the field name and its text (obsCont, obsFisco).
struct TObservacaoNFe {
    std::string xCampo;
    std::string xTexto;
};

// Observation of an item (obsItem).
struct TobsItem : TObservacaoNFe, TGrupoNFe<TobsItem> {};

struct TDetCollectionItem : TGrupoNFe<TDetCollectionItem> {
    TProd prod;
    TImposto imposto;
    Money pDevol;
    Money vIPIDevol;
    std::string infAdProd;
    // A single observation per item, while the lists of the same name in TInfAdic hold many.
    // obsCont and obsFisco share the type TobsItem here, so only the field name tells them apart
    // and the compiler won't notice if they are swapped.
    TobsItem obsCont;
    TobsItem obsFisco;
};
class TDetCollection : public TVIRiObjectList<TDetCollectionItem> {};

// ---- totals ------------------------------------------------------------------------

struct TICMSTot : TGrupoNFe<TICMSTot> {
    Money vBC;
    Money vICMS;
    Money vICMSDeson;
    Money vFCPUFDest;
    Money vICMSUFDest;
    Money vICMSUFRemet;
    Money vFCP;
    Money vBCST;
    Money vST;
    Money vFCPST;
    Money vFCPSTRet;
    Money qBCMono;
    Money vICMSMono;
    Money qBCMonoReten;
    Money vICMSMonoReten;
    Money qBCMonoRet;
    Money vICMSMonoRet;
    Money vProd;
    Money vFrete;
    Money vSeg;
    Money vDesc;
    Money vII;
    Money vIPI;
    Money vIPIDevol;
    Money vPIS;
    Money vCOFINS;
    Money vOutro;
    Money vNF;
    Money vTotTrib;
};

struct TISSQNtot : TGrupoNFe<TISSQNtot> {
    Money vServ;
    Money vBC;
    Money vISS;
    Money vPIS;
    Money vCOFINS;
    DateTime dCompet;
    Money vDeducao;
    Money vOutro;
    Money vDescIncond;
    Money vDescCond;
    Money vISSRet;
    TpcnRegTribISSQN cRegTrib{};
};

// These amounts are held apart from vPIS and vCOFINS of the other two total groups, and none of
// them is updated from another.
struct TretTrib : TGrupoNFe<TretTrib> {
    Money vRetPIS;
    Money vRetCOFINS;
    Money vRetCSLL;
    Money vBCIRRF;
    Money vIRRF;
    Money vBCRetPrev;
    Money vRetPrev;
};

struct TTotal : TGrupoNFe<TTotal> {
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
};

// ---- transport -------------------------------------------------------------------

struct TTransporta : TGrupoNFe<TTransporta> {
    std::string CNPJCPF;
    std::string xNome;
    std::string IE;
    std::string xEnder;
    std::string xMun;
    std::string UF;
};

struct TretTransp : TGrupoNFe<TretTransp> {
    Money vServ;
    Money vBCRet;
    Money pICMSRet;
    Money vICMSRet;
    std::string CFOP;
    std::int32_t cMunFG = 0;
};

// A vehicle of the transport: the truck or a trailer.
struct TVeiculoNFe {
    std::string placa;
    std::string UF;
    std::string RNTC;
};

struct TveicTransp : TVeiculoNFe, TGrupoNFe<TveicTransp> {};

// Shares its fields with TveicTransp through TVeiculoNFe, so code taking that base handles truck
// and trailers alike. It is still a type of its own because trailers are kept in a list and the
// truck is a single member.
struct TreboqueCollectionItem : TVeiculoNFe, TGrupoNFe<TreboqueCollectionItem> {};
class TreboqueCollection : public TVIRiObjectList<TreboqueCollectionItem> {};

struct TLacresCollectionItem : TGrupoNFe<TLacresCollectionItem> {
    std::string nLacre;
};
class TLacresCollection : public TVIRiObjectList<TLacresCollectionItem> {};

struct TVolCollectionItem : TGrupoNFe<TVolCollectionItem> {
    std::int32_t qVol = 0;
    std::string esp;
    std::string marca;
    std::string nVol;
    Money pesoL;
    Money pesoB;
    // The seals belong to their volume and go with it when it is copied or removed, so there is no
    // document-wide list of seals to keep in step.
    TLacresCollection lacres;
};
class TVolCollection : public TVIRiObjectList<TVolCollectionItem> {};

struct TTransp : TGrupoNFe<TTransp> {
    TpcnModalidadeFrete modFrete{};
    TTransporta transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection vol;
    TreboqueCollection reboque;
    std::string vagao;
    std::string balsa;
};

// ---- billing and payment -----------------------------------------------------------

struct TFat : TGrupoNFe<TFat> {
    std::string nFat;
    Money vOrig;
    Money vDesc;
    Money vLiq;
};

struct TDupCollectionItem : TGrupoNFe<TDupCollectionItem> {
    std::string nDup;
    DateTime dVenc;
    Money vDup;
};
class TDupCollection : public TVIRiObjectList<TDupCollectionItem> {};

struct TCobr : TGrupoNFe<TCobr> {
    TFat fat;
    TDupCollection dup;
};

// One payment (detPag), with its card group folded in.
struct TpagCollectionItem : TGrupoNFe<TpagCollectionItem> {
    // Starts at ipNenhum by name, unlike indPag of TIde, which starts at the enumeration's zero
    // value. Copying the older field into a payment without thought can therefore turn "none" into
    // a definite indicator.
    TpcnIndicadorPagamento indPag = ipNenhum;
    TpcnFormaPagamento tPag{};
    std::string xPag;
    Money vPag;
    DateTime dPag;
    std::string CNPJPag;
    std::string UFPag;
    TtpIntegra tpIntegra{};
    std::string CNPJ;
    // The cast puts a marker from outside the enumeration's own names into the field, so code that
    // switches over brands needs a branch for it. Using empty braces instead would start at the
    // zero value and lose the marker.
    TpcnBandeiraCartao tBand = static_cast<TpcnBandeiraCartao>(kNaoInformado);  // no brand
    std::string cAut;
    std::string CNPJReceb;
    std::string idTermPag;
};

class TpagCollection : public TVIRiObjectList<TpagCollectionItem> {
public:
    // Belongs to the list as a whole and not to one payment. A sale of 42.00 paid with 50.00 has
    // 8.00 here; adding or removing payments doesn't adjust it.
    Money vTroco;  // the change given, written after the last payment

    // Hides the inherited CopiaDe, which copies the items but knows nothing of vTroco. The
    // qualified call runs that base version; without the qualifier the method would call itself
    // without end. A member added to this class needs a line here too, or copies made through
    // CopiaDe would keep the target's old value.
    void CopiaDe(const TpagCollection& origem) {
        TVIRiObjectList<TpagCollectionItem>::CopiaDe(origem);
        vTroco = origem.vTroco;
    }
};

struct TinfIntermed : TGrupoNFe<TinfIntermed> {
    std::string CNPJ;
    std::string idCadIntTran;
};

// ---- additional information ---------------------------------------------------------

struct TobsContCollectionItem : TObservacaoNFe, TGrupoNFe<TobsContCollectionItem> {};
// A different type from TobsFiscoCollection although the entries have the same two fields, so the
// compiler rejects passing one list where the other is expected.
class TobsContCollection : public TVIRiObjectList<TobsContCollectionItem> {};

struct TobsFiscoCollectionItem : TObservacaoNFe, TGrupoNFe<TobsFiscoCollectionItem> {};
class TobsFiscoCollection : public TVIRiObjectList<TobsFiscoCollectionItem> {};

struct TprocRefCollectionItem : TGrupoNFe<TprocRefCollectionItem> {
    std::string nProc;
    TpcnIndicadorProcesso indProc{};
    TtpAto tpAto{};
};
class TprocRefCollection : public TVIRiObjectList<TprocRefCollectionItem> {};

struct TInfAdic : TGrupoNFe<TInfAdic> {
    std::string infAdFisco;
    std::string infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
};

struct TExporta : TGrupoNFe<TExporta> {
    std::string UFEmbarq;
    std::string xLocEmbarq;
    std::string UFSaidaPais;
    std::string xLocExporta;
    std::string xLocDespacho;
};

struct TCompra : TGrupoNFe<TCompra> {
    std::string xNEmp;
    std::string xPed;
    std::string xCont;
};

struct TForDiaCollectionItem : TGrupoNFe<TForDiaCollectionItem> {
    std::int32_t dia = 0;
    Money qtde;
};
class TForDiaCollection : public TVIRiObjectList<TForDiaCollectionItem> {};

struct TDeducCollectionItem : TGrupoNFe<TDeducCollectionItem> {
    std::string xDed;
    Money vDed;
};
class TDeducCollection : public TVIRiObjectList<TDeducCollectionItem> {};

struct TCana : TGrupoNFe<TCana> {
    std::string safra;
    std::string ref;
    TForDiaCollection forDia;
    // The three totals are doubles while the daily quantities in forDia are Money. Binary
    // fractions are inexact, as 0.1 + 0.2 shows by not equalling 0.3, so compare a sum of days
    // with them after rounding and not with ==.
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TDeducCollection deduc;
    Money vFor;
    Money vTotDed;
    Money vLiqFor;
};

struct TinfNFeSupl : TGrupoNFe<TinfNFeSupl> {
    std::string qrCode;
    std::string urlChave;
};

struct TinfRespTec : TGrupoNFe<TinfRespTec> {
    std::string CNPJ;
    std::string xContato;
    std::string email;
    std::string fone;
    // A code written as "01" is held as 1, so its width has to be restored on output. The value 0
    // is also the start value and can't be told from a field left unset.
    std::int32_t idCSRT = 0;
    std::string hashCSRT;
};

// ---- the document ------------------------------------------------------------------

struct TNFe : TGrupoNFe<TNFe> {
    TInfNFe infNFe;
    TIde ide;
    TEmit emit;
    TAvulsa avulsa;
    TDest dest;
    TRetirada retirada;
    TEntrega entrega;
    TDetCollection det;
    TTotal total;
    TTransp transp;
    TCobr cobr;
    TpagCollection pag;
    TinfIntermed infIntermed;
    TInfAdic infAdic;
    TExporta exporta;
    TCompra compra;
    TCana cana;
    TSignature Signature;
    TProcNFe procNFe;
    TautXMLCollection autXML;
    TinfNFeSupl infNFeSupl;
    TinfRespTec infRespTec;

    // Reads the XML text of an NFe or nfeProc into this document (TNFeR).
    bool CarregarXML(const std::string& xml);
};

}  // namespace pdv
