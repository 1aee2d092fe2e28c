/*
 * Runs the print operations of the receipt. A public operation picks the document through
 * DefinirNFe and goes on, by ImprimirVenda or ImprimirCancelamento, to ExecutarRelatorio, which
 * has a form compose the whole report in memory and then hands it to a printer, to the caller's
 * string or to a file. The picked document is kept in nfe_ as a plain pointer that the form reads
 * back through NFe(), so it must be set before the report is composed and stay alive until the
 * operation returns.
 */
#include "printouts/danfcefortes.h"

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "printouts/bandas.h"
#include "printouts/danfcefortesfr.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cmath>

namespace pdv {

// Seven points give 7 * 96 / 72 = 9.33, so 9 pixels. SetPixels rounds as well, so a round trip may
// shift the size: 10 pixels become 7.5, kept as 8 points, which read back as 11 pixels.
int TFonteRelatorio::Pixels() const { return static_cast<int>(std::lround(Tamanho * kPixelsPorPolegada / 72.0)); }
void TFonteRelatorio::SetPixels(int pixels) {
    Tamanho = static_cast<int>(std::lround(pixels * 72.0 / kPixelsPorPolegada));
}

const TNFe& TVIRiNFeDANFCeFortes::NFe() const {
    // A reference can't stand for "no document", so reading before a print operation has picked
    // one throws.
    if (!nfe_)
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    return *nfe_;
}

void TVIRiNFeDANFCeFortes::DefinirNFe(const TNFe* nfe) {
    if (nfe) {
        nfe_ = nfe;
        return;
    }
    // Without a document of its own the call falls back to the component's first one; the list is
    // expected to hold at least one.
    if (!VIRiNFe())
        throw EVIRiNFeException("Componente VIRiNFe não atribuído");
    nfe_ = &VIRiNFe()->NotasFiscais()[0].NFe();
}

void TVIRiNFeDANFCeFortes::ImprimirDANFE(const TNFe* nfe) {
    // A cancelled document gets the receipt of a cancelled document, as on
    // the receipt printer.
    if (DocumentoCancelado) {
        ImprimirDANFECancelado(nfe);
        return;
    }
    DefinirNFe(nfe);
    ImprimirVenda(false, fiNenhum, nullptr);
}

void TVIRiNFeDANFCeFortes::ImprimirDANFECancelado(const TNFe* nfe) {
    // Picked before the flag is touched, so a throw here leaves DocumentoCancelado as it was.
    DefinirNFe(nfe);
    // The form reads DocumentoCancelado while it composes. It is turned on for this run and put
    // back on both ways out, or the next sale printed would come out as cancelled.
    const bool cancelado = DocumentoCancelado;
    DocumentoCancelado = true;
    try {
        ImprimirCancelamento(true, fiNenhum, nullptr);
    } catch (...) {
        DocumentoCancelado = cancelado;
        throw;
    }
    DocumentoCancelado = cancelado;
}

void TVIRiNFeDANFCeFortes::ImprimirDANFEResumido(const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirVenda(true, fiNenhum, nullptr);
}

void TVIRiNFeDANFCeFortes::ImprimirDANFEPDF(const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirVenda(false, fiPDF, nullptr);
}

void TVIRiNFeDANFCeFortes::ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) {
    // With a string to fill, the bytes go there, no file is written and the recorded PDF name
    // stays empty.
    DefinirNFe(nfe);
    ImprimirVenda(false, fiPDF, &pdf);
}

void TVIRiNFeDANFCeFortes::ImprimirDANFEResumidoPDF(const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirVenda(true, fiPDF, nullptr);
}

void TVIRiNFeDANFCeFortes::ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirVenda(true, fiPDF, &pdf);
}

void TVIRiNFeDANFCeFortes::ImprimirEVENTO(const TNFe* nfe) { ImprimirDANFECancelado(nfe); }

void TVIRiNFeDANFCeFortes::ImprimirEVENTOPDF(const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirCancelamento(true, fiPDF, nullptr);
}

void TVIRiNFeDANFCeFortes::ImprimirEVENTOPDF(std::string& pdf, const TNFe* nfe) {
    DefinirNFe(nfe);
    ImprimirCancelamento(true, fiPDF, &pdf);
}

void TVIRiNFeDANFCeFortes::ImprimirVenda(bool resumido, TFiltro filtro, std::string* stream) {
    ExecutarRelatorio(false, resumido, filtro, stream);
}

void TVIRiNFeDANFCeFortes::ImprimirCancelamento(bool resumido, TFiltro filtro, std::string* stream) {
    ExecutarRelatorio(true, resumido, filtro, stream);
}

std::string TVIRiNFeDANFCeFortes::TituloTrabalho(bool cancelamento) const {
    if (!NomeDocumento().empty())
        return NomeDocumento();
    // The digits of the ID make the name. The "-cancelado" part keeps the PDF of a cancellation
    // from replacing the one of its sale; a NomeDocumento set by the caller is used for both as it
    // stands. The same text names the print job, and the ".xml" ending gives way to ".pdf" when a
    // file is written.
    return OnlyNumber(NFe().infNFe.ID) + (cancelamento ? "-cancelado" : "") + "-nfe.xml";
}

void TVIRiNFeDANFCeFortes::ExecutarRelatorio(bool cancelamento, bool resumido, TFiltro filtro, std::string* stream) {
    // The name of an earlier PDF never survives a run that writes none (the
    // e-mail of the sale would attach it).
    if (filtro != fiNenhum)
        SetArquivoPDF("");

    TVIRiNFeDANFCeFortesFr form(*this);
    // With ImprimeItens off, a full receipt is summarised too.
    form.Resumido = resumido || !ImprimeItens;

    TPaginaRelatorio pagina;
    // LarguraBobina is held in pixels; the page takes whole millimetres.
    pagina.LarguraMm = std::round(PixelsParaMm(LarguraBobina));
    pagina.AlturaMm = 400;
    pagina.MargemEsquerda = MargemEsquerda;
    pagina.MargemDireita = MargemDireita;
    pagina.MargemSuperior = MargemSuperior;
    pagina.MargemInferior = MargemInferior;
    pagina.AlturaIlimitada = FormularioContinuo;

    const TRelatorioBandas relatorio = cancelamento ? form.rlCancelamento(pagina) : form.rlVenda(pagina);
    const std::string titulo = TituloTrabalho(cancelamento);

    if (filtro == fiNenhum) {
        EnviarParaImpressora(relatorio, titulo);
        return;
    }
    if (filtro != fiPDF)
        return;  // no HTML output
    // The PDF is complete in memory before a destination is touched, so a failure while drawing
    // leaves the caller's string and an earlier file as they were.
    const std::string pdf = relatorio.GerarPDF(titulo);
    if (stream) {
        *stream = pdf;
        return;
    }

    const std::string arquivo = IncludeTrailingPathDelimiter(PathPDF()) + ChangeFileExt(titulo, ".pdf");
    if (Trim(arquivo).empty())
        throw EVIRiNFeException("Erro ao gerar PDF. Arquivo não informado");
    const std::string pasta = ExtractFilePath(arquivo);
    if (!pasta.empty() && !ForceDirectories(pasta))
        throw EVIRiNFeException(FalhaDeArquivo("criar a pasta do PDF", pasta, MotivoFalhaSistema(errno)));
    // Written aside and moved into place: a reader never sees half a file.
    // Made again from its document when a power cut takes it: not forced.
    if (!WriteFileAtomic(arquivo, pdf, 0644, false))
        throw EVIRiNFeException(
            FalhaDeArquivo(cancelamento ? "gravar o PDF do cancelamento" : "gravar o PDF do DANFC-e", arquivo,
                           MotivoFalhaSistema(errno)));
    // Recorded after the write has succeeded: a failed run leaves the name empty, as cleared at
    // the start.
    SetArquivoPDF(arquivo);
}

void TVIRiNFeDANFCeFortes::EnviarParaImpressora(const TRelatorioBandas& relatorio, const std::string& titulo) {
    // The dialogs below are widgets. The cast gives null with no application at all and also with
    // one that has no widget support.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EVIRiNFeException("Impressão de página sem aplicação gráfica ativa");
    QPrinter impressora(QPrinter::HighResolution);
    if (!Impressora.empty()) {
        const QString fila = QString::fromStdString(Impressora);
        // The queue is looked up by name first, so that a wrong name is told apart from a queue
        // that exists but can't be used.
        if (!QPrinterInfo::availablePrinterNames().contains(fila))
            throw EVIRiNFeException("Impressora \"" + Impressora +
                                    "\" não encontrada: fila inexistente ou servidor de impressão indisponível");
        impressora.setPrinterName(fila);
        // With an output format other than the native one, Qt would write a PDF file in place of
        // feeding the queue.
        if (!impressora.isValid() || impressora.outputFormat() != QPrinter::NativeFormat)
            throw EVIRiNFeException("Impressora \"" + Impressora + "\" indisponível");
    }
    impressora.setDocName(QString::fromStdString(titulo));
    // Zero leaves the copy count of the printer's own settings.
    if (NumCopias() > 0)
        impressora.setCopyCount(NumCopias());
    impressora.setFullPage(true);
    // The printer's margins are zero because the report carries its own from TPaginaRelatorio; the
    // sheet takes the report's width and the height it worked out.
    impressora.setPageLayout(
        QPageLayout(QPageSize(QSizeF(relatorio.Pagina().LarguraMm, relatorio.AlturaPaginaMm()), QPageSize::Millimeter),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    if (MostraPreview) {
        // The preview may ask for the pages several times. Holding the report by reference works
        // because exec() returns after the dialog is closed, while the report still lives in
        // ExecutarRelatorio. Printing from the preview goes through the same signal, hence the
        // return without painting again.
        QPrintPreviewDialog previa(&impressora);
        QObject::connect(&previa, &QPrintPreviewDialog::paintRequested,
                         [&relatorio](QPrinter* p) { relatorio.Pintar(*p); });
        previa.exec();
        return;
    }
    // With no queue configured the user picks one. Cancelling ends the run without an exception,
    // so the caller sees no difference from a printed receipt.
    if (Impressora.empty()) {
        QPrintDialog dialogo(&impressora);
        if (dialogo.exec() != QDialog::Accepted)
            return;
    }
    relatorio.Pintar(impressora);
}

}  // namespace pdv
