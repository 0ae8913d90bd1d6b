// Settings files an editor saved in UTF-8: recognised, read right and
// written back in code page 852; files in code page 852 are never taken for
// UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "host/core/ini_file.h"
#include "host/runtime/codepage.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using core::IniFile;

const std::string kText = "[Ustawienia]\r\nMiesiącKsiegowy=7\r\nDomyślnyMagazyn=MŁ1\r\n";

TEST(IniEncoding, Utf8WithOrWithoutAMarkIsReadAsSuch) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"code page 852", rt::utf8ToCp852(kText), false},
      {"UTF-8", kText, true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ini = IniFile::create();
    ini->loadBytes(c.bytes);
    EXPECT_EQ(ini->readAsUtf8(), c.utf8);
    EXPECT_EQ(ini->get("Ustawienia", "MiesiącKsiegowy"), "7");
    EXPECT_EQ(ini->get("Ustawienia", "DomyślnyMagazyn"), "MŁ1");
    EXPECT_EQ(ini->keys("Ustawienia").size(), 2u);
    EXPECT_EQ(ini->modified(), c.utf8) << "a UTF-8 file is written back at the next save";
  }
  // Bytes of code page 852 that happen to form no valid UTF-8 stay as they are.
  auto plain = IniFile::create();
  plain->loadBytes("[A]\r\nK=\xA5\xA9\x88\r\n");  // ąęł in code page 852
  EXPECT_FALSE(plain->readAsUtf8());
  EXPECT_EQ(plain->get("A", "K"), "ąęł");
}

// One letter beyond ASCII anywhere in a long file makes it UTF-8: at the start
// of a long line, among the bytes a scan reads past a line's end, in the last
// bytes of the file after its last line break. A file of ASCII alone is not.
TEST(IniEncoding, OneLetterAnywhereInALongFileIsSeen) {
  auto ini = IniFile::create();
  ini->loadBytes("[A]\r\n" + std::string(5000, ';') + "\r\nK=" + std::string(300, 'x') + "\r\n");
  EXPECT_FALSE(ini->readAsUtf8());
  for (std::size_t at = 0; at < 70; ++at) {
    SCOPED_TRACE(at);
    std::string before(at, 'x'), after(70 - at, 'y');
    ini->loadBytes("[A]\r\nK=" + before + "ł" + after + "\r\nL=" + std::string(at % 19, 'z'));
    EXPECT_TRUE(ini->readAsUtf8());
    EXPECT_EQ(ini->get("A", "K"), before + "ł" + after);
    ini->loadBytes("[A]\r\nK=" + before + "\r\nL=" + std::string(at % 19, 'z') + "ż");
    EXPECT_TRUE(ini->readAsUtf8());
    EXPECT_EQ(ini->get("A", "L"), std::string(at % 19, 'z') + "ż");
  }
}

class IniEncodingOnDisk : public testing_host::HostFixture {};

TEST_F(IniEncodingOnDisk, TheNextSaveWritesCodePage852WithoutDuplicates) {
  const auto path = root() / "Ustawienia.ini";
  writeFile(path, "\xEF\xBB\xBF" + kText);
  auto ini = IniFile::create();
  ini->load(path);
  ini->save();
  EXPECT_EQ(readFile(path), rt::utf8ToCp852(kText)) << "recoded even with no change";

  writeFile(path, kText);
  ini->load(path);
  ini->update("Ustawienia", "MiesiącKsiegowy", "8");
  ini->save();
  EXPECT_EQ(readFile(path),
            rt::utf8ToCp852("[Ustawienia]\r\nMiesiącKsiegowy=8\r\nDomyślnyMagazyn=MŁ1\r\n"));
  EXPECT_FALSE(ini->modified());
}

}  // namespace
