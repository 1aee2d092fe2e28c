/*
 * Builds a whole issuing station for the tests: a SQLite sales database, document folders, the
 * configured fiscal component and a TEmissaoNFCe wired to a scripted screen and receipt printer. A
 * test adds a sale with NovaVenda, issues it with Emitir, then reads the outcome from the sale's
 * row through Linha and from the stored XML through the file methods. A bench made with semSefaz
 * has no simulator of its own, so ApontaSefaz must be called before its first issuing.
 */
#include "fiscal/issuing/tests/emissaoteste.h"

#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/sefazservico.h"
#include "testsupport/esquemavendas.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace pdv::testes {

std::string LerArquivo(const std::string& arquivo) {
    const auto t = ReadFileText(arquivo);
    return t ? *t : std::string();
}

// Keeps the whole question as text, each button on a line of its own in brackets, as "[Sim]". The
// hook runs before escolha is read, so it can still choose the answer to this very question.
int TelaEmissao::Pergunta(const std::string& titulo, const std::string& texto, const std::vector<std::string>& botoes) {
    ++perguntas;
    ultimaPergunta = titulo + "\n" + texto;
    for (const std::string& b : botoes)
        ultimaPergunta += "\n[" + b + "]";
    if (aoPerguntar)
        aoPerguntar(ultimaPergunta);
    return escolha;
}

// The call and its key are recorded before either failure, so a test can count attempts that
// failed. When both flags are set, lancar wins.
Status ComprovantesEmissao::ImprimeVinculados(const TSQLCupom&, const TRetagDadosPedido&, const std::string& chave) {
    ++chamadas;
    chNFe = chave;
    if (lancar)
        throw std::runtime_error("Impressora desligada");
    if (falhar)
        return Status::Failure("Data inválida no comprovante");
    return Status::Ok("OK");
}

namespace {

// The parsed value is dereferenced unchecked: pass only literals valid in the machine format, such
// as "18".
Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

}  // namespace

// An empty pasta gives the bench a temporary folder it owns. A given one lets another bench open
// the same database and documents, which is why the rows below are inserted with OR IGNORE.
BancadaEmissao::BancadaEmissao(const std::string& pasta, bool semSefaz) {
    if (pasta.empty()) {
        temporaria = std::make_unique<testing::TempFolder>("emissao");
        pasta_ = temporaria->Path();
    } else {
        pasta_ = IncludeTrailingPathDelimiter(pasta);
    }
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.Geral().SetSSLLib(libOpenSSL);
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().VersaoDF = ve400;
    c.Geral().VersaoQRCode = veqr200;
    c.Geral().SetCSC(kCSCEmissao);
    c.Geral().SetIdCSC("000001");
    c.Certificados().SetDadosPFX(PfxLoja());
    c.Certificados().SetSenha(kSenha);
    c.WebServices().SetUF("SP");
    c.WebServices().Ambiente = taHomologacao;
    c.WebServices().SetTentativas(2);
    // Loaded test machines answer slowly; only a silent server reaches it.
    c.WebServices().SetTimeOut(60000);
    c.Arquivos().SetPathSchemas(kSchemas);
    c.Arquivos().SetPathSalvar(pasta_ + "Docs");
    c.Arquivos().PathNFe = pasta_ + "XML";
    c.Arquivos().SepararPorCNPJ = true;
    c.Arquivos().SetSepararPorDia(true);
    // As the station's set-up does once it has set the folders.
    c.Arquivos().RegistraPastasDocumentos();
    // The receipt queries of a batch SEFAZ keeps processing do not wait.
    nfe.WebServices().Retorno.Aguardar = [](std::uint32_t) {};
    fiscal.HostSefaz = "sefaz.sp";

    if (!semSefaz) {
        sefaz = SimuladorSefaz();
        if (!sefaz)
            throw std::runtime_error("simulador SEFAZ não iniciou");
        // Must be the same CSC and id set in the component above: the QR Code hash is made from
        // them.
        sim::ConfigAutorizacao(*sefaz).RegistrarCsc(kCNPJ, "000001", kCSCEmissao);
        ApontaSefaz(sefaz->Port(), Pki().CaCertFile());
    }

    dm.DefineArquivos(pasta_);
    dm.conSQLite.Exec(testing::DDLVendas());
    // NovaVenda puts product 101 on each item, and its class 1 is the id_classe filled in below.
    dm.conSQLite.Exec(
        "INSERT OR IGNORE INTO pdv_mercadoria (id_produto, ucom, prod_xprod, prod_ncm, prod_cest, id_classe_fk, aliq_fed, "
        "aliq_est) VALUES (101, 'UN', 'PRODUTO 101', '22011000', '', 1, 4.2, 18)");
    dm.conSQLite.Exec("INSERT OR IGNORE INTO pdv_codigo_barras VALUES (7891000315507, 101, 1, NULL)");

    EmitenteTeste(emitente);
    TRetagClasse classe;
    classe.id_classe = 1;
    classe.cst = 0;
    classe.picms = M("18");
    classe.cst_pis = classe.cst_cofins = 1;
    classe.cfop = 5102;
    classes.cfisc.Add() = classe;
    fontes.emitente = &emitente;
    fontes.listas = &listas;
    fontes.dm = &dm;
    fontes.estacao = &estacao;
    // The same 7 goes to PontoVenda below and into the rows NovaVenda writes; change them
    // together.
    estacao.numPdv = 7;
    estacao.versaoBuild = 42;

    retaguarda.PontoVenda->NumPdv = 7;
    retaguarda.PontoVenda->Impressora = "TCP:127.0.0.1:9100";
    login.gaveta = true;
    login.imprimir_danfce_sem_perguntar = true;

    emissao = std::make_unique<TEmissaoNFCe>(
        TDependenciasEmissao{nfe, fiscal, dm, retaguarda, login, cupom, fontes, tela, impressora, comprovantes});
    emissao->PathPDF = pasta_ + "PDF";
}

// The temporary folder is a member, so it outlives this body: the documents can still be kept, and
// both databases are closed before it goes.
BancadaEmissao::~BancadaEmissao() {
    GuardaDocumentosDoTeste(pasta_);
    dm.conSQLite.Close();
    dm.cnxDados.Close();
    // The simulator waits for the connections kept open to it.
    HttpFechaConexoesMantidas();
    if (sefaz)
        sefaz->Stop();
}

// Swaps only the host prefix, so each service keeps its path. It starts from the built-in table
// and not from the current setting, so it can be called again to move to another port.
void BancadaEmissao::ApontaSefaz(int porta, const std::string& ca) {
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.WebServices().SetArquivoCA(ca);
    c.WebServices().SetParamsTexto(ReplaceAll(kServicosNFeEmbutidos, "https://homologacao.nfce.fazenda.sp.gov.br/",
                                              "https://127.0.0.1:" + std::to_string(porta) + "/"));
}

// Needs the bench's own simulator, so not one made with semSefaz. A name that matches no service
// changes nothing.
void BancadaEmissao::AoRequisitar(const std::string& servico, std::function<void()> acao) {
    for (sim::SefazServicoDef def : sim::ServicosSefazRegistrados()) {
        if (def.servico != servico)
            continue;
        // The capture copies the old responder before the assignment replaces it; reading
        // def.responder inside the lambda would not reach the original answer.
        def.responder = [acao, responde = def.responder](const sim::SefazChamada& c) {
            if (acao)
                acao();
            return responde(c);
        };
        sefaz->RegistrarServico(def);
    }
}

// valor is the price of one item, not of the sale: "11.00" with 3 items gives a total of "33.00",
// paid in a single instalment. All rows go in one transaction, so a sale is never stored without
// its items or payment.
void BancadaEmissao::NovaVenda(int num, const std::string& valor, int itens) {
    const std::string n = std::to_string(num);
    const std::string total = itens == 1 ? valor : Format("%.2f", std::stod(valor) * itens);
    SqlTransaction t(dm.conSQLite);
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, data_abertura_fk, id_abertura_fk, id_pessoa_fk, "
        "valor_cupom, troco, status) VALUES (" +
        n + ", 7, '2024-03-14 08:00:00', '{ABERTURA-1}', 0, " + total + ", 0, 'A')");
    for (int i = 1; i <= itens; ++i)
        dm.conSQLite.Exec(
            "INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, preco_unit, "
            "total_item, total_desc) VALUES (" +
            n + ", " + std::to_string(i) + ", 101, 1, " + valor + ", " + valor + ", 0)");
    dm.conSQLite.Exec(
        "INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela) VALUES (" + n +
        ", 1, 1, " + total + ")");
    t.Commit();
}

// With arquivo given, num is ignored and the cupom is not loaded: the stored document is what gets
// issued.
Status BancadaEmissao::Emitir(int num, const std::string& arquivo) {
    if (arquivo.empty()) {
        const Status s = cupom.CarregaCupom(dm.Comandos, num);
        if (!s.ok())
            return s;
    }
    return emissao->EmitirNFCe(memo, arquivo);
}

// The result points into this bench and must not outlive it.
TFontesEventosNFCe BancadaEmissao::FontesEventos() {
    dm.conSQLite.Exec(testing::DDLEventos());
    TFontesEventosNFCe f;
    f.dm = &dm;
    f.listas = &listas;
    f.emitente = &emitente;
    f.estacao = &estacao;
    return f;
}

// Call once per bench: each call adds the reason with code 7 again.
TFontesEventosNFCe BancadaEmissao::FontesEventosDoDia() {
    estacao.dataMovimento = DateTime::Now();
    estacao.dataAbertura = DateTime::Now();
    TRetagMotivoItem& m = motivos.motivos.Add();
    m.tipo = 2;
    m.codigo = 7;
    m.justif = "Cliente desistiu da compra";
    return FontesEventos();
}

// A sale that does not exist gives a default LinhaCupom, so check the key's length before cutting
// it up.
LinhaCupom BancadaEmissao::Linha(int num) {
    LinhaCupom l;
    SqlQuery q(dm.conSQLite,
               "SELECT coalesce(tentativas, 0), coalesce(sefaz, 0), coalesce(enviado, 0), coalesce(chave_acesso_fk, "
               "''), coalesce(status, ''), coalesce(mensagem, '') FROM pdv_cupom_fiscal WHERE num_cupom = " +
                   std::to_string(num));
    if (q.Step()) {
        l.tentativas = static_cast<int>(q.AsInt64(0));
        l.sefaz = static_cast<int>(q.AsInt64(1));
        l.enviado = static_cast<int>(q.AsInt64(2));
        l.chave = q.AsText(3);
        l.status = q.AsText(4);
        l.mensagem = q.AsText(5);
    }
    return l;
}

// Paths are relative to XML/ and sorted, since directory order is unspecified. A folder not yet
// created gives an empty list.
std::vector<std::string> BancadaEmissao::ArquivosXML() const {
    namespace fs = std::filesystem;
    std::vector<std::string> arquivos;
    std::error_code erro;
    const fs::path raiz(PastaXML());
    if (!fs::is_directory(raiz, erro))
        return arquivos;
    for (fs::recursive_directory_iterator it(raiz, erro), fim; !erro && it != fim; it.increment(erro))
        if (it->is_regular_file(erro))
            arquivos.push_back(fs::relative(it->path(), raiz).string());
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

// Returns empty when no file holds the key; Emitir would take that as a request to issue by
// number.
std::string BancadaEmissao::ArquivoDaChave(const std::string& chave) const {
    for (const std::string& a : ArquivosXML())
        if (EndsWith(a, chave + "-nfe.xml"))
            return PastaXML() + "/" + a;
    return {};
}

// Searches the whole bench folder, not just XML/, and gives full paths in no set order.
std::vector<std::string> BancadaEmissao::Arquivos(const std::string& sufixo) const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta_))
        if (e.is_regular_file() && EndsWith(e.path().filename().string(), sufixo))
            r.push_back(e.path().string());
    return r;
}

// Groups keys by document number, so a set with two entries means a number was signed twice. A key
// found in both folders counts once.
std::map<std::string, std::set<std::string>> BancadaEmissao::ChavesAssinadas() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::set<std::string>> porNumero;
    for (const std::string& pasta : {PastaXML(), emissao->PastaSubstituidos()}) {
        // A folder that does not exist sets this and skips the loop; the other is still read.
        std::error_code erro;
        for (fs::recursive_directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
            const std::string nome = it->path().filename().string();
            // 52 is the 44-digit key plus the 8 characters of "-nfe.xml", which leaves out names
            // with anything added. Digits 25 to 33, counted from zero, hold the number: sale 1 is
            // filed under "000000001".
            if (it->is_regular_file() && EndsWith(nome, "-nfe.xml") && nome.size() == 52)
                porNumero[nome.substr(25, 9)].insert(nome.substr(0, 44));
        }
    }
    return porNumero;
}

}  // namespace pdv::testes
