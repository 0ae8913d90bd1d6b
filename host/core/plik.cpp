#include "host/core/plik.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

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

int writeFileAtomically(const std::filesystem::path& path,
                        const std::function<bool(int fd)>& writeContent) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = folderOf(path);
  const std::string base = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid());
  std::filesystem::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir / (base + "-" + std::to_string(counter++));
    // The umask shapes the mode of a new file exactly as it would for a plain open.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int err = 0;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    errno = 0;
    if (!writeContent(fd)) err = errno ? errno : EIO;
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return err;
  }
  // The rename itself reaches the disk only when the folder is flushed.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out = readWholeFd(fd);
  ::close(fd);
  return out;
}

std::optional<std::string> readWholeFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string bytes;
  // One byte more than the size lets the read that meets the end fit without growing.
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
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
