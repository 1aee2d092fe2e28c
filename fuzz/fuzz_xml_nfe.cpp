// Mutated fiscal XML through the readers: the DOM over libxml2 (walked
// whole, every value read), the text-scanning reader (groups and fields
// read as the answer readers do) and the NF-e reader over a whole document. Neither may crash, hang or grow
// without bound; the exceptions they document are expected.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/pcnnfe.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/nfe/virixmldocument.h"
#include "platform/exceptions.h"

namespace {

void Percorre(const pdv::TVIRiXmlNode* no, int profundidade) {
    if (profundidade > 200)
        return;
    using T = pdv::TVIRiTipoCampo;
    for (T tipo : {T::tcStr, T::tcInt, T::tcInt64, T::tcDe2, T::tcBool}) {
        (void)pdv::LeCampoNo(no, tipo);
    }
    try {
        (void)pdv::LeCampoNo(no, T::tcDatHor);
    } catch (const pdv::EVIRiException&) {
    }
    for (const auto& a : no->Atributos)
        (void)pdv::LeConteudoNo(a.get());
    for (const auto& f : no->Filhos)
        Percorre(f.get(), profundidade + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);

    try {
        pdv::TVIRiXmlDocument doc;
        doc.CarregaXml(texto);
        if (doc.Raiz()) {
            Percorre(doc.Raiz(), 0);
            pdv::TSignature s;
            pdv::LeAssinaturaNo(doc.Raiz()->Filhos.BuscaPorNomeLocal("Signature"), s);
            (void)doc.Xml();
        }
    } catch (const pdv::EVIRiXmlException&) {
    }

    pdv::TLeitor leitor;
    leitor.Arquivo = texto;
    leitor.SetGrupo(texto);
    try {
        (void)leitor.LeAtributo("Id=", "infNFe");
        for (const char* grupo : {"infNFe", "ide", "emit", "det", "ICMS", "pag", "protNFe", "obsCont"}) {
            if (leitor.ExtraiGrupo(1, grupo).empty())
                continue;
            for (const char* campo : {"cNF", "nNF", "xNome", "vProd", "dhEmi", "CNPJ"})
                for (pdv::TpcnTipoCampo tipo : {pdv::tcStr, pdv::tcEsp, pdv::tcInt, pdv::tcInt64, pdv::tcDe2}) {
                    (void)leitor.LeCampo(tipo, campo);
                }
            (void)leitor.LeCampoCNPJCPF();
            (void)leitor.ExtraiGrupo(2, grupo, "", 2);
        }
        (void)leitor.LeCampo(pdv::tcDatHor, "dhEmi");
    } catch (const pdv::EVIRiException&) {
    }

    try {
        pdv::TNFe nfe;
        nfe.CarregarXML(texto);
    } catch (const pdv::EVIRiException&) {
    }
    return 0;
}
