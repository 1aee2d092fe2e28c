/*
 * Carries a fiscal note from its model to signed, validated and stored XML, and keeps the list of
 * notes that one component works on. Each note owns a model, with a writer and a reader built over
 * it, and two texts: the current XML and the signed XML, which is empty while the current one has
 * no signature. Generating or loading goes through DefineXMLOriginal, which sets both texts
 * together. Signing generates afresh, signs, copies the signature values into the model and may
 * save the file. Validation and storage then work on those texts, while printing uses the model.
 * The list mostly repeats a note's operation over its notes and cuts a text of several documents
 * into notes.
 */
#include "fiscal/issuing/notasfiscais.h"

#include "fiscal/codes/assinatura.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/sefaz/dfesslxmlsign.h"
#include "fiscal/sefaz/signature.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/timezone.h"
#include "platform/validador.h"

#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace pdv {

namespace {

const std::string kNameSpaceNFe(TNFeW::kNamespace);

// The text with one UTF-8 declaration: a text that declares UTF-8 in its
// first 50 characters stays as it is; any other declaration is replaced.
std::string ConverterParaUTF8(const std::string& texto) {
    // The encoding name must come after the word "encoding", so a stray "utf-8" earlier in the
    // opening characters does not count. A text with no declaration at all also falls through and
    // receives one.
    const std::string inicio = LowerCase(texto.substr(0, 50));
    const std::size_t encoding = inicio.find("encoding");
    if (encoding != std::string::npos && inicio.find("utf-8", encoding) != std::string::npos)
        return texto;
    return TDFeSSLXmlSignClass::DeclaracaoXMLUtf8 + RemoverDeclaracaoXML(texto);
}

// The double-quoted value that follows the marker; empty when absent.
std::string ValorAposMarcador(const std::string& texto, const std::string& marcador) {
    // With the marker "Reference URI=", the text Reference URI="#NFe1" gives #NFe1. A missing
    // opening or closing quote carries npos along and ends as an empty string.
    const std::size_t p = texto.find(marcador);
    if (p == std::string::npos)
        return {};
    const std::size_t a = texto.find('"', p + marcador.size());
    const std::size_t b = a == std::string::npos ? a : texto.find('"', a + 1);
    return b == std::string::npos ? std::string() : texto.substr(a + 1, b - a - 1);
}

}  // namespace

// ---- NotaFiscal ----

NotaFiscal::NotaFiscal(TVIRiNFe& owner) : owner_(owner), escritor_(nfe_), leitor_(nfe_) {
    // These are starting values for a new note; loading an XML or Assign can replace them
    // afterwards.
    TIde& ide = nfe_.ide;
    ide.tpNF = tnSaida;
    ide.indPag = ipVista;
    ide.verProc = "VIRiNFe";
    nfe_.emit.enderEmit.xPais = "BRASIL";
    nfe_.emit.enderEmit.cPais = kCodigoPaisBrasil;
    nfe_.emit.enderEmit.nro = "SEM NUMERO";
    nfe_.dest.enderDest.xPais = "BRASIL";
    nfe_.dest.enderDest.cPais = kCodigoPaisBrasil;
    // The fields below take the configuration as it stands when the note is created. Gerar passes
    // the configuration to the writer again at each generation.
    const TConfiguracoesNFe& c = Conf();
    ide.mod = c.Geral().ModeloDFCodigo();
    nfe_.infNFe.Versao = VersaoDFToDbl(c.Geral().VersaoDF);
    ide.tpAmb = c.WebServices().Ambiente;
    ide.tpEmis = c.Geral().FormaEmissao;
    // The printing component is optional; without one tpImp keeps the model's own default.
    if (owner_.DANFE())
        ide.tpImp = owner_.DANFE()->TipoDANFE();
}

NotaFiscal::~NotaFiscal() = default;

TConfiguracoesNFe& NotaFiscal::Conf() const { return owner_.Configuracoes(); }

namespace {

// The writer's Signature generator for one generation: a signature held by
// the model is written back with the algorithms it was made with.
class AssinaturaDoModelo {
public:
    // Lends the writer a pointer to a member of this object, so the object has to live until the
    // generation is over. The digest comes from the SSL settings of the caller.
    AssinaturaDoModelo(TNFeW& escritor, TSSLDgst dgst) : escritor_(escritor) {
        assinatura_.Dgst = dgst;
        escritor_.GeradorAssinatura = &assinatura_;
    }
    // Clears the pointer on every way out, exceptions included, so that the writer is not left
    // pointing at a destroyed generator.
    ~AssinaturaDoModelo() { escritor_.GeradorAssinatura = nullptr; }
    // Copying is barred because the destruction of one copy would take the generator away from the
    // writer while the other was still in use.
    AssinaturaDoModelo(const AssinaturaDoModelo&) = delete;
    AssinaturaDoModelo& operator=(const AssinaturaDoModelo&) = delete;

private:
    TNFeW& escritor_;
    TGeradorAssinaturaDSig assinatura_;
};

}  // namespace

void NotaFiscal::GerarXML() { Gerar(false); }

void NotaFiscal::Gerar(bool comTXT) {
    // Kept because the generation can change the ID, and the name of the file follows the ID
    // further down.
    const std::string idAnterior = nfe_.infNFe.ID;
    TConfiguracoesNFe& c = Conf();
    TGeradorOpcoes& g = escritor_.Gerador.Opcoes;
    g.FormatoAlerta = c.Geral().FormatoAlerta();
    g.RetirarAcentos = c.Geral().RetirarAcentos;
    g.RetirarEspacos = c.Geral().RetirarEspacos;
    g.IdentarXML = c.Geral().IdentarXML;
    escritor_.Opcoes.NormatizarMunicipios = c.Arquivos().NormatizarMunicipios;
    escritor_.Opcoes.PathArquivoMunicipios = c.Arquivos().PathArquivoMunicipios;
    escritor_.Opcoes.CamposFatObrigatorios = c.Geral().CamposFatObrigatorios;
    escritor_.Opcoes.ForcarGerarTagRejeicao938 = c.Geral().ForcarGerarTagRejeicao938;
    escritor_.Opcoes.ForcarGerarTagRejeicao906 = c.Geral().ForcarGerarTagRejeicao906;
    escritor_.IdCSRT = c.RespTec().IdCSRT;
    escritor_.CSRT = c.RespTec().CSRT;
    escritor_.VersaoDF = c.Geral().VersaoDF;
    escritor_.ModeloDF = c.Geral().ModeloDF();
    escritor_.tpAmb = c.WebServices().Ambiente;
    escritor_.tpEmis = c.Geral().FormaEmissao;
    // This is a global setting, not one of the note: it has to be in place before the writer runs,
    // and it stays set after the generation.
    TimeZoneConfGlobal().Assign(c.WebServices().TimeZoneConf);
    escritor_.Opcoes.GerarTXTSimultaneamente = comTXT;
    {
        const AssinaturaDoModelo assinatura(escritor_, owner_.SSL().SSLDgst);
        escritor_.GeraXmlNFe();
    }
    // Both texts are replaced together, so a signed text from before does not survive a generation
    // that wrote no signature.
    DefineXMLOriginal(escritor_.Gerador.ArquivoFormatoXML);
    // When the ID has changed, the standard name is built anew in the same folder. With an
    // unchanged ID the name stays as it was, even one chosen by the caller.
    if (!NomeArquivo.empty() && nfe_.infNFe.ID != idAnterior)
        NomeArquivo = MontaCaminhoArquivo("", ExtractFilePath(NomeArquivo));
    alertas_ = Join(escritor_.Gerador.ListaDeAlertas, "\n");
}

// Rewrites what follows infNFe while keeping infNFe as already written, which a signature over it
// requires. When the writer reports that it could not do so, the whole document is generated
// instead.
void NotaFiscal::GerarAposInfNFe() {
    bool escrito = false;
    {
        const AssinaturaDoModelo assinatura(escritor_, owner_.SSL().SSLDgst);
        escrito = escritor_.GeraXmlNFeAposInfNFe();
    }
    if (!escrito) {
        GerarXML();
        return;
    }
    DefineXMLOriginal(escritor_.Gerador.ArquivoFormatoXML);
    alertas_ = Join(escritor_.Gerador.ListaDeAlertas, "\n");
}

void NotaFiscal::Assinar() {
    TDFeSSL& ssl = owner_.SSL();
    // The check of the certificate against the issuer's CNPJ is left out when an AntesDeAssinar
    // handler is set.
    if (!ssl.AntesDeAssinar)
        ssl.ValidarCNPJCertificado(nfe_.emit.CNPJCPF);

    // The document is signed without the signature of an earlier signing;
    // the model gets it back when signing fails.
    const TSignature anterior = nfe_.Signature;
    // The writer puts a signature held by the model back into the XML, so it has to be cleared
    // before GerarXML or the text to be signed would already carry one.
    nfe_.Signature.Limpa();
    std::string assinado;
    try {
        GerarXML();
        assinado = ssl.Assinar(xmlOriginal_, "NFe", "infNFe");
    } catch (...) {
        nfe_.Signature = anterior;
        throw;
    }
    xmlAssinado_ = assinado;
    // From here both texts are the signed one, so NFeDoXML and GravarXML work on the same
    // document.
    xmlOriginal_ = assinado;

    // The values are read in the signature alone, the document's last
    // element: its tags appear nowhere before it.
    const std::size_t inicioAssinatura = assinado.rfind("<Signature ");
    TLeitor leitor;
    leitor.Arquivo = inicioAssinatura == std::string::npos ? assinado : assinado.substr(inicioAssinatura);
    leitor.SetGrupo(leitor.Arquivo);
    // The URI is an attribute, which the field reader below does not fetch, so it is cut out of
    // the text by its marker.
    nfe_.Signature.URI = ValorAposMarcador(assinado, "Reference URI=");
    nfe_.Signature.DigestValue = leitor.LeCampo(tcStr, "DigestValue").AsString();
    nfe_.Signature.SignatureValue = leitor.LeCampo(tcStr, "SignatureValue").AsString();
    nfe_.Signature.X509Certificate = leitor.LeCampo(tcStr, "X509Certificate").AsString();

    // This has to follow the signing, because the QR code carries the digest value just read.
    // GerarAposInfNFe then renews both texts, so the file written below includes infNFeSupl.
    if (nfe_.ide.mod == 65) {
        const std::string destinatario =
            !nfe_.dest.idEstrangeiro.empty() ? nfe_.dest.idEstrangeiro : OnlyNumber(nfe_.dest.CNPJCPF);
        // The recipient is the foreign identification when there is one, otherwise the digits of
        // the CNPJ or CPF; with neither, an empty text is passed.
        nfe_.infNFeSupl.qrCode = owner_.MontaURLQRCode(
            nfe_.ide.cUF, nfe_.ide.tpAmb, ObterChaveNumerica(), Trim(destinatario), nfe_.ide.dEmi,
            nfe_.total.ICMSTot.vNF, nfe_.total.ICMSTot.vICMS, nfe_.Signature.DigestValue, nfe_.infNFe.Versao);
        if (nfe_.infNFe.Versao >= 4.0)
            nfe_.infNFeSupl.urlChave = owner_.ObterURLConsultaNFCe(nfe_.ide.cUF, nfe_.ide.tpAmb, nfe_.infNFe.Versao);
        // infNFeSupl lies outside the signed infNFe: the signature written
        // back from the model stays valid, and infNFe is as it was signed.
        GerarAposInfNFe();
    }

    // Written whole, so that a stop of the program after the send finds it
    // and sends the same document again. One signed in contingency is what
    // the sale prints and keeps until it is sent: it is forced here. One for
    // SEFAZ must be on the disk before it leaves: while the issuing defers
    // the syncs, it is written and forced from now on in the background,
    // while the document is validated and the sale's row naming it is
    // committed (the issuing waits for it before the send); otherwise the
    // caller forces it.
    const TArquivosConfNFe& arquivos = Conf().Arquivos();
    // Nothing is written when saving is off or when just the processed notes are to be kept; the
    // signed XML then lives in memory alone.
    if (!arquivos.Salvar || arquivos.SalvarApenasNFeProcessadas)
        return;
    // A path worked out here serves this write and is not stored in NomeArquivo.
    const std::string arquivo = NomeArquivo.empty() ? MontaCaminhoArquivo("", "") : NomeArquivo;
    owner_.GravarArquivoXML(arquivo, xmlAssinado_, "", true,
                            nfe_.ide.tpEmis != teNormal || owner_.AdiandoSincronizacao());
}

// Prefers the signed text and takes just the NFe element, so a wrapper such as nfeProc is left
// out. Both validations treat an empty result as a document without an NFe.
std::string NotaFiscal::NFeDoXML() const {
    const std::string& xml = xmlAssinado_.empty() ? xmlOriginal_ : xmlAssinado_;
    return ExtrairGrupoComNamespace(xml, "NFe", kNameSpaceNFe);
}

void NotaFiscal::Validar() {
    bool ok = false;
    const TpcnVersaoDF versao = DblToVersaoDF(ok, nfe_.infNFe.Versao);
    const TpcnModeloDF modelo = StrToModeloDF(ok, std::to_string(nfe_.ide.mod));
    // The schema depends on the version, the model and the issuer's state together, since these
    // decide which of the two layouts applies.
    const TLayOut layout =
        owner_.UsaLayoutAutorizacao(versao, modelo, nfe_.ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
    const std::string xml = NFeDoXML();
    std::string mensagem;
    bool valido = false;
    if (xml.empty()) {
        mensagem = "NFe não encontrada no XML";
    } else {
        valido = owner_.SSL().Validar(xml, owner_.ObterSchemaDoLayout(layout, nfe_.infNFe.Versao), mensagem);
    }
    if (valido)
        return;
    // Both messages are kept whichever one is thrown: the short one has the note's number and the
    // alerts of its last generation, the detailed one adds the schema's message.
    erroValidacao_ = "Falha na validação dos dados da nota: " + std::to_string(nfe_.ide.nNF) + "\n" + alertas_;
    erroValidacaoDetalhado_ = erroValidacao_ + "\n" + mensagem;
    throw EVIRiNFeException(Conf().Geral().ExibirErroSchema ? erroValidacaoDetalhado_ : erroValidacao_);
}

// Reports failure by returning false instead of throwing as Validar does. The stored error is not
// touched on success, so it is worth reading only after a false.
bool NotaFiscal::ValidarAssinatura() {
    const std::string xml = NFeDoXML();
    std::string mensagem;
    bool valido = false;
    if (xml.empty())
        mensagem = "NFe não encontrada no XML";
    else
        valido = owner_.SSL().ValidarAssinatura(xml, mensagem, "infNFe");
    if (!valido)
        erroValidacao_ = "Falha na validação da assinatura da nota: " + std::to_string(nfe_.ide.nNF) + "\n" + mensagem;
    return valido;
}

bool NotaFiscal::CarregarXML(const std::string& texto) {
    // The text is kept with its namespace, which the extraction of the NFe element needs; the
    // reader gets a copy without it.
    DefineXMLOriginal(texto);
    // The reader decodes each field's entities itself: decoding the whole
    // text first would turn a field's "&lt;" into markup.
    leitor_.Leitor.Arquivo = ReplaceAll(texto, " xmlns=\"" + kNameSpaceNFe + "\"", "");
    return leitor_.LeXmlNFe();
}

// The single place where the two texts are set from one source: the signed text equals the current
// one when that contains a signature and is empty otherwise.
void NotaFiscal::DefineXMLOriginal(const std::string& texto) {
    xmlOriginal_ = ConverterParaUTF8(texto);
    xmlAssinado_ = XmlContemAssinatura(xmlOriginal_) ? xmlOriginal_ : std::string();
}

// Signs on first demand. A signed text already held is returned as it is, without comparing it
// with later changes to the model.
std::string NotaFiscal::ObterXMLAssinado() {
    if (xmlAssinado_.empty())
        Assinar();
    return xmlAssinado_;
}

// Uses the digits of the ID: "NFe123" gives "123-nfe.xml". Without digits there is no name to
// build, hence the exception.
std::string NotaFiscal::NomeArquivoPadrao() const {
    const std::string chave = OnlyNumber(nfe_.infNFe.ID);
    if (chave.empty())
        throw EVIRiNFeException("ID Inválido. Impossível Salvar XML");
    return chave + "-nfe.xml";
}

std::string NotaFiscal::PathArquivoPadrao() {
    TArquivosConfNFe& arquivos = Conf().Arquivos();
    // With EmissaoPathNFe the folder follows the issue date and is the same whenever it is asked
    // for; otherwise it follows the current date and can differ from one day to the next.
    const DateTime data = arquivos.EmissaoPathNFe ? nfe_.ide.dEmi : DateTime::Now();
    return IncludeTrailingPathDelimiter(arquivos.MontaPathNFe(nfe_.emit.CNPJCPF, nfe_.emit.IE, nfe_.ide.mod, data));
}

// A name that already carries a folder wins and caminho is ignored. Failing that, caminho is used,
// and the standard folder when caminho is blank.
std::string NotaFiscal::MontaCaminhoArquivo(const std::string& nome, const std::string& caminho) {
    const std::string arquivo = nome.empty() ? NomeArquivoPadrao() : nome;
    if (!ExtractFilePath(arquivo).empty())
        return arquivo;
    std::string pasta = Trim(caminho);
    pasta = pasta.empty() ? PathArquivoPadrao() : IncludeTrailingPathDelimiter(pasta);
    return pasta + arquivo;
}

bool NotaFiscal::GravarXML(const std::string& nome, const std::string& caminho) {
    // Generation comes before the path, because a standard name needs the ID and generating can
    // change it.
    if (xmlOriginal_.empty())
        GerarXML();
    NomeArquivo = MontaCaminhoArquivo(nome, caminho);
    return owner_.GravarArquivoXML(NomeArquivo, xmlOriginal_);
}

// Throws when no component is set, so the printing methods can use the reference without a test of
// their own.
IVIRiDANFe& NotaFiscal::DANFE() const {
    if (!owner_.DANFE())
        throw EVIRiNFeException("Componente DA" + ModeloDFToPrefixo(Conf().Geral().ModeloDF()) + " não associado.");
    return *owner_.DANFE();
}

void NotaFiscal::ImprimirDANFE() { DANFE().ImprimirDANFE(&nfe_); }

void NotaFiscal::ImprimirDANFEPDF() { DANFE().ImprimirDANFEPDF(&nfe_); }

bool NotaFiscal::ImprimirDANFEPDF(std::string& pdf) {
    // Fetched before the buffer is cleared: if no component is set, the exception leaves the
    // caller's pdf as it was.
    IVIRiDANFe& danfe = DANFE();
    pdf.clear();
    danfe.ImprimirDANFEPDF(pdf, &nfe_);
    return true;
}

// Copies the model, the texts and the messages. The owner, the writer and the reader are not
// copied, as they belong to this note and its own model.
void NotaFiscal::Assign(const NotaFiscal& origem) {
    if (&origem == this)
        return;
    nfe_.CopiaDe(origem.nfe_);
    xmlAssinado_ = origem.xmlAssinado_;
    xmlOriginal_ = origem.xmlOriginal_;
    alertas_ = origem.alertas_;
    erroValidacao_ = origem.erroValidacao_;
    erroValidacaoDetalhado_ = origem.erroValidacaoDetalhado_;
    ErroRegras = origem.ErroRegras;
    NomeArquivo = origem.NomeArquivo;
}

// ---- TNotasFiscais ----

TNotasFiscais::TNotasFiscais(TVIRiDFe* owner) : owner_(dynamic_cast<TVIRiNFe*>(owner)) {
    // The cast gives null for a null owner as well as for one of another type. Refusing both here
    // lets the other methods use owner_ without testing it.
    if (!owner_)
        throw EVIRiNFeException("AOwner deve ser do tipo TVIRiNFe");
}

NotaFiscal& TNotasFiscais::GetItem(int indice) {
    if (indice < 0 || indice >= Count())
        throw std::out_of_range("Índice fora da lista de notas: " + std::to_string(indice));
    return *notas_[static_cast<std::size_t>(indice)];
}

NotaFiscal& TNotasFiscais::NovaNota() {
    // Notes are held by pointer, so a reference returned earlier stays valid when the vector
    // grows.
    notas_.push_back(std::make_unique<NotaFiscal>(*owner_));
    return *notas_.back();
}

NotaFiscal& TNotasFiscais::InserirNota(int indice) {
    // An index equal to Count() is accepted and appends; GetItem refuses that same index.
    if (indice < 0 || indice > Count())
        throw std::out_of_range("Índice fora da lista de notas: " + std::to_string(indice));
    return **notas_.insert(notas_.begin() + indice, std::make_unique<NotaFiscal>(*owner_));
}

void TNotasFiscais::GerarXML() {
    for (auto& n : notas_)
        n->GerarXML();
}

void TNotasFiscais::Assinar() {
    // An exception stops the loop: the notes before the failing one stay signed and those after it
    // are untouched.
    for (auto& n : notas_)
        n->Assinar();
}

void TNotasFiscais::Validar() {
    for (auto& n : notas_)
        n->Validar();
}

// Checks all the notes instead of stopping at the first failure and gathers one message per bad
// signature. An empty list counts as a failure.
bool TNotasFiscais::ValidarAssinatura(std::string& erros) {
    erros.clear();
    if (notas_.empty()) {
        erros = "Nenhuma " + owner_->NomeModeloDFe() + " carregada";
        return false;
    }
    bool todas = true;
    for (auto& n : notas_) {
        if (!n->ValidarAssinatura()) {
            todas = false;
            erros += n->ErroValidacao() + "\n";
        }
    }
    return todas;
}

bool TNotasFiscais::CarregarArquivoXML(const std::string& caminho, bool gerar) {
    const auto conteudo = ReadFileText(caminho);
    if (!conteudo)
        throw EVIRiNFeException(FalhaDeArquivo("ler o XML do documento fiscal", caminho, MotivoFalhaSistema(errno)));
    std::string texto = *conteudo;
    if (ObtemDeclaracaoXML(texto).empty())
        texto = TDFeSSLXmlSignClass::DeclaracaoXMLUtf8 + texto;
    // Remembers where the new notes start, so that notes already in the list keep their own file
    // names.
    const int antes = Count();
    const bool carregou = CarregarTextoXML(texto, gerar);
    if (carregou)
        for (int i = antes; i < Count(); ++i)
            notas_[static_cast<std::size_t>(i)]->NomeArquivo = caminho;
    return carregou;
}

bool TNotasFiscais::CarregarStreamXML(std::istream& fluxo, bool gerar) {
    // The state is cleared first because seekg fails on a stream whose fail bit an earlier read
    // has set.
    fluxo.clear();
    fluxo.seekg(0);
    const std::string texto{std::istreambuf_iterator<char>(fluxo), std::istreambuf_iterator<char>()};
    return CarregarTextoXML(texto, gerar);
}

// Cuts the text at each "</NFe>" and adds one note per piece. Whatever comes before the document,
// such as a declaration or the opening of its wrapper, goes into the same piece.
bool TNotasFiscais::CarregarTextoXML(const std::string& texto, bool gerar) {
    static const std::string kFimNFe = "</NFe>";
    const int antes = Count();
    std::string resto = texto;
    std::size_t fimNFe;
    while ((fimNFe = resto.find(kFimNFe)) != std::string::npos) {
        // A wrapper (nfeProc, procNFe) belongs to this document only when it
        // opens before the document closes; otherwise the document is bare
        // and the wrapper is the next one's.
        std::size_t fim = fimNFe + kFimNFe.size();
        for (const std::string tag : {"nfeProc", "procNFe"}) {
            const std::size_t abre = resto.find("<" + tag);
            const std::size_t fecha = resto.find("</" + tag + ">");
            if (abre != std::string::npos && abre < fimNFe && fecha != std::string::npos && fecha > fimNFe) {
                // The 3 counts the characters of "</" and ">": for nfeProc, 7 + 3 is the length of
                // "</nfeProc>". The piece then also includes what the wrapper holds after the NFe.
                fim = fecha + tag.size() + 3;
                break;
            }
        }
        const std::string peca = resto.substr(0, fim);
        resto = Trim(resto.substr(fim));
        NotaFiscal& nota = NovaNota();
        nota.CarregarXML(peca);
        if (gerar)
            nota.GerarXML();
    }
    // Compares with the count at the start, so notes loaded earlier do not make a text without any
    // document look like a success.
    return Count() > antes;
}

// An empty argument gives an empty name and folder, so each note takes its standard ones. The
// first write that fails ends the loop, and the files written before it remain.
bool TNotasFiscais::GravarXML(const std::string& caminhoENome) {
    const std::string pasta = ExtractFilePath(caminhoENome);
    const std::string nome = ExtractFileName(caminhoENome);
    for (auto& n : notas_)
        if (!n->GravarXML(nome, pasta))
            return false;
    return true;
}

}  // namespace pdv
