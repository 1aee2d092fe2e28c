/*
 * Sends the rows pending on the station to the back office and reports on the state of the local
 * database. ProcessamentoEntreCupons drives the uploads in a fixed order, and from the sales
 * onwards a step that returns false holds back those after it. The uploads here read rows through
 * dm_, post them through r_ and mark a row only once its POST has succeeded, so a refused row is
 * left for a later run. Events, fiscal pending items, top-ups and item reasons share EnviaLista
 * and differ in the flags and callables they pass.
 */
#include "sync/tsincronizacao.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/tsqldiagnostico.h"
#include "store/tsqlevento.h"
#include "store/tsqlmotivositem.h"
#include "store/tsqlrecarga.h"
#include "store/tsqlretirada.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

const std::string kAsteriscos(33, '*');

std::string Agora() { return DateTime::Now().Format("dd/mm/yyyy hh:nn:ss"); }

// The integer division drops the remainder: 3659 seconds give 60 minutes and 3660 give 61.
std::int64_t MinutosDesde(const DateTime& antes) { return (DateTime::Now().ToUnixLocal() - antes.ToUnixLocal()) / 60; }

// The parameter is unsigned because isdigit is undefined for a negative char, which an accented
// letter can be. The empty string is tested apart, as all_of would accept it.
bool SoDigitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

TSincronizacao::TSincronizacao(TRetaguarda& retaguarda, TdtmPdv& dm, const IEstacao& estacao, IFiscalSinc& fiscal,
                               ITefSinc& tef, ITelaSinc& tela)
    : r_(retaguarda), dm_(dm), estacao_(estacao), fiscal_(fiscal), tef_(tef), tela_(tela) {}

void TSincronizacao::Legenda(const std::string& texto) {
    tela_.Legenda(texto);
    GravaLog(texto);
}

std::string TSincronizacao::ChaveAposMarcador(const std::string& texto, const std::string& marcador, bool semCaixa) {
    // Case is ignored only in the search; the key is cut from the original text at the position
    // found in the lower-cased copy, which relies on both having the same length. With a
    // 7-character marker at 10, the key is characters 17 to 60. Only the first occurrence of the
    // marker is tried.
    const std::string onde = semCaixa ? LowerCase(texto) : texto;
    const std::size_t p = onde.find(semCaixa ? LowerCase(marcador) : marcador);
    if (p == std::string::npos)
        return {};
    const std::string chave = texto.substr(p + marcador.size(), 44);
    return chave.size() == 44 && SoDigitos(chave) ? chave : std::string();
}

std::vector<std::string> TSincronizacao::ArquivosDaChave(const std::string& pasta, const std::string& chave) {
    namespace fs = std::filesystem;
    std::vector<std::string> arquivos;
    std::error_code ec;
    // An empty key would be found in every file name, so it gives no files. The error_code
    // overloads report a missing or unreadable folder without throwing, and an error while
    // advancing ends the walk with the files found so far.
    if (chave.empty() || !fs::is_directory(pasta, ec))
        return arquivos;
    for (fs::recursive_directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec), fim;
         !ec && it != fim; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string nome = p.filename().string();
        // "*<key>*.*": the key somewhere before an extension.
        const std::size_t onde = nome.find(chave);
        // For a key K, the name K-nfe.xml passes, while Kxml and nota.K do not, because the dot
        // has to come after the key.
        if (it->is_regular_file(ec) && onde != std::string::npos &&
            nome.find('.', onde + chave.size()) != std::string::npos)
            arquivos.push_back(p.string());
    }
    // The directory walk has no defined order, so the full paths are sorted to give callers a
    // stable one.
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

// ---------------------------------------------------------------------------
// Uploads between sales

bool TSincronizacao::ProcessamentoEntreCupons(bool forcado, bool semEspera) {
    // Both refusals return before the flag is set and Limpa exists, so a refused call cannot clear
    // the flag or end the captions of the run in progress.
    if (processando_) {
        GravaLog("****** PROCESSANDO EM OUTRA THREAD, ABORTANDO ******");
        return false;
    }
    if (r_.Contingencia) {
        GravaLog("===> ProcessamentoEntreCupons() - Em modo contingência, pulando...");
        return false;
    }
    processando_ = true;
    // The destructor covers each way out below, the early returns and exceptions included. If the
    // flag stayed set, later calls would be refused.
    struct Limpa {
        bool& f;
        ITelaSinc& tela;
        const TRetaguarda& r;
        ~Limpa() {
            f = false;
            tela.FimLegendas();
            // A session the back office forgot, which the station could not
            // open again, outlives the run's captions: a cashier must log in.
            if (r.LoginNecessario())
                tela.Legenda(TRetaguarda::kTextoLoginNecessario);
        }
    } limpa{processando_, tela_, r_};
    const auto cabecalho = [](const std::string& nome) {
        GravaLog(kAsteriscos);
        GravaLog(nome + Agora());
        GravaLog(kAsteriscos);
    };
    const auto terminando = [this] {
        if (!tela_.Terminando())
            return false;
        GravaLog("*** Application.Terminated");
        return true;
    };
    // A closing application returns the value reached so far, so true does not prove that all the
    // steps ran. EnviaAberturas returns nothing, and a failed opening does not hold back the steps
    // after it.
    bool segue = true;
    cabecalho("*** EnviaAberturas() ");
    EnviaAberturas();
    if (terminando())
        return segue;
    GravaLog("Ultimo_Consumo_Indevido: " + r_.UltimoConsumoIndevido.Format("dd/mm/yyyy hh:nn:ss"));
    const std::int64_t minutos = MinutosDesde(r_.UltimoConsumoIndevido);
    GravaLog("Minutos: " + std::to_string(minutos));
    // Exactly 60 is still too early: counted from 14:00:00, 15:00:59 gives 60 and skips the block,
    // 15:01:00 gives 61 and enters it. When it is skipped, segue stays true and the events and the
    // other lists are still sent.
    if (minutos > 60) {
        // The operations left to finish first (answers not stored yet,
        // cancellations cut short): what they store goes up with the sales
        // and events below.
        cabecalho("*** ConcluiOperacoesInacabadas() ");
        // The result is only logged; a failure here does not stop the sales.
        const Status operacoes = fiscal_.ConcluiOperacoesInacabadas();
        GravaLog("ConcluiOperacoesInacabadas() = " + operacoes.text());
        if (terminando())
            return segue;
        cabecalho("*** EnviaCuponsParaNuvem() ");
        segue = EnviaCuponsParaNuvem(forcado, semEspera);
    }
    if (segue && !terminando()) {
        cabecalho("*** EnviaEventos() ");
        segue = EnviaEventos();
    }
    if (segue && !terminando()) {
        cabecalho("*** EnviaPendenciasFiscais() ");
        segue = EnviaPendenciasFiscais();
    }
    if (segue && !terminando()) {
        cabecalho("*** EnviaRecargas() ");
        segue = EnviaRecargas();
    }
    if (segue && !terminando()) {
        cabecalho("*** EnviaMotivosItens() ");
        segue = EnviaMotivosItens();
    }
    return segue;
}

void TSincronizacao::EnviaAberturas() {
    Legenda("Enviando aberturas...");
    if (!dm_.VerificaTabelas())
        return;
    TSQLListaAberturas aberturas;
    const Status carga = aberturas.CarregaPendentes(dm_.conSQLite, r_.EnviarAberturas);
    if (!carga.ok()) {
        tela_.Legenda(carga.text());
        return;
    }
    tela_.Cursor(1);
    tela_.ProcessaEventos();
    GravaLog("Abert.Count = " + std::to_string(aberturas.Count()));
    int posicao = 0;
    for (const TSQLAbertura& abertura : aberturas) {
        if (Progresso)
            Progresso->AtualizaProgresso("", ++posicao, aberturas.Count());
        tela_.ProcessaEventos();
        const Status envio = EnviaUmaAbertura(abertura);
        if (!envio.ok()) {
            tela_.Legenda(envio.text());
            GravaLog("EnviaUmaAbertura() = " + envio.text());
            continue;
        }
        // Reached only when the opening and all its withdrawals were accepted. A failed mark is
        // shown and logged, and the loop goes on with the next opening.
        const Status marca = dm_.AtualizaAbertura(abertura, 1);
        if (!marca.ok()) {
            tela_.Legenda(marca.text());
            GravaLog("AtualizaAbertura() = " + marca.text());
        }
    }
    tela_.Cursor(0);
    tela_.ProcessaEventos();
}

// The opening goes first, then its withdrawals one by one, and the first failure ends the work.
// Nothing is recorded for a single withdrawal: with three of them and the second refused, a new
// attempt posts the opening and the first one again. An opening without withdrawals gives OK.
Status TSincronizacao::EnviaUmaAbertura(const TSQLAbertura& abertura) {
    GravaLog("EnviaUmaAbertura(): " + abertura.id_abertura);
    // A refusal reads as what was not sent and why (FalhaRetaguarda).
    const Status envio = r_.WS_Aberturas_Post(abertura);
    if (!envio.ok())
        return {envio.code(), FalhaRetaguarda("aberturas", envio, true)};
    GravaLog(envio.text());
    TSQLListaRetiradas retiradas;
    const Status carga = retiradas.Carrega(dm_.conSQLite, abertura.id_abertura);
    if (!carga.ok())
        return carga;
    int i = 0;
    for (const TSQLRetirada& retirada : retiradas) {
        tela_.AdicionaLog(Format("lstRetira[%d].id_abertura_fk=%s", i, retirada.id_abertura_fk.c_str()));
        tela_.AdicionaLog(Format("lstRetira[%d].data_hora=%lld", i, static_cast<long long>(retirada.data_hora)));
        ++i;
        const Status post = r_.WS_Fechamentos_Post(retirada);
        if (!post.ok())
            return {post.code(), FalhaRetaguarda("fechamentos", post, true)};
    }
    return Status::Ok("OK");
}

// Here carga fills the list, envio posts one row and marca records it as sent. contagem is a
// format that takes the row count, or null for no count caption. The result is false when the list
// cannot be read, when a mark fails, or when a POST fails with falhaPara set.
template <class Lista, class Carga, class Envio, class Marca>
bool TSincronizacao::EnviaLista(const char* inicio, const char* contagem, bool falhaPara, bool falhaNaLegenda,
                                Carga carga, Envio envio, Marca marca) {
    Legenda(inicio);
    if (contagem)  // the top-ups and the reasons
        tela_.ProcessaEventos();
    // A failed table check returns true, so the lists that follow still get their turn.
    if (!dm_.VerificaTabelas())
        return true;
    Lista lista;
    const Status carregada = carga(lista);
    if (!carregada.ok()) {
        tela_.Legenda(carregada.text());
        return false;
    }
    if (contagem)
        tela_.Legenda(Format(contagem, lista.Count()));
    tela_.Cursor(1);
    tela_.ProcessaEventos();
    bool resultado = true;
    int posicao = 0;
    for (const auto& linha : lista) {
        if (Progresso)
            Progresso->AtualizaProgresso("", ++posicao, lista.Count());
        tela_.ProcessaEventos();
        const Status enviada = envio(linha);
        if (!enviada.ok()) {
            // The path and the answer's text are logged either way.
            const std::string texto = FalhaRetaguarda(r_.UltimoRecurso, enviada, true);
            if (falhaNaLegenda)
                tela_.Legenda(texto);
            if (!falhaPara) {
                // An event the back office did not take stays pending for
                // the next run, whatever the station number.
                tela_.ProcessaEventos();
                continue;
            }
            resultado = false;
            break;
        }
        // A failed mark stops the list whatever falhaPara says: further rows might be posted
        // without being recorded as sent, and would then go up again.
        const Status marcada = marca(linha);
        if (!marcada.ok()) {
            tela_.Legenda(marcada.text());
            resultado = false;
            break;
        }
    }
    // Both stops leave the loop by break rather than return, so the cursor is put back in those
    // cases too.
    tela_.Cursor(0);
    return resultado;
}

// Refused events are skipped, so the result is true even if none was accepted; only reading the
// list or marking a row can make it false.
bool TSincronizacao::EnviaEventos() {
    return EnviaLista<TSQLListaEventos>(
        "Enviando eventos...", nullptr, false, true,
        [&](TSQLListaEventos& l) { return l.CarregaPendentes(dm_.conSQLite); },
        [&](const TSQLEvento& e) { return r_.WS_Eventos_Post(e); },
        [&](const TSQLEvento& e) { return dm_.AtualizaEventoEnviado(e, 1); });
}

bool TSincronizacao::EnviaPendenciasFiscais() {
    // As the events: one the back office did not take goes next run.
    return EnviaLista<TSQLListaPendenciasFiscais>(
        "Enviando pendências fiscais...", nullptr, false, true,
        [&](TSQLListaPendenciasFiscais& l) { return l.CarregaPendentes(dm_); },
        [&](const TSQLPendenciaFiscal& p) { return r_.WS_PendenciasFiscais_Post(p); },
        [&](const TSQLPendenciaFiscal& p) { return dm_.MarcaPendenciaFiscalEnviada(p.linha); });
}

// The first refused top-up ends the list with false, and ProcessamentoEntreCupons then leaves the
// item reasons for another run.
bool TSincronizacao::EnviaRecargas() {
    return EnviaLista<TSQLListaRecargas>(
        "Enviando recargas...", "Enviando recargas (%d)...", true, true,
        [&](TSQLListaRecargas& l) { return l.CarregaPendentes(dm_.conSQLite, r_.EnviarRecargas); },
        [&](const TSQLRecarga& x) { return r_.WS_Recargas_Post(x); },
        [&](const TSQLRecarga& x) { return dm_.AtualizaRecargaEnviada(x, 1); });
}

bool TSincronizacao::EnviaMotivosItens() {
    return EnviaLista<TSQLListaMotivosItens>(
        "Enviando motivos...", "Enviando motivos (%d)...", true, false,
        [&](TSQLListaMotivosItens& l) {
            return l.CarregaPendentes(dm_.conSQLite, r_.EnviarMotivos, r_.PontoVenda->IdUsuario);
        },
        [&](const TSQLMotivosItem& m) { return r_.WS_MotivosItens_Post(m); },
        [&](const TSQLMotivosItem& m) {
            // The row is identified by the sale number together with the item's sequence in that
            // sale.
            return dm_.AtualizaItemEnviado(static_cast<std::int32_t>(m.num_cupom_fk),
                                           static_cast<std::int32_t>(m.sequencia_item), 1);
        });
}

// ---------------------------------------------------------------------------
// Local diagnostics

bool TSincronizacao::DiagnosticoLocal() {
    // The openings are corrected before they are read, so the report shows them after the
    // correction. The result speaks for the local steps alone: a failed POST is logged and shown,
    // but the method goes on and can still return true.
    GravaLog("*** DiagnosticoLocal() " + Agora());
    if (!dm_.CorrigeAberturas(Progresso))
        return false;
    TSQLDiagnostico aberturas;
    const Status carga = aberturas.aberturas.Carrega(dm_.conSQLite);
    GravaLog("DiagnosticaAberturas() = " + carga.text());
    if (!carga.ok()) {
        tela_.Legenda(carga.text());
        return false;
    }
    const Status post = r_.WS_Diagnostico_Post(aberturas);
    if (!post.ok()) {
        GravaLog("WS_Diagnostico_Post() = " + post.text());
        tela_.Legenda(post.text());
    }
    TSQLDiagCupom cupons;
    const Status cargaCupons = cupons.cupons.Carrega(dm_.conSQLite);
    if (!cargaCupons.ok()) {
        GravaLog("DiagnosticaCupons() = " + cargaCupons.text());
        tela_.Legenda(cargaCupons.text());
        return false;
    }
    // Emitente has to be filled before this call, because the issuer's number is taken from that
    // record and not from the database.
    cupons.cnpj = Emitente.pessoa.cpf_cnpj;
    cupons.pdv = r_.PontoVenda->NumPdv;
    const Status postCupons = r_.WS_DiagnosticoCupom_Post(cupons);
    if (!postCupons.ok()) {
        GravaLog("WS_DiagnosticoCupom_Post() = " + postCupons.text());
        tela_.Legenda(postCupons.text());
    }
    return true;
}

}  // namespace pdv
