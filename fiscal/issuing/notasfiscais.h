#pragma once
// The document set of the fiscal component: each entry is one NF-e or NFC-e
// with its model, its writer and reader, the XML texts generated, signed or
// loaded, the file it was saved to or loaded from and the messages of its
// last generation and validation. Documents are built, signed (with the
// NFC-e QR code), validated, loaded from XML texts (bare NFe, nfeProc or
// procNFe, one or several per text) and saved here.

#include "fiscal/issuing/danfenfe.h"
#include "fiscal/nfe/nfer.h"
#include "fiscal/nfe/nfew.h"
#include "fiscal/nfe/pcnnfe.h"
#include "fiscal/sefaz/notasfiscais.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace pdv {

class TVIRiNFe;
class TConfiguracoesNFe;

class NotaFiscal : public INotaFiscal {
public:
    explicit NotaFiscal(TVIRiNFe& owner);
    ~NotaFiscal() override;
    NotaFiscal(const NotaFiscal&) = delete;
    NotaFiscal& operator=(const NotaFiscal&) = delete;

    TNFe& NFe() override { return nfe_; }
    const TNFe& NFe() const { return nfe_; }

    // Generates the XML from the model (the access key fields are filled
    // in) into XMLOriginal.
    void GerarXML() override;
    // Checks the certificate against the issuer, signs, and for an NFC-e
    // fills infNFeSupl and generates again outside the signed element.
    void Assinar();
    // Schema validation; raises EVIRiNFeException on failure.
    void Validar();
    // Signature check; false with ErroValidacao on failure.
    bool ValidarAssinatura();
    // Checks the model against the authority's rejection rules (the
    // component's state, environment and emission form, the current time in
    // its time zone); ErroRegras takes the messages (empty when none failed).
    // True when no rule failed.
    bool ConferirRegrasNegocio();

    // Loads the model from an NFe / nfeProc / procNFe text; true, or the
    // reader's exception.
    bool CarregarXML(const std::string& texto);
    bool DefineXML(const std::string& texto) { return CarregarXML(texto); }
    // Stores the text as XMLOriginal (UTF-8 with its declaration), and as
    // XMLAssinado when it holds a signature.
    void DefineXMLOriginal(const std::string& texto) override;
    // XMLAssinado, signing first when there is none.
    std::string ObterXMLAssinado() override;

    // Saves XMLOriginal (generated first when empty) to
    // MontaCaminhoArquivo(nome, caminho); false when the save failed and
    // the error routine's hook handled it.
    bool GravarXML(const std::string& nome = "", const std::string& caminho = "") override;
    std::string NomeArquivoPadrao() const;  // <key>-nfe.xml
    std::string PathArquivoPadrao();
    std::string MontaCaminhoArquivo(const std::string& nome = "", const std::string& caminho = "") override;

    void ImprimirDANFE();
    void ImprimirDANFEPDF();
    bool ImprimirDANFEPDF(std::string& pdf);

    // The TXT form of the document (the national pipe-separated layout),
    // generated together with the XML, which is stored as by GerarXML.
    std::string GerarTextoTXT();
    // Writes the TXT form, as plain text, to MontaCaminhoArquivo(nome,
    // caminho) with ".txt" for its extension; NomeArquivo keeps the XML
    // name. False when the write failed and the error routine's hook
    // handled it.
    bool GravarArquivoTXT(const std::string& nome = "", const std::string& caminho = "");
    // destino := XMLOriginal (generated first when empty).
    bool GravarEmStream(std::string& destino);
    // E-mails the document's XML (<key>-nfe.xml) and, when enviaPDF and a
    // print-out is linked, its PDF, through the component's mail
    // component; EVIRiNFeException "Componente VIRiMail não associado"
    // without one.
    void EnviarPorEmail(const std::string& para, const std::string& assunto, const std::vector<std::string>& mensagem,
                        bool enviaPDF = true, const std::vector<std::string>& copias = {},
                        const std::vector<std::string>& anexos = {},
                        const std::vector<std::string>& responderPara = {});

    int ObterCStat() const { return nfe_.procNFe.cStat; }
    std::string ObterMotivo() const { return nfe_.procNFe.xMotivo; }
    bool EstaCancelada() const { return CStatCancelado(nfe_.procNFe.cStat); }

    const std::string& XMLAssinado() const { return xmlAssinado_; }
    std::string XMLOriginal() const override { return xmlOriginal_; }
    std::string NomeArq() const override { return NomeArquivo; }
    const std::string& Alertas() const { return alertas_; }
    const std::string& ErroValidacao() const { return erroValidacao_; }
    const std::string& ErroValidacaoDetalhado() const { return erroValidacaoDetalhado_; }
    std::string ErroRegras;
    std::string NomeArquivo;

    // The INI text form (fiscal/issuing/nfeini.h): LerTextoINI fills the
    // model from an INI text or file and generates the XML again (true, or
    // the reading's exception, what was read staying in the model);
    // GerarTextoINI gives the text of the model, whose access key must be
    // valid (EVIRiNFeException otherwise).
    bool LerTextoINI(const std::string& textoOuArquivo);
    std::string GerarTextoINI();

    // Copies the model, the texts and the file name of another entry.
    void Assign(const NotaFiscal& origem);

private:
    TConfiguracoesNFe& Conf() const;
    IVIRiDANFe& DANFE() const;  // raises when none is linked
    // The XML to check, cut down to its NFe element.
    std::string NFeDoXML() const;
    // Generates the XML (and, when comTXT, the TXT form beside it) from the
    // model with the component's settings.
    void Gerar(bool comTXT);
    // GerarXML for a model changed only after infNFe since the last one:
    // only that part is written again.
    void GerarAposInfNFe();

    TVIRiNFe& owner_;
    TNFe nfe_;
    TNFeW escritor_;
    TNFeR leitor_;
    std::string xmlAssinado_, xmlOriginal_, alertas_, erroValidacao_, erroValidacaoDetalhado_;
};

class TNotasFiscais : public INotasFiscais {
public:
    // Only a TVIRiNFe owns a document set.
    explicit TNotasFiscais(TVIRiDFe* owner);

    int Count() const override { return static_cast<int>(notas_.size()); }
    NotaFiscal& GetItem(int indice) override;
    NotaFiscal& operator[](int indice) { return GetItem(indice); }
    void DefineItem(int indice, const NotaFiscal& nota) { GetItem(indice).Assign(nota); }
    NotaFiscal& NovaNota();
    NotaFiscal& InserirNota(int indice);
    void Clear() { notas_.clear(); }

    void GerarXML();
    void Assinar();
    void Validar();
    // True when every entry's signature is valid; erros lists the failures.
    bool ValidarAssinatura(std::string& erros);

    // Add the documents of an XML file, stream or text (generated again
    // when gerar). True when this call added at least one document.
    bool CarregarArquivoXML(const std::string& caminho, bool gerar = false);
    bool CarregarStreamXML(std::istream& fluxo, bool gerar = false);
    bool CarregarTextoXML(const std::string& texto, bool gerar = false);
    // Adds a document read from an INI text or file (NotaFiscal::LerTextoINI);
    // true when the set then holds a document. The reading's exception
    // reaches the caller, the new document staying in the set.
    bool CarregarTextoINI(const std::string& textoOuArquivo);
    // The INI text of the first document; empty without documents.
    std::string GerarTextoINI();
    // Saves every entry in turn (folder and name from the argument, either
    // may be empty); stops at the first failure.
    bool GravarXML(const std::string& caminhoENome = "");

    // The business-rule check of every entry; erros gathers each failing
    // entry's ErroRegras once. True when every entry passed.
    bool ConferirRegrasNegocio(std::string& erros);
    // The TXT form of every entry in one file: "NOTA FISCAL|" and the count,
    // then each entry's text. Without a name the file is "NFe.TXT" in the
    // save folder. False (nothing written) for an empty set.
    bool GravarArquivoTXT(const std::string& caminhoENome = "");

    // The linked print-out's operations over the whole set;
    // EVIRiNFeException "Componente DANFE não associado." without one.
    void ImprimirDANFE();
    void ImprimirDANFECancelado();
    void ImprimirDANFEResumido();
    void ImprimirDANFEPDF();
    void ImprimirDANFEPDF(std::string& pdf);
    void ImprimirDANFEResumidoPDF();
    void ImprimirDANFEResumidoPDF(std::string& pdf);

    TVIRiNFe& Owner() const { return *owner_; }

private:
    IVIRiDANFe& DANFE() const;  // raises when none is linked

    TVIRiNFe* owner_;
    std::vector<std::unique_ptr<NotaFiscal>> notas_;
};

}  // namespace pdv
