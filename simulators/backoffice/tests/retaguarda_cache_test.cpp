// The settings resources and their cache files, the remote commands, the
// schema and the catalogue, against the simulator started from a data
// folder.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "platform/fileutils.h"
#include "platform/stationkey.h"
#include "platform/strutils.h"
#include "simulators/backoffice/tests/simfixture.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using testing::FileContents;

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. When
// stat fails the structure is still zeroed, so the result is 0 and a caller expecting 0600 fails
// too.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Two folders keep the two sides apart: data is what the simulator serves, config is where the
// station writes its cache files. Each test begins with the simulator running on that data and the
// client logged in, so it can go straight to a download.
class RetaguardaCache : public testing::SimFixture {
protected:
    void SetUp() override {
        // An ASSERT inside a lambda returns only from the lambda, so the remaining files are still
        // written. The failure is recorded all the same, and gtest then skips the test body.
        const auto write = [this](const std::string& name, const std::string& text) {
            ASSERT_TRUE(WriteFileAtomic(data.File(name), text));
        };
        write("layout.json", R"({"formas":[{"cod_tpag_fk":1,"rotulo":"DINHEIRO"},{"cod_tpag_fk":17,"rotulo":"PIX"}]})");
        write("emitente.json", R"({"id_empresa":1,"pessoa":{"id_pessoa":1,"xnome":"LOJA CENTRO LTDA"}})");
        write("classes.json", R"({"cfisc":[{"id_classe":1,"cst":0,"cfop":5102,"picms":18.0}]})");
        // Each confidential field has a text of its own, so that the encryption test can look for
        // them one by one in the cache file and in the log.
        write("certificado.json", R"({"certificado":"TUlJUEZYLXNlZ3JlZG8=","serial":"SERIAL-77",)"
                                  R"("validade":"2027-01-01","md5_cert":"a1b2c3d4e5","token_csc":"CSC-SEGREDO",)"
                                  R"("id_token":2,"data_login":"2026-12-14 10:00:00"})");
        write("permissoes.json", R"({"perm":[{"cod_trans":1060,"id_nivel":3,"limite_desconto":0}]})");
        write("motivos.json", R"({"tipos":[{"cod_trans":1060,"tipo":2}],"motivos":[{"tipo":2,"codigo":1,)"
                              R"("justif":"Desistência"}]})");
        write("bandeiras.json", R"({"bandeiras":[{"tband":1,"nome":"VISA","cnpja":"01027058000191"}]})");
        write("bandsitef.json", R"({"bandsitef":[{"codigo":20001,"tband":1}]})");
        write("planos.json", R"({"planos":[{"id_plano":1,"id_plu":0}],"formas":[{"id_plano":1,"tpag":3,)"
                             R"("max_parcelas":6}]})");
        write("comprovantes.json", R"({"comprovantes":[]})");
        write("comandos.json", R"({"pdv_ini":[{"secao":"LIMITES","chave":"EnviarCupons","valor":"30"}]})");
        write("schema.json", R"({"schema":"CREATE TABLE t(a);","version":7})");
        write("usuarios.json", R"({"usuarios":[{"id_usuario":31,"nome_usuario":"ana","id_nivel_fk":3,)"
                               R"("senha_md5":"0123456789abcdef0123456789abcdef"}]})");
        write("barcodes.json", R"({"barcodes":[]})");
        write("skus.json", R"({"skus":[]})");
        write("pricelookup.json", R"({"plu":[]})");
        // The two dates lie on either side of 2026-12-05, the moment from which the catalogue test
        // asks for changes, so only the second product counts as changed.
        write("mercadorias.json", R"([{"id_produto":1,"prod_xprod":"CAFÉ","data_hora":"2026-12-01 08:00:00"},)"
                                  R"({"id_produto":2,"prod_xprod":"AÇÚCAR","data_hora":"2026-12-10 09:30:00"}])");
        // The files have to be in place first, since the simulator reads the folder as it starts.
        // The last argument asks for 1000 generated products, which with the two written above
        // make the 1002 that the catalogue test expects.
        StartSimulator(-1, data.Path(), 1000);
        ASSERT_EQ(Login(), Status::Ok());
    }
    std::string Cache(const std::string& name) const { return config.File(name); }

    testing::TempFolder data{"pdv-simdados"};
    testing::TempFolder config{"pdv-config"};
};

TEST_F(RetaguardaCache, EverySettingsResourceIsCachedOnSuccessAndLoaded) {
    struct Case {
        const char* recurso;
        const char* arquivo;
        // The settings downloads share one signature, progress and cache path, so a pointer to
        // member lets a single loop run them all.
        Status (TRetaguarda::*get)(IProgress*, const std::string&);
    };
    // The cache file does not always take the name of the resource: motivos is kept in
    // justificativas.conf. The loaders further down have to be given these same names.
    const Case cases[] = {
        {"layout", "layout.conf", &TRetaguarda::WS_Layout_Get},
        {"emitente", "emitente.conf", &TRetaguarda::WS_Emitente_Get},
        {"classes", "classes.conf", &TRetaguarda::WS_Classes_Get},
        {"certificado", "certificado.conf", &TRetaguarda::WS_Certificado_Get},
        {"permissoes", "permissoes.conf", &TRetaguarda::WS_Permissoes_Get},
        {"motivos", "justificativas.conf", &TRetaguarda::WS_Motivos_Get},
        {"bandeiras", "bandeiras.conf", &TRetaguarda::WS_Bandeiras_Get},
        {"bandsitef", "bandsitef.conf", &TRetaguarda::WS_BandSitef_Get},
        {"planos", "planos.conf", &TRetaguarda::WS_Planos_Get},
        {"comprovantes", "comprovantes.conf", &TRetaguarda::WS_Comprovantes_Get},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((r.*c.get)(nullptr, Cache(c.arquivo)), Status::Ok()) << c.recurso;
        // Read straight after the download, while the last request in the log is still the one
        // this row made.
        const sim::SimRequest rq = LastRequest();
        EXPECT_EQ(rq.method, "GET");
        EXPECT_EQ(rq.path, "/" + std::string(c.recurso) + "/");
        EXPECT_EQ(r.UltimoRecurso, c.recurso);
        // The private mode applies to each settings file, not just to the one with the
        // certificate.
        EXPECT_EQ(ModeOf(Cache(c.arquivo)), 0600u) << c.recurso;
    }
    TRetagLayout layout;
    TRetagEmitente emitente;
    TRetagClassesFiscais classes;
    TRetagPermissoes permissoes;
    TRetagMotivos motivos;
    TRetagBandeiras bandeiras;
    TRetagBandeirasSitef bandsitef;
    TRetagPlanos planos;
    TRetagComprovantes comprovantes;
    // From here on the loaders work from the files alone. Each reads what the loop above stored,
    // so a download that wrote something its loader cannot read would show here.
    EXPECT_EQ(r.CarregaLayout(layout, Cache("layout.conf")), Status::Ok());
    EXPECT_EQ(layout.formas.Count(), 2);
    EXPECT_EQ(r.CarregaEmitente(emitente, Cache("emitente.conf")), Status::Ok());
    EXPECT_EQ(emitente.pessoa.xnome, "LOJA CENTRO LTDA");
    EXPECT_EQ(r.CarregaClasses(classes, Cache("classes.conf")), Status::Ok());
    EXPECT_EQ(r.CarregaPermissoes(permissoes, Cache("permissoes.conf")), Status::Ok());
    EXPECT_EQ(r.CarregaMotivos(motivos, Cache("justificativas.conf")), Status::Ok());
    EXPECT_EQ(motivos.motivos[0].justif, "Desistência");
    EXPECT_EQ(r.CarregaBandeiras(bandeiras, Cache("bandeiras.conf")), Status::Ok());
    EXPECT_EQ(r.CarregaBandSitef(bandsitef, Cache("bandsitef.conf")), Status::Ok());
    EXPECT_EQ(r.CarregaPlanos(planos, Cache("planos.conf")), Status::Ok());
    EXPECT_EQ(r.CarregaComprovantes(comprovantes, Cache("comprovantes.conf")), Status::Ok());
    EXPECT_EQ(r.UltimaResposta, "OK");
    // The cache file ends with a line feed. The test on line ends below shows that an answer
    // already ending in one does not get a second.
    EXPECT_EQ(FileContents(Cache("layout.conf")).back(), '\n');
}

TEST_F(RetaguardaCache, FailedAnswersLeaveTheCacheAndTheLoadersServeIt) {
    const std::string arquivo = Cache("emitente.conf");
    ASSERT_TRUE(r.WS_Emitente_Get(nullptr, arquivo).ok());
    // A good copy has to exist before anything fails; the two comparisons below are made against
    // it.
    const std::string antes = FileContents(arquivo);

    sim->SetFault({.pathPrefix = "/emitente/", .status = 500, .body = "{\"resp\":\"manutenção\"}"});
    const Status erro = r.WS_Emitente_Get(nullptr, arquivo);
    EXPECT_FALSE(erro.ok());
    // The status text is the whole body and not just its resp, with a line feed added at the end
    // that the body did not have.
    EXPECT_EQ(erro.text(), "{\"resp\":\"manutenção\"}\n") << "the error body, as it came";
    EXPECT_EQ(FileContents(arquivo), antes);

    // The fault with status 500 is still set. Getting Offline instead of that error shows that the
    // failed ping is noticed before the answer of the server can count.
    ping.Down("gateway.test");
    const Status offline = r.WS_Emitente_Get(nullptr, arquivo);
    EXPECT_EQ(offline, Status::Offline("OFFLINE: Sem conexão com a nuvem\n"));
    EXPECT_EQ(FileContents(arquivo), antes);
    TRetagEmitente emitente;
    EXPECT_EQ(r.CarregaEmitente(emitente, arquivo), Status::Ok());
    EXPECT_EQ(emitente.pessoa.xnome, "LOJA CENTRO LTDA") << "off line the cache serves";
}

TEST_F(RetaguardaCache, CacheHoldsLineFeedLineEndsAndAnyResp) {
    const std::string arquivo = Cache("layout.conf");
    // The body mixes two conditions: line ends of carriage return plus line feed, both inside and
    // at the end, and a resp other than "OK" under status 200. The file must have plain line feeds
    // and still be written.
    sim->SetFault(
        {.pathPrefix = "/layout/", .status = 200, .body = "{\"resp\":\"Layout em revisão\",\r\n\"formas\":[]}\r\n"});
    // Ok here means that the answer arrived and was stored. WS_Schema_Get, which has no cache
    // file, treats such a resp differently and returns it as Refused.
    ASSERT_EQ(r.WS_Layout_Get(nullptr, arquivo), Status::Ok());
    EXPECT_EQ(FileContents(arquivo), "{\"resp\":\"Layout em revisão\",\n\"formas\":[]}\n");
    TRetagLayout layout;
    EXPECT_EQ(r.CarregaLayout(layout, arquivo), Status::Ok()) << "the loader reads, the caller judges resp";
    EXPECT_EQ(r.UltimaResposta, "Layout em revisão");
}

TEST_F(RetaguardaCache, StrictLoadersReportAMissingOrDamagedFileLenientOnesLogIt) {
    // The text stops in the middle of a key, as a file cut short would.
    ASSERT_TRUE(WriteFileAtomic(Cache("ruim.conf"), "{\"resp\":\"OK\",\"pla\n"));
    struct Case {
        const char* name;
        std::function<Status(const std::string&)> carrega;
        bool tolerante;
    };
    TRetagEmitente emitente;
    TRetagLayout layout;
    TRetagCertificado certificado;
    TRetagPlanos planos;
    TRetagBandeiras bandeiras;
    TRetagBandeirasSitef bandsitef;
    // The identity of the issuer, the layout and the certificate are reported when they cannot be
    // loaded. Plans, card brands and their SiTef mapping only leave a line in the log, and the
    // caller goes on with Ok.
    const Case cases[] = {
        {"emitente", [&](const std::string& a) { return r.CarregaEmitente(emitente, a); }, false},
        {"layout", [&](const std::string& a) { return r.CarregaLayout(layout, a); }, false},
        {"certificado", [&](const std::string& a) { return r.CarregaCertificado(certificado, a); }, false},
        {"planos", [&](const std::string& a) { return r.CarregaPlanos(planos, a); }, true},
        {"bandeiras", [&](const std::string& a) { return r.CarregaBandeiras(bandeiras, a); }, true},
        {"bandsitef", [&](const std::string& a) { return r.CarregaBandSitef(bandsitef, a); }, true},
    };
    for (const Case& c : cases) {
        // nenhum.conf is never created, so each loader meets a file that does not exist and then
        // one that does not parse.
        for (const std::string& arquivo : {Cache("nenhum.conf"), Cache("ruim.conf")}) {
            // Counted before the call because the log is not cleared between rows; only a line
            // added by this load may satisfy the check.
            const std::size_t linhas = log.Lines().size();
            const Status s = c.carrega(arquivo);
            if (c.tolerante) {
                EXPECT_EQ(s, Status::Ok()) << c.name << " " << arquivo;
                EXPECT_GT(log.Lines().size(), linhas) << c.name << ": the error is logged";
            } else {
                EXPECT_FALSE(s.ok()) << c.name << " " << arquivo;
                EXPECT_NE(s.text(), "OK");
            }
        }
    }
}

TEST_F(RetaguardaCache, CertificateCacheIsPrivateAndItsSecretsEncryptedUnderTheStationKey) {
    const std::string arquivo = Cache("certificado.conf");
    // The file already exists with mode 0644. A mode given on opening takes effect only when the
    // file is created, so writing over the old file in place would leave it readable by others.
    ASSERT_TRUE(WriteFileAtomic(arquivo, "antigo", 0644));
    ASSERT_EQ(r.WS_Certificado_Get(nullptr, arquivo), Status::Ok());
    EXPECT_EQ(ModeOf(arquivo), 0600u) << "a file left readable by others is made private";
    // The key lies in the same folder as the cache file. That is what allows the copy in another
    // folder, further down, to play the part of another station.
    EXPECT_TRUE(FileExists(config.File(StationKey::kFileName)));
    const std::string conteudo = FileContents(arquivo);
    for (const char* segredo : {"TUlJUEZYLXNlZ3JlZG8=", "CSC-SEGREDO", "SERIAL-77", "a1b2c3d4e5", "2026-12-14"})
        EXPECT_EQ(conteudo.find(segredo), std::string::npos) << segredo;
    EXPECT_EQ(log.Text().find("CSC-SEGREDO"), std::string::npos);

    // The way back: the loader returns the clear values of the fields that could not be found in
    // the file, so they were encrypted and not just left out.
    TRetagCertificado certificado;
    ASSERT_EQ(r.CarregaCertificado(certificado, arquivo), Status::Ok());
    EXPECT_EQ(certificado.token_csc, "CSC-SEGREDO");
    EXPECT_EQ(certificado.certificado, "TUlJUEZYLXNlZ3JlZG8=");
    EXPECT_EQ(certificado.serial, "SERIAL-77");
    EXPECT_EQ(certificado.md5_cert, "a1b2c3d4e5");
    EXPECT_EQ(certificado.id_token, 2);

    // Another station (another key beside the file) cannot open it.
    testing::TempFolder outra("pdv-config");
    // Only the certificate file is copied, without its key, so the other folder has the encrypted
    // text but not what opens it.
    ASSERT_TRUE(CopyFileTo(arquivo, outra.File("certificado.conf")));
    TRetagCertificado alheio;
    const Status s = r.CarregaCertificado(alheio, outra.File("certificado.conf"));
    EXPECT_EQ(s.code(), Outcome::DataError) << s;
    // alheio is a new object, so an empty field here shows that the failed load left no token in
    // it.
    EXPECT_TRUE(alheio.token_csc.empty());
}

TEST_F(RetaguardaCache, CommandsSchemaUsersAndBatchesSendTheirPaths) {
    // These downloads take no cache path: the answer goes straight into the object passed by the
    // caller.
    TRetagComandos comandos;
    EXPECT_EQ(r.WS_Comandos_Get(nullptr, comandos), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/comandos/");
    EXPECT_EQ(comandos.pdv_ini[0].valor, "30");
    TRetagSchema schema;
    EXPECT_TRUE(r.WS_Schema_Get(nullptr, schema).ok());
    EXPECT_EQ(LastRequest().path, "/schema/");
    EXPECT_EQ(schema.version, 7);
    TRetagUsuarios usuarios;
    EXPECT_EQ(r.WS_Usuarios_Get(nullptr, usuarios), Status::Ok());
    EXPECT_EQ(usuarios.usuarios[0].nome_usuario, "ana");
    TRetagCodBarras barcodes;
    TRetagSkus skus;
    TRetagPlu plu;
    EXPECT_EQ(r.WS_Barcodes_Get(nullptr, barcodes), Status::Ok());
    // The batch flag is part of the path as the simulator records it, so comparing the path checks
    // the query too.
    EXPECT_EQ(LastRequest().path, "/barcodes/?lote=true");
    EXPECT_EQ(r.WS_Skus_Get(nullptr, skus), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/skus/?lote=true");
    EXPECT_EQ(r.WS_PriceLookup_Get(nullptr, plu), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/pricelookup/?lote=true");
    EXPECT_EQ(r.UltimoRecurso, "pricelookup");

    // Two kinds of refusal: under status 200 a resp other than "OK" becomes Refused with only that
    // text, while under status 503 the text is the whole body with a line feed after it.
    sim->SetFault({.pathPrefix = "/schema/", .status = 200, .body = "{\"resp\":\"Sem schema\"}"});
    EXPECT_EQ(r.WS_Schema_Get(nullptr, schema), Status::Refused("Sem schema"));
    sim->SetFault({.pathPrefix = "/usuarios/", .status = 503, .body = "{\"resp\":\"fora\"}"});
    EXPECT_EQ(r.WS_Usuarios_Get(nullptr, usuarios).text(), "{\"resp\":\"fora\"}\n");
}

// An answer that cannot be read is named as such, with what to do, by every
// download, settings and catalogue alike (fault: an empty text, read as
// "/usuarios/ = " by the operator); a settings resource keeps its last good
// cache file, and the log gets the reader's words, never that answer.
TEST_F(RetaguardaCache, UnreadableAnswersAreNamedAndKeepTheCache) {
    TRetagComandos comandos;
    TRetagSchema schema;
    TRetagUsuarios usuarios;
    TRetagMercadorias mercadorias;
    TRetagCodBarras barcodes;
    TRetagSkus skus;
    TRetagPlu plu;
    // Turns a settings download into a call without arguments, so that settings and catalogue fit
    // the same table. The inner lambda copies get and arquivo because it outlives this call;
    // capturing them by reference would leave it with dangling ones.
    const auto cache = [this](Status (TRetaguarda::*get)(IProgress*, const std::string&), const char* arquivo) {
        return [this, get, arquivo] { return (r.*get)(nullptr, Cache(arquivo)); };
    };
    struct Caso {
        const char* recurso;
        std::function<Status()> baixa;
        const char* arquivo;  // the settings' cache file; nullptr for the catalogue
    };
    const Caso casos[] = {
        {"layout", cache(&TRetaguarda::WS_Layout_Get, "layout.conf"), "layout.conf"},
        {"emitente", cache(&TRetaguarda::WS_Emitente_Get, "emitente.conf"), "emitente.conf"},
        {"classes", cache(&TRetaguarda::WS_Classes_Get, "classes.conf"), "classes.conf"},
        {"certificado", cache(&TRetaguarda::WS_Certificado_Get, "certificado.conf"), "certificado.conf"},
        {"permissoes", cache(&TRetaguarda::WS_Permissoes_Get, "permissoes.conf"), "permissoes.conf"},
        {"motivos", cache(&TRetaguarda::WS_Motivos_Get, "justificativas.conf"), "justificativas.conf"},
        {"bandeiras", cache(&TRetaguarda::WS_Bandeiras_Get, "bandeiras.conf"), "bandeiras.conf"},
        {"bandsitef", cache(&TRetaguarda::WS_BandSitef_Get, "bandsitef.conf"), "bandsitef.conf"},
        {"planos", cache(&TRetaguarda::WS_Planos_Get, "planos.conf"), "planos.conf"},
        {"comprovantes", cache(&TRetaguarda::WS_Comprovantes_Get, "comprovantes.conf"), "comprovantes.conf"},
        {"comandos", [&] { return r.WS_Comandos_Get(nullptr, comandos); }, nullptr},
        {"schema", [&] { return r.WS_Schema_Get(nullptr, schema); }, nullptr},
        {"usuarios", [&] { return r.WS_Usuarios_Get(nullptr, usuarios); }, nullptr},
        {"mercadorias", [&] { return r.WS_Mercadorias_Get(nullptr, mercadorias, true, false, 0, DateTime()); },
         nullptr},
        {"barcodes", [&] { return r.WS_Barcodes_Get(nullptr, barcodes); }, nullptr},
        {"skus", [&] { return r.WS_Skus_Get(nullptr, skus); }, nullptr},
        {"pricelookup", [&] { return r.WS_PriceLookup_Get(nullptr, plu); }, nullptr},
    };
    const Status ilegivel = Status::DataError(
        "Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte da retaguarda.");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.recurso);
        const std::string caminho = "/" + std::string(c.recurso) + "/";
        std::string antes;
        // A good download comes first, with no fault set for this path, so there is a last good
        // file to compare with after each failure.
        if (c.arquivo) {
            ASSERT_EQ(c.baixa(), Status::Ok());
            antes = FileContents(Cache(c.arquivo));
        }
        // Every resource gets an answer that is not JSON at all. A settings resource also gets one
        // that starts well and is cut inside a string, with a marker text that can be recognised
        // if it turns up in the wrong place.
        std::vector<sim::SimFault> falhas{{.pathPrefix = caminho, .status = 200, .notJson = true}};
        if (c.arquivo)  // a settings answer may carry the certificate
            falhas.push_back(
                {.pathPrefix = caminho, .status = 200, .body = "{\"resp\":\"OK\",\"x\":\"SEGREDO-NA-RESPOSTA"});
        for (const sim::SimFault& falha : falhas) {
            sim->SetFault(falha);
            // Cleared so that the messages looked for below can come only from this download.
            log.Clear();
            // In the operator's words; the reader's (the parser's English) in the log.
            EXPECT_EQ(c.baixa(), ilegivel);
            // The log line has two parts: the reader's own prefix, with the byte where reading
            // stopped, and then the description given by the JSON library.
            EXPECT_NE(log.Text().find("ERRO JSON: texto inválido no byte "), std::string::npos) << log.Text();
            EXPECT_NE(log.Text().find("syntax error while parsing"), std::string::npos) << log.Text();
            if (c.arquivo)
                EXPECT_EQ(FileContents(Cache(c.arquivo)), antes) << "the last good answer stays";
        }
        // The table then moves on to the next resource with the simulator answering normally
        // again.
        sim->ClearFault();
    }
    EXPECT_EQ(log.Text().find("SEGREDO-NA-RESPOSTA"), std::string::npos) << "a settings answer never reaches the log";
}

TEST_F(RetaguardaCache, CatalogueOfAnySizeByIdBatchAllOrChangedSince) {
    TRetagMercadorias m;
    // This moment appears in the "since" row as datahora=20261205070809, the same digits without
    // separators.
    const DateTime desde = *DateTime::ParseDateTime("2026-12-05 07:08:09", FormatSettings::Machine());
    struct Case {
        const char* name;
        bool todos, lote;
        std::int32_t id;
        const char* path;
        std::int32_t contador;
    };
    const Case cases[] = {
        {"batch", true, true, 0, "/mercadorias/?lote=true", 1002},
        {"all", true, false, 0, "/mercadorias/?todos=true", 1002},
        {"since", false, false, 0, "/mercadorias/?datahora=20261205070809", 1},
        {"one, flags ignored", true, true, 2, "/mercadorias/2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.WS_Mercadorias_Get(nullptr, m, c.todos, c.lote, c.id, desde).code(), Outcome::Ok) << c.name;
        EXPECT_EQ(m.contador, c.contador) << c.name;
        EXPECT_EQ(LastRequest().path, c.path) << c.name;
        // The same object serves every row. Falling from 1002 products to 1 shows that a download
        // replaces the earlier list and does not add to it.
        EXPECT_EQ(m.produtos.Count(), c.contador) << c.name;
    }
    // What is left in m comes from the last row, the request for id 2.
    EXPECT_EQ(m.produtos[0].prod_xprod, "AÇÚCAR");

    // Five thousand 'x' characters under status 200 are not JSON. For the catalogue the log has to
    // give the size of such an answer in place of its content.
    sim->SetFault({.pathPrefix = "/mercadorias/", .status = 200, .bodyBytes = 5000});
    EXPECT_EQ(r.WS_Mercadorias_Get(nullptr, m, true, true, 0, desde).code(), Outcome::DataError);
    EXPECT_NE(log.Text().find("JSON com 5000 bytes"), std::string::npos);
    // A run of 200 is looked for, not a single 'x', so a short excerpt in the parser's message is
    // still allowed.
    EXPECT_EQ(log.Text().find(std::string(200, 'x')), std::string::npos) << "not the answer itself";
    // The fault on /mercadorias/ remains set, so Offline in place of DataError shows that its body
    // was not what decided the result.
    ping.Down("gateway.test");
    EXPECT_EQ(r.WS_Mercadorias_Get(nullptr, m, true, true, 0, desde).code(), Outcome::Offline);
    EXPECT_NE(log.Text().find("OFFLINE: Sem conexão com a nuvem"), std::string::npos);
}

}  // namespace
}  // namespace pdv
