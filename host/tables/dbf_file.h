// File I/O of the DBF tables (dbf_table.h): reads and writes at an offset
// that go on until all is done, the shared mapping of a table file that
// records are copied through, and the guard that keeps such a copy from
// bringing the program down when another program shortens the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tables::dbf {

std::uint32_t be32(const unsigned char* p);
std::uint32_t le32(const unsigned char* p);
std::uint16_t le16(const unsigned char* p);

// Reads exactly `n` bytes at `off` unless the file ends first (or a read
// fails); returns the count read.
std::size_t preadAll(int fd, void* buf, std::size_t n, std::uint64_t off);
// Writes all `n` bytes at `off`; false (errno set) when a write fails.
bool pwriteAll(int fd, const void* buf, std::size_t n, std::uint64_t off);
// The first `limit` bytes of the file (fewer when it is shorter); "" when it
// cannot be opened.
std::string readFileStart(const std::filesystem::path& p, std::size_t limit);

// Copies `n` bytes to or from a file mapping. Touching a page of the mapping
// past the end of a file that another program shortened raises SIGBUS; the
// copy then returns false and the caller sees the file as it is now. Such a
// page holds zeros in the mapping from then on, so after a false the caller
// drops the mapping (FileMapping::reset) before using it again. A SIGBUS that
// is not the copy's goes to the handler that was there before.
bool guardedCopy(void* to, const void* from, std::size_t n);

// A table file mapped shared (the page cache other processes read from),
// with room to grow: records appended later fall inside the mapping.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Where the `length` bytes at `offset` of the file `fd` are mapped, mapping
  // it again when they lie past the mapping; nullptr when the file does not
  // reach that far or cannot be mapped. `writable`: mapped for writing too.
  char* at(int fd, std::uint64_t offset, std::size_t length, bool writable) {
    if (offset + length <= m_length) return m_map + offset;
    return remap(fd, offset, length, writable);
  }
  bool active() const { return m_map != nullptr; }
  // Unmaps the file; the next at() maps it afresh.
  void reset();

 private:
  char* remap(int fd, std::uint64_t offset, std::size_t length, bool writable);
  char* m_map = nullptr;
  std::size_t m_length = 0;
};

}  // namespace tables::dbf
