/*
 * Checks the store of document texts that is kept as one section of an INI file in the year's data
 * folder. An object is filled by loading, changed through its members and written by Save; the
 * tests compare either a second, freshly loaded object or the raw bytes of the file. Save has to
 * merge with what is on disk, because several objects may be loaded from the same file and saved
 * one after another.
 */
#include "host/foundation/szablony.h"

#include <gtest/gtest.h>

#include <string>

#include "host/runtime/codepage.h"
#include "host/runtime/error.h"
#include "tests/fixtures/host_fixture.h"

namespace {

using foundation::Szablony;

class SzablonyTest : public testing_host::HostFixture {
 protected:
  std::filesystem::path file() const { return yearFolder(2026) / "Szablony.ini"; }
  // Always a new object, so whatever it holds has come from the file and not from an earlier step
  // of the test.
  static std::shared_ptr<Szablony> loaded() {
    auto s = std::make_shared<Szablony>();
    s->load();
    return s;
  }
};

TEST_F(SzablonyTest, MissingFileGivesEmptyTexts) {
  auto s = loaded();
  EXPECT_EQ(s->RPodpis, "");
  EXPECT_EQ(s->RNNaglowek, "");
  EXPECT_EQ(s->RWStopka, "");
  // Loading must not create the file it failed to find.
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SzablonyTest, TextsComeBackExactlyAsSaved) {
  // Everything that could break a settings line: line breaks of both kinds,
  // ";" and "=" and quotes, blanks at either end, backslashes next to the
  // letters of the escapes, and Polish letters.
  const std::string texts[] = {
      "  Z poważaniem  ",
      "Wzywamy do zapłaty;\r\n=kwoty= \"%kwota%\"\r\n",
      "\\r nie jest końcem wiersza, \\n też nie \\",
      "; zaczyna się jak komentarz",
      "[Sekcja]\nklucz=wartość\r",
      "\"",
      "",
  };
  // The seven texts go to the seven members in order, so a mix-up of two keys shows as well as a
  // damaged text.
  auto s = std::make_shared<Szablony>();
  s->RPodpis = texts[0];
  s->RNTytul = texts[1];
  s->RNNaglowek = texts[2];
  s->RNStopka = texts[3];
  s->RWTytul = texts[4];
  s->RWNaglowek = texts[5];
  s->RWStopka = texts[6];
  s->Save();

  auto back = loaded();
  EXPECT_EQ(back->RPodpis, texts[0]);
  EXPECT_EQ(back->RNTytul, texts[1]);
  EXPECT_EQ(back->RNNaglowek, texts[2]);
  EXPECT_EQ(back->RNStopka, texts[3]);
  EXPECT_EQ(back->RWTytul, texts[4]);
  EXPECT_EQ(back->RWNaglowek, texts[5]);
  EXPECT_EQ(back->RWStopka, texts[6]);

  // One key per member, each on one line, in code page 852.
  const std::string bytes = readFile(file());
  EXPECT_NE(bytes.find(rt::utf8ToCp852("RPodpis=\"  Z poważaniem  \"")), std::string::npos)
      << bytes;
  // In the raw string the \r\n are a backslash and a letter, while the last "\r\n" is a real line
  // end. So breaks inside a text are written as escapes, and inner quotes stay as they are between
  // the outer ones.
  EXPECT_NE(bytes.find(rt::utf8ToCp852(R"(RNTytul="Wzywamy do zapłaty;\r\n=kwoty= "%kwota%"\r\n")"
                                       "\r\n")),
            std::string::npos)
      << bytes;
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  EXPECT_EQ(lines, 8u) << bytes;  // the section line and the seven keys
}

TEST_F(SzablonyTest, HandWrittenValueIsTakenAsWritten) {
  // The first value has no quotes and must still be read. In the second, \x is no escape the store
  // knows, so the backslash stays in the text.
  writeFile(file(),
            rt::utf8ToCp852("[Szablony]\r\nRPodpis=Jan Kowalski\r\nRNTytul=\"Nota\\x\"\r\n"));
  auto s = loaded();
  EXPECT_EQ(s->RPodpis, "Jan Kowalski");
  EXPECT_EQ(s->RNTytul, "Nota\\x");
}

TEST_F(SzablonyTest, SaveKeepsWhatOthersSavedInBetween) {
  auto first = std::make_shared<Szablony>();
  first->RPodpis = "Podpis";
  first->RNTytul = "Nota odsetkowa";
  first->RWTytul = "Wezwanie do zapłaty";
  first->Save();

  // Two pages (or workstations) load the same store; each changes its own
  // members and saves, the second one last.
  auto signaturePage = loaded();
  auto demandPage = loaded();
  demandPage->RWTytul = "Przedsądowe wezwanie do zapłaty";
  demandPage->RWNaglowek = "Nagłówek";
  demandPage->Save();
  // This object still holds the old RWTytul it loaded. Its Save must write just the member changed
  // here; writing all seven would undo what the other page has saved.
  signaturePage->RPodpis = "Jan Nowak";
  signaturePage->Save();

  auto now = loaded();
  // One changed member from each page, one that neither touched and one that was new: all four
  // must have survived.
  EXPECT_EQ(now->RPodpis, "Jan Nowak");
  EXPECT_EQ(now->RNTytul, "Nota odsetkowa");
  EXPECT_EQ(now->RWTytul, "Przedsądowe wezwanie do zapłaty");
  EXPECT_EQ(now->RWNaglowek, "Nagłówek");
}

TEST_F(SzablonyTest, SaveKeepsOtherLinesOfTheFile) {
  writeFile(file(), "; szablony\r\n[Inne]\r\nKlucz=1\r\n[Szablony]\r\nRNStopka=\"Stopka\"\r\n");
  auto s = loaded();
  EXPECT_EQ(s->RNStopka, "Stopka");
  s->RPodpis = "P";
  s->Save();
  // The comment and the foreign section stay where they were, the existing key keeps its line, and
  // the new key follows it at the end of its own section. Members left empty add no line.
  EXPECT_EQ(readFile(file()),
            "; szablony\r\n[Inne]\r\nKlucz=1\r\n[Szablony]\r\nRNStopka=\"Stopka\"\r\n"
            "RPodpis=\"P\"\r\n");
}

TEST_F(SzablonyTest, SaveWithoutDataFolderIsAnError) {
  // Without a data folder there is nowhere to write: reading passes quietly, but a save that lost
  // the text in silence would be worse than an error.
  host().set("KatalogDanych", "");
  auto s = loaded();  // nothing to read: empty texts, no error
  EXPECT_EQ(s->RPodpis, "");
  s->RPodpis = "x";
  EXPECT_THROW(s->Save(), rt::RuntimeError);
}

TEST_F(SzablonyTest, ByNameFace) {
  rt::ObjectPtr o = SZABLONY()->newObject();
  o->set("rpodpis", std::string("Kierownik"));
  o->call("Save");
  // A second object, so the text read below must have gone through the file. Member names are
  // matched whatever their case: it is set as "rpodpis" and read as "RPodpis".
  rt::ObjectPtr again = SZABLONY()->newObject();
  again->call("load");
  EXPECT_EQ(again->get("RPodpis").asText(), "Kierownik");
  EXPECT_EQ(again->get("RWStopka").asText(), "");
}

}  // namespace
