/*
 * Runs IniFile against real files in a temporary folder and compares the result byte for byte.
 * Constructing an IniFile loads the file into memory; writes and deletions change only that copy
 * and set dirty(), and UpdateFile() carries them to disk. A test therefore puts its text first,
 * then constructs, edits and saves, and only then reads the file back. Section and key names match
 * in any letter case, while text that was not edited keeps its spelling, comments, blanks and line
 * ends.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/fileutils.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {}
    // Runs before the members are destroyed, so the owner has full access to the folder again by
    // the time folder_ goes.
    void TearDown() override { ::chmod(dir_.c_str(), 0700); }
    // A failed ASSERT here marks the test as failed but returns only from this helper; the test
    // body carries on.
    void Put(const std::string& text) { ASSERT_TRUE(WriteFileAtomic(path_, text)); }
    // The marker keeps a file that could not be read apart from one that is empty.
    std::string Get() const { return ReadFileText(path_).value_or("<missing>"); }

    testing::TempFolder folder_{"pdv-inifile"};
    // Members are initialised in declaration order, so folder_ must stay above dir_, and dir_
    // above path_. File names are appended directly, which relies on the path ending in a slash.
    const std::string dir_ = folder_.Path();
    const std::string path_ = dir_ + "pdv.ini";
};

TEST_F(IniFileTest, SavingChangesOnlyWhatWasWritten) {
    Put("; station settings\n"
        "[RETAGUARDA]\n"
        "Servidor = api.loja.example \n"
        "Extra=keep = this\n"
        "\n"
        "[ESTACAO]\n"
        "# the drawer\n"
        "NumPdv=3\n"
        "Impressora=/dev/usb/lp0\n"
        "\n"
        "\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("retaguarda", "SERVIDOR", ""), "api.loja.example");
    // The line splits at its first equals sign, so later ones belong to the value. Blanks around a
    // value are dropped when reading but stay in the file, as the Servidor line shows.
    EXPECT_EQ(ini.ReadString("RETAGUARDA", "extra", ""), "keep = this");
    EXPECT_FALSE(ini.dirty());

    ini.WriteInteger("estacao", "numpdv", 4);  // existing key, other spelling
    ini.WriteString("RETAGUARDA", "Porta", "9090");  // new key in an existing section
    ini.UpdateFile();

    // NumPdv keeps the file's spelling although it was written as "numpdv". Porta lands after the
    // section's last key, before the blank line that separates it from [ESTACAO].
    EXPECT_EQ(Get(),
              "; station settings\n"
              "[RETAGUARDA]\n"
              "Servidor = api.loja.example \n"
              "Extra=keep = this\n"
              "Porta=9090\n"
              "\n"
              "[ESTACAO]\n"
              "# the drawer\n"
              "NumPdv=4\n"
              "Impressora=/dev/usb/lp0\n"
              "\n"
              "\n");
    EXPECT_FALSE(ini.dirty());
    EXPECT_EQ(IniFile(path_).ReadInteger("ESTACAO", "NumPdv", -1), 4);
}

TEST_F(IniFileTest, NewFileIsPrivateAndLeftoversOfACrashGo) {
    // A write interrupted after its temporary file was made left it behind.
    ASSERT_TRUE(WriteFileAtomic(dir_ + ".pdv.ini.~pdvtmp~Xy12Zq", "[RETAGUARDA]\nServidor=meio escrito\n"));
    {
        IniFile ini(path_);
        ini.WriteString("RETAGUARDA", "Servidor", "retaguarda.test");
        ini.UpdateFile();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(dir_ + ".pdv.ini.~pdvtmp~Xy12Zq"));
    // The one entry left is pdv.ini itself: saving must not leave a temporary file of its own
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, NewSectionsGoAtTheEndAfterOneBlankLine) {
    {
        IniFile ini(path_);  // no file yet
        ini.WriteString("RETAGUARDA", "Servidor", "x");
        ini.WriteBool("ESTACAO", "SemGaveta", true);
        ini.WriteBool("ESTACAO", "GavetaSinalInvertido", false);
        ini.UpdateFile(0600);
    }
    EXPECT_EQ(Get(), "[RETAGUARDA]\nServidor=x\n\n[ESTACAO]\nSemGaveta=1\nGavetaSinalInvertido=0\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Put("[A]\nk=1\n\n");  // already ends with a blank line: no second one
    IniFile ini(path_);
    ini.WriteString("B", "k", "2");
    EXPECT_EQ(ini.Text(), "[A]\nk=1\n\n[B]\nk=2\n");
}

TEST_F(IniFileTest, WritesOnlyWhenSomethingChanged) {
    Put("[ESTACAO]\nEmpresa=12\n");
    IniFile ini(path_);
    // Writing the value already stored is no change, so dirty() stays false.
    ini.WriteInteger("ESTACAO", "Empresa", 12);
    ini.DeleteKey("ESTACAO", "NoSuchKey");
    ini.EraseSection("NOSUCHSECTION");
    EXPECT_FALSE(ini.dirty());
    // With the file gone, any write by UpdateFile() would show by creating it again.
    fs::remove(path_);
    ini.UpdateFile();
    EXPECT_FALSE(fs::exists(path_)) << "an unchanged file is not written";
}

TEST_F(IniFileTest, TypedReadsFallBackToTheDefault) {
    Put("[S]\nnum= 7 \nneg=-2\ntext=abc\nempty=\nzero=0\nbig=5000000000\nyes=yes\n");
    IniFile ini(path_);
    // Each key is read as a flag with both defaults. Equal columns mean the stored value decided,
    // as with num (7, nonzero, so true); differing columns mean the default came through, as with
    // "yes", which is not accepted as a flag.
    struct Case {
        const char* key;
        std::int32_t integer;
        bool flagDefTrue;
        bool flagDefFalse;
    };
    const Case cases[] =
        {
            {"num", 7, true, true},       {"neg", -2, true, true},    {"zero", 0, false, false},
            {"text", -1, true, false},    {"empty", -1, true, false}, {"yes", -1, true, false},
            {"big", -1, true, true},  // out of 32-bit range, still an integer for the flag
            {"missing", -1, true, false},
        };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInteger("S", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.flagDefTrue) << c.key;
        EXPECT_EQ(ini.ReadBool("S", c.key, false), c.flagDefFalse) << c.key;
    }
    // 5000000000 exceeds the 32-bit maximum of 2147483647, so ReadInteger gave -1 above, while the
    // 64-bit read returns it whole.
    EXPECT_EQ(ini.ReadInt64("S", "big", -1), 5000000000);
    EXPECT_TRUE(ini.ValueExists("S", "empty"));
    // A key with an empty value exists, so the string read returns the empty text; only a missing
    // key yields the default.
    EXPECT_EQ(ini.ReadString("S", "empty", "def"), "");
    EXPECT_EQ(ini.ReadString("S", "missing", "def"), "def");
}

TEST_F(IniFileTest, KeepsBomCrLfAndUtf8Text) {
    // The literal is split after \xAD because a hex escape takes every hex digit that follows, and
    // the "da" would be swallowed into it.
    Put("\xEF\xBB\xBF[OFFLINE]\r\nResposta=Opera\xC3\xA7\xC3\xA3o conclu\xC3\xAD"
        "da\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("OFFLINE", "Resposta", ""),
              "Opera\xC3\xA7\xC3\xA3o conclu\xC3\xAD"
              "da");
    // The new line must end in CR LF like the rest of the file, and the byte order mark must not
    // hide the first section header.
    ini.WriteString("OFFLINE", "Producao", "1");
    ini.UpdateFile();
    EXPECT_EQ(Get(),
              "\xEF\xBB\xBF[OFFLINE]\r\nResposta=Opera\xC3\xA7\xC3\xA3o conclu\xC3\xAD"
              "da\r\nProducao=1\r\n");
}

TEST_F(IniFileTest, ValueWithLineBreaksCannotAddKeysOrSections) {
    Put("[RETAGUARDA]\nServidor=api.loja.example\n");
    IniFile ini(path_);
    ini.WriteString("OFFLINE", "Resposta", "ok\n[RETAGUARDA]\r\nServidor=evil.example");
    ini.UpdateFile();
    // Parsing the saved file again is the real check, since a line break kept in the value would
    // only become a section or key there. Each CR or LF turns into one blank, hence two blanks
    // where "\r\n" stood.
    IniFile again(path_);
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"RETAGUARDA", "OFFLINE"}));
    EXPECT_EQ(again.ReadString("RETAGUARDA", "Servidor", ""), "api.loja.example");
    EXPECT_EQ(again.ReadString("OFFLINE", "Resposta", ""), "ok [RETAGUARDA]  Servidor=evil.example");
}

TEST_F(IniFileTest, SectionsKeysAndDeletion) {
    // A key above the first header belongs to no section, yet its line survives the edits below.
    Put("top=ignored\n[A]\n; k=comment\nk1=1\nK2=2\n[b]\nx=1\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"k1", "K2"}));
    EXPECT_FALSE(ini.ValueExists("A", "; k"));
    EXPECT_TRUE(ini.SectionExists("B"));
    ini.DeleteKey("a", "k2");
    ini.EraseSection("B");
    EXPECT_TRUE(ini.dirty());
    EXPECT_EQ(ini.Text(), "top=ignored\n[A]\n; k=comment\nk1=1\n");
}

// A name that occurs twice finds its first section; erasing that one finds
// the next, and a section written later is found among thousands.
TEST_F(IniFileTest, RepeatedSectionNamesAndManySections) {
    IniFile ini("");
    ini.LoadText("[S]\nk=1\n[s]\nk=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    ini.EraseSection("s");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    ini.EraseSection("S");
    EXPECT_FALSE(ini.SectionExists("S"));
    for (int i = 0; i < 5000; ++i)
        ini.WriteInteger("Item" + std::to_string(i), "n", i);
    EXPECT_EQ(ini.ReadInteger("ITEM4321", "N", -1), 4321);
    // Loading replaces the whole content, so names from the earlier text must no longer be found.
    ini.LoadText("[Outra]\nk=3\n");
    EXPECT_FALSE(ini.SectionExists("Item1"));
    EXPECT_EQ(ini.ReadString("outra", "k", ""), "3");
}

// A settings file that cannot be read or written is told by its name and
// the cause in Portuguese; its folder goes to the log only.
TEST_F(IniFileTest, ErrorsAreReportedNotSwallowed) {
    testing::LogCapture log;
    // A folder under the file's name exists but cannot be read as text. The constructor must throw
    // then, instead of starting empty as it does for a missing file.
    fs::create_directory(dir_ + "adir.ini");
    try {
        IniFile lido(dir_ + "adir.ini");
        FAIL() << "existing but unreadable";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Não foi possível ler o arquivo de configuração adir.ini: o caminho é uma pasta");
    }
    EXPECT_NE(log.Text().find(dir_ + "adir.ini"), std::string::npos) << log.Text();

    // A missing folder is no error yet; it surfaces when UpdateFile() tries to write.
    IniFile ini(dir_ + "no/such/dir/pdv.ini");
    ini.WriteString("S", "k", "v");
    try {
        ini.UpdateFile();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Não foi possível gravar o arquivo de configuração pdv.ini: pasta ou arquivo não encontrado");
    }
    EXPECT_NE(log.Text().find(dir_ + "no/such/dir/pdv.ini"), std::string::npos) << log.Text();
    // Changes remain pending after a failed save, so a later UpdateFile() still has them to write.
    EXPECT_TRUE(ini.dirty()) << "still unsaved";
}

TEST_F(IniFileTest, DatesInMachineFormat) {
    IniFile ini(path_);
    const DateTime midnight = *DateTime::Encode(2024, 3, 5);
    const DateTime morning = *DateTime::Encode(2024, 3, 5, 7, 8, 9);
    // WriteDate drops the time of day, here 07:08:09. WriteDateTime leaves the time out only at
    // midnight, which is also why the default DateTime appears as the bare date 1899-12-30.
    ini.WriteDate("ESTACAO", "DataLogin", morning);
    ini.WriteDateTime("ESTACAO", "Midnight", midnight);
    ini.WriteDateTime("ESTACAO", "UltimoConsumoIndevido", morning);
    ini.WriteDateTime("ESTACAO", "Zero", DateTime());
    EXPECT_EQ(ini.Text(),
              "[ESTACAO]\n"
              "DataLogin=2024-03-05\n"
              "Midnight=2024-03-05\n"
              "UltimoConsumoIndevido=2024-03-05 07:08:09\n"
              "Zero=1899-12-30\n");
}

}  // namespace
}  // namespace pdv
