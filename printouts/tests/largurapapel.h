#pragma once
// A print-out's bytes laid out by the virtual printer with the print area of
// a printer of so many columns (font A, 12 dots a column: 48 on 80 mm, 42 on
// an 80 mm printer set to 42 columns, 32 on 58 mm paper), to tell whether
// any line ran past it.

#include <string>
#include <vector>

#include "simulators/escpos/escposrender.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {

struct NoPapel {
    int transbordos = 0;  // lines that ran past the print area and wrapped
    std::string png;
    std::vector<std::string> linhas;  // the text lines as printed
};

inline NoPapel ImprimeNoPapel(const std::string& bytes, int colunas,
                              pdvsim::EscPosModel modelo = pdvsim::EscPosModel::epson,
                              const std::string& artefato = {}) {
    pdvsim::EscPosPrinter p;
    p.SetModel(modelo);
    p.SetPrintWidth(colunas * 12);
    p.Feed(bytes);
    NoPapel r;
    r.transbordos = p.Wraps();
    r.png = p.PagePng();
    for (const pdvsim::EscPosTextLine& l : p.Lines())
        r.linhas.push_back(l.text);
    if (!artefato.empty())
        pdv::testing::WriteArtifact(artefato, r.png);
    return r;
}

}  // namespace pdv::teste
