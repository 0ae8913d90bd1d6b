#include "host/tables/dbf_file.h"

#include <fcntl.h>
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

// Another program may shorten a table while we have it mapped; touching a
// page past the new end raises SIGBUS. While a guarded copy runs, a
// thread-local slot names the two ranges it touches. The handler puts a page
// of zeros in place of a faulting page of those ranges and returns, so the
// copy runs to its end and reports the fault; the caller drops the mapping.
// A copy thus costs a few stores beside the memcpy, with no jump buffer to
// fill on every record.
struct CopyInFlight {
  const char* to;
  const char* from;
  std::size_t length;
  volatile sig_atomic_t faulted;
};
// Initial-exec: the library is loaded with the program, and the slot is
// reached without a call on every copy.
thread_local CopyInFlight* t_copy __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_previousBus {};

bool patchFaultingPage(const siginfo_t* info) {
  CopyInFlight* copy = t_copy;
  // Only a page cut off from its file; a hardware memory error is not ours.
  if (!copy || info->si_code != BUS_ADRERR) return false;
  const char* at = static_cast<const char*>(info->si_addr);
  auto within = [&](const char* begin) { return at >= begin && at < begin + copy->length; };
  const bool ours = within(copy->to) || within(copy->from);
  if (!ours) return false;
  void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(kPageSize - 1));
  // mmap is a plain system call, safe in a handler.
  if (::mmap(page, kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) == MAP_FAILED) {
    return false;
  }
  copy->faulted = 1;
  return true;
}

void onBusFault(int sig, siginfo_t* info, void* context) {
  if (patchFaultingPage(info)) return;  // the copy goes on over zeros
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
    // Not blocked while handled, so a fault passed on is acted on at once.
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
  CopyInFlight copy{static_cast<const char*>(to), static_cast<const char*>(from), n, 0};
  t_copy = &copy;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy = nullptr;
  return copy.faulted == 0;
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
  reset();
}

void FileMapping::reset() {
  if (m_map) ::munmap(m_map, m_length);
  m_map = nullptr;
  m_length = 0;
}

char* FileMapping::remap(int fd, std::uint64_t offset, std::size_t length, bool writable) {
  // Mapped with room to grow: pages past the end of the file are never
  // touched, and records appended later fall inside the mapping.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || offset + length > static_cast<std::uint64_t>(st.st_size))
    return nullptr;
  installBusHandler();
  reset();
  std::size_t want =
      (static_cast<std::size_t>(st.st_size) + (64u << 20) + kPageSize - 1) / kPageSize * kPageSize;
  void* p = ::mmap(nullptr, want, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  m_map = static_cast<char*>(p);
  m_length = want;
  return m_map + offset;
}

}  // namespace tables::dbf
