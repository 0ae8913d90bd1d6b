// Shared by the DBF benchmarks: big tables made quickly (records written in
// large blocks, not one append at a time) and shapelib's DBF reader loaded at
// run time, so the benchmarks need no extra link line.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"

namespace bench_dbf {

// The benchmarks' folder: $OPCJE_BENCH_DIR or the system's temporary folder.
inline std::filesystem::path benchFolder() {
  const char* env = std::getenv("OPCJE_BENCH_DIR");
  std::filesystem::path p =
      env && *env ? env : std::filesystem::temp_directory_path() / "opcje-bench";
  std::filesystem::create_directories(p);
  return p;
}

// Makes `file` with `count` records; `fill(i, record)` fills record i (0-based,
// deletion byte included, blanks beforehand). An existing file of the same
// size is reused.
inline void makeTable(const std::filesystem::path& file,
                      const std::vector<tables::FieldInfo>& fields, std::uint32_t count,
                      const std::function<void(std::uint32_t, char*)>& fill) {
  namespace fs = std::filesystem;
  fs::path probe = file.parent_path() / (file.stem().string() + ".probe.dbf");
  fs::remove(probe);
  tables::DbfTable::create(probe, fields);
  auto layout = tables::DbfTable::open(probe, tables::Engine::Dbfntx)->layout();
  std::string header;
  {
    std::ifstream in(probe, std::ios::binary);
    header.resize(layout.headerLength);
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
  }
  fs::remove(probe);
  const std::uintmax_t size = layout.headerLength + std::uintmax_t{count} * layout.recordLength + 1;
  std::error_code ec;
  if (fs::exists(file, ec) && fs::file_size(file, ec) == size) return;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::string block;
  std::string rec(layout.recordLength, ' ');
  for (std::uint32_t i = 0; i < count; ++i) {
    std::fill(rec.begin(), rec.end(), ' ');
    fill(i, rec.data());
    block += rec;
    if (block.size() > (8u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block.push_back('\x1A');
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The floor of a pass that locks every record: a record lock taken and
// released at the engine's offset for each of `count` records of the open
// file `fd`, and nothing else. False when a lock was refused.
inline bool lockEveryRecord(int fd, std::uint32_t count, tables::Engine engine) {
  const auto scheme = tables::dbf::lockScheme(engine);
  bool ok = true;
  for (std::uint32_t r = 1; r <= count; ++r) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(scheme.recordOffset(r));
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) ok = false;
    fl.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
  }
  return ok;
}

// shapelib's DBF functions, or all null when the library is not installed.
struct Shapelib {
  decltype(&DBFOpen) open = nullptr;
  decltype(&DBFClose) close = nullptr;
  decltype(&DBFGetFieldIndex) fieldIndex = nullptr;
  decltype(&DBFGetRecordCount) recordCount = nullptr;
  decltype(&DBFReadDoubleAttribute) readDouble = nullptr;
  decltype(&DBFReadIntegerAttribute) readInteger = nullptr;
  decltype(&DBFWriteDoubleAttribute) writeDouble = nullptr;
  explicit operator bool() const { return open != nullptr; }

  static const Shapelib& get() {
    static Shapelib s = [] {
      Shapelib l;
      void* h = dlopen("libshp.so.2", RTLD_NOW);
      if (!h) h = dlopen("libshp.so", RTLD_NOW);
      if (!h) return l;
      l.open = reinterpret_cast<decltype(&DBFOpen)>(dlsym(h, "DBFOpen"));
      l.close = reinterpret_cast<decltype(&DBFClose)>(dlsym(h, "DBFClose"));
      l.fieldIndex = reinterpret_cast<decltype(&DBFGetFieldIndex)>(dlsym(h, "DBFGetFieldIndex"));
      l.recordCount = reinterpret_cast<decltype(&DBFGetRecordCount)>(dlsym(h, "DBFGetRecordCount"));
      l.readDouble =
          reinterpret_cast<decltype(&DBFReadDoubleAttribute)>(dlsym(h, "DBFReadDoubleAttribute"));
      l.readInteger =
          reinterpret_cast<decltype(&DBFReadIntegerAttribute)>(dlsym(h, "DBFReadIntegerAttribute"));
      l.writeDouble =
          reinterpret_cast<decltype(&DBFWriteDoubleAttribute)>(dlsym(h, "DBFWriteDoubleAttribute"));
      if (!l.close || !l.fieldIndex || !l.recordCount || !l.readDouble || !l.readInteger ||
          !l.writeDouble) {
        l.open = nullptr;
      }
      return l;
    }();
    return s;
  }
};

// A goods table TOWAR of `count` items: index T0000001..., name "Towar",
// prices 1.00 to 997.00, and the rate codes 0 .. rateCodes - 1 in turn.
inline void makeGoodsTable(const std::filesystem::path& file, std::uint32_t count,
                           unsigned rateCodes) {
  // Offsets after the deletion byte: INDEKS 0, NAZWA 20, JM 80, CENA 85, STAWKAVAT 97.
  makeTable(file, tables::towarLayout().fields, count, [rateCodes](std::uint32_t i, char* r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "T%07u", i + 1);
    std::memcpy(r + 1, buf, std::strlen(buf));
    std::memcpy(r + 21, "Towar", 5);
    std::snprintf(buf, sizeof buf, "%12.2f", 1.0 + i % 997);
    std::memcpy(r + 86, buf, 12);
    std::snprintf(buf, sizeof buf, "%2u", i % rateCodes);
    std::memcpy(r + 98, buf, 2);
  });
}

// The year folder `name` of the benchmarks' folder, holding a goods table
// TOWAR of `count` items with every rate code and 0 for goods without a rate
// (made once, as makeGoodsTable does), for the price corrections of the
// sales page; each program has its own, so two can run at once.
inline std::filesystem::path goodsYearFolder(const std::string& name, std::uint32_t count) {
  auto folder = benchFolder() / name;
  std::filesystem::create_directories(folder);
  makeGoodsTable(folder / "TOWAR.dbf", count, 7);
  return folder;
}

}  // namespace bench_dbf
