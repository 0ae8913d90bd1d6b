#include "host/core/plik.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

#include "host/runtime/codepage.h"
#include "host/runtime/error.h"

namespace core {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

}  // namespace

bool writeAllBytes(int fd, std::string_view bytes) {
  return writeAll(fd, bytes);
}

int writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return writeFileAtomically(path, [bytes](int fd) { return writeAll(fd, bytes); });
}

namespace {

// The name of this machine, so that temporary files of another workstation
// sharing the folder are never taken for those of a dead local process.
const std::string& hostName() {
  static const std::string name = [] {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return std::string("localhost");
    std::string n(buf);
    for (char& ch : n) {
      if (ch == '/' || ch == '.') ch = '_';
    }
    return n;
  }();
  return name;
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link); a link that points nowhere yet ends at the name it points to.
std::filesystem::path throughLinks(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : folderOf(p) / target;
  }
  return p;
}

// True when a temporary file name of this file (after its prefix) belongs to
// a saver of this machine that is gone: such a name lives only between its
// link and its rename, and one whose process is gone will never be renamed.
bool isStaleTemporary(const char* p, pid_t self) {
  // .NAME.tmp-PID-N.HOST, or .NAME.tmp-PID-N from before names carried the host.
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-' || pid <= 0) return false;
  p = end + 1;
  std::strtoul(p, &end, 10);
  if (end == p) return false;
  if (*end == '.') {
    if (hostName() != end + 1) return false;
  } else if (*end != '\0') {
    return false;
  }
  return pid != self && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what savers of this file on this machine that died half way left,
// reading the open folder's entries directly (no name is built for an entry
// that is not a temporary file of this file).
void removeStaleTemporaries(int dirFd, const std::string& prefix, pid_t self) {
  alignas(8) char buf[16384];
  for (;;) {
    const ssize_t n = ::getdents64(dirFd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      if (isStaleTemporary(e->d_name + prefix.size(), self)) ::unlinkat(dirFd, e->d_name, 0);
    }
  }
}

// Whether this write of `file` should look for leftovers in its folder first.
// A leftover is made only by a saver killed between naming its new file and
// the rename, so each process looks at its first write of a file and then at
// every 64th: a long-running process still clears what others left, and the
// folder (often hundreds of files) is not read through at every save.
bool timeToSweep(const std::filesystem::path& file) {
  std::error_code ec;
  std::string key =
      file.is_absolute() ? file.string() : std::filesystem::absolute(file, ec).string();
  if (ec) return true;
  static std::mutex mutex;
  static std::unordered_map<std::string, unsigned> writes;
  std::lock_guard<std::mutex> lock(mutex);
  return writes[std::move(key)]++ % 64 == 0;
}

// Gives the new content the mode and group of the file it replaces; a new
// file gets what the umask allows, but never access for other users.
int takeOverMode(int fd, const struct stat* old) {
  if (old) {
    // Only the owner (or root) may give the file its group; others keep
    // theirs. The group goes first: changing it clears the set-id bits that
    // the mode then gives back.
    (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
    return 0;
  }
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if ((now.st_mode & S_IRWXO) != 0 && ::fchmod(fd, now.st_mode & 07770) != 0) return errno;
  return 0;
}

// Gives an anonymous file (O_TMPFILE) a name in the folder; errno on failure.
// The descriptor itself names the file where the system allows it (to the
// process that opened the file, on Linux 6.10 and later, and to root): that
// spares a walk of /proc/self/fd, the way left for older systems.
int linkAnonymous(int fd, int dirFd, const std::string& name) {
  if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// The replacement in the open folder `dirFd` of its entry `name`, a file
// that is no symbolic link, whose status is `old` (nullptr: a new file).
int replaceInFolder(int dirFd, const std::string& name, bool sweep, const struct stat* old,
                    const std::function<bool(int fd)>& writeContent) {
  static std::atomic<unsigned> counter{0};
  const pid_t self = ::getpid();
  const std::string prefix = "." + name + ".tmp-";
  if (sweep) removeStaleTemporaries(dirFd, prefix, self);
  const std::string base = prefix + std::to_string(self) + "-";
  auto nextName = [&] { return base + std::to_string(counter++) + "." + hostName(); };

  auto fill = [&](int fd) {
    int err = takeOverMode(fd, old);
    if (err == 0) {
      errno = 0;
      if (!writeContent(fd)) err = errno ? errno : EIO;
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    return err;
  };

  std::string tmp;
  int err = 0;
  // An anonymous file has no name until its content is whole and flushed,
  // so a crash while writing leaves nothing behind.
  int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    err = fill(fd);
    for (int attempt = 0; err == 0 && attempt < 100; ++attempt) {
      tmp = nextName();
      err = linkAnonymous(fd, dirFd, tmp);
      if (err != EEXIST) break;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    fd = -1;
    if (err != 0) {
      tmp.clear();
      // A file system without the means to name it falls back to a named file.
      if (err != EPERM && err != ENOENT && err != EOPNOTSUPP && err != EXDEV) return err;
      err = 0;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }
  if (tmp.empty()) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      tmp = nextName();
      // The umask shapes the mode of a new file exactly as it would for a plain open.
      fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    err = fill(fd);
    if (::close(fd) != 0 && err == 0) err = errno;
  }
  if (err == 0 && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return err;
  }
  // The rename itself reaches the disk only when the folder is flushed.
  ::fsync(dirFd);
  return 0;
}

}  // namespace

int replaceFileAtomically(const std::filesystem::path& file, const struct stat* old,
                          const std::function<bool(int fd)>& writeContent) {
  // The folder is opened once: it is read for leftovers (when it is time),
  // the new file is made, named and renamed in it, and it is flushed through
  // the same descriptor.
  const std::filesystem::path dir = folderOf(file);
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder one may write in but not list is still written in; it is then
  // neither searched for leftovers nor flushed (neither is allowed there).
  if (dirFd < 0 && errno == EACCES) dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  const int err =
      replaceInFolder(dirFd, file.filename().string(), timeToSweep(file), old, writeContent);
  ::close(dirFd);
  return err;
}

int writeFileAtomically(const std::filesystem::path& given,
                        const std::function<bool(int fd)>& writeContent) {
  // A file that is a symbolic link is written through it: its target gets
  // the new content and the link stays a link.
  const std::filesystem::path path = throughLinks(given);
  struct stat oldStat {};
  const bool existed = ::stat(path.c_str(), &oldStat) == 0;
  return replaceFileAtomically(path, existed ? &oldStat : nullptr, writeContent);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::string bytes;
  if (!readWholeFileInto(path, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> readWholeFd(int fd) {
  std::string bytes;
  if (!readWholeFdInto(fd, bytes)) return std::nullopt;
  return bytes;
}

bool readWholeFileInto(const std::filesystem::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = readWholeFdInto(fd, bytes);
  ::close(fd);
  return ok;
}

bool readWholeFdInto(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    bytes.clear();
    return false;
  }
  return readFdInto(fd, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, bytes);
}

namespace {

// Where in `bytes` a read should put a file's first byte. This processor's
// string copy, which the kernel uses to copy a file out of the page cache,
// runs five to eight times slower when the destination's place in its page
// lies 1 to 31 bytes past the source's; a file's bytes start their pages at
// 0, and a large block from the allocator starts 16 bytes into a page. From
// a 64-byte boundary the copy runs at full speed.
std::size_t fastReadStart(const std::string& bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  return (64 - (at & 63)) & 63;
}

}  // namespace

bool readFdInto(int fd, std::size_t size, std::string& bytes, ReadPlace* place) {
  // One byte more than the size lets the read that meets the end fit without
  // growing. What the buffer holds already is read over, not cleared first.
  const std::size_t want = (place ? 63 : 0) + (size > 0 ? size + 1 : 4096);
  if (bytes.size() < want) bytes.resize(want);
  const std::size_t from = place ? fastReadStart(bytes) : 0;
  std::size_t got = 0;
  for (;;) {
    if (from + got == bytes.size()) bytes.resize(bytes.size() + 4096);
    const ssize_t n =
        ::pread(fd, bytes.data() + from + got, bytes.size() - from - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      bytes.clear();
      if (place) *place = ReadPlace{};
      errno = err;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A read of a file that stops short of what was asked, at its size or
    // past it, met its end: no read is spent to be told so.
    if (size > 0 && got >= size && from + got < bytes.size()) break;
  }
  if (place) {
    *place = ReadPlace{from, from + got};
  } else {
    bytes.resize(got);
  }
  return true;
}

std::optional<std::string> Plik::wczytaj(const std::filesystem::path& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return rt::cp852ToUtf8(*bytes);
}

bool Plik::zapiszPlik(const std::filesystem::path& path, std::string_view text) {
  return writeFileAtomically(path, rt::utf8ToCp852(text)) == 0;
}

}  // namespace core

namespace {

std::filesystem::path pathArg(const rt::Args& args) {
  if (args.empty() || !args[0].isText()) rt::raise("Plik: ścieżka pliku musi być tekstem");
  return std::filesystem::path(args[0].asText());
}

}  // namespace

extern "C" rt::ClassObject* PLIK() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<core::Plik>("Plik", nullptr)
        .classMethod("wczytaj",
                     [](rt::ClassObject&, rt::Args& args) {
                       std::optional<std::string> text = core::Plik::wczytaj(pathArg(args));
                       return text ? rt::Value(std::move(*text)) : rt::Value();
                     })
        .classMethod("zapiszPlik",
                     [](rt::ClassObject&, rt::Args& args) {
                       if (args.size() < 2 || !args[1].isText()) {
                         rt::raise("Plik:zapiszPlik: treść pliku musi być tekstem");
                       }
                       return rt::Value(core::Plik::zapiszPlik(pathArg(args), args[1].asText()));
                     })
        .finish();
  });
}
