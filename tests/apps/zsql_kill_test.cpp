// opcje z-sql --zastap killed half way: the company is never left with some
// tables replaced and others not. Every kill is followed by an opening of
// the company by the tool (opcje show), which finishes or undoes what the
// killed copy left; then every table must come from the same database.
//
// Two databases hold the company, A with its own texts and B with one text
// column of every table changed, and each run replaces the tables from the
// database the company does not hold now. Kills land on each rename in turn
// (strace injects the signal at the n-th rename), and at random moments:
// OPCJE_ZSQL_KILLS sets how many (scripts/zsql-kill-series runs long series).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/services/sample_company.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_connection.h"
#include "host/tables/sql_copy.h"
#include "host/tables/table_replace.h"
#include "tests/fixtures/host_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts `args` (args[0] a program path) with its output thrown away.
pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}

// The column of each table that tells the databases apart.
const char* markColumn(const std::string& table) {
  if (table == "REGKS") return "OPIS";
  if (table == "ObrotyD") return "KONTRAH";
  if (table == "KONTAB") return "BANK";
  return "NAZWA";
}

class ZSqlKillTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    company = root() / "firma";
    services::makeSampleCompany(company, {{2025, 2026}, 20});
    dbA = (root() / "a.sqlite").string();
    dbB = (root() / "b.sqlite").string();
    for (const std::string& file : {dbA, dbB}) {
      tables::SqlSettings s;
      s.kind = tables::SqlKind::Sqlite;
      s.file = file;
      s.create = true;
      auto db = tables::SqlConnection::open(s);
      tables::copyDbfToSql(company, *db);
      if (file == dbB) {
        for (const auto* l : tables::companyLayouts()) {
          db->execute("UPDATE " + std::string(l->name) + " SET " + markColumn(l->name) + " = 'B'");
        }
      }
    }
    ASSERT_EQ(finish(start({OPCJE_CLI_PATH, "z-sql", company.string(), "sqlite", dbA, "--zastap"})),
              0);
    holds = 'A';
  }

  // 'A' or 'B' when every table comes from that database, '?' otherwise.
  char generation() {
    char seen = 0;
    for (int year : {2025, 2026}) {
      for (const auto* l : tables::companyLayouts()) {
        auto t =
            tables::DbfTable::open(tables::findTableFile(company / std::to_string(year), l->name));
        t->goTop();
        if (t->eof()) continue;
        const std::string v = t->get(markColumn(l->name)).asText();
        const char g = v.rfind("B ", 0) == 0 ? 'B' : 'A';
        if (seen && g != seen) return '?';
        seen = g;
      }
    }
    return seen;
  }

  // The journal of a replacement is there and ends with its closing line.
  bool journalWhole() const {
    std::ifstream in(company / tables::kReplaceJournalName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view kEnd = "\nkoniec\n";
    return text.size() >= kEnd.size() &&
           text.compare(text.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
  }

  // One run of z-sql from the other database, started through `prefix`
  // (empty, or strace with the kill to inject) and killed after `delay` when
  // one is given; then the company is opened by the tool. Returns whether
  // the run was cut off with its journal written (the replacement under way).
  bool killedRun(const std::vector<std::string>& prefix, std::chrono::microseconds delay) {
    const std::string from = holds == 'A' ? dbB : dbA;
    std::vector<std::string> args = prefix;
    for (const std::string& a :
         {std::string(OPCJE_CLI_PATH), std::string("z-sql"), company.string(),
          std::string("sqlite"), from, std::string("--zastap")}) {
      args.push_back(a);
    }
    const pid_t pid = start(args);
    if (delay.count() > 0) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    const int code = finish(pid);
    // Under way once its journal is written whole (a kill while the journal
    // is being written leaves a part of it, and the opening undoes the run).
    const bool underWay = journalWhole();
    EXPECT_EQ(finish(start({OPCJE_CLI_PATH, "show", company.string()})), 0);
    EXPECT_FALSE(fs::exists(company / tables::kReplaceJournalName));
    const char now = generation();
    if (now == '?') ++halfReplaced;
    if (code == 0 || underWay) {
      EXPECT_NE(now, holds) << "a run that finished or got as far as its journal replaces all";
    }
    if (now != '?') holds = now;
    return underWay;
  }

  fs::path company;
  std::string dbA, dbB;
  char holds = 0;
  int halfReplaced = 0;
};

TEST_F(ZSqlKillTest, AKillAtAnyRenameLeavesNoTablesHalfReplaced) {
  const std::string tracer = strace();
  if (tracer.empty()) GTEST_SKIP() << "strace is not installed";
  const int renames = 2 * static_cast<int>(tables::companyLayouts().size());
  for (int n = 1; n <= renames; ++n) {
    SCOPED_TRACE("killed at rename " + std::to_string(n));
    const std::string calls = "rename,renameat,renameat2";
    killedRun({tracer, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
               "inject=" + calls + ":signal=KILL:when=" + std::to_string(n)},
              std::chrono::microseconds(0));
  }
  EXPECT_EQ(halfReplaced, 0);
}

TEST_F(ZSqlKillTest, KillsAtRandomMomentsLeaveNoTablesHalfReplaced) {
  const char* env = std::getenv("OPCJE_ZSQL_KILLS");
  const int kills = env ? std::atoi(env) : 10;
  // How long a whole run takes here.
  const auto t0 = std::chrono::steady_clock::now();
  killedRun({}, std::chrono::microseconds(0));
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> moment(1, whole.count() + whole.count() / 10);
  int underWay = 0;
  for (int i = 0; i < kills; ++i) {
    if (killedRun({}, std::chrono::microseconds(moment(random)))) ++underWay;
  }
  std::printf(
      "z-sql killed %d times (a run takes %ld ms): %d during the replacement, %d left "
      "tables half replaced\n",
      kills, static_cast<long>(whole.count() / 1000), underWay, halfReplaced);
  EXPECT_EQ(halfReplaced, 0);
}

}  // namespace
