// Sharing a table between processes: the record lock of one process is seen
// by another (and sits at the engine's byte offset, where other xBase
// programs look), a forced lock gives up with an error naming the table and
// the record, a write is seen after the writer unlocks, and appends from two
// processes at once lose nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "host/runtime/error.h"
#include "host/tables/dbf_table.h"
#include "tests/fixtures/host_fixture.h"
#include "tests/fixtures/lock_probe.h"

namespace tables {
namespace {

using testing_host::lockAt;

namespace fs = std::filesystem;

// A child process running `body`; its exit status is 0 when body returned
// true. The pipe lets parent and child take turns.
class Child {
 public:
  template <class F>
  explicit Child(F body) {
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) std::abort();
    m_pid = fork();
    if (m_pid == 0) {
      close(toChild[1]);
      close(toParent[0]);
      m_in = toChild[0];
      m_out = toParent[1];
      bool ok = false;
      try {
        ok = body(*this);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
      }
      _exit(ok ? 0 : 1);
    }
    close(toChild[0]);
    close(toParent[1]);
    m_in = toParent[0];
    m_out = toChild[1];
  }
  ~Child() {
    if (m_pid > 0) finish();
  }
  void signal() {
    char c = 1;
    EXPECT_EQ(write(m_out, &c, 1), 1);
  }
  bool wait() {
    char c;
    return read(m_in, &c, 1) == 1;
  }
  // Ends the child at once, as a crash or a power-off of its program would.
  int kill() {
    ::kill(m_pid, SIGKILL);
    return finish();
  }
  int finish() {
    close(m_out);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    close(m_in);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
};

class DbfLocksTest : public testing_host::HostFixture {
 protected:
  fs::path makeGoods(int records) {
    fs::path p = yearFolder(2026) / "TOWAR.DBF";
    DbfTable::create(p, {{"INDEKS", 'C', 10, 0}, {"CENA", 'N', 12, 2}});
    auto t = DbfTable::open(p, Engine::Dbfntx);
    for (int i = 1; i <= records; ++i) {
      t->append();
      t->put("INDEKS", "T" + std::to_string(i));
      t->put("CENA", 1.0 * i);
    }
    t->unlockRecord();
    return p;
  }
};

TEST_F(DbfLocksTest, ARecordLockedByOneProcessIsSeenByAnotherAtTheEngineOffset) {
  for (Engine engine : {Engine::Dbfntx, Engine::Foxcdx}) {
    SCOPED_TRACE(engineName(engine));
    fs::path p = makeGoods(3);
    Child child([&](Child& me) {
      auto t = DbfTable::open(p, engine);
      t->goTo(2);
      if (!t->lockRecord()) return false;
      t->put("CENA", 222.0);
      me.signal();  // locked, changed, not yet written
      me.wait();
      t->unlockRecord();
      me.signal();
      me.wait();
      return true;
    });
    ASSERT_TRUE(child.wait());
    const auto scheme = dbf::lockScheme(engine);
    EXPECT_EQ(lockAt(p, scheme.recordOffset(2)), F_WRLCK);
    EXPECT_EQ(lockAt(p, scheme.recordOffset(1)), F_UNLCK);
    auto t = DbfTable::open(p, engine);
    t->goTo(2);
    EXPECT_FALSE(t->lockRecord());
    EXPECT_FALSE(t->lockFile());  // the whole-file lock covers the record
    t->goTo(1);
    EXPECT_TRUE(t->lockRecord());  // another record is free
    t->unlockRecord();

    engineSettings().lockWait = std::chrono::milliseconds(200);
    t->goTo(2);
    auto start = std::chrono::steady_clock::now();
    try {
      t->forceLockRecord();
      ADD_FAILURE() << "forced lock pretended to succeed";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Nie udało się zablokować rekordu 2 tabeli TOWAR: rekord jest zablokowany przez "
                "innego użytkownika (czekano 200 ms)");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    child.signal();
    ASSERT_TRUE(child.wait());  // the child has unlocked
    t->goTo(2);
    t->forceLockRecord();
    EXPECT_EQ(t->get("CENA").asNumber(), 222.0);  // re-read under the lock
    t->unlockRecord();
    child.signal();
    EXPECT_EQ(child.finish(), 0);
    t.reset();
    fs::remove(p);
  }
}

TEST_F(DbfLocksTest, AReaderThatAlreadyReadAheadSeesChangesWhenItMovesOrLocks) {
  fs::path p = makeGoods(4);
  auto reader = DbfTable::open(p, Engine::Dbfntx);
  reader->goTop();  // reads ahead all four records
  EXPECT_EQ(reader->get("CENA").asNumber(), 1.0);
  Child child([&](Child&) {
    auto t = DbfTable::open(p, Engine::Dbfntx);
    t->goTo(2);
    if (!t->lockRecord()) return false;
    t->put("CENA", 22.0);
    t->goTo(3);
    if (!t->lockRecord()) return false;
    t->deleteRecord();
    t->goTo(1);
    if (!t->lockRecord()) return false;
    t->put("CENA", 11.0);
    t->unlockRecord();
    return true;
  });
  ASSERT_EQ(child.finish(), 0);
  reader->skip();
  EXPECT_EQ(reader->recno(), 2u);
  EXPECT_EQ(reader->get("CENA").asNumber(), 22.0);
  reader->skip();
  EXPECT_EQ(reader->recno(), 4u) << "a record deleted meanwhile was not passed over";
  reader->goTop();
  EXPECT_EQ(reader->get("CENA").asNumber(), 11.0);
  ASSERT_TRUE(reader->lockRecord());
  EXPECT_EQ(reader->get("CENA").asNumber(), 11.0);
  reader->unlockRecord();
}

TEST_F(DbfLocksTest, AppendsFromTwoProcessesAtOnceLoseNothing) {
  fs::path p = makeGoods(0);
  constexpr int kEach = 300;
  auto appendMany = [&](const char* who) {
    return [&, who](Child& me) {
      me.wait();  // start together
      auto t = DbfTable::open(p, Engine::Dbfntx);
      for (int i = 0; i < kEach; ++i) {
        t->append();
        t->put("INDEKS", std::string(who) + std::to_string(i));
        t->put("CENA", static_cast<double>(i));
      }
      t->unlockRecord();
      return true;
    };
  };
  Child a(appendMany("A")), b(appendMany("B"));
  a.signal();
  b.signal();
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);
  auto t = DbfTable::open(p, Engine::Dbfntx);
  ASSERT_EQ(t->recordCount(), 2u * kEach);
  EXPECT_EQ(t->layout().headerCount, 2u * kEach);
  std::set<std::string> seen;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string k = t->get("INDEKS").asText();
    EXPECT_TRUE(seen.insert(k).second) << k;
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(seen.count("A0" + std::string(8, ' ')), 1u);
  EXPECT_EQ(seen.count("B299" + std::string(6, ' ')), 1u);
}

TEST_F(DbfLocksTest, AProgramKilledWhileAppendingLeavesATableThatOpensWithTheRightCount) {
  fs::path p = makeGoods(0);
  Child child([&](Child& me) {
    auto t = DbfTable::open(p, Engine::Dbfntx);
    for (int i = 0;; ++i) {
      t->append();
      t->put("INDEKS", "K" + std::to_string(i));
      t->put("CENA", static_cast<double>(i));
      t->unlockRecord();
      if (i == 50) me.signal();
    }
    return true;
  });
  ASSERT_TRUE(child.wait());
  usleep(20000);
  child.kill();

  auto t = DbfTable::open(p, Engine::Dbfntx);
  EXPECT_FALSE(t->readOnly()) << t->damage();
  const auto& l = t->layout();
  const auto whole =
      static_cast<std::uint32_t>((fs::file_size(p) - l.headerLength) / l.recordLength);
  EXPECT_EQ(t->recordCount(), whole);
  EXPECT_GT(whole, 50u);
  // The header agrees with the file again for programs that trust it.
  std::string head = readFile(p).substr(4, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(static_cast<unsigned char>(head[0]) |
                                       static_cast<unsigned char>(head[1]) << 8 |
                                       static_cast<unsigned char>(head[2]) << 16),
            whole);
  std::uint32_t i = 0;
  for (t->goTop(); !t->eof(); t->skip(), ++i) {
    const std::string k = t->get("INDEKS").asText();
    // The last record may be the blank one whose fields the kill cut off.
    if (i + 1 < whole) {
      EXPECT_EQ(k, "K" + std::to_string(i) + std::string(9 - std::to_string(i).size(), ' '));
    }
  }
  EXPECT_EQ(i, whole);
  t->append();  // and it takes new records
  t->unlockRecord();
  EXPECT_EQ(t->recordCount(), whole + 1);
}

}  // namespace
}  // namespace tables
