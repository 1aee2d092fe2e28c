// The SOAP base's own rules, with the component's transmit hook standing in
// for the network: answer extraction, the shared authoriser's clock rule,
// the average-time setting and the transmit error hook.
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

namespace pdv::testes {
namespace {

const char* const kUrlSVRS = "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx";

std::string Resposta(const std::string& dhRecbto, int tMed) {
    return "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><nfeResultMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><retConsStatServ versao=\"4.00\" "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>X</verAplic><cStat>107</cStat>"
           "<xMotivo>Servico em Operacao</xMotivo><cUF>43</cUF><dhRecbto>" +
           dhRecbto + "</dhRecbto><tMed>" + std::to_string(tMed) +
           "</tMed></retConsStatServ></nfeResultMsg></env:Body></env:Envelope>";
}

class WebService : public ::testing::Test {
protected:
    void SetUp() override {
        auto& c = dfe_.Conf();
        c.Geral().SetModeloDF(moNFCe);
        c.Geral().Salvar = false;
        c.WebServices().SetUF("RS");
        c.WebServices().SetParamsTexto(std::string("[NFCe_RS_H]\nNfeStatusServico_4.00=") + kUrlSVRS + "\n");
        dfe_.OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
        agora_ = *DateTime::Encode(2026, 7, 10, 12, 0, 0);
        DateTime::SetClockForTesting([this] { return agora_; });
    }
    void TearDown() override { DateTime::SetClockForTesting(nullptr); }
    void Responder(const std::string& resposta) {
        dfe_.OnTransmit = [resposta](const std::string&, const std::string&, const std::string&, const std::string&,
                                     std::string& r, int&, int&) { r = resposta; };
    }
    TComponenteNFeTeste dfe_;
    DateTime agora_;
    std::string log_;
};

TEST_F(WebService, SharedAuthoriserClockAnHourAheadIsPutBack) {
    TNFeStatusServico status(&dfe_);
    struct Caso {
        const char* dh;
        const char* esperado;
    };
    for (const Caso& c : {Caso{"2026-07-10T12:51:00-03:00", "10/07/2026 11:51:00"},
                          Caso{"2026-07-10T12:50:59-03:00", "10/07/2026 12:50:59"},
                          Caso{"2026-07-10T11:59:00-03:00", "10/07/2026 11:59:00"}}) {
        Responder(Resposta(c.dh, 1));
        ASSERT_TRUE(status.ExecutarServico()) << log_;
        EXPECT_EQ(status.dhRecbto.Format("dd/mm/yyyy hh:nn:ss"), c.esperado) << c.dh;
    }
}

TEST_F(WebService, AverageTimeSetsTheWaitBeforeTheReceiptQuery) {
    dfe_.Conf().WebServices().AjustaAguardaConsultaRet = true;
    Responder(Resposta("2026-07-10T12:00:00-03:00", 3));
    TNFeStatusServico status(&dfe_);
    ASSERT_TRUE(status.ExecutarServico());
    EXPECT_EQ(dfe_.Conf().WebServices().AguardarConsultaRet, 3000u);
}

TEST_F(WebService, AnswerWithoutTheResultElementIsNamedByWhatCame) {
    const std::string completa = Resposta("2026-07-10T12:00:00-03:00", 1);
    const std::string cortada = completa.substr(0, completa.find("<cUF>"));
    struct Caso {
        const char* nome;
        std::string resposta, motivo;
    };
    const Caso casos[] = {
        {"HTML page", "<html>Servico indisponivel</html>",
         "\nO webservice respondeu com uma página HTML, não com uma mensagem SOAP.\n<html>Servico indisponivel</html>"},
        {"HTML page with its declaration",
         "\r\n<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><HTML><BODY>Manutencao",
         "\nO webservice respondeu com uma página HTML, não com uma mensagem SOAP.\n"},
        {"answer cut on the way", cortada,
         Format("\nResposta do webservice incompleta: o XML termina antes de se fechar (%zu bytes recebidos).\n",
                cortada.size()) +
             cortada},
        {"another SOAP answer", "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"/>",
         "\n<soap:Envelope"},
    };
    for (const Caso& c : casos) {
        log_.clear();
        Responder(c.resposta);
        TNFeStatusServico status(&dfe_);
        EXPECT_FALSE(status.ExecutarServico()) << c.nome;
        EXPECT_NE(log_.find("ERRO: WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\n"
                            "Erro ao obter resposta do webservice." +
                            c.motivo),
                  std::string::npos)
            << c.nome << ":\n"
            << log_;
        // No block of empty answer fields comes before the error.
        EXPECT_EQ(log_.find("Status Código"), std::string::npos) << c.nome << ":\n" << log_;
    }
}

TEST_F(WebService, TransmitErrorHookMayRetryOrTakeTheError) {
    int tentativas = 0;
    dfe_.OnTransmit = [&tentativas](const std::string&, const std::string&, const std::string&, const std::string&,
                                    std::string& r, int&, int& interno) {
        if (++tentativas < 3)
            interno = 1;
        else
            r = Resposta("2026-07-10T12:00:00-03:00", 1);
    };
    dfe_.OnTransmitError = [](int, int, const std::string&, const std::string&, const std::string&, bool& retentar,
                              bool&) { retentar = true; };
    TNFeStatusServico status(&dfe_);
    EXPECT_TRUE(status.ExecutarServico());
    EXPECT_EQ(tentativas, 3);

    dfe_.OnTransmit = [](const std::string&, const std::string&, const std::string&, const std::string&, std::string&,
                         int&, int& interno) { interno = 1; };
    dfe_.OnTransmitError = [](int, int, const std::string&, const std::string&, const std::string&, bool&,
                              bool& tratado) { tratado = true; };
    log_.clear();
    EXPECT_FALSE(status.ExecutarServico());
    EXPECT_NE(log_.find("Erro ao obter resposta do webservice."), std::string::npos) << log_;
    EXPECT_EQ(log_.find("Erro ao Transmitir"), std::string::npos) << log_;
}

struct Extrator : TDFeWebService {
    using TDFeWebService::ExtrairElemento;
};

TEST(ExtrairElemento, CutsTheResultOutInPlace) {
    struct Caso {
        std::string texto;
        std::vector<std::string> nomes;
        std::string esperado;
    };
    const Caso casos[] = {
        {"<a><nfeResultMsg xmlns=\"x\"><r>1</r></nfeResultMsg></a>", {"nfeResultMsg"}, "<r>1</r>"},
        {"<S:Body><NS2:NFERESULTMSG><r/></ns2:nfeResultMsg></S:Body>", {"nfeResultMsg"}, "<r/>"},
        {"<nfeResultMsg/>", {"nfeResultMsg"}, ""},
        {"<nfeResultMsg><r>sem fim", {"nfeResultMsg"}, ""},
        {"<b>2</b><a>1</a>", {"a", "b"}, "1"},  // the first name present wins
        {"<ab>0</ab><a >1</a>", {"a"}, "1"},
        {"< a><a>1</a>", {"a"}, "1"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Extrator::ExtrairElemento(c.texto, c.nomes), c.esperado) << c.texto;
}

}  // namespace
}  // namespace pdv::testes
