// The journal of option changes of a company: who changed what, when and
// from which workstation. Every save that changes a stored value appends one
// entry per changed value; nothing else is recorded.
//
// The journal is the file "HistoriaZmian.jsonl" in the company's root folder,
// one line of UTF-8 JSON per entry (a flat object of texts, see
// JournalEntry; the keys are documented in the README). Appending takes an
// open-file-description lock on the journal, writes all the lines of one
// save in one write and flushes it to disk before the lock is let go, so
// several workstations appending at once never interleave or lose lines.
// When the file would grow past its size limit, it is first renamed to
// "HistoriaZmian-RRRRMMDD-GGMMSS.jsonl" beside it (the oldest entries are
// kept there, never dropped) and a new journal begins.
//
// Credentials are never recorded with a value: their entries say only
// "zmieniono" or "usunięto".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace core {

// One changed value, as the user reads it.
struct JournalChange {
  std::string where;  // "Ustawienia.ini [Sekcja] Klucz", or the page's caption
  std::string name;   // the option's name, or the field's label on the page
  std::string oldValue;
  std::string newValue;
  friend bool operator==(const JournalChange&, const JournalChange&) = default;
};

// The texts a credential's change is recorded with.
inline constexpr const char* kCredentialChanged = "zmieniono";
inline constexpr const char* kCredentialRemoved = "usunięto";
// A credential's change: "zmieniono", or "usunięto" when it became empty.
JournalChange credentialChange(std::string where, std::string name, bool removed);

struct JournalEntry {
  std::string time;     // local time with its zone, "2026-12-25T06:30:00+01:00"
  std::string user;     // the operating-system user
  std::string station;  // the workstation's host name
  std::string program;  // "okno opcji", "wiersz poleceń" or "inny program"
  JournalChange change;
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// Which program saves: set once by the program at start-up.
enum class JournalProgram { Dialog, CommandLine, Other };
void setJournalProgram(JournalProgram program);
const char* journalProgramText(JournalProgram program);

class ChangeJournal {
 public:
  static constexpr std::uint64_t kDefaultLimit = 4 * 1024 * 1024;

  explicit ChangeJournal(std::filesystem::path companyRoot,
                         std::uint64_t sizeLimit = kDefaultLimit);

  const std::filesystem::path& file() const { return m_file; }

  // Appends one entry per change (none: nothing is done), stamped with the
  // time, user, workstation and program of this process. A journal that
  // cannot be written is a run-time error naming the file; nothing is
  // half written then.
  void append(const std::vector<JournalChange>& changes) const;

  struct Read {
    std::vector<JournalEntry> entries;  // oldest first, archives included
    std::vector<std::string> warnings;  // one per damaged line, in Polish
  };
  // Reads the journal and its archives. A damaged line is skipped with a
  // warning; a missing journal reads as empty.
  Read read() const;

  // The archive files beside the journal, oldest first.
  std::vector<std::filesystem::path> archives() const;

  // One entry as its line (without the line break), and back; false for a
  // line that is no entry.
  static std::string toLine(const JournalEntry& e);
  static bool fromLine(std::string_view line, JournalEntry& e);

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_file;
  std::uint64_t m_limit;
};

}  // namespace core
