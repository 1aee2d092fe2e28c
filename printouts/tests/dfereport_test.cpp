/*
 * Checks how a TVIRiDFeReport settles where its PDF goes and how it turns quantities, unit values
 * and rates into text. Each test builds its own report, so no setting passes between tests, but
 * within a test the calls build on one another: a name or a number of decimals set early still
 * holds in later expectations. Folder and document name are linked, since setting either one can
 * change the other.
 */
#include "printouts/dfereport.h"

#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pdv {
namespace {

TEST(DFeReportPathPDF, AFileNameSetsTheFolderAndTheDocumentName) {
    TVIRiDFeReport r;
    r.SetPathPDF("/tmp/out/nota.pdf");
    EXPECT_EQ(r.PathPDF(), "/tmp/out/");
    EXPECT_EQ(r.NomeDocumento(), "nota.pdf");

    // No file name ends this path, so all of it becomes the folder, trimmed and closed with a
    // slash, and the name from the first call stays.
    r.SetPathPDF("  /tmp/outra  ");
    EXPECT_EQ(r.PathPDF(), "/tmp/outra/");
    EXPECT_EQ(r.NomeDocumento(), "nota.pdf");
}

TEST(DFeReportPathPDF, DocumentNameRules) {
    TVIRiDFeReport r;
    r.SetNomeDocumento("nota");
    EXPECT_EQ(r.NomeDocumento(), "nota.pdf");
    r.SetNomeDocumento("recibo.txt");
    EXPECT_EQ(r.NomeDocumento(), "recibo.txt");
    r.SetNomeDocumento("   ");
    EXPECT_EQ(r.NomeDocumento(), "recibo.txt");  // an empty name leaves it unchanged
    r.SetNomeDocumento("/srv/pdfs/danfe");
    EXPECT_EQ(r.NomeDocumento(), "danfe.pdf");
    EXPECT_EQ(r.PathPDF(), "/srv/pdfs/");
}

TEST(DFeReportPathPDF, DefaultsToTheUsersConfigurationFolder) {
    const testing::TempFolder pasta("printouts");
    const char* anterior = std::getenv("XDG_CONFIG_HOME");
    // Copied at once: the setenv below may invalidate the pointer getenv returned.
    const std::string salvo = anterior ? anterior : "";
    setenv("XDG_CONFIG_HOME", pasta.Path().c_str(), 1);
    TVIRiDFeReport r;
    const std::string esperado = pasta.Path() + "pdv/pdf/";
    EXPECT_EQ(r.PathPDF(), esperado);
    // A variable that was not set goes back to unset, not to empty.
    if (anterior)
        setenv("XDG_CONFIG_HOME", salvo.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(DFeReportSettings, CopiesAndDecimalClamps) {
    TVIRiDFeReport r;
    EXPECT_EQ(r.NumCopias(), 1);
    r.SetNumCopias(-1);
    EXPECT_EQ(r.NumCopias(), 1);
    r.SetNumCopias(0);
    EXPECT_EQ(r.NumCopias(), 0);

    struct Caso {
        void (TCasasDecimais::*definir)(int);
        int (TCasasDecimais::*ler)() const;
        int valor, esperado;
    } casos[] = {
        {&TCasasDecimais::SetqCom, &TCasasDecimais::qCom, 7, 4},
        {&TCasasDecimais::SetqCom, &TCasasDecimais::qCom, 3, 3},
        {&TCasasDecimais::SetvUnCom, &TCasasDecimais::vUnCom, 12, 10},
        {&TCasasDecimais::SetvUnCom, &TCasasDecimais::vUnCom, 10, 10},
        {&TCasasDecimais::SetAliquota, &TCasasDecimais::Aliquota, -3, 0},
        {&TCasasDecimais::SetAliquota, &TCasasDecimais::Aliquota, 0, 0},
    };
    for (const Caso& c : casos) {
        // A fresh object for each row, so each limit is met from the defaults: 7 becomes 4 for
        // qCom, 12 becomes 10 for vUnCom, -3 becomes 0 for Aliquota.
        TCasasDecimais casas;
        (casas.*c.definir)(c.valor);
        EXPECT_EQ((casas.*c.ler)(), c.esperado) << c.valor;
    }
}

TEST(DFeReportFormats, QuantitiesUnitValuesAndRates) {
    TVIRiDFeReport r;
    EXPECT_EQ(r.FormatarQuantidade(3, false), "3");
    EXPECT_EQ(r.FormatarQuantidade(3, true), "3,00");
    EXPECT_EQ(r.FormatarQuantidade(1.5, false), "1,50");
    EXPECT_EQ(r.FormatarQuantidade(1234.5), "1.234,50");
    r.CasasDecimais.SetqCom(0);
    EXPECT_EQ(r.FormatarQuantidade(2.4), "2");
    r.CasasDecimais.SetvUnCom(4);
    EXPECT_EQ(r.FormatarValorUnitario(1234567.12345), "1.234.567,1235");
    EXPECT_EQ(r.FormatarAliquota(18), "18,00");
    EXPECT_EQ(r.FormatarValorUnitario(-0.5), "-0,5000");

    // Masks replace the decimals set above: qCom is still 0, yet 1.5 prints as 1,500. A 0 in the
    // mask shows its digit even when it is zero, a # only when needed: 1234.5 gives 1234,50 and
    // 1234.567 gives 1234,567.
    r.CasasDecimais.Formato = tdetMascara;
    r.CasasDecimais.MaskqCom = ",0.000";
    r.CasasDecimais.MaskvUnCom = "0.00##";
    r.CasasDecimais.MaskAliquota = ",0.0";
    EXPECT_EQ(r.FormatarQuantidade(1.5), "1,500");
    EXPECT_EQ(r.FormatarValorUnitario(1234.5), "1234,50");
    EXPECT_EQ(r.FormatarValorUnitario(1234.567), "1234,567");
    EXPECT_EQ(r.FormatarAliquota(7.26), "7,3");
}

// The closing tag is derived from the opening one; an empty word marks nothing.
TEST(DFeReportFormats, MarkingAWord) {
    EXPECT_EQ(TVIRiDFeReport::MarcarTexto("valor total e total", "total", "<b>"), "valor <b>total</b> e <b>total</b>");
    EXPECT_EQ(TVIRiDFeReport::MarcarTexto("sem nada", "", "<b>"), "sem nada");
}

}  // namespace
}  // namespace pdv
