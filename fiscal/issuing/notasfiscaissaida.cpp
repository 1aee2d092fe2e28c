// The document set's business-rule check and its outputs besides the XML
// file: the TXT form (one document or the whole set in one file), the XML
// as a stream, the e-mail of a document and the print-outs of the set.
#include "fiscal/codes/assinatura.h"
#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/regrasnegocio.h"
#include "fiscal/issuing/virinfe.h"
#include "platform/fileutils.h"

namespace pdv {

// ---- business rules ----

bool NotaFiscal::ConferirRegrasNegocio() {
    const TConfiguracoesNFe& c = Conf();
    TContextoRegrasNegocio contexto;
    contexto.ufCodigo = c.WebServices().UFCodigo();
    contexto.ambiente = c.WebServices().Ambiente;
    contexto.formaEmissao = c.Geral().FormaEmissao;
    contexto.agora = DataHoraAtualNoFuso(c.WebServices().TimeZoneConf, c.WebServices().UF());
    // The :: qualification is needed because, inside this method, the plain name would find the
    // member ConferirRegrasNegocio and hide the free function that runs the rule tables.
    const std::string erros = ::pdv::ConferirRegrasNegocio(nfe_, contexto);
    ErroRegras = TextoErroRegras(nfe_, erros);
    return erros.empty();
}

// Visits the whole set even after a failure, so erros ends with the messages of the failing
// entries and not just the first one. With three entries where the first and third fail, the
// result is false and erros holds two blocks, in set order.
bool TNotasFiscais::ConferirRegrasNegocio(std::string& erros) {
    erros.clear();
    bool todas = true;
    for (auto& n : notas_) {
        if (n->ConferirRegrasNegocio())
            continue;
        todas = false;
        // A document with the very same messages and number adds nothing.
        if (erros.find(n->ErroRegras) == std::string::npos)
            erros += n->ErroRegras + "\n";
    }
    return todas;
}

// ---- TXT form ----

std::string NotaFiscal::GerarTextoTXT() {
    // Generating with the TXT form also renews the XML, so the text read from the writer on the
    // next line belongs to the current model and not to an earlier generation.
    Gerar(true);
    return escritor_.Gerador.ArquivoFormatoTXT;
}

bool NotaFiscal::GravarArquivoTXT(const std::string& nome, const std::string& caminho) {
    // NomeArquivo takes the XML path before the extension is swapped; only the file written below
    // ends in ".txt".
    NomeArquivo = MontaCaminhoArquivo(nome, caminho);
    const std::string txt = GerarTextoTXT();
    // Plain text: the TXT layout has no XML declaration.
    return owner_.GravarArquivoTexto(ChangeFileExt(NomeArquivo, ".txt"), txt);
}

bool TNotasFiscais::GravarArquivoTXT(const std::string& caminhoENome) {
    if (notas_.empty())
        return false;
    std::string texto = "NOTA FISCAL|" + std::to_string(Count()) + "\n";
    for (auto& n : notas_) {
        const std::string txt = n->GerarTextoTXT();
        if (!txt.empty())
            texto += txt + "\n";
    }
    const std::string arquivo =
        caminhoENome.empty() ? IncludeTrailingPathDelimiter(owner_->Configuracoes().Arquivos().PathSalvar()) + "NFe.TXT"
                             : caminhoENome;
    return owner_->GravarArquivoTexto(arquivo, texto);
}

// ---- stream and e-mail ----

bool NotaFiscal::GravarEmStream(std::string& destino) {
    // An XML already held is handed over as it is; a change made to the model after that
    // generation is not reflected here.
    if (xmlOriginal_.empty())
        GerarXML();
    destino = xmlOriginal_;
    return true;
}

void NotaFiscal::EnviarPorEmail(const std::string& para, const std::string& assunto,
                                const std::vector<std::string>& mensagem, bool enviaPDF,
                                const std::vector<std::string>& copias, const std::vector<std::string>& anexos,
                                const std::vector<std::string>& responderPara) {
    if (!owner_.MAIL)
        throw EVIRiNFeException("Componente VIRiMail não associado");
    std::vector<std::string> arquivos = anexos;
    std::string xml;
    GravarEmStream(xml);
    if (enviaPDF && owner_.DANFE()) {
        // The print-out has to run first: ArquivoPDF is read afterwards to learn which file it
        // produced, and an empty path simply means no PDF goes along.
        owner_.DANFE()->ImprimirDANFEPDF(&nfe_);
        if (!owner_.DANFE()->ArquivoPDF().empty())
            arquivos.push_back(owner_.DANFE()->ArquivoPDF());
    }
    owner_.EnviarPorEmail(para, assunto, mensagem, copias, arquivos, &xml, ObterChaveNumerica() + "-nfe.xml", {},
                          responderPara);
}

// ---- print-outs of the set ----

IVIRiDANFe& TNotasFiscais::DANFE() const {
    if (!owner_->DANFE())
        throw EVIRiNFeException("Componente DANFE não associado.");
    return *owner_->DANFE();
}

// A null document stands for the whole set, where the e-mail above passes the address of its
// single model. The sibling methods below use the same convention.
void TNotasFiscais::ImprimirDANFE() { DANFE().ImprimirDANFE(nullptr); }

void TNotasFiscais::ImprimirDANFECancelado() { DANFE().ImprimirDANFECancelado(nullptr); }

void TNotasFiscais::ImprimirDANFEResumido() { DANFE().ImprimirDANFEResumido(nullptr); }

void TNotasFiscais::ImprimirDANFEPDF() { DANFE().ImprimirDANFEPDF(nullptr); }

void TNotasFiscais::ImprimirDANFEPDF(std::string& pdf) {
    // The print-out is fetched before pdf is cleared, so when none is linked the exception leaves
    // the caller's text untouched.
    IVIRiDANFe& danfe = DANFE();
    pdf.clear();
    danfe.ImprimirDANFEPDF(pdf, nullptr);
}

void TNotasFiscais::ImprimirDANFEResumidoPDF() { DANFE().ImprimirDANFEResumidoPDF(nullptr); }

void TNotasFiscais::ImprimirDANFEResumidoPDF(std::string& pdf) {
    IVIRiDANFe& danfe = DANFE();
    pdf.clear();
    danfe.ImprimirDANFEResumidoPDF(pdf, nullptr);
}

}  // namespace pdv
