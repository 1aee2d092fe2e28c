/*
 * Sorts a caught exception by its class and picks the text shown for it; TextoParaOperador logs
 * first and then leaves the choice to TextoDaExcecao.
 */
#include "checkout/textoexcecao.h"

#include "checkout/tefclisitef.h"
#include "platform/exceptions.h"
#include "platform/log.h"
#include "platform/sqlconnection.h"
#include "platform/strutils.h"
#include "posprinter/posprintertypes.h"
#include "posprinter/tlibnaofiscal.h"

namespace pdv {

bool TextoDoSistema(const std::exception& e) {
    // A pointer cast yields null on a mismatch instead of throwing; derived classes match too.
    return dynamic_cast<const SqlError*>(&e) || dynamic_cast<const EVIRiException*>(&e) ||
           dynamic_cast<const EPosPrinterException*>(&e) || dynamic_cast<const ENaoFiscal*>(&e) ||
           dynamic_cast<const ECliSiTef*>(&e);
}

std::string TextoParaOperador(const std::string& onde, const std::exception* e) {
    GravaLog(onde + ": " + (e ? e->what() : "exceção desconhecida"));
    return TextoDaExcecao(e);
}

std::string TextoDaExcecao(const std::exception* e) {
    if (e && TextoDoSistema(*e)) {
        std::string texto = Trim(e->what());
        // A recognised exception with a blank text, such as "  ", falls through to
        // kFalhaInesperada.
        if (!texto.empty())
            return texto;
    }
    return kFalhaInesperada;
}

}  // namespace pdv
