// Cancellation, number voiding and reprint of the NFC-e of a sale.

#include "fiscal/issuing/eventosnfce.h"

#include "fiscal/codes/tiposevento.h"
#include "fiscal/codes/validadoresdfe.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/respostasnaogravadas.h"
#include "fiscal/issuing/substituicaonfce.h"
#include "fiscal/issuing/temtrecho.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/conssitnfe.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nfeservicoassinado.h"
#include "fiscal/sefaz/reteventonfe.h"
#include "fiscal/sefaz/retinutnfe.h"
#include "platform/diariogravacoes.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "store/fiscalloja.h"
#include "store/linhasql.h"
#include "store/teventosefaz.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace pdv {

namespace {

// A failure of the fiscal stack as one line for the operator: its lines
// joined, without the address and without echoed XML.
std::string MotivoEmUmaLinha(const std::string& texto) {
    std::string linha;
    for (std::string parte : SplitLines(texto)) {
        parte = Trim(parte);
        if (parte.empty() || parte.rfind("URL:", 0) == 0 || parte[0] == '<')
            continue;
        linha += (linha.empty() ? "" : " - ") + parte;
    }
    // Cut at 200 bytes, never inside a character.
    std::size_t fim = std::min<std::size_t>(linha.size(), 200);
    while (fim < linha.size() && fim > 0 && (static_cast<unsigned char>(linha[fim]) & 0xC0) == 0x80)
        --fim;
    return linha.substr(0, fim);
}

// The cause of a store's failure for the operator's line: without the
// routine's name it begins with ("GravaEvento(): ..."), on one line.
std::string CausaDaFalha(const std::string& texto) {
    const std::size_t fim = texto.find("(): ");
    const bool rotina = fim != std::string::npos && fim > 0 &&
                        std::all_of(texto.begin(), texto.begin() + static_cast<std::ptrdiff_t>(fim),
                                    [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    return MotivoEmUmaLinha(rotina ? texto.substr(fim + 4) : texto);
}

// The mark of a sale whose cancellation SEFAZ registered, whichever road
// finished it (the checkout's own ends there too). 'C', which earlier
// versions left as a first mark, is taken over by it.
constexpr char kCancelado = 'X';
bool Cancelado(const std::string& status) { return status == "C" || status == "X"; }
// A sale that takes the mark: a valid one, or one left at the first mark.
bool MarcaCancelado(const std::string& status) { return status == "V" || status == "C"; }

// A cancellation sent whose answer did not come back: the record keeps it,
// and the station settles it from what SEFAZ holds.
Status CancelamentoSemResposta(std::int32_t numCupom) {
    return Status::Offline(
        Format("Cancelamento do cupom %d enviado, mas a resposta da SEFAZ não chegou: ele será "
               "concluído no próximo login ou sincronização",
               numCupom));
}

constexpr std::size_t kMinimoJustificativa = 15;

// Characters of a UTF-8 text.
std::size_t Caracteres(const std::string& texto) {
    std::size_t n = 0;
    for (const char c : texto)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Everything the event row holds, so that a row that could not be stored
// can be stored again from the log.
std::string DescreveEvento(const TEventoSefaz& e, std::int32_t motivo, std::int32_t ambiente, std::int32_t autorizador,
                           Money valor) {
    return Format(
        "chave_acesso_fk=%s num_protocolo=%s tp_evento_fk=%s datahora_registro=%s nseq_evento=%d ver_aplic=%s "
        "corgao_fk=%d cstat_fk=%d justif=%d tpamb=%d id_autoriz=%d valor_inut=%s",
        e.chNFe.c_str(), e.nProt.c_str(), e.tpEvento.c_str(), e.dhRegEvento.Format("yyyy-mm-dd hh:nn:ss").c_str(),
        e.nSeqEvento, e.verAplic.c_str(), e.cOrgao, e.cStat, motivo, ambiente, autorizador,
        Format("%.2f", valor.ToDouble()).c_str());
}

// The CNPJ of the issuer as the 14 characters of a key: the text without
// its punctuation, letters in upper case (alphanumeric CNPJs), zeros on
// the left; the number when the text is empty.
std::string CnpjChave(const TRetagDadosPessoa& pessoa) {
    std::string cnpj;
    for (const char c : pessoa.cnpj_alfanum)
        if (std::isalnum(static_cast<unsigned char>(c)))
            cnpj += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cnpj.empty())
        return Format("%.14lld", static_cast<long long>(pessoa.cpf_cnpj));
    if (cnpj.size() < 14)
        cnpj.insert(0, 14 - cnpj.size(), '0');
    return cnpj;
}

// The event row of a granted voiding (stored as the voiding's kind of
// event, under the voiding's key).
TEventoSefaz LinhaDaInutilizacao(const std::string& chave, const std::string& nProt, const DateTime& dhRecbto,
                                 const std::string& verAplic, std::int32_t cOrgao, std::int32_t cStat) {
    TEventoSefaz linha;
    linha.chNFe = chave;
    linha.nProt = nProt;
    linha.tpEvento = TpEventoToStr(teCancelamento);
    linha.dhRegEvento = dhRecbto;
    linha.nSeqEvento = 1;
    linha.verAplic = verAplic;
    linha.cOrgao = cOrgao;
    linha.cStat = cStat;
    return linha;
}

// Why a stored proof file proves nothing: what the system said of its read,
// or, when it reads, that prova finds no answer of SEFAZ in its text; empty
// when it proves.
std::string CausaSemProva(const std::string& arquivo, const std::function<bool(const std::string&)>& prova) {
    const std::optional<std::string> texto = ReadFileText(arquivo);
    if (!texto)
        return MotivoFalhaSistema(errno);
    return prova(*texto) ? std::string() : std::string("sem a resposta da SEFAZ");
}

// Why a stored procEventoNFe file is no proof of the cancellation of chave
// under protocolo (any, when 0): it must read and hold SEFAZ's registration
// of it. Empty when it proves.
std::string CausaSemProvaDoCancelamento(const std::string& arquivo, const std::string& chave, std::int64_t protocolo) {
    return CausaSemProva(arquivo, [&](const std::string& texto) {
        const std::optional<TCancelamentoSefaz> c = CancelamentoDoEvento(texto);
        return c && c->linha.chNFe == chave && (protocolo <= 0 || StrToInt64Def(c->linha.nProt, 0) == protocolo);
    });
}

}  // namespace

TEventosNFCe::TEventosNFCe(TVIRiNFe& nfe, TFontesEventosNFCe& fontes)
    : nfe_(nfe), fontes_(fontes), avisoGravacao_(nfe.AoGravarArquivo([this](const std::string& arquivo) {
          if (!nfe_.Configuracoes().Arquivos().PathNFe.empty())
              Indice().Registra(arquivo);
          const std::string nome = ExtractFileName(arquivo);
          if (arquivosGuardados_ && (EndsWith(nome, "-procEventoNFe.xml") || EndsWith(nome, "-procInutNFe.xml")))
              arquivosGuardados_->emplace_back(nome, arquivo);
      })) {}

TEventosNFCe::~TEventosNFCe() = default;

void TEventosNFCe::Informa(const std::string& texto) {
    GravaLog(texto);
    if (fontes_.AdicionaLog)
        fontes_.AdicionaLog(texto);
}

std::string TEventosNFCe::Justificativa(std::int32_t motivo) const {
    const std::int32_t tipo = motivo / 1000;
    const std::int32_t codigo = motivo % 1000;
    std::string texto = fontes_.listas ? fontes_.listas->TextoJustificativa(tipo, codigo) : std::string();
    if (Caracteres(texto) < kMinimoJustificativa) {
        texto = Trim(texto + Format(" (Tipo = %d, Codigo = %d)", tipo, codigo));
        GravaLog(">>> Corrigida a justificativa");
    }
    GravaLog("justificativa = " + texto);
    return texto;
}

std::string TEventosNFCe::ChaveInutilizacao(std::int32_t numCupom, DateTime data) const {
    const DateTime::Parts d = data.ToParts();
    const TRetagDadosPessoa& pessoa = fontes_.emitente->pessoa;
    return Format("%.2d%.2d%.2d%s65%.3d%.9d0000000000", pessoa.ibge, d.year % 100, d.month, CnpjChave(pessoa).c_str(),
                  fontes_.Estacao().NumPdv(), numCupom);
}

std::int32_t TEventosNFCe::PagamentoEletronico(const TSQLCupom& cupom) {
    for (const TSQLPagto& p : cupom.pagtos)
        if (p.cod_tpag_fk == 3 || p.cod_tpag_fk == 4 || p.cod_tpag_fk == 17)
            return p.cod_tpag_fk;
    return 0;
}

std::string TEventosNFCe::DescricaoTPag(std::int32_t tpag) const {
    return fontes_.listas ? fontes_.listas->DescricaoTPag(tpag) : Format("TPAG=%d", tpag);
}

TIndiceXML& TEventosNFCe::Indice() {
    const std::string raiz = IncludeTrailingPathDelimiter(nfe_.Configuracoes().Arquivos().PathNFe);
    if (!indice_ || indice_->Raiz() != raiz)
        indice_ = std::make_unique<TIndiceXML>(raiz, fontes_.arquivoIndiceXML);
    return *indice_;
}

std::int32_t TEventosNFCe::NumeroDoDocumento(std::int32_t numCupom, const std::string& chave) {
    const int numero = chave.size() == 44 ? NumeroDoArquivoXML(chave) : 0;
    return numero > 0 ? numero : numCupom;
}

int TEventosNFCe::LocalizaXMLPorNumero(const std::string& mascara, std::int32_t numCupom, std::string& arquivo) {
    return pdv::LocalizaXMLPorNumero(Indice(), mascara, numCupom, arquivo);
}

bool TEventosNFCe::LocalizaDocumento(std::int32_t numCupom, const std::string& chave, std::string& arquivo) {
    return LocalizaXMLPorNumero(Format("*%s-nfe.xml", chave.c_str()), NumeroDoDocumento(numCupom, chave), arquivo) > 0;
}

bool TEventosNFCe::CarregaDocumento(std::int32_t numCupom, const std::string& chave) {
    TNotasFiscais& notas = nfe_.NotasFiscais();
    notas.Clear();
    std::string arquivo;
    if (LocalizaXMLPorNumero(Format("*%s*.xml", chave.c_str()), NumeroDoDocumento(numCupom, chave), arquivo) < 1)
        return false;
    try {
        return notas.CarregarArquivoXML(arquivo, false) && notas.Count() > 0;
    } catch (const std::exception& e) {
        GravaLog("Documento " + arquivo + " não carregado: " + e.what());
        notas.Clear();
        return false;
    }
}

Status TEventosNFCe::ArmazenaCancelamento(const TCancelamentoSefaz& c, std::int32_t motivo, std::int32_t autorizador,
                                          bool arquivo) {
    if (!fontes_.dm)
        return Status::Failure("Cancelamento sem banco de dados da estação");
    TFiscalLoja& dm = *fontes_.dm;
    const TEventoSefaz& linha = c.linha;
    const std::string registrado = Format("Cancelamento registrado na SEFAZ (protocolo %s)", linha.nProt.c_str());
    // The file first: a row or a mark without it could not be proved; a
    // file without its row is read back at the next start.
    if (arquivo) {
        std::string pasta, nome = c.id + "-procEventoNFe.xml";
        try {
            pasta = IncludeTrailingPathDelimiter(
                nfe_.Configuracoes().Arquivos().GetPathEvento(c.tipo, c.cnpj, "", DateTime()));
            // Stored already, in whichever day folder (today's too, which
            // the folders' walk may not have seen): not written twice. A
            // file of its name that proves nothing (damaged, unreadable) is
            // written over where it lies.
            const std::vector<std::string> guardados = ArquivosGuardados(nome, false);
            const std::int64_t protocolo = StrToInt64Def(linha.nProt, 0);
            const bool guardado =
                !ProvaDoCancelamento(nome, linha.chNFe, protocolo).empty() ||
                (std::find(guardados.begin(), guardados.end(), pasta + nome) == guardados.end() &&
                 FileExists(pasta + nome) && CausaSemProvaDoCancelamento(pasta + nome, linha.chNFe, protocolo).empty());
            if (!guardados.empty())
                pasta = ExtractFilePath(guardados.front());
            if (!guardado && !nfe_.GravarArquivoXML(nome, c.xml, pasta))
                return Status::Failure(registrado + "; " + LinhaDoOperador(nfe_.UltimoErro));
        } catch (const std::exception& e) {
            return Status::Failure(registrado + "; " + LinhaDoOperador(e.what()));
        }
    }
    const std::int64_t linhas = dm.ConsultaInteiro(
        Format("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = %s AND num_protocolo = %lld",
               QuotedStr(linha.chNFe).c_str(), static_cast<long long>(StrToInt64Def(linha.nProt, 0))),
        -1);
    if (linhas < 0)
        return Status::Failure(registrado + ", mas os eventos da estação não puderam ser lidos");
    if (linhas == 0) {
        GravaLog("Evento registrado: " + DescreveEvento(linha, motivo, c.ambiente, autorizador, Money()));
        const Status gravado = dm.GravaEvento(linha, motivo, c.ambiente, autorizador, Money());
        if (!gravado.ok()) {
            Informa("GravaEvento() = " + gravado.text());
            return Status::Failure(registrado + ", mas o evento não foi gravado: " + gravado.text());
        }
    }
    const std::int64_t numero = dm.NumeroCupomPelaChave(linha.chNFe);
    if (numero <= 0) {
        GravaLog("Cancelamento da chave " + linha.chNFe + " sem cupom na estação");
        return Status::Ok(registrado);
    }
    TSQLCupom cupom;
    const Status carga = cupom.CarregaCupom(dm.Comandos, static_cast<std::int32_t>(numero));
    if (!carga.ok())
        return carga;
    // The sale ends as the checkout's cancellation ends it, whichever road
    // finished it: a valid sale, or one left at the first mark.
    if (!MarcaCancelado(cupom.status))
        return Status::Ok(registrado);
    cupom.tipo_evento = "Cancelamento";
    cupom.protocolo_evento = StrToInt64Def(linha.nProt, 0);
    cupom.dthr_evento = linha.dhRegEvento;
    const Status marcado = dm.AtualizaCupom(&cupom, nullptr, kCancelado, -1, -1);
    if (!marcado.ok())
        return Status::Failure(registrado + ", mas o cupom não foi marcado cancelado: " + marcado.text());
    return Status::Ok(registrado);
}

Status TEventosNFCe::ArmazenaCancelamentosDaConsulta(const TNFeConsulta& consulta, std::int32_t motivo,
                                                     std::int32_t autorizador) {
    return ArmazenaCancelamentos(CancelamentosDaConsulta(consulta), motivo, autorizador);
}

Status TEventosNFCe::ArmazenaCancelamentos(const std::vector<TCancelamentoSefaz>& cancelamentos, std::int32_t motivo,
                                           std::int32_t autorizador) {
    Status resultado = Status::Ok();
    bool primeiro = true;
    for (const TCancelamentoSefaz& c : cancelamentos) {
        const Status s = ArmazenaCancelamento(c, motivo, autorizador, true);
        GravaLog("ArmazenaCancelamento(" + c.linha.chNFe + ") = " + s.text());
        if (!s.ok() || primeiro)
            resultado = s;
        primeiro = false;
    }
    return resultado;
}

Status TEventosNFCe::CancelamentoNaSefaz(const std::string& chave, std::int32_t motivo, std::int32_t autorizador) {
    TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    std::string falha;
    ConsultaChave(chave, falha);
    if (consulta.cStat <= 0) {
        if (falha.empty())
            falha = !consulta.Msg.empty() ? consulta.Msg : consulta.XMotivo;
        if (falha.empty())
            falha = "sem resposta";
        return Status::Offline("Consulta do protocolo na SEFAZ falhou: " + falha);
    }
    GravaLog(Format("Situação da chave %s na SEFAZ: [%d] %s", chave.c_str(), consulta.cStat, consulta.XMotivo.c_str()));
    const std::vector<TCancelamentoSefaz> cancelamentos = CancelamentosDaConsulta(consulta);
    if (cancelamentos.empty())
        return Status::Refused(Format("[%d] %s", consulta.cStat, consulta.XMotivo.c_str()));
    Status resultado;
    for (const TCancelamentoSefaz& c : cancelamentos) {
        resultado = ArmazenaCancelamento(c, motivo, autorizador, true);
        if (!resultado.ok())
            return resultado;
    }
    return resultado;
}

Status TEventosNFCe::RecuperaEventos() {
    // The trees of the documents, each once; of each, only the folders
    // written into since the last start (the whole tree the first time):
    // the temporary files of interrupted writes go, the cancellation files
    // are gathered.
    std::vector<std::string> raizes;
    for (const std::string& r : nfe_.Configuracoes().Arquivos().PastasDocumentos())
        if (const std::string raiz = IncludeTrailingPathDelimiter(r);
            DirectoryExists(raiz) && std::find(raizes.begin(), raizes.end(), raiz) == raizes.end())
            raizes.push_back(raiz);
    std::vector<std::vector<std::string>> olhadas;
    std::set<std::string> lidas;  // a tree may hold another: each folder read once
    std::vector<std::string> manter;  // folders left for the next start
    std::vector<std::pair<std::string, std::string>> eventos;  // folder, name
    int removidos = 0;
    for (const std::string& raiz : raizes) {
        olhadas.push_back(FoldersToLookUnder(raiz));
        std::vector<std::string> novas;
        for (const std::string& pasta : olhadas.back())
            if (lidas.insert(pasta).second)
                novas.push_back(pasta);
        removidos += RemoveLeftoverTempFilesIn(
            novas, ".xml", nullptr, &manter, [&](const std::string& pasta, const std::string& nome) {
                // The name: the event's Id digits (type, key, sequence).
                const std::string tipo = nome.substr(0, 6);
                if (nome.size() >= 52 && EndsWith(nome, "-procEventoNFe.xml") &&
                    (tipo == TpEventoToStr(teCancelamento) || tipo == TpEventoToStr(teCancSubst)))
                    eventos.emplace_back(pasta, nome);
            });
    }
    // The index of the stored XML lives outside those folders.
    if (!fontes_.arquivoIndiceXML.empty())
        RemoveLeftoverTempFiles(fontes_.arquivoIndiceXML);
    Status resultado = Status::Ok(Format("%d temporários removidos", removidos));
    // Each cancellation file is read only when the database does not hold
    // it settled already (its row stored, the sale no longer 'V').
    std::unique_ptr<SqlQuery> resolvido;
    if (fontes_.dm && !eventos.empty()) {
        try {
            resolvido = std::make_unique<SqlQuery>(
                fontes_.dm->conSQLite,
                "SELECT count(*) FROM pdv_cupom_evento e LEFT JOIN pdv_cupom_fiscal f ON f.chave_acesso_fk = "
                "e.chave_acesso_fk WHERE e.chave_acesso_fk = ? AND e.tp_evento_fk || e.chave_acesso_fk = ? AND "
                "coalesce(f.status, '') <> 'V'");
        } catch (const std::exception& e) {
            GravaLog(std::string("RecuperaEventos: eventos gravados não lidos: ") + e.what());
        }
    }
    for (const auto& [pasta, nome] : eventos) {
        if (!resolvido) {
            manter.push_back(pasta);
            continue;
        }
        try {
            resolvido->Bind(1, nome.substr(6, 44)).Bind(2, nome.substr(0, 50));
            const bool liquidado = resolvido->Step() && resolvido->AsInt64(0) > 0;
            resolvido->Reset();
            if (liquidado)
                continue;
        } catch (const std::exception& e) {
            GravaLog(std::string("RecuperaEventos: eventos gravados não lidos: ") + e.what());
            resolvido->Reset();
            manter.push_back(pasta);
            continue;
        }
        const std::string arquivo = pasta + nome;
        const std::optional<std::string> texto = ReadFileText(arquivo);
        if (!texto) {
            manter.push_back(pasta);
            continue;
        }
        const std::optional<TCancelamentoSefaz> c = CancelamentoDoEvento(*texto);
        if (!c)
            continue;
        const Status s = ArmazenaCancelamento(*c, 0, 0, false);
        if (!s.ok()) {
            GravaLog("RecuperaEventos(" + arquivo + ") = " + s.text());
            resultado = s;
            manter.push_back(pasta);
        }
    }
    // The folders read are forgotten until a write lists them again.
    for (std::size_t i = 0; i < raizes.size(); ++i)
        if (!olhadas[i].empty() && !EndLeftoverLook(raizes[i], olhadas[i], manter))
            GravaLog("RecuperaEventos: lista das gravações em curso não gravada: " + JournalFileOf(raizes[i]) + ": " +
                     MotivoFalhaSistema(errno));
    return resultado;
}

bool TEventosNFCe::ConsultaChave(const std::string& chave, std::string& falha) {
    // The query would store again a document of the key held in the set
    // (in today's folder): the set stays empty.
    nfe_.NotasFiscais().Clear();
    const TSituacaoChave s = nfe_.ConsultaSituacao(chave);
    // The callers word a failure from the answer itself when there is one.
    falha = s.Respondida() ? std::string() : s.falha;
    return s.Respondida() && (TVIRiNFe::CStatProcessado(s.cStat) || TVIRiNFe::CStatCancelado(s.cStat));
}

TOperacoesPendentes TEventosNFCe::Registro() const {
    if (registroAberto_)
        return *registroAberto_;
    if (fontes_.arquivoOperacoesPendentes.empty() && fontes_.dm)
        return TOperacoesPendentes::AoLadoDe(fontes_.dm->conSQLite.Path());
    return TOperacoesPendentes(fontes_.arquivoOperacoesPendentes);
}

TEventosNFCe::TFimCancelamento TEventosNFCe::EnviaCancelamento(const TCancelamentoPendente& c,
                                                               const std::string& protocolo, TSQLCupom& cupom,
                                                               Status& resultado) {
    TFiscalLoja& dm = *fontes_.dm;
    TNFeEnvEvento& envio = nfe_.WebServices().EnvEvento;
    TInfEvento& evento = NovoEventoDaNota(nfe_, c.chave, teCancelamento, protocolo);
    evento.detEvento->xJust = c.justificativa;
    GravaLog(Format("[CancelarNFCe] frmVenda1.CupFisc.num_cupom = %d", c.numCupom));
    envio.cStat = 0;
    envio.xMotivo.clear();
    // Only this event's writes are looked at below.
    GuardaRespostasAnteriores(nfe_, Registro());
    // What SEFAZ holds settles an answer that did not come back: stored
    // from its own event, or the record kept for the next chance. SEFAZ
    // out of reach is told as an answer to come, its words to the log.
    const auto NaSefaz = [&](const char* caso, Status semResposta) {
        const Status s = CancelamentoNaSefaz(c.chave, c.motivo, c.autorizador);
        GravaLog(caso + s.text());
        if (s.ok()) {
            cupom.status = std::string(1, kCancelado);
            resultado = s;
            return TFimCancelamento::Armazenado;
        }
        resultado = s.code() == Outcome::Refused ? std::move(semResposta)
                    : s.offline()                ? CancelamentoSemResposta(c.numCupom)
                                                 : s;
        return TFimCancelamento::Pendente;
    };
    try {
        // An event SEFAZ registered whose file could not be written ends the
        // send as a failure: it stands at SEFAZ all the same, and is stored
        // below like any other.
        const bool enviado = nfe_.EnviarEvento(c.numCupom);
        const bool registradoNaSefaz = envio.EventoRetorno && envio.EventoRetorno->retEvento.Count() > 0 &&
                                       (envio.EventoRetorno->retEvento[0].RetInfEvento.cStat == 135 ||
                                        envio.EventoRetorno->retEvento[0].RetInfEvento.cStat == 155);
        if (!enviado && !registradoNaSefaz) {
            if (envio.cStat != 0) {
                resultado = Status::Refused(Format("ERRO %d: %s", envio.cStat, envio.xMotivo.c_str()));
                return RecusaDefinitiva(envio.cStat) ? TFimCancelamento::Recusado : TFimCancelamento::Pendente;
            }
            // No answer: the event may stand at SEFAZ all the same.
            return NaSefaz("Cancelamento sem resposta; na SEFAZ: ", CancelamentoSemResposta(c.numCupom));
        }
        GravaLog("EnviarEvento = " + envio.RetWS);
        const TRetInfEventoCollection& retornos = envio.EventoRetorno->retEvento;
        if (retornos.Count() == 0) {
            resultado = Status::Failure("ERRO: resposta da SEFAZ sem o resultado do evento");
            return TFimCancelamento::Pendente;
        }
        const TRetInfEvento& ret = retornos[0].RetInfEvento;
        GravaLog(Format("Evento.cStat = %d", ret.cStat));
        const std::string resposta = Format("ERRO %d: %s", ret.cStat, ret.xMotivo.c_str());
        // 573: the cancellation stands at SEFAZ from an earlier send whose
        // answer was lost; SEFAZ's own event is stored.
        if (ret.cStat == 573)
            return NaSefaz("Duplicidade de evento; na SEFAZ: ", Status::Refused(resposta));
        // 155: registered out of time, but the cancellation stands at SEFAZ
        // like a 135 one; the operator still sees SEFAZ's answer.
        const bool foraDoPrazo = ret.cStat == 155;
        if (ret.cStat != 135 && !foraDoPrazo) {
            resultado = Status::Refused(resposta);
            return RecusaDefinitiva(ret.cStat) ? TFimCancelamento::Recusado : TFimCancelamento::Pendente;
        }

        cupom.tipo_evento = "Cancelamento";
        cupom.protocolo_evento = StrToInt64Def(ret.nProt, 0);
        cupom.dthr_evento = ret.dhRegEvento;
        cupom.justificativa_evento = c.justificativa;
        const TEventoSefaz linha = EventoDaResposta(ret);
        GravaLog("Evento registrado: " + DescreveEvento(linha, c.motivo, c.ambiente, c.autorizador, Money()));
        const Status gravado = dm.GravaEvento(linha, c.motivo, c.ambiente, c.autorizador, Money());
        if (!gravado.ok())
            Informa("GravaEvento() = " + gravado.text());
        // The sale ends as the checkout's cancellation ends it.
        const Status atualizado =
            MarcaCancelado(cupom.status) ? dm.AtualizaCupom(&cupom, nullptr, kCancelado, -1, -1) : Status::Ok();
        if (!atualizado.ok())
            Informa("AtualizaCupom() = " + atualizado.text());
        // The cancellation stands at SEFAZ: a row or a mark that was not
        // stored must not pass for a finished cancellation, nor for one
        // SEFAZ did not register (its data is in the log above and in the
        // event's file; the record stays, so the station stores it from
        // SEFAZ's event at the next chance).
        if (!gravado.ok() || !atualizado.ok()) {
            resultado = Status::Failure("Cancelamento registrado na SEFAZ, mas não gravado na estação: " +
                                        CausaDaFalha((!gravado.ok() ? gravado : atualizado).text()));
            return TFimCancelamento::Pendente;
        }
        // The event's file the disk did not take is kept with SEFAZ's
        // answer, to be written later, and the operator told; not kept
        // either, the look for missing files writes it from SEFAZ's own
        // event (the row stored says there is one to prove).
        std::string outras;
        const Status naoGravadas = GuardaRespostasNaoGravadas(nfe_, Registro(), outras);
        if (!outras.empty())
            GravaLog("Arquivos não gravados: " + outras);
        cupom.status = std::string(1, kCancelado);
        resultado = foraDoPrazo ? Status::Ok(resposta) : atualizado;
        if (!naoGravadas.text().empty())
            resultado = Status::OkComAviso(RegistradoComAviso(
                foraDoPrazo ? resposta : std::string("Cancelamento registrado na SEFAZ"), naoGravadas.text()));
        return TFimCancelamento::Registrado;
    } catch (const std::exception& e) {
        GravaLog("xMotivo: " + (envio.EventoRetorno ? envio.EventoRetorno->xMotivo : envio.xMotivo));
        if (envio.cStat == 0) {
            const Status s = CancelamentoNaSefaz(c.chave, c.motivo, c.autorizador);
            GravaLog("Cancelamento interrompido (" + std::string(e.what()) + "); na SEFAZ: " + s.text());
            if (s.ok()) {
                cupom.status = std::string(1, kCancelado);
                resultado = s;
                return TFimCancelamento::Armazenado;
            }
            if (s.code() == Outcome::Offline) {
                resultado = CancelamentoSemResposta(c.numCupom);
                return TFimCancelamento::Pendente;
            }
        }
        resultado = Status::Failure(std::string("ERRO: ") + e.what());
        return TFimCancelamento::Pendente;
    }
}

Status TEventosNFCe::ConcluiRespostasPendentes() {
    TOperacoesPendentes registro = Registro();
    std::vector<TRespostaPendente> lista;
    const Status lidos = registro.Respostas(lista);
    if (!lidos.ok() || lista.empty())
        return lidos;
    Status resultado = Status::Ok(Format("%d respostas pendentes gravadas", static_cast<int>(lista.size())));
    for (const TRespostaPendente& r : lista) {
        const std::optional<std::string> atual = ReadFileText(r.arquivo);
        // Written already by another road (a query that stored the
        // document, the event stored from SEFAZ's own): the file holds
        // SEFAZ's answer. One that does not (damaged) is written over.
        bool gravado =
            atual && (r.tipo == TRespostaPendente::TipoDocumento      ? Tem(*atual, "<protNFe")
                      : r.tipo == TRespostaPendente::TipoEvento       ? CancelamentoDoEvento(*atual).has_value()
                      : r.tipo == TRespostaPendente::TipoInutilizacao ? InutilizacaoConcedida(*atual).cStat != 0
                                                                      : true);
        std::string falha;
        try {
            if (!gravado && !r.conteudo.empty()) {
                gravado = nfe_.GravarArquivoTexto(r.arquivo, r.conteudo);
            } else if (!gravado && r.tipo == TRespostaPendente::TipoDocumento) {
                // The answer is gone: SEFAZ's protocol asked again by key.
                const Status s = ConcluiDocumento(r.arquivo, r.chave);
                gravado = s.ok();
                falha = s.text();
            } else if (!gravado && r.tipo == TRespostaPendente::TipoEvento) {
                const Status s = CancelamentoNaSefaz(r.chave, 0, 0);
                gravado = s.ok();
                falha = s.text();
            } else if (!gravado) {
                falha = "resposta da SEFAZ não guardada";
            }
        } catch (const std::exception& e) {
            gravado = false;
            falha = e.what();
        }
        // A write that failed again is told here, not kept twice.
        for (const TVIRiDFe::TGravacaoFalha& f : nfe_.GravacoesFalhas())
            falha = f.motivo;
        Status s = gravado ? registro.ConcluiResposta(r.arquivo)
                           : Status::Failure(FalhaAoGravarArquivoFiscal(
                                 r.arquivo, falha.empty() ? std::string("motivo desconhecido") : falha));
        GravaLog(Format("ConcluiResposta(%s, %s) = %s", r.tipo.c_str(), r.arquivo.c_str(), s.text().c_str()));
        if (!s.ok())
            resultado = s;
    }
    return resultado;
}

Status TEventosNFCe::ConcluiDocumento(const std::string& arquivo, const std::string& chave) {
    // The stored document first: one that does not read, or that holds
    // another key, fails here, SEFAZ not asked (its protocol would complete
    // nothing).
    TNotasFiscais& notas = nfe_.NotasFiscais();
    notas.Clear();
    std::string motivo;
    try {
        if (!notas.CarregarArquivoXML(arquivo) || notas.Count() != 1) {
            motivo = "documento ilegível";
        } else if (const std::string outra = notas[0].ObterChaveNumerica(); outra != chave) {
            GravaLog(
                Format("XML guardado da chave %s com a chave %s: %s", chave.c_str(), outra.c_str(), arquivo.c_str()));
            motivo = "documento de outra chave";
        }
    } catch (const std::exception& e) {
        GravaLog("XML guardado ilegível (" + arquivo + "): " + e.what());
        motivo = "documento ilegível";
    }
    if (!motivo.empty()) {
        notas.Clear();
        return Status::DataError(FalhaDeArquivo("ler o XML da NFC-e guardado", arquivo, motivo));
    }
    // SEFAZ's protocol asked by key over it, which the query saves with it.
    TSituacaoChave s;
    try {
        s = nfe_.ConsultaSituacao(chave);
    } catch (const std::exception& e) {
        s.falha = e.what();
    }
    notas.Clear();
    const std::optional<std::string> texto = ReadFileText(arquivo);
    if (texto && Tem(*texto, "<protNFe"))
        return Status::Ok("XML autorizado gravado: " + arquivo);
    std::string falha = s.falha;
    // A write that failed again is told, not kept: the look comes back.
    for (const TVIRiDFe::TGravacaoFalha& f : nfe_.GravacoesFalhas())
        falha = f.Texto();
    if (!s.Respondida())
        return Status::Offline("Consulta do protocolo na SEFAZ falhou: " +
                               (falha.empty() ? std::string("sem resposta") : MotivoEmUmaLinha(falha)));
    return Status::Failure(Format("Situação da chave %s na SEFAZ: [%d] %s", chave.c_str(), s.cStat, s.xMotivo.c_str()) +
                           (falha.empty() ? std::string() : "; " + falha));
}

bool TEventosNFCe::MantemRegistro() {
    if (registroAberto_)
        return false;
    registroAberto_ = Registro();
    registroAberto_->MantemAberto();
    return true;
}

void TEventosNFCe::SoltaRegistro() {
    if (!registroAberto_)
        return;
    registroAberto_->Fecha();
    registroAberto_.reset();
}

Status TEventosNFCe::ConcluiOperacoesRegistradas() {
    if (!fontes_.dm)
        return Status::Ok();
    // The record opened once for the whole series: every use below (and
    // the writes of what SEFAZ answers meanwhile) shares the connection.
    const TRegistroMantido mantido(*this);
    EsqueceArquivosGuardados();
    // The kept answers first (the fast road), then the operations recorded
    // before they left.
    const Status respostas = ConcluiRespostasPendentes();
    TOperacoesPendentes registro = Registro();
    std::vector<TCancelamentoPendente> lista;
    const Status lidos = registro.Cancelamentos(lista);
    Status resultado =
        !respostas.ok() ? respostas
        : !lidos.ok()   ? lidos
                        : Status::Ok(Format("%d cancelamentos pendentes concluídos", static_cast<int>(lista.size())));
    for (const TCancelamentoPendente& c : lista) {
        Status s;
        try {
            s = ConcluiCancelamento(registro, c);
        } catch (const std::exception& e) {
            // Kept for the next chance, like an answer that did not come.
            s = Status::Failure(std::string("ERRO: ") + e.what());
        }
        GravaLog(Format("ConcluiCancelamento(%d, %s) = %s", c.numCupom, c.chave.c_str(), s.text().c_str()));
        if (!s.ok())
            resultado = s;
    }
    const Status inutilizacoes = ConcluiInutilizacoesPendentes();
    GravaLog("ConcluiInutilizacoesPendentes() = " + inutilizacoes.text());
    if (!inutilizacoes.ok())
        resultado = inutilizacoes;
    return resultado;
}

Status TEventosNFCe::ConcluiCancelamento(TOperacoesPendentes& registro, const TCancelamentoPendente& c) {
    TFiscalLoja& dm = *fontes_.dm;
    GravaLog(Format("Cancelamento pendente do cupom %d (%s), pedido em %s por %d: %s", c.numCupom, c.chave.c_str(),
                    c.dataHora.Format("dd/mm/yyyy hh:nn:ss").c_str(), c.autorizador, c.justificativa.c_str()));
    // Stored already (a stop before its record was dropped): the row of
    // the key, the sale no longer valid and the event's file, which proves
    // it; without the file, SEFAZ's own event is stored below.
    std::string nome;
    std::int64_t protocolo = 0;
    {
        SqlQuery q(dm.conSQLite,
                   "SELECT e.tp_evento_fk, coalesce(e.nseq_evento, 1), coalesce(e.num_protocolo, 0) FROM "
                   "pdv_cupom_evento e JOIN pdv_cupom_fiscal "
                   "f ON f.chave_acesso_fk = e.chave_acesso_fk WHERE e.chave_acesso_fk = ? AND e.tp_evento_fk IN "
                   "(110111, 110112) AND e.cstat_fk IN (135, 155) AND coalesce(f.status, '') <> 'V'");
        q.Bind(1, c.chave);
        if (q.Step()) {
            nome = NomeArquivoEvento(q.AsInt64(0), c.chave, q.AsInt64(1));
            protocolo = q.AsInt64(2);
        }
    }
    if (!nome.empty()) {
        if (!ProvaDoCancelamento(nome, c.chave, protocolo).empty())
            return registro.ConcluiCancelamento(c.chave);
        GravaLog("Cancelamento guardado sem o arquivo do evento: " + nome);
    }

    nfe_.Configuracoes().WebServices().Ambiente = c.ambiente == 1 ? taProducao : taHomologacao;
    std::string falha;
    ConsultaChave(c.chave, falha);
    TNFeConsulta& consulta = nfe_.WebServices().Consulta;
    if (consulta.cStat <= 0) {
        if (falha.empty())
            falha = !consulta.Msg.empty() ? consulta.Msg : nfe_.UltimoErro;
        return Status::Offline("Cancelamento pendente: Consulta do protocolo na SEFAZ falhou: " +
                               (falha.empty() ? std::string("sem resposta") : MotivoEmUmaLinha(falha)));
    }
    GravaLog(
        Format("Situação da chave %s na SEFAZ: [%d] %s", c.chave.c_str(), consulta.cStat, consulta.XMotivo.c_str()));
    // SEFAZ holds it: stored from its own event.
    const std::vector<TCancelamentoSefaz> cancelamentos = CancelamentosDaConsulta(consulta);
    if (!cancelamentos.empty()) {
        const Status s = ArmazenaCancelamentos(cancelamentos, c.motivo, c.autorizador);
        if (!s.ok())
            return s;
        const Status concluido = registro.ConcluiCancelamento(c.chave);
        return concluido.ok() ? s : concluido;
    }
    Status resultado;
    TFimCancelamento fim = TFimCancelamento::Pendente;
    if (consulta.cStat == 100 || consulta.cStat == 150) {
        // Not there: the cancellation the operator and the supervisor asked
        // for is sent now.
        const std::int64_t numero = dm.NumeroCupomPelaChave(c.chave);
        TSQLCupom cupom;
        resultado = cupom.CarregaCupom(dm.Comandos, static_cast<std::int32_t>(numero > 0 ? numero : c.numCupom));
        if (!resultado.ok())
            return resultado;
        fim = EnviaCancelamento(c, consulta.Protocolo, cupom, resultado);
    } else {
        resultado = Status::Refused(Format("[%d] %s", consulta.cStat, consulta.XMotivo.c_str()));
        // Cancelled at SEFAZ without its event in the answer: asked again
        // at the next chance.
        if (!TVIRiNFe::CStatCancelado(consulta.cStat) && RecusaDefinitiva(consulta.cStat))
            fim = TFimCancelamento::Recusado;
    }
    switch (fim) {
        case TFimCancelamento::Registrado:
        case TFimCancelamento::Armazenado: {
            const Status concluido = registro.ConcluiCancelamento(c.chave);
            return concluido.ok() ? resultado : concluido;
        }
        case TFimCancelamento::Recusado: {
            // Refused for good: the refusal is kept with the record, the
            // sale stays as it is.
            GravaLog(Format("Cancelamento do cupom %d recusado pela SEFAZ: %s", c.numCupom, resultado.text().c_str()));
            // SEFAZ's code: the event's, the batch's or the query's.
            std::int32_t codigo = consulta.cStat;
            if (consulta.cStat == 100 || consulta.cStat == 150) {
                const TNFeEnvEvento& envio = nfe_.WebServices().EnvEvento;
                codigo = envio.EventoRetorno && envio.EventoRetorno->retEvento.Count() > 0
                             ? envio.EventoRetorno->retEvento[0].RetInfEvento.cStat
                             : envio.cStat;
            }
            const Status recusado = registro.RecusaCancelamento(c.chave, codigo, resultado.text());
            return recusado.ok() ? resultado : recusado;
        }
        case TFimCancelamento::Pendente:
            break;
    }
    return resultado.ok() ? Status::Offline("Cancelamento pendente: " + resultado.text()) : resultado;
}

std::optional<Status> TEventosNFCe::CancelamentoGuardado(TSQLCupom& cupom, const std::string& chave) {
    try {
        SqlQuery q(fontes_.dm->conSQLite,
                   "SELECT num_protocolo, datahora_registro, coalesce(justif, 0) FROM pdv_cupom_evento WHERE "
                   "chave_acesso_fk = ? AND tp_evento_fk IN (110111, 110112) AND cstat_fk IN (135, 155) ORDER BY "
                   "datahora_registro DESC");
        q.Bind(1, chave);
        if (!q.Step())
            return std::nullopt;
        const LinhaSQL linha(q);
        cupom.tipo_evento = "Cancelamento";
        cupom.protocolo_evento = q.AsInt64(0);
        cupom.dthr_evento = linha.DataHora("datahora_registro");
        cupom.justificativa_evento = Justificativa(static_cast<std::int32_t>(q.AsInt64(2)));
    } catch (const std::exception& e) {
        GravaLog("Cancelamento guardado não lido: " + std::string(e.what()));
        return std::nullopt;
    }
    return Status::OkComAviso(Format("Cupom %d já cancelado na SEFAZ (protocolo %lld)", cupom.num_cupom,
                                     static_cast<long long>(cupom.protocolo_evento)));
}

Status TEventosNFCe::CancelarNFCe(TSQLCupom& cupom, std::int32_t numCupom, std::int32_t motivo,
                                  std::int32_t autorizador) {
    const std::string justificativa = Justificativa(motivo);
    TFiscalLoja& dm = *fontes_.dm;
    const std::string chave = dm.ChaveCupom(numCupom);
    if (chave.size() != 44)
        return Status::DataError(Format("Cupom %d não localizado", numCupom));
    // The cancellations started before and not settled go first, this
    // sale's among them.
    // A record that cannot be read says nothing of whether this sale's
    // cancellation went already: nothing is sent until it can be.
    TOperacoesPendentes registro = Registro();
    const auto Pendente = [&](bool& pendente) {
        std::vector<TCancelamentoPendente> lista;
        const Status lidos = registro.Cancelamentos(lista);
        pendente = false;
        for (const TCancelamentoPendente& p : lista)
            pendente = pendente || p.chave == chave;
        return lidos;
    };
    bool iniciado = false;
    if (const Status lidos = Pendente(iniciado); !lidos.ok())
        return Status::Failure("Cancelamento não enviado: " + lidos.text());
    // (The look for missing files is the synchronisation's, not this
    // cancellation's to wait for.)
    const Status anteriores = ConcluiOperacoesRegistradas();
    GravaLog("ConcluiOperacoesRegistradas() = " + anteriores.text());
    const Status carga = cupom.CarregaCupom(dm.Comandos, numCupom);
    if (!carga.ok())
        return carga;
    if (iniciado && Cancelado(cupom.status))
        return Status::Ok(Format("Cancelamento do cupom %d concluído", numCupom));
    bool aindaPendente = false;
    if (iniciado && !Pendente(aindaPendente).ok())
        return Status::Failure(Format("Cancelamento do cupom %d: cancelamentos pendentes não lidos", numCupom));
    if (aindaPendente)
        return CancelamentoSemResposta(numCupom);
    // Cancelled already, by whichever road: told so with SEFAZ's protocol
    // (and the sale record filled for the cancellation's stub).
    if (Cancelado(cupom.status))
        if (const std::optional<Status> feito = CancelamentoGuardado(cupom, chave))
            return *feito;
    if (const std::int32_t tpag = PagamentoEletronico(cupom))
        return Status::Refused(
            Format("ERRO: Cupom com pagamento em \"%s\" não pode ser cancelado", DescricaoTPag(tpag).c_str()));
    if (cupom.status != "V")
        return Status::Refused(Format("ERRO: Cupom no status \"%s\" não pode ser cancelado", cupom.status.c_str()));
    // An off-line substitute printed for the sale while its on-line
    // document's fate was unknown: that document is settled first (by
    // substitution, while both are authorised), and cancelled after the
    // printed one when it was not (LiquidaSubstituicaoDoCupom). Its outcome
    // is logged there, and what it leaves is tried again, and told, once the
    // printed key is cancelled.
    (void)LiquidaSubstituicaoDoCupom(numCupom, chave);

    // Recorded before anything may leave: a stop from here on is settled
    // by the station itself (at the next login, synchronisation or
    // cancellation) from what SEFAZ holds.
    const TCancelamentoPendente pedido{.chave = chave,
                                       .numCupom = numCupom,
                                       .motivo = motivo,
                                       .justificativa = justificativa,
                                       .autorizador = autorizador,
                                       .ambiente = Ambiente(),
                                       .dataHora = DateTime::Now()};
    if (const Status registrado = registro.RegistraCancelamento(pedido); !registrado.ok())
        return Status::Failure("Cancelamento não enviado: " + registrado.text());
    // Told to the operator as not done (nothing went, or nothing will):
    // the record goes.
    const auto Descarta = [&](Status s) {
        if (const Status descartado = registro.ConcluiCancelamento(chave); !descartado.ok())
            GravaLog("Registro do cancelamento não removido: " + descartado.text());
        return s;
    };
    // The printed key cancelled: no authorised key is left for the sale;
    // what SEFAZ does not take now is finished by the next settlement, and
    // an on-line key that stays authorised is told with the cancellation.
    const auto LiquidaOnLine = [&](Status cancelado) {
        const Status substituida = LiquidaSubstituicaoDoCupom(numCupom, chave);
        if (!substituida.ok())
            return Status::OkComAviso(cancelado.text() +
                                      "\nNFC-e on-line da venda ainda autorizada: " + substituida.text());
        return cancelado;
    };
    try {
        TNFeConsulta& consulta = nfe_.WebServices().Consulta;
        nfe_.Configuracoes().WebServices().Ambiente = fontes_.Estacao().Login().producao ? taProducao : taHomologacao;
        std::string falha;
        if (!ConsultaChave(chave, falha)) {
            // The operator hears why the cancellation did not go, even when
            // the query brought no words of its own.
            if (falha.empty())
                falha = !consulta.Msg.empty()       ? consulta.Msg
                        : !consulta.XMotivo.empty() ? consulta.XMotivo
                                                    : nfe_.UltimoErro;
            falha = MotivoEmUmaLinha(falha);
            if (consulta.cStat <= 0)
                return Descarta(Status::Offline("Cancelamento não enviado: Consulta do protocolo na SEFAZ falhou: " +
                                                (falha.empty() ? std::string("sem resposta") : falha)));
            return Descarta(Status::Refused(
                "Cancelamento não enviado: " +
                (falha.empty() ? Format("Consulta do protocolo na SEFAZ: status %d", consulta.cStat) : falha)));
        }
        GravaLog("[WebServices.Consulta] = " + consulta.Msg);
        // Cancelled already (an earlier run whose answer was lost or whose
        // storing was cut short): what SEFAZ holds is stored, nothing sent.
        const std::vector<TCancelamentoSefaz> cancelamentos = CancelamentosDaConsulta(consulta);
        if (!cancelamentos.empty()) {
            const Status s = ArmazenaCancelamentos(cancelamentos, motivo, autorizador);
            GravaLog("Cancelamento já registrado na SEFAZ: " + s.text());
            if (!s.ok())
                return s;
            cupom.status = std::string(1, kCancelado);
            return LiquidaOnLine(Descarta(s));
        }
        if (TVIRiNFe::CStatCancelado(consulta.cStat))
            return Descarta(Status::Refused(Format("[%d] %s", consulta.cStat, consulta.XMotivo.c_str())));
        GravaLog("[CancelarNFCe] Arquivos.PathSchemas = " + nfe_.Configuracoes().Arquivos().PathSchemas());
        Status resultado;
        const TFimCancelamento fim = EnviaCancelamento(pedido, consulta.Protocolo, cupom, resultado);
        if (fim == TFimCancelamento::Pendente)
            return resultado;
        if (fim == TFimCancelamento::Recusado) {
            GravaLog("Cancelamento recusado pela SEFAZ: " + resultado.text());
            return Descarta(resultado);
        }
        (void)Descarta(Status::Ok());
        if (fim == TFimCancelamento::Registrado) {
            // The receipt of the cancellation, over the authorised document.
            const bool documento = CarregaDocumento(numCupom, chave);
            if (documento && nfe_.DANFE()) {
                try {
                    nfe_.ImprimirEvento();
                } catch (const std::exception& e) {
                    Informa(std::string("Comprovante do cancelamento não impresso: ") + e.what());
                }
            } else {
                GravaLog("Comprovante do cancelamento não impresso: " +
                         std::string(documento ? "sem impressão associada" : "XML do cupom não encontrado"));
            }
        }
        return LiquidaOnLine(resultado);
    } catch (const std::exception& e) {
        // Before the event was sent (EnviaCancelamento keeps its own): nothing
        // left the station.
        return Descarta(Status::Failure(std::string("ERRO: ") + e.what()));
    }
}

std::optional<std::string> TEventosNFCe::InutilizacaoGuardada(std::int32_t numero) {
    if (!fontes_.dm || !fontes_.emitente)
        return std::nullopt;
    TFiscalLoja& dm = *fontes_.dm;
    // The row: stored under a key built from the number (its year and
    // month those of the day it was voided).
    const std::string chave = ChaveInutilizacao(numero, DateTime::Now());
    const std::string sufixo = chave.substr(6);
    const std::int64_t protocolo = dm.ConsultaInteiro(
        Format("SELECT max(num_protocolo) FROM pdv_cupom_evento WHERE substr(chave_acesso_fk, 1, 2) = %s AND "
               "substr(chave_acesso_fk, 7) = %s AND cstat_fk IN (102, 563)",
               QuotedStr(chave.substr(0, 2)).c_str(), QuotedStr(sufixo).c_str()),
        0);
    // The answer's file (in the voiding folder of whichever day stored it)
    // proves the voiding: a row without it is not taken as held, and
    // SEFAZ is asked again (563 with the first protocol).
    const std::string arquivo = ArquivoDaInutilizacao(fontes_.Estacao().NumPdv(), numero);
    if (arquivo.empty()) {
        if (protocolo > 0)
            GravaLog(Format("Inutilização do número %d com linha e sem o arquivo da resposta", numero));
        return std::nullopt;
    }
    if (protocolo > 0)
        return std::to_string(protocolo);
    const TRetInutNFe r = InutilizacaoConcedidaNoArquivo(arquivo);
    const TEventoSefaz linha =
        LinhaDaInutilizacao(chave, r.nProt, r.dhRecbto, r.verAplic, fontes_.emitente->pessoa.ibge, r.cStat);
    GravaLog("Inutilização lida do arquivo da resposta: " + arquivo);
    const Status gravado = dm.GravaEvento(linha, 0, Ambiente(), 0, Money());
    if (!gravado.ok()) {
        Informa("GravaEvento() = " + gravado.text());
        return std::nullopt;
    }
    return r.nProt;
}

std::string TEventosNFCe::ArquivoDaInutilizacao(std::int32_t serie, std::int32_t numero) {
    if (!fontes_.emitente)
        return {};
    // Named by the request's Id: state, year, CNPJ, model, series and the
    // first and last numbers.
    const std::string cnpj = OnlyNumber(fontes_.emitente->pessoa.cnpj_alfanum);
    const std::string fim = Format("65%.3d%.9d%.9d-procInutNFe.xml", serie, numero, numero);
    for (const std::string& arquivo : ArquivosGuardados(fim, true)) {
        const std::string nome = ExtractFileName(arquivo);
        if (nome.size() != 41 + std::strlen("-procInutNFe.xml") || nome.substr(4, 14) != cnpj.substr(0, 14))
            continue;
        const std::string causa =
            CausaSemProva(arquivo, [](const std::string& texto) { return InutilizacaoConcedida(texto).cStat != 0; });
        if (causa.empty())
            return arquivo;
        GravaLog(Format("Arquivo da inutilização do número %d não prova a inutilização: %s (%s)", numero,
                        arquivo.c_str(), causa.c_str()));
    }
    return {};
}

std::string TEventosNFCe::ProvaDoCancelamento(const std::string& nome, const std::string& chave,
                                              std::int64_t protocolo) {
    for (const std::string& arquivo : ArquivosGuardados(nome, false)) {
        const std::string causa = CausaSemProvaDoCancelamento(arquivo, chave, protocolo);
        if (causa.empty())
            return arquivo;
        GravaLog("Arquivo do evento não prova o cancelamento de " + chave + ": " + arquivo + " (" + causa + ")");
    }
    return {};
}

std::vector<std::string> TEventosNFCe::ArquivosGuardados(const std::string& nome, bool sufixo) {
    namespace fs = std::filesystem;
    if (!arquivosGuardados_) {
        // One walk of the event and voiding folders (every day folder).
        arquivosGuardados_.emplace();
        TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
        std::set<std::string> raizes;
        for (const std::string& r : {arquivos.PathEvento, arquivos.PathInu, arquivos.PathSalvar()})
            if (!r.empty() && DirectoryExists(r))
                raizes.insert(IncludeTrailingPathDelimiter(r));
        for (const std::string& raiz : raizes) {
            std::error_code erro;
            for (fs::recursive_directory_iterator it(raiz, fs::directory_options::skip_permission_denied, erro), f;
                 !erro && it != f; it.increment(erro)) {
                const std::string n = it->path().filename().string();
                if ((EndsWith(n, "-procEventoNFe.xml") || EndsWith(n, "-procInutNFe.xml")) && it->is_regular_file(erro))
                    arquivosGuardados_->emplace_back(n, it->path().string());
            }
        }
    }
    // Whatever stands under the name (a file that cannot be read too: it
    // is no proof, and is named as such).
    std::vector<std::string> r;
    for (const auto& [n, caminho] : *arquivosGuardados_) {
        struct stat st {};
        if ((sufixo ? EndsWith(n, nome) : n == nome) && ::lstat(caminho.c_str(), &st) == 0 &&
            std::find(r.begin(), r.end(), caminho) == r.end())
            r.push_back(caminho);
    }
    return r;
}

Status TEventosNFCe::LiquidaSubstituicaoDoCupom(std::int32_t numCupom, const std::string& chave) {
    std::optional<TSubstituicaoNFCe> s;
    try {
        s = fontes_.dm->SubstituicaoDoCupom(numCupom);
    } catch (const std::exception& e) {
        return Status::Failure(std::string("SubstituicaoDoCupom(): ") + e.what());
    }
    if (!s || s->chaveSubstituta != chave)
        return Status::Ok();
    // SEFAZ allows nothing more for the on-line key: it stays authorised,
    // and the pending item says so.
    if (s->situacao == "F")
        return PendenciaFiscal(*s);
    if (s->situacao != "P")
        return Status::Ok();
    const Status r = TLiquidacaoSubstituicoes(nfe_, *this, *fontes_.dm).Liquida(*s);
    GravaLog(Format("Substituição da venda %d (%s => %s): %s", numCupom, s->chaveOriginal.c_str(), chave.c_str(),
                    r.text().c_str()));
    return r;
}

Status TEventosNFCe::InutilizarNFCe(TSQLCupom& cupom, std::int32_t motivo, std::int32_t autorizador) {
    const std::string justificativa = Justificativa(motivo);
    const DateTime abertura = fontes_.Estacao().DataAbertura();
    int ano = abertura.IsZero() ? 0 : abertura.ToParts().year;
    if (ano < 2000)
        ano = DateTime::Now().ToParts().year;
    if (fontes_.Contingencia && fontes_.Contingencia())
        return Status::Offline("Em modo contingência");
    if (const std::int32_t tpag = PagamentoEletronico(cupom))
        return Status::Refused(
            Format("ERRO: Cupom com pagamento em \"%s\" não pode ser inutilizado", DescricaoTPag(tpag).c_str()));

    const std::int32_t numero = cupom.num_cupom;
    EsqueceArquivosGuardados();
    // Voided already (a run cut short after SEFAZ's answer): nothing goes
    // again.
    if (const std::optional<std::string> guardada = InutilizacaoGuardada(numero)) {
        GravaLog(Format("Inutilização do número %d já guardada na estação (protocolo %s)", numero, guardada->c_str()));
        cupom.protocolo_evento = StrToInt64Def(*guardada, 0);
        cupom.justificativa_evento = justificativa;
        return Status::Ok();
    }
    // Recorded before anything may leave: a voiding SEFAZ grants while the
    // disk takes neither its row nor its file is finished by the station
    // itself (ConcluiInutilizacoesPendentes) from SEFAZ's answer to the
    // same request asked again.
    const TInutilizacaoPendente pedido{.chave = ChaveInutilizacao(numero, fontes_.Estacao().DataMovimento()),
                                       .numero = numero,
                                       .serie = fontes_.Estacao().NumPdv(),
                                       .ano = ano,
                                       .motivo = motivo,
                                       .justificativa = justificativa,
                                       .autorizador = autorizador,
                                       .ambiente = Ambiente(),
                                       .valor = cupom.valor_cupom.raw(),
                                       .dataHora = DateTime::Now()};
    TOperacoesPendentes registro = Registro();
    if (const Status registrado = registro.RegistraInutilizacao(pedido); !registrado.ok()) {
        GravaLog("RegistraInutilizacao() = " + registrado.text());
        return Status::Failure("Inutilização não enviada: " + MotivoEmUmaLinha(registrado.text()));
    }
    bool manter = false;
    const Status resultado = EnviaInutilizacao(pedido, cupom, manter);
    if (!manter) {
        if (const Status concluido = registro.ConcluiInutilizacao(pedido.chave); !concluido.ok())
            GravaLog("Registro da inutilização não removido: " + concluido.text());
    }
    return resultado;
}

Status TEventosNFCe::EnviaInutilizacao(const TInutilizacaoPendente& p, TSQLCupom& cupom, bool& manter) {
    TNFeInutilizacao& servico = nfe_.WebServices().Inutilizacao;
    const std::int32_t numero = p.numero;
    manter = false;
    // Nothing of an earlier voiding may pass for this one's answer, nor
    // an earlier write for this one's.
    GuardaRespostasAnteriores(nfe_, Registro());
    servico.cStat = 0;
    servico.xMotivo.clear();
    servico.Protocolo.clear();
    servico.RetWS.clear();
    try {
        cupom.tipo_evento = "Inutilizacao";
        nfe_.Configuracoes().WebServices().Ambiente = p.ambiente == 1 ? taProducao : taHomologacao;
        const std::string cnpj = fontes_.emitente->pessoa.cnpj_alfanum;
        GravaLog(Format("WebServices.Inutiliza(%s,\"%s\",%d,%d,%d,%d,%d)", cnpj.c_str(), p.justificativa.c_str(), p.ano,
                        65, p.serie, numero, numero));
        std::string falha;
        try {
            nfe_.WebServices().Inutiliza(cnpj, p.justificativa, p.ano, 65, p.serie, numero, numero);
        } catch (const TNFeServicoAssinado::EPedidoRecusado&) {
            throw;  // never sent: a failure of the request itself
        } catch (const std::exception& e) {
            // Only a failure on the way (no answer) is taken here, or one
            // after a granted voiding's answer was read (its file not
            // written: kept below); a CNPJ refused before sending goes on
            // as a failure.
            const bool concedida = (servico.cStat == 102 || servico.cStat == 563) && !servico.Protocolo.empty();
            if ((servico.cStat > 0 && !concedida) || !CNPJouCPFValido(OnlyNumber(cnpj)))
                throw;
            falha = e.what();
            GravaLog("Inutilização respondida pela SEFAZ; depois: " + falha);
        }
        if (servico.cStat <= 0) {
            // The cause named: the failure on the way, the service's words
            // or the component's last error. SEFAZ may have granted it: the
            // record stays, and the voiding is asked again later.
            if (falha.empty())
                falha = !servico.Msg.empty()       ? servico.Msg
                        : !servico.xMotivo.empty() ? servico.xMotivo
                                                   : nfe_.UltimoErro;
            falha = MotivoEmUmaLinha(falha);
            const Status s = Status::Offline("Inutilização sem resposta da SEFAZ: " +
                                             (falha.empty() ? std::string("sem resposta") : falha));
            GravaLog(s.text());
            cupom.protocolo_evento = 0;
            manter = true;
            return s;
        }
        const std::string& chaveInut = p.chave;
        // 563: the number was voided before (a re-run whose first answer
        // was lost or not stored): the stored row of the first answer stays.
        const std::int64_t protocoloGravado =
            servico.cStat != 563
                ? 0
                : fontes_.dm->ConsultaInteiro(Format("SELECT max(num_protocolo) FROM pdv_cupom_evento WHERE "
                                                     "chave_acesso_fk = %s",
                                                     QuotedStr(chaveInut).c_str()),
                                              0);
        // 563 with no row: the first answer's file, when it was stored, is
        // what SEFAZ answered then; the row is built from it.
        if (servico.cStat == 563 && protocoloGravado <= 0) {
            const std::string primeiro = ArquivoDaInutilizacao(p.serie, numero);
            const TRetInutNFe primeira = primeiro.empty() ? TRetInutNFe() : InutilizacaoConcedidaNoArquivo(primeiro);
            if (primeira.cStat == 102) {
                GravaLog("Inutilização já registrada; linha do arquivo da primeira resposta: " + primeiro);
                servico.Protocolo = primeira.nProt;
                servico.dhRecbto = primeira.dhRecbto;
                servico.verAplic = primeira.verAplic;
                servico.cStat = 102;
            }
        }
        Status resultado;
        if (servico.cStat == 102 || servico.cStat == 563) {
            cupom.protocolo_evento = protocoloGravado > 0 ? protocoloGravado : StrToInt64Def(servico.Protocolo, 0);
            cupom.dthr_evento = servico.dhRecbto;
            cupom.justificativa_evento = p.justificativa;
            GravaLog(Format("Inutilização registrada na SEFAZ (protocolo %lld)",
                            static_cast<long long>(cupom.protocolo_evento)));
            Status gravado = Status::Ok();
            if (protocoloGravado > 0) {
                GravaLog("Inutilização já registrada e gravada: " + servico.xMotivo);
            } else {
                const TEventoSefaz linha =
                    LinhaDaInutilizacao(chaveInut, servico.Protocolo, servico.dhRecbto, servico.verAplic,
                                        fontes_.emitente->pessoa.ibge, servico.cStat);
                GravaLog("Inutilização registrada: " +
                         DescreveEvento(linha, p.motivo, p.ambiente, p.autorizador, Money::FromRaw(p.valor)));
                gravado = fontes_.dm->GravaEvento(linha, p.motivo, p.ambiente, p.autorizador, Money::FromRaw(p.valor));
            }
            // The answer's file the disk did not take: kept to be written
            // later (or, not kept either, written from SEFAZ's answer asked
            // again by the look for missing files), the operator told.
            std::string outras;
            const Status naoGravadas = GuardaRespostasNaoGravadas(nfe_, Registro(), outras, chaveInut);
            if (!outras.empty())
                GravaLog("Arquivos não gravados: " + outras);
            if (!gravado.ok()) {
                // Granted, and not stored: the record stays, so the station
                // ends holding it (asked again, 563 with the first protocol).
                Informa("GravaEvento() = " + gravado.text());
                resultado = Status::Failure("Inutilização registrada na SEFAZ, mas não gravada na estação: " +
                                            CausaDaFalha(gravado.text()));
                manter = true;
            } else if (!naoGravadas.text().empty()) {
                resultado =
                    Status::OkComAviso(RegistradoComAviso("Inutilização registrada na SEFAZ", naoGravadas.text()));
            }
        } else {
            resultado = Status::Refused(Format("[%d] %s", servico.cStat, servico.xMotivo.c_str()));
            GravaLog(resultado.text());
            cupom.protocolo_evento = 0;
        }
        GravaLog("WebServices.Inutilizacao.RetWS = " + servico.RetWS);
        return resultado;
    } catch (const std::exception& e) {
        GravaLog(std::string("EXCEPTION (Inutiliza) = ") + e.what());
        GravaLog("WebServices.Inutilizacao.RetWS = " + servico.RetWS);
        cupom.protocolo_evento = 0;
        if (servico.cStat > 100)
            return Status::Refused(Format("[%d] %s", servico.cStat, servico.xMotivo.c_str()));
        return Status::Failure(e.what());
    }
}

Status TEventosNFCe::ConcluiInutilizacoesPendentes() {
    TOperacoesPendentes registro = Registro();
    std::vector<TInutilizacaoPendente> lista;
    const Status lidos = registro.Inutilizacoes(lista);
    if (!lidos.ok() || !fontes_.dm || !fontes_.emitente)
        return lidos;
    Status resultado = Status::Ok(Format("%d inutilizações pendentes concluídas", static_cast<int>(lista.size())));
    // The numbers whose voiding stays recorded, SEFAZ's grant not stored.
    std::set<std::int32_t> aindaPedidas;
    for (const TInutilizacaoPendente& p : lista) {
        GravaLog(Format("Inutilização pendente do número %d (%s), pedida em %s por %d: %s", p.numero, p.chave.c_str(),
                        p.dataHora.Format("dd/mm/yyyy hh:nn:ss").c_str(), p.autorizador, p.justificativa.c_str()));
        const std::int64_t linha = fontes_.dm->ConsultaInteiro(
            Format("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = %s AND cstat_fk IN (102, 563)",
                   QuotedStr(p.chave).c_str()),
            -1);
        // Issued since under a document of its own (the sale's row names a
        // key of this number): nothing is voided.
        const std::string chaveCupom = fontes_.dm->ChaveCupom(p.numero);
        const bool emitido = chaveCupom.size() == 44 && StrToIntDef(chaveCupom.substr(25, 9), -1) == p.numero &&
                             fontes_.dm->StatusCupom(p.numero) == "V";
        Status s;
        if ((linha > 0 && !ArquivoDaInutilizacao(p.serie, p.numero).empty()) || emitido) {
            GravaLog(emitido ? "  => número emitido desde então" : "  => guardada na estação");
            s = registro.ConcluiInutilizacao(p.chave);
        } else {
            TSQLCupom cupom;
            cupom.num_cupom = p.numero;
            bool manter = false;
            s = EnviaInutilizacao(p, cupom, manter);
            if (!manter) {
                const Status concluido = registro.ConcluiInutilizacao(p.chave);
                if (!concluido.ok())
                    s = concluido;
            } else {
                aindaPedidas.insert(p.numero);
                if (s.ok())
                    s = Status::Offline("Inutilização pendente: " + s.text());
            }
        }
        GravaLog(Format("ConcluiInutilizacao(%d) = %s", p.numero, s.text().c_str()));
        if (!s.ok() && s.code() != Outcome::Refused)
            resultado = s;
    }
    if (const Status vendas = EncerraVendasInutilizadas(lista, aindaPedidas); !vendas.ok())
        resultado = vendas;
    return resultado;
}

Status TEventosNFCe::EncerraVendasInutilizadas(const std::vector<TInutilizacaoPendente>& pedidas,
                                               const std::set<std::int32_t>& aindaPedidas) {
    TFiscalLoja& dm = *fontes_.dm;
    const std::int32_t serie = fontes_.Estacao().NumPdv();
    // The numbers to look at: the station's last sale (the one a login
    // reopens when unfinished) and those of the voidings recorded.
    std::set<std::int32_t> numeros;
    try {
        SqlQuery ultima(dm.conSQLite,
                        "SELECT num_cupom FROM pdv_cupom_fiscal WHERE num_pdv = ? ORDER BY num_cupom DESC LIMIT 1");
        ultima.Bind(1, serie);
        if (ultima.Step())
            numeros.insert(static_cast<std::int32_t>(ultima.AsInt64(0)));
    } catch (const std::exception& e) {
        return Status::Failure(std::string("Última venda da estação não lida: ") + e.what());
    }
    for (const TInutilizacaoPendente& p : pedidas)
        if (p.serie == serie)
            numeros.insert(p.numero);
    Status resultado;
    for (const std::int32_t numero : numeros) {
        // Unfinished (no status), with the key of a document of its own
        // when an issue of it left.
        std::optional<std::string> chave;
        try {
            SqlQuery q(dm.conSQLite,
                       "SELECT coalesce(chave_acesso_fk, '') FROM pdv_cupom_fiscal WHERE num_cupom = ? AND "
                       "status IS NULL");
            q.Bind(1, numero);
            if (q.Step())
                chave = q.AsText(0);
        } catch (const std::exception& e) {
            resultado = Status::Failure(Format("Venda %d não lida: %s", numero, e.what()));
            continue;
        }
        if (!chave)
            continue;
        // Voided at SEFAZ (its row and file held), or its voiding asked
        // and not answered yet while no document of the sale left: the
        // sale is over, never to be issued under that number.
        const std::optional<std::string> protocolo = InutilizacaoGuardada(numero);
        const bool pedida = aindaPedidas.count(numero) > 0 && chave->empty();
        if (!protocolo && !pedida)
            continue;
        TSQLCupom cupom;
        Status marcado = cupom.CarregaCupom(dm.Comandos, numero);
        if (marcado.ok())
            marcado = dm.AtualizaCupom(&cupom, nullptr, 'X', -1, -1);
        GravaLog(Format("Venda %d inacabada com o número %s: AtualizaCupom('X') = %s", numero,
                        protocolo ? ("inutilizado (protocolo " + *protocolo + ")").c_str() : "a inutilizar",
                        marcado.text().c_str()));
        if (!marcado.ok())
            resultado = Status::Failure(
                Format("Venda %d não marcada cancelada na estação: %s", numero, CausaDaFalha(marcado.text()).c_str()));
    }
    return resultado;
}

Status TEventosNFCe::ReimprimirCupom(std::int32_t numCupom) {
    GravaLog("ReimprimirCupom()");
    std::string arquivo;
    // The sale's printed key first: an off-line substitute's document has a
    // number of its own, and the sale's number may name a document it
    // replaced.
    const std::string chave = fontes_.dm ? fontes_.dm->ChaveCupom(numCupom) : std::string();
    int n = 0;
    if (chave.size() == 44)
        n = LocalizaXMLPorNumero(Format("*%s*.xml", chave.c_str()), NumeroDoDocumento(numCupom, chave), arquivo);
    if (n == 0)
        n = LocalizaXMLPorNumero(Format("*%.9d*.xml", numCupom), numCupom, arquivo);
    if (n != 1)
        return Status::DataError(Format("Encontrados %d arquivos XML com número %d", n, numCupom));
    GravaLog("  ABRINDO " + arquivo);
    try {
        if (fontes_.VerificaImpressora) {
            const Status impressora = fontes_.VerificaImpressora();
            if (!impressora.ok())
                return impressora;
        }
        TNotasFiscais& notas = nfe_.NotasFiscais();
        notas.Clear();
        if (!notas.CarregarArquivoXML(arquivo, false) || notas.Count() == 0) {
            const std::string texto = "ReimprimirCupom() - Não foi possível carregar o arquivo = " + arquivo;
            GravaLog(texto);
            return Status::DataError(texto);
        }
        NotaFiscal& nota = notas[0];
        if (fontes_.Estacao().Impressora() != "PDF") {
            GravaLog("Impressão normal");
            nota.ImprimirDANFE();
        } else {
            GravaLog("Impressão PDF");
            nota.ImprimirDANFEPDF();
            if (fontes_.GeraPDF)
                fontes_.GeraPDF(nota.NFe().infNFe.ID);
        }
        return Status::Ok();
    } catch (const std::exception& e) {
        GravaLog(std::string("ReimprimirCupom() = ") + e.what());
        return Status::Failure(e.what());
    }
}

}  // namespace pdv
