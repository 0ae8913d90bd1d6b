// Line ends of settings files written by other tools: CR, LF and CR LF each
// end a line, as Windows programs read them; lines not changed keep their
// bytes, and a changed or new line gets the line end the file uses.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "host/core/ini_file.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using core::IniFile;

// One file content, the edits made to it and the exact bytes expected afterwards.
struct Case {
  const char* name;
  std::string file;
  // Applied in order; value nullptr removes the key.
  std::vector<std::tuple<const char*, const char*, const char*>> changes;
  std::string expected;
};

TEST(IniLineEnds, EveryLineEndIsOneAndWritesKeepTheFilesOwn) {
  // Where the last line has no line end, as in "[A]\rK=1", it gets one before the new header is
  // added. In the mixed file the new N=5 ends with LF, like the header line and the M line it
  // follows.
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
      // The pointer is tested before it becomes a string, because an empty text would set an empty
      // value while a null pointer asks for removal.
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
    // The doubled line end makes an empty line between the sections, and the last line has none at
    // all. Were a lone CR not a line end, the whole text would be a single comment line and no
    // section would be found.
    ini->loadBytes("; uwaga" + e + "[A]" + e + "K=1" + e + e + "[B]" + e + "K=2" + e + "L=3");
    EXPECT_EQ(ini->sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ini->get("A", "K"), "1");
    EXPECT_EQ(ini->get("B", "K"), "2");
    EXPECT_EQ(ini->get("B", "L"), "3");
    EXPECT_EQ(ini->keys("B"), (std::vector<std::string>{"K", "L"}));
  }
}

class IniLineEndsOnDisk : public testing_host::HostFixture {};

// The order matters: the other write comes after the load and before the save. The result must
// hold both L=9 from the other program and K=3 from this object, all still with CR.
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

}  // namespace
