// Cancellation, number voiding and reprint of a sale's NFC-e against the
// SEFAZ simulator, with the rows they leave in a real SQLite file.

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/localizaxml.h"
#include "fiscal/issuing/tests/eventosteste.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "simulators/sefaz/autorizados.h"
#include "store/operacoespendentes.h"
#include "store/tsqlfechamento.h"
#include "store/tsqlretirada.h"
#include "simulators/sefaz/eventos.h"
#include "simulators/sefaz/sefazservico.h"
#include "testsupport/gravacaointerrompida.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pdv::testes {
namespace {

// A print-out that keeps what it was asked to print.
class DANFeContador : public DANFeTeste {
public:
    void ImprimirDANFE(const TNFe* nfe) override { danfe.push_back(nfe ? nfe->ide.nNF : -1); }
    void ImprimirDANFEPDF(const TNFe* nfe) override { pdf.push_back(nfe ? nfe->ide.nNF : -1); }
    void ImprimirEVENTO(const TNFe* nfe) override {
        const TNFe* doc = nfe ? nfe : &VIRiNFe()->NotasFiscais()[0].NFe();
        eventos.push_back(doc->ide.nNF);
        eventoCStat = VIRiNFe()->EventoNFe().Evento[0].RetInfEvento.cStat;
    }
    std::vector<int> danfe, pdf, eventos;
    int eventoCStat = 0;
};

class Cancelamento : public EventosSefaz {
protected:
    void SetUp() override {
        EventosSefaz::SetUp();
        danfe_.SetVIRiNFe(&comp_.nfe);
    }
    std::string StatusCupom(int num) {
        return Texto("SELECT status FROM pdv_cupom_fiscal WHERE num_cupom = " + std::to_string(num));
    }
    std::string Evento(const std::string& chave) {
        return Texto(
            "SELECT tp_evento_fk || '|' || cstat_fk || '|' || justif || '|' || tpamb || '|' || id_autoriz || '|' || "
            "valor_inut || '|' || nseq_evento || '|' || corgao_fk || '|' || length(num_protocolo) || '|' || enviado "
            "FROM pdv_cupom_evento WHERE chave_acesso_fk = '" +
            chave + "'");
    }
    int Eventos() { return StrToIntDef(Texto("SELECT count(*) FROM pdv_cupom_evento"), -1); }
    // SEFAZ registers each cancellation event and its answer is lost (the
    // failure then stays on every service); Nenhuma puts the service back.
    void RespostaDoEventoPerdida(sim::SefazFalha falha) {
        sim::SefazSim& sim = *sim_;
        for (const sim::SefazServicoDef& def : sim::ServicosSefazRegistrados()) {
            if (def.servico != "RecepcaoEvento")
                continue;
            sim::SefazServicoDef novo = def;
            if (falha != sim::SefazFalha::Nenhuma)
                novo.responder = [&sim, falha, original = def.responder](const sim::SefazChamada& c) {
                    const std::string resposta = original(c);
                    sim.SetFalha(falha);
                    return resposta;
                };
            sim.RegistrarServico(novo);
        }
        if (falha == sim::SefazFalha::Nenhuma)
            sim.SetFalha(falha);
    }

    DANFeContador danfe_;
    TSQLCupom cupom_;
};

TEST_F(Cancelamento, AuthorisedSaleIsCancelledStoredAndItsReceiptPrinted) {
    Venda(1);
    const std::string chave = Autoriza(1);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    // Authorised on the day before (a cancellation may come the next day).
    const std::vector<std::string> salvo = Arquivos(chave + "-nfe.xml");
    ASSERT_EQ(salvo.size(), 1u);
    const std::string ontem = comp_.pasta.Path() + "XML/" + kCNPJ + "/" + DateTime::Now().Format("yyyymm") + "/00/";
    ASSERT_TRUE(ForceDirectories(ontem));
    ASSERT_EQ(std::rename(salvo[0].c_str(), (ontem + chave + "-nfe.xml").c_str()), 0);
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 1, 2007, 99);
    ASSERT_TRUE(s.ok()) << s << logComp_;
    EXPECT_EQ(StatusCupom(1), "X");
    EXPECT_EQ(Evento(chave), "110111|135|2007|2|99|0|1|35|15|0");
    EXPECT_EQ(cupom_.tipo_evento, "Cancelamento");
    EXPECT_EQ(std::to_string(cupom_.protocolo_evento).size(), 15u);
    EXPECT_EQ(cupom_.justificativa_evento, "Cliente desistiu da compra");
    // The receipt of the cancellation, over the sale's own document.
    EXPECT_EQ(danfe_.eventos, std::vector<int>{1});
    EXPECT_EQ(danfe_.eventoCStat, 135);
    // SEFAZ holds the key cancelled, with the justification sent.
    const auto nota = sim::Autorizados(*sim_).Buscar(chave);
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->cStat, 101);
    ASSERT_EQ(nota->eventos.size(), 1u);
    EXPECT_NE(nota->eventos[0].find("<xJust>Cliente desistiu da compra</xJust>"), std::string::npos);
    EXPECT_EQ(Arquivos("-procEventoNFe.xml").size(), 1u);
    EXPECT_EQ(Arquivos(chave + "-nfe.xml").size(), 1u);  // the document is not stored again

    // Cancelled already: told so with SEFAZ's protocol (the sale record
    // filled for the stub), SEFAZ is not asked again.
    const int antes = Requisicoes();
    const std::int64_t protocolo = cupom_.protocolo_evento;
    cupom_ = TSQLCupom();
    const pdv::Status outra = eventos_.CancelarNFCe(cupom_, 1, 2007, 99);
    EXPECT_TRUE(outra.ok()) << outra;
    EXPECT_TRUE(outra.aviso()) << outra;
    EXPECT_EQ(outra.text(), "Cupom 1 já cancelado na SEFAZ (protocolo " + std::to_string(protocolo) + ")");
    EXPECT_EQ(cupom_.protocolo_evento, protocolo);
    EXPECT_EQ(cupom_.justificativa_evento, "Cliente desistiu da compra");
    EXPECT_EQ(Requisicoes(), antes);
}

// Registered out of time (155): the cancellation stands at SEFAZ, so it is
// stored and printed like a 135 one, and SEFAZ's answer is shown.
TEST_F(Cancelamento, OutOfTimeCancellationIsStoredAndReported) {
    Venda(2);
    const std::string chave = Autoriza(2);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    sim_->Estado<sim::SefazPrazosEventos>().minutosNoPrazo = -1;
    const pdv::Status tarde = eventos_.CancelarNFCe(cupom_, 2, 2007, 99);
    EXPECT_EQ(tarde.code(), Outcome::Ok) << tarde << logComp_;
    EXPECT_EQ(tarde.text(), "ERRO 155: Cancelamento homologado fora de prazo");
    EXPECT_EQ(StatusCupom(2), "X");
    EXPECT_EQ(Evento(chave), "110111|155|2007|2|99|0|1|35|15|0");
    EXPECT_EQ(cupom_.tipo_evento, "Cancelamento");
    EXPECT_EQ(std::to_string(cupom_.protocolo_evento).size(), 15u);
    EXPECT_EQ(danfe_.eventos, std::vector<int>{2});
    EXPECT_EQ(danfe_.eventoCStat, 155);
    const auto nota = sim::Autorizados(*sim_).Buscar(chave);
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->cStat, 151);
}

// A cancellation SEFAZ registered but that did not end stored here (the
// answer lost, the process stopped before the row, the mark or the file):
// run again, it is settled from SEFAZ's own event, nothing sent twice.
TEST_F(Cancelamento, CancellationSefazHoldsIsStoredFromItsEventWhateverWasLostHere) {
    struct Caso {
        const char* perda;
        bool arquivo;  // the event's file lost too
    };
    const Caso casos[] = {{"row and mark", false}, {"row, mark and file", true}};
    int num = 2;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.perda);
        Venda(num);
        const std::string chave = Autoriza(num);
        ASSERT_EQ(chave.size(), 44u) << logComp_;
        ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, num, 2007, 99).ok()) << logComp_;
        const std::string protocolo =
            Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'");
        std::vector<std::string> arquivos = Arquivos(chave + "01-procEventoNFe.xml");
        ASSERT_EQ(arquivos.size(), 1u);
        const std::string primeiro = LerArquivo(arquivos[0]);
        Exec("DELETE FROM pdv_cupom_evento");
        Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = " + std::to_string(num));
        if (c.arquivo)
            ASSERT_EQ(std::remove(arquivos[0].c_str()), 0);

        sim_->LimparRequisicoes();
        const pdv::Status s = eventos_.CancelarNFCe(cupom_, num, 2007, 99);
        EXPECT_TRUE(s.ok()) << s << logComp_;
        EXPECT_EQ(s.text(), "Cancelamento registrado na SEFAZ (protocolo " + protocolo + ")");
        for (const auto& r : sim_->Requisicoes())
            EXPECT_EQ(r.servico, "NfeConsultaProtocolo") << "only the situation is asked";
        EXPECT_EQ(StatusCupom(num), "X");
        EXPECT_EQ(Evento(chave), "110111|135|2007|2|99|0|1|35|15|0");
        EXPECT_EQ(Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'"),
                  protocolo);
        arquivos = Arquivos(chave + "01-procEventoNFe.xml");
        ASSERT_EQ(arquivos.size(), 1u);
        const std::string xml = LerArquivo(arquivos[0]);
        if (!c.arquivo)
            EXPECT_EQ(xml, primeiro) << "the stored file is kept";
        std::string erro;
        EXPECT_TRUE(comp_.nfe.SSL().Validar(xml, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro << xml;
        EXPECT_TRUE(XmlsecVerifica(xml, "infEvento")) << xml;
        EXPECT_NE(xml.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
        ++num;
    }
}

// SEFAZ registers the cancellation but its answer never arrives (the
// connection cut after it): the cancellation is settled from the situation
// query, stored as SEFAZ holds it, and reported done.
TEST_F(Cancelamento, AnswerLostIsSettledFromSefaz) {
    Venda(7);
    const std::string chave = Autoriza(7);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    sim::SefazSim& sim = *sim_;
    for (const sim::SefazServicoDef& def : sim::ServicosSefazRegistrados()) {
        sim::SefazServicoDef novo = def;
        if (def.servico == "RecepcaoEvento") {
            novo.responder = [&sim, original = def.responder](const sim::SefazChamada& c) {
                const std::string resposta = original(c);
                sim.SetFalha(sim::SefazFalha::CortarConexao);
                return resposta;
            };
        } else if (def.servico == "NfeConsultaProtocolo") {
            novo.responder = [&sim, original = def.responder](const sim::SefazChamada& c) {
                sim.SetFalha(sim::SefazFalha::Nenhuma);
                return original(c);
            };
        } else {
            continue;
        }
        sim.RegistrarServico(novo);
    }
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 7, 2007, 99);
    EXPECT_TRUE(s.ok()) << s << logComp_;
    const auto nota = sim::Autorizados(sim).Buscar(chave);
    ASSERT_TRUE(nota);
    ASSERT_EQ(nota->eventos.size(), 1u) << "registered once";
    EXPECT_EQ(StatusCupom(7), "X");
    EXPECT_EQ(Evento(chave), "110111|135|2007|2|99|0|1|35|15|0");
    const std::vector<std::string> arquivos = Arquivos(chave + "01-procEventoNFe.xml");
    ASSERT_EQ(arquivos.size(), 1u);
    const std::string xml = LerArquivo(arquivos[0]);
    std::string erro;
    EXPECT_TRUE(comp_.nfe.SSL().Validar(xml, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro << xml;
    EXPECT_TRUE(XmlsecVerifica(xml, "infEvento")) << xml;
}

// At start, an event file whose row is missing is read back (the sale
// marked cancelled, 'X', a first mark 'C' included), and the
// temporary files of an interrupted write are removed; SEFAZ is not asked.
TEST_F(Cancelamento, EventFileWithoutItsRowIsReadBackAtStart) {
    Venda(4);
    Venda(5);
    const std::string chave4 = Autoriza(4), chave5 = Autoriza(5);
    ASSERT_EQ(chave5.size(), 44u) << logComp_;
    ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, 4, 2007, 99).ok()) << logComp_;
    ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, 5, 2007, 99).ok()) << logComp_;
    const std::string protocolos = Texto("SELECT group_concat(num_protocolo) FROM pdv_cupom_evento");
    Exec("DELETE FROM pdv_cupom_evento");
    Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 4");
    // Left at the first mark of the checkout's road by an earlier version.
    Exec("UPDATE pdv_cupom_fiscal SET status = 'C' WHERE num_cupom = 5");
    const std::vector<std::string> arquivos = Arquivos(chave4 + "01-procEventoNFe.xml");
    ASSERT_EQ(arquivos.size(), 1u);
    const std::string pasta = ExtractFilePath(arquivos[0]);
    const std::string xml = comp_.pasta.Path() + "XML/";
    const std::vector<std::string> temporarios = {pasta + "." + ExtractFileName(arquivos[0]) + ".~pdvtmp~a1B2c3",
                                                  pasta + ".110111" + chave5 + "01-procEventoNFe.xml.~pdvtmp~Zz9yY8",
                                                  xml + "." + chave4 + "-nfe.xml.~pdvtmp~000000"};
    for (const std::string& t : temporarios)
        ASSERT_TRUE(WriteFileAtomic(t, t.back() == '0' ? "" : "<procEventoNFe"));
    // Not temporary files: copies a person made of a document, named like
    // one (the form without the mark too).
    const std::vector<std::string> copias = {xml + ".manter", xml + "." + chave4 + "-nfe.xml.backup",
                                             xml + "." + chave4 + "-nfe.xml.copia1",
                                             pasta + "." + ExtractFileName(arquivos[0]) + ".a1B2c3"};
    for (const std::string& c : copias)
        ASSERT_TRUE(WriteFileAtomic(c, "x"));
    // The index of the stored XML, kept outside the XML folder.
    ASSERT_TRUE(ForceDirectories(comp_.pasta.Path() + "indice"));
    fontes_.arquivoIndiceXML = comp_.pasta.Path() + "indice/xml.idx";
    ASSERT_TRUE(WriteFileAtomic(fontes_.arquivoIndiceXML, "indice"));
    const std::string temporarioIndice = comp_.pasta.Path() + "indice/.xml.idx.~pdvtmp~Q1w2E3";
    ASSERT_TRUE(WriteFileAtomic(temporarioIndice, ""));

    sim_->LimparRequisicoes();
    testing::LogCapture log;
    const pdv::Status s = eventos_.RecuperaEventos();
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_TRUE(sim_->Requisicoes().empty());
    EXPECT_EQ(Texto("SELECT group_concat(num_protocolo) FROM (SELECT num_protocolo FROM pdv_cupom_evento ORDER BY "
                    "chave_acesso_fk)"),
              protocolos);
    // Built from the file's answer; the reason and who allowed it are not in it.
    EXPECT_EQ(Evento(chave4), "110111|135|0|2|0|0|1|35|15|0");
    EXPECT_EQ(StatusCupom(4), "X");
    EXPECT_EQ(StatusCupom(5), "X");
    for (const std::string& t : temporarios)
        EXPECT_FALSE(FileExists(t)) << t;
    for (const std::string& c : copias) {
        EXPECT_TRUE(FileExists(c)) << c;
        EXPECT_FALSE(Contem(log.Text(), "removido: " + c)) << c;
    }
    EXPECT_FALSE(FileExists(temporarioIndice));
    EXPECT_TRUE(FileExists(fontes_.arquivoIndiceXML));

    // Nothing left to do: the second start changes nothing.
    const pdv::Status outra = eventos_.RecuperaEventos();
    EXPECT_TRUE(outra.ok()) << outra;
    EXPECT_EQ(Eventos(), 2);
}

// A login looks only at what was written since the one before: an event
// file whose row went missing since is still read back, and the temporary
// file of a write the kernel stopped half-way (the file size limit's
// signal kills the process inside it) is still removed; SEFAZ is not asked.
TEST_F(Cancelamento, TheNextLoginStillFindsWhatTheWritesSinceTheLastOneLeft) {
    const pdv::Status primeiro = eventos_.RecuperaEventos();
    ASSERT_TRUE(primeiro.ok()) << primeiro;
    Venda(6);
    const std::string chave = Autoriza(6);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, 6, 2007, 99).ok()) << logComp_;
    Exec("DELETE FROM pdv_cupom_evento");
    Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = 6");
    const std::vector<std::string> documentos = Arquivos(chave + "-nfe.xml");
    ASSERT_EQ(documentos.size(), 1u);
    const std::string pasta = ExtractFilePath(documentos[0]);
    ASSERT_TRUE(testing::GravacaoInterrompida(pasta + chave + "-copia-nfe.xml"));
    const std::vector<std::string> temporarios = Arquivos(chave + "-copia-nfe.xml.");
    ASSERT_EQ(temporarios.size(), 1u);

    sim_->LimparRequisicoes();
    const pdv::Status s = eventos_.RecuperaEventos();
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_TRUE(sim_->Requisicoes().empty());
    EXPECT_EQ(Eventos(), 1);
    EXPECT_EQ(StatusCupom(6), "X");
    EXPECT_FALSE(FileExists(temporarios[0]));
    EXPECT_TRUE(FileExists(documentos[0]));
}

// The cancellations recorded as started and not finished (a stop while the
// event was on the way) are settled by the station itself, by what SEFAZ
// answers for the key: sent now as the operator asked for it, stored from
// the event SEFAZ holds, kept while SEFAZ cannot answer, dropped with
// SEFAZ's refusal when the deadline has passed (the sale left valid).
TEST_F(Cancelamento, RecordedCancellationIsSettledByWhatSefazAnswers) {
    enum class Sefaz { Autorizada, JaCancelada, ForaDoPrazo, Fora };
    struct Caso {
        const char* nome;
        Sefaz sefaz;
        Outcome codigo;
        const char* status;  // the sale's afterwards
        bool evento;  // a cancellation event sent to SEFAZ by the settling
        bool pendente;  // the record still pending
    };
    const Caso casos[] = {
        {"never sent", Sefaz::Autorizada, Outcome::Ok, "X", true, false},
        {"held at SEFAZ", Sefaz::JaCancelada, Outcome::Ok, "X", false, false},
        {"deadline passed", Sefaz::ForaDoPrazo, Outcome::Refused, "V", true, false},
        {"SEFAZ out of reach", Sefaz::Fora, Outcome::Offline, "V", false, true},
    };
    TOperacoesPendentes registro(ExtractFilePath(dm_.conSQLite.Path()) + TOperacoesPendentes::NomeArquivo);
    int num = 20;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Venda(num);
        const std::string chave = Autoriza(num);
        ASSERT_EQ(chave.size(), 44u) << logComp_;
        std::string protocolo;
        if (c.sefaz == Sefaz::JaCancelada) {
            // Cancelled at SEFAZ, nothing of it stored here.
            ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, num, 2007, 99).ok()) << logComp_;
            protocolo = Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'");
            Exec("DELETE FROM pdv_cupom_evento");
            Exec("UPDATE pdv_cupom_fiscal SET status = 'V' WHERE num_cupom = " + std::to_string(num));
            for (const std::string& a : Arquivos(chave + "01-procEventoNFe.xml"))
                ASSERT_EQ(std::remove(a.c_str()), 0);
        }
        ASSERT_TRUE(registro
                        .RegistraCancelamento({.chave = chave,
                                               .numCupom = num,
                                               .motivo = 2008,
                                               .justificativa = "Cliente desistiu da compra no caixa",
                                               .autorizador = 55,
                                               .dataHora = DateTime::Now()})
                        .ok());
        if (c.sefaz == Sefaz::ForaDoPrazo)
            sim_->Estado<sim::SefazPrazosEventos>().horasForaDoPrazo = -1;
        if (c.sefaz == Sefaz::Fora)
            sim_->SetFalha(sim::SefazFalha::Http500);
        sim_->LimparRequisicoes();
        testing::LogCapture log;

        const pdv::Status s = TVerificacaoArquivos(eventos_).ConcluiOperacoesEArquivosFaltantes();
        sim_->Estado<sim::SefazPrazosEventos>().horasForaDoPrazo = 24;
        sim_->SetFalha(sim::SefazFalha::Nenhuma);
        EXPECT_EQ(s.code(), c.codigo) << s << logComp_;
        EXPECT_EQ(StatusCupom(num), c.status);
        int enviados = 0;
        for (const auto& r : sim_->Requisicoes())
            enviados += r.servico == "RecepcaoEvento";
        EXPECT_EQ(enviados, c.evento ? 1 : 0);
        std::vector<TCancelamentoPendente> pendentes;
        ASSERT_TRUE(registro.Cancelamentos(pendentes).ok());
        EXPECT_EQ(pendentes.size(), c.pendente ? 1u : 0u);
        const std::vector<std::string> arquivos = Arquivos(chave + "01-procEventoNFe.xml");
        if (std::string(c.status) == "X") {
            // Sent now: the record's reason and supervisor; from SEFAZ's
            // event: the record's too, the protocol SEFAZ's.
            EXPECT_EQ(Evento(chave), "110111|135|2008|2|55|0|1|35|15|0");
            if (!protocolo.empty()) {
                EXPECT_EQ(Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'"),
                          protocolo);
            }
            ASSERT_EQ(arquivos.size(), 1u);
            const std::string xml = LerArquivo(arquivos[0]);
            if (protocolo.empty()) {
                EXPECT_NE(xml.find("<xJust>Cliente desistiu da compra no caixa</xJust>"), std::string::npos) << xml;
            }
            std::string erro;
            EXPECT_TRUE(comp_.nfe.SSL().Validar(xml, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro;
        } else {
            EXPECT_EQ(Texto("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'"), "0");
            EXPECT_TRUE(arquivos.empty());
        }
        if (c.sefaz == Sefaz::ForaDoPrazo) {
            EXPECT_NE(s.text().find("501"), std::string::npos) << s;
            EXPECT_NE(log.Text().find("recusado pela SEFAZ"), std::string::npos) << log.Text();
        }
        if (c.sefaz == Sefaz::Fora) {
            // SEFAZ back: the next chance finishes it, and nothing is left.
            const pdv::Status depois = TVerificacaoArquivos(eventos_).ConcluiOperacoesEArquivosFaltantes();
            EXPECT_TRUE(depois.ok()) << depois << logComp_;
            EXPECT_EQ(StatusCupom(num), "X");
            EXPECT_EQ(Evento(chave), "110111|135|2008|2|55|0|1|35|15|0");
            ASSERT_TRUE(registro.Cancelamentos(pendentes).ok());
            EXPECT_TRUE(pendentes.empty());
        }
        ++num;
    }
    // Settled already: nothing asked of SEFAZ again.
    sim_->LimparRequisicoes();
    EXPECT_TRUE(TVerificacaoArquivos(eventos_).ConcluiOperacoesEArquivosFaltantes().ok());
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

// A cancellation stored here (its row, the sale cancelled) whose event file
// is missing is not taken for finished: its record stays until SEFAZ's own
// event is written, even where no look for missing files runs (before a
// cancellation).
TEST_F(Cancelamento, RecordStaysWhileTheStoredCancellationLacksItsFile) {
    Venda(40);
    const std::string chave = Autoriza(40);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    ASSERT_TRUE(eventos_.CancelarNFCe(cupom_, 40, 2007, 99).ok()) << logComp_;
    const std::string protocolo =
        Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + chave + "'");
    for (const std::string& a : Arquivos(chave + "01-procEventoNFe.xml"))
        ASSERT_EQ(std::remove(a.c_str()), 0);
    TOperacoesPendentes registro(ExtractFilePath(dm_.conSQLite.Path()) + TOperacoesPendentes::NomeArquivo);
    ASSERT_TRUE(registro.RegistraCancelamento({.chave = chave, .numCupom = 40, .dataHora = DateTime::Now()}).ok());
    sim_->LimparRequisicoes();

    const pdv::Status s = eventos_.ConcluiOperacoesRegistradas();
    EXPECT_TRUE(s.ok()) << s << logComp_;
    const std::vector<std::string> arquivos = Arquivos(chave + "01-procEventoNFe.xml");
    ASSERT_EQ(arquivos.size(), 1u) << "SEFAZ's event written";
    EXPECT_NE(LerArquivo(arquivos[0]).find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
    std::vector<TCancelamentoPendente> pendentes;
    ASSERT_TRUE(registro.Cancelamentos(pendentes).ok());
    EXPECT_TRUE(pendentes.empty());
    for (const auto& r : sim_->Requisicoes())
        EXPECT_NE(r.servico, "RecepcaoEvento") << "nothing sent again";

    // The file in the folder of another day (the month and day it was
    // written): found there, the record closes without asking SEFAZ or
    // writing it twice.
    const std::filesystem::path antes =
        std::filesystem::path(arquivos[0]).parent_path().parent_path().parent_path() / "202512" / "01";
    std::filesystem::create_directories(antes);
    std::filesystem::rename(arquivos[0], antes / std::filesystem::path(arquivos[0]).filename());
    ASSERT_TRUE(registro.RegistraCancelamento({.chave = chave, .numCupom = 40, .dataHora = DateTime::Now()}).ok());
    sim_->LimparRequisicoes();
    EXPECT_TRUE(eventos_.ConcluiOperacoesRegistradas().ok());
    EXPECT_TRUE(sim_->Requisicoes().empty());
    EXPECT_EQ(Arquivos(chave + "01-procEventoNFe.xml").size(), 1u);
    ASSERT_TRUE(registro.Cancelamentos(pendentes).ok());
    EXPECT_TRUE(pendentes.empty());
}

// The event sent and its answer lost with SEFAZ then out of reach: the
// operator hears it, the record stays, and the next cancellation settles
// it first (SEFAZ's own event stored, nothing sent twice).
TEST_F(Cancelamento, AnswerLostWithSefazGoneIsSettledBeforeTheNextCancellation) {
    Venda(7);
    const std::string chave = Autoriza(7);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    sim::SefazSim& sim = *sim_;
    RespostaDoEventoPerdida(sim::SefazFalha::CortarConexao);
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 7, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Offline) << s << logComp_;
    EXPECT_EQ(StatusCupom(7), "V");
    // Asked again while SEFAZ is still gone: told it is waiting for SEFAZ.
    const pdv::Status outra = eventos_.CancelarNFCe(cupom_, 7, 2007, 99);
    EXPECT_EQ(outra.code(), Outcome::Offline) << outra;
    EXPECT_EQ(outra.text(), s.text());
    RespostaDoEventoPerdida(sim::SefazFalha::Nenhuma);

    Venda(8);
    ASSERT_EQ(Autoriza(8).size(), 44u) << logComp_;
    const pdv::Status proxima = eventos_.CancelarNFCe(cupom_, 8, 2007, 99);
    EXPECT_TRUE(proxima.ok()) << proxima << logComp_;
    EXPECT_EQ(StatusCupom(7), "X");
    EXPECT_EQ(StatusCupom(8), "X");
    const auto nota = sim::Autorizados(sim).Buscar(chave);
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->eventos.size(), 1u) << "registered once";
    EXPECT_EQ(Evento(chave), "110111|135|2007|2|99|0|1|35|15|0");
    EXPECT_EQ(Arquivos(chave + "01-procEventoNFe.xml").size(), 1u);
}

// The same cancellation finished by the cashier and, its answer lost (HTTP
// 500 with SEFAZ's fault, SEFAZ still failing), by the station at the next
// login: both end in the same state, and the X reading's and the closing's
// sums of the two openings are equal. The cashier of the lost answer reads
// one sentence without SEFAZ's XML; asked again after the login, the sale
// is told cancelled with SEFAZ's protocol.
TEST_F(Cancelamento, CancellationFinishedByTheStationCountsAsTheCashiersDoes) {
    sim::SefazSim& sim = *sim_;
    // The till's tables the sums read, in their columns.
    Exec(
        "DROP TABLE IF EXISTS pdv_abertura; DROP TABLE IF EXISTS pdv_recarga_celular; DROP TABLE IF EXISTS "
        "pdv_retirada; CREATE TABLE pdv_abertura (id_abertura text primary key, dinheiro_inicial numeric); CREATE "
        "TABLE pdv_retirada (id_retirada integer primary key, id_abertura_fk text, eh_fechamento integer, "
        "sangria_dinheiro numeric); CREATE TABLE pdv_recarga_celular (id_abertura_fk text, valor_recarga numeric, "
        "trans_ok integer)");
    const auto Totais = [&](const char* abertura) {
        TSQLRetirada retirada;
        retirada.id_abertura_fk = abertura;
        TSQLFechamento f;
        EXPECT_TRUE(f.CalculaFechamento(dm_.conSQLite, retirada).ok());
        return EncodeJson(f);
    };
    // Two sales of 5.00 in each opening; the first of each cancelled.
    const auto Vendas = [&](int num, const char* abertura) {
        for (const int n : {num, num + 1}) {
            Venda(n);
            Exec(Format("UPDATE pdv_cupom_fiscal SET id_abertura_fk = '%s' WHERE num_cupom = %d", abertura, n));
            ASSERT_EQ(Autoriza(n).size(), 44u) << logComp_;
        }
    };
    Vendas(31, "{CAIXA}");
    const pdv::Status caixa = eventos_.CancelarNFCe(cupom_, 31, 2007, 99);
    ASSERT_TRUE(caixa.ok()) << caixa << logComp_;
    ASSERT_TRUE(dm_.AtualizaCupom(&cupom_, nullptr, 'X', -1, -1).ok());  // the sale screen's mark

    Vendas(41, "{ESTACAO}");
    RespostaDoEventoPerdida(sim::SefazFalha::Http500);
    const pdv::Status perdida = eventos_.CancelarNFCe(cupom_, 41, 2007, 99);
    EXPECT_EQ(perdida.code(), Outcome::Offline) << perdida;
    EXPECT_EQ(perdida.text(),
              "Cancelamento do cupom 41 enviado, mas a resposta da SEFAZ não chegou: ele será concluído no próximo "
              "login ou sincronização");
    EXPECT_EQ(StatusCupom(41), "V");
    RespostaDoEventoPerdida(sim::SefazFalha::Nenhuma);

    const pdv::Status login = TVerificacaoArquivos(eventos_).ConcluiOperacoesEArquivosFaltantes();
    EXPECT_TRUE(login.ok()) << login << logComp_;
    EXPECT_EQ(StatusCupom(41), StatusCupom(31));
    EXPECT_EQ(StatusCupom(41), "X");
    EXPECT_EQ(Totais("{ESTACAO}"), Totais("{CAIXA}"));
    TSQLRetirada retirada;
    retirada.id_abertura_fk = "{ESTACAO}";
    TSQLFechamento f;
    ASSERT_TRUE(f.CalculaFechamento(dm_.conSQLite, retirada).ok());
    EXPECT_EQ(f.venda_bruta, Money::FromInt(10));
    EXPECT_EQ(f.canc_cupons, Money::FromInt(5));
    EXPECT_EQ(f.venda_liquida, Money::FromInt(5));

    sim.LimparRequisicoes();
    const pdv::Status outra = eventos_.CancelarNFCe(cupom_, 41, 2007, 99);
    EXPECT_TRUE(outra.ok()) << outra;
    const std::string protocolo =
        Texto("SELECT num_protocolo FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + dm_.ChaveCupom(41) + "'");
    EXPECT_EQ(outra.text(), "Cupom 41 já cancelado na SEFAZ (protocolo " + protocolo + ")");
    for (const auto& r : sim.Requisicoes())
        EXPECT_NE(r.servico, "RecepcaoEvento") << "nothing sent again";
    const auto nota = sim::Autorizados(sim).Buscar(dm_.ChaveCupom(41));
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->eventos.size(), 1u) << "registered once";
}

// The event reaches SEFAZ and its answer is lost, whatever lost it, with
// SEFAZ failing the same way after it: the cashier reads that the
// cancellation was sent and when it will be finished, never SEFAZ's fault
// or XML; the sale stays as it is until then.
TEST_F(Cancelamento, LostAnswerIsToldAsSentWhateverLostIt) {
    const struct {
        sim::SefazFalha falha;
        const char* nome;
    } casos[] = {
        {sim::SefazFalha::CortarConexao, "connection cut"},
        {sim::SefazFalha::Http500, "HTTP 500 with SEFAZ's fault"},
        {sim::SefazFalha::XmlMalformado, "half a body"},
    };
    int num = 50;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Venda(num);
        ASSERT_EQ(Autoriza(num).size(), 44u) << logComp_;
        RespostaDoEventoPerdida(c.falha);
        const pdv::Status s = eventos_.CancelarNFCe(cupom_, num, 2007, 99);
        RespostaDoEventoPerdida(sim::SefazFalha::Nenhuma);
        EXPECT_EQ(s.code(), Outcome::Offline) << s;
        EXPECT_EQ(s.text(), Format("Cancelamento do cupom %d enviado, mas a resposta da SEFAZ não chegou: ele será "
                                   "concluído no próximo login ou sincronização",
                                   num));
        EXPECT_EQ(StatusCupom(num), "V");
        ++num;
    }
}

// SEFAZ out of reach: the cancellation's situation query is reported off
// line with its reason, and nothing is stored.
TEST_F(Cancelamento, UnreachableSefazIsReportedOffLineWithItsReason) {
    Venda(6);
    ASSERT_EQ(Autoriza(6).size(), 44u) << logComp_;
    sim_->Stop();
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 6, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Offline) << s;
    const std::string inicio = "Cancelamento não enviado: Consulta do protocolo na SEFAZ falhou: ";
    EXPECT_EQ(s.text().substr(0, inicio.size()), inicio);
    EXPECT_GT(s.text().size(), inicio.size() + 5) << s;
    EXPECT_EQ(StatusCupom(6), "V");
    EXPECT_EQ(Eventos(), 0);
}

// A new till's database has no sales table until the login's rebuild: the
// look the login makes before it finds nothing to finish and logs no error
// (fault: "ERRO ... chame o suporte" at every new till's first login).
TEST_F(Cancelamento, ANewTillsEmptyDatabaseLeavesNothingToFinish) {
    dm_.conSQLite.Exec("PRAGMA foreign_keys = OFF");
    dm_.conSQLite.Exec("DROP TABLE pdv_cupom_fiscal");
    const pdv::testing::LogCapture log;
    const pdv::Status s = TVerificacaoArquivos(eventos_).ConcluiOperacoesEArquivosFaltantes();
    EXPECT_TRUE(s.ok()) << s;
    EXPECT_EQ(log.Text().find("ERRO"), std::string::npos) << log.Text();
    EXPECT_EQ(Requisicoes(), 0);
}

// The record of the cancellations under way cannot be read (here a file
// that is no database): whether this sale's cancellation went already is
// unknown, so nothing is sent and the operator is told why.
TEST_F(Cancelamento, UnreadableRecordOfCancellationsSendsNothing) {
    Venda(7);
    ASSERT_EQ(Autoriza(7).size(), 44u) << logComp_;
    const std::string registro = ExtractFilePath(dm_.conSQLite.Path()) + TOperacoesPendentes::NomeArquivo;
    ASSERT_TRUE(WriteFileAtomic(registro, std::string(4096, 'x'), 0644, false));
    const int antes = Requisicoes();
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 7, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Failure) << s;
    EXPECT_NE(s.text().find("Cancelamentos pendentes não lidos"), std::string::npos) << s;
    EXPECT_EQ(Requisicoes(), antes);
    EXPECT_EQ(StatusCupom(7), "V");
    EXPECT_EQ(Eventos(), 0);
}

// Card and PIX sales, sales not sold ('V') and unknown numbers are refused
// before any contact with SEFAZ.
TEST_F(Cancelamento, RefusedBeforeSefaz) {
    struct Caso {
        int num, tpag;
        std::string status;
        Outcome codigo;
        std::string texto;
    };
    const std::vector<Caso> casos = {
        {11, 3, "V", Outcome::Refused, "ERRO: Cupom com pagamento em \"CARTAO CREDITO\" não pode ser cancelado"},
        {12, 4, "V", Outcome::Refused, "ERRO: Cupom com pagamento em \"CARTAO DEBITO\" não pode ser cancelado"},
        {13, 17, "V", Outcome::Refused, "ERRO: Cupom com pagamento em \"PIX\" não pode ser cancelado"},
        {14, 1, "C", Outcome::Refused, "ERRO: Cupom no status \"C\" não pode ser cancelado"},
        {15, 1, "", Outcome::Refused, "ERRO: Cupom no status \"\" não pode ser cancelado"},
        {16, 1, "X", Outcome::Refused, "ERRO: Cupom no status \"X\" não pode ser cancelado"},
    };
    for (const Caso& c : casos) {
        Venda(c.num, c.tpag, c.status);
        Exec(
            Format("UPDATE pdv_cupom_fiscal SET chave_acesso_fk = '352603112223330001816500700000%04d1000000010' "
                   "WHERE num_cupom = %d",
                   c.num, c.num));
        const pdv::Status s = eventos_.CancelarNFCe(cupom_, c.num, 2007, 99);
        EXPECT_EQ(s.code(), c.codigo) << c.num;
        EXPECT_EQ(s.text(), c.texto) << c.num;
    }
    const pdv::Status semChave = eventos_.CancelarNFCe(cupom_, 99, 2007, 99);
    EXPECT_EQ(semChave.code(), Outcome::DataError);
    EXPECT_EQ(semChave.text(), "Cupom 99 não localizado");
    EXPECT_EQ(Requisicoes(), 0);
    EXPECT_EQ(Eventos(), 0);
}

// The protocol query fails in each way SEFAZ can fail: the cancellation is
// not sent, the sale stays issued, and the operator is told why (never an
// empty text).
TEST_F(Cancelamento, FailedProtocolQuerySaysWhy) {
    Venda(4);
    const std::string chave = Autoriza(4);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    const struct {
        sim::SefazFalha falha;
        const char* motivo;
    } casos[] = {
        {sim::SefazFalha::CortarConexao,
         "Cancelamento não enviado: Consulta do protocolo na SEFAZ falhou: Conexão interrompida durante a "
         "comunicação com o servidor. Confira a conexão de rede (internet) e tente de novo"},
        {sim::SefazFalha::Http500,
         "Cancelamento não enviado: Consulta do protocolo na SEFAZ falhou: Erro Interno: 0 - Erro HTTP: 500"},
        {sim::SefazFalha::XmlMalformado,
         "Cancelamento não enviado: Consulta do protocolo na SEFAZ falhou: Erro ao obter resposta do webservice."},
    };
    for (const auto& c : casos) {
        sim_->SetFalha(c.falha);
        const pdv::Status s = eventos_.CancelarNFCe(cupom_, 4, 2007, 99);
        EXPECT_FALSE(s.ok()) << c.motivo;
        EXPECT_EQ(s.text().rfind(c.motivo, 0), 0u) << s.text();
        EXPECT_EQ(s.text().find('\n'), std::string::npos) << s.text();  // one line for the message label
        EXPECT_EQ(StatusCupom(4), "V");
    }
    sim_->SetFalha(sim::SefazFalha::Nenhuma);
    EXPECT_EQ(Eventos(), 0);
}

// SEFAZ registered the cancellation but the row could not be stored: the
// caller hears it, and the log and the event's file keep what SEFAZ said.
TEST_F(Cancelamento, EventRowNotStoredIsReported) {
    Venda(3);
    const std::string chave = Autoriza(3);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    Exec("DROP TABLE pdv_cupom_evento");
    testing::LogCapture log;
    const pdv::Status s = eventos_.CancelarNFCe(cupom_, 3, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Failure);
    // One line: what is not stored and why, without the routine's name.
    EXPECT_EQ(s.text(),
              "Cancelamento registrado na SEFAZ, mas não gravado na estação: Falha no banco de dados local: tabela ou "
              "coluna ausente ou comando inválido; chame o suporte");
    EXPECT_EQ(StatusCupom(3), "X");
    EXPECT_NE(log.Text().find("Evento registrado: chave_acesso_fk=" + chave +
                              " num_protocolo=" + std::to_string(cupom_.protocolo_evento) + " tp_evento_fk=110111"),
              std::string::npos)
        << log.Text();
    ASSERT_FALSE(caixaLog_.empty());
    EXPECT_NE(caixaLog_[0].find("GravaEvento() = "), std::string::npos);
    const auto arquivos = Arquivos(chave.substr(0, 20));
    bool procEvento = false;
    for (const std::string& a : arquivos)
        procEvento |= a.find("-procEventoNFe.xml") != std::string::npos;
    EXPECT_TRUE(procEvento);
}

class Inutilizacao : public Cancelamento {
protected:
    std::string ChaveEsperada(int num) {
        return "35" + DateTime::Now().Format("yymm") + kCNPJ + "65007" + Format("%.9d", num) + "0000000000";
    }
};

// 102 and 563 (voided already) store the same row under the voiding key.
TEST_F(Inutilizacao, VoidedAndVoidedAgainStoreTheRowUnderTheVoidingKey) {
    Venda(21, 1, "X");
    ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, 21).ok());
    const std::string chave = eventos_.ChaveInutilizacao(21, estacao_.dataMovimento);
    EXPECT_EQ(chave, ChaveEsperada(21));
    const pdv::Status s = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    ASSERT_TRUE(s.ok()) << s << logComp_;
    EXPECT_EQ(cupom_.tipo_evento, "Inutilizacao");
    const std::int64_t protocolo = cupom_.protocolo_evento;
    EXPECT_EQ(std::to_string(protocolo).size(), 15u);
    EXPECT_EQ(Evento(chave), "110111|102|2007|2|99|5|1|35|15|0");
    EXPECT_EQ(Arquivos("-procInutNFe.xml").size(), 1u);

    const std::vector<std::string> arquivos = Arquivos("-procInutNFe.xml");
    ASSERT_EQ(arquivos.size(), 1u);
    const std::string primeiro = LerArquivo(arquivos[0]);
    EXPECT_NE(primeiro.find("<cStat>102</cStat>"), std::string::npos);

    // Run again (563): the first answer's row and file stay as they were.
    cupom_.protocolo_evento = 0;
    const pdv::Status outra = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    ASSERT_TRUE(outra.ok()) << outra << logComp_;
    EXPECT_EQ(cupom_.protocolo_evento, protocolo);  // the first voiding's
    EXPECT_EQ(Evento(chave), "110111|102|2007|2|99|5|1|35|15|0");
    EXPECT_EQ(Eventos(), 1);
    EXPECT_EQ(Arquivos("-procInutNFe.xml").size(), 1u);
    EXPECT_EQ(LerArquivo(arquivos[0]), primeiro);

    // The row lost here: the 563 answer stores it, the file still kept.
    Exec("DELETE FROM pdv_cupom_evento");
    const pdv::Status terceira = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    ASSERT_TRUE(terceira.ok()) << terceira << logComp_;
    EXPECT_EQ(Eventos(), 1);
    EXPECT_EQ(LerArquivo(arquivos[0]), primeiro);
}

// SEFAZ out of reach: reported off line with the reason, never as a
// refusal, and nothing stored.
TEST_F(Inutilizacao, UnreachableSefazIsReportedOffLineWithItsReason) {
    Venda(27, 1, "X");
    ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, 27).ok());
    sim_->Stop();
    const pdv::Status s = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Offline) << s;
    const std::string inicio = "Inutilização sem resposta da SEFAZ: ";
    EXPECT_EQ(s.text().substr(0, inicio.size()), inicio);
    EXPECT_GT(s.text().size(), inicio.size() + 5) << s;
    EXPECT_EQ(Eventos(), 0);
    EXPECT_TRUE(Arquivos("-procInutNFe.xml").empty());
}

TEST_F(Inutilizacao, UsedNumberIsReportedAndStoresNothing) {
    Venda(22);
    ASSERT_EQ(Autoriza(22).size(), 44u) << logComp_;
    ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, 22).ok());
    cupom_.protocolo_evento = 5;
    const pdv::Status s = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Refused);
    EXPECT_EQ(s.text(), "[241] Rejeicao: Um numero da faixa ja foi utilizado");
    EXPECT_EQ(cupom_.protocolo_evento, 0);
    EXPECT_EQ(Eventos(), 0);
}

TEST_F(Inutilizacao, RefusedInContingencyAndForCardOrPix) {
    Venda(23, 1, "X");
    Venda(24, 17, "X");
    Venda(25, 3, "X");
    contingencia_ = true;
    ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, 23).ok());
    const pdv::Status contingencia = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    EXPECT_EQ(contingencia.code(), Outcome::Offline);
    EXPECT_EQ(contingencia.text(), "Em modo contingência");
    contingencia_ = false;
    for (const auto& [num, rotulo] : std::vector<std::pair<int, std::string>>{{24, "PIX"}, {25, "CARTAO CREDITO"}}) {
        ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, num).ok());
        const pdv::Status s = eventos_.InutilizarNFCe(cupom_, 2007, 99);
        EXPECT_EQ(s.code(), Outcome::Refused);
        EXPECT_EQ(s.text(), "ERRO: Cupom com pagamento em \"" + rotulo + "\" não pode ser inutilizado");
    }
    EXPECT_EQ(Requisicoes(), 0);
    EXPECT_EQ(Eventos(), 0);
}

TEST_F(Inutilizacao, RowNotStoredIsReported) {
    Venda(26, 1, "X");
    ASSERT_TRUE(cupom_.CarregaCupom(dm_.Comandos, 26).ok());
    Exec("DROP TABLE pdv_cupom_evento");
    testing::LogCapture log;
    const pdv::Status s = eventos_.InutilizarNFCe(cupom_, 2007, 99);
    EXPECT_EQ(s.code(), Outcome::Failure);
    EXPECT_EQ(s.text(),
              "Inutilização registrada na SEFAZ, mas não gravada na estação: Falha no banco de dados local: tabela ou "
              "coluna ausente ou comando inválido; chame o suporte");
    EXPECT_NE(log.Text().find("Inutilização registrada: chave_acesso_fk=" + ChaveEsperada(26)), std::string::npos)
        << log.Text();
    EXPECT_EQ(Arquivos("-procInutNFe.xml").size(), 1u);
}

// The key of a voiding: UF, year and month of the business date, the CNPJ
// as text (letters of an alphanumeric CNPJ kept), model, station, number.
TEST_F(Inutilizacao, VoidingKeyIsBuiltFromTheCnpjText) {
    struct Caso {
        std::string cnpjTexto;
        std::int64_t cnpjNumero;
        std::string esperada;
    };
    const std::vector<Caso> casos = {
        {"11222333000181", 0, "35260311222333000181650020000015000000000000"},
        {"12.ABC.345/01DE-35", 0,
         "3526031"
         "2ABC34501DE35650020000015000000000000"},
        {"1222333000181", 0, "35260301222333000181650020000015000000000000"},
        {"", 1222333000181, "35260301222333000181650020000015000000000000"},
    };
    estacao_.numPdv = 2;
    for (const Caso& c : casos) {
        emitente_.pessoa.cnpj_alfanum = c.cnpjTexto;
        emitente_.pessoa.cpf_cnpj = c.cnpjNumero;
        const std::string chave = eventos_.ChaveInutilizacao(1500, *DateTime::Encode(2026, 3, 31, 23, 59));
        EXPECT_EQ(chave, c.esperada) << c.cnpjTexto;
        EXPECT_EQ(chave.size(), 44u);
    }
}

TEST_F(Inutilizacao, ShortReasonIsCompletedWithTypeAndCode) {
    EXPECT_EQ(eventos_.Justificativa(2007), "Cliente desistiu da compra");
    EXPECT_EQ(eventos_.Justificativa(2008), "Desistiu. (Tipo = 2, Codigo = 8)");
    EXPECT_EQ(eventos_.Justificativa(1001), "(Tipo = 1, Codigo = 1)");
}

class Reimpressao : public Cancelamento {
protected:
    void SetUp() override {
        Cancelamento::SetUp();
        fontes_.VerificaImpressora = [this] { return impressora_; };
        fontes_.GeraPDF = [this](const std::string& id) { pdfs_.push_back(id); };
    }
    pdv::Status impressora_;
    std::vector<std::string> pdfs_;
};

// 0, 1 and 2 stored files of the number; with two, the sale's own key
// picks its document when only one of them holds it.
TEST_F(Reimpressao, FindsTheDocumentByNumberAndPrintsItAgain) {
    Venda(31);
    const std::string chave = Autoriza(31);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    const std::vector<std::string> salvos = Arquivos(chave);
    ASSERT_EQ(salvos.size(), 1u);

    pdv::Status s = eventos_.ReimprimirCupom(31);
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_EQ(danfe_.danfe, std::vector<int>{31});

    const pdv::Status nenhum = eventos_.ReimprimirCupom(32);
    EXPECT_EQ(nenhum.code(), Outcome::DataError);
    EXPECT_EQ(nenhum.text(), "Encontrados 0 arquivos XML com número 32");

    // The same number issued again under another key (in contingency): the
    // number finds two files, the sale's key one. Files the component
    // stores reach the index as they are written.
    const std::string outraChave = chave.substr(0, 34) + "9" + chave.substr(35);
    const std::string pasta = comp_.pasta.Path() + "XML/" + kCNPJ + "/" + DateTime::Now().Format("yyyymm") + "/00/";
    const std::string xml = ReadFileText(salvos[0]).value_or("");
    ASSERT_TRUE(comp_.nfe.GravarArquivoXML(pasta + outraChave + "-nfe.xml", xml));
    s = eventos_.ReimprimirCupom(31);
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_EQ(danfe_.danfe, (std::vector<int>{31, 31}));

    // Two files of the same key (kept in two day folders): refused.
    ASSERT_TRUE(comp_.nfe.GravarArquivoXML(pasta + chave + "-nfe.xml", xml));
    s = eventos_.ReimprimirCupom(31);
    EXPECT_EQ(s.code(), Outcome::DataError);
    EXPECT_EQ(s.text(), "Encontrados 2 arquivos XML com número 31");
    EXPECT_EQ(danfe_.danfe.size(), 2u);
}

TEST_F(Reimpressao, PdfPortWritesThePdfAndAPrinterThatCannotPrintStopsIt) {
    Venda(33);
    const std::string chave = Autoriza(33);
    ASSERT_EQ(chave.size(), 44u) << logComp_;
    estacao_.impressora = "PDF";
    pdv::Status s = eventos_.ReimprimirCupom(33);
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_EQ(danfe_.pdf, std::vector<int>{33});
    EXPECT_EQ(pdfs_, std::vector<std::string>{"NFe" + chave});
    EXPECT_TRUE(danfe_.danfe.empty());

    estacao_.impressora = "TCP:127.0.0.1:9100";
    impressora_ = pdv::Status::Refused("Impressora sem papel");
    s = eventos_.ReimprimirCupom(33);
    EXPECT_EQ(s, impressora_);
    EXPECT_TRUE(danfe_.danfe.empty());
}

// Two events objects on one component, each with its own index of the
// stored documents: the second made takes nothing from the first, and the
// first's end takes nothing from the second; each index hears every file
// stored while its object lives (a look-up then reads no folder).
TEST_F(Reimpressao, EachEventsObjectsIndexHearsTheStoredFilesWhateverTheOthersDo) {
    const std::string raiz = comp_.nfe.Configuracoes().Arquivos().PathNFe;
    const std::string pasta = raiz + kCNPJ + "/" + DateTime::Now().Format("yyyymm") + "/01/";
    const auto Grava = [&](int numero) {
        const std::string chave = "35" + DateTime::Now().Format("yymm") + kCNPJ + Format("65007%.9d1%.8d1", numero, 0);
        EXPECT_TRUE(comp_.nfe.GravarArquivoXML(pasta + chave + "-nfe.xml", "<nfeProc/>"));
    };
    // Read by an index of its own over the same file: found without a walk.
    const auto Registrado = [&](const std::string& arquivoIndice, int numero) {
        TIndiceXML indice(raiz, arquivoIndice);
        const bool achado = indice.LocalizaRegistrados("*-nfe.xml", numero).size() == 1;
        return achado && indice.PastasLidas() == 0;
    };
    TFontesEventosNFCe fontesPrimeiro = fontes_, fontesSegundo = fontes_;
    fontesPrimeiro.arquivoIndiceXML = comp_.pasta.Path() + "indice1.db3";
    fontesSegundo.arquivoIndiceXML = comp_.pasta.Path() + "indice2.db3";
    auto primeiro = std::make_unique<TEventosNFCe>(comp_.nfe, fontesPrimeiro);
    auto segundo = std::make_unique<TEventosNFCe>(comp_.nfe, fontesSegundo);
    Grava(41);
    EXPECT_TRUE(Registrado(fontesPrimeiro.arquivoIndiceXML, 41)) << "the first keeps its hook";
    EXPECT_TRUE(Registrado(fontesSegundo.arquivoIndiceXML, 41));
    primeiro.reset();
    Grava(42);
    EXPECT_TRUE(Registrado(fontesSegundo.arquivoIndiceXML, 42)) << "the first's end leaves the second's";
    // Both ended: a file stored after them calls neither.
    segundo.reset();
    Grava(43);
}

}  // namespace
}  // namespace pdv::testes
