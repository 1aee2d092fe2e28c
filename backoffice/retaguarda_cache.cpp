// Settings resources with their cache files, remote commands, schema and
// catalogue.
#include <sys/stat.h>

#include <cerrno>

#include "backoffice/retaguarda_interno.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/stationkey.h"

namespace pdv {

namespace {

using namespace retaguarda;

// What a GET logs of an answer that did not decode, beside the reader's
// words: an excerpt of the text; an excerpt of a short text and the size of
// a long one; or the size only, for an answer that may carry secrets (the
// operators' password digests, settings such as a proxy's password) or that
// is too large to be worth one.
enum class LogTexto { Texto, Tamanho, SoTamanho };

// The common steps of a GET of the classic API: resource and path, the
// request, and the decoding of a 2xx answer into the record. A failed
// request gives the reply text; an answer that does not decode is named
// as such (RespostaIlegivel).
template <class R>
Status GetRegistro(TClienteRetaguarda& r, const std::string& recurso, const std::string& parametros, R& registro,
                   IProgress* progresso, LogTexto log) {
    r.UltimoRecurso = recurso;
    const std::string caminho = "/" + recurso + "/" + parametros;
    r.GravaLog(caminho);
    const Status envio = r.WS_Get(caminho, r.Resposta, r.Token, progresso, 1);
    if (!envio.ok())
        return PeloTransporte(envio, r.TextoResposta());
    const std::string texto = r.TextoResposta();
    const Status decodificacao = DecodeJson(texto, registro);
    if (!decodificacao.ok()) {
        if (log == LogTexto::Texto || (log == LogTexto::Tamanho && texto.size() <= 2000))
            r.GravaLog(LogExcerpt(texto));
        else  // the body's size, without the final line feed
            r.GravaLog(Format("JSON com %d bytes", static_cast<int>(texto.empty() ? 0 : texto.size() - 1)));
        r.GravaLog(decodificacao.text());
        return RespostaIlegivel();
    }
    r.UltimaResposta = registro.resp;
    return PelaResposta(registro.resp);
}

bool EhCertificado(const std::string& recurso) { return recurso == "certificado"; }

// The station key kept beside the cache file (the per-user configuration
// folder holds both).
std::optional<StationKey> ChaveDoArquivo(const std::string& arquivo, std::string& erro) {
    return StationKey::LoadOrCreate(ExtractFilePath(arquivo), &erro);
}

// Reads a cache file; the certificate's is opened with the station key.
Status LeCache(const std::string& arquivo, bool cifrado, std::string& texto) {
    std::optional<std::string> lido = ReadFileText(arquivo);
    if (!lido)
        return Status::DataError(
            Format("Não foi possível abrir o arquivo \"%s\": %s", arquivo.c_str(), MotivoFalhaSistema(errno).c_str()));
    if (!cifrado) {
        texto = std::move(*lido);
        return Status::Ok();
    }
    std::string erro;
    const std::optional<StationKey> chave = ChaveDoArquivo(arquivo, erro);
    if (!chave)
        return Status::Failure(erro);
    std::optional<std::string> aberto = DecryptSecret(Trim(*lido), *chave);
    if (!aberto)
        return Status::DataError(Format("O arquivo \"%s\" não pode ser lido nesta estação", arquivo.c_str()));
    texto = std::move(*aberto);
    return Status::Ok();
}

// The loaders: the strict ones give what went wrong; the lenient ones log
// the file's text and the message and give "OK".
template <class R>
Status Carrega(TClienteRetaguarda& r, R& registro, const std::string& arquivo, bool tolerante, bool cifrado = false) {
    std::string texto;
    Status s = LeCache(arquivo, cifrado, texto);
    if (s.ok())
        s = DecodeJson(texto, registro);
    if (s.ok()) {
        r.UltimaResposta = registro.resp;
        return Status::Ok();
    }
    if (!tolerante)
        return s;
    r.GravaLog(LogExcerpt(texto) + " " + s.text());
    return Status::Ok();
}

}  // namespace

template <class R>
Status TRecursosRetaguarda::GetCache(const std::string& recurso, IProgress* progresso, const std::string& arquivo) {
    UltimoRecurso = recurso;
    const std::string caminho = "/" + recurso + "/";
    GravaLog(caminho);
    const Status envio = WS_Get(caminho, Resposta, Token, progresso, 1);
    if (!envio.ok())
        return PeloTransporte(envio, TextoResposta());
    // The reply list's text: every line ended by a line feed.
    std::string texto = TextoResposta();
    // An answer that cannot be read never replaces the last good one. The
    // log gets the reader's words only: the answer may carry the
    // certificate.
    R registro;
    if (const Status decodificacao = DecodeJson(texto, registro); !decodificacao.ok()) {
        GravaLog(caminho + " " + decodificacao.text());
        return RespostaIlegivel();
    }
    if (EhCertificado(recurso)) {
        // The certificate, its password's inputs and the consumer security
        // code: stored only encrypted under the station key.
        std::string erro;
        const std::optional<StationKey> chave = ChaveDoArquivo(arquivo, erro);
        if (!chave)
            return Status::Failure(erro);
        texto = EncryptSecret(texto, *chave) + "\n";
    }
    if (!WriteFileAtomic(arquivo, texto, 0600)) {
        const std::string mensagem =
            Format("Não foi possível gravar o arquivo \"%s\": %s", arquivo.c_str(), MotivoFalhaSistema(errno).c_str());
        if (recurso == "layout")
            GravaLog(LogExcerpt(TextoResposta()));
        GravaLog(mensagem);
        return Status::Failure(mensagem);
    }
    // A file left readable by others by an earlier version is made private.
    if (EhCertificado(recurso))
        ::chmod(arquivo.c_str(), 0600);
    return Status::Ok();
}

Status TRecursosRetaguarda::WS_Layout_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagLayout>("layout", p, a);
}
Status TRecursosRetaguarda::WS_Emitente_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagEmitente>("emitente", p, a);
}
Status TRecursosRetaguarda::WS_Classes_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagClassesFiscais>("classes", p, a);
}
Status TRecursosRetaguarda::WS_Certificado_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagCertificado>("certificado", p, a);
}
Status TRecursosRetaguarda::WS_Permissoes_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagPermissoes>("permissoes", p, a);
}
Status TRecursosRetaguarda::WS_Motivos_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagMotivos>("motivos", p, a);
}
Status TRecursosRetaguarda::WS_Bandeiras_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagBandeiras>("bandeiras", p, a);
}
Status TRecursosRetaguarda::WS_BandSitef_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagBandeirasSitef>("bandsitef", p, a);
}
Status TRecursosRetaguarda::WS_Planos_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagPlanos>("planos", p, a);
}
Status TRecursosRetaguarda::WS_Comprovantes_Get(IProgress* p, const std::string& a) {
    return GetCache<TRetagComprovantes>("comprovantes", p, a);
}

Status TRecursosRetaguarda::CarregaLayout(TRetagLayout& r, const std::string& a) { return Carrega(*this, r, a, false); }
Status TRecursosRetaguarda::CarregaEmitente(TRetagEmitente& r, const std::string& a) {
    return Carrega(*this, r, a, false);
}
Status TRecursosRetaguarda::CarregaClasses(TRetagClassesFiscais& r, const std::string& a) {
    return Carrega(*this, r, a, false);
}
Status TRecursosRetaguarda::CarregaCertificado(TRetagCertificado& r, const std::string& a) {
    return Carrega(*this, r, a, false, true);
}
Status TRecursosRetaguarda::CarregaPermissoes(TRetagPermissoes& r, const std::string& a) {
    return Carrega(*this, r, a, false);
}
Status TRecursosRetaguarda::CarregaMotivos(TRetagMotivos& r, const std::string& a) {
    return Carrega(*this, r, a, false);
}
Status TRecursosRetaguarda::CarregaBandeiras(TRetagBandeiras& r, const std::string& a) {
    return Carrega(*this, r, a, true);
}
Status TRecursosRetaguarda::CarregaBandSitef(TRetagBandeirasSitef& r, const std::string& a) {
    return Carrega(*this, r, a, true);
}
Status TRecursosRetaguarda::CarregaPlanos(TRetagPlanos& r, const std::string& a) { return Carrega(*this, r, a, true); }
Status TRecursosRetaguarda::CarregaComprovantes(TRetagComprovantes& r, const std::string& a) {
    return Carrega(*this, r, a, false);
}

Status TCatalogoRetaguarda::WS_Comandos_Get(IProgress* p, TRetagComandos& comandos) {
    return GetRegistro(*this, "comandos", "", comandos, p, LogTexto::SoTamanho);
}

Status TCatalogoRetaguarda::WS_Schema_Get(IProgress* p, TRetagSchema& schema) {
    const Status s = GetRegistro(*this, "schema", "", schema, p, LogTexto::SoTamanho);
    if (s.code() == Outcome::Offline || s.code() == Outcome::Failure)  // the request failed: its reply text
        GravaLog(LogExcerpt(s.text()));
    return s;
}

Status TCatalogoRetaguarda::WS_Usuarios_Get(IProgress* p, TRetagUsuarios& usuarios) {
    return GetRegistro(*this, "usuarios", "", usuarios, p, LogTexto::SoTamanho);
}

Status TCatalogoRetaguarda::WS_Mercadorias_Get(IProgress* p, TRetagMercadorias& mercadorias, bool todos, bool lote,
                                               std::int32_t id, const DateTime& dataHora) {
    std::string parametros;
    if (id > 0)
        parametros = std::to_string(id);
    else if (lote)
        parametros = "?lote=true";
    else if (todos)
        parametros = "?todos=true";
    else
        parametros = "?datahora=" + dataHora.Format("yyyymmddhhnnss");
    const Status s = GetRegistro(*this, "mercadorias", parametros, mercadorias, p, LogTexto::Tamanho);
    if (s.code() == Outcome::Offline || s.code() == Outcome::Failure)  // the request failed: its reply text
        GravaLog(LogExcerpt(s.text()));
    return s;
}

Status TCatalogoRetaguarda::WS_Barcodes_Get(IProgress* p, TRetagCodBarras& barcodes) {
    return GetRegistro(*this, "barcodes", "?lote=true", barcodes, p, LogTexto::Texto);
}

Status TCatalogoRetaguarda::WS_Skus_Get(IProgress* p, TRetagSkus& skus) {
    return GetRegistro(*this, "skus", "?lote=true", skus, p, LogTexto::Texto);
}

Status TCatalogoRetaguarda::WS_PriceLookup_Get(IProgress* p, TRetagPlu& plu) {
    return GetRegistro(*this, "pricelookup", "?lote=true", plu, p, LogTexto::Texto);
}

}  // namespace pdv
