#pragma once
// What the SEFAZ services use of the fiscal component's document set: each
// entry's model, its signed and stored XML, its file and the saving rules.
// The document set of the issuing layer implements it; the services reach
// the set only through these two interfaces.

#include "fiscal/nfe/pcnnfe.h"

#include <string>

namespace pdv {

// Protocol statuses: authorising ones (100, 110, 150, 301 to 303) and
// cancelling ones (101, 135, 151, 155).
inline bool CStatProcessado(int cStat) {
    return cStat == 100 || cStat == 110 || cStat == 150 || cStat == 301 || cStat == 302 || cStat == 303;
}
inline bool CStatCancelado(int cStat) { return cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155; }

class INotaFiscal {
public:
    virtual ~INotaFiscal() = default;

    virtual TNFe& NFe() = 0;
    // The signed XML, signing the document first when it has none.
    virtual std::string ObterXMLAssinado() = 0;
    // The stored XML (the text its file holds).
    virtual std::string XMLOriginal() const = 0;
    // Stores the text as the entry's XML (and as its signed XML when it
    // carries a signature).
    virtual void DefineXMLOriginal(const std::string& xml) = 0;
    // The file the entry was loaded from or saved to; empty when none.
    virtual std::string NomeArq() const = 0;
    // Runs the NF-e writer again for the entry's model.
    virtual void GerarXML() = 0;
    // The full file name, defaults for empty arguments (the name from the
    // key, the standard folder of the document).
    virtual std::string MontaCaminhoArquivo(const std::string& nome = "", const std::string& path = "") = 0;
    // Writes the stored XML (generating it first when empty).
    virtual bool GravarXML(const std::string& nome = "", const std::string& path = "") = 0;

    // The access-key digits of infNFe.ID.
    std::string ObterChaveNumerica() {
        std::string d;
        for (char c : NFe().infNFe.ID)
            if (c >= '0' && c <= '9')
                d += c;
        return d;
    }
    // The protocol status is an authorising one (100, 110, 150, 301 to 303).
    bool EstaProcessada() { return CStatProcessado(NFe().procNFe.cStat); }
    bool EstaConfirmada() { return EstaProcessada(); }
};

class INotasFiscais {
public:
    virtual ~INotasFiscais() = default;
    virtual int Count() const = 0;
    virtual INotaFiscal& GetItem(int index) = 0;
};

}  // namespace pdv
