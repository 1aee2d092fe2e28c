/*
 * Checks the rebuild of the local database: a second file is filled from bulk loads and from the
 * station's own rows, and then takes the place of the live one. The steps run in order:
 * InicializaDatabase, the BatchLoad methods, CopiaTabela per transactional table, TrocaDatabase.
 * ContagemRegistros counts the rows beforehand and compares them afterwards. The live file is
 * behind dm.conSQLite and the rebuild file behind dm.cnxDados, whose trace tells the fixture how
 * many rows a bulk statement carried. The failure tests break one step at a time and then check
 * that the live data is still there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "records/iprogress.h"
#include "records/retag_barcodes.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/linhascarga.h"
#include "store/tdtmpdv.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemateste.h"
#include "store/tests/pasta_teste.h"

namespace pdv {
namespace {

using testing::Esquema;

// Keeps the numbers of the progress calls in order, so that a test can compare the whole sequence;
// the message text is ignored.
struct Progresso : IProgress {
    struct Passo {
        std::int32_t posicao, maximo;
        bool operator==(const Passo&) const = default;
    };
    void AtualizaProgresso(const std::string&, std::int32_t posicao, std::int32_t maximo) override {
        passos.push_back({posicao, maximo});
    }
    std::vector<Passo> passos;
};

// The ids run from 1 to n without gaps, so their sum is n(n + 1) / 2, which the load test uses to
// notice lost or doubled rows. Raw money counts ten-thousandths: product 1 costs 12346, or 1.2346.
TRetagMercadorias Produtos(int n) {
    TRetagMercadorias m;
    for (int i = 1; i <= n; ++i) {
        auto& p = m.produtos.Add();
        p.id_produto = i;
        p.ean = 7890000000000 + i;
        p.ucom = "UN";
        p.prod_xprod = "PRODUTO " + std::to_string(i);
        p.vuncom = Money::FromRaw(12345 + i);
        p.sku_ativo = true;
        p.data_hora = "2024-03-05T10:11:12";
    }
    return m;
}

// Rows of one bulk statement: each begins a line with "(".
int Linhas(const std::string& sql) {
    // Depends on the loader putting a line break before the parenthesis of a row. A text value
    // holding the same two characters would be counted too; the test data has none.
    int n = 0;
    for (std::size_t p = sql.find("\n("); p != std::string::npos; p = sql.find("\n(", p + 1))
        ++n;
    return n;
}

class RebuildTest : public teste::PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        // Set after the base SetUp and only on the rebuild connection, so lotes gets one entry per
        // INSERT INTO pdv_ statement there. SetTrace replaces the earlier callback: a test that
        // sets its own stops filling lotes.
        dm.cnxDados.SetTrace([this](const std::string& sql) {
            if (StartsWith(sql, "INSERT INTO pdv_"))
                lotes.push_back(Linhas(sql));
        });
    }
    // A live database made from the schema, holding the station's rows.
    void BancoLocal() {
        std::int64_t produtos = -1;
        ASSERT_EQ(dm.InicializaSQLite(Esquema(), produtos), Status::Ok()) << log;
        // The VALUES lists without column names follow the column order of the test schema. The
        // product called antigo stands for the old catalogue and must not survive a swap; the
        // other rows must.
        dm.conSQLite.Exec(
            "INSERT INTO pdv_mercadoria (id_produto, prod_xprod) VALUES (1, 'antigo');"
            "INSERT INTO pdv_abertura VALUES ('{A1}', 3, 1, 10.5), ('{A2}', 3, 0, 20);"
            "INSERT INTO pdv_retirada (id_abertura_fk, eh_fechamento, valor) VALUES ('{A1}', 1, 5);"
            "INSERT INTO pdv_cupom_fiscal VALUES (1, '{A2}', 'V', 9.99);"
            "INSERT INTO pdv_cupom_item VALUES (1, 1, 1);"
            "INSERT INTO pdv_cupom_pagto VALUES (1, 1, 1, 9.99);");
    }
    // Joins the first column of the rows with semicolons. An exception becomes a text starting
    // with ERRO, so a failing query shows up as a mismatch in the comparison instead of ending the
    // test.
    std::string Texto(SqlConnection& con, const std::string& sql) {
        std::vector<std::string> l;
        try {
            SqlQuery q(con, sql);
            while (q.Step())
                l.push_back(q.AsText(0));
        } catch (const std::exception& e) {
            return std::string("ERRO ") + e.what();
        }
        return Join(l, ";");
    }
    std::vector<int> lotes;
};

TEST(LinhasCarga, RowsAsTheTablesTakeThem) {
    TRetagProduto p;
    p.id_produto = 12;
    p.ucom = "UN";
    p.prod_xprod = "COPO D'AGUA";
    p.prod_ncm = "39241000";
    p.id_classe_fk = 4;
    p.vuncom = Money::FromRaw(12345);  // 1.2345
    p.orig = 2;
    p.aliq_fed = Money::FromRaw(135000);  // 13.5
    p.id_categoria = 9;
    p.nome_marca = "X";
    p.data_hora = "2024-03-05T10:11:12.345-03:00";
    std::string a;
    // An ean, id_sku or mult that was not set is written as null, and an apostrophe is doubled.
    // The timestamp loses its T, fraction and offset without conversion: 10:11:12 at -03:00 stays
    // 10:11:12.
    LinhaProduto(p, a);
    EXPECT_EQ(a,
              "12,null,'UN','COPO D''AGUA','39241000','','',4,1.2345,2,13.5000,0.0000,9,'X',0,null,null,"
              "'2024-03-05 10:11:12'");
    p.ean = 7891234567895;
    p.id_sku = 77;
    p.mult = Money::FromInt(6);
    p.sku_ativo = true;
    std::string b;
    LinhaProduto(p, b);
    // Once set, the same three fields are written as numbers: the ean, 77 and 6.0000.
    EXPECT_NE(b.find("12,7891234567895,"), std::string::npos);
    EXPECT_NE(b.find(",'X',1,77,6.0000,'2024"), std::string::npos);

    TRetagBarcode c{7891234567895, 12, true, "2024-03-05T10:11:12Z"};
    TRetagPluItem plu{3, 12, Money::FromRaw(19999)};  // 1.9999 -> 2.00
    // The row does not follow the order of the struct: the user's 1, 25 is written as 25,1.
    TRetagUsuario u{1, 25, "JO'SE", 50, "abc", ""};
    // The decimals depend on the column: the first and last amounts keep four places, 0.0001 and
    // 0.0005, and the middle two have two, 17.50 and 0.00. An empty date is written as an empty
    // text, not as null.
    TRetagSkuBase s{99, "REF", Money::FromRaw(1), Money::FromRaw(175000), Money(), Money::FromRaw(5), ""};
    std::string lb, lp, lu, ls;
    LinhaBarcode(c, lb);
    LinhaPLU(plu, lp);
    LinhaUsuario(u, lu);
    LinhaSku(s, ls);
    EXPECT_EQ(lb, "7891234567895,12,1,'2024-03-05 10:11:12'");
    EXPECT_EQ(lp, "3,12,2.00");
    EXPECT_EQ(lu, "25,1,'JO''SE',50,'abc',''");
    EXPECT_EQ(ls, "99,'REF',0.0001,17.50,0.00,0.0005,''");
}

TEST_F(RebuildTest, LoadsRunInStatementsOfAtMost500Rows) {
    // lotes lists the rows expected in successive statements: 1001 rows make 500, 500 and 1, and 0
    // rows make no statement at all.
    struct Caso {
        int linhas;
        std::vector<int> lotes;
    };
    // 100000 rows at 500 a statement are exactly 200 full ones, with no smaller one at the end.
    std::vector<int> cem_mil(200, 500);
    const Caso casos[] = {
        {0, {}}, {500, {500}}, {501, {500, 1}}, {1001, {500, 500, 1}}, {100000, cem_mil},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linhas);
        ASSERT_EQ(dm.InicializaDatabase(Esquema()), Status::Ok());
        // Cleared after the rebuild file is made anew, so that only the statements of this load
        // are counted.
        lotes.clear();
        Progresso progresso;
        ASSERT_EQ(dm.BatchLoadProdutos(dm.cnxDados, Produtos(c.linhas), &progresso), Status::Ok()) << log;
        EXPECT_EQ(lotes, c.lotes);
        // The count alone would miss a row loaded twice in place of another, so the ids are summed
        // too: 501 rows must give 501/125751.
        EXPECT_EQ(Texto(dm.cnxDados, "SELECT count(*) || '/' || coalesce(sum(id_produto), 0) FROM pdv_mercadoria"),
                  Format("%d/%lld", c.linhas, static_cast<long long>(c.linhas) * (c.linhas + 1) / 2));
        // Start, every full statement, end.
        ASSERT_EQ(progresso.passos.size(), c.linhas / 500 + 2u);
        // For 1001 rows the calls are (0, 1001), (500, -1), (1000, -1) and (1001, 1001). The total
        // is given only in the first and last; the smaller last statement has no call of its own.
        EXPECT_EQ(progresso.passos.front(), (Progresso::Passo{0, c.linhas}));
        for (int i = 1; i <= c.linhas / 500; ++i)
            EXPECT_EQ(progresso.passos[i], (Progresso::Passo{500 * i, -1}));
        EXPECT_EQ(progresso.passos.back(), (Progresso::Passo{c.linhas, c.linhas}));
    }
    EXPECT_NE(log.find("BatchLoadProdutos() = 1001\n"), std::string::npos);

    // An empty price list touches nothing.
    std::vector<std::string> vistos;
    // Replaces the fixture's trace and notes all statements, so the check below also rules out a
    // transaction opened for nothing.
    dm.cnxDados.SetTrace([&](const std::string& sql) { vistos.push_back(sql); });
    EXPECT_EQ(dm.BatchLoadPLU(dm.cnxDados, TRetagPlu{}, nullptr), Status::Ok());
    EXPECT_TRUE(vistos.empty());
    EXPECT_NE(log.find("BatchLoadPLU() - VAZIO"), std::string::npos);
}

TEST_F(RebuildTest, WholeRebuildSwapsTheFilesAndTheAuditMatches) {
    BancoLocal();
    const std::string local = dm.conSQLite.Path();
    // The rebuild file of an earlier rebuild that stopped before the swap.
    std::ofstream(pasta + "dados.db3") << "sobra";
    // The rebuild's own column order differs from the live table's: the copy
    // goes by name.
    auto linhas = testing::LinhasDDL();
    for (auto& l : linhas)
        if (StartsWith(l, "CREATE TABLE IF NOT EXISTS \"pdv_abertura\""))
            l = R"(CREATE TABLE IF NOT EXISTS "pdv_abertura" (valor numeric, fechada integer, id_abertura text primary key, id_usuario_fk integer);)";
    // The name of the live backup ends in the day of the month. With the clock held at 7 March it
    // must end in -07.bak.
    auto relogio = std::make_unique<testing::ClockOverride>(*DateTime::Encode(2024, 3, 7, 9));

    // This count has to come before the swap: it fills ListaContagem, and the CONFERENCIA call
    // later compares the new live file against it.
    ASSERT_EQ(dm.ContagemRegistros("CONTAGEM"), Status::Ok());
    EXPECT_EQ(dm.ListaContagem.front(), "pdv_abertura=2");
    ASSERT_EQ(dm.InicializaDatabase(Esquema(linhas, 5)), Status::Ok());
    // The leftover file is moved to dados.bak, not overwritten, before the new schema is laid
    // down.
    EXPECT_EQ(Conteudo(pasta + "dados.bak"), "sobra");

    TRetagUsuarios usuarios;
    usuarios.usuarios.Add() = TRetagUsuario{1, 3, "ANA", 50, "d41d8cd98f00b204e9800998ecf8427e", ""};
    TRetagSkus skus;
    skus.skus.Add() = TRetagSkuBase{5, "R", Money(), Money(), Money(), Money(), "2024-03-01T00:00:00"};
    TRetagCodBarras barras;
    barras.barcodes.Add() = TRetagBarcode{7890000000001, 1, true, "2024-03-06T08:00:00.5-03:00"};
    TRetagPlu plu;
    plu.plu.Add() = TRetagPluItem{2, 1, Money::FromRaw(12000)};
    EXPECT_EQ(dm.BatchLoadUsuarios(dm.cnxDados, usuarios, nullptr), Status::Ok());
    EXPECT_EQ(dm.BatchLoadSkus(dm.cnxDados, skus, nullptr), Status::Ok());
    EXPECT_EQ(dm.BatchLoadProdutos(dm.cnxDados, Produtos(3), nullptr), Status::Ok());
    EXPECT_EQ(dm.BatchLoadBarcodes(dm.cnxDados, barras, nullptr), Status::Ok());
    EXPECT_EQ(dm.BatchLoadPLU(dm.cnxDados, plu, nullptr), Status::Ok());
    // The rows must be copied while the live file still has its name; after TrocaDatabase it is
    // only a backup.
    for (const char* tabela : TdtmPdv::TabelasTransacionais)
        ASSERT_EQ(dm.CopiaTabela(dm.conSQLite, dm.cnxDados, tabela), Status::Ok()) << tabela << log;
    // The bytes of the live file just before the swap; the backup must be the same file content.
    const std::string antes = Conteudo(local);
    ASSERT_EQ(dm.TrocaDatabase(), Status::Ok()) << log;
    relogio.reset();

    EXPECT_FALSE(FileExists(pasta + "dados.db3"));
    EXPECT_EQ(Conteudo(local + "-07.bak"), antes);
    EXPECT_EQ(dm.ContagemRegistros("CONFERENCIA"), Status::Ok()) << log;
    // The new live file: the catalogue of the back office, the station's rows
    // each in its own column.
    EXPECT_EQ(Texto(dm.conSQLite, "SELECT prod_xprod FROM pdv_mercadoria ORDER BY id_produto"),
              "PRODUTO 1;PRODUTO 2;PRODUTO 3");
    // The rebuilt table begins with valor where the live one begins with id_abertura. A copy by
    // position would put the key into valor and the amount into another column.
    EXPECT_EQ(Texto(dm.conSQLite,
                    "SELECT id_abertura || '|' || id_usuario_fk || '|' || fechada || '|' || "
                    "valor FROM pdv_abertura ORDER BY id_abertura"),
              "{A1}|3|1|10.5;{A2}|3|0|20");
    // The clock time of the source is kept; only the .5 and the -03:00 are dropped.
    EXPECT_EQ(Texto(dm.conSQLite, "SELECT dthr_barcode FROM pdv_codigo_barras"), "2024-03-06 08:00:00");
    EXPECT_EQ(Texto(dm.conSQLite, "SELECT preco_cliente FROM pdv_plu_produto"), "1.2");
    // SQLite holds this setting per connection, not in the file, so it has to be on again after
    // the live database is reopened.
    EXPECT_EQ(dm.PragmaGet("foreign_keys"), "1");

    // A sale lost in the swap is reported.
    dm.conSQLite.Exec("DELETE FROM pdv_cupom_pagto; DELETE FROM pdv_abertura WHERE id_abertura = '{A2}'");
    // Two tables are short of the count taken before the swap: pdv_cupom_pagto has 0 instead of 1
    // and pdv_abertura 1 instead of 2.
    EXPECT_EQ(dm.ContagemRegistros("CONFERENCIA"), Status::DataError("ERRO: banco de dados corrompido em 2 tabela(s)"));
    EXPECT_NE(log.find("ERRO: Tabela pdv_cupom_pagto com 0 registros (devia ter 1)"), std::string::npos);
}

TEST_F(RebuildTest, FailuresLeaveTheLiveDatabaseInPlace) {
    // The backup's name holds the day: no midnight between the swap and the check.
    const testing::ClockOverride relogio(*DateTime::Encode(2024, 3, 7, 9));
    BancoLocal();
    const std::string local = dm.conSQLite.Path();
    // The comma makes Close run first, so the bytes are read from a file that this connection no
    // longer holds.
    const std::string original = (dm.conSQLite.Close(), Conteudo(local));
    // Compares the bytes before querying, since the query opens the live database again. It closes
    // the connection at the end so that the next step and the next comparison start from a closed
    // file. The -1 passed in would show a query that gave no value.
    auto vivo = [&] {
        EXPECT_EQ(Conteudo(local), original);
        EXPECT_EQ(dm.ConsultaInteiro("SELECT count(*) FROM pdv_abertura", -1), 2);
        dm.conSQLite.Close();
    };

    // A batch with a constraint violation.
    ASSERT_EQ(dm.InicializaDatabase(Esquema()), Status::Ok());
    auto repetido = Produtos(3);
    // The third product repeats the id of the first, which breaks the table's key.
    repetido.produtos[2].id_produto = 1;
    EXPECT_EQ(dm.BatchLoadProdutos(dm.cnxDados, repetido, nullptr),
              Status::Failure("EXCEPTION: Falha no banco de dados local: registro repetido; chame o suporte"));
    // The batch goes in whole or not at all: the rows before the repeated one must not stay
    // either.
    EXPECT_EQ(Texto(dm.cnxDados, "SELECT count(*) FROM pdv_mercadoria"), "0");
    vivo();

    // A rebuild table lacking a column of the live one.
    for (const char* tabela : {"pdv_cupom_item", "pdv_cupom_evento"}) {
        dm.cnxDados.Exec(Format("DROP TABLE %s; CREATE TABLE %s (id_cupom_fk integer)", tabela, tabela));
        // Emptied so that the SQLite message searched for below comes from this pass.
        log.clear();
        const Status st = dm.CopiaTabela(dm.conSQLite, dm.cnxDados, tabela);
        EXPECT_EQ(st, Status::Failure("Falha no banco de dados local: tabela ou coluna ausente ou comando inválido; "
                                      "chame o suporte"))
            << tabela;
        EXPECT_NE(log.find("table " + std::string(tabela) + " has no column named"), std::string::npos) << tabela;
    }
    // The attachment is gone after a failed copy: the next one works.
    EXPECT_EQ(dm.CopiaTabela(dm.conSQLite, dm.cnxDados, "pdv_abertura"), Status::Ok());
    vivo();

    // DDL that fails raises to the caller.
    EXPECT_THROW(dm.InicializaDatabase(Esquema({"CREATE TABLE x (;"})), SqlError);
    vivo();

    // The rebuild file's own backup cannot be made (a folder holds its
    // name): the rebuild stops instead of laying the schema over the old file.
    ASSERT_EQ(dm.InicializaDatabase(Esquema()), Status::Ok());
    const std::string dadosBak = ChangeFileExt(pasta + "dados.db3", ".bak");
    std::filesystem::remove(dadosBak);
    // The folder inside makes dados.bak a non-empty folder, which a file cannot be renamed over
    // and a plain remove cannot delete.
    std::filesystem::create_directories(dadosBak + "/ocupado");
    const Status semBackup = dm.InicializaDatabase(Esquema());
    EXPECT_EQ(semBackup.code(), Outcome::Failure);
    EXPECT_TRUE(
        StartsWith(semBackup.text(), "ERRO: Não foi possível mover o banco de dados dados.db3 para dados.bak: "))
        << semBackup;
    // Takes the obstacle away so that the next InicializaDatabase can make its backup again.
    std::filesystem::remove_all(dadosBak);
    vivo();

    // The live backup cannot be made (a folder holds its name): the live
    // file stays and the rebuild file is not moved over it.
    ASSERT_EQ(dm.InicializaDatabase(Esquema()), Status::Ok());
    // Builds the name from the same fixed clock that TrocaDatabase reads: day 7 gives -07.bak.
    const std::string backup = local + Format("-%.2d.bak", DateTime::Now().DayOfMonth());
    std::filesystem::create_directories(backup + "/ocupado");
    const Status troca = dm.TrocaDatabase();
    EXPECT_EQ(troca.code(), Outcome::Failure);
    // Named by the files' names; their paths go to the log.
    EXPECT_TRUE(StartsWith(troca.text(), "ERRO: Não foi possível guardar o backup " + ExtractFileName(backup) +
                                             " do banco de dados " + ExtractFileName(local) + ": "))
        << troca;
    // The status carries file names only; the full paths are expected in the log alone.
    EXPECT_EQ(troca.text().find(pasta), std::string::npos) << troca;
    EXPECT_NE(log.find(local + " => " + backup), std::string::npos) << log;
    // The finished rebuild file is left where it was, not deleted along with the failed swap.
    EXPECT_TRUE(FileExists(pasta + "dados.db3"));
    vivo();
}

TEST_F(RebuildTest, LiveFileIsPutBackWhenTheRebuiltOneCannotTakeItsPlace) {
    // The rebuild "file" is a folder that holds the live database. Moving the
    // live file to its backup works, but moving the folder to the live name
    // would put a folder inside itself: the kernel refuses that (EINVAL) for
    // every caller, root included, unlike a permission that root would pass.
    const std::string dados = pasta + "dados.db3";
    std::filesystem::create_directories(dados);
    // Here the live file lies inside the folder that plays the rebuild file, instead of both being
    // files side by side.
    dm.DefineArquivos(dados + "/pdv.db3", dados);
    BancoLocal();
    const std::string local = dm.conSQLite.Path();
    const std::string original = (dm.conSQLite.Close(), Conteudo(local));
    // Identical bytes could also come from a copy. Comparing inodes tells whether it is still the
    // same file; 0 stands for one that cannot be examined.
    const auto inode = [](const std::string& f) {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto antes = inode(local);
    auto relogio = std::make_unique<testing::ClockOverride>(*DateTime::Encode(2024, 3, 7, 9));
    const Status troca = dm.TrocaDatabase();
    relogio.reset();
    EXPECT_EQ(troca.code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(troca.text(), "ERRO: Não foi possível mover o banco de dados dados.db3 para pdv.db3: "))
        << troca;

    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
    EXPECT_TRUE(Conteudo(local) == original) << "the live file was not put back";
    // The backup made on the way must be taken back too, or a failed swap would leave a -07.bak
    // behind.
    EXPECT_FALSE(FileExists(local + "-07.bak"));
    EXPECT_NE(log.find(Format("(%s => %s): ", dados.c_str(), local.c_str())), std::string::npos) << log;
    // The live file never left its name: it is the same file, with the
    // backup's second name gone again.
    EXPECT_EQ(inode(local), antes);
    EXPECT_EQ(std::filesystem::hard_link_count(local), 1u);
    // The sales are still in the live database.
    EXPECT_EQ(dm.ConsultaInteiro("SELECT count(*) FROM pdv_abertura", -1), 2);
}

TEST_F(RebuildTest, MissingFolderIsReported) {
    // An ordinary file stands where the path needs a folder, so arquivo/sub can neither exist nor
    // be created.
    std::ofstream(pasta + "arquivo") << "x";
    dm.DefineArquivos(pasta + "arquivo/sub/");
    EXPECT_THROW(dm.InicializaDatabase(Esquema()), SqlError);
    EXPECT_EQ(dm.BatchLoadPLU(dm.cnxDados, TRetagPlu{{}, {}}, nullptr), Status::Ok());  // nothing to load
    TRetagPlu um;
    // One default row is enough to get past the shortcut for empty lists and make the load open
    // the database.
    um.plu.Add();
    const Status carga = dm.BatchLoadPLU(dm.cnxDados, um, nullptr);
    EXPECT_EQ(carga.code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(carga.text(), "EXCEPTION: Falha no banco de dados local: arquivo não pôde ser aberto"))
        << carga;
    const Status copia = dm.CopiaTabela(dm.conSQLite, dm.cnxDados, "pdv_abertura");
    EXPECT_EQ(copia.code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(copia.text(), "Falha no banco de dados local: arquivo não pôde ser aberto")) << copia;
    const Status troca = dm.TrocaDatabase();
    EXPECT_EQ(troca.code(), Outcome::Failure);
    // The swap stops at writing the rebuild file to disk, so its message differs from those of a
    // failed backup or move.
    EXPECT_TRUE(StartsWith(troca.text(), "ERRO: Não foi possível gravar no disco o banco de dados dados.db3: "))
        << troca;
    EXPECT_NE(log.find("(" + pasta + "arquivo/sub/dados.db3): "), std::string::npos) << log;
}

TEST_F(RebuildTest, DaysSinceTheLastCatalogueChange) {
    BancoLocal();
    // Empty tables: the mark is the same moment one month back, on the last
    // day of that month when it is shorter.
    struct Caso {
        DateTime agora;
        DateTime mesAtras;
        // Days from mesAtras to agora: 15 February to 15 March is 29 in 2024, a leap year, and 28
        // in 2023. 31 March 2024 goes back to 29 February, which makes 31.
        int dias;
    };
    auto em = [](int ano, int mes, int dia, int hora = 12, int minuto = 0, int segundo = 0) {
        return *DateTime::Encode(ano, mes, dia, hora, minuto, segundo);
    };
    const Caso casos[] = {
        {em(2024, 3, 15), em(2024, 2, 15), 29},
        {em(2023, 3, 15), em(2023, 2, 15), 28},
        {em(2024, 8, 10), em(2024, 7, 10), 31},
        {em(2024, 12, 1, 0, 0, 1), em(2024, 11, 1, 0, 0, 1), 30},
        {em(2024, 1, 1, 23, 59, 59), em(2023, 12, 1, 23, 59, 59), 31},
        {em(2024, 1, 31), em(2023, 12, 31), 31},
        {em(2024, 3, 31), em(2024, 2, 29), 31},
        {em(2023, 3, 29), em(2023, 2, 28), 29},
        {em(2024, 5, 31), em(2024, 4, 30), 31},
        {em(2024, 7, 28, 8, 30), em(2024, 6, 28, 8, 30), 30},
    };
    DateTime agora;
    // The clock calls this function whenever it is read, so assigning agora moves the time. It
    // holds a reference, so agora is declared first and outlives it.
    const testing::ClockOverride relogio([&] { return agora; });
    for (const auto& c : casos) {
        SCOPED_TRACE(c.agora.Format("yyyy-mm-dd hh:nn:ss"));
        agora = c.agora;
        // UltimaDataMercadoria gives the moment itself, compared down to the millisecond, while
        // the other two give a number of days from the same fallback.
        EXPECT_EQ(dm.UltimaDataMercadoria().Format("yyyy-mm-dd hh:nn:ss.zzz"),
                  c.mesAtras.Format("yyyy-mm-dd hh:nn:ss.zzz"));
        EXPECT_EQ(dm.UltimaDataBarcode(), c.dias);
        EXPECT_EQ(dm.UltimaDataSku(), c.dias);
    }

    // Marks found in the tables; never fewer than 10 days.
    agora = em(2024, 3, 31);
    dm.conSQLite.Exec(
        "INSERT INTO pdv_codigo_barras VALUES (1, 1, 1, '2024-03-31 11:00:00');"
        "INSERT INTO pdv_sku_base (cod_sku, dthr_sku) VALUES (1, '2024-03-01 12:00:00')");
    // The barcode mark is one hour old, which is 0 days and is raised to 10. The sku mark, noon of
    // 1 March against noon of 31 March, is exactly 30 days and stays as it is.
    EXPECT_EQ(dm.UltimaDataBarcode(), 10);
    EXPECT_EQ(dm.UltimaDataSku(), 30);
}

}  // namespace
}  // namespace pdv
