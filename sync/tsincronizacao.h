#pragma once
// The synchronisation of the station with the back office, as the main
// window runs it: InicializaPDV after each login, the daily rebuild of the
// local database, the uploads between sales (openings, sales with their
// SEFAZ reconciliation, events, fiscal pending items, top-ups and item reasons) and the local
// diagnostics.
#include <cstdint>
#include <functional>
#include <string>

#include "records/iestacao.h"
#include "records/iprogress.h"
#include "records/retag_bandeiras.h"
#include "records/retag_bandsitef.h"
#include "records/retag_barcodes.h"
#include "records/retag_certificado.h"
#include "records/retag_classesfiscais.h"
#include "records/retag_comandos.h"
#include "records/retag_comprovantes.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_login.h"
#include "records/retag_mercadorias.h"
#include "records/retag_motivos.h"
#include "records/retag_permissoes.h"
#include "records/retag_planos.h"
#include "records/retag_plu.h"
#include "records/retag_schema.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "backoffice/tretaguarda.h"
#include "platform/process.h"
#include "store/tdtmpdv.h"
#include "store/tsqlabertura.h"
#include "store/tsqlcupom.h"
#include "store/tsqlpendenciafiscal.h"
#include "sync/isincronizacao.h"

namespace pdv {

// Where the synchronisation keeps its files. The station settings it reads
// and changes (the day of the last completed rebuild check, the drawer's
// inverted signal, the operator of the voidings and of the item reasons)
// are the back-office client's station record's; the login and the till
// opening are read through IEstacao.
struct TEstacaoSinc {
    std::string PastaCache;  // folder of the settings cache files (ending with "/")
};

class TSincronizacao {
public:
    // estacao: the last login's answer (its rebuild request) and the till
    // opening in use, read as the run needs them.
    TSincronizacao(TRetaguarda& retaguarda, TdtmPdv& dm, const IEstacao& estacao, IFiscalSinc& fiscal, ITefSinc& tef,
                   ITelaSinc& tela);

    // The records filled by the run after login.
    TRetagComandos Comandos;
    TRetagEmitente Emitente;
    TRetagCertificado Certificado;
    TRetagClassesFiscais Classes;
    TRetagPermissoes Permissoes;
    TRetagMotivos Motivos;
    TRetagLayout Layout;
    TRetagBandeiras Bandeiras;
    TRetagBandeirasSitef BandeirasSitef;
    TRetagComprovantes Comprovantes;
    TRetagPlanos Planos;
    TRetagSchema Schema;
    TEstacaoSinc Estacao;
    TSQLCupom CupFisc;  // the current-sale record
    IProgress* Progresso = nullptr;  // the status-bar bar
    // Hands the heap's free memory back to the system once the daily
    // rebuild's peak is over (DevolveMemoriaLiberada; a test counts it).
    std::function<void()> DevolveMemoria = [] { (void)DevolveMemoriaLiberada(); };
    int ContadorOffline = 0;  // of the latest InicializaPDV

    bool Ocupado() const { return ocupado_; }  // InicializaPDV in progress
    bool ProcessandoEntreCupons() const { return processando_; }

    bool InicializaPDV();
    void ProcessaComandos(const TRetagComandos& comandos);

    bool RecriaBaseLocal();
    bool CarregaUsuarios();
    bool CarregaSkus();
    bool CarregaMercadorias();
    bool CarregaBarcodes();
    bool CarregaPLU();

    // semEspera: a pending document is sent again without waiting the
    // minutes between two attempts (SEFAZ has just been found answering
    // again, so the wait, meant for a SEFAZ still away, would only delay it).
    bool ProcessamentoEntreCupons(bool forcado, bool semEspera = false);
    void EnviaAberturas();
    Status EnviaUmaAbertura(const TSQLAbertura& abertura);
    bool EnviaEventos();
    // The fiscal pending items, and what became of each, as they change.
    bool EnviaPendenciasFiscais();
    bool EnviaRecargas();
    bool EnviaMotivosItens();

    bool EnviaCuponsParaNuvem(bool forcado, bool semEspera = false);

    bool DiagnosticoLocal();

    // A key taken from a SEFAZ answer: the 44 characters after the marker,
    // accepted only when they are 44 digits (empty otherwise).
    static std::string ChaveAposMarcador(const std::string& texto, const std::string& marcador, bool semCaixa);
    // The file names under the folder (and its subfolders) holding the key,
    // in name order.
    static std::vector<std::string> ArquivosDaChave(const std::string& pasta, const std::string& chave);
    // What the operator reads of a download (envio: an upload) of the
    // back office's resource that failed: one sentence naming what was not
    // read or sent, why and what to do; an answer that could not be read
    // (DataError) as such. The resource's path and the request's own text
    // ("/mercadorias/ = ...") go to the log.
    static std::string FalhaRetaguarda(const std::string& recurso, const Status& status, bool envio = false);

private:
    void Legenda(const std::string& texto);  // caption, also logged
    // The shape of the event, top-up and reason uploads: a failed POST stops
    // the run (falhaPara) or leaves the row pending and goes on; its text
    // goes to the caption or only to the log.
    template <class Lista, class Carga, class Envio, class Marca>
    bool EnviaLista(const char* inicio, const char* contagem, bool falhaPara, bool falhaNaLegenda, Carga carga,
                    Envio envio, Marca marca);
    bool Para(const std::string& texto);  // a stop of InicializaPDV
    void Baixa(const std::string& recurso, const Status& status);
    enum class Decisao { Marca, Proximo };
    bool CupomComChave(int n, std::int32_t num, const std::string& chave, bool semEspera, bool& marcar);
    Decisao ConsultaSefaz(std::int32_t num, const std::string& chave, const std::string& arquivo, bool& marcar);
    void CupomSemChave(std::int32_t num);
    void MarcaEnviado(std::int32_t num);
    // The document's file uploaded under sale num.
    Status EnviaArquivo(std::int32_t num, const std::string& chave, const std::string& arquivo, const char* carregando,
                        const char* enviando);
    bool Reenvia(std::int32_t num, const std::string& chave, const std::string& arquivo, bool& marcar);

    TRetaguarda& r_;
    TdtmPdv& dm_;
    const IEstacao& estacao_;
    IFiscalSinc& fiscal_;
    ITefSinc& tef_;
    ITelaSinc& tela_;
    bool ocupado_ = false;
    bool processando_ = false;
    int consultas_ = 0;  // SEFAZ queries of the current sales upload
    int baixados_ = 0;  // sales settled by it
};

}  // namespace pdv
