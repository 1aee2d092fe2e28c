#pragma once
// The station of the cancellation drills (kills and power cuts): the
// issuing bench with its event table, the operations' sources and the back
// office its sales are uploaded to; its restart with only what it runs by
// itself (the login's fiscal set-up, the synchronisation between sales), in
// a forked child; and the check, after that restart, that it agrees with
// SEFAZ and the back office on a sale whose cancellation was cut short.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/fiscalsinc.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/drillprocesso.h"
#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/tests/simuladoresemissao.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/operacoespendentes.h"
#include "sync/tsincronizacao.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/estacaofixa.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace pdv::testes {

inline constexpr int kJustificativa = 2007;
inline constexpr int kAutorizador = 99;

// A name the atomic write gives its temporary file.
inline bool Temporario(const std::string& caminho) {
    const std::string nome = ExtractFileName(caminho);
    return nome.size() > 8 && nome[0] == '.' && nome[nome.size() - 7] == '.';
}

// The requests the SEFAZ simulator answered so far: the lines of its log
// (--log registro).
inline int RequisicoesSefaz(const std::string& registro) {
    std::ifstream log(registro);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
}

// The station: the issuing bench, its event table and the operations.
struct EstacaoCancelamento {
    testing::TempFolder pasta{"drill-eventos-estacao"};
    BancadaEmissao b{pasta.Path(), true};
    DANFeTeste danfe;
    TEstacaoFixa estacao;
    TFontesEventosNFCe fontes;

    // The back office the sales are uploaded to and the synchronisation
    // tells of their cancellations (this process serves it; the children
    // reach it on loopback).
    RetaguardaDaBancada retaguarda;

    explicit EstacaoCancelamento(const SefazPrograma& sefaz) {
        b.ApontaSefaz(sefaz.porta, sefaz.ca);
        b.nfe.SetDANFE(&danfe);
        b.dm.conSQLite.Exec(testing::DDLEventos());
        // The synchronisation takes a database of more than ten tables for
        // the station's own.
        b.dm.conSQLite.Exec(
            "CREATE TABLE IF NOT EXISTS pdv_retirada (id_abertura_fk text, data_hora integer, valor numeric, "
            "enviada integer default 0)");
        fontes.dm = &b.dm;
        fontes.listas = &b.listas;
        fontes.emitente = &b.emitente;
        fontes.estacao = &estacao;
        estacao.numPdv = 7;
        estacao.dataMovimento = DateTime::Now();
        estacao.dataAbertura = DateTime::Now();
    }
    ~EstacaoCancelamento() { b.nfe.SetDANFE(nullptr); }

    // The record of the cancellations started and not settled.
    TOperacoesPendentes Registro() const {
        return TOperacoesPendentes(ExtractFilePath(b.dm.conSQLite.Path()) + TOperacoesPendentes::NomeArquivo);
    }
    // The keys whose cancellation is still pending.
    std::set<std::string> Pendentes() const {
        std::vector<TCancelamentoPendente> lista;
        EXPECT_TRUE(Registro().Cancelamentos(lista).ok());
        std::set<std::string> chaves;
        for (const TCancelamentoPendente& c : lista)
            chaves.insert(c.chave);
        return chaves;
    }
    // Started: its record is on the disk, or it ended before.
    bool Iniciada(int venda) {
        const LinhaCupom l = b.Linha(venda);
        return l.status == "X" || Pendentes().count(l.chave) > 0;
    }

    // A sale authorised and uploaded to the back office; false when it
    // could not be.
    bool NovaAutorizada(int num) {
        b.NovaVenda(num, std::to_string(10 + num % 50) + ".00");
        const Status s = b.Emitir(num);
        EXPECT_TRUE(s.ok()) << s;
        EXPECT_EQ(b.Linha(num).enviado, 1) << "venda " << num << " uploaded before its cancellation";
        return s.ok();
    }

    // No connection crosses a fork; the database is whole in its file.
    void Fecha() {
        b.dm.conSQLite.Close();
        b.dm.cnxDados.Close();
        HttpFechaConexoesMantidas();
    }
    std::string Texto(const std::string& sql) {
        SqlQuery q(b.dm.conSQLite, sql);
        return q.Step() ? q.AsText(0) : std::string();
    }
    // Every file under the station's folder, as full paths.
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::recursive_directory_iterator(pasta.Path()))
            if (e.is_regular_file())
                r.push_back(e.path().string());
        return r;
    }

    // The station's documents whose file name ends in sufixo, each checked
    // against the schema and by xmlsec1 (over elemento) and holding the
    // protocol; no file of an interrupted write is left anywhere.
    std::vector<std::string> Documentos(const std::string& sufixo, const std::string& esquema,
                                        const std::string& elemento, const std::string& protocolo) {
        std::vector<std::string> documentos;
        for (const std::string& a : Arquivos()) {
            EXPECT_FALSE(Temporario(a)) << a << " left behind";
            if (!EndsWith(a, sufixo))
                continue;
            const std::string& xml = documentos.emplace_back(LerArquivo(a));
            std::string erro;
            EXPECT_TRUE(b.nfe.SSL().Validar(xml, kSchemas + esquema, erro)) << erro << xml;
            EXPECT_TRUE(XmlsecVerifica(xml, elemento)) << xml;
            EXPECT_NE(xml.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
        }
        return documentos;
    }

    // What SEFAZ holds of the key: its cancellations (the query's cStat in
    // cStat).
    std::vector<TCancelamentoSefaz> NaSefaz(const std::string& chave, int& cStat) {
        b.nfe.NotasFiscais().Clear();
        TNFeConsulta& c = b.nfe.WebServices().Consulta;
        c.LimparServico();
        c.AtribuiChave(chave);
        bool consultado = false;
        for (int t = 0; t < 3 && !consultado; ++t) {
            try {
                consultado = b.nfe.ExecutarServico(c) || c.cStat > 0;
            } catch (const std::exception&) {
            }
        }
        EXPECT_TRUE(consultado);
        cStat = c.cStat;
        return CancelamentosDaConsulta(c);
    }
};

// What the synchronisation reaches besides the fiscal component: no TEF,
// no screen.
class SemTef : public ITefSinc {
public:
    Status InicializaTEF() override { return Status::Ok(); }
};
class SemTela : public ITelaSinc {
public:
    void Legenda(const std::string&) override {}
};

// Runs in the child: the station started again with only what it runs by
// itself, the login's fiscal set-up (with its recovery) and the
// synchronisation between sales; never returns. Exit 0 when the login's
// set-up ran and no cancellation is left pending.
[[noreturn]] inline void Reinicio(EstacaoCancelamento& e) {
    int codigo = 3;
    try {
        TEventosNFCe eventos(e.b.nfe, e.fontes);
        TSQLCupom registro;
        TFiscalSincNFCe fiscal(e.b.nfe, eventos, registro, e.b.dm);
        // The component is set up already (the bench's, inherited).
        fiscal.Inicializa = [] { return Status::Ok(); };
        const Status login = fiscal.InicializaNFCe();
        SemTef tef;
        SemTela tela;
        TSincronizacao sinc(e.b.retaguarda, e.b.dm, e.estacao, fiscal, tef, tela);
        const bool sincronizado = sinc.ProcessamentoEntreCupons(true);
        std::vector<TCancelamentoPendente> pendentes;
        const Status lidos = e.Registro().Cancelamentos(pendentes);
        if (!login.ok() || !sincronizado || !lidos.ok() || !pendentes.empty())
            std::fprintf(stderr, "reinício: login %s, sincronização %d, %zu pendentes\n", login.text().c_str(),
                         sincronizado, pendentes.size());
        // The run's later uploads (top-ups, reasons) find no tables of
        // theirs here: what counts is what it left pending.
        codigo = login.ok() && lidos.ok() && pendentes.empty() ? 0 : 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "reinício: %s\n", ex.what());
    }
    ::_exit(codigo);
}

// The station started again (login and synchronisation) until it ends
// with nothing pending (SEFAZ may answer slowly on a loaded machine).
inline void ReiniciaEstacao(EstacaoCancelamento& e, int venda) {
    int fim = -1;
    for (int tentativa = 0; tentativa < 3 && fim != 0; ++tentativa) {
        e.Fecha();
        const pid_t pid = ::fork();
        if (pid == 0)
            Reinicio(e);
        fim = Aguardar(pid);
    }
    EXPECT_EQ(fim, 0) << "venda " << venda;
}

// After a cut short cancellation and the restart, the station agrees with
// SEFAZ and the back office: a cancellation started (its record on the
// disk, or done whole before the cut) ends stored cancelled and told; one
// cut before its record reached the disk never left the station.
inline void ConfereCancelamento(EstacaoCancelamento& e, int venda, bool iniciada) {
    SCOPED_TRACE("venda " + std::to_string(venda) + (iniciada ? " (iniciada)" : " (não iniciada)"));
    const LinhaCupom l = e.b.Linha(venda);
    ASSERT_EQ(l.chave.size(), 44u);
    EXPECT_EQ(e.Pendentes().count(l.chave), 0u) << "nothing left pending";
    int cStat = 0;
    const std::vector<TCancelamentoSefaz> na = e.NaSefaz(l.chave, cStat);
    if (!iniciada) {
        EXPECT_TRUE(na.empty()) << "nothing was sent";
        EXPECT_EQ(cStat, 100);
        EXPECT_EQ(l.status, "V");
        EXPECT_EQ(e.Texto("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" + l.chave + "'"), "0");
        return;
    }
    ASSERT_EQ(na.size(), 1u) << "the station finished the cancellation, once";
    EXPECT_EQ(cStat, 101);
    EXPECT_EQ(l.status, "X");
    const std::string protocolo = na[0].linha.nProt;
    EXPECT_EQ(e.Texto("SELECT count(*) || '|' || max(num_protocolo) || '|' || max(cstat_fk) || '|' || "
                      "max(enviado) FROM pdv_cupom_evento WHERE chave_acesso_fk = '" +
                      l.chave + "'"),
              "1|" + protocolo + "|135|1")
        << "one event row, uploaded";
    EXPECT_EQ(
        e.Documentos(na[0].id + "-procEventoNFe.xml", "procEventoCancNFe_v1.00.xsd", "infEvento", protocolo).size(), 1u)
        << "one procEventoNFe file";
    // The back office learnt of it.
    int noEscritorio = 0;
    for (const auto& evento : e.retaguarda.sim->Uploads("eventos")) {
        if (evento.value("chave_acesso_fk", std::string()) != l.chave)
            continue;
        ++noEscritorio;
        EXPECT_EQ(std::to_string(evento.value("num_protocolo", std::int64_t{0})), protocolo);
    }
    EXPECT_GE(noEscritorio, 1) << "the back office holds the cancellation";
}

}  // namespace pdv::testes
