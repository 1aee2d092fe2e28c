#include "platform/fileutils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "platform/diariogravacoes.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public ::testing::Test {
protected:
    static unsigned ModeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::size_t EntriesInDir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    testing::TempFolder folder_{"pdv-fileutils"};
    const std::string dir_ = folder_.Path();
};

TEST_F(FileUtilsTest, AtomicWriteSetsModeOfNewFileAndKeepsModeOfExistingOne) {
    const std::string path = dir_ + "pdv.ini";
    ASSERT_TRUE(WriteFileAtomic(path, "first", 0600));
    EXPECT_EQ(ReadFileText(path), std::optional<std::string>("first"));
    EXPECT_EQ(ModeOf(path), 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string binary("a\0b\n", 4);
    ASSERT_TRUE(WriteFileAtomic(path, binary, 0600));
    EXPECT_EQ(ReadFileText(path), std::optional<std::string>(binary));
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(EntriesInDir(), 1u) << "no temporary file left behind";
}

TEST_F(FileUtilsTest, FailuresReportFalseWithReason) {
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic(dir_ + "missing/pdv.ini", "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadFileText(dir_ + "nothing"), std::nullopt);
    EXPECT_EQ(ReadFileText(dir_), std::nullopt) << "a directory is not a text file";
    EXPECT_FALSE(CopyFileTo(dir_ + "nothing", dir_ + "copy"));
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_TRUE(DirectoryExists(dir_));
}

TEST_F(FileUtilsTest, CopyKeepsBytesAndModeAndAppendAdds) {
    const std::string from = dir_ + "tool.sh";
    const std::string to = dir_ + "copy.sh";
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.push_back(static_cast<char>(i % 256));
    ASSERT_TRUE(WriteFileAtomic(from, bytes, 0750));
    ASSERT_TRUE(WriteFileAtomic(to, "old content", 0600));
    ASSERT_TRUE(CopyFileTo(from, to));
    EXPECT_EQ(ReadFileText(to), std::optional<std::string>(bytes));
    EXPECT_EQ(ModeOf(to), 0750u);

    const std::string log = dir_ + "pdv05.log";
    ASSERT_TRUE(AppendFileText(log, "one\n"));
    ASSERT_TRUE(AppendFileText(log, "two\n"));
    EXPECT_EQ(ReadFileText(log), std::optional<std::string>("one\ntwo\n"));
}

TEST_F(FileUtilsTest, ForceDirectoriesCreatesTheWholeChain) {
    const std::string deep = dir_ + "a/b/c";
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)) << "already there is fine";
    ASSERT_TRUE(WriteFileAtomic(dir_ + "file", "x"));
    EXPECT_FALSE(ForceDirectories(dir_ + "file/sub"));
}

TEST_F(FileUtilsTest, PrivateFolderLogAndLeftoverTemporaryFiles) {
    // Every folder made for a private one is 0700; an existing one of ours
    // is narrowed to 0700.
    const std::string deep = dir_ + "cfg/pdv";
    ASSERT_TRUE(ForcePrivateDirectory(deep));
    EXPECT_EQ(ModeOf(dir_ + "cfg"), 0700u);
    EXPECT_EQ(ModeOf(deep), 0700u);
    ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
    ASSERT_TRUE(ForcePrivateDirectory(deep + "/"));
    EXPECT_EQ(ModeOf(deep), 0700u);
    ASSERT_TRUE(WriteFileAtomic(dir_ + "file", "x"));
    EXPECT_FALSE(ForcePrivateDirectory(dir_ + "file/sub"));

    const std::string log = deep + "/pdv05.log";
    ASSERT_TRUE(AppendFileText(log, "one\n", 0600));
    EXPECT_EQ(ModeOf(log), 0600u);

    // Only the temporary names of the target go: a name a person gives
    // (".pdv.ini.backup") and the form without the mark stay.
    const std::string ini = deep + "/pdv.ini";
    const char* kept[] = {"/.pdv.ini.abc",    "/pdv.ini.bak",     "/.outro.ini.~pdvtmp~a1B2c3",
                          "/.pdv.ini.backup", "/.pdv.ini.old123", "/.pdv.ini.a1B2c3",
                          "/pdv.ini"};
    ASSERT_TRUE(WriteFileAtomic(deep + "/.pdv.ini.~pdvtmp~a1B2c3", "x"));
    for (const char* name : kept)
        ASSERT_TRUE(WriteFileAtomic(deep + name, "x"));
    RemoveLeftoverTempFiles(ini);
    EXPECT_FALSE(fs::exists(deep + "/.pdv.ini.~pdvtmp~a1B2c3"));
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(deep + name)) << name;
}

TEST(FileUtilsFs, LeftoverTempFilesUnderAFolderTreeAreRemovedByNameOnly) {
    testing::TempFolder tmp("fu-tempunder");
    const std::string raiz = tmp.Path() + "XML";
    ASSERT_TRUE(ForceDirectories(raiz + "/12345678000199/202403"));
    // Names a stop left behind and names of real files beside them.
    const char* temporarios[] = {"/.nota-nfe.xml.~pdvtmp~a1B2c3", "/12345678000199/.x-env.xml.~pdvtmp~ZZ9zz9",
                                 "/12345678000199/202403/.352403-nfe.xml.~pdvtmp~000000"};
    const char* reais[] = {"/nota-nfe.xml",
                           "/.nota-nfe.xml.abc",
                           "/nota-nfe.xml.~pdvtmp~a1B2c3",
                           "/.pdv.ini.~pdvtmp~a1B2c3",
                           "/.nota-nfe.xml.a1B2c3",
                           "/.nota-nfe.xml.backup",
                           "/.nota-nfe.xml.~pdvtmp~a1B2c",
                           "/.nota-nfe.xml.pdvtmp~a1B2c3",
                           "/12345678000199/202403/.oculto.xml",
                           "/12345678000199/.nota-nfe.xml.a1B2c!"};
    for (const char* nome : temporarios)
        ASSERT_TRUE(WriteFileAtomic(raiz + nome, "x")) << nome;
    for (const char* nome : reais)
        ASSERT_TRUE(WriteFileAtomic(raiz + nome, "x")) << nome;
    std::vector<std::string> removidos;
    EXPECT_EQ(RemoveLeftoverTempFilesUnder(raiz, ".xml", &removidos), 3);
    EXPECT_EQ(removidos.size(), 3u);
    for (const char* nome : temporarios)
        EXPECT_FALSE(fs::exists(raiz + nome)) << nome;
    for (const char* nome : reais)
        EXPECT_TRUE(fs::exists(raiz + nome)) << nome;
    EXPECT_TRUE(IsLeftoverTempName(".pdv.ini.~pdvtmp~a1B2c3"));
    EXPECT_FALSE(IsLeftoverTempName(".pdv.ini.~pdvtmp~a1B2c3", ".xml"));
    EXPECT_FALSE(IsLeftoverTempName("..~pdvtmp~a1B2c3"));
    EXPECT_FALSE(IsLeftoverTempName(".pdv.ini.a1B2c3"));
}

TEST(FileUtilsFs, DurableFoldersAreMadeWholeAndExistingOnesKept) {
    testing::TempFolder tmp("fu-durdirs");
    const std::string fundo = tmp.Path() + "a/b/c";
    EXPECT_TRUE(ForceDurableDirectories(fundo));
    EXPECT_TRUE(DirectoryExists(fundo));
    EXPECT_TRUE(ForceDurableDirectories(fundo + "/"));
    ASSERT_TRUE(WriteFileAtomic(tmp.Path() + "arquivo", "x"));
    EXPECT_FALSE(ForceDurableDirectories(tmp.Path() + "arquivo/d"));
}

TEST(FileUtilsPath, NamePartsAndExtensions) {
    struct Case {
        const char* path;
        const char* name;
        const char* dir;
        const char* withIni;
        const char* bare;
    };
    const Case cases[] = {
        {"/a/b/pdv.ini", "pdv.ini", "/a/b/", "/a/b/pdv.ini", "pdv"},
        {"/a/b.d/file", "file", "/a/b.d/", "/a/b.d/file.ini", "file"},
        {"backup.tar.gz", "backup.tar.gz", "", "backup.tar.ini", "backup.tar"},
        {"/home/u/.bashrc", ".bashrc", "/home/u/", "/home/u/.bashrc.ini", ".bashrc"},
        {"/a/b/", "", "/a/b/", "/a/b/.ini", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".ini"), c.withIni) << c.path;
        EXPECT_EQ(ExtractFileNameWithoutExt(c.path), c.bare) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExtractFileName(ExecutablePath()), "platform_tests");
}

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (const auto& [n, v] : saved_) {
            if (v)
                ::setenv(n.c_str(), v->c_str(), 1);
            else
                ::unsetenv(n.c_str());
        }
    }
    static void Set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(FileUtilsEnv, ConfigDirFollowsXdgOnlyWhenAbsolute) {
    EnvGuard guard{"XDG_CONFIG_HOME", "HOME", "TMPDIR"};
    EnvGuard::Set("HOME", "/home/caixa/");
    struct Case {
        const char* xdg;
        const char* want;
    };
    const Case cases[] = {
        {"/srv/cfg", "/srv/cfg/pdv/"},
        {"/srv/cfg/", "/srv/cfg/pdv/"},
        {"relative/cfg", "/home/caixa/.config/pdv/"},
        {"", "/home/caixa/.config/pdv/"},
        {nullptr, "/home/caixa/.config/pdv/"},
    };
    for (const Case& c : cases) {
        EnvGuard::Set("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(AppConfigDir("pdv"), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
    EXPECT_EQ(HomeDirectory(), "/home/caixa");

    EnvGuard::Set("TMPDIR", "/var/tmp");
    EXPECT_EQ(TempDirectory(), "/var/tmp/");
    EnvGuard::Set("TMPDIR", nullptr);
    EXPECT_EQ(TempDirectory(), "/tmp/");
}

}  // namespace
}  // namespace pdv
