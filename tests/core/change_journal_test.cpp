/*
 * Checks how changes of settings are written to a journal file and read back. Tests append through
 * core::ChangeJournal in a temporary folder, and what read() returns is compared with the changes
 * that went in, in the order they were saved. Raw bytes written between appends and several forked
 * writers cover damaged lines, moves to archives and competing processes. The program name stamped
 * on entries is set outside the journal object, so the test that changes it puts it back.
 */
#include "host/core/change_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "host/runtime/error.h"
#include "tests/fixtures/temp_folder.h"

namespace core {
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of JournalChange for a failed comparison to print readable fields.
void PrintTo(const JournalChange& c, std::ostream* os) {
  *os << c.where << " / " << c.name << ": " << c.oldValue << " -> " << c.newValue;
}
}  // namespace core

namespace {

class ChangeJournalTest : public testing_host::TempFolderTest {
 protected:
  // The same number gives the same change, so an entry can be compared with a fresh call:
  // change(1) goes from "stara 1" to "nowa 1".
  static core::JournalChange change(int i) {
    return {"Ustawienia.ini [Sekcja] Klucz" + std::to_string(i), "Klucz" + std::to_string(i),
            "stara " + std::to_string(i), "nowa " + std::to_string(i)};
  }
};

TEST_F(ChangeJournalTest, AnEntryIsOneLineOfJsonAndReadsBackAsWritten) {
  core::JournalEntry e;
  e.time = "2026-12-25T06:30:00+01:00";
  e.user = "księgowa";
  e.station = "stanowisko-2";
  e.program = "okno opcji";
  e.change = {"Sprzedaż", "Sprzedaż w cenach brutto", "linia 1\r\nlinia \"2\"\t\\", "tak"};
  const std::string line = core::ChangeJournal::toLine(e);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  // The brace, key and opening quote take 9 characters, the time 25, the closing quote and comma
  // 2, together 36; the time must come first.
  EXPECT_EQ(line.substr(0, 36), "{\"czas\":\"2026-12-25T06:30:00+01:00\",");
  core::JournalEntry back;
  ASSERT_TRUE(core::ChangeJournal::fromLine(line, back));
  EXPECT_EQ(back, e);
  // Escapes other tools write are read too.
  ASSERT_TRUE(core::ChangeJournal::fromLine(
      R"({"czas":"2026-01-02T03:04:05+00:00","nazwa":"Has\u0142o \ud83d\ude00","inne":"x"})",
      back));
  // The surrogate pair joins into one character, and the unknown key "inne" does not spoil the
  // entry.
  EXPECT_EQ(back.change.name, "Hasło 😀");
}

TEST_F(ChangeJournalTest, DamagedLinesAreSkippedWithAWarningAndTheRestIsRead) {
  const core::ChangeJournal journal(m_dir);
  journal.append({change(1)});
  {
    std::ofstream f(journal.file(), std::ios::app | std::ios::binary);
    f << "to nie jest wpis\n{\"czas\":\"2026\"\n{\"nazwa\":\"bez czasu\"}\n"
         "{\"czas\":\"2026-01-01T00:00:00+00:00\",\"nazwa\":\"\\q\"}\n";
  }
  journal.append({change(2)});
  {
    // A line cut short by a crash of another writer, at the very end.
    std::ofstream f(journal.file(), std::ios::app | std::ios::binary);
    f << "{\"czas\":\"2026-12-25T06:";
  }
  const core::ChangeJournal::Read r = journal.read();
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].change, change(1));
  EXPECT_EQ(r.entries[1].change, change(2));
  EXPECT_EQ(r.warnings.size(), 5u);
  EXPECT_EQ(r.warnings.front(), "Pominięto uszkodzony wiersz 2 pliku HistoriaZmian.jsonl.");
}

TEST_F(ChangeJournalTest, EntriesAreStampedWithTimeZoneUserStationAndProgram) {
  core::setJournalProgram(core::JournalProgram::CommandLine);
  const core::ChangeJournal journal(m_dir);
  journal.append(
      {change(1), core::credentialChange("Ustawienia.ini [Ocr] Hasło", "OcrHaslo", true)});
  journal.append({});
  const auto r = journal.read();
  ASSERT_EQ(r.entries.size(), 2u) << "a save with no change adds nothing";
  for (const auto& e : r.entries) {
    EXPECT_TRUE(
        std::regex_match(e.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << e.time;
    EXPECT_FALSE(e.user.empty());
    EXPECT_FALSE(e.station.empty());
    EXPECT_EQ(e.program, "wiersz poleceń");
    EXPECT_EQ(e.time, r.entries[0].time) << "one save, one stamp";
  }
  EXPECT_EQ(r.entries[1].change.oldValue, "");
  EXPECT_EQ(r.entries[1].change.newValue, "usunięto");
  core::setJournalProgram(core::JournalProgram::Other);
}

TEST_F(ChangeJournalTest, AFullJournalMovesToADatedArchiveAndNothingIsDropped) {
  const core::ChangeJournal journal(m_dir, 600);
  for (int i = 0; i < 12; ++i) journal.append({change(i)});
  const auto archives = journal.archives();
  ASSERT_GE(archives.size(), 2u);
  for (const auto& a : archives) {
    EXPECT_TRUE(std::regex_match(a.filename().string(),
                                 std::regex(R"(HistoriaZmian-\d{8}-\d{6}(-\d+)?\.jsonl)")))
        << a;
    // The journal has to move before an append would take it past the limit, not after.
    EXPECT_LE(std::filesystem::file_size(a), 600u);
  }
  const auto r = journal.read();
  ASSERT_EQ(r.entries.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.entries[static_cast<std::size_t>(i)].change, change(i));
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(ChangeJournalTest, ProcessesAppendingAtOnceKeepEveryLineWhole) {
  constexpr int kProcesses = 6, kSaves = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A small limit makes the writers move the journal to archives too.
      const core::ChangeJournal journal(m_dir, 16 * 1024);
      // p * 1000 + s differs for each save of each process, as s stays below 40; change(-1) marks
      // the second half of a save.
      for (int s = 0; s < kSaves; ++s) journal.append({change(p * 1000 + s), change(-1)});
      // _exit ends the child here, so it neither goes on forking nor runs the parent's exit
      // handlers.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto r = core::ChangeJournal(m_dir).read();
  EXPECT_TRUE(r.warnings.empty());
  // 6 processes with 40 saves of 2 changes each give 480 entries, counted across the archives and
  // the current file.
  ASSERT_EQ(r.entries.size(), static_cast<std::size_t>(kProcesses * kSaves * 2));
  // The two changes of one save stay together.
  for (std::size_t i = 0; i < r.entries.size(); i += 2) {
    EXPECT_EQ(r.entries[i + 1].change, change(-1));
    EXPECT_EQ(r.entries[i].time, r.entries[i + 1].time);
  }
}

TEST_F(ChangeJournalTest, AJournalThatCannotBeWrittenIsAnErrorNamingIt) {
  // Nothing makes the folder "brak", and append() must not make it either, so the write fails.
  const core::ChangeJournal journal(m_dir / "brak");
  try {
    journal.append({change(1)});
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("HistoriaZmian.jsonl"), std::string::npos) << e.what();
  }
}

}  // namespace
