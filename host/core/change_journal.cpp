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

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace core {

namespace {

constexpr const char* kJournalName = "HistoriaZmian";
constexpr const char* kJournalExt = ".jsonl";

std::atomic<JournalProgram> g_program{JournalProgram::Other};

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
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

std::string userName() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return std::to_string(geteuid());
}

std::string stationName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

void appendEscaped(std::string& out, std::string_view s) {
  out.push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// A small reader for the one shape the journal writes: a flat object whose
// values are all texts. Anything else is a damaged line.
class FlatObject {
 public:
  explicit FlatObject(std::string_view s) : m_s(s) {}

  bool parse(std::vector<std::pair<std::string, std::string>>& out) {
    blanks();
    if (!take('{')) return false;
    blanks();
    if (take('}')) return end();
    for (;;) {
      std::string key, value;
      blanks();
      if (!text(key)) return false;
      blanks();
      if (!take(':')) return false;
      blanks();
      if (!text(value)) return false;
      out.emplace_back(std::move(key), std::move(value));
      blanks();
      if (take('}')) return end();
      if (!take(',')) return false;
    }
  }

 private:
  bool end() {
    blanks();
    return m_i == m_s.size();
  }
  void blanks() {
    while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) ++m_i;
  }
  bool take(char c) {
    if (m_i < m_s.size() && m_s[m_i] == c) {
      ++m_i;
      return true;
    }
    return false;
  }
  bool hex4(unsigned& v) {
    if (m_i + 4 > m_s.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = m_s[m_i++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool text(std::string& out) {
    if (!take('"')) return false;
    while (m_i < m_s.size()) {
      const char c = m_s[m_i++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (m_i >= m_s.size()) return false;
      const char e = m_s[m_i++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low >= 0xE000) {
              return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
          }
          rt::appendUtf8(static_cast<char32_t>(cp), out);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view m_s;
  std::size_t m_i = 0;
};

// A descriptor closed however the scope is left.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool lockWhole(int fd) {
  struct flock fl{};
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
    case EPERM: return "brak uprawnień";
    case ENOSPC: return "brak miejsca na dysku";
    case EROFS: return "nośnik tylko do odczytu";
    case ENOENT: return "nie ma takiego folderu";
    default: return std::strerror(err);
  }
}

[[noreturn]] void cannotWrite(const std::filesystem::path& file, int err) {
  rt::raise("Nie można zapisać historii zmian w pliku " + file.string() + " (" +
            systemError(err) + ").");
}

bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

JournalChange credentialChange(std::string where, std::string name, bool removed) {
  return {std::move(where), std::move(name), "", removed ? kCredentialRemoved : kCredentialChanged};
}

void setJournalProgram(JournalProgram program) {
  g_program = program;
}

const char* journalProgramText(JournalProgram program) {
  switch (program) {
    case JournalProgram::Dialog: return "okno opcji";
    case JournalProgram::CommandLine: return "wiersz poleceń";
    case JournalProgram::Other: break;
  }
  return "inny program";
}

ChangeJournal::ChangeJournal(std::filesystem::path companyRoot, std::uint64_t sizeLimit)
    : m_root(std::move(companyRoot)),
      m_file(m_root / (std::string(kJournalName) + kJournalExt)),
      m_limit(sizeLimit) {}

std::string ChangeJournal::toLine(const JournalEntry& e) {
  std::string s = "{";
  auto field = [&](const char* key, const std::string& value) {
    if (s.size() > 1) s += ",";
    appendEscaped(s, key);
    s += ":";
    appendEscaped(s, value);
  };
  field("czas", e.time);
  field("uzytkownik", e.user);
  field("stanowisko", e.station);
  field("program", e.program);
  field("miejsce", e.change.where);
  field("nazwa", e.change.name);
  field("bylo", e.change.oldValue);
  field("jest", e.change.newValue);
  s += "}";
  return s;
}

bool ChangeJournal::fromLine(std::string_view line, JournalEntry& e) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (!FlatObject(line).parse(fields)) return false;
  e = JournalEntry{};
  bool hasTime = false;
  for (auto& [k, v] : fields) {
    if (k == "czas") {
      e.time = std::move(v);
      hasTime = true;
    } else if (k == "uzytkownik") {
      e.user = std::move(v);
    } else if (k == "stanowisko") {
      e.station = std::move(v);
    } else if (k == "program") {
      e.program = std::move(v);
    } else if (k == "miejsce") {
      e.change.where = std::move(v);
    } else if (k == "nazwa") {
      e.change.name = std::move(v);
    } else if (k == "bylo") {
      e.change.oldValue = std::move(v);
    } else if (k == "jest") {
      e.change.newValue = std::move(v);
    }
  }
  return hasTime && e.time.size() >= 19;
}

void ChangeJournal::append(const std::vector<JournalChange>& changes) const {
  if (changes.empty()) return;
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

  for (int attempt = 0; attempt < 8; ++attempt) {
    Fd f;
    f.fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
    if (f.fd < 0) cannotWrite(m_file, errno);
    if (!lockWhole(f.fd)) cannotWrite(m_file, errno);
    // Another workstation may have moved the journal to an archive while we
    // waited for the lock: then this descriptor belongs to the archive.
    struct stat held{}, named{};
    if (fstat(f.fd, &held) != 0) cannotWrite(m_file, errno);
    if (::stat(m_file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      continue;
    }
    if (held.st_size > 0 &&
        static_cast<std::uint64_t>(held.st_size) + lines.size() > m_limit) {
      // The full journal becomes an archive under a name no other archive
      // has; the entries go to a new journal on the next round.
      const std::string base = std::string(kJournalName) + "-" +
                               localTime(std::time(nullptr), "%Y%m%d-%H%M%S");
      std::filesystem::path archive = m_root / (base + kJournalExt);
      for (int n = 2; std::filesystem::exists(archive); ++n) {
        archive = m_root / (base + "-" + std::to_string(n) + kJournalExt);
      }
      if (::rename(m_file.c_str(), archive.c_str()) != 0) cannotWrite(m_file, errno);
      continue;
    }
    if (!writeAll(f.fd, lines) || ::fdatasync(f.fd) != 0) {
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
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == kJournalExt) out.push_back(e.path());
  }
  // Dated names sort in the order they were made; archives of one second
  // carry a number from 2 on, the first none.
  auto key = [](const std::filesystem::path& p) {
    const std::string stem = p.stem().string();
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
  files.push_back(m_file);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.empty() || line == "\r") continue;
      JournalEntry e;
      if (fromLine(line, e)) {
        r.entries.push_back(std::move(e));
      } else {
        r.warnings.push_back("Pominięto uszkodzony wiersz " + std::to_string(number) +
                             " pliku " + file.filename().string() + ".");
      }
    }
  }
  return r;
}

}  // namespace core
