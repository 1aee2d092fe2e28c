// The sales upload and its SEFAZ reconciliation: a real live database, the
// simulator keeping the documents, a temporary XML tree and a fake SEFAZ
// query.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <string>

#include "platform/strutils.h"
#include "sync/tests/sincfixture.h"
#include "testsupport/clockoverride.h"

namespace pdv::testing {
namespace {

namespace fs = std::filesystem;

// Access key of sale num: state 35, 12/2026, the issuer, model 65, series 1,
// the emission type and a numeric code.
std::string Chave(int num, char tpEmis = '1') {
    // The prefix has 27 characters and the number is padded to 7 digits, so the first part is
    // exactly 34 long and the emission type lands at index 34. Nine fixed digits then complete the
    // 44. Chave(1) gives 35261211222333000181650010000000011123456789. The closing 9 is a
    // constant, not a check digit computed from the rest, so these keys suit code that looks at
    // length and position.
    return Format("352612112223330001816500100%07d", num).substr(0, 34) + tpEmis + "1234567" + "8" + "9";
}

// Fixture for the upload run. A test puts a sale in pdv_cupom_fiscal with Venda, may put its
// document in the day's folder with Arquivo, queues SEFAZ answers in fiscal.respostas and then
// calls sinc.EnviaCuponsParaNuvem. The outcome is read from three places: the sale's row, the
// requests and documents the simulator kept, and the calls recorded by the fake fiscal object.
// Answers and hooks have to be in place before the run, because the queries happen inside it.
class Cupons : public SincFixture {
protected:
    void SetUp() override {
        SincFixture::SetUp();
        // Arquivo writes straight into this folder and does not create it, so it has to exist
        // before the first document.
        fs::create_directories(xmls.Path() + "11222333000181/20261214");
        // {AB-1} is closed and is the opening Venda ties its sales to. {AB-ATUAL} is still open,
        // which SemChave needs for a sale that counts as the current one. Both are already marked
        // as sent.
        Exec(
            "INSERT INTO pdv_abertura (id_abertura, num_pdv, id_usuario_fk, fechada, enviada) VALUES "
            "('{AB-1}', 3, 7, 1, 1), ('{AB-ATUAL}', 3, 8, 0, 1)");
    }
    // The status is pasted into the SQL as it comes, so the caller supplies the quotes ("'V'") or
    // passes NULL. The key and the message are quoted here, and an apostrophe in either would
    // break the statement. Rows start with enviado = 0, and dthr_ultima is fixed at 08:00 on
    // 2026-12-14, a time the retry test counts from.
    void Venda(int num, const std::string& chave, const char* status = "'V'", int sefaz = 0,
               const std::string& mensagem = "", int tentativas = 0, const char* data = "2026-12-14") {
        Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, data_abertura_fk, status, "
                   "enviado, sefaz, chave_acesso_fk, tentativas, mensagem, dthr_ultima) VALUES (%d, 3, '{AB-1}', "
                   "'%s', %s, 0, %d, '%s', %d, '%s', '2026-12-14 08:00:00')",
                   num, data, status, sefaz, chave.c_str(), tentativas, mensagem.c_str()));
    }
    // The document of a key, with its protocol when authorised.
    std::string Arquivo(const std::string& chave, bool protocolo, const std::string& sufixo = "-nfe.xml") {
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)";
        xml += R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe)" + chave +
               R"(" versao="4.00"><ide><nNF>1</nNF></ide><det nItem="1"><prod><xProd>CAFE</xProd></prod></det>)" +
               "<total><vNF>10.00</vNF></total></infNFe></NFe>";
        // The presence of this protocol is what separates a document that can go up at once from
        // one that needs SEFAZ first. Its leading digits, 135, are also what
        // PrimeiroArquivoRecusadoSegueParaOSegundo filters on.
        if (protocolo)
            xml = "<nfeProc>" + xml + "<protNFe><infProt><nProt>135260000000001</nProt></infProt></protNFe></nfeProc>";
        // The suffix lets one key have several files, as with "-a.xml" and "-b.xml".
        const std::string nome = xmls.Path() + "11222333000181/20261214/" + chave + sufixo;
        EXPECT_TRUE(WriteFileAtomic(nome, xml));
        return nome;
    }
    std::string Enviado(int num) {
        // A NULL mark reads as "0", so tests need not tell a mark never set from one cleared.
        return Texto(Format("SELECT coalesce(enviado,0) FROM pdv_cupom_fiscal WHERE num_cupom = %d", num));
    }
    // The default XML holds no protNFe, although the nProt field is filled. A test that needs the
    // file rebuilt with its protocol must pass an answer that contains the element.
    static TConsultaSefaz Resposta(int cStat, const std::string& xMotivo = "",
                                   const std::string& xml = "<retConsSitNFe/>") {
        TConsultaSefaz c;
        c.cStat = cStat;
        c.xMotivo = xMotivo;
        c.xml = xml;
        c.versao = "4.00";
        c.nProt = "135260000000077";
        return c;
    }
    // From now on the back office takes every document.
    void RetaguardaAceita() {
        // A fault with a success status works as a forced yes: requests under /cupons/ get OK
        // without the simulator judging the document. Tests need it when the file has no protocol,
        // which the simulator would otherwise refuse.
        sim::SimFault f;
        f.pathPrefix = "/cupons/";
        f.status = 200;
        f.body = R"({"resp":"OK"})";
        simulador->SetFault(f);
    }
};

TEST_F(Cupons, AutorizadoEEnviadoEMarcado) {
    Venda(1, Chave(1));
    Arquivo(Chave(1), true);
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Enviado(1), "1");
    EXPECT_TRUE(simulador->Document(Chave(1)).has_value());
    EXPECT_TRUE(NoLog("Localizados 1 cupons aguardando envio..."));
    // The protocol in the file is proof enough of authorisation, so SEFAZ is not asked.
    EXPECT_EQ(fiscal.consultas, 0);
}

// A sale whose printed key is an off-line substitute under a number of its
// own goes up under the sale's number; once the uploads ran (not in
// contingency), the replaced numbers are settled.
TEST_F(Cupons, SubstitutaSobeComONumeroDaVendaEOsNumerosSubstituidosSaoLiquidados) {
    // The key carries number 0000007 while the row is num_cupom 1. An identity built from the key
    // would file the sale under 7, which the lookups below rule out.
    const std::string substituta = Chave(7, '9');
    Venda(1, substituta);
    Arquivo(substituta, true);
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Enviado(1), "1");
    const std::map<std::string, std::string> vendas = simulador->Sales();
    const auto venda = vendas.find(r.IdentidadeVenda(1));
    ASSERT_NE(venda, vendas.end());
    EXPECT_EQ(venda->second, substituta);
    EXPECT_EQ(vendas.count(r.IdentidadeVenda(7)), 0u);
    EXPECT_EQ(fiscal.liquidacoes, 1);
    // The count staying at 1 after this second run shows that contingency skips the settling step
    // while the call still returns true.
    r.Contingencia = true;
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(fiscal.liquidacoes, 1);
}

TEST_F(Cupons, PrimeiroArquivoRecusadoSegueParaOSegundo) {
    Venda(1, Chave(1));
    Arquivo(Chave(1), true, "-a.xml");
    Arquivo(Chave(1), true, "-b.xml");
    sim::SimFault f;
    f.pathPrefix = "/cupons/";
    // The filter is compared with the percent-encoded body, where %3E stands for the > that closes
    // the nProt tag.
    f.bodyContains = "nProt%3E135";  // the first file only ...
    f.status = 500;
    f.body = R"({"resp":"Erro interno"})";
    simulador->SetFault(f);
    // ... told apart by a different protocol number in the second
    const std::string b = xmls.Path() + "11222333000181/20261214/" + Chave(1) + "-b.xml";
    std::string texto = ReadFileText(b).value();
    // The new number has the same 15 characters as the old one. It begins with 999, so the fault
    // no longer matches the second file and the simulator judges it normally. If Arquivo stopped
    // writing the old number, find would return npos and replace would throw.
    texto.replace(texto.find("135260000000001"), 15, "999260000000001");
    ASSERT_TRUE(WriteFileAtomic(b, texto));
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Enviado(1), "1");
    // Both attempts must show in the log, which proves that the second file was reached after the
    // refusal and not picked first.
    EXPECT_TRUE(NoLog("  a) ") && NoLog("  b) "));
}

TEST_F(Cupons, EmContingenciaNemEnviaNemConsultaNemMarca) {
    Venda(1, Chave(1));
    Arquivo(Chave(1), false);
    // Requests made during set-up are dropped so that the count below covers this run alone.
    simulador->ClearRequests();
    r.Contingencia = true;
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Pedidos("/cupons/"), 0);
    EXPECT_EQ(fiscal.consultas, 0);
    EXPECT_TRUE(fiscal.emissoes.empty());
    EXPECT_EQ(Enviado(1), "0");
}

TEST_F(Cupons, Consulta100ReenviaOMesmoArquivoEMarca) {
    Venda(1, Chave(1));
    Arquivo(Chave(1), false);
    fiscal.respostas.push_back(Resposta(100));
    // The back office changes its mind in the middle of the run. The first upload is refused for
    // lack of a protocol, the query answers 100, this hook makes the simulator accept, and the
    // same file goes up again. That gives the two requests counted below.
    fiscal.aoConsultar = [this] { RetaguardaAceita(); };
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(fiscal.consultas, 1);
    EXPECT_TRUE(NoLog("*** SUCESSO ***"));
    EXPECT_EQ(Pedidos("/cupons/"), 2);
    EXPECT_EQ(Enviado(1), "1");
}

TEST_F(Cupons, Consulta101MontaONfeProcComOProtocoloEEnvia) {
    Venda(1, Chave(1), "'V'", 1);
    const std::string arquivo = Arquivo(Chave(1), false);
    // The outer code 101 reports the cancellation, while the protocol inside has code 100, the
    // original authorisation. It is this inner protNFe that completes the local document.
    const std::string resposta = R"(<retConsSitNFe versao="4.00"><cStat>101</cStat><protNFe versao="4.00">)"
                                 R"(<infProt Id="ID135260000000077"><nProt>135260000000077</nProt>)"
                                 R"(<cStat>100</cStat></infProt></protNFe><retCancNFe/></retConsSitNFe>)";
    fiscal.respostas.push_back(Resposta(101, "Cancelamento homologado", resposta));
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    const std::string xml = ReadFileText(arquivo).value();
    // The file is rewritten under its own name: the nfeProc wrapper comes first and the XML
    // declaration is dropped, since it may not appear inside another element.
    EXPECT_TRUE(StartsWith(xml, R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><NFe )")) << xml;
    // The protNFe keeps its versao attribute, but the Id that infProt had in the answer is gone.
    EXPECT_NE(xml.find(R"(<protNFe versao="4.00"><infProt><nProt>135260000000077</nProt>)"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    EXPECT_EQ(Enviado(1), "1");  // the back office took it with its protocol
    // The cancellation SEFAZ holds is stored at the station too.
    EXPECT_EQ(fiscal.cancelamentos, std::vector<std::int32_t>{1});
}

// SEFAZ holds the key with another document's digest: the local file is not
// the authorised document, so it is neither recorded as authorised, given a
// protocol, nor uploaded, whatever the code of the answer.
TEST_F(Cupons, DigestDiferenteDaSefazNaoRegistraNemEnvia) {
    const std::string resposta = R"(<retConsSitNFe versao="4.00"><cStat>101</cStat><protNFe versao="4.00">)"
                                 R"(<infProt Id="ID135260000000077"><nProt>135260000000077</nProt>)"
                                 R"(<cStat>100</cStat></infProt></protNFe><retCancNFe/></retConsSitNFe>)";
    std::vector<std::string> arquivos, antes;
    for (const int cStat : {101}) {
        // Sales are numbered from the vector's size, so entry i belongs to sale i + 1. The checks
        // after the run rely on that.
        const int num = static_cast<int>(arquivos.size()) + 1;
        Venda(num, Chave(num), "'V'", 1);
        arquivos.push_back(Arquivo(Chave(num), false));
        antes.push_back(ReadFileText(arquivos.back()).value());
        TConsultaSefaz c = Resposta(cStat, "", resposta);
        // The answer is otherwise the kind that completes the file and sends it in the 101 test,
        // so this flag alone accounts for the different outcome.
        c.digestDifere = true;
        fiscal.respostas.push_back(c);
    }
    // From the query on, the back office would accept anything. A sale still unmarked at the end
    // therefore means that no upload followed the query, not that one was refused.
    fiscal.aoConsultar = [this] { RetaguardaAceita(); };
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_EQ(fiscal.consultas, 1);
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        EXPECT_EQ(ReadFileText(arquivos[i]).value(), antes[i]) << i;
        EXPECT_EQ(Enviado(static_cast<int>(i) + 1), "0") << i;
    }
    EXPECT_TRUE(NoLog("outro DigestValue"));
    EXPECT_FALSE(NoLog("*** SUCESSO ***"));
    EXPECT_TRUE(fiscal.cancelamentos.empty());
}

// Cancelled at SEFAZ in any of its codes (late ones too): stored here.
TEST_F(Cupons, CanceladoNaSefazArmazenaOCancelamento) {
    int num = 1;
    for (const int cStat : {151, 155}) {
        Venda(num, Chave(num), "'V'", 1);
        Arquivo(Chave(num), false);
        // These answers have no protNFe, so storing the cancellation must not depend on being able
        // to rebuild the file.
        fiscal.respostas.push_back(Resposta(cStat, "Cancelamento", "<retConsSitNFe/>"));
        ++num;
    }
    sinc.EnviaCuponsParaNuvem(false);
    // Sorting keeps the check independent of the order in which the run takes the sales.
    std::sort(fiscal.cancelamentos.begin(), fiscal.cancelamentos.end());
    EXPECT_EQ(fiscal.cancelamentos, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(Cupons, Consulta101SemProtocoloNaRespostaNaoMexeNoArquivo) {
    Venda(1, Chave(1), "'V'", 1);
    const std::string arquivo = Arquivo(Chave(1), false);
    const std::string antes = ReadFileText(arquivo).value();
    fiscal.respostas.push_back(Resposta(101, "", "<retConsSitNFe><cStat>101</cStat></retConsSitNFe>"));
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_TRUE(NoLog("Abertura da tag \"protNFe\" não encontrada"));
    // The file must be identical to what it was: an answer without the protocol may not leave it
    // half wrapped, and the sale stays pending for a later run.
    EXPECT_EQ(ReadFileText(arquivo).value(), antes);
    EXPECT_EQ(Enviado(1), "0");
}

TEST_F(Cupons, Consulta217) {
    // With the SEFAZ mark: the mark goes, nothing else.
    Venda(1, Chave(1), "'V'", 1);
    Arquivo(Chave(1), false);
    // Without it: never reached SEFAZ, issued again from the file.
    Venda(2, Chave(2));
    const std::string arquivo2 = Arquivo(Chave(2), false);
    // Both answers are the same, so it does not matter which sale is queried first; the rows' own
    // sefaz mark decides what happens.
    fiscal.respostas = {Resposta(217), Resposta(217)};
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Texto("SELECT coalesce(sefaz,0) FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "0");
    EXPECT_EQ(Enviado(1), "0");
    // A single emission, from the second sale's file, shows that the sale with the mark was not
    // issued again in the same run.
    ASSERT_EQ(fiscal.emissoes.size(), 1u);
    EXPECT_EQ(fiscal.emissoes[0], arquivo2);
    EXPECT_TRUE(NoLog("*** CUPOM QUE TINHA FICADO SEM EMISSÃO..."));
    EXPECT_EQ(Enviado(2), "0");  // the simulator still finds no protocol
}

TEST_F(Cupons, Consulta613GuardaEArquivaSobAChaveDaSefazSoComQuarentaEQuatroDigitos) {
    // Same first 35 characters as the sale's key, so state, month, issuer, number and emission
    // type agree; the numeric code and the last digit differ. The total is 35 + 8 + 1 = 44.
    const std::string sefaz = Chave(1, '1').substr(0, 35) + "76543210" + "1";
    struct Caso {
        std::string motivo;
        bool aceita;
    } casos[] = {
        {"Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso [chNFe: x][NF-e [" + sefaz + "]", true},
        {"Rejeicao: Duplicidade de NF-e [../../../../tmp/x" + std::string(30, 'a') + "]", false},
        {"Rejeicao: Duplicidade de NF-e [" + sefaz.substr(0, 40) + "]", false},
    };
    int num = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        ++num;
        Venda(num, Chave(num));
        const std::string arquivo = Arquivo(Chave(num), false);
        // Assigning replaces the queue, so an answer left over from an earlier case cannot serve
        // this one.
        fiscal.respostas = {Resposta(613, c.motivo)};
        sinc.EnviaCuponsParaNuvem(true);
        // Marking the sale as sent keeps it out of the next case's run, where it would use up the
        // answer meant for the new sale.
        Exec(Format("UPDATE pdv_cupom_fiscal SET enviado = 1 WHERE num_cupom = %d", num));
        const std::string chave =
            Texto(Format("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = %d", num));
        if (c.aceita) {
            // Row and file change together: the sale takes SEFAZ's key and the document moves to
            // that name. Changing one alone would leave the sale without its document.
            EXPECT_EQ(chave, sefaz);
            EXPECT_FALSE(fs::exists(arquivo));
            EXPECT_TRUE(fs::exists(xmls.Path() + "11222333000181/20261214/" + sefaz + "-nfe.xml"));
        } else {
            EXPECT_EQ(chave, Chave(num));
            EXPECT_TRUE(fs::exists(arquivo));
        }
    }
}

// The key a duplicate names is taken only with 44 digits, and only when the
// station signed it (holds its document): another is a number used
// elsewhere, never the sale's.
TEST_F(Cupons, SemArquivoComDuplicidadeTomaAChaveDaMensagemSoComQuarentaEQuatroDigitosAssinadaAqui) {
    const std::string sefaz = Chave(1).substr(0, 35) + "11111111" + "1";
    const std::string outra = Chave(3).substr(0, 35) + "22222222" + "2";
    const std::string prefixo = "Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso ";
    Venda(1, Chave(1), "'V'", 0, prefixo + "[chNFe:" + sefaz + "]");
    // This is the single document in the tree, filed under the key from the message and not under
    // the sale's own. It is what separates sale 1 from sale 3, whose message also names a 44-digit
    // key but one with no file here.
    Arquivo(sefaz, false);
    Venda(2, Chave(2), "'V'", 0, prefixo + "[chNFe:../../x" + std::string(30, '9') + "]");
    Venda(3, Chave(3), "'V'", 0, prefixo + "[chNFe:" + outra + "]");
    sinc.EnviaCuponsParaNuvem(true);
    EXPECT_EQ(Texto("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = 1"), sefaz);
    EXPECT_EQ(Texto("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = 2"), Chave(2));
    EXPECT_EQ(Texto("SELECT chave_acesso_fk FROM pdv_cupom_fiscal WHERE num_cupom = 3"), Chave(3));
}

TEST_F(Cupons, LimitesDaRodada) {
    for (int i = 1; i <= 60; ++i) {
        Venda(i, Chave(i));
        if (i <= 12)
            Arquivo(Chave(i), true);
    }
    // Twelve of the 60 sales have a document ready, two more than this limit, so the limit and not
    // a lack of files ends the first run.
    r.EnviarCupons = 10;
    sinc.EnviaCuponsParaNuvem(false);
    // A run fetches at most 50 pending sales, which is why 60 rows are reported as 50.
    EXPECT_TRUE(NoLog("Localizados 50 cupons aguardando envio..."));
    EXPECT_TRUE(NoLog("*** Limite de 10 cupons atingido ***"));
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal WHERE enviado = 1"), 10);
    sinc.EnviaCuponsParaNuvem(true);  // at log-off the limit does not apply
    // The remaining two documents go up, 10 + 2 = 12. The 48 sales without a file stay pending.
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal WHERE enviado = 1"), 12);
}

TEST_F(Cupons, ParaDepoisDeDezConsultas) {
    for (int i = 1; i <= 13; ++i) {
        Venda(i, Chave(i));
        Arquivo(Chave(i), false);
    }
    sinc.EnviaCuponsParaNuvem(true);  // every query fails
    // The eleventh query is still made before the run gives up, so 11 of the 13 sales are asked
    // about. The log-off flag lifts the upload limit but not this one.
    EXPECT_EQ(fiscal.consultas, 11);
    EXPECT_TRUE(NoLog("*** Abortando após 10 consultas à Sefaz ***"));
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_cupom_fiscal WHERE enviado = 1"), 0);
}

TEST_F(Cupons, ContingenciaSemProtocoloReemiteDoArquivo) {
    Venda(1, Chave(1, '9'));
    const std::string arquivo = Arquivo(Chave(1, '9'), false);
    sinc.EnviaCuponsParaNuvem(false);
    // Emission type 9 with no protocol means the document was issued off line, so it goes directly
    // to emission without a query.
    EXPECT_EQ(fiscal.consultas, 0);
    ASSERT_EQ(fiscal.emissoes.size(), 1u);
    EXPECT_EQ(fiscal.emissoes[0], arquivo);
}

// A document tried four times, the last two minutes ago, waits for the
// next run; with SEFAZ just found answering again it goes at once.
TEST_F(Cupons, ContingenciaTentadaHaPoucoEsperaSalvoComASefazDeVolta) {
    Venda(1, Chave(1, '9'), "'V'", 0, "", 4);
    const std::string arquivo = Arquivo(Chave(1, '9'), false);
    // The clock stands at 08:02, two minutes after the dthr_ultima that Venda writes. Without a
    // fixed clock the wait would depend on when the test runs.
    ClockOverride relogio(*DateTime::Encode(2026, 12, 14, 8, 2, 0));
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_TRUE(fiscal.emissoes.empty());
    sinc.EnviaCuponsParaNuvem(false, true);
    EXPECT_EQ(fiscal.emissoes, std::vector<std::string>{arquivo});
}

TEST_F(Cupons, ContingenciaAInutilizar) {
    // With RecriarCupom: the number is voided.
    Venda(1, Chave(1, '9'), "'X'");
    Arquivo(Chave(1, '9'), false);
    r.RecriarCupom = true;
    sinc.EnviaCuponsParaNuvem(false);
    // Voiding replaces emission here: the status 'X' outweighs the off-line key that would
    // otherwise have the file issued again.
    EXPECT_EQ(fiscal.inutilizados, std::vector<std::int32_t>{1});
    EXPECT_TRUE(fiscal.emissoes.empty());

    // Without it: the sale's events go up again.
    Exec("DELETE FROM pdv_cupom_fiscal");
    Venda(2, Chave(2, '9'), "'X'");
    Arquivo(Chave(2, '9'), false);
    // The event starts as already sent, so finding 0 afterwards proves that the run put it back in
    // the queue.
    Exec("INSERT INTO pdv_cupom_evento (chave_acesso_fk, num_protocolo, tp_evento_fk, enviado) VALUES ('" +
         Chave(2, '9') + "', 5, 110111, 1)");
    r.RecriarCupom = false;
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_EQ(Inteiro("SELECT coalesce(enviado,0) FROM pdv_cupom_evento"), 0);
    EXPECT_TRUE(NoLog("  => ReenviaEvento (" + Chave(2, '9') + ") = "));
}

TEST_F(Cupons, SemChave) {
    // 2: the opening's current unfinished sale, never touched; 1: empty
    // status, two days old.
    Venda(1, "", "NULL", 0, "", 0, "2026-12-12");
    // Inserted directly because Venda ties its sales to {AB-1}, and this one has to belong to the
    // opening that is still open.
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, id_abertura_fk, status, enviado) VALUES (2, 3, "
        "'{AB-ATUAL}', NULL, 0)");
    ClockOverride relogio{[] { return *DateTime::Encode(2026, 12, 14, 12, 0, 0); }};
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_TRUE(NoLog("  => Este é o cupom inacabado atual, pulando... "));
    EXPECT_EQ(Texto("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = 1"), "X");
    // The first run only gives the old sale its 'X'; voiding takes a second run, which then also
    // marks it as sent.
    EXPECT_TRUE(fiscal.inutilizados.empty());
    // Status and mark are joined in one text. A NULL status and mark 0 give "0", while a sale
    // wrongly changed to 'X' would give "X0".
    EXPECT_EQ(Texto("SELECT coalesce(status,'') || enviado FROM pdv_cupom_fiscal WHERE num_cupom = 2"), "0");

    sinc.EnviaCuponsParaNuvem(false);  // voided by the next run
    ASSERT_EQ(fiscal.inutilizados.size(), 1u);
    EXPECT_EQ(fiscal.inutilizados[0], 1);
    EXPECT_EQ(Enviado(1), "1");
    EXPECT_EQ(Enviado(2), "0");
}

TEST_F(Cupons, SemChaveVendidaReemitidaSoComRecriarCupom) {
    Venda(1, "", "'V'");
    sinc.EnviaCuponsParaNuvem(false);
    EXPECT_TRUE(fiscal.emissoes.empty());
    r.RecriarCupom = true;
    sinc.EnviaCuponsParaNuvem(false);
    ASSERT_EQ(fiscal.emissoes.size(), 1u);
    // An empty file name goes to emission because the sale has neither key nor document to start
    // from.
    EXPECT_EQ(fiscal.emissoes[0], "");
}

TEST_F(Cupons, MicroempreendedorNaoLeNada) {
    Venda(1, Chave(1));
    Arquivo(Chave(1), true);
    // The sale and its document are as ready as in AutorizadoEEnviadoEMarcado, so this flag alone
    // stops the upload. The call still reports success, and the log shows it left before the XML
    // path was noted.
    sinc.Emitente.mei = true;
    EXPECT_TRUE(sinc.EnviaCuponsParaNuvem(false));
    EXPECT_EQ(Pedidos("/cupons/"), 0);
    EXPECT_FALSE(NoLog("PathNFe="));
}

}  // namespace
}  // namespace pdv::testing
