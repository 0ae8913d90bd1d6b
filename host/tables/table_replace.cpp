/*
 * Swaps finished table files into a company's year folders in such a way that an interrupted swap
 * can be completed or undone. lockExisting holds the tables in place, add pairs each new file with
 * its place, and commit flushes the new files, writes a journal of the pairs and renames them one
 * by one. finishInterruptedReplacement reads a journal left behind: with its end line present it
 * does the remaining renames, without it it removes the new files. The locks last until the
 * TableReplacement is destroyed.
 */
#include "host/tables/table_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "host/runtime/error.h"
#include "host/tables/dbf_file.h"
#include "host/tables/dbf_format.h"

namespace tables {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalHead = "opcje z-sql --zastap";
// Matched as a whole line; if this text changed, a complete journal already on disk would count as
// cut short and its new files would be removed.
constexpr const char* kJournalEnd = "koniec";
constexpr const char* kNewSuffix = ".nowy.dbf";

// A created or renamed entry is sure to survive a power cut only once its folder is flushed.
// Failures are ignored here, while commit checks the result of syncFile.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool syncFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool setLock(int fd, short type, std::uint64_t start, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  // These locks belong to the open file description, so closing another descriptor of the same
  // file does not drop them. The call does not wait: a conflict gives false at once, and only an
  // interrupted call is repeated.
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The number of another process of this machine that has the file open, or 0.
// Only processes whose descriptors this one may look at are seen.
long otherOpener(const struct stat& file) {
  const long self = static_cast<long>(::getpid());
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  long found = 0;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      struct stat st {};
      // Comparing device and inode instead of paths also finds a file opened through a link or
      // another name.
      if (::stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
          st.st_ino == file.st_ino) {
        found = pid;
        break;
      }
    }
    ::closedir(fds);
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

bool isYearName(const std::string& s) {
  return s.size() == 4 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A path of the journal: "YEAR/FILE", nothing else.
bool isCompanyTablePath(const std::string& rel) {
  // Splitting at the first slash and refusing a second one keeps the path one level deep:
  // "2023/TOWAR.dbf" passes, "2023/a/b.dbf" and "../x" do not.
  const auto slash = rel.find('/');
  if (slash == std::string::npos) return false;
  const std::string year = rel.substr(0, slash), name = rel.substr(slash + 1);
  return isYearName(year) && !name.empty() && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

// `p` as the journal names it, relative to the company folder.
std::string journalPath(const fs::path& root, const fs::path& p) {
  fs::path base = root.lexically_normal();
  // A root written with a trailing slash has an empty last part; dropping it gives the same base
  // either way, so "/f/" and "/f" both turn "/f/2023/T.dbf" into "2023/T.dbf".
  if (!base.has_filename()) base = base.parent_path();
  const std::string rel = p.lexically_normal().lexically_relative(base).generic_string();
  if (!isCompanyTablePath(rel)) {
    rt::raise("Tabela " + p.string() + " nie leży w folderze roku firmy " + root.string());
  }
  return rel;
}

}  // namespace

TableReplacement::TableReplacement(fs::path root, Engine engine)
    : m_root(std::move(root)), m_engine(engine) {}

TableReplacement::~TableReplacement() {
  for (int fd : m_lockFds) ::close(fd);
  // Once commit has set m_committed, the new files stay even if a rename failed, because the
  // journal still refers to them.
  if (!m_committed) {
    std::error_code ec;
    for (const auto& [made, place] : m_files) fs::remove(made, ec);
  }
}

void TableReplacement::lockExisting(const fs::path& place) {
  bool writable = true;
  int fd = ::open(place.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    writable = false;
    fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    rt::raise("Nie można otworzyć tabeli " + place.string() + ": " + std::strerror(errno) +
              "; nic nie zastąpiono");
  }
  // Kept before the checks below, so that the destructor closes it when one of them raises.
  m_lockFds.push_back(fd);
  const dbf::LockScheme locks = dbf::lockScheme(m_engine);
  // A write lock needs a descriptor open for writing; a read lock on a read-only table still
  // conflicts with another program's write lock.
  const short type = writable ? F_WRLCK : F_RDLCK;
  if (!setLock(fd, type, locks.fileStart, locks.fileLength) ||
      !setLock(fd, type, locks.header, 1)) {
    rt::raise("Tabela " + place.string() +
              " jest używana przez inny program (blokada); nic nie zastąpiono");
  }
  struct stat st {};
  // A program may have the table open without a lock at this moment. After the rename it would go
  // on using the old file, so an open descriptor is enough to refuse.
  if (::fstat(fd, &st) == 0) {
    if (const long pid = otherOpener(st)) {
      rt::raise("Tabela " + place.string() + " jest otwarta w innym programie (proces " +
                std::to_string(pid) + "); nic nie zastąpiono");
    }
  }
}

void TableReplacement::add(fs::path made, fs::path place) {
  m_files.emplace_back(std::move(made), std::move(place));
}

void TableReplacement::commit() {
  std::set<fs::path> folders;
  for (const auto& [made, place] : m_files) {
    // Contents go to disk before any journal or rename refers to them; otherwise a crash could
    // leave a table's name on incomplete data.
    if (!syncFile(made)) rt::raise("Nie można zapisać na dysk tabeli " + made.string());
    folders.insert(made.parent_path());
  }
  for (const auto& f : folders) syncFolder(f);

  const fs::path journal = m_root / kReplaceJournalName;
  std::string text = std::string(kJournalHead) + "\n";
  for (const auto& [made, place] : m_files) {
    text += journalPath(m_root, made) + "\t" + journalPath(m_root, place) + "\n";
  }
  text += std::string(kJournalEnd) + "\n";
  // O_EXCL refuses when a journal already exists, so the record of an unfinished replacement is
  // not overwritten.
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    rt::raise("Nie można utworzyć dziennika zastępowania " + journal.string() + ": " +
              std::strerror(errno) + "; nic nie zastąpiono");
  }
  const bool written = dbf::pwriteAll(fd, text.data(), text.size(), 0) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    std::error_code ec;
    fs::remove(journal, ec);
    rt::raise("Nie można zapisać dziennika zastępowania " + journal.string() +
              "; nic nie zastąpiono");
  }
  // The journal's own name must be on disk before the first rename, or a crash could leave some
  // tables replaced and no record of the rest.
  syncFolder(m_root);

  // From here on the replacement is decided: what a crash interrupts, the
  // next opening finishes.
  m_committed = true;
  for (const auto& [made, place] : m_files) {
    if (::rename(made.c_str(), place.c_str()) != 0) {
      rt::raise("Nie można zastąpić tabeli " + place.string() + ": " + std::strerror(errno) +
                " (zastępowanie dokończy następne otwarcie firmy)");
    }
  }
  // The renames are flushed before the journal is removed; in the other order a crash could lose a
  // rename together with the record needed to repeat it.
  for (const auto& f : folders) syncFolder(f);
  std::error_code ec;
  fs::remove(journal, ec);
  syncFolder(m_root);
}

std::string finishInterruptedReplacement(const fs::path& root) {
  const fs::path journal = root / kReplaceJournalName;
  std::error_code ec;
  if (!fs::exists(journal, ec)) return {};
  std::ifstream in(journal, std::ios::binary);
  std::string line;
  std::vector<std::pair<std::string, std::string>> entries;
  bool head = false, whole = false;
  // A journal cut short leaves `whole` false with the pairs read so far; a wrong first line leaves
  // no pairs at all.
  while (std::getline(in, line)) {
    if (!head) {
      head = line == kJournalHead;
      if (!head) break;
      continue;
    }
    if (line == kJournalEnd) {
      whole = true;
      break;
    }
    const auto tab = line.find('\t');
    if (tab == std::string::npos) break;
    entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  // Every pair is checked before the first file is touched, since both outcomes below change
  // files: one bad pair stops the whole run and leaves the journal in place.
  for (const auto& [made, place] : entries) {
    const bool sameFolder = fs::path(made).parent_path() == fs::path(place).parent_path();
    const bool isNew =
        made.size() > std::strlen(kNewSuffix) &&
        made.compare(made.size() - std::strlen(kNewSuffix), std::string::npos, kNewSuffix) == 0;
    if (!isCompanyTablePath(made) || !isCompanyTablePath(place) || !sameFolder || !isNew) {
      rt::raise("Dziennik zastępowania tabel " + journal.string() +
                " wskazuje pliki spoza folderów lat firmy; nie wykonano go");
    }
  }
  std::set<fs::path> folders;
  std::size_t done = 0;
  for (const auto& [made, place] : entries) {
    const fs::path from = root / made, to = root / place;
    folders.insert(from.parent_path());
    // A new file that is gone was already renamed, so it is passed over and a repeated run does no
    // harm. With 5 pairs, 2 of them renamed earlier, `done` ends at 3 and the message reports 3 of
    // 5.
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    if (whole) {
      if (::rename(from.c_str(), to.c_str()) != 0) {
        // Raising here keeps the journal, so a later call can take up the remaining pairs.
        rt::raise("Nie można dokończyć zastępowania tabeli " + to.string() + ": " +
                  std::strerror(errno));
      }
      ++done;
    } else {
      fs::remove(from, ec);
    }
  }
  for (const auto& f : folders) syncFolder(f);
  fs::remove(journal, ec);
  syncFolder(root);
  if (whole) {
    return "Dokończono zastępowanie tabel firmy z bazy SQL przerwane w połowie (opcje z-sql "
           "--zastap): zastąpiono jeszcze " +
           std::to_string(done) + " z " + std::to_string(entries.size()) + " tabel.";
  }
  return "Wycofano zastępowanie tabel firmy z bazy SQL przerwane przed jego rozpoczęciem (opcje "
         "z-sql --zastap): tabele pozostały bez zmian.";
}

}  // namespace tables
