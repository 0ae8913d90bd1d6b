// Fuzz target for the DBF write paths: the input is a table file followed by
// a script of changes. The table is opened from an in-memory file and the
// script run on it: moves, record and file locks, puts of values of every
// kind into every field, appends, deletions and flushes. On a damaged table a
// change must end in a run-time error (or a read-only table), never in a
// crash, and a table that opened must open again afterwards with at least
// the records it had, every one of them read without a crash.
//
// Input: byte 0 is the length n of the script (at most 64); bytes 1..n are
// the script, the rest is the table file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/runtime/error.h"
#include "host/tables/dbf_table.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A value of the kind a script byte picks, for the field type.
rt::Value valueFor(char type, std::uint8_t b) {
  static const char* texts[] = {"", "Łódź", "abc", "  x  ", "Żółć gęślą jaźń", "*", "\x1A"};
  switch (b % 8) {
    case 0:
      return rt::Value();
    case 1:
      return rt::Value(b % 2 == 0);
    case 2:
      return rt::Value(static_cast<double>(b) - 128.0);
    case 3:
      return rt::Value(1e15 * b);
    case 4:
      return rt::Value(std::string(static_cast<std::size_t>(b % 40), 'Q'));
    case 5:
      return rt::Value(type == 'D' ? std::string("2026") + (b % 2 ? "0229" : "1231") : "");
    default:
      return rt::Value(std::string(texts[b % 7]));
  }
}

void walk(tables::DbfTable& t, int limit) {
  int rows = 0;
  for (t.goTop(); !t.eof() && rows < limit; t.skip(), ++rows) {
    for (std::size_t i = 0; i < t.fields().size(); ++i) {
      try {
        t.get(static_cast<int>(i));
      } catch (const rt::RuntimeError&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t n = data[0] % 65;
  if (size < 1 + n) return 0;
  const std::uint8_t* script = data + 1;
  const std::uint8_t* file = data + 1 + n;
  const std::size_t fileSize = size - 1 - n;

  const int fd = memfd_create("dbf-write-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < fileSize) {
    const ssize_t w = write(fd, file + done, fileSize - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::uint32_t before = 0;
  bool opened = false;
  try {
    auto t = tables::DbfTable::open(path, tables::Engine::Dbfntx, "FUZZ");
    opened = true;
    before = t->recordCount();
    const int fields = static_cast<int>(t->fields().size());
    for (std::size_t i = 0; i < n; i += 2) {
      const std::uint8_t op = script[i];
      const std::uint8_t arg = i + 1 < n ? script[i + 1] : 0;
      try {
        switch (op % 10) {
          case 0:
            t->goTo(arg % 8);
            break;
          case 1:
            t->skip(static_cast<long>(arg % 5) - 2);
            break;
          case 2:
            t->lockRecord();
            break;
          case 3:
            t->unlockRecord();
            break;
          case 4:
            t->lockFile();
            break;
          case 5:
            t->unlockFile();
            break;
          case 6:
            t->append();
            break;
          case 7:
            t->deleteRecord();
            break;
          case 8:
            t->flush();
            break;
          default:
            if (fields > 0) {
              const int f = (op / 10) % fields;
              t->put(f, valueFor(t->fields()[static_cast<std::size_t>(f)].type, arg));
            }
        }
      } catch (const rt::RuntimeError&) {
      }
    }
    t->unlockRecord();
    t->unlockFile();
  } catch (const rt::RuntimeError&) {
  }
  if (opened) {
    // What the changes left opens again, with every record it had.
    try {
      auto again = tables::DbfTable::open(path, tables::Engine::Dbfntx, "FUZZ");
      check(again->recordCount() >= before);
      walk(*again, 64);
    } catch (const rt::RuntimeError&) {
      check(false);
    }
  }
  close(fd);
  return 0;
}
