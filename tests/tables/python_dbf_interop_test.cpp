// Tables exchanged with an independent DBF implementation (Debian's
// python3-dbf): it writes, we read and change, it reads our changes back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"

namespace tables {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// Runs the command through the shell and returns what it prints. The status is the one pclose
// gives, not a plain exit code, so callers only compare it with 0; it is -1 when the command could
// not be started.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  *status = pclose(p);
  return out;
}

class PythonDbfInteropTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    int status = 0;
    // Tries the import once before each test. Where the module is missing the test is skipped, so
    // a machine without it does not report failures.
    run(std::string(kPython) + " -c 'import dbf' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-dbf is not installed for " << kPython;
  }
  std::string python(const std::string& script, const fs::path& table) {
    // The script goes through a file, which spares its quotes and line breaks from the shell. The
    // paths are put into the command unquoted, so they must not contain blanks.
    fs::path file = root() / "script.py";
    writeFile(file, script);
    int status = 0;
    // Error output is joined to the normal output so that a failed script shows its traceback. A
    // warning would also land in the text that the tests compare.
    std::string out =
        run(std::string(kPython) + " " + file.string() + " " + table.string() + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(PythonDbfInteropTest, TablesRoundTripWithPolishLettersLogicalsNumbersAndDeletions) {
  fs::path table = yearFolder(2026) / "t.dbf";
  python(R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'NAZWA C(30); CENA N(12,2); AKTYWNY L; DATA D; ILOSC N(5,0)',
              dbf_type='db3', codepage='cp852')
t.open(dbf.READ_WRITE)
t.append(('Żółć gęślą jaźń', 92.59, True, datetime.date(2026, 1, 31), 7))
t.append(('Łopata', 10.0, False, None, -3))
t.append(('Usunięty', 1.5, None, datetime.date(2025, 12, 1), 0))
dbf.delete(t[2])
t.close()
)",
         table);

  auto t = DbfTable::open(table, Engine::Dbfntx);
  ASSERT_EQ(t->recordCount(), 3u);
  t->goTo(1);
  EXPECT_EQ(t->get("NAZWA").asText(), "Żółć gęślą jaźń" + std::string(15, ' '));
  EXPECT_EQ(t->get("CENA").asNumber(), 92.59);
  EXPECT_TRUE(t->get("AKTYWNY").asLogical());
  EXPECT_EQ(t->get("DATA").asText(), "20260131");
  EXPECT_EQ(t->get("ILOSC").asNumber(), 7.0);
  t->goTo(2);
  EXPECT_FALSE(t->get("AKTYWNY").asLogical());
  // A date left unset by the other side reads as an empty text, while an unset logical, checked
  // below on record 3, reads as nothing and not as false.
  EXPECT_EQ(t->get("DATA").asText(), "");
  EXPECT_EQ(t->get("ILOSC").asNumber(), -3.0);
  t->goTo(3);
  EXPECT_TRUE(t->deleted());
  EXPECT_TRUE(t->get("AKTYWNY").isNothing());
  t->goTop();
  t->skip();
  t->skip();
  EXPECT_TRUE(t->eof()) << "the deleted record was not skipped";

  // Our changes: a price rounded on store, new letters, an unset logical, a
  // deletion, and a new record.
  t->goTo(2);
  ASSERT_TRUE(t->lockRecord());
  t->put("CENA", 100.0 * 1.23);
  t->put("NAZWA", "Ćma źrebię");
  // An empty value stores the logical as unset, which the other side must read as None and not as
  // False.
  t->put("AKTYWNY", rt::Value());
  // The table moves from record 2 to 1 with no unlock between, so this also checks that the
  // changes to 2 are written when it is left.
  t->goTo(1);
  ASSERT_TRUE(t->lockRecord());
  t->deleteRecord();
  t->append();
  t->put("NAZWA", "Nowy ŚWIT");
  t->put("CENA", 92.585);
  t->put("AKTYWNY", true);
  t->put("DATA", "20261224");
  // Five digits fill the N(5,0) field completely.
  t->put("ILOSC", 12345.0);
  t->unlockRecord();
  // The table is closed first so that the other program finds the finished file and no locks.
  t.reset();

  std::string out = python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%s|%.2f|%s|%s|%d' % (dbf.is_deleted(r), r.nazwa.rstrip(), r.cena, r.aktywny, r.data, r.ilosc))
t.close()
)",
                           table);
  // The rows come in the order of the file with the deleted ones among them, so the new record is
  // last and both deletions show as True.
  EXPECT_EQ(out,
            "True|Żółć gęślą jaźń|92.59|True|2026-01-31|7\n"
            "False|Ćma źrebię|123.00|None|None|-3\n"
            "True|Usunięty|1.50|None|2025-12-01|0\n"
            "False|Nowy ŚWIT|92.59|True|2026-12-24|12345\n");
}

TEST_F(PythonDbfInteropTest, VisualFoxProTablesInCodePage1250RoundTrip) {
  fs::path table = yearFolder(2026) / "v.dbf";
  python(R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'NAZWA C(20); CENA N(10,2); ILOSC I; AKTYWNY L', dbf_type='vfp',
              codepage='cp1250')
t.open(dbf.READ_WRITE)
t.append(('Źdźbło żyta', 5.05, -42, True))
t.close()
)",
         table);
  auto t = DbfTable::open(table, Engine::Foxcdx);
  EXPECT_EQ(t->codePage(), rt::CodePage::Cp1250);
  EXPECT_EQ(t->get("NAZWA").asText(), "Źdźbło żyta" + std::string(9, ' '));
  EXPECT_EQ(t->get("ILOSC").asNumber(), -42.0);
  ASSERT_TRUE(t->lockRecord());
  t->put("ILOSC", 1000000.0);
  // 0.125 is exact in binary, a true half, and it must be stored as 0.13. Rounding halves to the
  // even digit would give 0.12.
  t->put("CENA", 0.125);
  t->append();
  t->put("NAZWA", "Łąka");
  t->put("AKTYWNY", false);
  t->unlockRecord();
  t.reset();
  std::string out = python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%s|%s|%d|%s' % (dbf.is_deleted(r), r.nazwa.rstrip(), r.cena, r.ilosc, r.aktywny))
t.close()
)",
                           table);
  // CENA and ILOSC were never set in the new record. A blank number field reads as None, but a
  // binary one has no blank state and reads as 0.
  EXPECT_EQ(out, "False|Źdźbło żyta|0.13|1000000|True\nFalse|Łąka|None|0|False\n");
}

TEST_F(PythonDbfInteropTest, MemoTextsWrittenByUsAreReadByTheOtherImplementation) {
  struct Case {
    const char* type;
    const char* codepage;
  } cases[] = {{"db3", "cp852"}, {"vfp", "cp1250"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    fs::path table = yearFolder(2026) / (std::string("m_") + c.type + ".dbf");
    // The type and code page are spliced between two raw strings, so the quotes around them belong
    // to the Python text.
    python(std::string(R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'TYTUL C(10); TRESC M', dbf_type=')") +
               c.type + "', codepage='" + c.codepage + R"(')
t.open(dbf.READ_WRITE)
t.append(('pierwszy', 'Treść z drugiej strony'))
t.append(('drugi', ''))
t.close()
)",
           table);
    // Both formats are opened with the same engine, so the kind of memo file has to follow from
    // the table itself.
    auto t = DbfTable::open(table, Engine::Dbfntx);
    EXPECT_EQ(t->get("TRESC"), rt::Value("Treść z drugiej strony"));
    ASSERT_TRUE(t->lockRecord());
    // The text has 17 + 2 + 700 = 719 characters, more than one 512-byte block, so it has to run
    // on into a second one in the dBASE III file.
    t->put("TRESC", "Zażółć gęślą jaźń\r\n" + std::string(700, '-'));
    t->skip();
    ASSERT_TRUE(t->lockRecord());
    t->put("TRESC", "Łódź");
    t->unlockRecord();
    t.reset();
    std::string out = python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%d|%s' % (r.tytul.rstrip(), len(r.tresc), r.tresc[:19].replace('\r\n', '/')))
t.close()
)",
                             table);
    // The script prints the length and the first 19 characters: the 17 letters and blanks, then
    // the line break shown as a slash.
    EXPECT_EQ(out, "pierwszy|719|Zażółć gęślą jaźń/\ndrugi|4|Łódź\n");
  }
}

}  // namespace
}  // namespace tables
