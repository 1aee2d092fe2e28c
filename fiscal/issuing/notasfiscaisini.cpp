// The document set's INI text operations, over the reader and writer of
// nfeini.h with the configuration of the component that owns the set.
#include "fiscal/issuing/nfeini.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"

namespace pdv {

namespace {

ConfiguracaoININFe ConfiguracaoINI(const TConfiguracoesNFe& c) {
    ConfiguracaoININFe conf;
    conf.VersaoDF = c.Geral().VersaoDF;
    conf.FormaEmissaoCodigo = c.Geral().FormaEmissaoCodigo();
    conf.Ambiente = c.WebServices().Ambiente;
    conf.ModeloDF = c.Geral().ModeloDF();
    return conf;
}

}  // namespace

bool NotaFiscal::LerTextoINI(const std::string& textoOuArquivo) {
    LerININFe(NFe(), textoOuArquivo, ConfiguracaoINI(Conf()));
    GerarXML();
    return true;
}

std::string NotaFiscal::GerarTextoINI() { return GerarININFe(NFe(), ConfiguracaoINI(Conf())); }

bool TNotasFiscais::CarregarTextoINI(const std::string& textoOuArquivo) {
    NovaNota().LerTextoINI(textoOuArquivo);
    return Count() > 0;
}

std::string TNotasFiscais::GerarTextoINI() { return Count() > 0 ? GetItem(0).GerarTextoINI() : std::string(); }

}  // namespace pdv
