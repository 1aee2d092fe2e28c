#include "fiscal/issuing/emissaonfce.h"

#include "backoffice/tpontovenda.h"
#include "backoffice/enviosretaguarda.h"
#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/issuing/inicializanfce.h"
#include "fiscal/issuing/localizaxml.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/respostasnaogravadas.h"
#include "fiscal/issuing/substituicaonfce.h"
#include "fiscal/issuing/webservices.h"
#include "platform/diariogravacoes.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "store/fiscalloja.h"
#include "store/tsqlcupom.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace pdv {

namespace {

// The states of one issuing.
enum Estado : int {
    eInicio = 10,
    eEnvio = 20,
    eRegistro = 30,
    eConsulta = 40,
    eConsultaAntesOffLine = 45,
    eConsultaRecusaHorario = 47,
    eOffLine = 100,
    eChave = 200,
    eArquivo = 210,
    eGaveta = 290,
    eImpressao = 300,
    eFim = 900,
    eErro = 999,
    eEncerrada = -1,  // the call ended with the result already set
};

constexpr int kMaximoTentativasTela = 11;
constexpr int kPdvHomologacao = 700;
constexpr int kMaximoTentativasHomologacao = 21;
constexpr int kEnviosAntesOffLine = 2;  // the third failed send goes off-line
constexpr int kMaximoConsultas = 10;
// Numbers found used at SEFAZ by other keys that one issuing steps over.
constexpr int kMaximoNumerosUsados = 5;
// SEFAZ cancels an on-line NFC-e by substitution (110112) only when its
// substitute was issued within two hours of it; a substitute is signed only
// while this margin of that window is still left, so that it is settled.
constexpr std::int64_t kPrazoSubstitutaSegundos = 2 * 3600;
constexpr std::int64_t kMargemSubstitutaSegundos = 30 * 60;
const char* const kFalhaReenvio = "ERRO: Falha no reenvio de um offline...";
// A commit of the sale's writes that did not reach the database.
const char* const kVendaNaoGravada = "venda não gravada na estação: ";

std::string Hora() { return DateTime::Now().Format("hh:nn:ss"); }
std::string AgoraMaquina() { return DateTime::Now().Format("yyyy-mm-dd hh:nn:ss"); }
std::string Logico(bool b) { return b ? "True" : "False"; }

// The last 44 characters of an infNFe Id (its access key).
std::string ChaveDoId(const std::string& id) { return id.size() > 44 ? id.substr(id.size() - 44) : id; }

// The document holds SEFAZ's authorisation of itself: a protocol of its key,
// authorised (100 or 150), over the digest it was signed with.
bool ProtocoloDoDocumento(NotaFiscal& nota) {
    const TNFe& doc = nota.NFe();
    const auto& p = doc.procNFe;
    return !p.nProt.empty() && (p.cStat == 100 || p.cStat == 150) && p.chNFe == nota.ObterChaveNumerica() &&
           !p.digVal.empty() && p.digVal == doc.Signature.DigestValue;
}

// The straight road of a sale SEFAZ answers: its writes (the items' order
// and total, the attempt, the registration, the key and status) reach the
// disk in one commit, at its end, before the drawer and the print-out. A
// stop on the way loses them all: the next issuing finds the document
// stored (authorised or signed) and settles the sale from it, writing them
// again.
bool SegueEmLote(int de, int para) {
    return (de == eInicio && para == eEnvio) || (de == eEnvio && para == eRegistro) ||
           (de == eRegistro && para == eChave) || (de == eChave && para == eArquivo);
}

// The writes of one issuing grouped in one transaction of the station's
// database until Grava; whatever is still pending when the issuing ends
// (an early return, an exception) is committed then.
class LoteGravacoes {
public:
    // Begun unforced: the road that ends with an authorised document does
    // not force its commit (see Grava), the others do.
    explicit LoteGravacoes(SqlConnection& con) : con_(con) { con_.BeginBatch(false); }
    ~LoteGravacoes() {
        const Status s = Grava();
        if (!s.ok())
            GravaLog(kVendaNaoGravada + s.text());
    }
    LoteGravacoes(const LoteGravacoes&) = delete;
    LoteGravacoes& operator=(const LoteGravacoes&) = delete;
    // Groups the writes that follow again (after Grava), begun as at first.
    void Reabre() { con_.BeginBatch(false); }
    // Commits what is pending and ends the group: later writes commit each
    // on its own. forcado false: not forced to the disk (see CommitBatch).
    // A failure's text is the engine's: the commit may have reached the
    // database all the same (a checkpoint after it failed), which only
    // reading it back tells.
    Status Grava(bool forcado = true) {
        try {
            con_.CommitBatch(forcado);
        } catch (const std::exception& e) {
            return Status::Failure(e.what());
        }
        return Status::Ok();
    }

private:
    SqlConnection& con_;
};

}  // namespace

// The working values of one call.
struct TEmissaoNFCe::Chamada {
    explicit Chamada(IMemoEmissao& m) : memo(m) {}
    IMemoEmissao& memo;
    LoteGravacoes* gravacoes = nullptr;  // the issuing's batch of writes
    // The last document made durable before its send: its key and the
    // digest of what was signed (signed again, it is made durable again).
    std::string documentoNoDisco;
    bool reenvio = false;
    bool guardado = false;  // the sale's document signed by an earlier run
    // A send of the sale's on-line document may have reached SEFAZ without
    // an answer coming back.
    bool enviadoSemResposta = false;
    // SEFAZ may hold the on-line document (its situation unknown): the
    // off-line one takes a number of its own.
    bool destinoIncerto = false;
    // The sale's off-line substitute under a number of its own.
    std::optional<TSubstituicaoNFCe> substituicao;
    std::int32_t nNF = 0;  // the sale's number (its row)
    // The issued sale's receipt that did not print: the remark the call
    // ends with (a success), for the sale page.
    std::string avisoImpressao;
    // SEFAZ's answer whose file the disk did not take, kept in the record
    // of the operations to finish: what the cashier is told.
    std::string avisoDocumento;
    // The sale's number was used at SEFAZ by another key: what the cashier
    // is told of the number its document took.
    std::string avisoNumero;
    int numerosUsados = 0;  // numbers found used in this call
    std::int32_t numeroDocumento = 0;  // the document's (nNF)
    std::string lote;
    int k = 0;  // sends
    int j = 0;  // situation queries that did not confirm
    bool dhEmiRenovado = false;
    bool horarioConsultado = false;  // asked about after a refusal of its time
    bool assinar = false;  // changed since it was signed: signed again before the send
    bool semProtocoloConsultado = false;
    int cStat = 0;  // effective
    std::string xMotivo;  // effective
    std::string passo;  // the text an error ending reports
    std::string chaveEfetiva;
    std::string chaveExtraida;
    std::string chaveVenda;  // the key of the sale's document
    std::string chaveConsultada;
    std::string caminhoXML;
    Status resultado = Status::Failure("");
};

TEmissaoNFCe::TEmissaoNFCe(TDependenciasEmissao d) : d_(d), gerador_(d.nfe, d.cupom, d.fontes) {}

TEmissaoNFCe::~TEmissaoNFCe() = default;

std::string TEmissaoNFCe::PastaSubstituidos() const {
    std::string raiz = d_.nfe.Configuracoes().Arquivos().PathNFe;
    while (!raiz.empty() && raiz.back() == '/')
        raiz.pop_back();
    return raiz.empty() ? std::string() : raiz + "Substituidos";
}

std::vector<std::string> TEmissaoNFCe::DocumentosDoCupom(std::int32_t numCupom) {
    const std::string raiz = d_.nfe.Configuracoes().Arquivos().PathNFe;
    if (raiz.empty() || !DirectoryExists(raiz))
        return {};
    // The index keeps its root with a trailing delimiter.
    if (!indice_ || indice_->Raiz() != IncludeTrailingPathDelimiter(raiz)) {
        indice_ = std::make_unique<TIndiceXML>(raiz);
        indiceDaChamada_ = false;
    }
    if (!indiceDaChamada_) {
        indice_->Atualiza();
        indiceDaChamada_ = emitindo_;
    }
    const std::string cnpj = d_.fontes.emitente ? d_.fontes.emitente->pessoa.cnpj_alfanum : std::string();
    const std::string serie = Format("%.3d", d_.fontes.Estacao().NumPdv());
    std::vector<std::string> r;
    for (const std::string& arquivo : indice_->Localiza("*-nfe.xml", numCupom)) {
        const std::string nome = ExtractFileName(arquivo);
        if (nome.size() != 52 || nome.compare(20, 2, "65") != 0 || nome.compare(22, 3, serie) != 0 ||
            (!cnpj.empty() && nome.compare(6, 14, cnpj) != 0))
            continue;
        std::error_code erro;
        if (std::filesystem::is_regular_file(arquivo, erro))
            r.push_back(arquivo);
    }
    return r;
}

void TEmissaoNFCe::AfastaSubstituidos(std::int32_t numCupom, const std::string& chave) {
    namespace fs = std::filesystem;
    const std::string raiz = d_.nfe.Configuracoes().Arquivos().PathNFe;
    const std::string destino = PastaSubstituidos();
    if (destino.empty())
        return;
    for (const std::string& arquivo : DocumentosDoCupom(numCupom)) {
        if (ExtractFileName(arquivo).compare(0, 44, OnlyNumber(chave)) == 0)
            continue;
        // Moved as a write is made: the new name and the old one's going
        // are on the disk before the sale goes on.
        const fs::path novo = fs::path(destino) / fs::path(arquivo).lexically_relative(raiz);
        const bool movido = MoveFileDurable(arquivo, novo.string());
        const int erro = errno;
        GravaLog("Documento substituído: " + arquivo +
                 (movido ? " => " + novo.string() : " => ERRO: " + MotivoFalhaSistema(erro)));
    }
}

bool TEmissaoNFCe::CarregaDocumentoGuardado(Chamada& c) {
    const std::vector<std::string> guardados = DocumentosDoCupom(NumeroDocumento());
    if (guardados.empty())
        return false;
    // An authorised one first, else the last one signed.
    std::string escolhido;
    std::filesystem::file_time_type maisNovo{};
    for (const std::string& arquivo : guardados) {
        const std::string xml = ReadFileText(arquivo).value_or("");
        if (xml.find("<nfeProc") != std::string::npos) {
            escolhido = arquivo;
            break;
        }
        std::error_code erro;
        const auto quando = std::filesystem::last_write_time(arquivo, erro);
        if (!erro && (escolhido.empty() || quando >= maisNovo)) {
            escolhido = arquivo;
            maisNovo = quando;
        }
    }
    GravaLog("Documento já assinado da venda: " + escolhido);
    TNotasFiscais& notas = d_.nfe.NotasFiscais();
    // The sale as it stands now, to be compared with what was signed.
    notas.Clear();
    const Status gerado = gerador_.GerarNFCe(d_.retaguarda.Contingencia || c.substituicao);
    if (!gerado.ok() || notas.Count() != 1) {
        notas.Clear();
        return false;
    }
    const TNFe atual = notas[0].NFe();
    notas.Clear();
    bool carregou = false;
    try {
        carregou = notas.CarregarArquivoXML(escolhido) && notas.Count() == 1;
    } catch (const std::exception& e) {
        GravaLog(std::string("  => Falha carregando: ") + e.what());
    }
    bool mesmaVenda = false;
    if (carregou) {
        const TNFe& doc = notas[0].NFe();
        mesmaVenda = doc.ide.nNF == atual.ide.nNF && doc.total.ICMSTot.vNF == atual.total.ICMSTot.vNF &&
                     doc.det.Count() == atual.det.Count() && doc.pag.Count() == atual.pag.Count() &&
                     OnlyNumber(doc.dest.CNPJCPF) == OnlyNumber(atual.dest.CNPJCPF);
    }
    if (!mesmaVenda) {
        // The sale changed since (or the file is unreadable): a new document
        // is signed and these step aside.
        GravaLog("  => Venda alterada desde a assinatura: novo documento");
        notas.Clear();
        AfastaSubstituidos(NumeroDocumento(), std::string());
        return false;
    }
    NotaFiscal& nota = notas[0];
    bool versaoOk = false;
    const TpcnVersaoDF versaoDF = DblToVersaoDF(versaoOk, nota.NFe().infNFe.Versao);
    if (versaoOk)
        d_.nfe.Configuracoes().Geral().VersaoDF = versaoDF;
    c.guardado = true;
    return true;
}

void TEmissaoNFCe::MemoTexto(Chamada& c, const std::string& texto) {
    c.memo.Texto(texto);
    GravaLog(texto);
}

void TEmissaoNFCe::MemoLinha(Chamada& c, const std::string& texto) {
    c.memo.Linha(texto);
    GravaLog(texto);
}

NotaFiscal* TEmissaoNFCe::Documento() {
    TNotasFiscais& notas = d_.nfe.NotasFiscais();
    return notas.Count() > 0 ? &notas[0] : nullptr;
}

std::int32_t TEmissaoNFCe::Tentativa(Chamada& c, const std::string& mensagem, bool comHora) {
    return d_.dm.IncrementaTentativas(c.nNF, mensagem, comHora ? AgoraMaquina() : std::string());
}

void TEmissaoNFCe::EfetivaCStat(Chamada& c) {
    TWebServices& ws = d_.nfe.WebServices();
    c.cStat = ws.Retorno.cStat >= 100 ? ws.Retorno.cStat : ws.Enviar.cStat;
    c.xMotivo = !ws.Retorno.xMotivo.empty() ? ws.Retorno.xMotivo : ws.Enviar.xMotivo;
}

void TEmissaoNFCe::PreparaContingencia() {
    TEnviosRetaguarda& r = d_.retaguarda;
    if (Trim(r.MotivoContingencia).empty())
        r.MotivoContingencia = kJustificativaContingencia;
    if (r.InicioContingencia.IsZero())
        r.InicioContingencia = DateTime::Now();
    d_.fontes.justificativaContingencia = r.MotivoContingencia;
    d_.fontes.dataHoraContingencia = r.InicioContingencia;
}

bool TEmissaoNFCe::OffLinePermitido(Chamada& c) {
    NotaFiscal* nota = Documento();
    std::string uf = nota ? nota->NFe().emit.enderEmit.UF : std::string();
    if (uf.empty() && d_.fontes.emitente)
        uf = d_.fontes.emitente->pessoa.uf;
    if (ModosContingenciaUF(uf).offLineNFCe)
        return true;
    c.passo = "Contingência off-line não permitida em " + uf;
    GravaLog(c.passo);
    return false;
}

std::string TEmissaoNFCe::ArquivoDaChave(const std::string& chave) const {
    namespace fs = std::filesystem;
    const std::string digitos = OnlyNumber(chave);
    if (digitos.size() != 44)
        return {};
    const std::string nome = digitos + "-nfe.xml";
    // The sale's documents first, then those that stepped aside.
    for (const std::string& pasta : {d_.nfe.Configuracoes().Arquivos().PathNFe, PastaSubstituidos()}) {
        std::error_code erro;
        const fs::path raiz(pasta);
        if (raiz.empty() || !fs::is_directory(raiz, erro))
            continue;
        for (fs::recursive_directory_iterator it(raiz, erro), fim; !erro && it != fim; it.increment(erro))
            if (it->path().filename() == nome && it->is_regular_file(erro))
                return it->path().string();
    }
    return {};
}

bool TEmissaoNFCe::CarregaDocumentoDaChave(const std::string& chave) {
    TNotasFiscais& notas = d_.nfe.NotasFiscais();
    if (notas.Count() == 1 && notas[0].ObterChaveNumerica() == OnlyNumber(chave))
        return true;
    notas.Clear();
    const std::string arquivo = ArquivoDaChave(chave);
    if (arquivo.empty())
        return false;
    try {
        if (notas.CarregarArquivoXML(arquivo) && notas.Count() == 1 &&
            notas[0].ObterChaveNumerica() == OnlyNumber(chave)) {
            GravaLog("  => Documento carregado de " + arquivo);
            return true;
        }
    } catch (const std::exception& e) {
        GravaLog("  => Falha carregando " + arquivo + ": " + e.what());
    }
    notas.Clear();
    return false;
}

Status TEmissaoNFCe::EmitirNFCe(IMemoEmissao& memo, const std::string& arquivoXML) {
    if (d_.fiscal.EmitindoNFCe) {
        GravaLog("EmitirNFCe() recusado: outra emissão em andamento");
        return Status::Refused("Emissão de NFC-e já em andamento");
    }
    d_.fiscal.EmitindoNFCe = true;
    d_.tela.CursorOcupado(true);
    Status resultado = Status::Failure("");
    {
        // The files the component stores during the issuing reach the
        // index of the sale's documents (beside whoever listens already).
        struct Escuta {
            TEmissaoNFCe& e;
            TVIRiDFe::TAvisoGravacao aviso;
            explicit Escuta(TEmissaoNFCe& emissao) : e(emissao) {
                e.emitindo_ = true;
                e.indiceDaChamada_ = false;
                // The authorised document reaches the disk while the sale is
                // uploaded and recorded; the issuing waits for it before the
                // sale's commit (and so before the print-out).
                e.d_.nfe.AdiaSincronizacao(true);
                aviso = e.d_.nfe.AoGravarArquivo([this](const std::string& arquivo) {
                    if (e.indice_ && e.indiceDaChamada_)
                        e.indice_->Inclui(arquivo);
                });
            }
            ~Escuta() {
                e.d_.nfe.AdiaSincronizacao(false);
                std::string falha;
                if (!e.d_.nfe.AguardaGravacoes(falha))
                    GravaLog(falha);
                aviso.Cancela();
                e.emitindo_ = false;
                e.indiceDaChamada_ = false;
            }
        } escuta(*this);
        try {
            resultado = Executa(memo, arquivoXML);
        } catch (const std::exception& e) {
            resultado = Status::Failure(std::string("ERRO: ") + e.what());
            GravaLog(resultado.text());
        }
    }
    d_.tela.CursorOcupado(false);
    d_.tela.ProcessaEventos();
    d_.fiscal.EmitindoNFCe = false;
    return resultado;
}

Status TEmissaoNFCe::Executa(IMemoEmissao& memo, const std::string& arquivoXML) {
    Chamada c(memo);
    c.reenvio = !arquivoXML.empty();
    d_.tela.ProcessaEventos();
    memo.Mostra();
    TVIRiNFe& nfe = d_.nfe;
    nfe.NotasFiscais().Clear();
    // Only this issuing's failed writes are looked at.
    GuardaRespostasAnteriores(nfe, TOperacoesPendentes::AoLadoDe(d_.dm.conSQLite.Path()));
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);

    const int tentativasTela = d_.tela.TentativasEmissao();
    if (tentativasTela >= kMaximoTentativasTela) {
        const Status r = Status::Refused("Excesso de tentativas: " + std::to_string(tentativasTela));
        MemoLinha(c, r.text());
        return r;
    }

    MemoTexto(c, Format("[%s] Verificando impressora...", Hora().c_str()));
    const Status impressora = d_.impressora.VerificaImpressora();
    if (!impressora.ok()) {
        MemoLinha(c, impressora.text());
        return impressora;
    }

    RemoveTemporarios();
    AntecipaVerificacaoRetaguarda();
    LoteGravacoes lote(d_.dm.conSQLite);
    c.gravacoes = &lote;
    // The sale's document takes its own number unless an off-line
    // substitute took another one for it.
    gerador_.numeroDocumento = 0;
    if (!c.reenvio) {
        std::optional<TSubstituicaoNFCe> reservado;
        try {
            TFiscalLoja::TSubstituicoesDoCupom lidas = d_.dm.SubstituicoesDoCupom(d_.cupom.num_cupom);
            c.substituicao = std::move(lidas.substituicao);
            reservado = std::move(lidas.numeroReservado);
        } catch (const std::exception& e) {
            const Status s = Status::Failure(std::string("ERRO lendo a substituição da venda: ") + e.what());
            MemoLinha(c, s.text());
            return s;
        }
        if (c.substituicao) {
            gerador_.numeroDocumento = c.substituicao->numero;
            GravaLog(Format("Venda %d: NFC-e substituta sob o número %d", d_.cupom.num_cupom, c.substituicao->numero));
        } else if (reservado) {
            // Its own number used at SEFAZ by another key: the one it took.
            gerador_.numeroDocumento = reservado->numero;
            GravaLog(Format("Venda %d: NFC-e sob o número %d (o %d está usado na SEFAZ)", d_.cupom.num_cupom,
                            reservado->numero, reservado->numeroOriginal));
        }
    }
    if (c.reenvio) {
        MemoTexto(c, Format("[%s] Carregando XML...", Hora().c_str()));
        nfe.Configuracoes().WebServices().Ambiente = d_.login.producao ? taProducao : taHomologacao;
        nfe.NotasFiscais().Clear();
        // The document goes as it was signed (and printed): it is not
        // generated again from the model.
        bool carregou = false;
        try {
            carregou = nfe.NotasFiscais().CarregarArquivoXML(arquivoXML);
        } catch (const std::exception& e) {
            GravaLog(std::string("CarregarArquivoXML(): ") + e.what());
        }
        if (!carregou || nfe.NotasFiscais().Count() == 0)
            return Status::DataError("Não foi possível carregar o arquivo = " + arquivoXML);
        NotaFiscal& nota = nfe.NotasFiscais()[0];
        bool versaoOk = false;
        const double versao = nota.NFe().infNFe.Versao;
        const TpcnVersaoDF versaoDF = DblToVersaoDF(versaoOk, versao);
        if (!versaoOk)
            return Status::DataError(Format("Versão NFe inválida: %.2f", versao));
        if (versaoDF != nfe.Configuracoes().Geral().VersaoDF) {
            nfe.Configuracoes().Geral().VersaoDF = versaoDF;
            GravaLog("Configuracoes.Geral.VersaoDF = " + VersaoDFToStr(versaoDF));
        }
    } else if (CarregaDocumentoGuardado(c)) {
        MemoTexto(c, Format("[%s] Documento já assinado da venda...", Hora().c_str()));
        RegistraChaveSubstituta(c);
        MarcaEnvioInterrompido(c);
    } else {
        MemoTexto(c, Format("[%s] Montando XML...", Hora().c_str()));
        // A substitute is an off-line document.
        const bool offLine = d_.retaguarda.Contingencia || c.substituicao;
        if (offLine)
            PreparaContingencia();
        const Status s = gerador_.GeraAssinaValidaNFCe([&](const std::string& t) { c.memo.Texto(t); }, offLine);
        if (!s.ok()) {
            MemoLinha(c, s.text());
            return s;
        }
        RegistraChaveSubstituta(c);
    }

    NotaFiscal& nota = nfe.NotasFiscais()[0];
    const TNFe& doc = nota.NFe();
    GravaLog(Format("[%s] ID = %s", Hora().c_str(), doc.infNFe.ID.c_str()));
    GravaLog(Format("[%s] demi = %s", Hora().c_str(), doc.ide.dEmi.Format("hh:nn:ss").c_str()));
    c.numeroDocumento = doc.ide.nNF;
    c.chaveVenda = nota.ObterChaveNumerica();
    // The sale's row: the sale on screen, or the one whose key a stored
    // document holds (a substitute's number is not its sale's).
    c.nNF = d_.cupom.num_cupom;
    if (c.reenvio) {
        const std::int64_t venda = d_.dm.NumeroCupomPelaChave(c.chaveVenda);
        c.nNF = venda > 0 ? static_cast<std::int32_t>(venda) : doc.ide.nNF;
    }
    const std::int32_t numPdv = d_.retaguarda.PontoVenda ? d_.retaguarda.PontoVenda->NumPdv : 0;
    c.lote = Format("%.3d%.9d", numPdv, c.numeroDocumento);
    MemoTexto(c, Format("[%s] Emitindo cupom %d (lote %s)", Hora().c_str(), c.nNF, c.lote.c_str()));

    if (numPdv >= kPdvHomologacao && d_.dm.TentativasCupom(c.nNF) >= kMaximoTentativasHomologacao) {
        const Status s = d_.dm.AtualizaCupomEnviado(c.nNF, 1, false);
        GravaLog("  => AtualizaCupomEnviado() = " + s.text());
        return Status::Refused("PDV de Homologação com excesso de tentativas, ignorando cupom");
    }

    // Off-line from the start only for the sale in progress: a stored
    // document is never built again from the sale on screen.
    int estado = (d_.retaguarda.Contingencia || (c.substituicao && !c.guardado)) && !c.reenvio ? eOffLine : eInicio;
    if (c.guardado) {
        // Authorised already, SEFAZ's protocol in the stored document (for
        // this key and this signature): recorded and printed with it, SEFAZ
        // out of reach or not. A protocol that does not fit the document is
        // asked for. Otherwise it goes as signed: off line only when it was
        // signed off line.
        if (ProtocoloDoDocumento(nota)) {
            GravaLog("Documento guardado autorizado: protocolo " + doc.procNFe.nProt);
            c.cStat = doc.procNFe.cStat;
            c.xMotivo = doc.procNFe.xMotivo;
            c.chaveEfetiva = c.chaveVenda;
            estado = eRegistro;
        } else if (!doc.procNFe.nProt.empty()) {
            c.j = 0;
            estado = eConsulta;
        } else if (doc.ide.tpEmis != teOffLine) {
            estado = eInicio;
        }
    }
    while (estado != eEncerrada) {
        GravaLog(Format("[estado=%d]", estado));
        const int anterior = estado;
        switch (estado) {
            case eInicio: {
                const std::string linha = Format("%s [%d]", d_.fiscal.HostSefaz.c_str(), 1);
                MemoLinha(c, linha);
                estado = eEnvio;
                break;
            }
            case eEnvio:
                estado = Envio(c);
                break;
            case eRegistro:
                estado = Registro(c);
                break;
            case eConsulta:
                estado = Consulta(c);
                break;
            case eConsultaAntesOffLine:
                estado = ConsultaAntesOffLine(c);
                break;
            case eConsultaRecusaHorario:
                estado = ConsultaRecusaHorario(c);
                break;
            case eOffLine:
                estado = OffLine(c);
                break;
            case eChave:
                estado = ObtemChave(c);
                break;
            case eArquivo:
                estado = AtualizaCupom(c);
                break;
            case eGaveta: {
                const std::string impressora = d_.retaguarda.PontoVenda ? d_.retaguarda.PontoVenda->Impressora : "";
                if (impressora != "PDF" && d_.login.gaveta && !c.reenvio) {
                    GravaLog("Abrindo gaveta...");
                    try {
                        d_.impressora.AbrirGaveta();
                    } catch (const std::exception& e) {
                        // The document is issued: a drawer that does not open
                        // is the operator's to see, not a failed sale.
                        MemoLinha(c, std::string("Gaveta: ") + e.what());
                    }
                }
                estado = eImpressao;
                break;
            }
            case eImpressao:
                estado = Impressao(c);
                break;
            case eFim: {
                std::string aviso;
                for (const std::string* parte : {&c.avisoNumero, &c.avisoDocumento, &c.avisoImpressao})
                    if (!parte->empty())
                        aviso += (aviso.empty() ? "" : "\n") + *parte;
                c.resultado = aviso.empty() ? Status::Ok("OK") : Status::OkComAviso(aviso);
                estado = eEncerrada;
                break;
            }
            case eErro:
            default:
                c.resultado = Status::Failure("ERRO: " + c.passo);
                MemoLinha(c, c.resultado.text());
                estado = eEncerrada;
                break;
        }
        if (!SegueEmLote(anterior, estado))
            estado = ConcluiPasso(c, anterior, estado);
    }
    return c.resultado;
}

int TEmissaoNFCe::ConcluiPasso(Chamada& c, int anterior, int estado) {
    // A sale whose row cannot be written is neither opened nor printed as
    // issued. Once the authorised document is stored (forced to the disk as
    // it came), the sale's writes need not wait for the disk: a stop loses
    // none of them, and after a power cut the sale, found unfinished, is
    // finished again from that document and SEFAZ's answer to the situation
    // query.
    const NotaFiscal* autorizada = anterior == eArquivo && estado == eGaveta ? Documento() : nullptr;
    // Every durable write of the component that failed so far, in the
    // background or at once: SEFAZ's answer among them is kept to be written
    // later, and the sale goes on, its cashier told; falha is left with the
    // others. An answer the record could not keep either is written from
    // SEFAZ by the look for missing files, which finds the sale authorised
    // (its row, committed below) without the protocol in its document.
    std::string falha;
    (void)d_.nfe.AguardaGravacoes(falha);
    const Status respostas =
        GuardaRespostasNaoGravadas(d_.nfe, TOperacoesPendentes::AoLadoDe(d_.dm.conSQLite.Path()), falha);
    // SEFAZ's answer the disk did not take is an authorisation: the sale is
    // told authorised, then what is not stored and why.
    if (!respostas.text().empty() && c.avisoDocumento.empty()) {
        c.avisoDocumento = RegistradoComAviso(Format("Cupom %d autorizado", c.nNF), respostas.text());
        MemoLinha(c, c.avisoDocumento);
    }
    const bool guardados = falha.empty();
    const Status gravado = c.gravacoes->Grava(!autorizada || autorizada->NFe().procNFe.nProt.empty() || !guardados ||
                                              !c.avisoDocumento.empty());
    if (!gravado.ok())
        GravaLog(kVendaNaoGravada + gravado.text());
    // A failed commit (or file) after an authorised sale's row was written as
    // issued is told as the database holds the sale, read back: the commit
    // may have reached it all the same (its log written, the checkpoint after
    // it failed). Recorded, the sale is authorised: it goes on to its drawer
    // and print-out (from the document and SEFAZ's protocol in memory), the
    // cashier told what failed with it. Not recorded, the issuing ends
    // failed, and the next one finishes the sale from its stored document.
    // (An off-line sale's row is committed on its own: its failure ends the
    // step itself.)
    if ((!gravado.ok() || !guardados) && autorizada && !autorizada->NFe().procNFe.nProt.empty() && VendaRegistrada(c)) {
        if (c.avisoDocumento.empty()) {
            c.avisoDocumento =
                RegistradoComAviso(Format("Cupom %d autorizado", c.nNF), !gravado.ok() ? gravado.text() : falha);
            MemoLinha(c, c.avisoDocumento);
        }
    } else {
        if (!guardados) {
            // Never dropped: a step that ends the issuing ends it failed.
            c.passo = falha;
            if (estado == eEncerrada && c.resultado.ok())
                c.resultado = Status::Failure("ERRO: " + c.passo);
        }
        if (estado != eEncerrada && estado != eErro) {
            if (!gravado.ok()) {
                c.passo = kVendaNaoGravada + gravado.text();
                estado = eErro;
            } else if (!guardados) {
                estado = eErro;
            }
        }
    }
    return estado;
}

bool TEmissaoNFCe::VendaRegistrada(Chamada& c) {
    const TFiscalLoja::TCupomGravado linha = d_.dm.CupomGravado(c.nNF);
    const bool registrada = linha.lido && linha.status == "V" && linha.sefaz && !cupomNuvem_.chnfe.empty() &&
                            OnlyNumber(linha.chave) == OnlyNumber(cupomNuvem_.chnfe);
    GravaLog(Format("Venda %d no banco da estação: status '%s', chave %s, SEFAZ %d => %s", c.nNF, linha.status.c_str(),
                    linha.chave.c_str(), linha.sefaz ? 1 : 0, registrada ? "registrada" : "não registrada"));
    return registrada;
}

int TEmissaoNFCe::Envio(Chamada& c) {
    TVIRiNFe& nfe = d_.nfe;
    TWebServices& ws = nfe.WebServices();
    ++c.k;
    MemoTexto(c, Format("[%s] Enviando para a SEFAZ (%d)...", Hora().c_str(), c.k));
    d_.fiscal.CStatEngolido = 0;
    d_.fiscal.ErroInternoVIRi = 0;
    // The answers of an earlier send must not pass for this one's.
    ws.Enviar.cStat = 0;
    ws.Enviar.xMotivo.clear();
    ws.Retorno.cStat = 0;
    ws.Retorno.xMotivo.clear();
    AntecipaVerificacaoRetaguarda();
    try {
        if (c.assinar) {
            c.assinar = false;
            nfe.NotasFiscais().Assinar();
            nfe.NotasFiscais().Validar();
        } else if (c.reenvio || c.guardado) {
            // As it was signed (and validated when built): a stored document
            // is never signed again.
            nfe.NotasFiscais().Validar();
        }
        if (!GuardaAntesDoEnvio(c))
            return eErro;
        const bool enviado = ws.EnviaLote(c.lote, true, false);
        GravaLog("Enviar() = " + Logico(enviado));
        const int erroInterno = d_.fiscal.ErroInternoVIRi;
        // A batch SEFAZ answered with a status (authorised or refused) is
        // dispatched on it; a send without an answer is repeated.
        const bool respondido = (enviado || ws.Enviar.cStat > 0) && erroInterno != 1 && erroInterno != 110;
        if (respondido) {
            GravaLog(Format("[%s] Enviar RetWS = %s", Hora().c_str(), LogExcerpt(ws.Enviar.RetWS).c_str()));
            GravaLog(Format("[%s] Enviar RetornoWS = %s", Hora().c_str(), LogExcerpt(ws.Enviar.RetornoWS).c_str()));
            GravaLog(Format("[%s] Enviar xMotivo = %s", Hora().c_str(), ws.Enviar.xMotivo.c_str()));
            GravaLog(Format("[%s] Enviar cStat= %d", Hora().c_str(), ws.Enviar.cStat));
            EfetivaCStat(c);
            c.passo = Format("[%d] %s", c.cStat, c.xMotivo.c_str());
            GravaLog(c.passo);
            GravaLog(Format("Tentativa (Enviar = true) = %d", Tentativa(c, c.passo)));
            return Dispatch(c);
        }
        c.passo = Format("Enviar() = %s (Erro Interno: %d)", Logico(enviado).c_str(), erroInterno);
        GravaLog(c.passo);
        MarcaEnvioSemResposta(c);
        GravaLog(Format("Tentativa = %d", Tentativa(c, c.passo)));
        // A request refused before it left (too large for SEFAZ, no
        // address) is refused again the same way: no second send, no wait.
        if (c.k > kEnviosAntesOffLine || ws.Enviar.Interrompido)
            return DesisteDoEnvio(c);
        // The attempt is on the disk before the wait.
        try {
            d_.dm.conSQLite.CommitBatch();
        } catch (const std::exception& e) {
            GravaLog(std::string("ERRO gravando a tentativa: ") + e.what());
        }
        GravaLog("Aguardando um segundo...");
        d_.tela.Aguarda(1000);
        return eEnvio;
    } catch (const std::exception& e) {
        c.passo = e.what();
        GravaLog("*** EXCEPTION VIRi.Enviar() = " + c.passo);
        GravaLog(Format("Tentativa (Enviar/Exception) = %d", Tentativa(c, c.passo)));
        EfetivaCStat(c);
        GravaLog(Format("*** Retorno.cStat = %d", c.cStat));
        if (c.cStat >= 200) {
            if (c.cStat == 999 && d_.fiscal.CStatEngolido > 0) {
                GravaLog(Format("*** Cstat_Engolido = %d", d_.fiscal.CStatEngolido));
                c.cStat = d_.fiscal.CStatEngolido;
            }
            c.passo = Format("[cStat=%d] ", c.cStat) + c.passo;
            if (c.cStat != 656) {
                c.resultado = Status::Refused(c.passo);
                MemoLinha(c, c.passo);
                return eEncerrada;
            }
            // Excessive use: the same hold and back-off as on an answer.
            MemoLinha(c, c.passo);
            return ConsumoIndevido(c);
        }
        MarcaEnvioSemResposta(c);
        if (c.k > kEnviosAntesOffLine || ws.Enviar.Interrompido)
            return DesisteDoEnvio(c);
        return eEnvio;
    }
}

bool TEmissaoNFCe::GuardaAntesDoEnvio(Chamada& c) {
    // A stored document sent again is on the disk and named by its row,
    // unless it was signed again (its time renewed).
    NotaFiscal* nota = Documento();
    if ((c.reenvio && !c.dhEmiRenovado) || !nota || !c.gravacoes)
        return true;
    const std::string chave = nota->ObterChaveNumerica();
    const std::string documento = chave + "/" + nota->NFe().Signature.DigestValue;
    if (chave.empty() || documento == c.documentoNoDisco)
        return true;
    std::string arquivo = nota->NomeArq();
    if (arquivo.empty())
        arquivo = nota->MontaCaminhoArquivo();
    // The signed file is forced to the disk by the component's background
    // write (started while signing, or here when it was not stored) while
    // the row is committed: a power cut after the send finds both, and the
    // restart sends or asks for this same key. One stored already (by an
    // earlier run) is forced here.
    // The component's failure names the file's kind and the cause (its
    // text's last line; the path is in the log).
    const auto Falhou = [&](const std::string& texto) {
        c.passo = LinhaDoOperador(texto);
        return false;
    };
    try {
        if (d_.nfe.SincronizacaoPendente(arquivo)) {
            // Waited for below with the component's other writes.
        } else if (!FileExists(arquivo)) {
            if (!d_.nfe.GravarArquivoXML(arquivo, nota->ObterXMLAssinado()))
                return Falhou(d_.nfe.UltimoErro);
        } else if (!SyncFileAndFolder(arquivo)) {
            return Falhou(FalhaAoGravarArquivoFiscal(arquivo, MotivoFalhaSistema(errno)));
        }
    } catch (const std::exception& e) {
        return Falhou(e.what());
    }
    // The writes so far go without waiting for the disk: the key's commit,
    // which does wait, carries them with it.
    const Status pendentes = c.gravacoes->Grava(false);
    const Status linha =
        pendentes.ok() ? d_.dm.GravaChaveEnvio(c.nNF, chave) : Status::Failure(kVendaNaoGravada + pendentes.text());
    c.gravacoes->Reabre();
    std::string falha;
    if (!d_.nfe.AguardaGravacoes(falha))
        return Falhou(falha);
    if (!linha.ok()) {
        c.passo = linha.text();
        GravaLog("GravaChaveEnvio() = " + c.passo);
        return false;
    }
    GravaLog("Documento no disco antes do envio: " + chave);
    c.documentoNoDisco = documento;
    return true;
}

void TEmissaoNFCe::AntecipaVerificacaoRetaguarda() {
    // The upload of an authorised document pings the reachability host
    // first: started as the issuing starts (and again for a later send once
    // that one is old), the ping runs while the document is built, signed,
    // stored and sent, and SEFAZ answers.
    if (!d_.retaguarda.Token.empty() && !d_.retaguarda.Contingencia)
        d_.retaguarda.AntecipaVerificacao();
}

void TEmissaoNFCe::RemoveTemporarios() {
    // Once per run of the program, before its first issuing: a write that
    // a stop cut short leaves its temporary file in the issuing's folders.
    const pid_t processo = ::getpid();
    if (temporariosRemovidos_ == processo)
        return;
    temporariosRemovidos_ = processo;
    TArquivosConfNFe& arquivos = d_.nfe.Configuracoes().Arquivos();
    for (const std::string& pasta : {arquivos.PathNFe, arquivos.PathSalvar(), PastaSubstituidos()}) {
        if (pasta.empty() || !DirectoryExists(pasta))
            continue;
        RemoveLeftoverTempFilesUnder(pasta, ".xml");
    }
}

void TEmissaoNFCe::MarcaEnvioSemResposta(Chamada& c) {
    // A request refused before it left, or that found no server to take
    // it, never reached SEFAZ.
    const NotaFiscal* nota = Documento();
    if (!d_.nfe.WebServices().Enviar.Interrompido && d_.fiscal.ErroInternoVIRi != ECONNREFUSED && nota &&
        nota->NFe().ide.tpEmis != teOffLine)
        c.enviadoSemResposta = true;
}

void TEmissaoNFCe::MarcaEnvioInterrompido(Chamada& c) {
    // The sale's row names the key of a document only as it is about to go
    // to SEFAZ: a run that stopped after that may have sent it, whatever
    // this run's connection does.
    NotaFiscal* nota = Documento();
    if (!nota || nota->NFe().ide.tpEmis == teOffLine || !nota->NFe().procNFe.nProt.empty())
        return;
    const std::string chave = nota->ObterChaveNumerica();
    if (chave.empty() || d_.dm.ChaveCupom(d_.cupom.num_cupom) != chave)
        return;
    c.enviadoSemResposta = true;
    GravaLog("Envio anterior sem resposta da chave " + chave);
}

void TEmissaoNFCe::RegistraChaveSubstituta(Chamada& c) {
    NotaFiscal* nota = Documento();
    if (!c.substituicao || !nota || nota->NFe().ide.nNF != c.substituicao->numero)
        return;
    c.substituicao->chaveSubstituta = nota->ObterChaveNumerica();
    const Status s = d_.dm.DefineChaveSubstituta(c.substituicao->numero, c.substituicao->chaveSubstituta);
    GravaLog("DefineChaveSubstituta() = " + s.text());
}

int TEmissaoNFCe::DesisteDoEnvio(Chamada& c) {
    // A stored document is never built again from the sale on screen: it
    // waits for the next upload.
    if (c.reenvio) {
        c.resultado = Status::Offline(kFalhaReenvio);
        GravaLog(c.resultado.text());
        return eEncerrada;
    }
    return eConsultaAntesOffLine;
}

TSituacaoChave TEmissaoNFCe::ConsultaDocumento(Chamada& c, const std::string& passo, std::string& chave) {
    NotaFiscal* nota = Documento();
    chave = nota ? nota->ObterChaveNumerica() : std::string();
    if (chave.empty())
        return {};
    MemoTexto(c, Format("[%s] ", Hora().c_str()) + passo);
    const TSituacaoChave situacao = d_.nfe.ConsultaSituacao(chave);
    if (!situacao.falha.empty())
        GravaLog("*** EXCEPTION VIRi.Consultar() = " + situacao.falha);
    return situacao;
}

int TEmissaoNFCe::ConsultaAntesOffLine(Chamada& c) {
    std::string chave;
    const TSituacaoChave situacao = ConsultaDocumento(c, "Consultando a chave enviada...", chave);
    if (chave.empty())
        return eOffLine;
    const int cStat = situacao.cStat;
    GravaLog(Format("Consulta antes do OFFLINE: chave %s, cStat = %d", chave.c_str(), cStat));
    if (situacao.Autorizada()) {
        Tentativa(c, situacao.xMotivo);
        c.cStat = cStat;
        c.chaveEfetiva = chave;
        return eRegistro;
    }
    // Unless SEFAZ said it does not know the key, the on-line document sent
    // may stand there: a second key under its number would be refused (539)
    // and would leave the printed one unauthorised.
    c.destinoIncerto = c.enviadoSemResposta && !situacao.Desconhecida();
    return eOffLine;
}

int TEmissaoNFCe::ConsultaRecusaHorario(Chamada& c) {
    // A document refused for its time may stand at SEFAZ all the same (an
    // earlier send whose answer was lost): what SEFAZ holds settles it, and
    // only a document SEFAZ does not know is signed again.
    c.horarioConsultado = true;
    std::string chave;
    const TSituacaoChave situacao = ConsultaDocumento(c, "Consultando a chave recusada pelo horário...", chave);
    if (chave.empty())
        return eErro;
    GravaLog(Format("Consulta após recusa do horário: chave %s, cStat = %d", chave.c_str(), situacao.cStat));
    Tentativa(c, situacao.Respondida() ? situacao.xMotivo : situacao.falha);
    if (situacao.digestDifere) {
        c.passo = situacao.falha;
        GravaLog(c.passo);
        return eErro;
    }
    if (situacao.Autorizada()) {
        // Finished with SEFAZ's protocol, the document kept as it was signed.
        c.cStat = situacao.cStat;
        c.chaveEfetiva = chave;
        GravaLog("chave_efetiva = " + c.chaveEfetiva);
        return eRegistro;
    }
    if (situacao.Desconhecida())
        return RenovaEmissao(c);
    c.passo = situacao.Respondida() ? Format("Situação da chave %s na SEFAZ: [%d] %s", chave.c_str(), situacao.cStat,
                                             situacao.xMotivo.c_str())
                                    : "SEFAZ sem resposta à consulta da chave " + chave + ": " + situacao.falha;
    if (!situacao.Respondida()) {
        c.resultado = Status::Offline("ERRO: " + c.passo);
        MemoLinha(c, c.resultado.text());
        return eEncerrada;
    }
    return eErro;
}

int TEmissaoNFCe::RenovaEmissao(Chamada& c) {
    NotaFiscal* nota = Documento();
    if (c.dhEmiRenovado || !nota)
        return eErro;
    nota->NFe().ide.dEmi = DateTime::Now();
    nota->NFe().ide.dhEmiFuso.clear();  // the station's time, with its offset
    c.chaveVenda.clear();
    GravaLog("*** Atualizada para: " + nota->NFe().ide.dEmi.Format("dd/mm/yyyy hh:nn:ss"));
    c.dhEmiRenovado = true;
    c.assinar = true;
    return eEnvio;
}

int TEmissaoNFCe::NumeroUsado(Chamada& c, const std::string& chave) {
    const std::int32_t usado = c.numeroDocumento;
    GravaLog(Format("Número %d usado na SEFAZ pela chave %s, que a estação não assinou", usado, chave.c_str()));
    NotaFiscal* nota = Documento();
    if (!nota || c.reenvio || c.substituicao || c.numerosUsados >= kMaximoNumerosUsados) {
        c.passo = Format(
            "O número %d já está usado na SEFAZ por outra nota: a NFC-e da venda %d não foi autorizada; "
            "chame o suporte",
            usado, c.nNF);
        return eErro;
    }
    TSubstituicaoNFCe reservado;
    try {
        reservado = d_.dm.ReservaNumeroUsado(d_.cupom.num_cupom, usado, chave);
    } catch (const std::exception& e) {
        c.passo = std::string("ERRO reservando o número da NFC-e: ") + e.what();
        return eErro;
    }
    ++c.numerosUsados;
    gerador_.numeroDocumento = reservado.numero;
    MemoTexto(c,
              Format("[%s] Número %d usado na SEFAZ: NFC-e sob o número %d", Hora().c_str(), usado, reservado.numero));
    // A new document: built and signed again, in the emission type of the
    // one refused; nothing of the refused one reached SEFAZ.
    const bool offLine = nota->NFe().ide.tpEmis == teOffLine;
    const Status s = gerador_.GeraAssinaValidaNFCe([&](const std::string& t) { MemoTexto(c, t); }, offLine);
    if (!s.ok()) {
        c.passo = s.text();
        return eErro;
    }
    if (const NotaFiscal* nova = Documento())
        c.numeroDocumento = nova->NFe().ide.nNF;
    c.chaveVenda.clear();
    c.chaveExtraida.clear();
    c.enviadoSemResposta = false;
    c.destinoIncerto = false;
    c.avisoNumero =
        Format("O número %d já estava usado na SEFAZ por outra nota: a venda %d foi emitida com o número %d", usado,
               c.nNF, c.numeroDocumento);
    return eEnvio;
}

int TEmissaoNFCe::ConsumoIndevido(Chamada& c) {
    // The between-sales upload holds its re-sends for a while after it.
    d_.retaguarda.UltimoConsumoIndevido = DateTime::Now();
    if (c.reenvio) {
        c.resultado = Status::Refused(Format("*** cStat = %d", 656));
        GravaLog(c.resultado.text());
        return eEncerrada;
    }
    // SEFAZ may hold a document sent earlier without an answer: the
    // off-line one takes a number of its own.
    c.destinoIncerto = c.destinoIncerto || c.enviadoSemResposta;
    return eOffLine;
}

int TEmissaoNFCe::Dispatch(Chamada& c) {
    GravaLog(Format("cStat efetivo = %d", c.cStat));
    NotaFiscal* nota = Documento();
    switch (c.cStat) {
        case 0:
            MarcaEnvioSemResposta(c);
            if (c.k > kEnviosAntesOffLine)
                return DesisteDoEnvio(c);
            GravaLog("Aguardando...");
            d_.tela.Aguarda(500);
            return eEnvio;
        case 100:
        case 150:
            c.chaveEfetiva = nota ? nota->NFe().procNFe.chNFe : std::string();
            GravaLog("chave_efetiva = " + c.chaveEfetiva);
            return eRegistro;
        case 204:
            // The key is authorised already (an earlier answer was lost):
            // its protocol is asked for, so the document is finished with it.
            c.j = 0;
            return eConsulta;
        case 656:
            return ConsumoIndevido(c);
        case 704:
            // A document SEFAZ may hold (stored by an earlier run, or sent
            // without an answer) is asked about before anything is signed
            // again; a fresh one takes a new emission time at once.
            if (!c.dhEmiRenovado && !c.horarioConsultado && (c.reenvio || c.guardado || c.enviadoSemResposta))
                return eConsultaRecusaHorario;
            return RenovaEmissao(c);
        case 999:
            // A document SEFAZ may hold already is never signed off line
            // under its number: it goes the road of a lost answer.
            if (c.k > kEnviosAntesOffLine || c.enviadoSemResposta)
                return DesisteDoEnvio(c);
            if (!c.reenvio && nota && nota->NFe().ide.tpEmis != teOffLine) {
                if (!OffLinePermitido(c))
                    return eErro;
                GravaLog("*** Mudando para OFFLINE");
                // SEFAZ refuses a contingency document without both.
                PreparaContingencia();
                DefineTipoEmissao(nota->NFe().ide, teOffLine, d_.retaguarda.MotivoContingencia,
                                  d_.retaguarda.InicioContingencia);
                c.chaveVenda.clear();
                c.assinar = true;
            }
            return eEnvio;
        case 105:
            c.j = 0;
            return eConsulta;
        case 539:
        case 776: {
            const std::size_t p = LowerCase(c.passo).find("[chnfe:");
            if (p == std::string::npos)
                return eErro;
            const std::string chave = c.passo.substr(p + 7, 44);
            GravaLog("chNFe extraída = " + chave);
            const std::int64_t n = d_.dm.NumeroCupomPelaChave(chave);
            GravaLog(Format("NumeroCupomPelaChave() = %lld", static_cast<long long>(n)));
            // A key of this sale's number that this station signed and
            // stored is this sale's earlier document whose answer was lost.
            const bool desteCupom = n < 0 && chave.size() == 44 &&
                                    StrToIntDef(chave.substr(25, 9), -1) == c.numeroDocumento &&
                                    !ArquivoDaChave(chave).empty();
            if (n == c.nNF || desteCupom) {
                c.chaveExtraida = chave;
                c.j = 0;
                return eConsulta;
            }
            // A key the station never signed: the number is used elsewhere.
            if (n < 0)
                return NumeroUsado(c, chave);
            c.passo = Format("Dois cupons %lld e %d:", static_cast<long long>(n), c.nNF) + "\n" + c.passo;
            return eErro;
        }
        case 206:
            GravaLog(std::string("  =>  ") + "Inutilizado");
            c.passo = "Inutilizado";
            return eErro;
        default:
            c.passo = Format("Retorno inesperado (cStat=%d):", c.cStat) + "\n" + c.passo;
            return eErro;
    }
}

int TEmissaoNFCe::Consulta(Chamada& c) {
    MemoTexto(c, Format("[%s] Na fila da SEFAZ...", Hora().c_str()));
    for (int n = 1; n <= 5; ++n) {
        MemoLinha(c, Format("[%s] Aguardando (%d)", Hora().c_str(), n));
        GravaLog(Format("Sleep(%d)", kEsperaConsulta));
        d_.tela.Aguarda(kEsperaConsulta);
    }
    GravaLog("chave = " + c.chaveConsultada);
    GravaLog("chave_extraida = " + c.chaveExtraida);
    MemoLinha(c, Format("[%s] Consultando SEFAZ (%d)...", Hora().c_str(), c.j + 1));

    // Every query asks for the sale's key (the duplicate's key once SEFAZ
    // named it), with the sale's document in the set, so that a confirmed
    // query leaves that document authorised with its protocol.
    if (c.chaveVenda.empty()) {
        NotaFiscal* nota = Documento();
        c.chaveVenda = nota ? nota->ObterChaveNumerica() : std::string();
    }
    const std::string chave = !c.chaveExtraida.empty() ? c.chaveExtraida : c.chaveVenda;
    c.chaveConsultada = chave;
    if (chave.empty()) {
        c.passo = "Nenhuma chave para consultar";
        GravaLog(Format("Tentativa (Consultar/Exception) = %d", Tentativa(c, c.passo)));
        return eErro;
    }
    CarregaDocumentoDaChave(chave);
    const TSituacaoChave situacao = d_.nfe.ConsultaSituacao(chave);
    if (!situacao.falha.empty())
        GravaLog("*** EXCEPTION VIRi.Consultar() = " + situacao.falha);
    if (situacao.cStat < 100) {
        c.passo = situacao.falha;
        GravaLog(Format("Tentativa (Consultar/Exception) = %d", Tentativa(c, c.passo)));
        return eErro;
    }
    const int cStat = situacao.cStat;
    GravaLog(Format("Tentativa %d (Consultar), cStat = %d", Tentativa(c, situacao.xMotivo), cStat));
    if (situacao.digestDifere) {
        // SEFAZ holds another document under the key: this one is not the
        // authorised one and is never recorded as such.
        c.passo = situacao.falha;
        return eErro;
    }
    if (situacao.Autorizada()) {
        c.cStat = cStat;
        c.chaveEfetiva = chave;
        GravaLog("chave_efetiva = " + c.chaveEfetiva);
        return eRegistro;
    }
    if (++c.j > kMaximoConsultas) {
        c.passo = "Demora excessiva no processamento";
        return eErro;
    }
    return eConsulta;
}

int TEmissaoNFCe::Registro(Chamada& c) {
    MemoTexto(c, Format("[%s] Registrando emissão...", Hora().c_str()));
    const Status s = d_.dm.AtualizaCupomEnviado(c.nNF, 0, true);
    if (!s.ok()) {
        c.passo = s.text();
        return eErro;
    }
    NotaFiscal* nota = Documento();
    if (nota && c.cStat > 0) {
        MemoTexto(c, Format("[%s] Enviando para a nuvem...", Hora().c_str()));
        const Status envio = EnviaXMLNuvem(c.nNF, nota->XMLOriginal());
        GravaLog("EnviaXMLNuvem() = " + envio.text());
        if (TEnviosRetaguarda::RecusaSemProtocolo(envio)) {
            // Asked again once: a back office that keeps refusing leaves the
            // upload to the between-sales run.
            if (d_.dm.CupomNaSefaz(c.nNF) && !c.semProtocoloConsultado) {
                c.semProtocoloConsultado = true;
                const Status limpa = d_.dm.LimpaSefaz(c.nNF);
                GravaLog("  => CSTAT 100 ou 150 ou 240 - SEM Protocolo - LimpaSefaz() = " + limpa.text());
                return eConsulta;
            }
        } else if (envio.ok()) {
            const Status enviado = d_.dm.AtualizaCupomEnviado(c.nNF, 1, true);
            if (!enviado.ok())
                GravaLog("AtualizaCupomEnviado() = " + enviado.text());
        }
    }
    return eChave;
}

int TEmissaoNFCe::OffLine(Chamada& c) {
    MemoTexto(c, Format("[%s] Emissão OFFLINE...", Hora().c_str()));
    if (!OffLinePermitido(c))
        return eErro;
    // A document signed off line already (by the contingency switch, the
    // 999 answer or an earlier run) is the one printed: never a second key.
    NotaFiscal* atual = Documento();
    if (!atual || atual->NFe().ide.tpEmis != teOffLine) {
        if (c.destinoIncerto && atual && !c.reenvio && !c.substituicao && !SubstitutaNoPrazo(*atual)) {
            // Too late for a substitute that SEFAZ would link to it: the
            // sale waits for SEFAZ to say what became of its on-line
            // document (authorised: finished with its protocol; never
            // received: sent again).
            c.passo =
                Format("NFC-e %d PENDENTE: aguardando a SEFAZ confirmar a chave %s, enviada em %s sem resposta", c.nNF,
                       atual->ObterChaveNumerica().c_str(), atual->NFe().ide.dEmi.Format("dd/mm/yyyy hh:nn").c_str());
            GravaLog(Format("Tentativa (Pendente) = %d", Tentativa(c, c.passo)));
            c.resultado = Status::Offline(c.passo);
            MemoLinha(c, c.passo);
            return eEncerrada;
        }
        if (!d_.retaguarda.Contingencia)
            d_.retaguarda.MotivoContingencia = kJustificativaContingencia;
        PreparaContingencia();
        if (c.destinoIncerto && atual && !c.reenvio && !c.substituicao) {
            // The off-line document takes the next number of the series,
            // reserved on the disk before it is signed; the on-line one is
            // settled once SEFAZ answers (TLiquidacaoSubstituicoes).
            try {
                c.substituicao =
                    d_.dm.ReservaSubstituicao(d_.cupom.num_cupom, atual->NFe().ide.nNF, atual->ObterChaveNumerica());
            } catch (const std::exception& e) {
                c.passo = std::string("ERRO reservando o número da NFC-e substituta: ") + e.what();
                return eErro;
            }
            gerador_.numeroDocumento = c.substituicao->numero;
            MemoTexto(c, Format("[%s] NFC-e substituta sob o número %d", Hora().c_str(), c.substituicao->numero));
        }
        const Status s = gerador_.GeraAssinaValidaNFCe([&](const std::string& t) { MemoTexto(c, t); }, true);
        if (!s.ok()) {
            c.passo = s.text();
            return eErro;
        }
        RegistraChaveSubstituta(c);
        if (const NotaFiscal* nova = Documento())
            c.numeroDocumento = nova->NFe().ide.nNF;
    }
    return eChave;
}

bool TEmissaoNFCe::SubstitutaNoPrazo(const NotaFiscal& online) {
    const DateTime emissao = online.NFe().ide.dEmi;
    const std::int64_t decorrido = DateTime::Now().ToUnixLocal() - emissao.ToUnixLocal();
    const bool noPrazo = !emissao.IsZero() && decorrido <= kPrazoSubstitutaSegundos - kMargemSubstitutaSegundos;
    GravaLog(Format("Substituta no prazo da emissão on-line (%s, %lld s): %s",
                    emissao.Format("dd/mm/yyyy hh:nn:ss").c_str(), static_cast<long long>(decorrido),
                    Logico(noPrazo).c_str()));
    return noPrazo;
}

int TEmissaoNFCe::ObtemChave(Chamada& c) {
    NotaFiscal* nota = Documento();
    if (nota) {
        const TNFe& doc = nota->NFe();
        cupomNuvem_.chnfe = !doc.procNFe.chNFe.empty() ? doc.procNFe.chNFe : ChaveDoId(doc.infNFe.ID);
    } else if (c.chaveEfetiva.empty()) {
        c.passo = "200 - OBTEM A CHAVE DE ACESSO - VIRiNFe1.NotasFiscais.Count = 0";
        GravaLog(c.passo);
        return eErro;
    } else {
        cupomNuvem_.chnfe = c.chaveEfetiva;
    }
    // A stored document names its own opening; the sale on screen may be
    // another one.
    std::string abertura = d_.cupom.id_abertura_fk;
    if (c.reenvio && nota) {
        const TobsContCollection& obs = nota->NFe().infAdic.obsCont;
        for (int i = 0; i < obs.Count(); ++i)
            if (obs.ObterItem(i).xCampo == "ZKPABERTURA")
                abertura = obs.ObterItem(i).xTexto;
    }
    cupomNuvem_.abertura = abertura;
    // The sale's row, whatever number the document carries.
    cupomNuvem_.numero = c.nNF;
    GravaLog("Chave = " + cupomNuvem_.chnfe);
    if (cupomNuvem_.chnfe.empty()) {
        c.passo = "Chave indeterminada";
        return eErro;
    }
    return eArquivo;
}

int TEmissaoNFCe::AtualizaCupom(Chamada& c) {
    NotaFiscal* nota = Documento();
    std::string digitos = nota ? OnlyNumber(nota->NFe().infNFe.ID) : OnlyNumber(c.chaveEfetiva);
    if (digitos.empty()) {
        c.passo = Format("210 - ATUALIZA CUPOM - VIRiNFe1.NotasFiscais.Count = %d", nota ? 1 : 0);
        GravaLog(c.passo);
        return eErro;
    }
    c.caminhoXML =
        IncludeTrailingPathDelimiter(d_.nfe.Configuracoes().Arquivos().PathNFe) + Format("%s-nfe.xml", digitos.c_str());
    if (FileExists(c.caminhoXML)) {
        MemoTexto(c, Format("[%s] Renomeando arquivo XML...", Hora().c_str()));
        const std::string novo =
            IncludeTrailingPathDelimiter(d_.nfe.Configuracoes().Arquivos().PathNFe) + Format("%s.xml", digitos.c_str());
        if (!MoveFileDurable(c.caminhoXML, novo))
            MemoTexto(
                c, FalhaDeArquivo("renomear o XML da NFC-e", c.caminhoXML + " => " + novo, MotivoFalhaSistema(errno)));
    }
    MemoTexto(c, Format("[%s] Atualizando Cupom...", Hora().c_str()));
    const Status s = d_.dm.AtualizaCupom(nullptr, &cupomNuvem_, 'V', 0, 0);
    if (!s.ok()) {
        // Its own commit (off line, the issuing's writes committed before)
        // failed: the sale is not recorded.
        c.passo = s.code() == Outcome::Failure ? kVendaNaoGravada + s.text() : s.text();
        return eErro;
    }
    // The sale's document is settled: the others it had step aside.
    AfastaSubstituidos(c.nNF, cupomNuvem_.chnfe);
    if (c.numeroDocumento != c.nNF)
        AfastaSubstituidos(c.numeroDocumento, cupomNuvem_.chnfe);
    return eGaveta;
}

int TEmissaoNFCe::Impressao(Chamada& c) {
    // A stored document was printed when it was issued, and the receipts
    // on hand are the sale's on screen.
    if (c.reenvio) {
        GravaLog("Reenvio: DANFC-e impresso na emissão");
        return eFim;
    }
    NotaFiscal* nota = Documento();
    if (!nota) {
        c.passo = "300 - IMPRESSAO DA DANFCE - VIRiNFe1.NotasFiscais.Count = 0";
        GravaLog(c.passo);
        return eErro;
    }
    const TNFe& doc = nota->NFe();
    GravaLog("tpEmis = " + TipoEmissaoToStr(doc.ide.tpEmis));
    GravaLog("Protocolo = " + doc.procNFe.nProt);
    int escolha = 0;
    if (!d_.login.imprimir_danfce_sem_perguntar) {
        // A document without a protocol says why: the cashier sees that the
        // sale went off line.
        const std::string situacao =
            !doc.procNFe.nProt.empty() ? "Protocolo SEFAZ: " + doc.procNFe.nProt
            : doc.ide.tpEmis == teOffLine
                ? "EMITIDO EM CONTINGÊNCIA OFF-LINE: será enviado à SEFAZ quando a conexão voltar."
                : "Sem protocolo da SEFAZ.";
        escolha = d_.tela.Pergunta(Format("Cupom fiscal %d foi emitido", c.nNF),
                                   "Perguntar ao cliente:\n\"Você quer receber o cupom impresso?\"\n\nPressione ESC "
                                   "para não imprimir nem gerar PDF.\n" +
                                       situacao,
                                   {"Imprimir cupom", "Gerar PDF"});
    }
    // The sale is issued and recorded: a print-out that fails leaves it
    // issued (never open again, never issued twice). The cashier may print
    // again at once, or later from the sale menu; the sale page says so.
    // The receipt of a failed print may be out already (the printer took it
    // and its answer was lost): printing again asks the printer's state
    // first, and prints only once it answers ready.
    for (bool imprimir = true; imprimir;) {
        std::string falha;
        try {
            if (escolha == 0) {
                GravaLog("Impressão térmica");
                nota->ImprimirDANFE();
            } else if (escolha == 1) {
                GravaLog("Impressão em PDF");
                nota->ImprimirDANFEPDF();
                GeraPDF(doc.infNFe.ID);
                GravaLog("nome_arquivo = " + c.caminhoXML);
                d_.tela.AbreArquivo(c.caminhoXML);
            }
            break;
        } catch (const std::exception& e) {
            falha = e.what();
            GravaLog("Impressão do cupom " + std::to_string(c.nNF) + ": " + falha);
            MemoLinha(c, falha);
        }
        for (;;) {
            const int novamente = d_.tela.Pergunta(
                Format("Cupom fiscal %d autorizado: impressão não concluída", c.nNF),
                falha +
                    "\n\nA venda está concluída. Se o cupom não saiu inteiro, resolva na impressora e tecle ENTER "
                    "para imprimir de novo (a impressora é consultada antes), ou ESC para imprimir depois pelo menu "
                    "da venda (F9, Imprimir, Reimpressão de Cupom).",
                {"Imprimir de novo"});
            if (novamente != 0) {
                c.avisoImpressao =
                    Format("Cupom %d autorizado, impressão pendente: F9, Imprimir, Reimpressão de Cupom", c.nNF);
                imprimir = false;
                break;
            }
            if (escolha != 0)
                break;
            const Status estado = d_.impressora.EstadoImpressora();
            GravaLog("Estado da impressora antes de imprimir de novo: " + estado.text());
            if (estado.ok())
                break;
            falha = estado.text();
            MemoLinha(c, falha);
        }
    }
    // The sale is issued: its other receipts never turn it into a failure.
    try {
        static const TRetagDadosPedido kSemPedido;
        const Status s =
            d_.comprovantes.ImprimeVinculados(d_.cupom, d_.pedido ? *d_.pedido : kSemPedido, cupomNuvem_.chnfe);
        if (!s.ok())
            MemoLinha(c, s.text());
    } catch (const std::exception& e) {
        MemoLinha(c, std::string("Comprovantes: ") + e.what());
    }
    return eFim;
}

Status TEmissaoNFCe::EnviaXMLNuvem(std::int32_t numCupom, const std::string& xml) {
    if (xml.size() < 100)
        return Status::DataError(Format("Tamanho: %d", static_cast<int>(xml.size())));
    GravaLog(Format("EnviaXMLNuvem(%d)", numCupom));
    d_.tela.CursorOcupado(true);
    Status s = Status::Failure("");
    try {
        s = d_.retaguarda.WS_Cupom_Post(xml, d_.retaguarda.IdentidadeVenda(numCupom));
    } catch (const std::exception& e) {
        s = Status::Failure(e.what());
    }
    d_.tela.CursorOcupado(false);
    return s;
}

void TEmissaoNFCe::GeraPDF(const std::string& chave) {
    try {
        const std::string arquivo =
            IncludeTrailingPathDelimiter(PathPDF) + Format("%s-nfe.pdf", OnlyNumber(chave).c_str());
        d_.tela.AbreArquivo(arquivo);
    } catch (const std::exception& e) {
        GravaLog(std::string("GeraPDF(): ") + e.what());
    }
}

Status TEmissaoNFCe::EnviaRetroativo(const std::string& arquivoXML, std::int32_t numCupom) {
    TVIRiNFe& nfe = d_.nfe;
    TWebServices& ws = nfe.WebServices();
    try {
        nfe.NotasFiscais().Clear();
        if (!nfe.NotasFiscais().CarregarArquivoXML(arquivoXML))
            return Status::DataError(Format("Erro lendo [%s]", arquivoXML.c_str()));
        TNFe& doc = nfe.NotasFiscais()[0].NFe();
        if (doc.ide.nNF != numCupom)
            return Status::DataError(Format("Número %d difere da chave", numCupom));
        if (doc.ide.tpEmis == teOffLine) {
            // Only a document that was never signed with them may take
            // them: the signed text goes unchanged otherwise.
            const bool assinado = !nfe.NotasFiscais()[0].XMLAssinado().empty();
            if (!assinado)
                DefineTipoEmissao(doc.ide, teOffLine);
        }
        ws.Enviar.cStat = 0;
        ws.Retorno.cStat = 0;
        ws.Retorno.xMotivo.clear();
        const bool enviado = nfe.NotasFiscais()[0].XMLAssinado().empty()
                                 ? nfe.Enviar(std::to_string(numCupom), false, true, false)
                                 : ws.EnviaLote(std::to_string(numCupom), true, false);
        const std::int32_t n = d_.dm.IncrementaTentativas(numCupom, ws.Retorno.xMotivo, "");
        GravaLog(Format("Tentativa (Enviar retroativo) = %d", n));
        if (enviado)
            return Status::Ok("OK");
        const int cStat = ws.Retorno.cStat >= 100 ? ws.Retorno.cStat : ws.Enviar.cStat;
        return Status::Refused(std::to_string(cStat));
    } catch (const std::exception& e) {
        if (d_.fiscal.AdicionaLog) {
            d_.fiscal.AdicionaLog("chNFe=" + ws.Retorno.ChaveNFe);
            d_.fiscal.AdicionaLog(Format("cStat=%d", ws.Retorno.cStat));
        }
        return Status::Failure(e.what());
    }
}

}  // namespace pdv
