// Random INI text through the NF-e INI reader, and what it read through the
// writer and the reader again. Nothing may crash or hang; a bad text fails
// with EVIRiDFeException and its message, and what the writer writes the
// reader must read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fiscal/codes/dfeexception.h"
#include "fiscal/issuing/nfeini.h"

namespace {

// A valid access key, so that the writer takes any document read.
constexpr const char* kChave = "NFe35240311222333000181650010000001001123456786";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // "[]=" makes it a text whatever follows, never the name of a file.
    const std::string texto = "[]=" + std::string(reinterpret_cast<const char*>(dados), tamanho);
    const pdv::ConfiguracaoININFe conf;
    pdv::TNFe nfe;
    try {
        pdv::LerININFe(nfe, texto, conf);
    } catch (const pdv::EVIRiDFeException& e) {
        if (std::string(e.what()).empty())
            std::abort();  // an error must say what is wrong
        return 0;
    }
    nfe.infNFe.ID = kChave;
    std::string escrito;
    try {
        escrito = pdv::GerarININFe(nfe, conf);
    } catch (const pdv::EVIRiDFeException&) {
        return 0;  // a list longer than the writer's numbers can count
    }
    pdv::TNFe relido;
    pdv::LerININFe(relido, escrito, conf);  // must not raise
    relido.infNFe.ID = kChave;
    (void)pdv::GerarININFe(relido, conf);
    return 0;
}
