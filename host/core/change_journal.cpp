/*
 * Appends the changed values of a save as JSON lines to a journal shared by several workstations,
 * and reads them back together with its archives. An append formats its whole batch first, then
 * opens, locks and checks the file, and either writes or renames a full journal and starts another
 * round. One table of keys drives both formatting and parsing, so the two directions agree. The
 * program named in an entry comes from a process-wide atomic, which stays Other until it is set.
 */
#include "host/core/change_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/runtime/error.h"

namespace core {

namespace {

constexpr const char* kJournalName = "HistoriaZmian";
constexpr const char* kJournalExt = ".jsonl";

std::atomic<JournalProgram> g_program{JournalProgram::Other};

// Gives an empty string when the result does not fit the 64 bytes, because strftime then returns
// 0.
std::string localTime(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// ISO 8601 with the zone as +HH:MM.
std::string nowWithZone() {
  std::string s = localTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%S%z");
  // strftime writes the zone as "+0100"; the colon goes in before the last two digits, giving
  // "+01:00".
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

std::string userName() {
  // An account missing from the password database is still identified, by USER or at least by its
  // number.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return std::to_string(geteuid());
}

std::string stationName() {
  char buf[256] = {};
  // The last byte is kept out of the call and stays zero, so a name cut to fit is still
  // terminated.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// The keys of a line, in the order they are written, and the parts of an
// entry they hold.
struct Field {
  const char* key;
  // Each row of the table sets exactly one of these two pointers; with neither set, of() would go
  // through a null member pointer.
  std::string JournalEntry::*entry = nullptr;
  std::string JournalChange::*change = nullptr;
  std::string& of(JournalEntry& e) const { return entry ? e.*entry : e.change.*change; }
};
const Field kFields[] = {
    {"czas", &JournalEntry::time},
    {"uzytkownik", &JournalEntry::user},
    {"stanowisko", &JournalEntry::station},
    {"program", &JournalEntry::program},
    {"miejsce", nullptr, &JournalChange::where},
    {"nazwa", nullptr, &JournalChange::name},
    {"bylo", nullptr, &JournalChange::oldValue},
    {"jest", nullptr, &JournalChange::newValue},
};

// A descriptor closed however the scope is left.
struct Fd {
  int fd = -1;
  // Closing also lets go of the lock, which belongs to this open file description, so each round
  // of an append ends unlocked.
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool lockWhole(int fd) {
  // The zeroed start and length cover the file from its first byte to its end, however far it
  // grows; open-file-description locks also require the zeroed pid.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::string systemError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "brak uprawnień";
    case ENOSPC:
      return "brak miejsca na dysku";
    case EROFS:
      return "nośnik tylko do odczytu";
    case ENOENT:
      return "nie ma takiego folderu";
    default:
      return std::strerror(err);
  }
}

[[noreturn]] void cannotWrite(const std::filesystem::path& file, int err) {
  rt::raise("Nie można zapisać historii zmian w pliku " + file.string() + " (" + systemError(err) +
            ").");
}

bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data; the next one goes on from the first unwritten byte.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

JournalChange credentialChange(std::string where, std::string name, bool removed) {
  // The old value is left empty and the new one is a fixed text, so the credential itself has no
  // way into the entry.
  return {std::move(where), std::move(name), "", removed ? kCredentialRemoved : kCredentialChanged};
}

void setJournalProgram(JournalProgram program) {
  g_program = program;
}

const char* journalProgramText(JournalProgram program) {
  switch (program) {
    case JournalProgram::Dialog:
      return "okno opcji";
    case JournalProgram::CommandLine:
      return "wiersz poleceń";
    case JournalProgram::Other:
      break;
  }
  return "inny program";
}

// The file path is built from m_root, so m_root must stay declared before m_file in the class.
ChangeJournal::ChangeJournal(std::filesystem::path companyRoot, std::uint64_t sizeLimit)
    : m_root(std::move(companyRoot)),
      m_file(m_root / (std::string(kJournalName) + kJournalExt)),
      m_limit(sizeLimit) {}

std::string ChangeJournal::toLine(const JournalEntry& e) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  JournalEntry copy = e;
  // The ordered JSON object keeps insertion order, so the table's order is the order in the line.
  // Line breaks inside a value are escaped by dump, which keeps an entry on one line.
  for (const Field& f : kFields) line[f.key] = f.of(copy);
  // Bytes that are no UTF-8 (a value from a damaged file) are written as
  // U+FFFD rather than failing the save.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ChangeJournal::fromLine(std::string_view line, JournalEntry& e) {
  const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return false;
  // Filled apart from the caller's entry, which therefore stays untouched when the line is
  // refused. A missing key leaves its text empty, but a value that is not a text refuses the line.
  JournalEntry read;
  for (const Field& f : kFields) {
    const auto it = parsed.find(f.key);
    if (it == parsed.end()) continue;
    if (!it->is_string()) return false;
    f.of(read) = it->get<std::string>();
  }
  // 19 characters are a date and time without the zone, as in "2026-12-25T06:30:00"; this also
  // refuses an object with no time at all.
  if (read.time.size() < 19) return false;
  e = std::move(read);
  return true;
}

void ChangeJournal::append(const std::vector<JournalChange>& changes) const {
  if (changes.empty()) return;
  // One stamp serves the whole batch, so the entries of one save share their time, user and
  // station. The lines are finished before the file is opened, which keeps the lock short.
  JournalEntry stamp;
  stamp.time = nowWithZone();
  stamp.user = userName();
  stamp.station = stationName();
  stamp.program = journalProgramText(g_program.load());
  std::string lines;
  for (const JournalChange& c : changes) {
    stamp.change = c;
    lines += toLine(stamp);
    lines += '\n';
  }

  // A round is repeated when the journal was moved, by another process or just below. The limit
  // keeps a constantly moving journal from holding the save forever.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Fd f;
    f.fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
    if (f.fd < 0) cannotWrite(m_file, errno);
    if (!lockWhole(f.fd)) cannotWrite(m_file, errno);
    // Another workstation may have moved the journal to an archive while we
    // waited for the lock: then this descriptor belongs to the archive.
    struct stat held {
    }, named{};
    if (fstat(f.fd, &held) != 0) cannotWrite(m_file, errno);
    if (::stat(m_file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      continue;
    }
    // With a limit of 1000, a journal of 900 bytes and 150 bytes of new lines is archived first,
    // as 1050 > 1000. An empty journal takes a batch of any size; otherwise an oversized batch
    // would archive empty files round after round.
    if (held.st_size > 0 && static_cast<std::uint64_t>(held.st_size) + lines.size() > m_limit) {
      // The full journal becomes an archive under a name no other archive
      // has; the entries go to a new journal on the next round.
      const std::string base =
          std::string(kJournalName) + "-" + localTime(std::time(nullptr), "%Y%m%d-%H%M%S");
      std::filesystem::path archive = m_root / (base + kJournalExt);
      // rename silently replaces an existing target, so a free name must be found first, while the
      // lock on the journal is still held.
      for (int n = 2; std::filesystem::exists(archive); ++n) {
        archive = m_root / (base + "-" + std::to_string(n) + kJournalExt);
      }
      if (::rename(m_file.c_str(), archive.c_str()) != 0) cannotWrite(m_file, errno);
      continue;
    }
    if (!writeAll(f.fd, lines) || ::fdatasync(f.fd) != 0) {
      // Saved first because ftruncate may overwrite errno. Cutting back to the size read under the
      // lock removes only this batch, since other appenders are still waiting for the lock.
      const int err = errno;
      // A short write is taken back so that no half line stays behind.
      if (ftruncate(f.fd, held.st_size) != 0) {
      }
      cannotWrite(m_file, err);
    }
    return;
  }
  rt::raise("Nie można zapisać historii zmian w pliku " + m_file.string() +
            ": inne stanowiska wciąż go przenoszą.");
}

std::vector<std::filesystem::path> ChangeJournal::archives() const {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  const std::string prefix = std::string(kJournalName) + "-";
  for (const auto& e : std::filesystem::directory_iterator(m_root, ec)) {
    const std::string name = e.path().filename().string();
    // The dash in the prefix keeps the current journal itself out of the list.
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == kJournalExt) out.push_back(e.path());
  }
  // Dated names sort in the order they were made; archives of one second
  // carry a number from 2 on, the first none.
  auto key = [](const std::filesystem::path& p) {
    const std::string stem = p.stem().string();
    // The name has 13 characters and the search starts at 23, past the dashes before the date and
    // the time. In "HistoriaZmian-20261225-063000-2" it finds the dash before the 2; comparing
    // that part as a number puts 10 after 2.
    const std::size_t dash = stem.find('-', std::string(kJournalName).size() + 10);
    long number = 1;
    if (dash != std::string::npos) number = std::strtol(stem.c_str() + dash + 1, nullptr, 10);
    return std::make_pair(stem.substr(0, dash), number);
  };
  std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return out;
}

ChangeJournal::Read ChangeJournal::read() const {
  Read r;
  std::vector<std::filesystem::path> files = archives();
  // The current journal goes last, since its entries are newer than the archived ones.
  files.push_back(m_file);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
      // Blank lines are counted too, so a warning gives the line number an editor would show.
      ++number;
      if (line.empty() || line == "\r") continue;
      JournalEntry e;
      if (fromLine(line, e)) {
        r.entries.push_back(std::move(e));
      } else {
        r.warnings.push_back("Pominięto uszkodzony wiersz " + std::to_string(number) + " pliku " +
                             file.filename().string() + ".");
      }
    }
  }
  return r;
}

}  // namespace core
