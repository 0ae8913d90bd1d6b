/*
 * Copies a sample company's yearly DBF folders into an SQL database and back, then compares
 * records, file bytes, row counts or file identity to see what was written and what was left
 * alone. Locks and open handles, held by the test itself or by a forked child, play the part of
 * other programs. A table opened to prepare data has to be closed before the copy starts, except
 * where its lock is the thing tested.
 */
#include "host/tables/sql_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "host/runtime/error.h"
#include "host/services/sample_company.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_table.h"
#include "tests/sql/sql_engines.h"

namespace {

namespace fs = std::filesystem;
using tables::DbfTable;

// Every live record of a DBF table, field by field.
std::vector<std::vector<rt::Value>> records(const fs::path& folder, const char* table) {
  auto t = DbfTable::open(tables::findTableFile(folder, table));
  std::vector<std::vector<rt::Value>> out;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::vector<rt::Value> r;
    // Only values are kept, in the table's own field order, so a comparison can catch fields that
    // changed places but not one that was merely renamed.
    for (const auto& f : t->fields()) r.push_back(t->get(f.name));
    out.push_back(std::move(r));
  }
  return out;
}

class SqlCopyTest : public sql_test::SqlEngineTest {};

TEST_P(SqlCopyTest, EveryYearGoesToTheDatabaseAndBackUnchanged) {
  fs::path company = root() / "firma";
  services::makeSampleCompany(company);
  {
    // A deleted record is not copied, and the counts still agree.
    auto t = DbfTable::open(tables::findTableFile(company / "2026", "TOWAR"));
    t->goTop();
    ASSERT_TRUE(t->lockRecord());
    t->deleteRecord();
    t->unlockRecord();
  }
  // Taken before the copy, so that any write to the source, even one putting back the same bytes,
  // would show as a newer time.
  auto before = fs::last_write_time(tables::findTableFile(company / "2025", "TOWAR"));
  auto db = connect();
  std::vector<std::string> lines;
  tables::copyDbfToSql(company, *db, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(fs::last_write_time(tables::findTableFile(company / "2025", "TOWAR")), before);
  EXPECT_EQ(lines.size(), 5u * tables::companyYears(company).size());

  // Copying again would double the rows: refused, nothing written.
  double towar = db->query("SELECT COUNT(*) FROM TOWAR").rows[0][0].asNumber();
  EXPECT_THROW(tables::copyDbfToSql(company, *db), rt::RuntimeError);
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM TOWAR").rows[0][0].asNumber(), towar);

  fs::path back = root() / "z-powrotem";
  tables::copySqlToDbf(*db, back);
  EXPECT_EQ(tables::companyYears(back), tables::companyYears(company));
  for (int year : tables::companyYears(company)) {
    for (const auto* l : tables::companyLayouts()) {
      SCOPED_TRACE(std::to_string(year) + " " + l->name);
      auto original = records(company / std::to_string(year), l->name);
      // Without this check two empty tables would compare equal and the round trip would prove
      // nothing.
      EXPECT_FALSE(original.empty());
      EXPECT_EQ(records(back / std::to_string(year), l->name), original);
    }
  }

  // Existing tables are kept unless replacing is asked for.
  auto kept = fs::last_write_time(tables::findTableFile(back / "2026", "FIRMA"));
  EXPECT_THROW(tables::copySqlToDbf(*db, back), rt::RuntimeError);
  EXPECT_EQ(fs::last_write_time(tables::findTableFile(back / "2026", "FIRMA")), kept);
  // The database now differs from the files, so the name read below can only come from a table
  // that was really replaced.
  db->execute("UPDATE FIRMA SET NAZWA = 'Nowa nazwa' WHERE ROKKS = 2026");
  tables::copySqlToDbf(*db, back, tables::ExistingDbf::Replace);
  auto firma = DbfTable::open(tables::findTableFile(back / "2026", "FIRMA"));
  // A character field reads padded to its width, so only the ten bytes of the new name are
  // compared.
  EXPECT_EQ(firma->get("NAZWA").asText().substr(0, 10), "Nowa nazwa");
  for (const auto& e : fs::directory_iterator(back / "2026")) {
    EXPECT_EQ(e.path().string().find(".nowy."), std::string::npos) << e.path();
  }
}

TEST_P(SqlCopyTest, AFailedCopyLeavesNoTablesInTheDatabase) {
  fs::path company = root() / "firma";
  services::makeSampleCompany(company, {{2025, 2026}, 5});
  // Another program holds the last year's goods: the copy fails after the
  // tables were made and the first ones copied.
  auto towar = DbfTable::open(tables::findTableFile(company / "2026", "TOWAR"));
  ASSERT_TRUE(towar->lockFile());
  auto db = connect();
  EXPECT_THROW(tables::copyDbfToSql(company, *db), rt::RuntimeError);
  // This covers the tables that had already received rows of 2025, not just the one that failed.
  for (const auto* l : tables::companyLayouts()) EXPECT_FALSE(db->tableExists(l->name)) << l->name;
  // Closing the table lets go of its lock. The second copy uses the same connection, which shows
  // that the failure left neither tables that would cause a refusal nor an unfinished transaction
  // in the way.
  towar.reset();
  tables::copyDbfToSql(company, *db);
  EXPECT_TRUE(db->tableExists("TOWAR"));
}

TEST_P(SqlCopyTest, TextsNeedingEscapesSurviveAndRowsAreReported) {
  fs::path company = root() / "firma";
  services::makeSampleCompany(company, {{2026}, 5000});
  // Tab, newline, carriage return, backslash and \N all have a meaning in PostgreSQL's COPY text
  // format (\N is a null), so unescaped they would split or change the row.
  const std::string awkward = "a\tb\\N \\ c\nżółć\r";
  {
    auto t = DbfTable::open(tables::findTableFile(company / "2026", "TOWAR"));
    t->goTo(2);
    ASSERT_TRUE(t->lockRecord());
    t->put(t->fieldIndex("NAZWA"), rt::Value(awkward));
    t->unlockRecord();
  }
  auto db = connect();
  std::vector<tables::RowsDone> reports;
  std::vector<std::string> lines;
  tables::copyDbfToSql(
      company, *db, [&](const std::string& l) { lines.push_back(l); },
      [&](const tables::RowsDone& r) {
        if (std::string(r.table) == "TOWAR") reports.push_back(r);
      });
  auto r = db->query("SELECT NAZWA FROM TOWAR WHERE ROKKS = 2026 ORDER BY NR_REK");
  ASSERT_EQ(r.rows.size(), 5000u);
  // Rows are sorted by NR_REK, so index 1 is the record changed through goTo(2). The database
  // returns the text without the padding of the DBF field.
  EXPECT_EQ(r.rows[1][0], rt::Value(awkward));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2026 TOWAR: 5000 rekordów"), lines.end());
  // Every kRowsPerReport rows against the source's count, then the end.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].done, tables::kRowsPerReport);
  EXPECT_EQ(reports[0].total, 5000);
  EXPECT_EQ(reports[1].done, 5000);
  EXPECT_EQ(reports[1].total, 5000);

  reports.clear();
  fs::path back = root() / "z-powrotem";
  tables::copySqlToDbf(*db, back, tables::ExistingDbf::Refuse, {}, [&](const tables::RowsDone& r) {
    if (std::string(r.table) == "TOWAR") reports.push_back(r);
  });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].total, 5000);
  EXPECT_EQ(records(back / "2026", "TOWAR"), records(company / "2026", "TOWAR"));
}

TEST_P(SqlCopyTest, ARefusedRowLeavesNothingAndTheConnectionGoesOn) {
  auto db = connect();
  db->execute("CREATE TABLE proba (a INTEGER NOT NULL, b TEXT)");
  db->execute("BEGIN");
  // The refusal may come from add or from finish, as an engine may check a row only when it is
  // sent. Both lead to the same handler, and the loader is destroyed before the ROLLBACK.
  try {
    auto loader = db->load("proba", {"a", "b"});
    loader->add({rt::Value(1), rt::Value("jeden")});
    loader->add({rt::Value(), rt::Value("bez numeru")});
    loader->finish();
    ADD_FAILURE() << "a row without its required number was taken";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find(db->where()), std::string::npos) << e.what();
  }
  db->execute("ROLLBACK");
  // The valid first row has to be gone as well, not only the refused one.
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM proba").rows[0][0], rt::Value(0));

  // A loader dropped half-way (its caller failed) takes nothing in either.
  db->execute("BEGIN");
  {
    auto loader = db->load("proba", {"a", "b"});
    loader->add({rt::Value(2), rt::Value("dwa")});
  }
  db->execute("ROLLBACK");
  db->execute("BEGIN");
  auto loader = db->load("proba", {"a", "b"});
  loader->add({rt::Value(3), rt::Value()});
  // The short row is refused without spoiling the load: finish still succeeds and the row with 3
  // is the only one stored.
  EXPECT_THROW(loader->add({rt::Value(4)}), rt::RuntimeError) << "a row short of a column";
  loader->finish();
  loader.reset();
  db->execute("COMMIT");
  auto r = db->query("SELECT a, b FROM proba");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], rt::Value(3));
  // A value holding nothing goes in as a null and comes back as nothing, not as an empty text.
  EXPECT_TRUE(r.rows[0][1].isNothing());
}

TEST_P(SqlCopyTest, TheSourceIsReadUnderASharedLockAndNeverWritten) {
  fs::path company = root() / "firma";
  services::makeSampleCompany(company, {{2026}, 5});
  const fs::path towar = tables::findTableFile(company / "2026", "TOWAR");
  {
    // A header count behind the records: a copy counts the records, and
    // leaves the header as it is.
    std::string bytes = readFile(towar);
    // Bytes 4 to 7 of a DBF header hold the record count, lowest byte first. The file has 5
    // records, so the header now claims 4, and a copy trusting it would lose the last one.
    bytes[4] = 4;
    writeFile(towar, bytes);
  }
  // The snapshot is taken after the header was altered, so a copy that corrected the count would
  // fail the comparison at the end.
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(company)) {
    if (e.is_regular_file()) files.emplace_back(e.path(), readFile(e.path()));
  }
  // Another program reads the goods under a shared lock of the whole table.
  auto reader =
      DbfTable::open(towar, tables::engineSettings().engine, "TOWAR", tables::DbfAccess::Read);
  // With read access this lock is shared, so the copy can take its own beside it; the lock in the
  // failed-copy test above, taken with the default access, keeps the copy out.
  ASSERT_TRUE(reader->lockFile());
  auto db = connect();
  tables::copyDbfToSql(company, *db);
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM TOWAR").rows[0][0].asNumber(), 5);
  for (const auto& [path, bytes] : files) EXPECT_EQ(readFile(path), bytes) << path;
}

TEST_P(SqlCopyTest, ReplacingRefusesATableAnotherProgramHasLockedOrOpen) {
  fs::path company = root() / "firma";
  services::makeSampleCompany(company, {{2026}, 5});
  auto db = connect();
  tables::copyDbfToSql(company, *db);
  const fs::path towar = tables::findTableFile(company / "2026", "TOWAR");
  const fs::path firma = tables::findTableFile(company / "2026", "FIRMA");
  // A file put in place of another has a different inode, while one left alone keeps its own.
  // Comparing inodes thus tells a replaced table from an untouched one even when the contents are
  // equal.
  auto inode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
  };
  const auto towarBefore = inode(towar), firmaBefore = inode(firma);
  // Tries the replacement and expects an error giving both the reason and the path of TOWAR. It
  // then checks that neither table changed and that no temporary file remains.
  auto refused = [&](const std::string& says) {
    try {
      tables::copySqlToDbf(*db, company, tables::ExistingDbf::Replace);
      ADD_FAILURE() << "replaced";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(towar.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(inode(towar), towarBefore);
    EXPECT_EQ(inode(firma), firmaBefore) << "no table is replaced when one is refused";
    for (const auto& e : fs::directory_iterator(company / "2026")) {
      EXPECT_EQ(e.path().string().find(".nowy."), std::string::npos) << e.path();
    }
  };
  {
    // A writer holding a record lock.
    auto writer = DbfTable::open(towar);
    ASSERT_TRUE(writer->lockRecord());
    refused("jest używana przez inny program");
  }
  {
    // Another program of this machine with the table open, holding no lock.
    int ready[2], release[2];
    // The child reports through "ready" that it has the file open, then waits on "release" until
    // the parent closes its end.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(release[1]);
      const int fd = ::open(towar.c_str(), O_RDONLY);
      char c = fd >= 0 ? '1' : '0';
      // The read returns at end of file once the parent closes release[1]. That needs the child's
      // own copy of that end closed first, or it would wait for itself forever. Leaving through
      // _exit keeps the child from running the test program's cleanup.
      if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    char c = 0;
    // Waiting for this byte makes sure the file is open before the replacement is tried; '0' would
    // mean the child could not open it.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    refused("jest otwarta w innym programie (proces " + std::to_string(child) + ")");
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0]}) ::close(fd);
  }
  // The writer is closed and the child has ended, so the same call that was refused twice now goes
  // through.
  tables::copySqlToDbf(*db, company, tables::ExistingDbf::Replace);
  EXPECT_NE(inode(towar), towarBefore);
}

// A suite of TEST_P tests runs only once it is given parameters.
SQL_ENGINES(SqlCopyTest);

}  // namespace
