#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "records/iprogress.h"
#include "records/retag_abertura.h"
#include "records/retag_bandeiras.h"
#include "records/retag_bandsitef.h"
#include "records/retag_barcodes.h"
#include "records/retag_certificado.h"
#include "records/retag_classesfiscais.h"
#include "records/retag_comandos.h"
#include "records/retag_comprovantes.h"
#include "records/retag_contabanc.h"
#include "records/retag_cupom.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_login.h"
#include "records/retag_mercadorias.h"
#include "records/retag_motivos.h"
#include "records/retag_parcelamento.h"
#include "records/retag_pedido.h"
#include "records/retag_permissoes.h"
#include "records/retag_pessoa.h"
#include "records/retag_ping.h"
#include "records/retag_pixcharge.h"
#include "records/retag_planos.h"
#include "records/retag_plu.h"
#include "records/retag_schema.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "records/retag_voucher.h"
#include "backoffice/tpontovenda.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

// The one client of the back-office service for the whole run. It owns the
// station record and holds the connection settings and the mirror of the
// station settings that other parts of the program read from it.
//
// Every exchange is an HTTPS request to Servidor with HTTP Basic
// authentication; the peer's certificate is always verified, against
// ArquivoCA when set, else against the system's trust store. Results are
// Status values: Ok, Offline (with a text beginning with "OFFLINE" when the
// request was not even sent), Refused (the back office said no), DataError
// (an answer that does not decode) or Failure; the text is the operator's
// message.
class TRetaguarda {
public:
    TRetaguarda();
    ~TRetaguarda();
    TRetaguarda(const TRetaguarda&) = delete;
    TRetaguarda& operator=(const TRetaguarda&) = delete;

    std::string Token;  // never logged, stored or shown
    std::vector<std::string> Resposta;  // reply of the latest request, one line per line
    TRetagPing Ping;  // reads the resp of a refused login
    HttpProxy Proxy;  // every request goes through it; its password is never logged or shown
    FormatSettings Formato;
    std::string UserAgent;
    std::unique_ptr<TPontoVenda> PontoVenda;
    std::string SenhaMD5;
    std::string SenhaSupervisor;
    DateTime DataMovimento;  // business date: the local date at creation
    std::string Servidor;
    std::string TenantID;
    std::int32_t Porta = 8080;
    std::string HostVerificacao;
    std::string UltimaResposta;
    std::string UltimoRecurso;
    std::string TextoAjuda;
    std::int32_t CodigoLoja = 0;
    std::string CorFonte;
    std::int64_t CupomInicial = 1;
    std::string SitefDemo;
    bool ConsultarStatus = false;
    bool RecriarCupom = false;
    bool SemGaveta = false;
    DateTime UltimoConsumoIndevido;
    std::int32_t EnviarCupons = 0;
    std::int32_t EnviarAberturas = 0;
    std::int32_t EnviarRecargas = 0;
    std::int32_t EnviarMotivos = 0;
    bool OfflineProducao = false;
    bool OfflineGaveta = false;
    bool OfflinePinpad = false;
    std::string OfflineResposta;
    bool Contingencia = false;
    std::string MotivoContingencia;
    DateTime InicioContingencia;
    std::int32_t VersaoUltima = 0;
    std::int32_t VersaoMinima = 0;
    std::string ArquivoCA;  // CA bundle trusted for the back office; empty = the system's
    // The whole login in ms: the reachability check, the exchange and the
    // reading of the answer.
    std::int32_t TempoLimiteLogin = 20000;
    // Every exchange is bounded whatever the server does: an answer whose
    // memory with its decoding (MemoriaDaResposta: about five times the
    // body) passes TamanhoMaximoResposta bytes (room for the whole
    // catalogue), or an exchange that runs past its deadline (ms, from the
    // connection to the last byte), ends as an exchange without an answer.
    std::int64_t TamanhoMaximoResposta = 256LL * 1024 * 1024;
    std::int32_t TempoLimiteDownload = 300000;  // GET
    std::int32_t TempoLimitePost = 30000;  // POST and PUT
    // The slowest answer taken: once an answer has begun, fewer than
    // VelocidadeMinimaBytes bytes in any JanelaVelocidadeMinimaMs end the
    // exchange as one without an answer (a server trickling a byte every
    // few seconds never idles the read long enough for its time-out, and
    // would hold a GET to its whole deadline). 0 in either: no such limit.
    // The station settings may change both (RETAGUARDA VelocidadeMinimaBytes,
    // JanelaVelocidadeMinimaMs).
    std::int32_t VelocidadeMinimaBytes = 1024;
    std::int32_t JanelaVelocidadeMinimaMs = 20000;
    // The longest silence (ms) while a POST or PUT waits for its answer.
    std::int32_t TempoLimiteLeituraPost = 3000;

    std::int32_t PortaV2 = 8091;  // the v2 API's port, whatever Porta says

    // GET of path from the classic API (api 1) or the v2 API (api 2). No
    // token or contingency: an "OFFLINE" line in resposta and Offline with
    // it, nothing sent. Then up to six reachability pings (200 ms after each
    // failed one). Ok when the answer had a status from 100 to 299; its body
    // is in resposta. Otherwise the downloader's status.
    Status WS_Get(const std::string& caminho, std::vector<std::string>& resposta, const std::string& token,
                  IProgress* progresso, int api);
    // POST (tipo 1 classic, 2 v2) or PUT (tipo 3 v2) of a form-typed body,
    // after one reachability ping. Ok only for status 200 with its body in
    // resposta; an error body under 250 bytes is kept, a longer one replaced
    // by "COMANDO %s: ERRO %d (%s)" (a Failure with that text); no answer
    // leaves resposta empty (Offline, empty text).
    Status WS_Post(const std::string& caminho, const std::string& corpo, std::vector<std::string>& resposta,
                   const std::string& token, int tipo);
    // Runs the system's "ping" once for host, for at most limiteMs; true
    // when it exited with 0.
    bool PingSistemaOperacional(const std::string& host, int limiteMs = 10000);
    // A server given as "user:pass@host" without its user information: what
    // a command line or a log may show of it.
    static std::string HostSemUsuario(const std::string& servidor);
    void GravaLog(const std::string& texto);

    // Logs the operator in with Usuario and SenhaMD5: Ok (token and session
    // fields set) or the message to show; Offline with a text beginning with
    // "OFFLINE" when the back office is out of reach. The exchange is
    // bounded by TempoLimiteLogin; progresso, when given, is called while it
    // waits so the window keeps processing its events.
    Status WS_Login_Post(TRetagLogin& login, const std::string& ip, std::int32_t mercadorias,
                         IProgress* progresso = nullptr);
    // The login request itself: Ok for status 200 (body in resposta).
    Status WS_LoginPost(const std::string& caminho, std::vector<std::string>& resposta, const std::string& ip,
                        std::int32_t mercadorias, IProgress* progresso);
    // Ok when the back office confirmed; then the session (and the token)
    // is cleared.
    Status WS_Logoff_Post();
    // Latest and minimum program builds into VersaoUltima and VersaoMinima;
    // Ok when the back office answered "OK".
    Status WS_Ping_Get(IProgress* progresso);

    // --- Settings resources, cached. Each GET writes the body of a
    // successful answer to its cache file (line-feed line ends, UTF-8,
    // private to the station user) and gives Ok "OK"; when the answer did
    // not come it gives the reply text (an Offline "OFFLINE..." refusal or
    // the error body) and leaves the file as it was. The certificate's file
    // holds its answer encrypted under the station key of the folder the
    // file is in, so it opens on this station only.
    Status WS_Layout_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Emitente_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Classes_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Certificado_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Permissoes_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Motivos_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Bandeiras_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_BandSitef_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Planos_Get(IProgress* progresso, const std::string& arquivo);
    Status WS_Comprovantes_Get(IProgress* progresso, const std::string& arquivo);
    // The loaders read a cache file into the record: Ok "OK" once it was
    // read and decoded, whatever its resp (then in UltimaResposta). A missing
    // or damaged file: the strict ones give the error; the lenient ones
    // (bandeiras, bandsitef, planos) log it and give Ok "OK".
    Status CarregaLayout(TRetagLayout& registro, const std::string& arquivo);
    Status CarregaEmitente(TRetagEmitente& registro, const std::string& arquivo);
    Status CarregaClasses(TRetagClassesFiscais& registro, const std::string& arquivo);
    Status CarregaCertificado(TRetagCertificado& registro, const std::string& arquivo);
    Status CarregaPermissoes(TRetagPermissoes& registro, const std::string& arquivo);
    Status CarregaMotivos(TRetagMotivos& registro, const std::string& arquivo);
    Status CarregaBandeiras(TRetagBandeiras& registro, const std::string& arquivo);
    Status CarregaBandSitef(TRetagBandeirasSitef& registro, const std::string& arquivo);
    Status CarregaPlanos(TRetagPlanos& registro, const std::string& arquivo);
    Status CarregaComprovantes(TRetagComprovantes& registro, const std::string& arquivo);

    // --- Remote commands, schema and catalogue (not cached). The Status
    // text is the answer's resp (Ok only for "OK"), the reply text when the
    // answer did not come, or the preset when it did not decode.
    Status WS_Comandos_Get(IProgress* progresso, TRetagComandos& comandos);
    bool WS_Schema_Get(IProgress* progresso, TRetagSchema& schema);
    Status WS_Usuarios_Get(IProgress* progresso, TRetagUsuarios& usuarios);
    // One product (id > 0), else the batch (lote), else all (todos), else
    // those changed since dataHora; how many came is the answer's contador.
    Status WS_Mercadorias_Get(IProgress* progresso, TRetagMercadorias& mercadorias, bool todos, bool lote,
                              std::int32_t id, const DateTime& dataHora);
    Status WS_Barcodes_Get(IProgress* progresso, TRetagCodBarras& barcodes);
    Status WS_Skus_Get(IProgress* progresso, TRetagSkus& skus);
    Status WS_PriceLookup_Get(IProgress* progresso, TRetagPlu& plu);

    // --- Look-ups and registrations while a sale is open. The Status text
    // is the answer's resp; only a 2xx answer with resp "OK" is Ok. Customer
    // data (CPF/CNPJ, e-mail, phone) reaches the log masked.
    Status WS_Pessoa_Get(IProgress* progresso, TRetagPessoa& pessoa, std::int64_t id, bool porCpf);
    Status WS_Pessoa_Post(std::int32_t idPessoa, const std::string& nome, const std::string& email,
                          const std::string& telefone, std::int64_t cpfCnpj, bool juridica, TRetagPessoa& pessoa);
    Status WS_Pedido_Get(IProgress* progresso, TRetagPedido& pedido, std::int64_t numero);
    // Posts the order (any record: the sale screen's); numero takes the
    // answer's number when it was accepted.
    template <JsonRecord P>
    Status WS_Pedido_Post(const P& pedido, std::int64_t& numero) {
        std::string corpo;
        if (!CodificaCorpo(pedido, corpo))
            return Status::Failure(corpo);
        return EnviaPedido(corpo, numero);
    }
    Status WS_ContasBancarias_Get(IProgress* progresso, TRetagListaContas& contas, std::int64_t cpfCnpj);
    Status WS_Parcelas_Get(IProgress* progresso, TRetagParcelamento& parcelamento, std::int64_t idPessoa,
                           std::int32_t tpag, Money valor, std::int32_t plano, std::int32_t vezes);
    Status WS_Aberturas_Get(IProgress* progresso, TRetagAbertura& abertura, const std::string& sufixo);

    // --- Uploads: one local record per request, any record type whose keys
    // are those of the upload. The Status text is the answer's resp (Ok
    // only for a 200 answer with "OK"), else the reply text.
    template <JsonRecord R>
    Status WS_Aberturas_Post(const R& abertura) {
        return EnviaRegistro("aberturas", abertura, "params (post) => ");
    }
    template <JsonRecord R>
    Status WS_Fechamentos_Post(const R& retirada) {
        return EnviaRegistro("fechamentos", retirada, "params => ", "fech.id_abertura_fk=" + retirada.id_abertura_fk);
    }
    template <JsonRecord R>
    Status WS_Eventos_Post(const R& evento) {
        return EnviaRegistro("eventos", evento, "params => ");
    }
    template <JsonRecord R>
    Status WS_Recargas_Post(const R& recarga) {
        return EnviaRegistro("recargas", recarga, "params => ");
    }
    template <JsonRecord R>
    Status WS_MotivosItens_Post(const R& motivo) {
        return EnviaRegistro("motivositens", motivo, "params => ");
    }
    template <JsonRecord R>
    Status WS_Diagnostico_Post(const R& diagnostico) {
        return EnviaRegistro("diagnostico", diagnostico, "params => ");
    }
    template <JsonRecord R>
    Status WS_DiagnosticoCupom_Post(const R& diagnostico) {
        return EnviaRegistro("diagnosticocupom", diagnostico, "params => ");
    }
    // The document's XML as the form field "xml", with the sale's identity
    // (IdentidadeVenda) as "id_venda" when given, so that the back office
    // stores a repeated upload of the sale once: the answer's resp, or
    // "FALHA no POST /cupons/" when no usable answer came.
    Status WS_Cupom_Post(const std::string& xml, const std::string& idVenda = {});
    // The identity of a sale of this station: its UUID (or store and
    // station numbers when it has none) and the sale number.
    std::string IdentidadeVenda(std::int32_t numCupom) const;
    // Whether that answer is the back office's refusal of a document without
    // an authorisation protocol: its resp begins with "[SEMPROT]", the one
    // case where the peer's own words carry the meaning.
    static bool RecusaSemProtocolo(const Status& envio) {
        return envio.code() == Outcome::Refused && envio.text().starts_with("[SEMPROT]");
    }
    // Whether the back office holds the document of that access key.
    Status WS_Cupom_Get(IProgress* progresso, const std::string& chave, TRetagCupom& cupom);

    // --- Vouchers and PIX charges on the v2 API: the Status text is the
    // answer's message; only a 2xx answer is Ok.
    // By code when one is given, else by customer. The filter travels
    // encoded, so whatever the code holds reaches the back office as typed.
    Status WS_Vouchers_Get(IProgress* progresso, TRetagListaVouchers& vouchers, const std::string& codigo,
                           std::int32_t idPessoa);
    Status WS_Vouchers_Put(IProgress* progresso, TRetagVoucher& voucher);
    // Releases the vouchers of those ids (one per entry) in one request.
    Status WS_BulkVouchers_Post(IProgress* progresso, const std::vector<std::string>& ids);
    Status WS_PixCharges_Post(IProgress* progresso, TRetagPixCharge& cobranca);
    Status WS_PixCharges_Get(IProgress* progresso, TRetagPixCharge& cobranca, std::int64_t id);

    // The filter text of a voucher look-up and the text of a bulk release,
    // as the v2 API reads them.
    static std::string FiltroVouchers(const std::string& codigo, std::int32_t idPessoa);
    static std::string TextoLiberaVouchers(const std::vector<std::string>& ids);

    // What the log may show of a request's or an answer's text: while a
    // request carries customer data, its CPF/CNPJ, e-mail and phone masked.
    std::string TextoLog(const std::string& texto) const;

    // The reply list as one text: every line followed by a line feed.
    std::string TextoResposta() const;
    static std::string TextoDe(const std::vector<std::string>& linhas);

private:
    // The record's JSON: its own Json() when it writes itself (a record
    // whose texts come from its sub-objects), else its keys in order.
    template <JsonRecord R>
    static bool CodificaCorpo(const R& registro, std::string& corpo) {
        try {
            if constexpr (requires {
                              { registro.Json() } -> std::convertible_to<std::string>;
                          })
                corpo = registro.Json();
            else
                corpo = EncodeJson(registro);
            return true;
        } catch (const std::exception& e) {
            corpo = e.what();
            return false;
        }
    }
    template <JsonRecord R>
    Status EnviaRegistro(const std::string& recurso, const R& registro, const std::string& rotulo,
                         const std::string& linhaAntes = {}) {
        std::string corpo;
        if (!CodificaCorpo(registro, corpo)) {
            GravaLog(corpo);
            return Status::Failure(corpo);
        }
        return EnviaJson(recurso, corpo, rotulo, linhaAntes);
    }
    Status EnviaJson(const std::string& recurso, const std::string& corpo, const std::string& rotulo,
                     const std::string& linhaAntes);
    Status EnviaPedido(const std::string& corpo, std::int64_t& numero);
    Status GetCache(const std::string& recurso, IProgress* progresso, const std::string& arquivo);
    friend class SigiloDadosPessoais;
    bool sigiloso_ = false;  // the current request carries customer data
    std::string caminhoLog_;  // its path as the log may show it ("" = as it is)
    std::string Alvo(int porta, const std::string& caminho) const;
    bool Alcancavel(int tentativas, int esperaMs, int limiteMs = 10000);
    // False (and a log line) when the answer's body with its decoding
    // would pass TamanhoMaximoResposta.
    bool CabeNoLimite(const std::string& corpo) const;
    // The login's deadline while one runs (TempoLimiteLogin from its start).
    std::chrono::steady_clock::time_point prazoLogin_{};
    HttpRequest NovoPedido(const std::string& token) const;
};

}  // namespace pdv
