// The document set's INI operations: a document read from the text is
// generated, signed and validated like any other; the set writes the text
// of its first document.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/issuing/tests/issuing_teste.h"

namespace pdv::testes {
namespace {

// Two separate components are used so that the second one knows the document only through the
// text.
TEST(NotasFiscaisINI, DocumentoLidoDoTextoEGeradoAssinadoEValidado) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& original = comp.NovaNota();
    // The XML has to be generated before the text is asked for, because writing the INI of a
    // document that has no key raises an error.
    original.GerarXML();
    const std::string xmlOriginal = original.XMLOriginal();
    const std::string texto = comp.nfe.NotasFiscais().GerarTextoINI();
    EXPECT_EQ(texto, original.GerarTextoINI());
    GravarArtefato("documento-nfce.ini", texto);

    ComponenteEmissao outro;
    outro.nfe.Configuracoes().Arquivos().Salvar = false;
    TNotasFiscais& notas = outro.nfe.NotasFiscais();
    // The result and the count are asserted rather than expected, since notas[0] below needs a
    // document in the set.
    ASSERT_TRUE(notas.CarregarTextoINI(texto));
    ASSERT_EQ(notas.Count(), 1);
    NotaFiscal& lida = notas[0];
    EXPECT_EQ(lida.XMLOriginal(), xmlOriginal);  // generated again on reading
    lida.Assinar();
    EXPECT_TRUE(XmlsecVerifica(lida.XMLAssinado()));
    EXPECT_NO_THROW(lida.Validar());
    EXPECT_TRUE(teste::ErrosSchemaNFe(lida.XMLAssinado()).empty());
}

// An empty set yields an empty string, not the key error that a document without a key raises.
TEST(NotasFiscaisINI, ConjuntoVazioDaTextoVazio) {
    ComponenteEmissao comp;
    EXPECT_EQ(comp.nfe.NotasFiscais().GerarTextoINI(), "");
}

TEST(NotasFiscaisINI, DocumentoSemChaveNaoDaTexto) {
    ComponenteEmissao nfce;
    nfce.NovaNota();
    // The error starts with the name of the model: NFCe for the default component here, NFe for
    // the one built with moNFe below. The first call goes through the set and the second through
    // the document itself.
    EXPECT_EQ(MensagemDe([&] { nfce.nfe.NotasFiscais().GerarTextoINI(); }),
              "NFCe Inconsistente para gerar INI. Chave Inválida.");
    ComponenteEmissao nfe(moNFe);
    nfe.NovaNota();
    try {
        nfe.nfe.NotasFiscais()[0].GerarTextoINI();
        // Reached only if no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const EVIRiNFeException& e) {
        EXPECT_STREQ(e.what(), "NFe Inconsistente para gerar INI. Chave Inválida.");
    }
}

TEST(NotasFiscaisINI, FalhaDeLeituraDeixaODocumentoComOQueFoiLido) {
    ComponenteEmissao comp;
    TNotasFiscais& notas = comp.nfe.NotasFiscais();
    // natOp comes before the date that fails, so it has already been stored when the exception
    // leaves the reader.
    EXPECT_THROW(notas.CarregarTextoINI("[Identificacao]\nnatOp=VENDA\ndhEmi=2024-01-31"), EVIRiDFeException);
    ASSERT_EQ(notas.Count(), 1);
    EXPECT_EQ(notas[0].NFe().ide.natOp, "VENDA");
    EXPECT_EQ(notas[0].XMLOriginal(), "");
    // A failed read still leaves a document in the set, so this second failure takes the count
    // from 1 to 2.
    EXPECT_EQ(MensagemDe([&] { notas.CarregarTextoINI(comp.pasta.Path() + "nada.ini"); }),
              "Arquivo: " + comp.pasta.Path() + "nada.ini não encontrado.");
    EXPECT_EQ(notas.Count(), 2);
}

TEST(NotasFiscaisINI, PadroesDaConfiguracaoDoComponente) {
    ComponenteEmissao comp;
    comp.nfe.Configuracoes().WebServices().Ambiente = taProducao;
    comp.nfe.Configuracoes().Geral().FormaEmissao = teOffLine;
    TNotasFiscais& notas = comp.nfe.NotasFiscais();
    // The text gives only the number, so environment and emission form must come from the
    // configuration set above.
    ASSERT_TRUE(notas.CarregarTextoINI("[Identificacao]\nnNF=5"));
    EXPECT_EQ(notas[0].NFe().ide.tpAmb, taProducao);
    EXPECT_EQ(notas[0].NFe().ide.tpEmis, teOffLine);
    EXPECT_EQ(notas[0].NFe().ide.nNF, 5);
}

}  // namespace
}  // namespace pdv::testes
