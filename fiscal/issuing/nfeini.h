#pragma once
// The INI text of an NF-e or NFC-e: a flat key=value form of one document,
// one section per group and one numbered section per list entry, that
// another system can hand over instead of XML and that a document can be
// exported to. LerININFe fills a document model from such a text (or file)
// and GerarININFe writes the text of a model; the document set carries both
// as LerTextoINI and GerarTextoINI.
//
// Reading overwrites the fields it reaches and appends to the lists, so it is
// meant for a new document. What the text does not carry: the signature, the
// NFC-e supplementary group (the QR code is made again at signing) and the
// authorisation protocol (written for inspection, never read).

#include <string>

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/servicosschemas.h"
#include "fiscal/nfe/pcnnfe.h"

namespace pdv {

// What the two operations take from the configuration of the component that
// owns the document.
struct ConfiguracaoININFe {
    TpcnVersaoDF VersaoDF = ve400;  // default of infNFe.Versao
    int FormaEmissaoCodigo = 1;  // default of ide.tpEmis
    TpcnTipoAmbiente Ambiente = taHomologacao;  // default of ide.tpAmb
    TpcnModeloDF ModeloDF = moNFe;  // names the document in the writer's error
};

// The INI text an argument stands for: the argument itself when it holds
// "[", "]" and "=", else the content of the file it names. Raises
// EVIRiDFeException "String INI informada não é válida." for an empty name,
// one holding both "<" and ">" or of 255 characters or more, and
// "Arquivo: <name> não encontrado." when no such file can be read.
std::string TextoDoArgumentoINI(const std::string& argumento);

// Reads the INI text or file into the model. A date that is no date, or a
// strict integer that is no integer, raises EVIRiDFeException; what was read
// before it stays in the model.
void LerININFe(TNFe& nfe, const std::string& argumento, const ConfiguracaoININFe& conf);

// The INI text of the model. The document's infNFe.ID must hold a valid
// access key (the document was generated or loaded), else
// EVIRiNFeException "NFe Inconsistente para gerar INI. Chave Inválida."
// ("NFCe" for the NFC-e model) is raised. A list longer than its section
// numbers can count raises EVIRiDFeException rather than losing entries.
std::string GerarININFe(const TNFe& nfe, const ConfiguracaoININFe& conf);

}  // namespace pdv
