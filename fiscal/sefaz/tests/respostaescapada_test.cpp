// One answer, one text: every service reads the document the answer's check
// read, whether SEFAZ sent it as elements or escaped as the result's text.
// A plain answer keeps its entities for its reader, so an escaped "<" in a
// reason text is read, not refused; an escaped one is decoded once, in full
// (character references and "&amp;" included). An answer whose document is
// not XML (plain, or escaped and decoded) or was escaped twice is refused
// by every service alike, in the same words; so is a well-formed document
// of another service, by each service naming the root it looked for.
// A server on loopback over HTTPS answers each service.
#include "fiscal/codes/xmlescape.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nfeenvevento.h"
#include "fiscal/sefaz/nfeinutilizacao.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/servicosdfe.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/eventoteste.h"
#include "fiscal/sefaz/tests/notasteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "testsupport/loopback.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace pdv::testes {
namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kChave = "35240311222333000181650010000001001000000040";

// The reason every answer gives, as the operator is to read it.
const std::string kMotivo = "Serviço em Operação: tMed < 1 s & fila vazia";
// The same reason as XML content: its "<" and "&" as entities, its
// letters with accents as character references.
const std::string kMotivoXml = "Servi&#231;o em Opera&#xE7;&#xE3;o: tMed &lt; 1 s &amp; fila vazia";

// Escaped as a result element's text: markup and entities as entities.
std::string Escapado(const std::string& xml) {
    std::string r;
    EscapaXML(r, xml);
    return r;
}

// What a service read from the answer.
struct Lido {
    int cStat = 0;
    std::string xMotivo;
    std::string retWS;  // the document it kept
};

struct Servico {
    const char* nome;
    // The answer document, its reason in xMotivo.
    std::string documento;
    int cStat;  // the status it holds
    // The root its reader looks for in the answer (the root of the tree
    // for a reader that walks it), named by its refusal of an answer
    // without it.
    const char* raiz;
    // Runs the service against the server.
    std::function<Lido(TComponenteNFeTeste&)> executar;
};

class RespostaEscapada : public ::testing::Test {
protected:
    void SetUp() override {
        auto ssl = std::make_unique<httplib::SSLServer>(Pki().ServerCertFile().c_str(), Pki().ServerKeyFile().c_str());
        ASSERT_TRUE(ssl->is_valid());
        // One request a connection: a connection the client keeps would
        // hold the server's stop for the whole keep-alive time.
        ssl->set_keep_alive_max_count(1);
        servidor_ = std::make_unique<pdv::testing::LoopbackServer>(std::move(ssl));
        (*servidor_)->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> trava(mutex_);
            res.set_content(corpo_, "application/soap+xml; charset=utf-8");
        });
        ASSERT_TRUE(servidor_->Start());
    }

    // The component with every service at the server, for the model and
    // state of the service's own section.
    std::unique_ptr<TComponenteNFeTeste> Componente(TpcnModeloDF modelo, const std::string& uf) {
        auto dfe = std::make_unique<TComponenteNFeTeste>();
        auto& c = dfe->Conf();
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(modelo);
        c.Geral().Salvar = false;
        c.WebServices().SetUF(uf);
        c.WebServices().Ambiente = taHomologacao;
        c.WebServices().SetArquivoCA(Pki().CaCertFile());
        c.WebServices().SetTimeOut(60000);
        const std::string url = servidor_->Url("https", "/ws/servico.asmx");
        std::string ini = "[NFCe_SP_H]\n";
        for (const char* chave : {"NfeStatusServico_4.00", "NfeConsultaProtocolo_4.00", "NfeRetAutorizacao_4.00",
                                  "RecepcaoEvento_1.00", "NfeInutilizacao_4.00"})
            ini += std::string(chave) + "=" + url + "\n";
        ini += "[NFCe_AM_H]\nAdministrarCSCNFCe_1.00=" + url + "\n[NFe_AN_H]\nNFeDistribuicaoDFe_1.01=" + url +
               "\n[NFe_SP_H]\nNfeConsultaCadastro_2.00=" + url + "\n";
        c.WebServices().SetParamsTexto(ini);
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSalvar(Pki().Folder() + "/docs-escapada/");
        c.Arquivos().SetPathSchemas(kSchemas);
        dfe->OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
        return dfe;
    }

    void Responder(const std::string& conteudo) {
        std::lock_guard<std::mutex> trava(mutex_);
        corpo_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
            "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/Servico4\">" +
            conteudo + "</nfeResultMsg></soap:Body></soap:Envelope>";
    }

    std::unique_ptr<pdv::testing::LoopbackServer> servidor_;
    std::mutex mutex_;
    std::string corpo_;
    std::string log_;
};

std::string Raiz(const std::string& nome, const std::string& versao, const std::string& conteudo) {
    return "<" + nome + " xmlns=\"" + kNs + "\" versao=\"" + versao + "\">" + conteudo + "</" + nome + ">";
}

std::vector<Servico> Servicos() {
    const std::string motivo = "<xMotivo>" + kMotivoXml + "</xMotivo>";
    return {
        {"status (DOM)",
         Raiz("retConsStatServ", "4.00",
              "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>107</cStat>" + motivo +
                  "<cUF>35</cUF><dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto><tMed>1</tMed>"),
         107, "retConsStatServ",
         [](TComponenteNFeTeste& dfe) {
             TNFeStatusServico s(&dfe);
             const bool ok = s.ExecutarServico();
             EXPECT_EQ(ok, s.cStat == 107);
             return Lido{s.cStat, s.xMotivo, s.RetWS};
         }},
        {"consulta de protocolo",
         Raiz("retConsSitNFe", "4.00",
              "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>217</cStat>" + motivo +
                  "<cUF>35</cUF><dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto><chNFe>" + kChave + "</chNFe>"),
         217, "retConsSitNFe",
         [](TComponenteNFeTeste& dfe) {
             NotasTeste vazio;
             TNFeConsulta s(&dfe, vazio);
             s.AtribuiChave(kChave);
             s.ExecutarServico();
             return Lido{s.cStat, s.XMotivo, s.RetWS};
         }},
        {"recibo",
         Raiz("retConsReciNFe", "4.00",
              "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><nRec>351000000000001</nRec><cStat>106</cStat>" + motivo +
                  "<cUF>35</cUF>"),
         106, "retConsReciNFe",
         [](TComponenteNFeTeste& dfe) {
             NotasTeste vazio;
             TNFeRecibo s(&dfe, vazio);
             s.Recibo = "351000000000001";
             s.ExecutarServico();
             return Lido{s.cStat, s.xMotivo, s.RetWS};
         }},
        {"evento",
         Raiz("retEnvEvento", "1.00",
              "<idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>489</"
              "cStat>" +
                  motivo),
         489, "retEnvEvento",
         [](TComponenteNFeTeste& dfe) {
             TEventoNFe eventos;
             NovoCancelamento(eventos, kChave, "135240000000001", "Cliente desistiu da compra");
             TNFeEnvEvento s(&dfe, eventos);
             s.idLote = 1;
             s.ExecutarServico();
             return Lido{s.cStat, s.xMotivo, s.RetWS};
         }},
        {"inutilizacao",
         Raiz("retInutNFe", "4.00",
              "<infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>241</cStat>" + motivo +
                  "<cUF>35</cUF></infInut>"),
         241, "retInutNFe",
         [](TComponenteNFeTeste& dfe) {
             TNFeInutilizacao s(&dfe);
             s.CNPJ = kCNPJ;
             s.Modelo = 65;
             s.Serie = 1;
             s.Ano = 2024;
             s.NumeroInicial = 10;
             s.NumeroFinal = 12;
             s.AtribuiJustificativa("Numeracao pulada por falha no caixa");
             s.ExecutarServico();
             return Lido{s.cStat, s.xMotivo, s.RetWS};
         }},
        {"CSC", Raiz("retAdmCscNFCe", "1.00", "<tpAmb>2</tpAmb><indOp>1</indOp><cStat>151</cStat>" + motivo), 151,
         "retAdmCscNFCe",
         [](TComponenteNFeTeste& dfe) {
             dfe.Conf().WebServices().SetUF("AM");
             TAdministrarCSCNFCe s(&dfe);
             s.RaizCNPJ = "11222333";
             s.indOp = ioConsultaCSC;
             s.ExecutarServico();
             return Lido{s.retAdmCscNFCe->cStat, s.retAdmCscNFCe->xMotivo, s.RetWS};
         }},
        {"distribuicao",
         Raiz("retDistDFeInt", "1.01",
              "<tpAmb>2</tpAmb><verAplic>AN_1.0</verAplic><cStat>137</cStat>" + motivo +
                  "<dhResp>2024-03-05T14:07:09-03:00</dhResp><ultNSU>000000000000000</ultNSU>"
                  "<maxNSU>000000000000000</maxNSU>"),
         137, "retDistDFeInt",
         [](TComponenteNFeTeste& dfe) {
             dfe.Conf().Geral().SetModeloDF(moNFe);
             TDistribuicaoDFe s(&dfe);
             s.cUFAutor = 35;
             s.CNPJCPF = kCNPJ;
             s.ultNSU = "0";
             s.ExecutarServico();
             return Lido{s.retDistDFeInt->cStat, s.retDistDFeInt->xMotivo, s.RetWS};
         }},
        {"cadastro (DOM)",
         Raiz("retConsCad", "2.00",
              "<infCons><verAplic>SP_CAD</verAplic><cStat>259</cStat>" + motivo + "<UF>SP</UF><CNPJ>" + kCNPJ +
                  "</CNPJ><dhCons>2024-03-05T14:07:09-03:00</dhCons><cUF>35</cUF></infCons>"),
         259, "retConsCad",
         [](TComponenteNFeTeste& dfe) {
             dfe.Conf().Geral().SetModeloDF(moNFe);
             TNFeConsultaCadastro s(&dfe);
             s.SetCNPJ(kCNPJ);
             s.ExecutarServico();
             return Lido{s.cStat, s.xMotivo, s.RetWS};
         }},
    };
}

// The lines of the log that name an unreadable answer.
std::vector<std::string> Recusas(const std::string& log) {
    std::vector<std::string> r;
    for (const std::string& linha : SplitLines(log))
        if (linha.find("ilegível") != std::string::npos)
            r.push_back(linha);
    return r;
}

// Each service reads the reason whole, decoded once, from a plain answer,
// from one escaped (entities and character references), and from one in a
// CDATA section; its RetWS is the document it read (the escaped one's text,
// its declaration and the blanks around it gone). A document that is not
// XML, sent plain or escaped, and one escaped twice are refused by every
// service with the same reason, logged once, with no status read from it.
TEST_F(RespostaEscapada, EveryServiceReadsTheSameTextPlainOrEscaped) {
    const std::string naoXml = "Resposta do webservice ilegível: o documento não é XML bem formado: ";
    for (const Servico& s : Servicos()) {
        // The document with its letters as they are, for the escaped forms.
        std::string utf8 = ReplaceAll(ReplaceAll(s.documento, "&#231;", "ç"), "&#xE7;&#xE3;", "çã");
        const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        // The document with another reason, as XML content.
        const auto comMotivo = [&](const std::string& xMotivo) { return ReplaceAll(s.documento, kMotivoXml, xMotivo); };
        struct Forma {
            const char* nome;
            std::string conteudo;
            std::string documento;  // what RetWS holds after the call
            std::string recusa;  // the refusal the log holds instead
            std::string detalhe = "";  // what the log holds apart: where and, in English, why
        };
        const std::string naoAdmitido = naoXml + "referência a um caractere que o XML não admite";
        const std::string solto = naoXml + "\"&\" ou \"<\" solto no texto";
        const Forma formas[] = {
            {"como elementos", s.documento, s.documento, ""},
            // Its "ç" written by reference in the result's text.
            {"escapada", "\n  " + ReplaceAll(Escapado(declaracao + utf8), "ç", "&#231;") + "\n", utf8, ""},
            {"em CDATA", "<![CDATA[" + declaracao + utf8 + "]]>", utf8, ""},
            {"& solto", comMotivo("Servico R & D"), "", solto, "xmlParseEntityRef: no name (linha 1, coluna "},
            {"&#0;", comMotivo("Servico &#0; Operacao"), "", naoAdmitido, "xmlParseCharRef: invalid xmlChar value 0"},
            {"&#xD800;", comMotivo("Servico &#xD800; Operacao"), "", naoAdmitido,
             "xmlParseCharRef: invalid xmlChar value 55296"},
            {"bytes FF FE C3 28", comMotivo("Servico \xFF\xFE\xC3\x28 Operacao"), "",
             naoXml + "bytes que não são UTF-8", "byte 0xFF na linha 1, coluna "},
            // Escaped, the decoded document is checked as a plain one is.
            {"& solto, escapada", Escapado(comMotivo("Servico R & D")), "", solto, "xmlParseEntityRef: no name"},
            {"escapada duas vezes", Escapado(Escapado(declaracao + utf8)), "",
             "Resposta do webservice ilegível: o documento veio escapado duas vezes"},
        };
        for (const Forma& f : formas) {
            SCOPED_TRACE(std::string(s.nome) + ", " + f.nome);
            log_.clear();
            Responder(f.conteudo);
            auto dfe = Componente(moNFCe, "SP");
            const Lido lido = s.executar(*dfe);
            if (f.recusa.empty()) {
                EXPECT_EQ(lido.cStat, s.cStat);
                EXPECT_EQ(lido.xMotivo, kMotivo) << log_;
                EXPECT_EQ(lido.retWS, f.documento);
                EXPECT_EQ(Recusas(log_), std::vector<std::string>()) << log_;
                continue;
            }
            // Nothing of the answer is taken: no status, no reason, no block.
            EXPECT_EQ(lido.cStat, 0);
            EXPECT_EQ(lido.xMotivo, "");
            EXPECT_EQ(Recusas(log_), std::vector<std::string>{f.recusa}) << log_;
            EXPECT_EQ(log_.find("Status Código"), std::string::npos) << log_;
            EXPECT_EQ(log_.find("\xFF"), std::string::npos) << "the answer's bytes are logged";
            if (!f.detalhe.empty())
                EXPECT_NE(log_.find("Leitura XML da resposta: " + f.detalhe), std::string::npos) << log_;
        }
    }
}

// The name of a document's root element.
std::string RaizDe(const std::string& documento) { return documento.substr(1, documento.find_first_of(" >") - 1); }

// Well-formed XML, but another service's document (a status and a reason
// where the service's own answer has them): refused by each service,
// naming the root it looked for, logged once, with
// nothing read from it and no status block; the component's last error
// says it. Among them a protocol query's answer that holds a cancellation's
// processed event, whose evento and retEvento an event reader takes for an
// answer of its own.
TEST_F(RespostaEscapada, AnotherServicesDocumentIsRefusedNamingTheRootLookedFor) {
    const std::vector<Servico> servicos = Servicos();
    std::vector<std::string> documentos;
    for (const Servico& s : servicos)
        documentos.push_back(s.documento);
    documentos.push_back(
        Raiz("retConsSitNFe", "4.00",
             "<tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>101</cStat><xMotivo>Cancelamento de NF-e "
             "homologado</xMotivo><cUF>35</cUF><chNFe>" +
                 kChave + "</chNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" +
                 kChave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCNPJ + "</CNPJ><chNFe>" + kChave +
                 "</chNFe><dhEvento>2024-03-05T14:10:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
                 "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento"
                 "</descEvento><nProt>135240000000001</nProt><xJust>Cliente desistiu da compra</xJust></detEvento>"
                 "</infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS"
                 "</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e"
                 "</xMotivo><chNFe>" +
                 kChave +
                 "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-03-05T14:10:01-03:00"
                 "</dhRegEvento><nProt>135240000000002</nProt></infEvento></retEvento></procEventoNFe>"));
    int recusadas = 0;
    for (const Servico& s : servicos) {
        const std::string recusa = std::string("Resposta do webservice ilegível: ") + s.raiz + " ausente ou inválido";
        for (const std::string& documento : documentos) {
            if (RaizDe(documento) == s.raiz)
                continue;
            SCOPED_TRACE(std::string(s.nome) + ", " + RaizDe(documento));
            log_.clear();
            Responder(documento);
            auto dfe = Componente(moNFCe, "SP");
            const Lido lido = s.executar(*dfe);
            EXPECT_EQ(lido.cStat, 0);
            EXPECT_EQ(lido.xMotivo, "");
            EXPECT_EQ(Recusas(log_), std::vector<std::string>{recusa}) << log_;
            EXPECT_EQ(log_.find("Status Código"), std::string::npos) << log_;
            EXPECT_EQ(LinhaDoOperador(dfe->UltimoErro), recusa) << dfe->UltimoErro;
            ++recusadas;
        }
    }
    // Eight readers, each given the eight documents not its own (the
    // query's reader seven).
    EXPECT_EQ(recusadas, 8 * 8 - 1);
}

}  // namespace
}  // namespace pdv::testes
