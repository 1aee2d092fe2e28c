// Rebuild of the local database: a new file from the back office's schema,
// bulk loads of the catalogue, the station's own tables copied over, the
// swap of the two files and the row-count audit around it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/iprogress.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "records/retag_barcodes.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_schema.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "platform/fileutils.h"
#include "platform/log.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhascarga.h"
#include "store/tdtmpdv.h"

namespace pdv {

namespace {

// A Failure naming the databases by their files' names and the reason
// (FalhaDeArquivo: the paths go to the log).
Status FalhaNoBanco(const std::string& oQue, const std::string& caminhos) {
    return Status::Failure("ERRO: " + FalhaDeArquivo(oQue, caminhos, MotivoFalhaSistema(errno)));
}

// Moves a file durably; a Failure with the reason when it fails.
Status Renomeia(const std::string& de, const std::string& para) {
    GravaLog(Format("Rename %s => %s", de.c_str(), para.c_str()));
    if (MoveFileDurable(de, para))
        return Status::Ok();
    return FalhaNoBanco("mover o banco de dados " + ExtractFileName(de) + " para " + ExtractFileName(para),
                        de + " => " + para);
}

// Forces a file SQLite wrote, and its folder, to disk; a Failure with the
// reason when it cannot.
Status GravaEmDisco(const std::string& arquivo) {
    if (SyncFileAndFolder(arquivo))
        return Status::Ok();
    return FalhaNoBanco("gravar no disco o banco de dados " + ExtractFileName(arquivo), arquivo);
}

// Makes the backup of the live file under a second name while the live
// name keeps naming it: a hard link, or a complete copy where the file
// system has no hard links, forced to disk with its folder. Logged as the
// move of the live file it stands for. A Failure with the reason when it
// fails.
Status CriaBackup(const std::string& oficial, const std::string& backup) {
    GravaLog(Format("Rename %s => %s", oficial.c_str(), backup.c_str()));
    if (LinkOrCopyDurable(oficial, backup))
        return Status::Ok();
    return FalhaNoBanco(
        "guardar o backup " + ExtractFileName(backup) + " do banco de dados " + ExtractFileName(oficial),
        oficial + " => " + backup);
}

// The current time on the same day of the previous month, or on that
// month's last day when it is shorter (March 31 gives the end of February).
DateTime UmMesAtras() {
    const DateTime::Parts p = DateTime::Now().ToParts();
    int ano = p.year, mes = p.month - 1;
    if (mes == 0) {
        mes = 12;
        --ano;
    }
    for (int dia = p.day;; --dia)
        if (auto d = DateTime::Encode(ano, mes, dia, p.hour, p.minute, p.second, p.millisecond))
            return *d;
}

}  // namespace

Status TManutencaoLoja::InicializaDatabase(const TRetagSchema& schema) {
    const std::string arquivo = cnxDados.Path();
    const std::string backup = ChangeFileExt(arquivo, ".bak");
    GravaLog(Format("#### Database [%s] ", ExtractFileName(arquivo).c_str()));
    GravaLog(" * Backup: " + backup);
    cnxDados.Close();
    if (FileExists(backup)) {
        GravaLog(" * Deletando backup antigo...");
        std::remove(backup.c_str());
    }
    if (FileExists(arquivo)) {
        GravaLog(" * Atualizando backup...");
        // Without its backup the old file would stay under the new schema.
        if (Status st = Renomeia(arquivo, backup); !st.ok())
            return st;
    }
    if (schema.schema.empty())
        return Status::DataError("DDL vazio");

    // A failing statement raises SqlError to the caller; the transaction is
    // rolled back on the way out.
    SqlTransaction tr(cnxDados);
    const int total = ExecutaDDL(cnxDados, SplitLines(schema.schema));
    tr.Commit();
    GravaLog(Format(" * Total: %d tabelas", total));
    return Status::Ok();
}

Status TManutencaoLoja::ExecutaLote(const std::string& sql, SqlConnection& con) {
    try {
        // One statement: the engine commits it, or nothing of it, on its own.
        con.Exec(sql);
    } catch (const std::exception& e) {
        const std::string msg = std::string("EXCEPTION: ") + e.what();
        GravaLog(msg);
        return Status::Failure(msg);
    }
    return Status::Ok();
}

namespace {

// "INSERT INTO <table> (<columns>) VALUES" with one line of parameters per
// row: "(?,?,...)".
std::string InsertLinhas(const char* tabela, const char* colunas, int valores, int linhas) {
    std::string linha = "(";
    for (int i = 0; i < valores; ++i)
        linha += i ? ",?" : "?";
    linha += ')';
    std::string sql = Format("INSERT INTO %s (%s) VALUES\n", tabela, colunas);
    sql.reserve(sql.size() + static_cast<std::size_t>(linhas) * (linha.size() + 2) + 2);
    for (int i = 0; i < linhas; ++i) {
        if (i)
            sql += ",\n";
        sql += linha;
    }
    sql += ";\n";
    return sql;
}

}  // namespace

Status TManutencaoLoja::CarregaLote(SqlConnection& con, const char* operacao, const char* tabela, const char* colunas,
                                    int valores, int total, const std::function<void(int, SqlQuery&, int)>& linha,
                                    IProgress* progresso, bool vazioSemTocar) {
    const std::string nome = operacao;
    GravaLog(nome + " - INICIO");
    GravaLog(nome + " = " + std::to_string(total));
    if (progresso)
        progresso->AtualizaProgresso(nome, 0, total);
    if (vazioSemTocar && total == 0) {
        GravaLog(nome + " - VAZIO");
        return Status::Ok();
    }
    try {
        con.EndTransaction();
        con.Exec("PRAGMA journal_mode = MEMORY");
        // The rebuild file is not in use until the swap, which first forces
        // it to disk: the loads need not wait for the disk at every batch.
        con.Exec("PRAGMA synchronous = OFF");
        con.Exec("PRAGMA foreign_keys = OFF");

        // Statements of kLinhasPorLote rows, compiled once and run with
        // the values bound, all in one transaction: a load is written
        // whole or not at all.
        SqlTransaction transacao(con);
        std::unique_ptr<SqlQuery> lote;
        int posicao = 0;
        while (total - posicao >= kLinhasPorLote) {
            if (!lote)
                lote = std::make_unique<SqlQuery>(con, InsertLinhas(tabela, colunas, valores, kLinhasPorLote));
            for (int i = 0; i < kLinhasPorLote; ++i)
                linha(posicao + i, *lote, i * valores + 1);
            lote->Execute();
            lote->Reset();
            posicao += kLinhasPorLote;
            if (progresso)
                progresso->AtualizaProgresso(nome, posicao, -1);
        }
        if (posicao < total) {
            const int resto = total - posicao;
            SqlQuery ultimo(con, InsertLinhas(tabela, colunas, valores, resto));
            for (int i = 0; i < resto; ++i)
                linha(posicao + i, ultimo, i * valores + 1);
            ultimo.Execute();
        }
        lote.reset();
        transacao.Commit();
    } catch (const std::exception& e) {
        const std::string msg = std::string("EXCEPTION: ") + e.what();
        GravaLog(msg);
        return Status::Failure(msg);
    }
    if (progresso)
        progresso->AtualizaProgresso(nome, total, total);
    GravaLog(nome + " - FIM");
    return Status::Ok();
}

Status TManutencaoLoja::BatchLoadUsuarios(SqlConnection& con, const TRetagUsuarios& registro, IProgress* progresso) {
    return CarregaLote(
        con, "BatchLoadUsuarios()", "pdv_usuario",
        "id_usuario, id_empresa_fk, nome_usuario, id_nivel_fk, senha_md5, cartao", kColunasUsuario,
        registro.usuarios.Count(),
        [&](int i, SqlQuery& q, int primeiro) { ValoresUsuario(registro.usuarios[i], q, primeiro); }, progresso, false);
}

Status TManutencaoLoja::BatchLoadSkus(SqlConnection& con, const TRetagSkus& registro, IProgress* progresso) {
    return CarregaLote(
        con, "BatchLoadSkus()", "pdv_sku_base",
        "cod_sku, referencia, vbcst_nota, icms_efet, red_bcst, vicmsst_ret, dthr_sku", kColunasSku,
        registro.skus.Count(), [&](int i, SqlQuery& q, int primeiro) { ValoresSku(registro.skus[i], q, primeiro); },
        progresso, false);
}

Status TManutencaoLoja::BatchLoadProdutos(SqlConnection& con, const TRetagMercadorias& registro, IProgress* progresso) {
    const Status st = CarregaLote(
        con, "BatchLoadProdutos()", "pdv_mercadoria",
        "id_produto, ean, ucom, prod_xprod, prod_ncm, prod_cest, cbenef, id_classe_fk, "
        "vuncom, orig, aliq_fed, aliq_est, id_categoria, nome_marca, sku_ativo, "
        "id_sku, mult, data_hora",
        kColunasProduto, registro.produtos.Count(),
        [&](int i, SqlQuery& q, int primeiro) { ValoresProduto(registro.produtos[i], q, primeiro); }, progresso, false);
    // A new file's index is made in one pass once its products are in; an
    // indexed table was kept in step by its triggers during the load.
    if (st.ok())
        IndexaBusca(con);
    return st;
}

Status TManutencaoLoja::BatchLoadBarcodes(SqlConnection& con, const TRetagCodBarras& registro, IProgress* progresso) {
    return CarregaLote(
        con, "BatchLoadBarcodes()", "pdv_codigo_barras", "cod_barras, id_produto_fk, sku_ativo, dthr_barcode",
        kColunasBarcode, registro.barcodes.Count(),
        [&](int i, SqlQuery& q, int primeiro) { ValoresBarcode(registro.barcodes[i], q, primeiro); }, progresso, false);
}

Status TManutencaoLoja::BatchLoadPLU(SqlConnection& con, const TRetagPlu& registro, IProgress* progresso) {
    return CarregaLote(
        con, "BatchLoadPLU()", "pdv_plu_produto", "plu_id, id_produto_fk, preco_cliente", kColunasPLU,
        registro.plu.Count(), [&](int i, SqlQuery& q, int primeiro) { ValoresPLU(registro.plu[i], q, primeiro); },
        progresso, true);
}

Status TManutencaoLoja::CopiaTabela(SqlConnection& origem, SqlConnection& destino, const std::string& tabela) {
    bool anexado = false;
    try {
        // The source file is read through the target connection.
        origem.Close();
        GravaLog("ATTACH " + QuotedStr(origem.Path()) + " AS orig");
        destino.EndTransaction();
        destino.Attach(origem.Path(), "orig");
        anexado = true;

        // Columns are matched by name, so the two tables may order them
        // differently.
        std::vector<std::string> colunas = NomesColunas(destino, "orig", tabela);
        for (std::string& coluna : colunas)
            coluna = QuotedIdent(coluna);
        if (colunas.empty())
            throw SqlError("Falha no banco de dados local: tabela " + tabela +
                           " ausente no arquivo reconstruído; chame o suporte");
        const std::string lista = Join(colunas, ", ");
        const std::string insert = Format("INSERT INTO %s (%s) SELECT %s FROM orig.%s", tabela.c_str(), lista.c_str(),
                                          lista.c_str(), tabela.c_str());
        GravaLog(insert);
        destino.Exec(insert);

        GravaLog("DETACH orig");
        destino.EndTransaction();
        destino.Detach("orig");
        if (tabela == "pdv_mercadoria")
            IndexaBusca(destino);
    } catch (const std::exception& e) {
        if (anexado) {
            try {
                destino.EndTransaction();
                destino.Detach("orig");
            } catch (...) {
                // Already detached.
            }
        }
        GravaLog(e.what());
        return Status::Failure(e.what());
    }
    return Status::Ok();
}

Status TManutencaoLoja::TrocaDatabase() {
    // The live name never stops naming a complete database: the backup is a
    // second name of the live file made beforehand, then the rebuilt file is
    // renamed over the live name in one step. A stop at any instant leaves
    // the old or the new database under the live name.
    const auto passo = [this](int n) {
        if (AoPassoDaTroca)
            AoPassoDaTroca(n);
    };
    try {
        // A log left beside the live file by a stop would be read into the
        // rebuilt file put under its name: opened and closed, the live file
        // takes in what the log holds, and the log goes.
        conSQLite.Close();
        if (FileExists(conSQLite.Path() + "-wal")) {
            conSQLite.Open();
            conSQLite.Close();
        }
        if (FileExists(conSQLite.Path() + "-wal")) {
            return Status::Failure("ERRO: " + FalhaDeArquivo("incorporar o log do banco de dados local",
                                                             conSQLite.Path() + "-wal",
                                                             "ele segue ao lado do arquivo"));
        }
        cnxDados.Close();
        Status st = GravaEmDisco(cnxDados.Path());
        if (!st.ok())
            return st;
        passo(1);
        const std::string oficial = conSQLite.Path();
        GravaLog("Nome Oficial: " + oficial);
        const std::string backup = Format("%s-%.2d", oficial.c_str(), DateTime::Now().DayOfMonth()) + ".bak";
        if (FileExists(backup)) {
            GravaLog("Removendo " + backup);
            std::remove(backup.c_str());
        }
        passo(2);
        // Without its backup the live file stays where it is: the rebuilt
        // one must not take its place.
        st = CriaBackup(oficial, backup);
        if (!st.ok())
            return st;
        passo(3);
        passo(4);
        st = Renomeia(cnxDados.Path(), oficial);
        if (!st.ok()) {
            // The live file was never moved: the backup made for this swap
            // goes, the live database stays as it was.
            std::remove(backup.c_str());
            return st;
        }
        passo(5);
        passo(6);
        return Status::Ok();
    } catch (const std::exception& e) {
        GravaLog(e.what());
        return Status::Failure(e.what());
    }
}

std::string TManutencaoLoja::RestauraBancoLocal() {
    const std::string oficial = conSQLite.Path();
    // Missing, or an empty file that a start made in its place.
    struct stat st {};
    if (oficial.empty() || (::stat(oficial.c_str(), &st) == 0 && st.st_size > 0) ||
        (::stat(oficial.c_str(), &st) != 0 && errno != ENOENT))
        return {};
    // The newest of the day backups "<live>-DD.bak".
    const std::string prefixo = ExtractFileName(oficial) + "-";
    std::string escolhido;
    std::filesystem::file_time_type maisNovo{};
    std::error_code ec;
    const std::string pasta = ExtractFilePath(oficial).empty() ? std::string(".") : ExtractFilePath(oficial);
    for (const auto& item : std::filesystem::directory_iterator(pasta, ec)) {
        const std::string nome = item.path().filename().string();
        if (nome.size() != prefixo.size() + 6 || !StartsWith(nome, prefixo) || !EndsWith(nome, ".bak") ||
            !std::isdigit(static_cast<unsigned char>(nome[prefixo.size()])) ||
            !std::isdigit(static_cast<unsigned char>(nome[prefixo.size() + 1])) || !item.is_regular_file(ec))
            continue;
        const auto quando = item.last_write_time(ec);
        if (!ec && (escolhido.empty() || quando > maisNovo)) {
            escolhido = item.path().string();
            maisNovo = quando;
        }
    }
    if (escolhido.empty())
        return {};
    // A log of the lost file must not be read into the backup put in its
    // place.
    std::remove((oficial + "-wal").c_str());
    std::remove((oficial + "-shm").c_str());
    if (!CopyFileTo(escolhido, oficial)) {
        return "ERRO: banco de dados local ausente; " +
               FalhaDeArquivo("restaurar o backup " + ExtractFileName(escolhido), escolhido, MotivoFalhaSistema(errno));
    }
    const std::string msg =
        Format("Banco de dados local ausente: restaurado do backup %s", ExtractFileName(escolhido).c_str());
    GravaLog(msg);
    return msg;
}

bool TManutencaoLoja::ConfereTabela(const std::string& tabela, bool grava) {
    const std::int32_t contagem = ConsultaInt32("SELECT count(*) FROM " + tabela, -1);
    const std::string linha = Format("%s=%d", tabela.c_str(), contagem);
    GravaLog(linha);
    if (grava) {
        ListaContagem.push_back(linha);
        return true;
    }
    std::int32_t gravada = -1;
    const std::string chave = tabela + "=";
    for (const auto& l : ListaContagem)
        if (StartsWith(l, chave)) {
            gravada = StrToIntDef(l.substr(chave.size()), -1);
            break;
        }
    // A table that cannot be counted now, or was not counted before, proves
    // nothing: it fails the audit instead of matching -1 with -1.
    if (contagem == gravada && contagem >= 0)
        return true;
    GravaLog(Format("ERRO: Tabela %s com %d registros (devia ter %d)", tabela.c_str(), contagem, gravada));
    return false;
}

Status TManutencaoLoja::ContagemRegistros(const std::string& modo) {
    GravaLog(Format("### ContagemRegistros(%s) ###", modo.c_str()));
    if (modo == "CONTAGEM") {
        ListaContagem.clear();
        for (const char* tabela : TabelasTransacionais)
            ConfereTabela(tabela, true);
        return Status::Ok();
    }
    int falhas = 0;
    for (const char* tabela : TabelasTransacionais)
        if (!ConfereTabela(tabela, false))
            ++falhas;
    if (falhas == 0)
        return Status::Ok();
    return Status::DataError(Format("ERRO: banco de dados corrompido em %d tabela(s)", falhas));
}

DateTime TManutencaoLoja::UltimaDataMercadoria() {
    const std::string sql = Format("SELECT max(data_hora) FROM %s", "pdv_mercadoria");
    GravaLog(sql);
    return MaxDataHora(sql, UmMesAtras());
}

int TManutencaoLoja::DiasDesde(const char* coluna, const char* tabela) {
    const std::string sql = Format("SELECT max(%s) FROM %s", coluna, tabela);
    GravaLog(sql);
    const DateTime ultima = MaxDataHora(sql, UmMesAtras());
    const double dias = std::floor(DateTime::Now().ToDays() - ultima.ToDays());
    return std::max(static_cast<int>(dias), 10);
}

int TManutencaoLoja::UltimaDataBarcode() { return DiasDesde("dthr_barcode", "pdv_codigo_barras"); }

int TManutencaoLoja::UltimaDataSku() { return DiasDesde("dthr_sku", "pdv_sku_base"); }

}  // namespace pdv
