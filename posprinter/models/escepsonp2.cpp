/*
 * Sets up a printer driven in ESC/P by filling the command table and the list of unsupported tags;
 * all behaviour comes from the base class. Condensed print serves as the normal font here, and
 * that choice runs through several entries of the table.
 */
#include "posprinter/models/escepsonp2.h"

#include "posprinter/models/comandobytes.h"

namespace pdv {

TVIRiEscEpsonP2::TVIRiEscEpsonP2(TVIRiPosPrinter* aPosPrinter) : TVIRiPosPrinterClass(aPosPrinter) {
    Nome = "EscEpsonP2";
    // The reset ends with 0x0F, which turns condensed on, so the printer starts in the same state
    // that FonteNormal selects.
    Cmd.Zera = Bytes({0x1B, 0x40, 0x0F});
    Cmd.PuloDeLinha = Bytes({0x0A});
    Cmd.EspacoEntreLinhasPadrao = Bytes({0x1B, 0x32});
    Cmd.DefineEspacoEntreLinhas = Bytes({0x1B, 0x30});
    Cmd.LigaNegrito = Bytes({0x1B, 0x47});
    Cmd.DesligaNegrito = Bytes({0x1B, 0x48});
    Cmd.LigaExpandido = Bytes({0x1B, 0x57, 0x31});
    Cmd.DesligaExpandido = Bytes({0x1B, 0x57, 0x30});
    Cmd.LigaSublinhado = Bytes({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = Bytes({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = Bytes({0x1B, 0x34});
    Cmd.DesligaItalico = Bytes({0x1B, 0x35});
    Cmd.LigaCondensado = Bytes({0x0F});
    Cmd.DesligaCondensado = Bytes({0x12});
    // These three entries copy the condensed commands, so they must come after the lines that fill
    // them. Font A is the wide print with condensed off, while the normal font and font B are both
    // condensed.
    Cmd.FonteNormal = Cmd.LigaCondensado;
    Cmd.FonteA = Cmd.DesligaCondensado;
    Cmd.FonteB = Cmd.LigaCondensado;
    // Barcodes, QR codes, inverted print, cuts, logo, drawer, beep and page mode have no command
    // in the table above, so their tags are listed here.
    TagsNaoSuportadas = {"<ean8>",         "<ean13>",
                         "<std>",          "<inter>",
                         "<code11>",       "<code39>",
                         "<code93>",       "<code128>",
                         "<upca>",         "<upce>",
                         "<codabar>",      "<msi>",
                         "<code128a>",     "<code128b>",
                         "<code128c>",     "<qrcode>",
                         "<ad>",           "<ae>",
                         "<ce>",           "<in>",
                         "</in>",          "</corte_parcial>",
                         "</corte_total>", "<logo_imprimir>",
                         "</abre_gaveta>", "<abre_gaveta>",
                         "</beep>",        "<mp>"};
}

}  // namespace pdv
