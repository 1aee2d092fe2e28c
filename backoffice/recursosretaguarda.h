#pragma once

#include <string>

#include "backoffice/clienteretaguarda.h"
#include "records/iprogress.h"
#include "records/retag_bandeiras.h"
#include "records/retag_bandsitef.h"
#include "records/retag_certificado.h"
#include "records/retag_classesfiscais.h"
#include "records/retag_comprovantes.h"
#include "records/retag_emitente.h"
#include "records/retag_layout.h"
#include "records/retag_motivos.h"
#include "records/retag_permissoes.h"
#include "records/retag_planos.h"
#include "platform/status.h"

namespace pdv {

// The back office's settings resources and their cache files.
class TRecursosRetaguarda : public virtual TClienteRetaguarda {
public:
    // Each GET writes the body of a successful answer to its cache file
    // (line-feed line ends, UTF-8, private to the station user) and gives Ok
    // "OK"; when the answer did not come it gives the cause (an Offline
    // "OFFLINE..." refusal, the back office's message or the error's status:
    // PeloTransporte), and when it cannot be read as the resource's record
    // it names it so (RespostaIlegivel); either way the file is left as it
    // was. A file that cannot be written is named by what it holds and the
    // cause (FalhaDeArquivo, the path in the log).
    // The certificate's file holds its answer encrypted under the station
    // key of the folder the file is in, so it opens on this station only.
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
    // or damaged file: the strict ones give the error, naming what the file
    // holds, the cause and what to do (the path and the reader's words in
    // the log); the lenient ones (bandeiras, bandsitef, planos) log it and
    // give Ok "OK".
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

private:
    // R: the resource's record, which the answer must decode into.
    template <class R>
    Status GetCache(const std::string& recurso, IProgress* progresso, const std::string& arquivo);
};

}  // namespace pdv
