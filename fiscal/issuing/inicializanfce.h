#pragma once
// The fiscal component's set-up after each login: certificate and CSC from
// the back office's certificate record, paths, TLS and signing back ends,
// retries and time-outs, the two DANFC-e print-outs (made by the caller's
// factory), the certificate's expiry and, when asked, the SEFAZ status. Also
// the component's log hook, which copies the fiscal stack's lines into the
// program's log and keeps the swallowed status and internal error codes.

#include "fiscal/issuing/danfenfe.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/datetime.h"
#include "platform/stationkey.h"
#include "platform/status.h"
#include "records/retag_certificado.h"
#include "records/retag_emitente.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pdv {

// Standard Base64 decoded in MIME mode (characters outside the alphabet are
// skipped); raises EVIRiDFeException on a malformed text.
std::string DecodificaBase64(const std::string& texto);

// The certificate password from its scrambled hexadecimal text: the first
// pair is the seed, the key (the certificate record's serial) is walked from
// the day of the year of data mod 10; characters outside 32..126 are
// dropped and the first pair decoding to 0 ends the password. Raises
// EVIRiDFeException on a pair that is not hexadecimal or an empty key.
std::string DecifraSenhaCertificado(const std::string& chave, const std::string& cifrado, DateTime data);

// What the set-up writes into the DANFC-e print-outs.
struct TConfigDANFCe {
    std::string Sistema;  // tax source and program
    std::string Site;  // store and operator
    std::string TextoFonteTributos = "IBPT";
    std::string Usuario = "Belvarin";
    std::string PathPDF;  // page print-out
    std::string Impressora;  // ESC/POS print-out: "RAW:" and the printer, or empty
    std::string Modelo;  // ESC/POS command set: "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscPosStar"
    std::string Porta;  // printer port
};

// Makes (or sets up again) the caller's two DANFC-e print-outs; they stay
// the caller's.
class IFabricaDANFCe {
public:
    virtual ~IFabricaDANFCe() = default;
    virtual IVIRiDANFe* DANFCePagina(const TConfigDANFCe& config) = 0;
    virtual IVIRiDANFe* DANFCeEscPos(const TConfigDANFCe& config) = 0;
};

// The station and back-office values the set-up reads.
struct TDadosInicializacaoNFCe {
    const TRetagCertificado* certificado = nullptr;
    const TRetagEmitente* emitente = nullptr;
    std::int32_t empresa = 0;
    std::int64_t idUsuario = 0;
    std::string nomeUsuario;
    std::string portaImpressora;  // "PDF" links the page print-out
    std::string modeloImpressora;  // "Epson", "Bematech", "Daruma", else Star
    std::string rawPrinter;
    bool consultarStatus = false;
    std::string diretorio;  // configuration folder, with its trailing separator
    // The station's settings file (pdv.ini), whose NFe and DFe sections
    // (the component's own keys, TConfiguracoes::LerIni) are read over the
    // set-up's values: environment, services list, CA file, time-outs,
    // tries, folders. Its secrets open only under the station key; the
    // certificate and the CSC stay the back office's. Empty: none.
    std::string arquivoIni;
    const StationKey* chaveEstacao = nullptr;
    std::string versaoPrograma;  // "PDV 1.2-345"
    // The system ping of the back-office service host.
    std::function<bool()> PingServidor;
};

class TInicializacaoNFCe {
public:
    // Installs the log hook on the component.
    TInicializacaoNFCe(TVIRiNFe& nfe, IFabricaDANFCe& fabrica);
    ~TInicializacaoNFCe();
    TInicializacaoNFCe(const TInicializacaoNFCe&) = delete;
    TInicializacaoNFCe& operator=(const TInicializacaoNFCe&) = delete;

    // Ok, or the failure with its text (shown as "VIRi: " and the text).
    // rotulo receives the progress texts.
    Status InicializaNFCe(const TDadosInicializacaoNFCe& dados,
                          const std::function<void(const std::string&)>& rotulo = {});

    // The component's log hook. Every line goes to the program's log with
    // "[VIRi] "; errors are handled (the call answers false) except a
    // failure to save a document, which must reach the caller. The codes
    // the component gives are kept: a SEFAZ status below 999 in
    // CStatEngolido, an internal error in ErroInternoVIRi; a time-out is
    // raised again on its own, and the lines from it on are not logged.
    void GerarLog(const std::string& linha, const TVIRiDadosLog& dados, bool& tratado);

    // The settings screen's log box.
    std::function<void(const std::string&)> AdicionaLog;

    std::string StatusSefaz;
    std::string HostSefaz;
    bool EmitindoNFCe = false;
    DateTime UltimoConsumoIndevido;
    std::int32_t CStatEngolido = 0;
    std::int32_t ErroInternoVIRi = 0;

private:
    void Caixa(const std::string& linha);

    TVIRiNFe& nfe_;
    IFabricaDANFCe& fabrica_;
};

}  // namespace pdv
