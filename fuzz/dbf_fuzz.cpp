// Fuzz target for the DBF header and record parser: the bytes are a whole
// table file. The header parser runs on them directly, every record the file
// holds is decoded field by field, and the same bytes are opened as a table
// from an in-memory file and walked. Damage must end in a run-time error or
// a read-only table, never in a crash or a read out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/runtime/error.h"
#include "host/tables/dbf_format.h"
#include "host/tables/dbf_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  auto layout = tables::dbf::parseHeader(bytes.substr(0, 0xFFFF), &why);
  if (layout) {
    const std::uint32_t n = layout->recordsIn(size);
    for (std::uint32_t r = 0; r < n && r < 64; ++r) {
      std::string_view rec = bytes.substr(
          layout->headerLength + std::size_t{r} * layout->recordLength, layout->recordLength);
      for (const auto& f : layout->fields) {
        try {
          tables::dbf::decodeField(
              f, rec.substr(1 + f.offset, static_cast<std::size_t>(f.info.length)),
              layout->codePage());
        } catch (const rt::RuntimeError&) {
        }
      }
    }
  }

  int fd = memfd_create("dbf-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  try {
    auto t = tables::DbfTable::open("/proc/self/fd/" + std::to_string(fd), tables::Engine::Dbfntx,
                                    "FUZZ");
    int rows = 0;
    for (t->goTop(); !t->eof() && rows < 64; t->skip(), ++rows) {
      for (std::size_t i = 0; i < t->fields().size(); ++i) {
        try {
          t->get(static_cast<int>(i));
        } catch (const rt::RuntimeError&) {
        }
      }
    }
    t->skip(-3);
    t->goTo(2);
  } catch (const rt::RuntimeError&) {
  }
  close(fd);
  return 0;
}
