#pragma once
// A processed cancellation event (procEventoNFe) as SEFAZ answers it in a
// protocol query, for the tests of the query's reading; the cancellation
// of the store's NFC-e added to an event set, for the tests that send one.

#include <string>

#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"

namespace pdv::testes {

inline std::string ProcEventoCancelamento(const std::string& chave, const std::string& nProtNFe,
                                          const std::string& nProtEvento, const std::string& dhRegEvento,
                                          const std::string& xMotivo) {
    return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
           "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
           "<nProt>" +
           nProtNFe +
           "</nProt><xJust>Erro de digitacao no valor</xJust></detEvento></infEvento></evento>"
           "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
           "<cStat>135</cStat><xMotivo>" +
           xMotivo + "</xMotivo><chNFe>" + chave +
           "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + dhRegEvento +
           "</dhRegEvento><nProt>" + nProtEvento + "</nProt></infEvento></retEvento></procEventoNFe>";
}

// A cancellation (110111) of the store's key in homologation, dated now.
inline pcnEventoNFe::TInfEvento& NovoCancelamento(TEventoNFe& eventos, const std::string& chave,
                                                  const std::string& nProt, const std::string& xJust) {
    pcnEventoNFe::TInfEvento& e = eventos.Evento.NovoItem().InfEvento;
    e.tpAmb = taHomologacao;
    e.chNFe = chave;
    e.CNPJ = kCNPJ;
    e.dhEvento = DateTime::Now();
    e.tpEvento = teCancelamento;
    e.nSeqEvento = 1;
    e.versaoEvento = "1.00";
    e.detEvento->nProt = nProt;
    e.detEvento->xJust = xJust;
    return e;
}

}  // namespace pdv::testes
