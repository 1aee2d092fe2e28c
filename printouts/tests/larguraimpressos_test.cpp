// Every print-out of the receipt printer, on every printer family the
// virtual printer speaks and at 48, 42 and 32 columns, read back from the
// paper: no line runs past the print area and no word of the texts that
// went into it is broken across two lines where it would fit on one. Long
// store and product names, a TEF receipt of 40 columns and a title wider
// than half the paper are there to be broken.

#include "printouts/canhotoscaixa.h"
#include "printouts/comprovantes.h"
#include "printouts/tests/comprovantesteste.h"
#include "printouts/tests/danfceteste.h"
#include "printouts/tests/largurapapel.h"
#include "fiscal/nfe/nfew.h"
#include "platform/fileutils.h"
#include "platform/process.h"
#include "records/retag_pedido.h"
#include "simulators/escpos/tests/escposteste.h"
#include "store/tsqlcupom.h"
#include "store/tsqlrecarga.h"
#include "store/tsqlretirada.h"
#include "testsupport/palavraspartidas.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

namespace pdv::teste {
namespace {

using testes::Documento;
using testes::DocumentoTeste;

// Ties the model the program prints for to the model the virtual printer acts as. The two must
// speak the same command set, or the paper would show commands read as text and the width checks
// would mean nothing.
struct Familia {
    TVIRiPosPrinterModelo modelo;
    pdvsim::EscPosModel simulador;
    const char* nome;
};

// Both suites at the end of the file run over this table, so a new row is tested at every width
// and with the long receipt. The name goes into test names and artifact paths: it must be unique
// and hold only letters, digits or underscores.
const Familia kFamilias[] = {
    {TVIRiPosPrinterModelo::ppEscPosEpson, pdvsim::EscPosModel::epson, "epson"},
    {TVIRiPosPrinterModelo::ppEscBematech, pdvsim::EscPosModel::bematech, "bematech"},
    {TVIRiPosPrinterModelo::ppEscVox, pdvsim::EscPosModel::elgin, "elgin"},
    {TVIRiPosPrinterModelo::ppEscDaruma, pdvsim::EscPosModel::daruma, "daruma"},
    {TVIRiPosPrinterModelo::ppEscDiebold, pdvsim::EscPosModel::diebold, "diebold"},
    {TVIRiPosPrinterModelo::ppCustomPos, pdvsim::EscPosModel::custom, "custom"},
    {TVIRiPosPrinterModelo::ppEscPosStar, pdvsim::EscPosModel::star, "star"},
    {TVIRiPosPrinterModelo::ppEscZJiang, pdvsim::EscPosModel::zjiang, "zjiang"},
    {TVIRiPosPrinterModelo::ppEscGPrinter, pdvsim::EscPosModel::gprinter, "gprinter"},
    {TVIRiPosPrinterModelo::ppEscDatecs, pdvsim::EscPosModel::datecs, "datecs"},
    {TVIRiPosPrinterModelo::ppEscSunmi, pdvsim::EscPosModel::sunmi, "sunmi"},
};

// 50 characters, so it has to wrap even on the widest paper, 48 columns.
const char kLoja[] = "Supermercado Belvarin Filial Centro Norte Paulista";

// A TEF library's receipt: lines of 40 columns, as the library lays them out.
const char kTef[] =
    "         REDE - COMPROVANTE DE VENDA    \n"
    "VISA CREDITO A VISTA      VALOR APROVADO\n"
    "ESTABELECIMENTO SUPERMERCADO BELVARIN   \n"
    "AUTORIZACAO 123456   NSU 000042 TERMINAL\n"
    "TRANSACAO AUTORIZADA MEDIANTE USO SENHA \n";

// One print-out: the bytes sent, the texts that went into it and those of
// them whose every word prints whole (the items' names).
struct SaidaImpressa {
    std::string bytes;
    std::vector<std::string> fontes;
    // Empty by default: only Danfce() fills it, and the other print-outs leave it out of their
    // braces.
    std::vector<std::string> inteiras = {};
};

// Holds two printers, the station's for receipts and stubs and the DANFC-e's own, both set to the
// family and width of the test's parameter. The helpers print through one of them and return a
// SaidaImpressa, which the tests then feed to the virtual printer.
class LarguraImpressos : public EstacaoTeste, public ::testing::WithParamInterface<std::tuple<Familia, int>> {
protected:
    void SetUp() override {
        EstacaoTeste::SetUp();
        const auto& [familia, colunas] = GetParam();
        // Set on both printers, here and below: a print-out sent through one left at its defaults
        // would be laid out for another width or family than the one it is read back with.
        impressora.SetModelo(familia.modelo);
        impressora.ColunasFonteNormal = colunas;
        emitente.nome_reduzido = kLoja;
        danfce.impressora.SetModelo(familia.modelo);
        danfce.impressora.ColunasFonteNormal = colunas;
        danfce.impressora.SetPorta("FILE:" + pasta + "danfce.prn");
        // Built only now, after the base SetUp has run and the printer and store name are set.
        comprovantes = std::make_unique<TComprovantes>(ambiente);
        canhotos = std::make_unique<TCanhotosCaixa>(ambiente);
        // The reason is 65 characters long, so the cancellation stub has to wrap it at every
        // width.
        canhotos->Cancelamento = CancelamentoTeste("Cliente desistiu da compra depois de conferir os valores no visor");
    }

    // The DANFC-e print-out's bytes; its file starts anew.
    std::string ImpressoDanfce() {
        // Closes the port first, so that the file holds all the bytes before it is read.
        danfce.impressora.Desativar();
        const std::string arquivo = pasta + "danfce.prn";
        // A missing file reads as no bytes at all, which the width test turns into a failure.
        std::string bytes = ReadFileText(arquivo).value_or("");
        // Without this the next print-out could be read together with this one. Removing a file
        // that is not there is no error.
        std::filesystem::remove(arquivo);
        return bytes;
    }

    // The texts as they stand before wrapping, for the search for broken words to compare with.
    // The list covers more than any one receipt shows: an authorised sale gets the homologation
    // and contingency wordings too. A text here is therefore one that may be on the paper, not one
    // that must be. The semicolons of the additional information become spaces, so that
    // "sempre;Trocas" counts as two words and not one.
    std::vector<std::string> FontesDocumento(const TNFe& nfe) {
        std::vector<std::string> f = {danfce.nfe.ObterURLConsultaNFCe(nfe.ide.cUF, nfe.ide.tpAmb, nfe.infNFe.Versao),
                                      nfe.emit.xNome,
                                      nfe.emit.xFant,
                                      nfe.dest.xNome,
                                      ReplaceAll(nfe.infAdic.infCpl, ";", " "),
                                      ReplaceAll(nfe.infAdic.infAdFisco, ";", " "),
                                      nfe.procNFe.xMsg,
                                      "Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica",
                                      "Consulte pela Chave de Acesso em",
                                      "Tributos Incidentes Lei Federal 12.741/12 Federal Estadual Municipal",
                                      "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                                      "EMITIDA EM CONTINGÊNCIA Pendente de autorização",
                                      "Belvarin PDV www.belvarin.com.br"};
        for (int i = 0; i < nfe.det.Count(); ++i)
            f.push_back(nfe.det[i].prod.xProd);
        return f;
    }

    // A sale's document with names long enough to be broken.
    static TNFe DocumentoLongo(DocumentoTeste d) {
        // The document must have at least one item, as the first one's name is replaced. The new
        // names run to 72 characters for the issuer and 81 for the product, past every width
        // tested; the other items keep their names.
        TNFe nfe = Documento(d);
        nfe.emit.xNome = "SUPERMERCADO BELVARIN COMERCIO DE ALIMENTOS E UTILIDADES DOMESTICAS LTDA";
        nfe.det[0].prod.xProd = "SABAO EM PO CONCENTRADO PERFUMADO LAVANDERIA PROFISSIONAL EMBALAGEM ECONOMICA 5KG";
        nfe.infAdic.infCpl =
            "Obrigado pela preferencia, volte sempre;Trocas somente com a apresentacao deste "
            "cupom em ate sete dias corridos";
        return nfe;
    }

    SaidaImpressa Danfce(DocumentoTeste d, bool umaLinha) {
        const TNFe nfe = DocumentoLongo(d);
        // Set on every call, since the same danfce object serves all the print-outs of a test and
        // would keep the layout of the one before.
        danfce.danfce.SetImprimeEmUmaLinha(umaLinha);
        danfce.danfce.ImprimirDANFE(&nfe);
        // The names are taken through XProdDoXml rather than straight from xProd as in
        // FontesDocumento. They become the list of words that must print whole, a stricter demand
        // than not being broken.
        std::vector<std::string> nomes;
        for (int i = 0; i < nfe.det.Count(); ++i)
            nomes.emplace_back(XProdDoXml(nfe, nfe.det[i].prod));
        return {ImpressoDanfce(), FontesDocumento(nfe), nomes};
    }

    // The event or voiding receipt of the long document.
    SaidaImpressa Evento(void (TVIRiNFeDANFeESCPOS::*imprime)(const TNFe*), const std::string& textos) {
        // Shared by the two receipts through a pointer to the method that prints. The caller must
        // have called DefinirCancelamento or DefinirInutilizacao first, as only the document is
        // passed here. The extra texts are those the receipt has beyond the document's own.
        const TNFe nfe = DocumentoLongo(DocumentoTeste::autorizado);
        (danfce.danfce.*imprime)(&nfe);
        std::vector<std::string> f = FontesDocumento(nfe);
        f.push_back(textos);
        return {ImpressoDanfce(), f};
    }

    // One list for all the till's print-outs, though not each shows the card text or the reason
    // for cancelling. Maria Souza is the operator and João Lima the supervisor, number 9.
    std::vector<std::string> FontesCaixa() const {
        return {kLoja, "Maria Souza", "João Lima", kTef, canhotos->Cancelamento.Justificativa};
    }

    std::string Imprime(const std::string& tipo, TSQLRetirada* r = nullptr, const TSQLRecarga* c = nullptr,
                        bool estab = false) {
        // On a failure the label carries the message, so it goes into the report. The check does
        // not stop the test: the bytes are returned whatever the outcome.
        std::string rotulo;
        EXPECT_TRUE(canhotos->ImprimeCanhoto(tipo, rotulo, r, c, estab).ok()) << tipo << ": " << rotulo;
        return Impresso();
    }

    // Has a printer of its own, apart from the station's, so its bytes are collected by
    // ImpressoDanfce() and not by Impresso().
    testes::ImpressaoTeste danfce;
    std::unique_ptr<TComprovantes> comprovantes;
    std::unique_ptr<TCanhotosCaixa> canhotos;
};

TEST_P(LarguraImpressos, NoLineRunsPastThePaperAndNoWordIsBroken) {
    const auto& [familia, colunas] = GetParam();
    // Each entry prints only when the loop below calls it. All run in table order on one fixture,
    // so what an entry sets stays for those after it, such as the receipt model and login the
    // "coleta" entry leaves behind.
    const std::vector<std::pair<std::string, std::function<SaidaImpressa()>>> tipos = {
        {"danfce_uma_linha", [&] { return Danfce(DocumentoTeste::autorizado, true); }},
        {"danfce_duas_linhas", [&] { return Danfce(DocumentoTeste::autorizado, false); }},
        {"danfce_offline", [&] { return Danfce(DocumentoTeste::offline, false); }},
        {"danfce_homologacao", [&] { return Danfce(DocumentoTeste::homologacao, true); }},
        {"cancelamento_nfce",
         [&] {
             danfce.DefinirCancelamento();
             return Evento(&TVIRiNFeDANFeESCPOS::ImprimirEVENTO,
                           "Cliente desistiu da compra Evento registrado e vinculado a NF-e");
         }},
        {"inutilizacao",
         [&] {
             danfce.DefinirInutilizacao();
             return Evento(&TVIRiNFeDANFeESCPOS::ImprimirINUTILIZACAO,
                           "INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E Não possui valor fiscal, simples representação do "
                           "fato indicado abaixo. CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA "
                           "Numeracao pulada por falha no sistema");
         }},
        {"cartao",
         [&] {
             // The order passed is empty, so the card text is the only thing that gives this
             // print-out a reason to exist. Its 40 columns fit at 48 and 42 but must be laid out
             // anew at 32.
             TSQLCupom cupom;
             cupom.pagtos.Add().comprov_estab = kTef;
             EXPECT_TRUE(comprovantes->ImprimeVinculados(cupom, TRetagDadosPedido{}, "").ok());
             return SaidaImpressa{Impresso(), FontesCaixa()};
         }},
        {"coleta",
         [&] {
             // The model is found by its name: login.comprovante below must match m.nome. Its
             // fields are filled from the order, and the sale has no payment, so no card text
             // comes in.
             TRetagComprovante& m = modelos.comprovantes.Add();
             m.nome = "COLETA";
             m.texto =
                 "Retire seus volumes no balcao de entregas apresentando este comprovante\n"
                 "Pedido <n>{{numero_pedido}}</n> com {{quant_volumes}} volumes de origem {{origem}} "
                 "identificado como {{identificador}}";
             m.campos = "numero_pedido,quant_volumes,origem,identificador";
             login.comprovante = "COLETA";
             TRetagDadosPedido pedido;
             pedido.numero_pedido = 77;
             pedido.quant_volumes = 3;
             pedido.origem = "APLICATIVO DE ENTREGAS";
             // 32 characters without a space, exactly one line of the narrowest paper. The angle
             // brackets make part of it look like a markup tag, though it is plain data.
             pedido.identificador = "PEDIDO-ONLINE-<Marketplace>-2024";
             EXPECT_TRUE(comprovantes->ImprimeVinculados(TSQLCupom{}, pedido, "").ok());
             // The model's text still has its placeholders here, so the origin, which replaces one
             // of them, is listed by itself.
             return SaidaImpressa{Impresso(), {m.texto, pedido.origem, "COMPROVANTE DE COLETA"}};
         }},
        {"avulso",
         [&] {
             // The title has 34 characters: too long for 32 columns even at normal width, and more
             // than half of 48. It is passed in mixed case but listed among the sources in
             // capitals, the form looked for on the paper.
             EXPECT_TRUE(comprovantes
                             ->ImprimeCanhotoAvulso("Comprovante de troca de mercadoria",
                                                    "Troca autorizada pelo gerente da loja conforme politica "
                                                    "de trocas vigente",
                                                    true)
                             .ok());
             return SaidaImpressa{Impresso(),
                                  {"COMPROVANTE DE TROCA DE MERCADORIA", kLoja, "Maria Souza",
                                   "Troca autorizada pelo gerente da loja conforme politica de trocas vigente"}};
         }},
        {"abertura",
         [&] {
             return SaidaImpressa{Imprime("Abertura"), FontesCaixa()};
         }},
        {"leitura_x",
         [&] {
             // A draft withdrawal: only the opening it belongs to is filled in, with no time,
             // supervisor or amount.
             TSQLRetirada rascunho;
             rascunho.id_abertura_fk = kAbertura;
             return SaidaImpressa{Imprime("Leitura X", &rascunho), FontesCaixa()};
         }},
        {"retirada",
         [&] {
             TSQLRetirada r;
             r.id_abertura_fk = kAbertura;
             // The digits are year, month, day, hour, minute and second: 5 March 2024, 12:00:00.
             r.data_hora = 20240305120000;
             r.id_supervisor = 9;
             r.sangria_dinheiro = Money::FromInt(40);
             return SaidaImpressa{Imprime("Retirada", &r), FontesCaixa()};
         }},
        {"fechamento",
         [&] {
             TSQLRetirada r = RetiradaFinal();
             // Both stubs come from the same final withdrawal and are judged as one stretch of
             // paper.
             const std::string bytes = Imprime("Retirada", &r) + Imprime("Fechamento", &r);
             return SaidaImpressa{bytes, FontesCaixa()};
         }},
        {"cancelamento",
         [&] {
             return SaidaImpressa{Imprime("Cancelamento"), FontesCaixa()};
         }},
        {"recarga",
         [&] {
             TSQLRecarga recarga;
             recarga.lazarus_date = *DateTime::Encode(2024, 3, 5);
             recarga.id_recarga = 7143520;
             recarga.id_usuario_fk = 7;
             recarga.numero_telefone = 11987654321;
             recarga.nome_operadora = "Operadora Nacional de Telefonia Movel";
             recarga.valor_recarga = Money::FromInt(20);
             recarga.mod_sitef = "0200";
             // The same text in both fields, so the customer's copy and the store's, printed in
             // turn below, are each put to the test with lines of 40 columns.
             recarga.comprov_cliente = kTef;
             recarga.comprov_estab = kTef;
             const std::string bytes = Imprime("RECARGA CELULAR", nullptr, &recarga, false) +
                                       Imprime("RECARGA CELULAR", nullptr, &recarga, true);
             std::vector<std::string> f = FontesCaixa();
             f.push_back(recarga.nome_operadora);
             return SaidaImpressa{bytes, f};
         }},
    };
    for (const auto& [nome, imprime] : tipos) {
        SCOPED_TRACE(nome);
        const SaidaImpressa impresso = imprime();
        // Blank paper has no long line and no broken word, so an empty print-out would pass every
        // check below.
        ASSERT_FALSE(impresso.bytes.empty());
        const std::string artefato =
            "larguras/" + std::string(familia.nome) + "_" + std::to_string(colunas) + "_" + nome + ".png";
        // The bytes are read back by the simulator of the same family and at the same width they
        // were laid out for. The artifact's name joins family, width and print-out, as in
        // epson_48_coleta.png, so no image overwrites another.
        const NoPapel papel = ImprimeNoPapel(impresso.bytes, colunas, familia.simulador, artefato);
        std::string texto;
        // The whole paper as text, only to be shown when a check fails.
        for (const std::string& l : papel.linhas)
            texto += l + "\n";
        EXPECT_EQ(papel.transbordos, 0) << "lines past " << colunas << " columns\n" << texto;
        // The width is passed along because a word longer than the line has to be broken; only one
        // that would have fitted counts.
        const std::vector<std::string> partidas =
            pdv::testing::PalavrasPartidas(papel.linhas, impresso.fontes, colunas);
        EXPECT_TRUE(partidas.empty()) << Join(partidas, "\n") << "\n" << texto;
        // Looks for item names cut short, which the check above could miss: a name that loses its
        // end is not split over two lines. Only the DANFC-e gives names here, so for the others
        // the list is empty.
        const std::vector<std::string> cortadas =
            pdv::testing::PalavrasCortadas(papel.linhas, impresso.inteiras, colunas);
        EXPECT_TRUE(cortadas.empty()) << Join(cortadas, "\n") << "\n" << texto;
        if (nome == "inutilizacao") {
            // The title under the store's header, as on the other receipts,
            // its letters as written.
            std::size_t titulo = 0;
            // The title must begin its line: find gives 0 only then, and a line with the word
            // further along is passed over.
            while (titulo < papel.linhas.size() && papel.linhas[titulo].find("INUTILIZAÇÃO") != 0)
                ++titulo;
            // Has to stop the test here, as titulo marks the end of the range searched next. That
            // range leaves the title's own line out, so the CNPJ must stand above it.
            ASSERT_LT(titulo, papel.linhas.size()) << texto;
            EXPECT_TRUE(std::any_of(papel.linhas.begin(), papel.linhas.begin() + static_cast<std::ptrdiff_t>(titulo),
                                    [](const std::string& l) { return l.find("CNPJ") != std::string::npos; }))
                << texto;
        }
    }
}

// The letters a receipt may show: ASCII and those of Portuguese.
bool LetraDoRecibo(const std::string& linha, std::string* fora) {
    // In UTF-8, like the lines themselves, so that a letter of several bytes can be looked up as a
    // piece of this text.
    static const std::string kAcentuadas = "áéíóúâêôãõçàÁÉÍÓÚÂÊÔÃÕÇÀºª";
    for (std::size_t i = 0; i < linha.size();) {
        const auto c = static_cast<unsigned char>(linha[i]);
        // Printable ASCII passes at once. Control codes and DEL fall through to the list, where
        // they are not found, so a command byte printed as text is reported.
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        // Gathers the whole UTF-8 letter, whose further bytes have 10 as their top bits. For ã,
        // bytes C3 A3, A3 & C0 gives 80, so n becomes 2 and both bytes are looked up together.
        std::size_t n = 1;
        while (i + n < linha.size() && (static_cast<unsigned char>(linha[i + n]) & 0xC0) == 0x80)
            ++n;
        const std::string letra = linha.substr(i, n);
        if (kAcentuadas.find(letra) == std::string::npos) {
            *fora = letra;
            // Stops at the first letter found outside the list. The caller's string is written
            // only in this case.
            return false;
        }
        i += n;
    }
    return true;
}

// Every code page setting on every family: the model's table command goes
// before the texts, so that the paper shows each letter as written (or,
// with a page the model has no table for, without its accent as with no
// page at all), never a byte read as another letter.
TEST_P(LarguraImpressos, EveryCodePagePrintsTheLettersAsWritten) {
    const auto& [familia, colunas] = GetParam();
    using P = TVIRiPosPaginaCodigo;
    // Prints one of the two receipts with the given code page and returns the paper's lines. The
    // page is set on every call because the printer keeps it, and its number goes into the
    // artifact's name.
    const auto papel = [&](P pagina, bool inutilizacao) {
        danfce.impressora.PaginaDeCodigo = pagina;
        SaidaImpressa s;
        if (inutilizacao) {
            danfce.DefinirInutilizacao();
            // No extra texts: this test uses only the bytes and never looks at the sources.
            s = Evento(&TVIRiNFeDANFeESCPOS::ImprimirINUTILIZACAO, "");
        } else {
            s = Danfce(DocumentoTeste::autorizado, true);
        }
        return ImprimeNoPapel(s.bytes, colunas, familia.simulador,
                              "paginas/" + std::string(familia.nome) + "_" + std::to_string(colunas) + "_" +
                                  std::to_string(TVIRiPosPrinter::NumeroPaginaDeCodigo(pagina)) +
                                  (inutilizacao ? "_inutilizacao" : "_danfce") + ".png")
            .linhas;
    };
    // The two receipts differ in the letters they try: the voiding one has capitals such as Ç and
    // Ã in its title, the DANFC-e a small ô.
    for (bool inutilizacao : {false, true}) {
        // The measure for all the pages that follow: the same receipt with no code page chosen.
        const std::vector<std::string> semAcentos = papel(P::pcNone, inutilizacao);
        for (P pagina : {P::pc437, P::pc850, P::pc852, P::pc860, P::pc1252, P::pcUTF8}) {
            const bool oferecida = danfce.impressora.Driver().OferecePaginaCodigo(pagina);
            SCOPED_TRACE(std::to_string(TVIRiPosPrinter::NumeroPaginaDeCodigo(pagina)) +
                         (oferecida ? " (offered)" : " (not offered)") + (inutilizacao ? " voiding" : " DANFC-e"));
            const std::vector<std::string> linhas = papel(pagina, inutilizacao);
            std::string texto;
            for (const std::string& l : linhas)
                texto += l + "\n";
            // A code page may change accents but not the layout. This must stop the test on a
            // difference, because the loop below uses one index for both lists.
            ASSERT_EQ(linhas.size(), semAcentos.size()) << texto;
            for (std::size_t i = 0; i < linhas.size(); ++i) {
                std::string fora;
                EXPECT_TRUE(LetraDoRecibo(linhas[i], &fora)) << "\"" << fora << "\" in: " << linhas[i];
                // Compared without accents on both sides, as the print-out with no page may lack
                // them. A byte read as another letter still shows up as a difference.
                EXPECT_EQ(TiraAcentos(linhas[i]), TiraAcentos(semAcentos[i]));
            }
            const char* acentuada = inutilizacao ? "NUMERAÇÃO" : "Eletrônica";
            // 437 and 852 have no Ã: that letter goes without its accent there.
            if (oferecida && !(inutilizacao && (pagina == P::pc437 || pagina == P::pc852))) {
                // The checks above would also pass if every accent had been dropped, so a page the
                // model offers must show a word with its accent in place.
                EXPECT_NE(texto.find(acentuada), std::string::npos) << texto;
            }
            if (!oferecida) {
                // A page the model lacks must change nothing at all: here the lines are compared
                // as they are, accents included.
                EXPECT_EQ(linhas, semAcentos);
            }
        }
    }
}

// A receipt of 990 items at 32 columns, more than 18 m of paper, on every
// family: the paper holds it whole, down to its last line, and its QR code
// reads back (zbarimg, from the page below the last item).
class ReciboLongo : public ::testing::TestWithParam<Familia> {};

TEST_P(ReciboLongo, A990ItemReceiptAt32ColumnsIsDrawnWhole) {
    const Familia& familia = GetParam();
    testes::ImpressaoTeste t;
    pdv::testing::TempFolder pasta{"recibo-longo"};
    t.impressora.SetModelo(familia.modelo);
    t.impressora.ColunasFonteNormal = 32;
    t.impressora.SetPorta("FILE:" + pasta.Path() + "danfce.prn");
    const TNFe nfe = testes::DocumentoDe990Itens();
    t.danfce.ImprimirDANFE(&nfe);
    // Closes the port, so that the end of the receipt is in the file before it is read below.
    t.impressora.Desativar();
    pdvsim::EscPosPrinter p;
    p.SetModel(familia.simulador);
    // 12 dots to a column: 32 columns make a print area of 384 dots.
    p.SetPrintWidth(32 * 12);
    p.Feed(ReadFileText(pasta.Path() + "danfce.prn").value_or(""));
    const pdvsim::EscPosPage& pagina = p.Page();
    // At 8 dots to the millimetre a metre is 8000 rows, so 18 m are 144000. A shorter page would
    // mean the receipt no longer puts the roll's length to the test.
    EXPECT_GT(pagina.height, 18 * 8000) << "the receipt was to take more than 18 m";
    EXPECT_EQ(p.RollEndRow(), 0);
    // Goes through all the lines without stopping, so it finds the last one with the text, or null
    // if there is none.
    const auto linha = [&](const std::string& trecho) -> const pdvsim::EscPosTextLine* {
        const pdvsim::EscPosTextLine* achada = nullptr;
        for (const pdvsim::EscPosTextLine& l : p.Lines())
            if (l.text.find(trecho) != std::string::npos)
                achada = &l;
        return achada;
    };
    const pdvsim::EscPosTextLine* ultimoItem = linha("P990");
    const pdvsim::EscPosTextLine* fim = linha("Belvarin PDV");
    ASSERT_NE(ultimoItem, nullptr);
    ASSERT_NE(fim, nullptr);
    EXPECT_GT(fim->y, ultimoItem->y);
    // A line can be listed as text without having been drawn, so dots are looked for in the 24
    // rows from its top, over the full width of the page.
    for (const pdvsim::EscPosTextLine* l : {ultimoItem, fim})
        EXPECT_GT(pdvsim::teste::DotsIn(pagina, 0, l->y, pagina.width, 24), 0) << "not on the paper: " << l->text;
    const std::string arquivo = pasta.Path() + "fim.png";
    // Only the page from the last item down goes into the image: the QR code is there, and zbarimg
    // is spared the metres of paper above.
    const std::string png = pdvsim::EscPosPrinter::Png(pagina, ultimoItem->y);
    pdv::testing::WriteArtifact("recibo_longo/" + std::string(familia.nome) + "_fim.png", png);
    ASSERT_TRUE(WriteFileAtomic(arquivo, png, 0600, false));
    // Every kind of code is switched off and then QR alone switched on, so that no other pattern
    // on the receipt is read as a bar code. Raw output leaves out the prefix naming the kind of
    // code.
    const ProcessResult z = RunProcess("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", arquivo}, 60000);
    // zbarimg ends each code it reads with a newline. Comparing the whole output also means that
    // exactly one code was found.
    EXPECT_EQ(z.output, nfe.infNFeSupl.qrCode + "\n");
}

INSTANTIATE_TEST_SUITE_P(Familias, ReciboLongo, ::testing::ValuesIn(kFamilias),
                         [](const ::testing::TestParamInfo<Familia>& i) { return std::string(i.param.nome); });

// 11 families by 3 widths make 33 combinations, and each runs both tests of the fixture.
INSTANTIATE_TEST_SUITE_P(Familias, LarguraImpressos,
                         ::testing::Combine(::testing::ValuesIn(kFamilias), ::testing::Values(48, 42, 32)),
                         [](const ::testing::TestParamInfo<std::tuple<Familia, int>>& i) {
                             // Gives names such as epson_48. The width has to be part of them, as
                             // test names within a suite must differ.
                             return std::string(std::get<0>(i.param).nome) + "_" + std::to_string(std::get<1>(i.param));
                         });

}  // namespace
}  // namespace pdv::teste
