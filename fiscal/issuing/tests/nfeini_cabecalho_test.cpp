// The header sections of the NF-e INI text: aliases and their precedence,
// sections with two names, referenced documents, authorised parties, dates
// and the issuer's state.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "nfeiniteste.h"
#include "nfeteste.h"
#include "platform/timezone.h"

namespace pdv::teste {
namespace {

// An alias that is present wins even with an empty value: natOp= hides NaturezaOperacao=VENDA and
// gives "". The next alias counts only when the earlier key is missing altogether.
TEST(CabecalhoINI, AliasPresenteMesmoVazioVenceOSeguinte) {
    EXPECT_EQ(LeINI("[Identificacao]\nnatOp=\nNaturezaOperacao=VENDA").ide.natOp, "");
    EXPECT_EQ(LeINI("[Identificacao]\nNaturezaOperacao=VENDA").ide.natOp, "VENDA");
    // Integers take the first key holding an integer.
    EXPECT_EQ(LeINI("[Identificacao]\nmod=\nModelo=55").ide.mod, 55);
    // Only nNF is given here, so the values below are what a reading yields for missing keys. The
    // issuer's CRT and country and the recipient's indIEDest are filled in although neither
    // section exists in the text.
    TNFe semChaves = LeINI("[Identificacao]\nnNF=12");
    EXPECT_EQ(semChaves.ide.mod, 65);
    EXPECT_EQ(semChaves.ide.serie, 1);
    EXPECT_EQ(semChaves.ide.verProc, "VIRiNFe");
    EXPECT_EQ(semChaves.ide.tpNF, tnSaida);
    EXPECT_EQ(semChaves.emit.CRT, crtRegimeNormal);
    EXPECT_EQ(semChaves.dest.indIEDest, inContribuinte);
    EXPECT_EQ(semChaves.emit.enderEmit.cPais, 1058);
    EXPECT_EQ(semChaves.emit.enderEmit.xPais, "BRASIL");
    EXPECT_DOUBLE_EQ(semChaves.infNFe.Versao, 4.0);
}

TEST(CabecalhoINI, AmbienteEFormaDeEmissaoPadraoVemDaConfiguracao) {
    TNFe nfe = LeINI("[Identificacao]\nnNF=1");
    EXPECT_EQ(nfe.ide.tpAmb, taHomologacao);
    EXPECT_EQ(nfe.ide.tpEmis, teNormal);
    ConfiguracaoININFe conf = ConfINI();
    conf.Ambiente = taProducao;
    // The configuration carries the emission form as a number: 9 comes out as teOffLine, the same
    // as TPEMIS=9 in a text.
    conf.FormaEmissaoCodigo = 9;
    conf.VersaoDF = ve310;
    // A fresh model for each reading, because LerININFe fills the object it is given and can leave
    // earlier values in place.
    TNFe outra;
    LerININFe(outra, "[Identificacao]\nnNF=1", conf);
    EXPECT_EQ(outra.ide.tpAmb, taProducao);
    EXPECT_EQ(outra.ide.tpEmis, teOffLine);
    EXPECT_DOUBLE_EQ(outra.infNFe.Versao, 3.1);
    TNFe escrita;
    // A version in the text beats the configured one: 4,00, with a decimal comma, replaces the 3.1
    // that ve310 gave above.
    LerININFe(escrita, "[infNFe]\nVersao=4,00\n[Identificacao]\ntpAmb=1\nTPEMIS=9", conf);
    EXPECT_EQ(escrita.ide.tpAmb, taProducao);
    EXPECT_EQ(escrita.ide.tpEmis, teOffLine);
    EXPECT_DOUBLE_EQ(escrita.infNFe.Versao, 4.0);
}

TEST(CabecalhoINI, SecaoDeDoisNomes) {
    EXPECT_EQ(LeINI("[ide]\nnatOp=CURTA").ide.natOp, "CURTA");
    // A section holding only a comment line has no keys, so the short name is used. In the next
    // case the long section has a key and wins.
    EXPECT_EQ(LeINI("[Identificacao]\n; natOp=COMENTARIO\n[ide]\nnatOp=CURTA").ide.natOp, "CURTA");
    EXPECT_EQ(LeINI("[Identificacao]\nnatOp=LONGA\n[ide]\nnatOp=CURTA").ide.natOp, "LONGA");
    // Section and key names match in any letter case. teOffLine differs from the configured
    // teNormal, so the value must have come from the text.
    EXPECT_EQ(LeINI("[IDENTIFICACAO]\nTPEMIS=9\nNATOP=X").ide.tpEmis, teOffLine);
    EXPECT_EQ(LeINI("[emit]\nRazao=LOJA").emit.xNome, "LOJA");
    EXPECT_EQ(LeINI("[dest]\nNomeRazao=CLIENTE\nCPF=123").dest.CNPJCPF, "123");
}

// Tipo decides the kind when it is given; otherwise the keys do. CNPJ with IE makes a refNFP, CNPJ
// without IE a refNF, and refCTe or the ECF keys their own kinds.
TEST(CabecalhoINI, ReferenciasPorTipoOuPelasChavesPresentes) {
    TNFe nfe = LeINI(
        "[NFref001]\nTipo=nfe\nrefNFe=35240311222333000181650010000001001123456787\n"
        "[NFref002]\nIE=123\nCNPJ=11222333000181\nModelo=04\nSerie=2\nnNF=9\n"
        "[NFref003]\nCNPJ=11222333000181\nModelo=1\nAAMM=2401\ncUF=35\n"
        "[NFref004]\nrefCTe=35240311222333000181570010000001001123456780\n"
        "[NFref005]\nTipo=XYZ\nrefNFe=ignorada\n"
        "[NFref006]\nnECF=001\nnCOO=123456\nModECF=2D\n");
    // The unknown Tipo=XYZ in the fifth section still adds an item, so the list goes on and the
    // sixth section is read.
    ASSERT_EQ(nfe.ide.NFref.Count(), 6);
    EXPECT_EQ(nfe.ide.NFref[0].refNFe, "35240311222333000181650010000001001123456787");
    EXPECT_EQ(nfe.ide.NFref[1].refNFP.CNPJCPF, "11222333000181");
    EXPECT_EQ(nfe.ide.NFref[1].refNFP.IE, "123");
    // The model in refNFP is text and keeps its leading zero, while the one in refNF is an
    // integer.
    EXPECT_EQ(nfe.ide.NFref[1].refNFP.mod, "04");
    EXPECT_EQ(nfe.ide.NFref[1].refNFP.nNF, 9);
    EXPECT_EQ(nfe.ide.NFref[2].refNF.CNPJ, "11222333000181");
    EXPECT_EQ(nfe.ide.NFref[2].refNF.mod, 1);
    EXPECT_EQ(nfe.ide.NFref[2].refNF.cUF, 35);
    EXPECT_EQ(nfe.ide.NFref[3].refCTe, "35240311222333000181570010000001001123456780");
    EXPECT_TRUE(nfe.ide.NFref[4].refNFe.empty());  // an unknown type leaves an empty reference
    EXPECT_EQ(nfe.ide.NFref[5].refECF.mod, ECFModRef2D);
    EXPECT_EQ(nfe.ide.NFref[5].refECF.nCOO, "123456");

    // Numbering must have no gaps: 002 is missing, so 003 is not reached.
    EXPECT_EQ(LeINI("[NFref001]\nrefNFe=1\n[NFref003]\nrefNFe=3").ide.NFref.Count(), 1);
    // An empty Tipo with only nNF adds no item, unlike an unknown Tipo, which adds an empty one.
    EXPECT_EQ(LeINI("[NFref001]\nTipo=\nnNF=1").ide.NFref.Count(), 0);
}

TEST(CabecalhoINI, ReferenciasEscritasPeloPrimeiroCasoQueSeAplica) {
    ModoFusoPCN fuso;
    TNFe nfe = NFCeBase();
    nfe.ide.NFref.NovoItem().refNFeSig = "35240311222333000181650010000001011123456785";
    nfe.ide.NFref.NovoItem();  // nothing to write: ends the list for a reader
    nfe.ide.NFref.NovoItem().refECF.nCOO = "123";
    const std::string texto = GeraINI(nfe);
    // The writer spells the section NFRef and the texts above use NFref; both are read, since case
    // does not matter. A reference held in refNFeSig also goes out as Tipo=NFe, under its own key.
    EXPECT_NE(texto.find("[NFRef001]\nTipo=NFe\nrefNFeSig=35240311222333000181650010000001011123456785\n"),
              std::string::npos);
    // The empty item writes no section but still uses up its number, so the ECF reference becomes
    // 003 and not 002.
    EXPECT_EQ(texto.find("[NFRef002]"), std::string::npos);
    EXPECT_NE(texto.find("[NFRef003]\nTipo=ECF\nmod=\nnECF=\nnCOO=123\n"), std::string::npos);
    // Reading back stops at the missing 002, so one of the three items returns.
    EXPECT_EQ(LeINI(texto).ide.NFref.Count(), 1);
}

TEST(CabecalhoINI, AutorizadosEmTresOuDoisDigitos) {
    // Each number may be written with two or three digits, even mixed in one text. Punctuation is
    // dropped from the document: 123.456.789-09 becomes 12345678909.
    TNFe nfe = LeINI("[autXML01]\nCPF=123.456.789-09\n[autXML002]\nCNPJCPF=11.222.333/0001-81");
    ASSERT_EQ(nfe.autXML.Count(), 2);
    EXPECT_EQ(nfe.autXML[0].CNPJCPF, "12345678909");
    EXPECT_EQ(nfe.autXML[1].CNPJCPF, "11222333000181");
    // ABC holds no digits, so no document is left and no item is added. Below, the empty CNPJ
    // hides the filled CPF with the same result.
    EXPECT_EQ(LeINI("[autXML001]\nCNPJ=ABC").autXML.Count(), 0);
    EXPECT_EQ(LeINI("[autXML001]\nCNPJ=\nCPF=12345678909").autXML.Count(), 0);
}

TEST(CabecalhoINI, DataHoraDeEmissao) {
    EXPECT_EQ(LeINI("[Identificacao]\ndhEmi=31/01/2024 13:45:10").ide.dEmi, *DateTime::Encode(2024, 1, 31, 13, 45, 10));
    EXPECT_EQ(LeINI("[Identificacao]\nEmissao=31/01/2024").ide.dEmi, *DateTime::Encode(2024, 1, 31));
    // Three ways to get a zero date without an error: the value 0, an empty dhEmi that hides a
    // filled Emissao, and no key at all.
    for (const char* texto :
         {"[Identificacao]\ndhEmi=0", "[Identificacao]\ndhEmi=\nEmissao=31/01/2024", "[Identificacao]\nnNF=1"}) {
        EXPECT_TRUE(LeINI(texto).ide.dEmi.IsZero()) << texto;
    }
    // The date fails the reading; what came before it stays in the model.
    TNFe nfe;
    // Year-first dates are refused, not read as zero. LerININFe is called directly because LeINI
    // returns its model, and a throw would leave nothing to inspect.
    EXPECT_THROW(LerININFe(nfe, "[Identificacao]\nnatOp=VENDA\ndhEmi=2024-01-31\n[Produto001]\ncProd=1", ConfINI()),
                 EVIRiDFeException);
    EXPECT_EQ(nfe.ide.natOp, "VENDA");
    EXPECT_EQ(nfe.det.Count(), 0);
}

TEST(CabecalhoINI, AvulsaLidaPeloCNPJComDecimaisEmQualquerForma) {
    // Raw money counts ten-thousandths: 1234.56 is 12345600. With a decimal comma the dot only
    // groups thousands; without one it is the decimal point.
    EXPECT_EQ(LeINI("[Avulsa]\nCNPJ=1\nvDAR=1.234,56").avulsa.vDAR, Money::FromRaw(12345600));
    EXPECT_EQ(LeINI("[Avulsa]\nCNPJ=1\nvDAR=1234.56").avulsa.vDAR, Money::FromRaw(12345600));
    // Text that is not a number gives zero here, while a malformed date throws.
    EXPECT_EQ(LeINI("[Avulsa]\nCNPJ=1\nvDAR=abc").avulsa.vDAR, Money());
    // Without a CNPJ the whole section is passed over, so xOrgao stays empty.
    EXPECT_EQ(LeINI("[Avulsa]\nCNPJ=\nxOrgao=SEFAZ").avulsa.xOrgao, "");
    EXPECT_EQ(LeINI("[Avulsa]\nCNPJ=1\ndEmi=05/03/2024").avulsa.dEmi, *DateTime::Encode(2024, 3, 5));
}

TEST(CabecalhoINI, EstadoEMunicipioDoEmitente) {
    // The state code is derived from the issuer's UF, SP giving 35. The value must be in capitals,
    // unlike key names; an unmatched one gives 0.
    EXPECT_EQ(LeINI("[Emitente]\nUF=SP").ide.cUF, 35);
    EXPECT_EQ(LeINI("[Emitente]\nUF=sp").ide.cUF, 0);
    EXPECT_EQ(LeINI("[Emitente]\nUF=XX").ide.cUF, 0);
    EXPECT_EQ(LeINI("[Emitente]\nUF=SP\ncUF=41").ide.cUF, 41);
    // The issuer's state replaces a cUF given in the identification: 41 becomes 35.
    EXPECT_EQ(LeINI("[Identificacao]\ncUF=41\n[Emitente]\nUF=SP").ide.cUF, 35);
    EXPECT_EQ(LeINI("[Emitente]\nCidadeCod=3550308").ide.cMunFG, 3550308);
    EXPECT_EQ(LeINI("[Emitente]\ncMun=3550308").ide.cMunFG, 3550308);
    // As for other integers, a key without a number is skipped: x is passed over and CidadeCod
    // comes before cMun.
    EXPECT_EQ(LeINI("[Emitente]\ncMunFG=x\nCidadeCod=3304557\ncMun=3550308").ide.cMunFG, 3304557);
    // The reverse of cUF: a municipality already given in the identification is kept, and the
    // issuer's is used only to fill a missing one.
    EXPECT_EQ(LeINI("[Identificacao]\ncMunFG=4106902\n[Emitente]\nCidadeCod=3550308").ide.cMunFG, 4106902);
}

TEST(CabecalhoINI, NumeroEComplementoSoQuandoInformados) {
    TNFe nfe;
    nfe.emit.enderEmit.nro = "ANTES";
    nfe.dest.enderDest.xCpl = "ANTES";
    // With both keys empty the field is not touched. The model is filled beforehand to tell "left
    // alone" from "set to empty".
    LerININFe(nfe, "[Emitente]\nnro=\nNumero=\n[Destinatario]\nComplemento=", ConfINI());
    EXPECT_EQ(nfe.emit.enderEmit.nro, "ANTES");
    EXPECT_EQ(nfe.dest.enderDest.xCpl, "ANTES");
    EXPECT_EQ(LeINI("[Emitente]\nNumero=12").emit.enderEmit.nro, "12");
    // With a value in either key the precedence holds: nro, present and empty, wins.
    EXPECT_EQ(LeINI("[Emitente]\nnro=\nNumero=12").emit.enderEmit.nro, "");
}

TEST(CabecalhoINI, SecoesOpcionaisSoComDocumento) {
    ModoFusoPCN fuso;
    TNFe nfe = NFCeBase();
    std::string texto = GeraINI(nfe);
    // The entries without a closing bracket match a section of any number. idEstrangeiro is a key,
    // left out of the recipient's section while it is empty.
    for (const char* secao : {"[Avulsa]", "[Retirada]", "[Entrega]", "idEstrangeiro", "[NFRef", "[autXML"}) {
        EXPECT_EQ(texto.find(secao), std::string::npos) << secao;
    }
    // The document alone switches the delivery section on, and its other fields then go out even
    // when empty.
    nfe.entrega.CNPJCPF = "12345678909";
    nfe.entrega.xNome = "NAO ESCRITO";
    nfe.dest.idEstrangeiro = "AB123";
    nfe.autXML.NovoItem().CNPJCPF = "11222333000181";
    texto = GeraINI(nfe);
    // The closing "[" shows that UF is the last key before another section, so the name set above
    // is not written there.
    EXPECT_NE(texto.find("[Entrega]\nCNPJCPF=12345678909\nxLgr=\nnro=\nxCpl=\nxBairro=\ncMun=0\nxMun=\nUF=\n["),
              std::string::npos);
    EXPECT_NE(texto.find("[Destinatario]\nidEstrangeiro=AB123\nCNPJCPF=\n"), std::string::npos);
    EXPECT_NE(texto.find("[Transportador]"), std::string::npos);
    // Fixes the order of the written sections: transport, authorised parties, payments. The number
    // is written with two digits, a form the reader accepts.
    EXPECT_LT(texto.find("[Transportador]"), texto.find("[autXML01]\nCNPJCPF=11222333000181\n"));
    EXPECT_LT(texto.find("[autXML01]"), texto.find("[pag001]"));
}

}  // namespace
}  // namespace pdv::teste
