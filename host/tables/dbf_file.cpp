#include "host/tables/dbf_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tables::dbf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPageSize = 4096;

// Another program may shorten a table while we have it mapped. The handler
// jumps back into the copy that faulted, found through a thread-local slot
// set only while a guarded copy runs.
// Initial-exec: the library is loaded with the program, and the slot is
// reached without a call on every copy.
thread_local sigjmp_buf* t_copyFault __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_previousBus {};

void onBusFault(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = t_copyFault) {
    t_copyFault = nullptr;
    siglongjmp(*jump, 1);
  }
  ::sigaction(SIGBUS, &g_previousBus, nullptr);
  if (g_previousBus.sa_flags & SA_SIGINFO) {
    g_previousBus.sa_sigaction(sig, info, context);
    return;
  }
  // The default action (or the old handler) on the same fault.
  ::raise(SIGBUS);
}

void installBusHandler() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBusFault;
    // Not blocked while handled: the jump leaves the handler for good.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGBUS, &sa, &g_previousBus) == 0;
  }();
  (void)installed;
}

}  // namespace

bool guardedCopy(void* to, const void* from, std::size_t n) {
  // The handler is in place: a mapping to copy from or to is only made by
  // FileMapping::remap, which installs it first.
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  t_copyFault = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copyFault = nullptr;
  return true;
}

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Reads exactly `n` bytes at `off` unless the file ends first; returns the count read.
std::size_t preadAll(int fd, void* buf, std::size_t n, std::uint64_t off) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r =
        ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

bool pwriteAll(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                         static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::string readFileStart(const fs::path& p, std::size_t limit) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string s(limit, '\0');
  s.resize(preadAll(fd, s.data(), limit, 0));
  ::close(fd);
  return s;
}

FileMapping::~FileMapping() {
  if (m_map) ::munmap(m_map, m_length);
}

char* FileMapping::remap(int fd, std::uint64_t offset, std::size_t length, bool writable) {
  // Mapped with room to grow: pages past the end of the file are never
  // touched, and records appended later fall inside the mapping.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || offset + length > static_cast<std::uint64_t>(st.st_size))
    return nullptr;
  installBusHandler();
  if (m_map) ::munmap(m_map, m_length);
  m_map = nullptr;
  m_length = 0;
  std::size_t want =
      (static_cast<std::size_t>(st.st_size) + (64u << 20) + kPageSize - 1) / kPageSize * kPageSize;
  void* p = ::mmap(nullptr, want, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  m_map = static_cast<char*>(p);
  m_length = want;
  return m_map + offset;
}

}  // namespace tables::dbf
