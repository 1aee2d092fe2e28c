/*
 * Gives the services a document and a document list that live in memory behind INotaFiscal and
 * INotasFiscais. A test adds a document with Adicionar and calls Assinar on it, which fills both
 * texts and copies the digest into the model; GravarXML then saves the original text through the
 * owner. The texts and the counter are public, so a test can set them or check them after a
 * service has run.
 */
#pragma once
// A document set for the service tests: entries of the NF-e writer's test
// documents, signed with the store's test certificate, saved as the issuing
// layer saves them (key + "-nfe.xml" in a folder of their own).

#include "fiscal/codes/assinatura.h"
#include "fiscal/nfe/nfew.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/sefaz/notasfiscais.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "fiscal/sefaz/virdfe.h"
#include "platform/strutils.h"

#include <memory>
#include <vector>

namespace pdv::testes {

class NotaTeste : public INotaFiscal {
public:
    NotaTeste(TVIRiDFe& dono, TNFe nfe, std::string pasta)
        : dono_(dono), nfe_(std::move(nfe)), pasta_(std::move(pasta)) {}

    TNFe& NFe() override { return nfe_; }
    std::string ObterXMLAssinado() override { return assinado; }
    std::string XMLOriginal() const override { return original; }
    // An unsigned text replaces only the original; assinado keeps the last signed one, so the two
    // can differ.
    void DefineXMLOriginal(const std::string& xml) override {
        original = xml;
        if (XmlContemAssinatura(xml))
            assinado = xml;
    }
    std::string NomeArq() const override { return arquivo; }
    void GerarXML() override {
        TNFeW w(nfe_);
        w.GeraXmlNFe();
        original = w.Gerador.ArquivoFormatoXML;
        ++geracoes;
    }
    // Path and name are joined without a separator, so a folder must end in "/". With both
    // arguments empty the result is pasta_, the key and "-nfe.xml".
    std::string MontaCaminhoArquivo(const std::string& nome, const std::string& path) override {
        return (path.empty() ? pasta_ : path) + (nome.empty() ? ObterChaveNumerica() + "-nfe.xml" : nome);
    }
    bool GravarXML(const std::string& nome, const std::string& path) override {
        return dono_.GravarArquivoXML(MontaCaminhoArquivo(nome, path), original);
    }

    // Writes the document and signs it; the model keeps its digest.
    void Assinar(TDFeSSL& ssl) {
        TNFeW w(nfe_);
        // A failed ASSERT leaves only this function; the caller runs on with the document
        // unsigned.
        ASSERT_TRUE(w.GeraXmlNFe()) << Join(w.Gerador.ListaDeAlertas, "\n");
        assinado = ssl.Assinar(w.Gerador.ArquivoFormatoXML, "NFe", "infNFe");
        original = assinado;
        nfe_.Signature.DigestValue = ConteudoEntre(assinado, "DigestValue");
    }

    std::string assinado, original, arquivo;
    int geracoes = 0;

private:
    TVIRiDFe& dono_;
    TNFe nfe_;
    std::string pasta_;
};

class NotasTeste : public INotasFiscais {
public:
    int Count() const override { return static_cast<int>(notas.size()); }
    INotaFiscal& GetItem(int index) override { return *notas.at(static_cast<std::size_t>(index)); }
    NotaTeste& Nota(int index) { return *notas.at(static_cast<std::size_t>(index)); }
    NotaTeste& Adicionar(TVIRiDFe& dono, TNFe nfe, const std::string& pasta) {
        notas.push_back(std::make_unique<NotaTeste>(dono, std::move(nfe), pasta));
        return *notas.back();
    }

    // Held by pointer so that references returned by Adicionar stay valid when the vector grows.
    std::vector<std::unique_ptr<NotaTeste>> notas;
};

}  // namespace pdv::testes
