#include "host/tables/sql_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/runtime/error.h"
#include "host/tables/dbf_format.h"
#include "tests/sql/sql_engines.h"

namespace {

using sql_test::SqlEngineTest;
using tables::SqlTable;

class SqlTableTest : public SqlEngineTest {
 protected:
  // TOWAR of 2026 with the given prices (rate 23), plus one row of 2025.
  std::shared_ptr<tables::SqlConnection> towar(std::initializer_list<double> prices) {
    auto db = connectWithTables();
    auto t = SqlTable::openYear(db, "TOWAR", 2026);
    int i = 0;
    for (double p : prices) {
      t->append();
      t->put("INDEKS", rt::Value("T" + std::to_string(++i)));
      t->put("CENA", rt::Value(p));
      t->put("STAWKAVAT", rt::Value(23));
      t->unlockRecord();
    }
    t->close();
    auto old = SqlTable::openYear(db, "TOWAR", 2025);
    old->append();
    old->put("INDEKS", rt::Value("STARY"));
    old->close();
    return db;
  }
};

TEST_P(SqlTableTest, WalksOneYearAsADbfTable) {
  auto db = towar({10, 20, 30});
  auto t = SqlTable::openYear(db, "towar", 2026);
  EXPECT_EQ(t->recordCount(), 3u);
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_FALSE(t->eof());
  // Character fields read padded to their width, as from a DBF file.
  EXPECT_EQ(t->get("indeks"), rt::Value("T1" + std::string(18, ' ')));
  EXPECT_EQ(t->get("CENA"), rt::Value(10));
  t->skip();
  t->skip();
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(t->get("CENA"), rt::Value(30));
  t->skip();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 4u);
  EXPECT_EQ(t->get("CENA"), rt::Value(0));
  t->skip(-1);
  EXPECT_EQ(t->recno(), 3u);
  t->goTo(2);
  EXPECT_EQ(t->get("CENA"), rt::Value(20));
  // The year's own columns are not fields of the table.
  EXPECT_EQ(t->fieldIndex("ROKKS"), -1);
  EXPECT_EQ(t->fieldIndex("NR_REK"), -1);

  // Deleting: the row leaves the database; skipping passes it.
  ASSERT_TRUE(t->lockRecord());
  t->deleteRecord();
  EXPECT_TRUE(t->deleted());
  t->unlockRecord();
  t->goTop();
  t->skip();
  EXPECT_EQ(t->recno(), 3u);
  t->close();
  EXPECT_EQ(SqlTable::openYear(db, "TOWAR", 2026)->recordCount(), 2u);
  EXPECT_EQ(SqlTable::openYear(db, "TOWAR", 2025)->recordCount(), 1u);
}

TEST_P(SqlTableTest, StoresValuesAsTheFieldsHoldThem) {
  auto db = towar({1});
  auto t = SqlTable::openYear(db, "TOWAR", 2026);
  ASSERT_TRUE(t->lockRecord());
  t->put("CENA", rt::Value(2.345));  // N(12,2): half away from zero
  t->put("NAZWA", rt::Value("Żółty ołówek   "));
  t->unlockRecord();
  auto again = SqlTable::openYear(db, "TOWAR", 2026);
  EXPECT_EQ(again->get("CENA"), rt::Value(2.35));
  EXPECT_EQ(again->get("NAZWA"), rt::Value("Żółty ołówek" + std::string(48, ' ')));

  struct Bad {
    const char* field;
    rt::Value value;
    const char* says;
  };
  const Bad cases[] = {
      {"INDEKS", rt::Value(std::string(21, 'x')), "nie mieści się w polu INDEKS"},
      {"STAWKAVAT", rt::Value(123), "nie mieści się w polu STAWKAVAT"},
      {"CENA", rt::Value("12"), "nie pasuje do pola CENA"},
  };
  ASSERT_TRUE(t->lockRecord());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      t->put(c.field, c.value);
      ADD_FAILURE() << "accepted";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("TOWAR"), std::string::npos) << e.what();
    }
  }
  t->unlockRecord();
  EXPECT_EQ(SqlTable::openYear(db, "TOWAR", 2026)->get("STAWKAVAT"), rt::Value(23));
}

// Numbers are rounded without text where the answer is plain; it must be the
// one the DBF rule (half up on the shortest decimal text) gives, and a number
// that does not fit must still not fit.
TEST(SqlFieldNumberTest, RoundsAsTheDbfFieldText) {
  std::vector<double> values = {0,       -0.0,   2.345,  92.585,    -92.585, 1.005, 1.115,
                                0.285,   -0.004, -0.005, 99.995,    999.995, 9.5,   -9.5,
                                12345.6, 1e8,    -1e8,   0.1 + 0.2, 123.456, 1e-12, 5e15,
                                1e300,   -2.675, 8.325,  1.45,      -1.45,   0.5,   -0.5};
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    // Prices with a few decimals, and the results of VAT arithmetic on them.
    double cents = static_cast<double>(seed % 10000000) / 1000.0;
    values.push_back(i % 2 ? cents : -cents * 1.23);
  }
  struct Shape {
    int length, decimals;
  };
  int plain = 0, fits = 0;
  for (Shape f : {Shape{12, 2}, Shape{2, 0}, Shape{5, 2}, Shape{12, 3}, Shape{6, 0}, Shape{15, 9},
                  Shape{4, 1}}) {
    for (double v : values) {
      SCOPED_TRACE(std::to_string(f.length) + "," + std::to_string(f.decimals) + " " +
                   std::to_string(v));
      auto text = tables::dbf::formatNumber(v, f.length, f.decimals);
      auto fast = tables::sqlFieldNumber(v, f.length, f.decimals);
      if (!text) {
        EXPECT_FALSE(fast.has_value());
        continue;
      }
      ++fits;
      if (fast) {
        ++plain;
        EXPECT_EQ(*fast, std::strtod(text->c_str(), nullptr)) << *text;
      }
    }
  }
  EXPECT_GT(plain, fits / 2) << "the rule without text should answer most numbers";
  EXPECT_EQ(tables::sqlFieldNumber(2.3449, 12, 2), 2.34);
  EXPECT_EQ(tables::sqlFieldNumber(2.346, 12, 2), 2.35);
  EXPECT_EQ(tables::sqlFieldNumber(-17.1, 12, 2), -17.1);
  EXPECT_FALSE(tables::sqlFieldNumber(123, 2, 0).has_value());
}

TEST_P(SqlTableTest, WalksMoreRowsThanOneBlock) {
  auto db = connectWithTables();
  db->execute("BEGIN");
  for (int i = 1; i <= 4500; ++i) {
    db->execute("INSERT INTO TOWAR (ROKKS, INDEKS, CENA) VALUES (2026, $1, $2)",
                {rt::Value(std::to_string(i)), rt::Value(i)});
  }
  db->execute("COMMIT");
  auto t = SqlTable::openYear(db, "TOWAR", 2026);
  EXPECT_EQ(t->recordCount(), 4500u);
  double sum = 0;
  std::uint32_t n = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    sum += t->get("CENA").asNumber();
    ++n;
    EXPECT_EQ(t->recno(), n);
  }
  EXPECT_EQ(n, 4500u);
  EXPECT_EQ(sum, 4500.0 * 4501 / 2);
  t->goTo(4400);
  EXPECT_EQ(t->get("CENA"), rt::Value(4400));
  t->goTo(3);
  EXPECT_EQ(t->get("CENA"), rt::Value(3));

  // Rows another user removes are passed on the next walk; going to one
  // finds it deleted and blank, its neighbours unchanged.
  db->execute("DELETE FROM TOWAR WHERE ROKKS = 2026 AND CENA IN (2, 2001, 4500)");
  n = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    double price = t->get("CENA").asNumber();
    EXPECT_TRUE(price != 2 && price != 2001 && price != 4500) << price;
    ++n;
  }
  EXPECT_EQ(n, 4497u);
  t->goTo(2001);
  EXPECT_TRUE(t->deleted());
  EXPECT_EQ(t->get("CENA"), rt::Value(0));
  t->goTo(2002);
  EXPECT_FALSE(t->deleted());
  EXPECT_EQ(t->get("CENA"), rt::Value(2002));
}

// A walk reads only the fields it has used; a field first used late, even
// on a row just changed, reads as stored and loses no change.
TEST_P(SqlTableTest, AFieldFirstUsedLateInAWalkReadsRight) {
  auto db = connectWithTables();
  db->execute("BEGIN");
  for (int i = 1; i <= 4500; ++i) {
    db->execute(
        "INSERT INTO TOWAR (ROKKS, INDEKS, NAZWA, CENA) VALUES (2026, $1, $2, $3)",
        {rt::Value(std::to_string(i)), rt::Value("Towar " + std::to_string(i)), rt::Value(i)});
  }
  db->execute("COMMIT");
  auto nazwa = [](int i) {
    std::string s = "Towar " + std::to_string(i);
    return rt::Value(s + std::string(60 - s.size(), ' '));
  };
  auto t = SqlTable::openYear(db, "TOWAR", 2026);
  for (t->goTop(); t->recno() < 3000; t->skip()) {
    ASSERT_EQ(t->get("CENA"), rt::Value(static_cast<double>(t->recno())));
  }
  ASSERT_TRUE(t->lockRecord());
  t->put("CENA", rt::Value(123456));
  EXPECT_EQ(t->get("NAZWA"), nazwa(3000));
  EXPECT_EQ(t->get("CENA"), rt::Value(123456));
  t->put("INDEKS", rt::Value("NOWY"));
  t->unlockRecord();
  for (t->skip(); !t->eof(); t->skip()) {
    int i = static_cast<int>(t->recno());
    ASSERT_EQ(t->get("NAZWA"), nazwa(i));
    ASSERT_EQ(t->get("CENA"), rt::Value(i));
  }
  t->skip(-1);
  EXPECT_EQ(t->get("INDEKS").asText().substr(0, 4), "4500");
  t->close();
  auto r = db->query("SELECT INDEKS, CENA FROM TOWAR WHERE ROKKS = 2026 AND NAZWA = 'Towar 3000'");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], rt::Value("NOWY"));
  EXPECT_EQ(r.rows[0][1].asNumber(), 123456);
}

// Texts of a block share one buffer: a text written again, longer or
// shorter, must not spill into its neighbours, in the area or in the rows.
TEST_P(SqlTableTest, RewrittenTextsKeepTheirNeighbours) {
  auto db = towar({1, 2});
  auto t = SqlTable::fromQuery(db, "SELECT NR_REK, INDEKS, NAZWA FROM TOWAR WHERE ROKKS = 2026", {},
                               "TOWAR");
  auto text = [&](const char* field) {
    std::string s = t->get(field).asText();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const char* names[] = {"Krótka", "Znacznie dłuższa nazwa towaru", "Ab", "Średnia nazwa"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    t->goTop();
    t->put("NAZWA", rt::Value(name));
    t->skip();
    t->put("NAZWA", rt::Value(std::string(name) + " 2"));
    t->goTop();
    EXPECT_EQ(text("INDEKS"), "T1");
    EXPECT_EQ(text("NAZWA"), name);
    t->skip();
    EXPECT_EQ(text("INDEKS"), "T2");
    EXPECT_EQ(text("NAZWA"), std::string(name) + " 2");
  }
  t->close();
  auto again = SqlTable::openYear(db, "TOWAR", 2026);
  EXPECT_EQ(again->get("NAZWA"), rt::Value("Średnia nazwa" + std::string(47, ' ')));
  again->skip();
  EXPECT_EQ(again->get("NAZWA"), rt::Value("Średnia nazwa 2" + std::string(45, ' ')));
}

TEST_P(SqlTableTest, RowLocksExcludeOtherWorkstations) {
  auto db = towar({100, 200});
  auto other = connect();  // a second workstation
  auto mine = SqlTable::openYear(db, "TOWAR", 2026);
  auto theirs = SqlTable::openYear(other, "TOWAR", 2026);
  auto sameSession = SqlTable::openYear(db, "TOWAR", 2026);

  ASSERT_TRUE(mine->lockRecord());
  EXPECT_FALSE(theirs->lockRecord());
  EXPECT_FALSE(sameSession->lockRecord()) << "two areas over one table exclude each other";
  theirs->skip();
  EXPECT_TRUE(theirs->lockRecord()) << "another row is free";
  theirs->unlockRecord();
  theirs->goTop();

  // Forced: waits its bound, then fails naming the table and the record.
  try {
    theirs->forceLockRecord();
    ADD_FAILURE() << "locked a held row";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Rekord nr 1 tabeli TOWAR jest zablokowany"),
              std::string::npos)
        << e.what();
  }
  // A write in place (no lock of its own) to the held row fails clearly too.
  EXPECT_THROW(theirs->put("CENA", rt::Value(1)), rt::RuntimeError);

  // The other one waits for the lock and sees the change made under it.
  mine->put("CENA", rt::Value(150));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mine->unlockRecord();
  });
  auto otherSettings = settings();
  otherSettings.lockWait = std::chrono::seconds(5);
  auto patient = SqlTable::openYear(tables::SqlConnection::open(otherSettings), "TOWAR", 2026);
  patient->forceLockRecord();
  release.join();
  EXPECT_EQ(patient->get("CENA"), rt::Value(150));
  patient->put("CENA", rt::Value(patient->get("CENA").asNumber() + 1));
  patient->unlockRecord();
  patient->close();
  EXPECT_EQ(SqlTable::openYear(connect(), "TOWAR", 2026)->get("CENA"), rt::Value(151));
}

TEST_P(SqlTableTest, AWrittenRowStaysLockedUntilItsGroupIsCommitted) {
  towar({100, 200});
  auto slow = settings();
  slow.groupIdle = std::chrono::minutes(1);  // only the calls below commit
  auto db = tables::SqlConnection::open(slow);
  auto other = connect();
  auto mine = SqlTable::openYear(db, "TOWAR", 2026);
  auto theirs = SqlTable::openYear(other, "TOWAR", 2026);
  ASSERT_TRUE(mine->lockRecord());
  mine->put("CENA", rt::Value(101));
  mine->unlockRecord();
  // Until the write is committed nobody may take the row and read it as it
  // was; once committed the row is free and holds the new price.
  EXPECT_FALSE(theirs->lockRecord());
  mine->flush();
  ASSERT_TRUE(theirs->lockRecord());
  EXPECT_EQ(theirs->get("CENA"), rt::Value(101));
  theirs->unlockRecord();

  // Left alone, a group is committed by the connection's timer.
  auto idle = SqlTable::openYear(connect(), "TOWAR", 2026);
  idle->skip();
  ASSERT_TRUE(idle->lockRecord());
  idle->put("CENA", rt::Value(201));
  idle->unlockRecord();
  theirs->skip();
  bool taken = false;
  for (int i = 0; i < 200 && !taken; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    taken = theirs->lockRecord();
  }
  ASSERT_TRUE(taken);
  EXPECT_EQ(theirs->get("CENA"), rt::Value(201));
}

// A workstation that dies with a write group open leaves none of it behind:
// no row half written, none of the group's rows written, and no lock held.
TEST_P(SqlTableTest, AWorkstationThatDiesLeavesNoPartOfItsGroup) {
  auto db = towar({10, 20, 30});
  auto mine = SqlTable::openYear(db, "TOWAR", 2026);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 1;
    try {
      auto s = settings();
      s.groupIdle = std::chrono::minutes(1);
      auto other = tables::SqlConnection::open(s);
      auto t = SqlTable::openYear(other, "TOWAR", 2026);
      for (; !t->eof(); t->skip()) {
        t->forceLockRecord();
        t->put("CENA", rt::Value(t->get("CENA").asNumber() + 1));
        t->put("ILOSC", rt::Value(7));
        t->unlockRecord();
      }
      // Its own session sees the writes it is about to lose.
      auto r =
          other->query("SELECT SUM(CENA), SUM(ILOSC) FROM TOWAR WHERE ROKKS = 2026", {}, t.get());
      code = r.rows[0][0] == rt::Value(63) && r.rows[0][1] == rt::Value(21) ? 0 : 2;
      ::_exit(code);  // dies here, the group still open: no destructor commits it
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the dying workstation did not write what it should";

  // The server may take a moment to notice the lost session.
  bool taken = false;
  for (int i = 0; i < 200 && !taken; ++i) {
    taken = mine->lockRecord();
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(taken) << "a dead workstation's lock outlived it";
  for (double price : {10, 20, 30}) {
    ASSERT_TRUE(mine->lockRecord());
    EXPECT_EQ(mine->get("CENA"), rt::Value(price));
    EXPECT_EQ(mine->get("ILOSC"), rt::Value(0));
    mine->unlockRecord();
    mine->skip();
  }
  EXPECT_TRUE(mine->eof());
}

TEST_P(SqlTableTest, WholeTableLockAndRowLocksExcludeEachOther) {
  auto db = towar({1, 2});
  auto other = connect();
  auto mine = SqlTable::openYear(db, "TOWAR", 2026);
  auto theirs = SqlTable::openYear(other, "TOWAR", 2026);
  ASSERT_TRUE(theirs->lockRecord());
  EXPECT_FALSE(mine->lockFile());
  theirs->unlockRecord();
  ASSERT_TRUE(mine->lockFile());
  theirs->skip();
  EXPECT_FALSE(theirs->lockRecord());
  mine->put("CENA", rt::Value(5));  // the table lock covers the write
  mine->unlockFile();
  EXPECT_TRUE(theirs->lockRecord());
}

TEST_P(SqlTableTest, MissingTableNamesTheDatabase) {
  auto db = connect();
  try {
    SqlTable::openYear(db, "TOWAR", 2026);
    FAIL() << "opened a table that is not there";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Nie ma tabeli TOWAR (" + db->where() + ")"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(SqlTable::openYear(db, "TOWAR; DROP TABLE x", 2026), rt::RuntimeError);
}

// A row the area locks again inside its own open group, after unlocking it
// there, is still its own after the group commits.
TEST_P(SqlTableTest, ARowLockedAgainInItsGroupStaysLocked) {
  towar({100, 200});
  auto slow = settings();
  slow.groupIdle = std::chrono::minutes(1);
  auto mine = SqlTable::openYear(tables::SqlConnection::open(slow), "TOWAR", 2026);
  auto theirs = SqlTable::openYear(connect(), "TOWAR", 2026);
  ASSERT_TRUE(mine->lockRecord());
  mine->put("CENA", rt::Value(101));
  mine->unlockRecord();
  ASSERT_TRUE(mine->lockRecord());  // the same row again, group still open
  mine->flush();                    // commits the group
  EXPECT_FALSE(theirs->lockRecord()) << "a row this area holds was let go by the commit";
  mine->put("CENA", rt::Value(102));
  EXPECT_NO_THROW(mine->unlockRecord());
}

// A committed pass of one area lets go of its own rows only; a row another
// area of the same connection holds in the same table stays locked, within
// the rows the pass locks ahead of itself (6) or beyond them (600).
TEST_P(SqlTableTest, ACommittedPassKeepsOtherAreasRows) {
  for (std::uint32_t kept : {6u, 600u}) {
    SCOPED_TRACE("kept row " + std::to_string(kept));
    auto db0 = connectWithTables();
    db0->execute("DELETE FROM TOWAR");
    db0->execute("BEGIN");
    for (int i = 1; i <= 600; ++i)
      db0->execute("INSERT INTO TOWAR (ROKKS, CENA) VALUES (2026, $1)", {rt::Value(i)});
    db0->execute("COMMIT");
    auto slow = settings();
    slow.groupIdle = std::chrono::minutes(1);
    auto db = tables::SqlConnection::open(slow);
    auto pass = SqlTable::openYear(db, "TOWAR", 2026);
    auto keeper = SqlTable::openYear(db, "TOWAR", 2026);
    keeper->goTo(kept);
    ASSERT_TRUE(keeper->lockRecord());
    for (pass->goTop(); pass->recno() <= 4; pass->skip()) {
      pass->forceLockRecord();
      pass->put("CENA", rt::Value(pass->get("CENA").asNumber() + 10));
      pass->unlockRecord();
    }
    pass->flush();
    auto theirs = SqlTable::openYear(connect(), "TOWAR", 2026);
    theirs->goTo(4);
    ASSERT_TRUE(theirs->lockRecord());
    EXPECT_EQ(theirs->get("CENA"), rt::Value(14));
    theirs->unlockRecord();
    theirs->goTo(kept);
    EXPECT_FALSE(theirs->lockRecord()) << "the other area's row was let go";
    keeper->close();
    pass->close();
    theirs->close();
  }
}

// A walk that has read only CENA meets another session's change of NAZWA
// and of CENA on a row it locks; and pending changes survive when late
// columns make the block be read again.
TEST_P(SqlTableTest, NarrowBlocksServeFreshLockedRows) {
  auto db = connectWithTables();
  db->execute("BEGIN");
  for (int i = 1; i <= 5000; ++i) {
    db->execute("INSERT INTO TOWAR (ROKKS, INDEKS, NAZWA, CENA) VALUES (2026, $1, $2, $3)",
                {rt::Value(std::to_string(i)), rt::Value("N" + std::to_string(i)), rt::Value(i)});
  }
  db->execute("COMMIT");
  auto t = SqlTable::openYear(db, "TOWAR", 2026);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(t->get("CENA"), rt::Value(i + 1));
    t->skip();
  }
  // Rows 11.. are in a block with CENA only (and the one read whole at open).
  auto other = connect();
  other->execute(
      "UPDATE TOWAR SET NAZWA = 'ZMIANA', CENA = 7 WHERE ROKKS = 2026 AND INDEKS = '12'");
  t->skip();  // row 12
  t->forceLockRecord();
  EXPECT_EQ(t->get("CENA"), rt::Value(7));
  t->put("CENA", rt::Value(8));
  t->put("STAWKAVAT", rt::Value(5));  // a column first met now, the row dirty
  EXPECT_EQ(t->get("NAZWA").asText().substr(0, 6), "ZMIANA");
  EXPECT_EQ(t->get("CENA"), rt::Value(8));
  t->put("ILOSC", rt::Value(3));  // another late column
  t->unlockRecord();
  t->skip(-1);
  EXPECT_EQ(t->get("NAZWA").asText().substr(0, 3), "N11");
  EXPECT_EQ(t->get("ILOSC"), rt::Value(0));
  t->close();
  auto r = db->query(
      "SELECT NAZWA, CENA, STAWKAVAT, ILOSC FROM TOWAR WHERE ROKKS = 2026 AND INDEKS = '12'");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], rt::Value("ZMIANA"));
  EXPECT_EQ(r.rows[0][1].asNumber(), 8);
  EXPECT_EQ(r.rows[0][2].asNumber(), 5);
  EXPECT_EQ(r.rows[0][3].asNumber(), 3);
}

// A write the database refuses (a rule of its own on the price) is reported
// naming its record, by the call that meets the refusal and at the latest
// by the flush, and is never taken for written: the refused price is not
// stored, and on PostgreSQL (where it spoils the transaction) a transaction
// of its own that holds it cannot be committed.
// The refusal comes early in a pass, or after many writes have gone ahead.
TEST_P(SqlTableTest, ARefusedWriteIsReportedForItsRecord) {
  auto db = connectWithTables();
  if (kind() == tables::SqlKind::Postgres) {
    db->execute(
        "CREATE FUNCTION odmowa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.CENA < 0 "
        "THEN RAISE EXCEPTION 'ujemna cena'; END IF; RETURN NEW; END $$");
    db->execute(
        "CREATE TRIGGER odmowa BEFORE UPDATE ON TOWAR FOR EACH ROW EXECUTE FUNCTION odmowa()");
  } else {
    db->execute(
        "CREATE TRIGGER odmowa BEFORE UPDATE ON TOWAR WHEN NEW.CENA < 0 BEGIN SELECT "
        "RAISE(ABORT, 'ujemna cena'); END");
  }
  for (int refused : {3, 900}) {
    for (bool ownTransaction : {false, true}) {
      SCOPED_TRACE("record " + std::to_string(refused) +
                   (ownTransaction ? ", transaction of its own" : ", write groups"));
      db->execute("DELETE FROM TOWAR");
      db->execute("BEGIN");
      for (int i = 1; i <= 1000; ++i)
        db->execute("INSERT INTO TOWAR (ROKKS, CENA) VALUES (2026, $1)", {rt::Value(i)});
      db->execute("COMMIT");
      if (ownTransaction) db->beginTransaction();
      std::string reported;
      {
        auto t = SqlTable::openYear(db, "TOWAR", 2026);
        try {
          for (; !t->eof(); t->skip()) {
            t->forceLockRecord();
            const bool bad = t->recno() == static_cast<std::uint32_t>(refused);
            t->put("CENA", rt::Value(bad ? -1.0 : t->get("CENA").asNumber() + 1000));
            t->unlockRecord();
          }
          t->flush();
        } catch (const rt::RuntimeError& e) {
          reported = e.what();
        }
      }
      ASSERT_FALSE(reported.empty()) << "a refused write was taken for written";
      EXPECT_NE(reported.find("ujemna cena"), std::string::npos) << reported;
      if (kind() == tables::SqlKind::Postgres) {
        EXPECT_NE(reported.find("rekordu nr " + std::to_string(refused) + " tabeli TOWAR"),
                  std::string::npos)
            << reported;
      }
      if (ownTransaction) {
        // PostgreSQL has spoilt the transaction; on SQLite it survives the
        // refused statement and the caller, told, rolls it back.
        if (kind() == tables::SqlKind::Postgres) {
          EXPECT_THROW(db->endTransaction(true), rt::RuntimeError);
        }
        db->endTransaction(false);
      }
      auto r = db->query("SELECT MIN(CENA), SUM(CENA) FROM TOWAR WHERE ROKKS = 2026");
      EXPECT_GE(r.rows[0][0].asNumber(), 0) << "the refused price was stored";
      if (ownTransaction) EXPECT_EQ(r.rows[0][1], rt::Value(500500)) << "part of it was kept";
      // The connection goes on working.
      auto again = SqlTable::openYear(db, "TOWAR", 2026);
      again->forceLockRecord();
      again->put("CENA", rt::Value(5));
      again->unlockRecord();
      again->close();
      EXPECT_EQ(connect()
                    ->query("SELECT CENA FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK LIMIT 1")
                    .rows[0][0],
                rt::Value(5));
    }
  }
}

// A pass locks the rows ahead of it in runs, all or none of a run: a run
// that meets a row another workstation holds takes none of it, that row
// stays theirs, and the pass goes on locking row by row. A row changed by
// another session after the pass had read it, but before the pass locked
// it, is written from what it holds now; the rows ahead stay locked to
// others until the pass's group is committed.
TEST_P(SqlTableTest, APassLocksRowsAheadInRunsAndReadsThemAsTheyStand) {
  auto db0 = connectWithTables();
  db0->execute("BEGIN");
  for (int i = 1; i <= 600; ++i)
    db0->execute("INSERT INTO TOWAR (ROKKS, CENA) VALUES (2026, $1)", {rt::Value(i)});
  db0->execute("COMMIT");
  auto other = connect();
  auto theirs = SqlTable::openYear(other, "TOWAR", 2026);
  theirs->goTo(10);
  ASSERT_TRUE(theirs->lockRecord());
  auto watcher = SqlTable::openYear(other, "TOWAR", 2026);
  watcher->goTo(100);

  auto slow = settings();
  slow.groupIdle = std::chrono::minutes(1);
  auto db = tables::SqlConnection::open(slow);
  auto pass = SqlTable::openYear(db, "TOWAR", 2026);  // rows read, none locked yet
  other->execute("UPDATE TOWAR SET CENA = 7777 WHERE ROKKS = 2026 AND CENA = 300");
  std::vector<std::uint32_t> skipped;
  bool aheadFree = true;
  for (; !pass->eof(); pass->skip()) {
    if (!pass->lockRecord()) {
      skipped.push_back(pass->recno());
      continue;
    }
    pass->put("CENA", rt::Value(pass->get("CENA").asNumber() + 1));
    pass->unlockRecord();
    if (pass->recno() == 20) aheadFree = watcher->lockRecord();
  }
  EXPECT_EQ(skipped, std::vector<std::uint32_t>{10});
  EXPECT_FALSE(aheadFree) << "a row ahead of the pass was free to others";
  pass->flush();
  theirs->unlockRecord();
  ASSERT_TRUE(watcher->lockRecord()) << "the commit did not let go of the rows";
  watcher->unlockRecord();
  pass->close();
  auto r = other->query("SELECT CENA FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK");
  ASSERT_EQ(r.rows.size(), 600u);
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    const double want = i + 1 == 10 ? 10 : i + 1 == 300 ? 7778 : static_cast<double>(i + 2);
    ASSERT_EQ(r.rows[i][0], rt::Value(want)) << "record " << i + 1;
  }
}

// A pass whose next rows were read in a group it has committed since (a
// group ends at its size, its age, a flush) takes them as read only while
// nothing can have changed them: a row another workstation changed in
// between, and one a statement on the pass's own connection changed, are
// read as they stand once locked.
TEST_P(SqlTableTest, RowsReadBeforeTheGroupAreReadAgainOnlyWhenChanged) {
  towar({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  auto slow = settings();
  slow.groupIdle = std::chrono::minutes(1);  // only the calls below commit
  auto db = tables::SqlConnection::open(slow);
  auto other = connect();
  auto pass = SqlTable::openYear(db, "TOWAR", 2026);
  auto step = [&] {
    ASSERT_TRUE(pass->lockRecord());
    pass->put("CENA", rt::Value(pass->get("CENA").asNumber() + 100));
    pass->unlockRecord();
    pass->skip();
  };
  step();
  step();
  pass->flush();
  other->execute("UPDATE TOWAR SET CENA = 40 WHERE ROKKS = 2026 AND INDEKS = 'T4'");
  step();
  step();
  pass->flush();
  db->execute("UPDATE TOWAR SET CENA = 60 WHERE ROKKS = 2026 AND INDEKS = 'T6'");
  step();
  step();
  pass->flush();
  while (!pass->eof()) step();
  pass->close();
  auto r = other->query("SELECT CENA FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK");
  std::vector<double> prices;
  for (const auto& row : r.rows) prices.push_back(row[0].asNumber());
  EXPECT_EQ(prices, (std::vector<double>{101, 102, 103, 140, 105, 160, 107, 108, 109, 110}));
}

// A pass with a lock per row over more goods than a server's lock table
// has room for (a few thousand locks, shared by every session): its groups
// are committed before they hold too many, so the pass goes through and
// leaves room for the other sessions.
TEST_P(SqlTableTest, APassLockingEveryRowFitsTheServersLockTable) {
  auto db = connectWithTables();
  const bool server = kind() == tables::SqlKind::Postgres;
  db->execute(server ? "INSERT INTO TOWAR (ROKKS, CENA) SELECT 2026, i FROM "
                       "generate_series(1, 12000) AS i"
                     : "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < "
                       "12000) INSERT INTO TOWAR (ROKKS, CENA) SELECT 2026, i FROM s");
  auto slow = settings();
  slow.groupIdle = std::chrono::minutes(1);
  auto conn = tables::SqlConnection::open(slow);
  auto pass = SqlTable::openYear(conn, "TOWAR", 2026);
  double mostHeld = 0;
  for (; !pass->eof(); pass->skip()) {
    pass->forceLockRecord();
    pass->put("CENA", rt::Value(pass->get("CENA").asNumber() + 1));
    pass->unlockRecord();
    if (server && pass->recno() % 250 == 0) {
      // The locks of this table on the server, as another session sees them.
      auto held = db->query(
          "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND classid::bigint = $1",
          {rt::Value(conn->lockKey("TOWAR"))});
      mostHeld = std::max(mostHeld, held.rows[0][0].asNumber());
    }
  }
  pass->close();
  EXPECT_LT(mostHeld, 2000) << "a group held too many locks on the server";
  if (server) EXPECT_GT(mostHeld, 0) << "no lock seen: the count looks at the wrong locks";
  auto r = db->query("SELECT COUNT(*), SUM(CENA) FROM TOWAR WHERE ROKKS = 2026");
  EXPECT_EQ(r.rows[0][0], rt::Value(12000));
  EXPECT_EQ(r.rows[0][1], rt::Value(12000.0 * 12001 / 2 + 12000));
}

SQL_ENGINES(SqlTableTest);

}  // namespace

namespace {

// A transaction of its own: several work areas write into it, nothing
// commits it on the way (not the timer, a flush, an area closing), its rows
// stay locked to others, and a rollback leaves none of it.
TEST_P(SqlTableTest, ATransactionOfItsOwnIsAllOrNothing) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    auto db = towar({10, 20, 30});
    auto other = connect();
    db->beginTransaction();
    EXPECT_TRUE(db->inTransaction());
    {
      auto goods = SqlTable::openYear(db, "TOWAR", 2026);
      for (goods->goTop(); !goods->eof(); goods->skip()) {
        goods->forceLockRecord();
        goods->put("CENA", rt::Value(goods->get("CENA").asNumber() + 1));
        goods->unlockRecord();
      }
      goods->flush();
    }  // closed: its group is not committed with it
    auto firma = SqlTable::openYear(db, "FIRMA", 2026);
    firma->append();
    firma->put("SP_BRUTTO", rt::Value(true));
    firma->flush();
    firma->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several timer rounds
    auto seen = SqlTable::openYear(other, "TOWAR", 2026);
    EXPECT_FALSE(seen->lockRecord()) << "a row written in the transaction is free";
    if (kind() == tables::SqlKind::Postgres) {
      EXPECT_EQ(other->query("SELECT SUM(CENA) FROM TOWAR WHERE ROKKS = 2026").rows[0][0],
                rt::Value(60));
    }
    seen.reset();
    db->endTransaction(commit);
    EXPECT_FALSE(db->inTransaction());
    auto after = SqlTable::openYear(other, "TOWAR", 2026);
    ASSERT_TRUE(after->lockRecord());
    EXPECT_EQ(after->get("CENA"), rt::Value(commit ? 11 : 10));
    after->unlockRecord();
    EXPECT_EQ(other->query("SELECT COUNT(*) FROM FIRMA").rows[0][0], rt::Value(commit ? 1 : 0));
    other->execute("DELETE FROM TOWAR");
    other->execute("DELETE FROM FIRMA");
  }
}

// A table locked whole inside a transaction of its own covers its rows and
// stays locked, after its area let go of it, until the transaction ends.
TEST_P(SqlTableTest, AWholeTableLockedInATransactionIsHeldToItsEnd) {
  auto db = towar({10, 20});
  auto other = SqlTable::openYear(connect(), "TOWAR", 2026);
  db->beginTransaction();
  {
    auto goods = SqlTable::openYear(db, "TOWAR", 2026);
    ASSERT_TRUE(goods->lockFile());
    for (goods->goTop(); !goods->eof(); goods->skip()) {
      goods->forceLockRecord();
      goods->put("CENA", rt::Value(goods->get("CENA").asNumber() * 2));
      goods->unlockRecord();
    }
    goods->unlockFile();
  }
  EXPECT_FALSE(other->lockRecord());
  EXPECT_FALSE(other->lockFile());
  db->endTransaction(true);
  ASSERT_TRUE(other->lockRecord());
  EXPECT_EQ(other->get("CENA"), rt::Value(20));
  other->unlockRecord();
  EXPECT_TRUE(other->lockFile());
}

TEST_P(SqlTableTest, ATransactionTheEngineLostCannotBeCommittedInPart) {
  auto db = towar({10, 20});
  db->beginTransaction();
  auto goods = SqlTable::openYear(db, "TOWAR", 2026);
  goods->forceLockRecord();
  goods->put("CENA", rt::Value(11));
  goods->unlockRecord();
  goods->flush();
  // A failed statement spoils the transaction on PostgreSQL, so neither a
  // further write nor the commit may keep the first write on its own. On
  // SQLite the transaction survives the failed statement and is rolled back.
  EXPECT_THROW(db->query("SELECT * FROM nie_ma_takiej_tabeli"), rt::RuntimeError);
  if (kind() == tables::SqlKind::Postgres) {
    goods->skip();
    goods->forceLockRecord();
    goods->put("CENA", rt::Value(21));
    EXPECT_THROW(goods->unlockRecord(), rt::RuntimeError);
    EXPECT_THROW(db->endTransaction(true), rt::RuntimeError);
  } else {
    db->endTransaction(false);
  }
  goods.reset();
  auto other = connect();
  EXPECT_EQ(other->query("SELECT SUM(CENA) FROM TOWAR WHERE ROKKS = 2026").rows[0][0],
            rt::Value(30));
}

}  // namespace
