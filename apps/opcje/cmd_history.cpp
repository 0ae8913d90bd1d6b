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

// The digit check comes before std::stoi, which would throw on other text. Day 31 passes in every
// month, since the date is only compared as text and never turned into a calendar day.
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
  // The first 19 characters hold date and time; whatever follows is the zone offset.
  if (e.time.size() > 19) when += " " + e.time.substr(19);
  std::string line = when + "  " + e.user + "@" + e.station + " (" + e.program + ")\n  " +
                     e.change.where + ": " + e.change.name + ": ";
  // A credential's entry carries a fixed marker instead of values, so the marker is printed alone,
  // without the old and new pair.
  if (e.change.newValue == core::kCredentialChanged ||
      e.change.newValue == core::kCredentialRemoved) {
    line += e.change.newValue;
  } else {
    line += "„" + e.change.oldValue + "” → „" + e.change.newValue + "”";
  }
  return line;
}

}  // namespace

int runHistory(const ParsedArgs& args) {
  const std::vector<std::string>& plain = args.positional;
  std::optional<std::string> from = args.value("--od"), to = args.value("--do");
  const bool json = args.has("--json");
  // Both bounds are checked before the folder is touched, so a mistyped date is reported first.
  for (const auto& [name, date] : {std::pair{"--od", from}, std::pair{"--do", to}}) {
    if (date && !validDate(*date)) {
      throw Failure(kUsage, std::string(name) + " wymaga daty w postaci RRRR-MM-DD");
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(plain[0], ec)) {
    throw Failure(kNotCompany, "Folder firmy nie istnieje: " + plain[0]);
  }
  const core::ChangeJournal journal(plain[0]);
  core::ChangeJournal::Read r = journal.read();
  // Warnings go to the error stream, which keeps the --json output readable line by line.
  for (const std::string& w : r.warnings) std::cerr << "opcje: " << w << "\n";
  // Entries are appended in time order; the newest come first here, and of
  // one second the one appended last.
  std::reverse(r.entries.begin(), r.entries.end());
  // The sort must be stable: if A and then B were appended in one second, the reversal puts B
  // before A and equal times keep that order.
  std::stable_sort(r.entries.begin(), r.entries.end(),
                   [](const auto& a, const auto& b) { return a.time > b.time; });
  std::size_t shown = 0;
  for (const core::JournalEntry& e : r.entries) {
    // Dates written year first order correctly as text, and both bounds are inclusive: --od and
    // --do with the same day show that whole day.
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
  // With --json, no matches means empty output, not a sentence a script would have to recognise.
  if (!json && shown == 0) std::cout << "Brak zmian do pokazania.\n";
  return kOk;
}

}  // namespace cli
