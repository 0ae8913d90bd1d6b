// opcje historia: the journal of option changes of a company folder, newest
// first, in Polish or as JSON lines for scripts.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "apps/opcje/commands.h"
#include "host/core/change_journal.h"
#include "host/runtime/names.h"

namespace cli {

namespace {

constexpr const char* kUsage = "opcje historia KATALOG [NAZWA] [--od DATA] [--do DATA] [--json]";

bool validDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  const int month = std::stoi(d.substr(5, 2));
  const int day = std::stoi(d.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "Hasło" found in "[Poczta] Hasło", without regard to letter case.
bool mentions(const core::JournalEntry& e, const std::string& name) {
  auto has = [&](const std::string& text) {
    const std::string t = rt::foldCase(text), n = rt::foldCase(name);
    return t.find(n) != std::string::npos;
  };
  return has(e.change.name) || has(e.change.where);
}

std::string readable(const core::JournalEntry& e) {
  // "2026-12-25T06:30:00+01:00" as "2026-12-25 06:30:00 +01:00".
  std::string when = e.time.substr(0, 10) + " " + e.time.substr(11, 8);
  if (e.time.size() > 19) when += " " + e.time.substr(19);
  std::string line = when + "  " + e.user + "@" + e.station + " (" + e.program + ")\n  " +
                     e.change.where + ": " + e.change.name + ": ";
  if (e.change.newValue == core::kCredentialChanged ||
      e.change.newValue == core::kCredentialRemoved) {
    line += e.change.newValue;
  } else {
    line += "„" + e.change.oldValue + "” → „" + e.change.newValue + "”";
  }
  return line;
}

}  // namespace

int runHistory(const CommandArgs& args) {
  std::vector<std::string> plain;
  std::optional<std::string> from, to;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << "Użycie: " << kUsage
                << "\nWypisuje historię zmian opcji firmy, od najnowszych: kto, kiedy, z którego "
                   "stanowiska i którym programem zmienił którą wartość.\nNAZWA zawęża do "
                   "opcji albo pól, których nazwa ją zawiera; DATA w postaci RRRR-MM-DD (--do "
                   "obejmuje cały ten dzień); --json wypisuje wpisy jako wiersze JSON.\n";
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (a == "--od" || a == "--do") {
      if (i + 1 >= args.size() || !validDate(args[i + 1])) {
        std::cerr << "opcje: " << a << " wymaga daty w postaci RRRR-MM-DD\n";
        return 2;
      }
      (a == "--od" ? from : to) = args[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::cerr << "opcje: nieznana opcja " << a << "\nUżycie: " << kUsage << "\n";
      return 2;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.empty() || plain.size() > 2) {
    std::cerr << "Użycie: " << kUsage << "\n";
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(plain[0], ec)) {
    std::cerr << "opcje: katalog firmy nie istnieje: " << plain[0] << "\n";
    return 1;
  }
  const core::ChangeJournal journal(plain[0]);
  core::ChangeJournal::Read r = journal.read();
  for (const std::string& w : r.warnings) std::cerr << "opcje: " << w << "\n";
  // Entries are appended in time order; the newest come first here, and of
  // one second the one appended last.
  std::reverse(r.entries.begin(), r.entries.end());
  std::stable_sort(r.entries.begin(), r.entries.end(),
                   [](const auto& a, const auto& b) { return a.time > b.time; });
  std::size_t shown = 0;
  for (const core::JournalEntry& e : r.entries) {
    const std::string day = e.time.substr(0, 10);
    if (from && day < *from) continue;
    if (to && day > *to) continue;
    if (plain.size() == 2 && !mentions(e, plain[1])) continue;
    if (json) {
      std::cout << core::ChangeJournal::toLine(e) << "\n";
    } else {
      std::cout << (shown ? "\n" : "") << readable(e) << "\n";
    }
    ++shown;
  }
  if (!json && shown == 0) std::cout << "Brak zmian do pokazania.\n";
  return 0;
}

}  // namespace cli
