/*
 * Exercises a settings file held in memory: bytes are loaded, looked up by section and key,
 * edited, and turned back into text or saved. Expected results are mostly whole file contents, so
 * a lost comment or an altered line break fails a test just as a wrong value does. Saving is also
 * tested against changes that came from elsewhere: a second object in the same process, several
 * processes at once, or a path that cannot be written. The last tests reach the same object
 * through the host's shared store and by method name.
 */
#include "host/core/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::IniFile;

// The tests that use a file share one path in the fixture's root folder. The helpers recode
// between the UTF-8 of the test source and the code page 852 bytes on disk, so expectations can be
// written as plain Polish text.
class IniFileTest : public testing_host::HostFixture {
 protected:
  fs::path iniPath() const { return root() / "Ustawienia.ini"; }
  // Writes the UTF-8 text of the test as the code page 852 bytes of the file.
  void writeIni(const std::string& utf8) { writeFile(iniPath(), rt::utf8ToCp852(utf8)); }
  std::string readIni() const { return rt::cp852ToUtf8(readFile(iniPath())); }
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a written-out list. A temporary file left behind by a save would show up as an extra name.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(IniFileTest, ReadsWithWindowsConventions) {
  // The second [ustawienia] differs from the first only in case, so it counts as a duplicate whose
  // keys are not seen. The last line has no line break and must still be read.
  writeIni(
      "Poza=przed pierwszą sekcją\r\n"
      "; komentarz\r\n"
      "[Ustawienia]\r\n"
      "  Klucz =  wartość z ; średnikiem  \r\n"
      "Cytat=\"  w cudzysłowie \"\r\n"
      "Hasło=tajne\r\n"
      "Dup=pierwszy\r\n"
      "Dup=drugi\r\n"
      "  ;Wcięty=komentarz\r\n"
      "bez znaku równości\r\n"
      "=bez nazwy\r\n"
      "Pusty=\r\n"
      "[ustawienia]\r\n"
      "Inny=z drugiej kopii sekcji\r\n"
      "[ Tłumaczenie ]\r\n"
      "Język=pl");
  auto ini = IniFile::create();
  ini->load(iniPath());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Names match in either case, Polish letters included, so HASŁO finds Hasło. Quotes and an inner
  // semicolon stay part of the value, while blanks around it go. Of two Dup lines the first wins,
  // and whatever is not found reads as an empty text.
  const Case cases[] = {
      {"USTAWIENIA", "klucz", "wartość z ; średnikiem"},
      {"Ustawienia", "Cytat", "\"  w cudzysłowie \""},
      {"ustawienia", "HASŁO", "tajne"},
      {"Ustawienia", "Dup", "pierwszy"},
      {"Ustawienia", "Inny", ""},
      {"Ustawienia", ";Wcięty", ""},
      {"Ustawienia", "Poza", ""},
      {"Ustawienia", "", ""},
      {"TŁUMACZENIE", "JĘZYK", "pl"},
      {"Ustawienia", "Brak", ""},
      {"Brak", "Klucz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini->get(c.section, c.key), c.expected);
  }
  // An empty value and a missing key both read as "", so hasKey is what tells them apart: Pusty is
  // there, Inny is not.
  EXPECT_TRUE(ini->hasKey("ustawienia", "pusty"));
  EXPECT_FALSE(ini->hasKey("Ustawienia", "Inny"));
  // Names come back as first written in the file, without the blanks inside the brackets, and the
  // duplicate section is not listed twice.
  EXPECT_EQ(ini->sections(), (std::vector<std::string>{"Ustawienia", "Tłumaczenie"}));
  EXPECT_EQ(ini->keys("USTAWIENIA"),
            (std::vector<std::string>{"Klucz", "Cytat", "Hasło", "Dup", "Pusty"}));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndSaveCreatesItWithCrLf) {
  auto ini = IniFile::create();
  // Loading a path where no file exists is no error; it gives an empty object that remembers where
  // to save.
  ini->load(iniPath());
  EXPECT_EQ(ini->get("Ustawienia", "Klucz"), "");
  EXPECT_FALSE(ini->hasSection("Ustawienia"));
  EXPECT_FALSE(fs::exists(iniPath()));
  ini->update("Tłumaczenie", "Język", "pl");
  ini->update("Tłumaczenie", "Język-UI", "en");
  ini->update("Inne", "Nowosci", "1");
  ini->save();
  EXPECT_EQ(readFile(iniPath()), rt::utf8ToCp852("[Tłumaczenie]\r\nJęzyk=pl\r\nJęzyk-UI=en\r\n"
                                                 "[Inne]\r\nNowosci=1\r\n"));
  // The letter ł takes one byte here, so four bytes cover the bracket, T, ł and u; in UTF-8 they
  // would end before the u.
  EXPECT_EQ(readFile(iniPath()).substr(0, 4), "[T\x88u") << "Polish letters are code page 852";
  EXPECT_EQ(folderEntries(),
            (std::vector<std::string>{"2025", "2026", "Biuro", "Rdzen", "Ustawienia.ini"}));
}

// The same edits on a file with LF and with CRLF line breaks: untouched lines
// (comments, lines it does not understand, binary bytes) stay byte for byte,
// new lines take the file's line break, a new key goes after the last key of
// its section and a new section at the end.
TEST_F(IniFileTest, SaveChangesOnlyWhatWasChangedKeepingLineBreaks) {
  for (const std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
    // Joins the lines with the line break under test. With finalBreak false the break after the
    // last line is cut off again, two bytes for CRLF.
    auto lines = [&](std::initializer_list<std::string> ls, bool finalBreak) {
      std::string out;
      for (const std::string& l : ls) out += l + eol;
      if (!finalBreak) out.resize(out.size() - eol.size());
      return out;
    };
    // The length 3 is given and the zero byte is added separately, because a plain C string would
    // end at a zero. These bytes are joined on after the recoding to code page 852, since they are
    // not UTF-8 text.
    const std::string binary = std::string("\x01\xff\xfe", 3) + std::string(1, '\0') + "binarne";
    const std::string before =
        rt::utf8ToCp852(lines({"; nagłówek", "[A]", "x = 1  ", "y=2", "", "; koniec A", "[B]",
                               "śmieci bez znaku", "[niedomknięta"},
                              true)) +
        binary + eol + "z=3";
    writeFile(iniPath(), before);
    auto ini = IniFile::create();
    ini->load(iniPath());
    EXPECT_EQ(ini->serialize(), before);
    EXPECT_EQ(ini->get("B", "z"), "3");
    // Just the value is replaced: "x = 1  " becomes "x = 10  ", with the blanks around the equals
    // sign and at the end kept.
    ini->update("A", "x", "10");
    ini->update("a", "Nowy", "ń");
    // With y gone, Nowy stands straight after x, still ahead of the empty line and the closing
    // comment of [A].
    ini->remove("A", "Y");
    // Writing the value z already has leaves its line as it is. The line had no break at the end
    // of the file, and gets one because [C] now follows it.
    ini->update("B", "z", "3");
    ini->update("C", "k", "v");
    ini->remove("C", "brak");
    const std::string after =
        rt::utf8ToCp852(lines({"; nagłówek", "[A]", "x = 10  ", "Nowy=ń", "", "; koniec A", "[B]",
                               "śmieci bez znaku", "[niedomknięta"},
                              true)) +
        binary + eol + lines({"z=3", "[C]", "k=v"}, true);
    EXPECT_EQ(ini->serialize(), after);
    ini->save();
    EXPECT_EQ(readFile(iniPath()), after);
    EXPECT_EQ(ini->get("A", "nowy"), "ń");
    EXPECT_FALSE(ini->hasKey("A", "y"));
  }
}

// Files larger than the blocks saving writes in: long untouched runs, a
// changed line between them and a new key.
TEST_F(IniFileTest, LargeFileSavesOnlyTheChangedLines) {
  // 6000 lines of 48 characters plus the digits of their number, with an 8-byte header, make
  // 310898 bytes.
  std::string before = "[Duza]\r\n";
  for (int i = 0; i < 6000; ++i) {
    before += "Klucz" + std::to_string(i) + "=" + std::string(40, 'a' + i % 26) + "\r\n";
  }
  writeFile(iniPath(), before);
  auto ini = IniFile::create();
  ini->load(iniPath());
  ini->update("Duza", "Klucz3000", "zmieniony");
  ini->update("Duza", "Nowy", "1");
  ini->save();
  std::string expected = before;
  // 3000 % 26 is 10, so the old value is forty times the letter k.
  const std::string old = "Klucz3000=" + std::string(40, 'a' + 3000 % 26);
  expected.replace(expected.find(old), old.size(), "Klucz3000=zmieniony");
  expected += "Nowy=1\r\n";
  EXPECT_EQ(readFile(iniPath()), expected);
  // Another program's save in between takes the merging path.
  auto other = IniFile::create();
  other->load(iniPath());
  other->update("Inna", "k", "v");
  other->save();
  // ini has not seen the section [Inna] that the other object has just saved. Its own save must
  // change Klucz0 and still keep that section.
  ini->update("Duza", "Klucz0", "z");
  ini->save();
  // "Klucz0=" is 7 characters and its old value 40. The equals sign in the searched text keeps
  // Klucz00-like or longer names from matching.
  expected.replace(expected.find("Klucz0=a"), 7 + 40, "Klucz0=z");
  EXPECT_EQ(readFile(iniPath()), expected + "[Inna]\r\nk=v\r\n");
}

TEST_F(IniFileTest, DeleteRemovesDuplicatesSoTheKeyStaysDeleted) {
  writeIni("[S]\nk=1\nk=2\nm=3\n");
  auto ini = IniFile::create();
  ini->load(iniPath());
  // Both k lines must go. Were just the first removed, k=2 would become the value of the key.
  ini->remove("s", "K");
  EXPECT_EQ(ini->get("S", "k"), "");
  ini->save();
  EXPECT_EQ(readIni(), "[S]\nm=3\n");
  ini->update("S", "k", "4");
  EXPECT_EQ(ini->serialize(), "[S]\nm=3\nk=4\n");
  // Of duplicate sections the first takes the edits.
  ini->loadBytes("[D]\na=1\n\n[d]\nb=2\n");
  // The b=2 in the second copy is not touched: b counts as new in the first copy and goes after
  // its last key, ahead of the empty line.
  ini->update("D", "b", "3");
  ini->remove("D", "a");
  EXPECT_EQ(ini->serialize(), "[D]\nb=3\n\n[d]\nb=2\n");
}

TEST_F(IniFileTest, TwoWritersOfOneFileKeepEachOthersKeys) {
  writeIni("[Ustawienia]\r\nWspolny=0\r\nUsuwany=x\r\n; uwaga\r\n");
  auto a = IniFile::create();
  auto b = IniFile::create();
  a->load(iniPath());
  b->load(iniPath());
  a->update("Ustawienia", "Wspolny", "od A");
  a->update("Drukarka", "Kopie", "2");
  b->update("Ustawienia", "TylkoB", "od B");
  b->remove("Ustawienia", "Usuwany");
  b->update("Ustawienia", "Wspolny", "0");  // unchanged from what b loaded: not b's change
  // a saves first, so b then meets a file that differs from the one it loaded. b has to put its
  // own changes, TylkoB added and Usuwany removed, into a's text rather than write its old copy
  // back.
  a->save();
  b->save();
  EXPECT_EQ(readIni(),
            "[Ustawienia]\r\nWspolny=od A\r\nTylkoB=od B\r\n; uwaga\r\n[Drukarka]\r\nKopie=2\r\n");
  EXPECT_EQ(b->get("Ustawienia", "Wspolny"), "od A") << "after saving b holds the merged file";
  EXPECT_FALSE(b->modified());
  // A key changed back to its loaded value is no change either.
  a->update("Ustawienia", "Wspolny", "tymczasem");
  // After its save a compares with what it wrote, so the loaded value is now "od A" and no longer
  // "0".
  a->update("Ustawienia", "Wspolny", "od A");
  EXPECT_FALSE(a->modified());
}

// Separate processes saving different keys of one file at the same time: the
// lock serialises the read-merge-write steps, so no save loses another's key.
TEST_F(IniFileTest, ConcurrentProcessesLoseNoKeys) {
  writeIni("[Wspolne]\r\nStart=1\r\n");
  // Four processes with 20 saves give 80 keys, each under its own name, so a missing one points to
  // the process and save that lost it.
  constexpr int kProcesses = 4;
  constexpr int kSaves = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit, or it would go on running the rest of the test program
    // as a second copy. A failed check in the child would not reach the parent, so an exception is
    // turned into exit code 1.
    if (pid == 0) {
      int rc = 0;
      try {
        for (int i = 0; i < kSaves; ++i) {
          // A new object is loaded for each save, so what it starts from may already be out of
          // date when it saves.
          IniFile ini;
          ini.load(iniPath());
          ini.update("P" + std::to_string(p), "K" + std::to_string(i), std::to_string(i));
          ini.save();
        }
      } catch (...) {
        rc = 1;
      }
      _exit(rc);
    }
    children.push_back(pid);
  }
  // All children are waited for before the file is read; a key missing earlier could simply belong
  // to a save not yet made.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only when the process ended normally, so that is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto ini = IniFile::create();
  ini->load(iniPath());
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kSaves; ++i) {
      EXPECT_EQ(ini->get("P" + std::to_string(p), "K" + std::to_string(i)), std::to_string(i))
          << "process " << p << " save " << i;
    }
  }
  EXPECT_EQ(ini->get("Wspolne", "Start"), "1");
  // Four folders from the fixture and the settings file make five entries.
  EXPECT_EQ(folderEntries().size(), 5u) << "no temporary files are left";
}

TEST_F(IniFileTest, FileThatCannotBeWrittenIsARuntimeErrorNamingIt) {
  struct Case {
    const char* name;
    fs::path path;
  };
  fs::create_directories(root() / "Katalog.ini");
  const Case cases[] = {
      {"missing folder", root() / "brak" / "Ustawienia.ini"},
      {"a folder in place of the file", root() / "Katalog.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ini = IniFile::create();
    // Loading stands outside the try block: for both paths it must pass without an error, and the
    // failure must come from save.
    ini->load(c.path);
    ini->update("S", "k", "v");
    try {
      ini->save();
      ADD_FAILURE() << "save did not fail";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
    }
  }
  // The failed saves neither replaced the folder nor created the missing one, and left no other
  // entry behind.
  EXPECT_TRUE(fs::is_directory(root() / "Katalog.ini"));
  EXPECT_FALSE(fs::exists(root() / "brak"));
  EXPECT_EQ(folderEntries(),
            (std::vector<std::string>{"2025", "2026", "Biuro", "Katalog.ini", "Rdzen"}));
  EXPECT_THROW(IniFile::create()->save(), rt::RuntimeError) << "no file loaded";
}

TEST_F(IniFileTest, UpdateRefusesTextsThatWouldNotReadBack) {
  auto ini = IniFile::create();
  ini->load(iniPath());
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each text would read back as something else: a line break starts a new line, an equals sign
  // ends the key, ";k" is a comment and " [k" without its blank looks like a section header. The
  // first value stands for a password, which the message must not repeat.
  const Case cases[] = {
      {"S", "k", "tajne\r\nhasło"},
      {"S", "k=", "v"},
      {"S]", "k", "v"},
      {"S\n", "k", "v"},
      {"S", "", "v"},
      {"S", "  ", "v"},
      {"S", ";k", "v"},
      {"S", " [k", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.section) + "/" + c.key));
    try {
      ini->update(c.section, c.key, c.value);
      ADD_FAILURE() << "update did not refuse";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()).find("tajne"), std::string::npos) << "value not quoted";
    }
  }
  // A refused update leaves nothing behind, not even an empty section header.
  EXPECT_FALSE(ini->modified());
  EXPECT_EQ(ini->serialize(), "");
  // Blanks around names and values are dropped, as reading would drop them.
  ini->update(" S ", "\tk ", "  v  ");
  EXPECT_EQ(ini->serialize(), "[S]\r\nk=v\r\n");
  EXPECT_EQ(ini->get("S", " K"), "v");
  // A name looked up takes the same blanks as everywhere else, line breaks too.
  EXPECT_EQ(ini->get("\r\nS\n", "K\t\n"), "v");
  EXPECT_TRUE(ini->hasSection(" s\n"));
}

// Damaged files load, keep every byte when saved unchanged, and take an edit
// without losing the lines they do not understand.
TEST(IniFileBadInput, LoadsKeepsAndEditsDamagedFiles) {
  // The first input needs its length of 5 because it holds zero bytes and would otherwise end
  // before its first character.
  const std::string inputs[] = {
      std::string("\0\0\0=\0", 5),
      "[",
      "[]\n=\n==\n[]]\nk==v=\n",
      "\r\r\n\n\r",
      std::string(70000, '[') + "\n" + std::string(70000, 'x') + "=" + std::string(3, '\xff'),
      "[S]\nk=1\n[S]\nk=2\n[s]\nk=3",
      // A whole byte-order mark means UTF-8 and is recoded (ini_encoding_test);
      // a broken one is bytes like any other.
      "\xef\xbb[S]\nk=v\n",
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(testing::PrintToString(in.substr(0, 40)));
    IniFile ini;
    ini.loadBytes(in);
    EXPECT_EQ(ini.serialize(), in);
    ini.update("Nowa", "nowy", "1");
    const std::string out = ini.serialize();
    EXPECT_EQ(ini.get("Nowa", "nowy"), "1");
    // Reading the result again shows that the new header and key stand on lines of their own, even
    // where the input ended without a line break.
    IniFile again;
    again.loadBytes(out);
    EXPECT_EQ(again.get("NOWA", "NOWY"), "1");
    // Comparing the first in.size() bytes tests that the old content is an unchanged beginning of
    // the new one.
    EXPECT_EQ(out.compare(0, in.size(), in), 0) << "the new key comes after every old byte";
  }
}

TEST_F(IniFileTest, SharedObjectPerNameAndHost) {
  auto a = core::Ustawienia::ini("Ustawienia", true);
  EXPECT_EQ(core::Ustawienia::ini("USTAWIENIA", true), a);
  EXPECT_NE(core::Ustawienia::ini("Ustawienia", false), a);
  EXPECT_NE(core::Ustawienia::ini("Inne", true), a);
  rt::Args args{"ustawienia", true};
  EXPECT_EQ(USTAWIENIA()->sendClass("INI", args).as<IniFile>(), a);
  // replace hands back the previous host, which is kept alive in saved and put back afterwards.
  // The last check finds the same object a again, so the store belongs to the host and not to the
  // process.
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  EXPECT_NE(core::Ustawienia::ini("Ustawienia", true), a) << "a fresh host has its own store";
  rt::Host::replace(std::move(saved));
  EXPECT_EQ(core::Ustawienia::ini("Ustawienia", true), a);
}

TEST_F(IniFileTest, ByNameFace) {
  writeIni("[Ocr]\r\nLogin=ja\r\nHasło=x\r\n");
  rt::ObjectPtr ini = INIFILE()->newObject();
  // Methods are found by name in either case, and remove is reached as DELETE.
  ini->call("LOAD", iniPath().string());
  EXPECT_EQ(ini->call("Get", "ocr", "login"), rt::Value("ja"));
  ini->call("update", "Ocr", "Kompresja", "50");
  ini->call("DELETE", "Ocr", "hasło");
  ini->call("save");
  EXPECT_EQ(readIni(), "[Ocr]\r\nLogin=ja\r\nKompresja=50\r\n");
  // By name the value must be a text: "50" was taken above, the number 50 is refused, and so is a
  // call with too few arguments.
  EXPECT_THROW(ini->call("update", "Ocr", "Kompresja", 50), rt::RuntimeError);
  EXPECT_THROW(ini->call("get", "Ocr"), rt::RuntimeError);
}

}  // namespace
