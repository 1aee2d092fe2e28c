// The INI text of an NF-e: the two entry points, the order of the sections
// and the header sections (infNFe, Identificacao, NFref, Emitente, Avulsa,
// Destinatario, Retirada, Entrega, autXML).
#include "fiscal/issuing/nfeini.h"

#include <array>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/issuing/danfenfe.h"
#include "fiscal/issuing/nfeinicampos.h"
#include "fiscal/issuing/nfeinisecoes.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

using Ide = CamposINI<TIde>;
// One table serves both directions: LerCampos fills TIde from it and EscreverCampos writes it out,
// so a changed entry affects reader and writer together. Names joined by ">" are alternative keys
// for one value. Entries marked NaoLido are settled after the table has been read, cUF in
// LerEmitente, tpAmb and tpEmis in Ler, because their fallbacks come from the issuer's UF or the
// configuration and not from a fixed text.
const std::array kIdentificacao{
    Ide::Inteiro("cUF", PDV_INI_REF(cUF)).NaoLido(),  // read in the issuer section
    Ide::Inteiro("cNF>Codigo", PDV_INI_REF(cNF)),
    Ide::Texto("natOp>NaturezaOperacao", PDV_INI_REF(natOp)),
    Ide::Codigo("indPag>FormaPag", PDV_INI_COD(indPag, IndicadorPagamento), "0"),
    Ide::Inteiro("mod>Modelo", PDV_INI_REF(mod), "65").Escrita("Modelo"),
    Ide::Inteiro("Serie", PDV_INI_REF(serie), "1"),
    Ide::Inteiro("nNF>Numero", PDV_INI_REF(nNF)),
    Ide::DataHoraFuso("dhEmi>dEmi>Emissao", PDV_INI_REF(dEmi), PDV_INI_REF(dhEmiFuso)),
    Ide::DataHora("dhSaiEnt>dSaiEnt>Saida", PDV_INI_REF(dSaiEnt)),
    Ide::DataHora("hSaiEnt", PDV_INI_REF(hSaiEnt)).NaoEscrito(),
    Ide::Codigo("tpNF>Tipo", PDV_INI_COD(tpNF, TipoNFe), "1"),
    Ide::Codigo("idDest", PDV_INI_COD(idDest, DestinoOperacao), "1"),
    Ide::Inteiro("cMunFG", PDV_INI_REF(cMunFG)),
    Ide::Codigo("tpAmb", PDV_INI_COD(tpAmb, TipoAmbiente)).NaoLido(),  // default from the configuration
    Ide::Codigo("tpImp", PDV_INI_COD(tpImp, TipoImpressao), "1"),
    Ide::Codigo("tpEmis", PDV_INI_COD(tpEmis, TipoEmissao)).NaoLido().Escrita("tpemis"),
    Ide::Codigo("finNFe>Finalidade", PDV_INI_COD(finNFe, FinalidadeNFe), "0"),
    Ide::Codigo("indFinal", PDV_INI_COD(indFinal, ConsumidorFinal), "0"),
    Ide::Codigo("indPres", PDV_INI_COD(indPres, PresencaComprador), "0"),
    Ide::Codigo("indIntermed", PDV_INI_COD(indIntermed, IndIntermed)),
    Ide::Codigo("procEmi", PDV_INI_COD(procEmi, ProcessoEmissao), "0"),
    Ide::Texto("verProc", PDV_INI_REF(verProc), "VIRiNFe"),
    Ide::DataHoraFuso("dhCont", PDV_INI_REF(dhCont), PDV_INI_REF(dhContFuso)),
    Ide::Texto("xJust", PDV_INI_REF(xJust)),
};

using RefNF = CamposINI<TRefNF>;
// AAMM stays text, so a year and month such as "0905" keeps its leading zero. EscreverReferencias
// takes an item for this kind by its filled CNPJ.
const std::array kRefNF{
    RefNF::Inteiro("cUF", PDV_INI_REF(cUF)),     RefNF::Texto("AAMM", PDV_INI_REF(AAMM)),
    RefNF::Texto("CNPJ", PDV_INI_REF(CNPJ)),     RefNF::Inteiro("mod>Modelo", PDV_INI_REF(mod)).Escrita("Modelo"),
    RefNF::Inteiro("Serie", PDV_INI_REF(serie)), RefNF::Inteiro("nNF", PDV_INI_REF(nNF)),
};

using RefNFP = CamposINI<TRefNFP>;
// mod is text here but a number in kRefNF, so "04" keeps its zero. IE is the key that tells this
// kind from a plain NF when the section gives no Tipo.
const std::array kRefNFP{
    RefNFP::Inteiro("cUF", PDV_INI_REF(cUF)),
    RefNFP::Texto("AAMM", PDV_INI_REF(AAMM)),
    RefNFP::Texto("CNPJ>CPF>CNPJCPF", PDV_INI_REF(CNPJCPF)),
    RefNFP::Texto("IE", PDV_INI_REF(IE)),
    RefNFP::Texto("mod>Modelo", PDV_INI_REF(mod)).Escrita("Modelo"),
    RefNFP::Inteiro("Serie", PDV_INI_REF(serie)),
    RefNFP::Inteiro("nNF", PDV_INI_REF(nNF)),
};

using RefECF = CamposINI<TRefECF>;
// Two different fields identify this kind: LerReferencias infers it from nECF, while
// EscreverReferencias chooses it when nCOO is filled.
const std::array kRefECF{
    RefECF::Codigo("mod>ModECF", PDV_INI_COD(mod, ECFModRef)),
    RefECF::Texto("nECF", PDV_INI_REF(nECF)),
    RefECF::Texto("nCOO", PDV_INI_REF(nCOO)),
};

using Emit = CamposINI<TEmit>;
// Shares its section with kEndereco, so a key name must not be used in both tables. An issuer
// without CRT is read as "3", the normal tax regime.
const std::array kEmitente{
    Emit::Texto("CNPJ>CNPJCPF>CPF", PDV_INI_REF(CNPJCPF)).Escrita("CNPJCPF"),
    Emit::Texto("xNome>Razao", PDV_INI_REF(xNome)),
    Emit::Texto("xFant>Fantasia", PDV_INI_REF(xFant)),
    Emit::Texto("IE", PDV_INI_REF(IE)),
    Emit::Texto("IEST", PDV_INI_REF(IEST)),
    Emit::Texto("IM", PDV_INI_REF(IM)),
    Emit::Texto("CNAE", PDV_INI_REF(CNAE)),
    Emit::Codigo("CRT", PDV_INI_COD(CRT, CRT), "3"),
};

// The address keys of the issuer and of the recipient, after their own keys.
using Ender = CamposINI<TEnderecoNFe>;
// The country falls back to Brazil (1058, BRASIL), so a foreign address has to give both cPais and
// xPais.
const std::array kEndereco{
    Ender::Texto("xLgr>Logradouro", PDV_INI_REF(xLgr)),
    Ender::Texto("nro>Numero", PDV_INI_REF(nro)).SoNaoVazio(),
    Ender::Texto("xCpl>Complemento", PDV_INI_REF(xCpl)).SoNaoVazio(),
    Ender::Texto("xBairro>Bairro", PDV_INI_REF(xBairro)),
    Ender::Inteiro("cMun>CidadeCod", PDV_INI_REF(cMun)),
    Ender::Texto("xMun>Cidade", PDV_INI_REF(xMun)),
    Ender::Texto("UF", PDV_INI_REF(UF)),
    Ender::Inteiro("CEP", PDV_INI_REF(CEP)),
    Ender::Inteiro("cPais>PaisCod", PDV_INI_REF(cPais), "1058"),
    Ender::Texto("xPais>Pais", PDV_INI_REF(xPais), "BRASIL"),
    Ender::Texto("Fone", PDV_INI_REF(fone)),
};

using Avulsa = CamposINI<TAvulsa>;
// CNPJ decides for the whole group: when it is empty, Ler and GerarININFe skip the section,
// whatever the other fields hold.
const std::array kAvulsa{
    Avulsa::Texto("CNPJ", PDV_INI_REF(CNPJ)),    Avulsa::Texto("xOrgao", PDV_INI_REF(xOrgao)),
    Avulsa::Texto("matr", PDV_INI_REF(matr)),    Avulsa::Texto("xAgente", PDV_INI_REF(xAgente)),
    Avulsa::Texto("fone", PDV_INI_REF(fone)),    Avulsa::Texto("UF", PDV_INI_REF(UF)),
    Avulsa::Texto("nDAR", PDV_INI_REF(nDAR)),    Avulsa::Data("dEmi", PDV_INI_REF(dEmi)),
    Avulsa::Dinheiro("vDAR", PDV_INI_REF(vDAR)), Avulsa::Texto("repEmi", PDV_INI_REF(repEmi)),
    Avulsa::Data("dPag", PDV_INI_REF(dPag)),
};

using Dest = CamposINI<TDest>;
// The recipient's address goes in the same section through kEndereco, so the key names here must
// not clash with that table either.
const std::array kDestinatario{
    Dest::Texto("idEstrangeiro", PDV_INI_REF(idEstrangeiro)).Se([](const TDest& d) {
        return !d.idEstrangeiro.empty();
    }),
    Dest::Texto("CNPJ>CNPJCPF>CPF", PDV_INI_REF(CNPJCPF)).Escrita("CNPJCPF"),
    Dest::Texto("xNome>NomeRazao", PDV_INI_REF(xNome)),
    Dest::Codigo("indIEDest", PDV_INI_COD(indIEDest, IndIEDest), "1"),
    Dest::Texto("IE", PDV_INI_REF(IE)),
    Dest::Texto("ISUF", PDV_INI_REF(ISUF)),
    Dest::Texto("IM", PDV_INI_REF(IM)),
    Dest::Texto("Email", PDV_INI_REF(email)),
};

// Pick-up and delivery places: the writer writes fewer keys than it reads.
using Local = CamposINI<TLocalNFe>;
// Entries marked NaoEscrito are accepted from a text but left out by GerarININFe, so a name or CEP
// given for the place does not survive writing and reading again.
const std::array kLocal{
    Local::Texto("CNPJ>CPF>CNPJCPF", PDV_INI_REF(CNPJCPF)).Escrita("CNPJCPF"),
    Local::Texto("xNome", PDV_INI_REF(xNome)).NaoEscrito(),
    Local::Texto("xLgr", PDV_INI_REF(xLgr)),
    Local::Texto("nro", PDV_INI_REF(nro)),
    Local::Texto("xCpl", PDV_INI_REF(xCpl)),
    Local::Texto("xBairro", PDV_INI_REF(xBairro)),
    Local::Inteiro("cMun", PDV_INI_REF(cMun)),
    Local::Texto("xMun", PDV_INI_REF(xMun)),
    Local::Texto("UF", PDV_INI_REF(UF)),
    Local::Inteiro("CEP", PDV_INI_REF(CEP)).NaoEscrito(),
    Local::Inteiro("cPais>PaisCod", PDV_INI_REF(cPais), "1058").NaoEscrito(),
    Local::Texto("xPais>Pais", PDV_INI_REF(xPais), "BRASIL").NaoEscrito(),
    Local::Texto("Fone", PDV_INI_REF(fone)).NaoEscrito(),
    Local::Texto("Email", PDV_INI_REF(email)).NaoEscrito(),
    Local::Texto("IE", PDV_INI_REF(IE)).NaoEscrito(),
};

// Width of the NFref section numbers. Three digits number up to 999, which is also the bound of
// the loop in LerReferencias, so the two must change together.
constexpr int kDigitosLista = 3;

// Appends one item per numbered section, starting at 1, and stops at the first section with
// neither a Tipo nor a recognised key. Numbers must be consecutive: with sections 1, 2 and 4, the
// fourth is not read. Items already in the document stay.
void LerReferencias(const TextoININFe& ini, TNFe& nfe) {
    for (int n = 1; n <= 999; ++n) {
        const std::string secao = SecaoNumerada("NFref", n, kDigitosLista);
        // "FIM" stands for a missing Tipo and sends the section to the inference below, which
        // either replaces tipoRef or ends the list.
        const std::string tipo = ini.Ler(secao, "Tipo", "FIM");
        std::string tipoRef = UpperCase(ini.Ler(secao, "Tipo", "NFe"));
        if (tipo == "FIM" || tipo.empty()) {
            // The order of these tests matters: a producer's note has both IE and CNPJ, so IE must
            // be tried first, or it would be read as a plain NF.
            auto cheio = [&](std::string_view chave) { return !ini.Ler(secao, chave, "").empty(); };
            if (cheio("refNFe") || cheio("refNFeSig"))
                tipoRef = "NFE";
            else if (cheio("refCTe"))
                tipoRef = "CTE";
            else if (cheio("nECF"))
                tipoRef = "ECF";
            else if (cheio("IE"))
                tipoRef = "NFP";
            else if (cheio("CNPJ"))
                tipoRef = "NF";
            else
                break;
        }
        // Added only once the kind is known, so the section that ends the list leaves no empty
        // item behind.
        TNFrefCollectionItem& ref = nfe.ide.NFref.NovoItem();
        // A SAT reference is held in the same fields as an NF-e one, so the writer puts it out
        // again with Tipo NFe.
        if (tipoRef == "NFE" || tipoRef == "SAT") {
            ref.refNFe = ini.Ler(secao, "refNFe", "");
            ref.refNFeSig = ini.Ler(secao, "refNFeSig", "");
        } else if (tipoRef == "NF") {
            LerCampos<TRefNF>(ini, secao, kRefNF, ref.refNF);
        } else if (tipoRef == "NFP") {
            LerCampos<TRefNFP>(ini, secao, kRefNFP, ref.refNFP);
        } else if (tipoRef == "CTE") {
            ref.refCTe = ini.Ler(secao, "refCTe", "");
        } else if (tipoRef == "ECF") {
            LerCampos<TRefECF>(ini, secao, kRefECF, ref.refECF);
        }
    }
}

// TNFrefCollectionItem is written by its first filled identifying field, so the order of the tests
// is a precedence: an item with both refNFe and refNFeSig gives only refNFe. Tipo is written each
// time, which spares the reader the inference.
void EscreverReferencias(TextoININFe& ini, const TNFe& nfe) {
    ConfereContagemINI(static_cast<std::size_t>(nfe.ide.NFref.Count()), kDigitosLista, "NFref");
    int n = 0;
    for (const TNFrefCollectionItem& ref : nfe.ide.NFref) {
        const std::string secao = SecaoNumerada("NFRef", ++n, kDigitosLista);
        if (!Trim(ref.refNFe).empty()) {
            ini.Escrever(secao, "Tipo", "NFe");
            ini.Escrever(secao, "refNFe", ref.refNFe);
        } else if (!Trim(ref.refNFeSig).empty()) {
            ini.Escrever(secao, "Tipo", "NFe");
            ini.Escrever(secao, "refNFeSig", ref.refNFeSig);
        } else if (!Trim(ref.refNF.CNPJ).empty()) {
            ini.Escrever(secao, "Tipo", "NF");
            EscreverCampos<TRefNF>(ini, secao, kRefNF, ref.refNF);
        } else if (!Trim(ref.refNFP.CNPJCPF).empty()) {
            ini.Escrever(secao, "Tipo", "NFP");
            EscreverCampos<TRefNFP>(ini, secao, kRefNFP, ref.refNFP);
        } else if (!Trim(ref.refCTe).empty()) {
            ini.Escrever(secao, "Tipo", "CTe");
            ini.Escrever(secao, "refCTe", ref.refCTe);
        } else if (!Trim(ref.refECF.nCOO).empty()) {
            ini.Escrever(secao, "Tipo", "ECF");
            EscreverCampos<TRefECF>(ini, secao, kRefECF, ref.refECF);
        }
    }
}

// Needs the identification section read first, since cMunFG is only replaced while it is 0, and
// the address read before the two fallbacks that draw on it.
void LerEmitente(const TextoININFe& ini, TNFe& nfe) {
    const std::string secao = SecaoOuAlternativa(ini, "Emitente", "emit");
    LerCampos<TEmit>(ini, secao, kEmitente, nfe.emit);
    LerCampos<TEnderecoNFe>(ini, secao, kEndereco, nfe.emit.enderEmit);
    const std::int32_t codigoUF = UFToCodigoUF(nfe.emit.enderEmit.UF);
    // An explicit cUF in the issuer's section wins; otherwise the address decides, so UF "SP"
    // gives 35. A UF without a code comes back negative and is stored as 0.
    nfe.ide.cUF = ini.PrimeiroInteiro(secao, "cUF").value_or(codigoUF < 0 ? 0 : codigoUF);
    if (nfe.ide.cMunFG == 0)
        nfe.ide.cMunFG = ini.PrimeiroInteiro(secao, "cMunFG>CidadeCod").value_or(nfe.emit.enderEmit.cMun);
}

// Without a CNPJ or CPF the place is left as it was, the same condition under which GerarININFe
// omits the section.
void LerLocal(const TextoININFe& ini, std::string_view secao, TLocalNFe& local) {
    if (!ini.Ler(secao, "CNPJ>CPF>CNPJCPF", "").empty())
        LerCampos<TLocalNFe>(ini, secao, kLocal, local);
}

// Accepts section numbers of three digits or two; EscreverAutorizados writes two, so its own
// output is found by the second look-up. The first number without a document ends the list.
void LerAutorizados(const TextoININFe& ini, TNFe& nfe) {
    for (int n = 1; n <= 999; ++n) {
        // OnlyNumber strips punctuation, so "111.222.333-44" is stored as "11122233344". It also
        // turns the default "FIM" into an empty text, which is what the tests below rely on.
        std::string documento = OnlyNumber(ini.Ler(SecaoNumerada("autXML", n, 3), "CNPJ>CPF>CNPJCPF", "FIM"));
        if (documento.empty())
            documento = OnlyNumber(ini.Ler(SecaoNumerada("autXML", n, 2), "CNPJ>CPF>CNPJCPF", "FIM"));
        if (documento.empty())
            break;
        nfe.autXML.NovoItem().CNPJCPF = documento;
    }
}

void EscreverAutorizados(TextoININFe& ini, const TNFe& nfe) {
    // Two digits allow at most 99 entries, fewer than the 999 numbers the reader tries.
    ConfereContagemINI(static_cast<std::size_t>(nfe.autXML.Count()), 2, "autXML");
    int n = 0;
    for (const TautXMLCollectionItem& a : nfe.autXML)
        ini.Escrever(SecaoNumerada("autXML", ++n, 2), "CNPJCPF", a.CNPJCPF);
}

// The order is binding where sections depend on each other: LerEmitente completes nfe.ide, so it
// must follow the identification table, which would otherwise overwrite cMunFG.
void Ler(const TextoININFe& ini, TNFe& nfe, const ConfiguracaoININFe& conf) {
    // A missing version is taken from the configuration; one that is not a number becomes 0.
    nfe.infNFe.Versao = LerNumeroINI(ini.Ler("infNFe", "Versao", VersaoDFToStr(conf.VersaoDF))).value_or(0.0);

    const std::string ide = SecaoOuAlternativa(ini, "Identificacao", "ide");
    LerCampos<TIde>(ini, ide, kIdentificacao, nfe.ide);
    bool ok = false;
    // Read apart from the table so that a text without tpAmb or tpEmis follows the configured
    // environment and emission form.
    nfe.ide.tpAmb = StrToTipoAmbiente(ok, ini.Ler(ide, "tpAmb", TipoAmbienteToStr(conf.Ambiente)));
    nfe.ide.tpEmis = StrToTipoEmissao(ok, ini.Ler(ide, "tpEmis", std::to_string(conf.FormaEmissaoCodigo)));

    LerReferencias(ini, nfe);
    LerEmitente(ini, nfe);
    if (!ini.Ler("Avulsa", "CNPJ", "").empty())
        LerCampos<TAvulsa>(ini, "Avulsa", kAvulsa, nfe.avulsa);
    const std::string dest = SecaoOuAlternativa(ini, "Destinatario", "dest");
    LerCampos<TDest>(ini, dest, kDestinatario, nfe.dest);
    LerCampos<TEnderecoNFe>(ini, dest, kEndereco, nfe.dest.enderDest);
    LerLocal(ini, "Retirada", nfe.retirada);
    LerLocal(ini, "Entrega", nfe.entrega);
    LerAutorizados(ini, nfe);
    LerItensINI(ini, nfe);
    LerFechamentoINI(ini, nfe);
}

}  // namespace

// Throws when a list has more entries than its section numbers can hold, so callers run it before
// writing the first entry. A count equal to the limit passes.
void ConfereContagemINI(std::size_t quantos, int largura, std::string_view lista) {
    // Ten to the power of largura, less one: for width 3 it goes 1, 10, 100, 1000 and ends at 999;
    // for width 2 at 99.
    std::size_t maximo = 1;
    for (int i = 0; i < largura; ++i)
        maximo *= 10;
    --maximo;
    if (quantos > maximo)
        throw EVIRiDFeException("A lista " + std::string(lista) + " tem " + std::to_string(quantos) +
                                " entradas; o texto INI numera no máximo " + std::to_string(maximo) + ".");
}

// Tells INI text from a file name by its characters and returns the text in either case. What is
// read from a file is not put through the same test.
std::string TextoDoArgumentoINI(const std::string& argumento) {
    const auto tem = [&argumento](char c) { return argumento.find(c) != std::string::npos; };
    // All three characters are required, so "Numero=5" without a section header is treated as a
    // file name.
    if (tem('[') && tem(']') && tem('='))
        return argumento;
    // Angle brackets point to XML passed by mistake, and 255 characters or more is too long for a
    // name here; both are refused before the disk is touched.
    if (argumento.empty() || (tem('<') && tem('>')) || argumento.size() >= 255)
        throw EVIRiDFeException("String INI informada não é válida.");
    std::optional<std::string> conteudo;
    // A file that does not exist and one that cannot be read both leave conteudo empty and end in
    // the same exception.
    if (FileExists(argumento))
        conteudo = ReadFileText(argumento);
    if (!conteudo)
        throw EVIRiDFeException("Arquivo: " + argumento + " não encontrado.");
    return *conteudo;
}

// The argument is resolved and loaded before nfe is touched, so an invalid text or missing file
// leaves the document unchanged.
void LerININFe(TNFe& nfe, const std::string& argumento, const ConfiguracaoININFe& conf) {
    TextoININFe ini;
    ini.Carregar(TextoDoArgumentoINI(argumento));
    Ler(ini, nfe, conf);
}

// Counterpart of LerININFe. Optional groups are written only when their document number is filled,
// matching the tests the reader makes.
std::string GerarININFe(const TNFe& nfe, const ConfiguracaoININFe& conf) {
    // Checked before anything is written: a document must already have its valid access key in
    // infNFe.ID. The configured model only chooses the wording of the message.
    if (!ChaveAcessoValida(nfe.infNFe.ID))
        throw EVIRiNFeException(std::string(conf.ModeloDF == moNFCe ? "NFCe" : "NFe") +
                                " Inconsistente para gerar INI. Chave Inválida.");
    TextoININFe ini;
    ini.Escrever("infNFe", "ID", nfe.infNFe.ID);
    ini.Escrever("infNFe", "Versao", EscreverNumeroINI(nfe.infNFe.Versao));
    EscreverCampos<TIde>(ini, "Identificacao", kIdentificacao, nfe.ide);
    EscreverReferencias(ini, nfe);
    EscreverCampos<TEmit>(ini, "Emitente", kEmitente, nfe.emit);
    EscreverCampos<TEnderecoNFe>(ini, "Emitente", kEndereco, nfe.emit.enderEmit);
    if (!nfe.avulsa.CNPJ.empty())
        EscreverCampos<TAvulsa>(ini, "Avulsa", kAvulsa, nfe.avulsa);
    EscreverCampos<TDest>(ini, "Destinatario", kDestinatario, nfe.dest);
    EscreverCampos<TEnderecoNFe>(ini, "Destinatario", kEndereco, nfe.dest.enderDest);
    if (!nfe.retirada.CNPJCPF.empty())
        EscreverCampos<TLocalNFe>(ini, "Retirada", kLocal, nfe.retirada);
    if (!nfe.entrega.CNPJCPF.empty())
        EscreverCampos<TLocalNFe>(ini, "Entrega", kLocal, nfe.entrega);
    EscreverItensINI(ini, nfe);
    EscreverTotaisINI(ini, nfe);
    EscreverAutorizados(ini, nfe);
    EscreverFechamentoINI(ini, nfe);
    return ini.Texto();
}

}  // namespace pdv
