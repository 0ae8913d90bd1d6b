// Line ends of settings files written by other tools: CR, LF and CR LF each
// end a line, as Windows programs read them; lines not changed keep their
// bytes, and a changed or new line gets the line end the file uses.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "host/core/ini_file.h"
#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using core::IniFile;

struct Case {
  const char* name;
  std::string file;
  // Applied in order; value nullptr removes the key.
  std::vector<std::tuple<const char*, const char*, const char*>> changes;
  std::string expected;
};

TEST(IniLineEnds, EveryLineEndIsOneAndWritesKeepTheFilesOwn) {
  const Case cases[] = {
      {"CR only: an update stays in its section",
       "[A]\rK=1\r[B]\rK=2\r",
       {{"B", "K", "3"}},
       "[A]\rK=1\r[B]\rK=3\r"},
      {"CR only: a new key goes into its section with CR",
       "[A]\rK=1\r[B]\rK=2\r",
       {{"A", "Nowy", "x"}},
       "[A]\rK=1\rNowy=x\r[B]\rK=2\r"},
      {"CR only: a delete removes the line",
       "[A]\rK=1\r[B]\rK=2\r",
       {{"B", "K", nullptr}},
       "[A]\rK=1\r[B]\r"},
      {"CR only: a new section is appended with CR",
       "[A]\rK=1",
       {{"C", "K", "1"}},
       "[A]\rK=1\r[C]\rK=1\r"},
      {"a lone CR inside a CR LF file ends its line",
       "[A]\r\nK=1\rL=2\r\n",
       {{"A", "L", "3"}},
       "[A]\r\nK=1\rL=3\r\n"},
      {"mixed ends: untouched lines keep their own",
       "[A]\nK=1\r\nL=2\rM=3\n",
       {{"A", "M", "4"}, {"A", "N", "5"}},
       "[A]\nK=1\r\nL=2\rM=4\nN=5\n"},
      {"CR CR LF is a line end and an empty line",
       "[A]\r\r\nK=1\r\n",
       {{"A", "K", "2"}},
       "[A]\r\r\nK=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ini = IniFile::create();
    ini->loadBytes(c.file);
    for (const auto& [section, key, value] : c.changes) {
      if (value) {
        ini->update(section, key, value);
      } else {
        ini->remove(section, key);
      }
    }
    EXPECT_EQ(ini->serialize(), c.expected);
  }
}

TEST(IniLineEnds, KeysOfEverySectionAreSeenWhateverTheLineEnd) {
  for (const char* eol : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    const std::string e = eol;
    auto ini = IniFile::create();
    ini->loadBytes("; uwaga" + e + "[A]" + e + "K=1" + e + e + "[B]" + e + "K=2" + e + "L=3");
    EXPECT_EQ(ini->sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ini->get("A", "K"), "1");
    EXPECT_EQ(ini->get("B", "K"), "2");
    EXPECT_EQ(ini->get("B", "L"), "3");
    EXPECT_EQ(ini->keys("B"), (std::vector<std::string>{"K", "L"}));
  }
}

class IniLineEndsOnDisk : public testing_host::HostFixture {};

TEST_F(IniLineEndsOnDisk, ASaveMergesIntoACrFileChangedMeanwhile) {
  const auto path = root() / "Inny.ini";
  writeFile(path, "[A]\rK=1\r[B]\rK=2\r");
  auto ini = IniFile::create();
  ini->load(path);
  ini->update("B", "K", "3");
  writeFile(path, "[A]\rK=1\rL=9\r[B]\rK=2\r");  // another program wrote meanwhile
  ini->save();
  EXPECT_EQ(readFile(path), "[A]\rK=1\rL=9\r[B]\rK=3\r");
}

// A large file is read from disk a piece at a time; whatever falls where one
// piece ends (a CR LF cut in two, a lone CR, the '=', a section's bracket, a
// UTF-8 letter, a line longer than a piece) reads as the same bytes given
// whole do. The cuts fall at every 64 KiB, the seven kinds taking turns, so
// that pieces of 64 or 128 KiB meet every kind.
std::string fileCutEverywhere(bool utf8) {
  std::string f = "; ustawienia\r\n[S0]\r\n";
  // A comment line that makes the file `size` bytes long.
  auto fillTo = [&](std::size_t size) {
    f += ';';
    f.append(size - f.size() - 2, 'x');
    f += "\r\n";
  };
  for (std::size_t k = 1; k <= 21; ++k) {
    const std::size_t cut = k * 65536;
    const std::string key = "K" + std::to_string(k), v = "w" + std::to_string(k);
    switch (k % 7) {
      case 0:  // CR LF cut in two
        fillTo(cut - 1 - (key + "=" + v).size());
        f += key + "=" + v + "\r\n";
        break;
      case 1:  // a lone CR at the end of a piece
        fillTo(cut - 1 - (key + "=" + v).size());
        f += key + "=" + v + "\r" + "Po" + key + "=1\r\n";
        break;
      case 2:  // the '=' last in a piece
        fillTo(cut - 1 - key.size());
        f += key + "=" + v + "\r\n";
        break;
      case 3:  // a section's header cut
        fillTo(cut - 3);
        f += "[S" + std::to_string(k) + "]\r\n" + key + "=" + v + "\r\n";
        break;
      case 4:  // a letter of two bytes in UTF-8 cut in two (code page 852: two letters)
        fillTo(cut - 1 - (key + "=").size());
        f += key + "=" + (utf8 ? "\xC5\xBC" : "\xBE\xA5") + v + "\r\n";
        break;
      case 5:  // a letter of three bytes cut after its second
        fillTo(cut - 2 - (key + "=").size());
        f += key + "=" + (utf8 ? "\xE2\x82\xAC" : "\xA5\xA9\x88") + v + "\r\n";
        break;
      case 6:  // the '=' first in a piece
        fillTo(cut - key.size());
        f += key + "=" + v + "\r\n";
        break;
    }
    // A line that is no key: its number tells that no line was split or joined.
    f += "obcy wiersz " + std::to_string(k) + "\r\n";
  }
  f += "[Koniec]\r\nDlugi=" + std::string(300000, 'A') + "\r\nOstatni=koniec";
  return f;
}

TEST_F(IniLineEndsOnDisk, ALargeFileReadsFromDiskAsTheSameBytesGivenWhole) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 852");
    const std::string bytes = fileCutEverywhere(utf8);
    const auto path = root() / "Duzy.ini";
    writeFile(path, bytes);
    auto fromDisk = IniFile::create(), whole = IniFile::create();
    fromDisk->load(path);
    whole->loadBytes(bytes, path);
    EXPECT_EQ(fromDisk->readAsUtf8(), utf8);
    EXPECT_EQ(whole->readAsUtf8(), utf8);
    const std::vector<std::string> sections = whole->sections();
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(fromDisk->sections(), sections);
    for (const std::string& s : sections) {
      SCOPED_TRACE(s);
      const std::vector<std::string> keys = whole->keys(s);
      EXPECT_EQ(fromDisk->keys(s), keys);
      for (const std::string& k : keys) EXPECT_EQ(fromDisk->get(s, k), whole->get(s, k)) << k;
    }
    EXPECT_EQ(fromDisk->get("S3", "K6"), "w6");
    EXPECT_EQ(fromDisk->get("S3", "K7"), "w7");
    EXPECT_EQ(fromDisk->get("S3", "PoK8"), "1");
    EXPECT_EQ(fromDisk->get("S3", "K9"), "w9");
    EXPECT_EQ(fromDisk->get("S10", "K10"), "w10");
    EXPECT_EQ(fromDisk->get("S10", "K11"), (utf8 ? "ż" : rt::cp852ToUtf8("\xBE\xA5")) + "w11");
    EXPECT_EQ(fromDisk->get("S10", "K12"), utf8 ? "?w12" : "ąęłw12");
    EXPECT_EQ(fromDisk->get("Koniec", "Dlugi").size(), 300000u);
    EXPECT_EQ(fromDisk->get("Koniec", "Ostatni"), "koniec");
    EXPECT_EQ(whole->strayLines().size(), 21u);
    EXPECT_EQ(fromDisk->strayLines(), whole->strayLines());
    for (auto* ini : {fromDisk.get(), whole.get()}) {
      ini->update("S3", "K4", "nowa");
      ini->remove("S10", "K14");
      ini->update("Koniec", "Nowy", "1");
    }
    EXPECT_EQ(fromDisk->serialize(), whole->serialize());
  }
}

}  // namespace
