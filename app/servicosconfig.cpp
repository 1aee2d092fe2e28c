/*
 * Lists the printers and ports found on the station and carries the settings screen's fiscal calls
 * to the NF-e component. The three lists are built afresh on each call and come back empty when
 * nothing is found. A fiscal call first runs its service on the component, then reads the outcome
 * from the object kept there for that service, so the run must come before the read.
 */
#include "app/servicosconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include <cups/cups.h>

#include "fiscal/issuing/virinfe.h"
#include "fiscal/issuing/webservices.h"
#include "platform/strutils.h"

namespace pdv {

std::vector<std::string> TListaImpressorasSistema::PortasSeriais() {
    std::vector<std::string> portas;
    for (const char* prefixo : {"/dev/ttyS", "/dev/ttyUSB"}) {
        for (int i = 0; i < 64; ++i) {
            const std::string porta = prefixo + std::to_string(i);
            // O_NOCTTY keeps the port from becoming the program's controlling terminal, and
            // O_NONBLOCK keeps the open from waiting for a modem's carrier.
            const int fd = ::open(porta.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            ::close(fd);
            portas.push_back(porta);
        }
    }
    return portas;
}

std::vector<std::string> TListaImpressorasSistema::FilasRaw() {
    std::vector<std::string> filas;
    cups_dest_t* destinos = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    for (int i = 0; i < n; ++i) {
        // A queue without a driver passes the bytes through as they are.
        const char* modelo = cupsGetOption("printer-make-and-model", destinos[i].num_options, destinos[i].options);
        const std::string texto = LowerCase(modelo ? modelo : "");
        // A queue that reports no model counts as raw too.
        if (texto.empty() || texto.find("raw") != std::string::npos)
            filas.emplace_back(destinos[i].name);
    }
    cupsFreeDests(n, destinos);
    return filas;
}

std::vector<std::string> TListaImpressorasSistema::ArquivosUsb() {
    std::vector<std::string> arquivos;
    std::error_code ec;
    for (const auto& entrada : std::filesystem::directory_iterator(PastaUsb, ec))
        if (!entrada.is_directory(ec))
            arquivos.push_back(entrada.path().string());
    // A directory is walked in no fixed order; sorting keeps the list the same from one call to
    // the next.
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

// config_ holds a reference to *nfe_, so nfe_ has to be built first and destroyed last; the order
// of the two fields in the class ensures both.
TComponenteFiscal::TComponenteFiscal()
    : nfe_(std::make_unique<TVIRiNFe>()), config_(std::make_unique<TFiscalConfigNFe>(*nfe_)) {}

TComponenteFiscal::~TComponenteFiscal() = default;

std::string TFiscalConfigNFe::UF() { return nfe_.Configuracoes().WebServices().UF(); }

void TFiscalConfigNFe::DefineAmbiente(bool producao) {
    nfe_.Configuracoes().WebServices().Ambiente = producao ? taProducao : taHomologacao;
}

bool TFiscalConfigNFe::StatusServico(std::string& mensagem, std::string& resposta) {
    TNFeStatusServico& status = nfe_.WebServices().StatusServico;
    const bool ok = nfe_.ExecutarServico(status);
    mensagem = status.Msg;
    resposta = status.RetWS;
    return ok;
}

std::string TFiscalConfigNFe::ConsultaChave(const std::string& chave) {
    const bool ok = nfe_.Consultar(chave);
    const TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    // The service's own answer wins, even when the query reported failure; its message is used
    // only when there is no answer.
    if (!consulta.RetWS.empty())
        return consulta.RetWS;
    return ok ? consulta.Msg : "Consulta sem resposta: " + consulta.Msg;
}

}  // namespace pdv
