// The run after login and the daily rebuild of the local database.
#include <exception>

#include "backoffice/nomerecurso.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "sync/tsincronizacao.h"

namespace pdv {

namespace {

// The five catalogue loads share one shape; they differ in their texts and
// in the request and bulk load they run.
struct TextosCarga {
    const char* recurso;
    // Shown and logged before the request runs; gravacao is the same for the bulk load that
    // follows it.
    const char* pedido;
    const char* gravacao;
    // When true, Carrega moves the step bar twice, once before the request and once before the
    // bulk load. Four of the five loads set it, so a full rebuild moves the bar 8 steps.
    bool avancaBarra;
};

}  // namespace

// Logs the raw status and returns the sentence for the operator. A DataError gets a fixed text, as
// its raw status would mean nothing at the counter; other failures carry the trimmed status text.
// The verb follows the case: "enviar" when envio is set, otherwise "ler" for an unreadable answer
// and "baixar" for the rest.
std::string TSincronizacao::FalhaRetaguarda(const std::string& recurso, const Status& status, bool envio) {
    GravaLog(Format("/%s/ = %s", recurso.c_str(), status.text().c_str()));
    const std::string oQue = NomeDoRecurso(recurso);
    if (status.code() == Outcome::DataError)
        return Format(
            "Não foi possível %s %s: a retaguarda respondeu algo ilegível; tente de novo e, se continuar, "
            "chame o suporte da retaguarda",
            envio ? "enviar" : "ler", oQue.c_str());
    return Format("Não foi possível %s %s: %s", envio ? "enviar" : "baixar", oQue.c_str(), Trim(status.text()).c_str());
}

// Ends the run with a caption and a log line. It returns false in all cases, so a failing step of
// InicializaPDV can be written as "return Para(...)".
bool TSincronizacao::Para(const std::string& texto) {
    ocupado_ = false;
    tela_.Legenda(texto);
    GravaLog(texto);
    return false;
}

void TSincronizacao::Baixa(const std::string& recurso, const Status& status) {
    if (!status.ok()) {
        // The back office out of reach: counted, not the other failures.
        if (status.offline())
            ++ContadorOffline;
        tela_.Legenda(FalhaRetaguarda(r_.UltimoRecurso.empty() ? recurso : r_.UltimoRecurso, status));
    }
}

// The steps run in a fixed order: commands, then configuration files (each downloaded to the cache
// folder and then loaded from it), screens, fiscal and TEF components, local database, and last
// the checks. A failed download alone does not stop it, but a failed load does. True means the run
// reached its end.
bool TSincronizacao::InicializaPDV() {
    // The run calls ProcessaEventos many times, so a second click can enter here while the first
    // call is still working. The refused call returns before limpa exists and so leaves the
    // running call's flag alone.
    if (ocupado_) {
        GravaLog("**** Dedinho nervoso ****");
        return false;
    }
    // Counts for this run only; the decision on the daily rebuild further down depends on it.
    ContadorOffline = 0;
    ocupado_ = true;
    // Holds the flag by reference and clears it on every way out, exceptions included; a flag left
    // set would make each later call be refused.
    struct Limpa {
        bool& f;
        ~Limpa() { f = false; }
    } limpa{ocupado_};
    const std::string& pasta = Estacao.PastaCache;
    // Downloads one resource to its cache file, with icon 6 during the request and 5 after it. The
    // path is joined without a separator ("emitente" gives pasta + "emitente.conf"), so PastaCache
    // has to end in one. Not to be confused with the method Baixa, which only reports the result.
    const auto baixa = [&](const char* recurso, auto pedido, bool passo = true) {
        if (passo)
            tela_.Icone(6);
        tela_.ProcessaEventos();
        Baixa(recurso, (r_.*pedido)(Progresso, pasta + recurso + ".conf"));
        if (passo) {
            tela_.Passo();
            tela_.Icone(5);
            tela_.ProcessaEventos();
        }
    };
    tela_.Passo();
    // Progresso may be null, so it is tested before each direct use.
    if (Progresso)
        Progresso->AtualizaProgresso("", 0, -1);

    Legenda("AGUARDE: Inicializando PDV (comandos)...");
    // The commands go straight into memory, with no cache file. They are applied before the other
    // requests because they can change the station's settings and the sending limits.
    Baixa("comandos", r_.WS_Comandos_Get(Progresso, Comandos));
    GravaLog("Comandos = " + std::to_string(Comandos.pdv_ini.Count()));
    ProcessaComandos(Comandos);

    Legenda("AGUARDE: Inicializando PDV (emitente)...");
    baixa("emitente", &TRetaguarda::WS_Emitente_Get);
    if (const Status s = r_.CarregaEmitente(Emitente, pasta + "emitente.conf"); !s.ok())
        return Para(s.text());
    GravaLog("URL Fotos = " + Emitente.url_fotos);
    GravaLog(Format("Versão NFe = %.2f", Emitente.versao_nfe.ToDouble()));

    Legenda("AGUARDE: Buscando certificado...");
    tela_.Passo();
    baixa("certificado", &TRetaguarda::WS_Certificado_Get);
    // The certificate is requested for every issuer but loaded only when mei is false. The same
    // flag skips the NFC-e and TEF start below, so a missing certificate cannot stop a mei
    // station.
    if (!Emitente.mei)
        if (const Status s = r_.CarregaCertificado(Certificado, pasta + "certificado.conf"); !s.ok())
            return Para(s.text());

    Legenda("AGUARDE: Buscando classes fiscais...");
    baixa("classes", &TRetaguarda::WS_Classes_Get);
    if (const Status s = r_.CarregaClasses(Classes, pasta + "classes.conf"); !s.ok())
        return Para(s.text());
    GravaLog(Format("ListaClasses.cfisc.Count= %d", Classes.cfisc.Count()));

    Legenda("AGUARDE: Buscando permissões...");
    baixa("permissoes", &TRetaguarda::WS_Permissoes_Get);
    if (const Status s = r_.CarregaPermissoes(Permissoes, pasta + "permissoes.conf"); !s.ok())
        return Para(s.text());
    GravaLog(Format("ListaPermissoes.perm.Count= %d", Permissoes.perm.Count()));

    Legenda("AGUARDE: Buscando motivos...");
    tela_.Icone(6);
    tela_.ProcessaEventos();
    // Resource and cache file are called "justificativas" here, while the request, the loader and
    // the list say "motivos"; the load below must read the same file name.
    Baixa("justificativas", r_.WS_Motivos_Get(Progresso, pasta + "justificativas.conf"));
    tela_.Passo();
    tela_.Icone(5);
    if (const Status s = r_.CarregaMotivos(Motivos, pasta + "justificativas.conf"); !s.ok())
        return Para(s.text());
    GravaLog(Format("ListaMotivos.motivos.Count= %d", Motivos.motivos.Count()));

    Legenda("AGUARDE: Configurando layout...");
    baixa("layout", &TRetaguarda::WS_Layout_Get);
    if (const Status s = r_.CarregaLayout(Layout, pasta + "layout.conf"); !s.ok())
        return Para(s.text());
    tela_.Passo();
    if (Progresso)
        Progresso->AtualizaProgresso("", 0, -1);
    // Comes after the layout is loaded, as do the positioning routines below. The text is logged
    // on success too.
    const Status teclado = tela_.ConfiguraTeclado();
    GravaLog("ConfiguraTeclado = " + teclado.text());
    if (!teclado.ok())
        return Para(teclado.text());
    tela_.MontaMenuLiberacao();
    for (const char* rotina : {"CarregaFontes", "Venda_PosicionaCampos", "Pagto_PosicionaCampos",
                               "Pesquisa_PosicionaCampos", "Cadastro_PosicionaCampos"}) {
        GravaLog(rotina);
        tela_.Posiciona(rotina);
    }
    GravaLog(std::string("Emitente.mei = ") + (Emitente.mei ? "True" : "False"));

    if (!Emitente.mei) {
        Legenda("AGUARDE: Inicializando NFCe...");
        // The fiscal component's name ("VIRi") is the log's; the operator
        // reads what could not be done.
        if (const Status s = fiscal_.InicializaNFCe(); !s.ok()) {
            GravaLog("VIRi: " + s.text());
            return Para("Não foi possível preparar a emissão da NFC-e: " + s.text());
        }
        Legenda("AGUARDE: Inicializando TEF...");
        if (const Status s = tef_.InicializaTEF(); !s.ok())
            return Para("TEF: " + s.text());
    }

    tela_.Icone(6);
    // The download is an argument, so it has already finished when the body starts. The load is
    // passed as a function instead: C++ does not fix the order in which arguments are evaluated,
    // and a load passed as a plain Status could read the file before the download wrote it.
    const auto loader = [&](const char* recurso, Status baixado, auto carga) {
        Baixa(recurso, baixado);
        const Status s = carga();
        if (!s.ok()) {
            Para(s.text());
            return false;
        }
        return true;
    };
    // The || chain stops at the first failed load, so the downloads after it are not even
    // requested.
    if (!loader("bandeiras", r_.WS_Bandeiras_Get(Progresso, pasta + "bandeiras.conf"),
                [&] { return r_.CarregaBandeiras(Bandeiras, pasta + "bandeiras.conf"); }) ||
        !loader("bandsitef", r_.WS_BandSitef_Get(Progresso, pasta + "bandsitef.conf"),
                [&] { return r_.CarregaBandSitef(BandeirasSitef, pasta + "bandsitef.conf"); }) ||
        !loader("comprovantes", r_.WS_Comprovantes_Get(Progresso, pasta + "comprovantes.conf"),
                [&] { return r_.CarregaComprovantes(Comprovantes, pasta + "comprovantes.conf"); }))
        return false;
    tela_.Icone(5);
    if (!loader("planos", r_.WS_Planos_Get(Progresso, pasta + "planos.conf"),
                [&] { return r_.CarregaPlanos(Planos, pasta + "planos.conf"); }))
        return false;
    GravaLog(Format("Planos=%d, Formas=%d", Planos.planos.Count(), Planos.formas.Count()));

    Legenda("AGUARDE: Inicializando PDV (schema)...");
    tela_.Passo();
    // A failed schema request is tolerated when the local tables pass VerificaTabelas, which is
    // called only in that case. This request does not go through Baixa, so it never adds to
    // ContadorOffline.
    if (const Status schema = r_.WS_Schema_Get(Progresso, Schema); !schema.ok() && !dm_.VerificaTabelas())
        return Para(FalhaRetaguarda("schema", schema));
    Legenda("AGUARDE: Inicializando PDV (sqlite)...");
    tela_.Passo();
    std::int64_t produtos = 0;
    const Status sqlite = dm_.InicializaSQLite(Schema, produtos);
    tela_.AdicionaLog(sqlite.text());
    if (!sqlite.ok())
        return Para(sqlite.text());

    GravaLog("Contador de falhas (offline): " + std::to_string(ContadorOffline));
    // Only offline failures count, out of the 11 requests reported through Baixa. With 4 of them
    // the block still runs; with 5 the counts, the rebuild and the new DataLogin are all skipped,
    // and the run goes on with the local database as it is.
    if (ContadorOffline <= 4) {
        if (const Status contagem = dm_.ContagemRegistros("CONTAGEM"); !contagem.ok())
            GravaLog("ContagemRegistros: " + contagem.text());
        // Without the time of day, the test is true only for the first login of a day. If
        // DataLogin is yesterday, a login at 08:00 rebuilds; one at 15:00 finds DataLogin equal to
        // hoje and skips it, unless carga_tabelas asks for the load.
        const DateTime hoje = DateTime::Now().DatePart();
        if (r_.PontoVenda->DataLogin < hoje || estacao_.Login().carga_tabelas) {
            if (!RecriaBaseLocal()) {
                ocupado_ = false;  // the caption is the one the rebuild left
                return false;
            }
        }
        // Set only once the rebuild has succeeded or was not needed. After a failed rebuild the
        // old date stays, so the next login tries again.
        r_.PontoVenda->DataLogin = hoje;
        const Status conferencia = dm_.ContagemRegistros("CONFERENCIA");
        if (!conferencia.ok()) {
            tela_.AdicionaLog(conferencia.text());
            return Para(conferencia.text());
        }
    }

    tela_.Passo();
    tela_.ProcessaEventos();
    // The result is only logged and does not stop the run, unlike that of DiagnosticoLocal below.
    const bool entre = ProcessamentoEntreCupons(false);
    GravaLog(std::string(" * ProcessamentoEntreCupons() = ") + (entre ? "True" : "False"));
    tela_.Passo();
    tela_.ProcessaEventos();
    const bool diagnostico = DiagnosticoLocal();
    GravaLog(std::string(" * DiagnosticoLocal() = ") + (diagnostico ? "True" : "False"));
    if (!diagnostico) {
        ocupado_ = false;
        return false;
    }
    tela_.Icone(5);
    // Cleared before the last ProcessaEventos, so an event handled there no longer finds the
    // station busy.
    ocupado_ = false;
    tela_.Legenda("PDV inicializado...");
    tela_.ProcessaEventos();
    return true;
}

// Applies the settings first and then the list of sales. An unknown section, an unknown key or a
// failed update is logged and passed over, so one bad command does not hold back the others.
void TSincronizacao::ProcessaComandos(const TRetagComandos& comandos) {
    for (const TRetagCmdPdvIni& c : comandos.pdv_ini) {
        GravaLog(Format("[%s]%s=%s", c.secao.c_str(), c.chave.c_str(), c.valor.c_str()));
        if (c.secao == "ESTACAO") {
            if (c.chave == "GavetaSinalInvertido")
                r_.PontoVenda->GavetaSinalInvertido = StrToIntDef(c.valor, 0) > 0;
            else
                GravaLog(Format("Chave inválida: [%s] ", c.secao.c_str()) + "\"" + c.chave + "\"");
        } else if (c.secao == "LIMITES") {
            // Points at the limit the key names, or at nothing for an unknown key. A new limit
            // needs only one more line here. A value that is not a number is stored as 0.
            std::int32_t* limite = c.chave == "EnviarCupons"      ? &r_.EnviarCupons
                                   : c.chave == "EnviarAberturas" ? &r_.EnviarAberturas
                                   : c.chave == "EnviarRecargas"  ? &r_.EnviarRecargas
                                   : c.chave == "EnviarMotivos"   ? &r_.EnviarMotivos
                                                                  : nullptr;
            if (limite)
                *limite = StrToIntDef(c.valor, 0);
            else
                GravaLog(Format("Chave inválida: [%s] ", c.secao.c_str()) + "\"" + c.chave + "\"");
        } else {
            GravaLog(Format("Seção inválida: [%s]", c.secao.c_str()));
        }
    }
    for (const TRetagCmdEnviarXml& x : comandos.enviar_xml) {
        GravaLog(Format("[%s] Cupom %lld", x.chave_acesso.c_str(), static_cast<long long>(x.num_cupom)));
        const Status s = dm_.AtualizaCupomEnviado(static_cast<std::int32_t>(x.num_cupom), 0, false);
        if (!s.ok())
            GravaLog(" * AtualizaCupomEnviado() = " + s.text());
    }
}

// ---------------------------------------------------------------------------
// Daily rebuild

bool TSincronizacao::RecriaBaseLocal() {
    // The catalogue load is the day's largest peak of memory: what it freed
    // goes back to the system once it is over, however it ended.
    struct DevolveNoFim {
        // A reference to DevolveMemoria, which may be empty and is therefore tested. The function
        // must not throw: an exception leaving a destructor ends the program. Each catalogue
        // structure is local to its Carrega... method, so it is already freed when this runs.
        const std::function<void()>& devolve;
        ~DevolveNoFim() {
            if (devolve)
                devolve();
        }
    } devolve{DevolveMemoria};
    // Declared outside the try so that an exception and a returned failure take the same path:
    // logged, then the rebuild ends.
    Status inicio = Status::Ok();
    try {
        inicio = dm_.InicializaDatabase(Schema);
    } catch (const std::exception& e) {
        inicio = Status::Failure(e.what());
    }
    GravaLog("InicializaDatabase() = " + inicio.text());
    if (!inicio.ok())
        return false;
    // Each load writes to cnxDados, while conSQLite stays the source for the copies below. The
    // chain stops at the first failure, with that load's caption left on the screen.
    if (!CarregaUsuarios() || !CarregaSkus() || !CarregaMercadorias() || !CarregaBarcodes() || !CarregaPLU())
        return false;
    // Copied into a vector because one more table may join the fixed list.
    std::vector<std::string> tabelas(std::begin(TdtmPdv::TabelasTransacionais),
                                     std::end(TdtmPdv::TabelasTransacionais));
    // The substitutes' numbers (a table of the station's own) go along, so
    // no later sale takes one of them.
    try {
        // The table is looked for in the current database and created in the new one, since the
        // copy needs it at both ends. A station without it simply copies the fixed list.
        if (TFiscalLoja::TemTabelaSubstituicoes(dm_.conSQLite)) {
            TFiscalLoja::CriaTabelaSubstituicoes(dm_.cnxDados);
            tabelas.push_back(TdtmPdv::kTabelaSubstituicoes);
        }
    } catch (const std::exception& e) {
        tela_.Legenda(e.what());
        return false;
    }
    // The first failed copy ends the rebuild before the swap, so a database lacking part of the
    // station's own rows never takes the place of the current one.
    for (const std::string& tabela : tabelas) {
        const Status copia = dm_.CopiaTabela(dm_.conSQLite, dm_.cnxDados, tabela);
        GravaLog(std::string("CopiaTabela(") + tabela + ") = " + copia.text());
        if (!copia.ok()) {
            tela_.Legenda(copia.text());
            return false;
        }
    }
    // Last on purpose: it is reached only after all five loads and all the copies have succeeded.
    const Status troca = dm_.TrocaDatabase();
    if (!troca.ok())
        tela_.Legenda(troca.text());
    return troca.ok();
}

namespace {

// Runs a load in two halves that share a structure owned by the caller: pedido fills it and carga
// writes it to the database. Both lambdas capture it by reference, which holds because they are
// called before the caller returns. A failed request is worded by FalhaRetaguarda, a failed write
// shows its own text.
template <class Pedido, class Carga>
bool Carrega(ITelaSinc& tela, const TextosCarga& t, Pedido pedido, Carga carga) {
    tela.Cursor(1);
    tela.Legenda(t.pedido);
    GravaLog(t.pedido);
    if (t.avancaBarra)
        tela.Passo();
    tela.ProcessaEventos();
    const Status baixado = pedido();
    if (!baixado.ok()) {
        tela.Legenda(TSincronizacao::FalhaRetaguarda(t.recurso, baixado));
        tela.Cursor(0);
        return false;
    }
    tela.Cursor(2);
    tela.Legenda(t.gravacao);
    GravaLog(t.gravacao);
    if (t.avancaBarra)
        tela.Passo();
    tela.ProcessaEventos();
    const Status gravado = carga();
    // Reset before the status is tested, so one call serves both success and failure.
    tela.Cursor(0);
    if (!gravado.ok()) {
        tela.Legenda(gravado.text());
        return false;
    }
    tela.ProcessaEventos();
    return true;
}

}  // namespace

// The only load that leaves the step bar where it is.
bool TSincronizacao::CarregaUsuarios() {
    TRetagUsuarios usuarios;
    return Carrega(
        tela_,
        {"usuarios", "AGUARDE: Chamando webservice (usuarios)...", "AGUARDE: Gravando base local (usuarios)...", false},
        [&] { return r_.WS_Usuarios_Get(Progresso, usuarios); },
        [&] { return dm_.BatchLoadUsuarios(dm_.cnxDados, usuarios, Progresso); });
}

bool TSincronizacao::CarregaSkus() {
    GravaLog("CarregaSkus()");
    TRetagSkus skus;
    return Carrega(
        tela_, {"skus", "AGUARDE: Chamando webservice (skus)...", "AGUARDE: Gravando base local (skus)...", true},
        [&] { return r_.WS_Skus_Get(Progresso, skus); },
        [&] { return dm_.BatchLoadSkus(dm_.cnxDados, skus, Progresso); });
}

// The back office calls these mercadorias, but the bulk load that stores them is
// BatchLoadProdutos.
bool TSincronizacao::CarregaMercadorias() {
    TRetagMercadorias mercadorias;
    return Carrega(
        tela_,
        {"mercadorias", "AGUARDE: Chamando webservice (mercadorias)...",
         "AGUARDE: Gravando base local (mercadorias)...", true},
        [&] { return r_.WS_Mercadorias_Get(Progresso, mercadorias, true, false, 0, DateTime()); },
        [&] { return dm_.BatchLoadProdutos(dm_.cnxDados, mercadorias, Progresso); });
}

bool TSincronizacao::CarregaBarcodes() {
    TRetagCodBarras barcodes;
    return Carrega(
        tela_,
        {"barcodes", "AGUARDE: Chamando webservice (barcodes)...", "AGUARDE: Gravando base local (barcodes)...", true},
        [&] { return r_.WS_Barcodes_Get(Progresso, barcodes); },
        [&] { return dm_.BatchLoadBarcodes(dm_.cnxDados, barcodes, Progresso); });
}

// The resource name here is "pricelookup", not PLU; it is the name FalhaRetaguarda logs and looks
// up for the operator's text.
bool TSincronizacao::CarregaPLU() {
    TRetagPlu plu;
    return Carrega(
        tela_, {"pricelookup", "Chamando webservice (PLU)...", "Gravando base local (PLU)...", true},
        [&] { return r_.WS_PriceLookup_Get(Progresso, plu); },
        [&] { return dm_.BatchLoadPLU(dm_.cnxDados, plu, Progresso); });
}

}  // namespace pdv
