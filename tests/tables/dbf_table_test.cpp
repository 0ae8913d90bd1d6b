// DBF tables on disk: every format we open, reading and writing each field
// kind, Polish letters, deleted records, the header's date and count, index
// refusal, memo files and damaged files.
#include "host/tables/dbf_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

#include "host/runtime/error.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/tables/value_printer.h"

namespace tables {
namespace {

namespace fs = std::filesystem;

// Most tests here start from makeGoods, which writes a small TOWAR table and closes it. The test
// then opens it through DbfTable, or edits the raw bytes with readFile and writeFile to play the
// part of another program. Expected byte positions follow from the field list in makeGoods, so a
// change there moves the offsets used further down.
class DbfTableTest : public testing_host::HostFixture {
 protected:
  fs::path dir() { return yearFolder(2026); }

  // A table of goods with three records.
  fs::path makeGoods(std::uint8_t version = dbf::kDbase3, std::uint8_t driver = dbf::kDriverCp852) {
    fs::create_directories(dir());
    fs::path p = dir() / "TOWAR.dbf";
    DbfTable::create(p,
                     {{"INDEKS", 'C', 10, 0},
                      {"NAZWA", 'C', 30, 0},
                      {"CENA", 'N', 12, 2},
                      {"STAWKAVAT", 'N', 2, 0},
                      {"AKTYWNY", 'L', 1, 0},
                      {"DATA", 'D', 8, 0}},
                     {version, driver});
    // The rows go in through an ordinary opening, so a fault in append or put shows up in nearly
    // every test that builds on this table.
    auto t = DbfTable::open(p, Engine::Dbfntx);
    const char* names[] = {"Żółć ĄĘŚ", "Młotek", "Łopata"};
    // Later tests count on these values: CENA is 10.50, 21.00 and 31.50, STAWKAVAT is 0, 1 and 2,
    // AKTYWNY is true, false, true, and DATA runs from 20260101 to 20260103.
    for (int i = 0; i < 3; ++i) {
      // append leaves the new record locked, which is why the puts below need no lockRecord call.
      t->append();
      t->put("INDEKS", "T" + std::to_string(i + 1));
      t->put("NAZWA", names[i]);
      t->put("CENA", 10.5 * (i + 1));
      t->put("STAWKAVAT", static_cast<double>(i));
      t->put("AKTYWNY", i != 1);
      t->put("DATA", "2026010" + std::to_string(i + 1));
    }
    t->unlockRecord();
    return p;
  }

  // Reads the file again on each call, so it shows what has reached the disk and not what an open
  // table still holds in memory. An offset past the end makes substr throw.
  static std::string bytesAt(const fs::path& p, std::size_t off, std::size_t n) {
    return readFile(p).substr(off, n);
  }

  // The message of the run-time error `f` raises ("no error" when none).
  template <class F>
  static std::string messageOf(F&& f) {
    // Only run-time errors are turned into text. Another kind of exception passes through and
    // fails the test by itself.
    try {
      f();
    } catch (const rt::RuntimeError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  }
};

TEST_F(DbfTableTest, EveryFormatOpensReadsAndWrites) {
  struct Case {
    std::uint8_t version;
    const char* name;
  } cases[] = {{0x03, "dBASE III"},     {0x83, "dBASE III memo"}, {0x04, "dBASE IV"},
               {0x8B, "dBASE IV memo"}, {0xF5, "FoxPro 2"},       {0x30, "Visual FoxPro"},
               {0x31, "VFP autoinc"},   {0x32, "VFP varchar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table has the same name in each round, so the folder is emptied to keep one format's
    // table and memo files out of the next round.
    fs::remove_all(dir());
    fs::create_directories(dir());
    fs::path p = makeGoods(c.version);
    // Byte 0 of the header is the format's version.
    EXPECT_EQ(static_cast<unsigned char>(readFile(p)[0]), c.version);
    auto t = DbfTable::open(p, Engine::Foxcdx);
    EXPECT_EQ(t->recordCount(), 3u);
    // The eight letters and spaces of the name are padded with 22 blanks to the field's 30. The
    // field names here and below are spelled in mixed case on purpose, as the lookup has to ignore
    // case.
    EXPECT_EQ(t->get("nazwa"), rt::Value("Żółć ĄĘŚ" + std::string(22, ' ')));
    EXPECT_EQ(t->get("CENA"), rt::Value(10.5));
    EXPECT_EQ(t->get("Aktywny"), rt::Value(true));
    EXPECT_EQ(t->get("DATA"), rt::Value("20260101"));
    t->skip();
    EXPECT_EQ(t->get("AKTYWNY"), rt::Value(false));
    ASSERT_TRUE(t->lockRecord());
    t->put("CENA", 100.0 * 1.23);
    t->unlockRecord();
    // The first handle is closed before the second is opened, so the price read back must come
    // from the file.
    t.reset();
    auto again = DbfTable::open(p, Engine::Foxcdx);
    again->goTo(2);
    EXPECT_EQ(again->get("CENA"), rt::Value(123.0));
  }
}

TEST_F(DbfTableTest, StoredBytesFollowTheCodePageAndTheNumberLayout) {
  fs::path p = makeGoods();
  std::string file = readFile(p);
  auto t = DbfTable::open(p, Engine::Dbfntx);
  const auto& l = t->layout();
  // The record is 64 bytes: the deletion flag at 0, INDEKS at 1, NAZWA at 11, CENA at 41,
  // STAWKAVAT at 53, AKTYWNY at 55 and DATA at 56.
  std::string rec1 = file.substr(l.headerLength, l.recordLength);
  // A blank flag byte marks a live record; a deleted one has an asterisk there.
  EXPECT_EQ(rec1.substr(0, 1), " ");
  EXPECT_EQ(rec1.substr(11, 9), "\xBD\xA2\x88\x86 \xA4\xA8\x97 ");  // Żółć ĄĘŚ in 852
  // Numbers are stored as text, right-aligned to the field's width: seven blanks and "10.50" make
  // 12 bytes.
  EXPECT_EQ(rec1.substr(41, 12), "       10.50");
  EXPECT_EQ(static_cast<unsigned char>(file[29]), dbf::kDriverCp852);

  // The second table takes the same name, so the first file has to go. The layout l taken from the
  // first still fits, because the fields and the version are the same and only the language driver
  // differs.
  fs::remove(p);
  p = makeGoods(dbf::kDbase3, dbf::kDriverCp1250);
  file = readFile(p);
  EXPECT_EQ(file.substr(l.headerLength + 11, 9), "\xAF\xF3\xB3\xE6 \xA5\xCA\x8C ");  // in 1250
  EXPECT_EQ(DbfTable::open(p, Engine::Dbfntx)->get("NAZWA"),
            rt::Value("Żółć ĄĘŚ" + std::string(22, ' ')));
}

TEST_F(DbfTableTest, HeaderKeepsTodayAndTheRecordCount) {
  fs::path p = makeGoods();
  // An old date in the header is replaced by today's on the first change.
  std::string file = readFile(p);
  // Header bytes 1 to 3 are the year less 1900, the month and the day, so this sets 6 May 1990.
  file[1] = 90;
  file[2] = 5;
  file[3] = 6;
  writeFile(p, file);
  auto t = DbfTable::open(p, Engine::Dbfntx);
  ASSERT_TRUE(t->lockRecord());
  t->put("CENA", 1.0);
  t->unlockRecord();
  // The table now has four records, so this one run checks the date, the count and the end of the
  // file together.
  t->append();
  t->unlockRecord();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  file = readFile(p);
  EXPECT_EQ(static_cast<int>(file[1]), tm.tm_year);
  EXPECT_EQ(static_cast<int>(file[2]), tm.tm_mon + 1);
  EXPECT_EQ(static_cast<int>(file[3]), tm.tm_mday);
  EXPECT_EQ(static_cast<unsigned char>(file[4]), 4);
  // Four whole records and one closing 0x1A byte follow the header. A second end mark, or one left
  // between records, would change this size.
  EXPECT_EQ(file.size(), t->layout().headerLength + 4u * t->layout().recordLength + 1);
  EXPECT_EQ(file.back(), '\x1A');
}

TEST_F(DbfTableTest, DeletedRecordsAreSkippedButReachableByNumber) {
  fs::path p = makeGoods();
  auto t = DbfTable::open(p, Engine::Dbfntx);
  // Records 1 and 3 are deleted so that a deleted record lies on each side of the live one, and
  // both directions of movement have to pass over one.
  for (std::uint32_t r : {1u, 3u}) {
    t->goTo(r);
    ASSERT_TRUE(t->lockRecord());
    t->deleteRecord();
  }
  t->unlockRecord();
  // Deleting only marks the record: its flag byte becomes an asterisk and the data stays in place.
  EXPECT_EQ(bytesAt(p, t->layout().headerLength, 1), "*");
  t->goTop();
  EXPECT_EQ(t->recno(), 2u);
  t->skip();
  EXPECT_TRUE(t->eof());
  // Past the end the record number is the count plus one, here 3 + 1, and the deleted record 3
  // still counts.
  EXPECT_EQ(t->recno(), 4u);
  // Reading at the end of the table gives a blank field of full width, not an error.
  EXPECT_EQ(t->get("NAZWA"), rt::Value(std::string(30, ' ')));
  // Going back from the end passes over the deleted record 3 and stops at 2.
  t->skip(-1);
  EXPECT_EQ(t->recno(), 2u);
  t->skip(-1);  // before the first live record: stays on it
  EXPECT_EQ(t->recno(), 2u);
  // Going to a record by number ignores the deletion flag, unlike goTop and skip.
  t->goTo(3);
  EXPECT_TRUE(t->deleted());
  EXPECT_EQ(t->recordCount(), 3u);
}

TEST_F(DbfTableTest, WritesNeedALockAndFittingValues) {
  fs::path p = makeGoods();
  auto t = DbfTable::open(p, Engine::Dbfntx);
  // A freshly opened table already stands on its first record, so the message names record 1
  // without any goTo.
  EXPECT_EQ(messageOf([&] { t->put("CENA", 1.0); }),
            "Rekord 1 tabeli TOWAR nie jest zablokowany; zmiana wymaga blokady rekordu");
  ASSERT_TRUE(t->lockRecord());
  // With two decimals this number needs 16 characters and the field has 12. The largest that fits
  // is 999999999.99.
  EXPECT_EQ(messageOf([&] { t->put("CENA", 1e12); }),
            "Liczba 1000000000000 nie mieści się w polu CENA (N 12,2) tabeli TOWAR");
  EXPECT_EQ(messageOf([&] { t->put("BRAK", 1.0); }), "Tabela TOWAR nie ma pola BRAK");
  // A half in the last kept place is rounded up, so 92.585 is stored as 92.59.
  t->put("CENA", 92.585);
  t->unlockRecord();
  EXPECT_EQ(bytesAt(p, t->layout().headerLength + 41, 12), "       92.59");
  // A refused value leaves the stored one alone.
  t->goTo(1);
  EXPECT_EQ(t->get("CENA"), rt::Value(92.59));
}

// A compound index with one tag, laid out as the engines write it: the tag
// of tags at 0 (root leaf at 1024) pointing at the tag header at 1536.
std::string cdxWithTag(const std::string& key, const std::string& cond) {
  // The file is zero-filled first, and the rest of the function relies on that: the zeros end the
  // expressions and make up the high bytes of the short numbers.
  std::string f(3072, '\0');
  // Writes a number with its lowest byte first. For example 1536, which is 0x600, becomes the
  // bytes 00 06 00 00.
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le32(0, 1024);
  f[12] = 10;
  f[14] = static_cast<char>(0xE0);
  f[1024] = 3;  // root and leaf
  f[1026] = 1;  // one key
  // The leaf has no neighbour to the left or to the right, which is written as all ones.
  le32(1028, 0xFFFFFFFF);
  le32(1032, 0xFFFFFFFF);
  le32(1038, 0xFFFFFFFF);  // record-number mask
  f[1047] = 4;             // bytes per entry
  // This is the leaf's one entry. The mask above covers all 32 bits, so the record number is the
  // whole value, and in the tag of tags it is the position of the tag's header.
  le32(1048, 1536);
  f[1536 + 14] = static_cast<char>(0x60);
  // Both lengths count the closing zero, and a condition length of 0 means that the tag has none.
  // Only the low byte is written, so an expression may have at most 254 characters.
  f[1536 + 506] = static_cast<char>(cond.empty() ? 0 : cond.size() + 1);
  f[1536 + 510] = static_cast<char>(key.size() + 1);
  f.replace(1536 + 512, key.size(), key);
  // The condition follows the key's closing zero. For "UPPER(INDEKS)", 13 characters long, the key
  // starts at 2048 and the condition at 2062.
  if (!cond.empty()) f.replace(1536 + 512 + key.size() + 1, cond.size(), cond);
  return f;
}

// Builds just the header block of a single-key index: the key expression at 22 and the condition
// at 282, each ended by the zeros around it. The key has to stop before 282, and an empty
// condition leaves a zero there.
std::string ntxWith(const std::string& key, const std::string& cond) {
  std::string f(1024, '\0');
  f[0] = 6;
  f.replace(22, key.size(), key);
  f.replace(282, cond.size(), cond);
  return f;
}

// An index that the program does not update would go out of step with its table, so changes to the
// fields it mentions are refused and the others go through. The cases put the field in a
// condition, in a plain key and behind a lower-case alias, with index file names in differing
// case.
TEST_F(DbfTableTest, FieldsInIndexesAreNotChangedAndOthersAre) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* refused;  // a field the index mentions
  } cases[] = {
      {"towar.CDX", cdxWithTag("UPPER(INDEKS)", "STAWKAVAT > 0"), "STAWKAVAT"},
      {"Towar.ntx", ntxWith("INDEKS", ""), "INDEKS"},
      {"TOWAR.cdx", cdxWithTag("towar->nazwa", ""), "NAZWA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(dir());
    fs::path p = makeGoods();
    // The index is added after the table is filled, because with it in place the appends in
    // makeGoods would be refused.
    writeFile(dir() / c.file, c.bytes);
    auto t = DbfTable::open(p, Engine::Dbfntx);
    ASSERT_TRUE(t->lockRecord());
    t->put("CENA", 5.0);  // not in the index
    try {
      // The value put back is the one already stored, so the refusal depends on the field and not
      // on whether the value changes.
      t->put(c.refused, rt::Value(t->get(c.refused)));
      FAIL() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Pole ") + c.refused +
                    " tabeli TOWAR występuje w indeksie, którego program nie "
                    "aktualizuje; zmiana odrzucona");
    }
    // A new record would be missing from the index.
    EXPECT_THROW(t->append(), rt::RuntimeError);
    t->unlockRecord();
    // A second opening shows that the allowed change to CENA reached the file in spite of the
    // refusals around it.
    EXPECT_EQ(DbfTable::open(p, Engine::Dbfntx)->get("CENA"), rt::Value(5.0));
  }
  // Deleting a record changes what an index FOR !DELETED() holds.
  fs::remove_all(dir());
  fs::path p = makeGoods();
  writeFile(dir() / "TOWAR.cdx", cdxWithTag("INDEKS", "!DELETED()"));
  {
    auto t = DbfTable::open(p, Engine::Dbfntx);
    ASSERT_TRUE(t->lockRecord());
    t->put("CENA", 7.0);
    // The condition mentions no field, yet it depends on the deletion flag, so deleting is refused
    // while the change to CENA just above is accepted.
    EXPECT_THROW(t->deleteRecord(), rt::RuntimeError);
    t->unlockRecord();
    EXPECT_FALSE(DbfTable::open(p, Engine::Dbfntx)->deleted());
  }
  // An index that cannot be read stops every change.
  fs::remove_all(dir());
  p = makeGoods();
  // A hundred bytes are too few for an index header, so the fields it uses cannot be known. The
  // table still opens and locks, but even CENA, which the readable indexes left free, is refused.
  writeFile(dir() / "TOWAR.CDX", std::string(100, 'x'));
  auto t = DbfTable::open(p, Engine::Dbfntx);
  ASSERT_TRUE(t->lockRecord());
  EXPECT_THROW(t->put("CENA", 1.0), rt::RuntimeError);
}

TEST_F(DbfTableTest, MemoTextsAreReadFromAndWrittenToDbtAndFpt) {
  // dBASE III: 512-byte blocks, text ends with 0x1A.
  fs::path p = dir() / "NOTY.dbf";
  DbfTable::create(p, {{"TYTUL", 'C', 10, 0}, {"TRESC", 'M', 10, 0}});
  fs::path dbt = dir() / "NOTY.dbt";
  ASSERT_TRUE(fs::exists(dbt));
  std::string memo = readFile(dbt);
  // Block 0 is the memo file's header. Cutting or padding it to exactly 512 bytes makes the text
  // added next start at block 1.
  memo.resize(512, '\0');
  // This is "Zażółć" in code page 852, followed by the two 0x1A bytes that end the text.
  std::string text852 = std::string("Za\xBE\xA2\x88\x86\x1A\x1A");
  memo.resize(512);
  memo += text852;
  writeFile(dbt, memo);
  {
    auto t = DbfTable::open(p, Engine::Dbfntx);
    t->append();
    t->put("TYTUL", "pierwsza");
    // No block has been assigned to the new record yet, and such a memo reads as an empty text.
    EXPECT_EQ(t->get("TRESC"), rt::Value(""));
    t->unlockRecord();
  }
  std::string file = readFile(p);
  auto l = DbfTable::open(p, Engine::Dbfntx)->layout();
  // The record holds the memo's block number as ten characters, right-aligned. It lies at 11,
  // after the flag and the ten bytes of TYTUL, and block 1 starts at byte 512 of the memo file.
  file.replace(l.headerLength + 11, 10, "         1");
  writeFile(p, file);
  EXPECT_EQ(DbfTable::open(p, Engine::Dbfntx)->get("TRESC"), rt::Value("Zażółć"));

  // FoxPro: block size from the header, big-endian type and length.
  fs::path q = dir() / "NOTYF.dbf";
  DbfTable::create(q, {{"TRESC", 'M', 10, 0}}, {dbf::kFoxPro2Memo, dbf::kDriverCp852});
  fs::path fpt = dir() / "NOTYF.fpt";
  std::string fm = readFile(fpt);
  ASSERT_EQ(fm.size(), 512u);
  // Type 1 for text, then length 4, then "Łąka" in code page 852. The size of 12 is passed because
  // the literal contains zero bytes, at the first of which the string would otherwise end.
  fm += std::string("\0\0\0\x01\0\0\0\x04\x9D\xA5ka", 12);
  writeFile(fpt, fm);
  {
    auto t = DbfTable::open(q, Engine::Foxcdx);
    t->append();
    t->unlockRecord();
  }
  file = readFile(q);
  auto lq = DbfTable::open(q, Engine::Foxcdx)->layout();
  file.replace(lq.headerLength + 1, 10, "         8");  // 512 / 64
  writeFile(q, file);
  EXPECT_EQ(DbfTable::open(q, Engine::Foxcdx)->get("TRESC"), rt::Value("Łąka"));
  // New texts go to new blocks after what the file holds; the old stay readable.
  {
    auto t = DbfTable::open(q, Engine::Foxcdx);
    ASSERT_TRUE(t->lockRecord());
    const std::string longText(300, 'x');
    t->put("TRESC", "Źródło\r\nwiersz 2");
    // There is no unlock between the two records. Moving on through append must not lose the text
    // just put into record 1, and the read after goTo(1) checks that.
    t->append();
    t->put("TRESC", longText);
    t->unlockRecord();
    t->goTo(1);
    EXPECT_EQ(t->get("TRESC"), rt::Value("Źródło\r\nwiersz 2"));
    t->goTo(2);
    EXPECT_EQ(t->get("TRESC"), rt::Value(longText));
    EXPECT_THROW(t->put("TRESC", 5.0), rt::RuntimeError);
  }
  // The text written by hand is still there byte for byte, although the record that pointed at it
  // now points at a newer block.
  EXPECT_EQ(readFile(fpt).substr(512, 12), std::string("\0\0\0\x01\0\0\0\x04\x9D\xA5ka", 12));
  {
    auto t = DbfTable::open(p, Engine::Dbfntx);
    ASSERT_TRUE(t->lockRecord());
    t->put("TRESC", "Łódź");
    t->unlockRecord();
    t->goTo(1);
    EXPECT_EQ(t->get("TRESC"), rt::Value("Łódź"));
    EXPECT_THROW(t->put("TRESC", std::string("a\x1A b")), rt::RuntimeError);
  }
  // A block number past the memo file is a clear error, not a wild read.
  file.replace(lq.headerLength + 1, 10, "      9999");
  writeFile(q, file);
  EXPECT_THROW(DbfTable::open(q, Engine::Foxcdx)->get("TRESC"), rt::RuntimeError);
}

// There are three outcomes. A table whose header cannot be trusted is refused, one that has lost
// records opens for reading only, and one with the traces of an interrupted append stays writable.
TEST_F(DbfTableTest, DamagedFilesOpenReadOnlyOrAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    // Changes the bytes of a sound three-record table; the layout passed in is the one from before
    // the damage.
    std::function<void(std::string&, const dbf::Layout&)> damage;
    enum { ReadOnly, Refused, Writable } outcome;
    std::uint32_t records;  // records readable
  } cases[] = {
      {"cut inside the last record",
       [](std::string& f, const dbf::Layout& l) {
         // Two whole records and 5 bytes of the third remain while the header still says three, so
         // only two can be read.
         f.resize(l.headerLength + 2 * l.recordLength + 5);
       },
       Case::ReadOnly, 2},
      {"cut inside the header", [](std::string& f, const dbf::Layout&) { f.resize(40); },
       Case::Refused, 0},
      {"empty file", [](std::string& f, const dbf::Layout&) { f.clear(); }, Case::Refused, 0},
      {"header length past the file",
       [](std::string& f, const dbf::Layout&) {
         // The length is stored low byte first, so these two bytes make 0x7FF0, which is 32752, in
         // a file cut to 200 bytes.
         f[8] = static_cast<char>(0xF0);
         f[9] = 0x7F;
         f.resize(200);
       },
       Case::Refused, 0},
      {"record length disagrees with fields",
       [](std::string& f, const dbf::Layout&) { f[10] = 20; }, Case::Refused, 0},
      {"descriptor past the header",
       [](std::string& f, const dbf::Layout&) {
         // A header of 80 bytes has room for the 32-byte start and one and a half field
         // descriptors, so the second descriptor runs over its end.
         f[8] = 32 + 32 + 16;
         f[9] = 0;
       },
       Case::Refused, 0},
      {"count smaller than the file (crash after the record, before the header)",
       [](std::string& f, const dbf::Layout&) { f[4] = 2; }, Case::Writable, 3},
      {"half a record after the last one (crash inside an append)",
       [](std::string& f, const dbf::Layout& l) {
         // The end mark is replaced by 32 bytes, half of a 64-byte record. They must not be
         // counted as a fourth record.
         f.pop_back();
         f += std::string(l.recordLength / 2, 'x');
       },
       Case::Writable, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    fs::path p = makeGoods();
    std::string f = readFile(p);
    // The table opened here lives until the call returns. The layout therefore stays valid during
    // the damage, and the file is closed again before the changed bytes are written.
    c.damage(f, DbfTable::open(p, Engine::Dbfntx)->layout());
    writeFile(p, f);
    if (c.outcome == Case::Refused) {
      try {
        DbfTable::open(p, Engine::Dbfntx);
        FAIL() << "opened";
      } catch (const rt::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
      }
      continue;
    }
    auto t = DbfTable::open(p, Engine::Dbfntx);
    EXPECT_EQ(t->readOnly(), c.outcome == Case::ReadOnly) << t->damage();
    EXPECT_EQ(t->recordCount(), c.records);
    std::uint32_t seen = 0;
    // The walk also checks the order: the first record read must be T1, the next T2, and so on,
    // with no damaged record among them.
    for (t->goTop(); !t->eof(); t->skip()) {
      EXPECT_EQ(t->get("INDEKS"), rt::Value("T" + std::to_string(++seen) + std::string(8, ' ')));
    }
    EXPECT_EQ(seen, c.records);
    if (c.outcome == Case::ReadOnly) {
      // A table opened read-only because of damage refuses with an error, so a caller cannot take
      // it for a lock held by someone else.
      EXPECT_THROW(t->lockRecord(), rt::RuntimeError);
      EXPECT_THROW(t->append(), rt::RuntimeError);
      continue;
    }
    // An append after a crash lands on whole-record boundaries and fixes the count.
    t->append();
    t->put("INDEKS", "T4");
    t->unlockRecord();
    t.reset();
    std::string after = readFile(p);
    auto l = DbfTable::open(p, Engine::Dbfntx)->layout();
    // The new record takes the place of whatever followed the third one, so the half record is
    // gone and a single end mark closes the file.
    EXPECT_EQ(after.size(), l.headerLength + 4u * l.recordLength + 1);
    EXPECT_EQ(static_cast<unsigned char>(after[4]), 4);
    auto t2 = DbfTable::open(p, Engine::Dbfntx);
    t2->goTo(4);
    EXPECT_EQ(t2->get("INDEKS"), rt::Value("T4        "));
  }
}

TEST_F(DbfTableTest, AHeaderCountBehindTheRecordsIsPutRightByAWriterNeverByAReader) {
  fs::path p = makeGoods();
  std::string f = readFile(p);
  f[4] = 2;  // a program stopped after writing the third record, before the header
  writeFile(p, f);
  {
    auto t = DbfTable::open(p, Engine::Dbfntx, "TOWAR", DbfAccess::Read);
    // The count comes from the file's size when the header says less, so a reader sees the third
    // record without repairing anything.
    EXPECT_EQ(t->recordCount(), 3u);
    std::uint32_t seen = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++seen;
    EXPECT_EQ(seen, 3u);
  }
  EXPECT_EQ(readFile(p), f) << "an opening for reading wrote to the file";
  // The opening alone corrects the count; nothing is locked or changed through the handle, which
  // is dropped at once.
  DbfTable::open(p, Engine::Dbfntx);
  EXPECT_EQ(static_cast<unsigned char>(readFile(p)[4]), 3);
}

TEST_F(DbfTableTest, ATableOpenedForReadingIsNeverWrittenAndSharesItsFileLock) {
  fs::path p = makeGoods();
  const std::string before = readFile(p);
  auto reader = DbfTable::open(p, Engine::Dbfntx, "TOWAR", DbfAccess::Read);
  auto other = DbfTable::open(p, Engine::Dbfntx, "TOWAR", DbfAccess::Read);
  auto writer = DbfTable::open(p, Engine::Dbfntx);
  EXPECT_TRUE(reader->readOnly());
  // A reader's attempt to lock a record is an error, while a writer that meets someone else's lock
  // gets false and may try again.
  EXPECT_THROW(reader->lockRecord(), rt::RuntimeError);
  EXPECT_THROW(reader->append(), rt::RuntimeError);
  ASSERT_TRUE(reader->lockFile());
  EXPECT_TRUE(other->lockFile()) << "two readers lock the table together";
  EXPECT_FALSE(writer->lockRecord()) << "a writer waits for the readers";
  // Both readers have to let go before the writer can lock a record, as either lock alone would
  // keep it out.
  reader->unlockFile();
  other->unlockFile();
  EXPECT_TRUE(writer->lockRecord());
  writer->unlockRecord();
  reader->goTo(1);
  EXPECT_EQ(reader->get("INDEKS"), rt::Value("T1        "));
  reader.reset();
  other.reset();
  // The writer locked and unlocked a record without changing it, and that must not touch even the
  // date in the header.
  EXPECT_EQ(readFile(p), before);
}

TEST_F(DbfTableTest, ACpgSideFileNamesTheCodePageWhenTheLanguageDriverIsNone) {
  struct Case {
    const char* cpg;     // nullptr: no side file
    std::string stored;  // "Łódź" as the table holds it
  };
  // The letter d is written as \x64 because a plain d after a hex escape would be read as one more
  // digit of it. The last case has no side file and falls back to code page 852.
  const Case cases[] = {
      {"UTF-8", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
      {"utf8\r\n", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
      {"65001", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
      {"1250", "\xA3\xF3\x64\x9F"},
      {"ANSI 1250", "\xA3\xF3\x64\x9F"},
      {"CP852", "\x9D\xA2\x64\xAB"},
      {nullptr, "\x9D\xA2\x64\xAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpg ? c.cpg : "no .cpg");
    fs::remove_all(dir());
    fs::create_directories(dir());
    const fs::path p = dir() / "MIASTA.dbf";
    // A language driver of 0 names no code page, which leaves the choice to the side file.
    DbfTable::create(p, {{"NAZWA", 'C', 10, 0}}, {dbf::kDbase3, 0});
    // The side file is written before the table is opened, because the code page is settled at
    // opening.
    if (c.cpg) writeFile(dir() / "MIASTA.cpg", c.cpg);
    {
      auto t = DbfTable::open(p, Engine::Dbfntx);
      t->append();
      t->put("NAZWA", "Łódź");
      t->unlockRecord();
    }
    const auto l = DbfTable::open(p, Engine::Dbfntx)->layout();
    EXPECT_EQ(bytesAt(p, l.headerLength + 1, c.stored.size()), c.stored);
    auto t = DbfTable::open(p, Engine::Dbfntx);
    t->goTop();
    // The field is ten bytes wide, not ten letters: "Łódź" takes 7 bytes in UTF-8 and leaves 3
    // blanks, but 4 bytes in the single-byte code pages and leaves 6.
    EXPECT_EQ(t->get("NAZWA"), rt::Value("Łódź" + std::string(10 - c.stored.size(), ' ')));
  }
  // A UTF-8 table written by another tool: bytes that are not UTF-8 read as U+FFFD.
  std::string f = readFile(dir() / "MIASTA.dbf");
  writeFile(dir() / "MIASTA.cpg", "UTF-8");
  f[DbfTable::open(dir() / "MIASTA.dbf", Engine::Dbfntx)->layout().headerLength + 1] = '\xFF';
  writeFile(dir() / "MIASTA.dbf", f);
  auto t = DbfTable::open(dir() / "MIASTA.dbf", Engine::Dbfntx);
  t->goTop();
  EXPECT_EQ(t->get("NAZWA").asText().substr(0, 3), "\xEF\xBF\xBD");

  // Falling back to a default here would garble the letters without a sign, so an unknown name
  // stops the opening, and the message gives both the name and the side file.
  writeFile(dir() / "MIASTA.cpg", "KOI8-R");
  try {
    DbfTable::open(dir() / "MIASTA.dbf", Engine::Dbfntx);
    FAIL() << "opened";
  } catch (const rt::RuntimeError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("nieznana strona kodowa \"KOI8-R\""), std::string::npos) << m;
    EXPECT_NE(m.find((dir() / "MIASTA.cpg").string()), std::string::npos) << m;
  }
  // The language driver wins over a side file.
  fs::remove_all(dir());
  const fs::path p = makeGoods(dbf::kDbase3, dbf::kDriverCp1250);
  writeFile(dir() / "TOWAR.cpg", "UTF-8");
  EXPECT_EQ(DbfTable::open(p, Engine::Dbfntx)->codePage(), rt::CodePage::Cp1250);
}

TEST_F(DbfTableTest, AFileShortenedByAnotherProgramWhileOpenIsNeverACrash) {
  // Records of about 1 KB, so that the records cut off lie on pages of the file
  // that no longer exist.
  fs::create_directories(dir());
  fs::path p = dir() / "DUZE.dbf";
  DbfTable::create(
      p, {{"A", 'C', 254, 0}, {"B", 'C', 254, 0}, {"C", 'C', 254, 0}, {"D", 'C', 254, 0}});
  auto t = DbfTable::open(p, Engine::Dbfntx);
  for (int i = 1; i <= 20; ++i) {
    t->append();
    t->put("A", "rekord " + std::to_string(i));
  }
  t->unlockRecord();
  const dbf::Layout l = t->layout();
  // The file is cut by its path, so the open table is not told. An ASSERT inside a lambda ends
  // only the lambda, not the test.
  auto cutTo = [&](std::uint32_t records) {
    ASSERT_EQ(::truncate(p.c_str(), l.headerLength + records * l.recordLength), 0);
  };

  t->goTo(15);
  EXPECT_EQ(t->get("A").asText().substr(0, 10), "rekord 15 ");
  cutTo(2);
  // Record 12 existed when the table was last looked at. The move has to notice the new size,
  // lower the count to 2 and end at the end of the table.
  t->goTo(12);  // moving onto a record that is gone
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recordCount(), 2u);
  t->goTop();
  t->skip(5);
  EXPECT_TRUE(t->eof());

  // A record changed under its lock and cut off before it is written back.
  fs::remove(p);
  // Removing the name does not close the old handle, which would go on working with the removed
  // file. It is dropped here before a new table takes its place.
  t.reset();
  DbfTable::create(
      p, {{"A", 'C', 254, 0}, {"B", 'C', 254, 0}, {"C", 'C', 254, 0}, {"D", 'C', 254, 0}});
  t = DbfTable::open(p, Engine::Dbfntx);
  for (int i = 1; i <= 20; ++i) t->append();
  t->goTo(18);
  ASSERT_TRUE(t->lockRecord());
  t->put("A", "zmiana");
  cutTo(3);
  try {
    // The changed record is written back at the unlock, so this is where the loss comes to light
    // and has to be reported.
    t->unlockRecord();
    FAIL() << "a lost write reported as done";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("DUZE"), std::string::npos) << e.what();
  }
  // Writing record 18 at its old position would have made the file long again, with a gap of zeros
  // after the third record.
  EXPECT_EQ(fs::file_size(p), l.headerLength + 3u * l.recordLength);
  // The record lock was given up all the same.
  int other = ::open(p.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(dbf::lockScheme(Engine::Dbfntx).recordOffset(18));
  fl.l_len = 1;
  EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
  ::close(other);
  t->goTop();
  EXPECT_EQ(t->recordCount(), 3u);
}

TEST_F(DbfTableTest, FoxProBinaryFieldsRead) {
  // A Visual FoxPro table with I, B, Y and T fields made byte by byte.
  dbf::Layout l;
  l.version = dbf::kVisualFoxPro;
  l.languageDriver = dbf::kDriverCp1250;
  for (char type : {'I', 'B', 'Y', 'T'}) {
    dbf::Field f;
    f.info = {std::string("F") + type, type, 8, 0};
    l.fields.push_back(f);
  }
  // Y and T are read only, so buildHeader takes them with their stored length.
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  std::string h;
  try {
    h = dbf::buildHeader(l, 1, tm);
    FAIL() << "Y accepted for new tables";
  } catch (const rt::RuntimeError&) {
  }
  // B has the same length of 8 bytes, so it stands in while the header is built. The type letter
  // at byte 11 of each 32-byte descriptor is then changed in the finished header.
  l.fields[2].info.type = 'B';
  l.fields[3].info.type = 'B';
  h = dbf::buildHeader(l, 1, tm);
  h[32 + 2 * 32 + 11] = 'Y';
  h[32 + 3 * 32 + 11] = 'T';
  double b = 2.25;
  std::string rec(" ", 1);
  rec += std::string("\x07\0\0\0", 4);
  rec += std::string(reinterpret_cast<const char*>(&b), 8);
  // A Y value is a whole number of ten-thousandths: the bytes make 0xC350, which is 50000, so
  // 5.0000.
  rec += std::string("\x50\xC3\0\0\0\0\0\0", 8);              // 5.0000
  // A T value is a day number and the milliseconds since midnight, 4 bytes each: 0x258D72 is day
  // 2461042, and 0x1B77400 is 28800000 ms, or 8 hours.
  rec += std::string("\x72\x8D\x25\x00\x00\x74\xB7\x01", 8);  // 2026-01-01 08:00
  writeFile(dir() / "BIN.DBF", h + rec + "\x1A");
  auto t = DbfTable::open(dir() / "BIN.DBF", Engine::Foxcdx);
  EXPECT_EQ(t->get("FI"), rt::Value(7.0));
  EXPECT_EQ(t->get("FB"), rt::Value(2.25));
  EXPECT_EQ(t->get("FY"), rt::Value(5.0));
  EXPECT_EQ(t->get("FT"), rt::Value("20260101080000"));
  ASSERT_TRUE(t->lockRecord());
  t->put("FI", 8.0);
  // The record is locked and FI has just been accepted, so the refusal comes from the field's
  // type.
  EXPECT_THROW(t->put("FY", 1.0), rt::RuntimeError);
}

TEST_F(DbfTableTest, FastLocateFindsStoredValuesAndSkipsDeleted) {
  fs::path p = makeGoods();
  auto t = DbfTable::open(p, Engine::Dbfntx);
  const int vat = t->requireField("STAWKAVAT");
  t->goTop();
  ASSERT_TRUE(t->locateValue(vat, 2.0));
  EXPECT_EQ(t->recno(), 3u);
  ASSERT_TRUE(t->lockRecord());
  t->deleteRecord();
  t->unlockRecord();
  t->goTop();
  // The one record with the value 2 is now deleted, so the search runs to the end of the table.
  EXPECT_FALSE(t->locateValue(vat, 2.0));
  EXPECT_TRUE(t->eof());
  t->goTop();
  EXPECT_TRUE(t->locateValue(t->requireField("CENA"), 21.0));
  EXPECT_EQ(t->recno(), 2u);

  // A whole number written left-aligned by another program, and a blank field,
  // are found by the number they read as.
  t->append();
  t->put("INDEKS", "T4");
  t->unlockRecord();
  t.reset();
  std::string f = readFile(p);
  auto l = DbfTable::open(p, Engine::Dbfntx)->layout();
  // A field's offset does not include the deletion flag, hence the added 1: 52 becomes 53 for
  // STAWKAVAT.
  const std::size_t vatAt = 1 + l.fields[3].offset;
  // The program itself would store " 1". A search that compared only stored bytes would miss "1 ".
  f.replace(l.headerLength + 1 * l.recordLength + vatAt, 2, "1 ");
  writeFile(p, f);
  t = DbfTable::open(p, Engine::Dbfntx);
  for (auto [wanted, recno] : {std::pair{1.0, 2u}, std::pair{0.0, 1u}}) {
    t->goTop();
    ASSERT_TRUE(t->locateValue(vat, wanted));
    EXPECT_EQ(t->recno(), recno);
  }
  // The search goes on from the current record: record 1 also holds 0 but lies behind, 3 is
  // deleted, and the blank field of 4 reads as 0.
  t->goTo(2);
  ASSERT_TRUE(t->locateValue(vat, 0.0));
  EXPECT_EQ(t->recno(), 4u);
}

// A pass planned in blocks: the records read ahead as the file holds them
// (another handle's change seen, deleted records passed over), without
// moving; their stored bytes written back under the rules of put.
TEST_F(DbfTableTest, ReadAheadSeesTheFileAsItIsAndStoredBytesAreWrittenUnderALock) {
  fs::path p = makeGoods();
  auto t = DbfTable::open(p, Engine::Dbfntx);
  auto other = DbfTable::open(p, Engine::Dbfntx);
  other->goTo(2);
  ASSERT_TRUE(other->lockRecord());
  other->deleteRecord();
  // Moving on without an unlock still has to write out the deletion of record 2, as the read-ahead
  // through the first handle shows.
  other->goTo(3);
  ASSERT_TRUE(other->lockRecord());
  other->put("CENA", 7.25);
  other->unlockRecord();

  const int cena = t->requireField("CENA");
  t->goTo(1);
  std::vector<std::pair<std::uint32_t, std::string>> seen;
  auto visit = [&](std::uint32_t recno, std::string_view rec) {
    // The bytes are copied into a string because a view does not own what it points at and the
    // record is only handed over for the call.
    seen.emplace_back(recno, std::string(t->storedField(rec, cena)));
  };
  // The result is the number of the record to go on from, so it serves as the start of the next
  // block.
  EXPECT_EQ(t->readAhead(1, 1, visit), 2u);
  // Ten records are asked for but the table ends at 3, so the result is 4. Record 2 is read and
  // passed over without a visit.
  EXPECT_EQ(t->readAhead(2, 10, visit), 4u);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::string>>{{1, "       10.50"},
                                                                      {3, "        7.25"}}));
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_EQ(t->storedField(cena), "       10.50");

  EXPECT_EQ(messageOf([&] { t->putStored(cena, "       99.99"); }),
            "Rekord 1 tabeli TOWAR nie jest zablokowany; zmiana wymaga blokady rekordu");
  ASSERT_TRUE(t->lockRecord());
  // Stored bytes are taken as they are, without padding, so their number has to equal the field's
  // width.
  EXPECT_EQ(messageOf([&] { t->putStored(cena, "99.99"); }),
            "Pole CENA tabeli TOWAR ma 12 bajtów, a nie 5");
  t->putStored(cena, "       99.99");
  t->unlockRecord();
  other->goTo(1);
  EXPECT_EQ(other->get("CENA"), rt::Value(99.99));
}

TEST_F(DbfTableTest, TableFilesAreFoundWithoutRegardToCase) {
  // The file is empty and no table at all: the search looks at names and does not open what it
  // finds.
  writeFile(dir() / "ObRoTyD.Dbf", "");
  EXPECT_EQ(findTableFile(dir(), "OBROTYD").filename(), "ObRoTyD.Dbf");
  EXPECT_EQ(findTableFile(dir(), "obrotyd").filename(), "ObRoTyD.Dbf");
  // A table that is not there gives an empty path, not an error.
  EXPECT_TRUE(findTableFile(dir(), "FIRMA").empty());
}

}  // namespace
}  // namespace tables
