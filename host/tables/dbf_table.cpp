#include "host/tables/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/runtime/system_error.h"
#include "host/tables/dbf_file.h"
#include "host/tables/dbf_index.h"

namespace tables {

namespace fs = std::filesystem;
using dbf::be32;
using dbf::guardedCopy;
using dbf::le16;
using dbf::le32;
using dbf::preadAll;
using dbf::pwriteAll;

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kPageSize = 4096;
constexpr std::uint32_t kMaxMemoBytes = 64u << 20;

std::tm today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// The code page a .CPG side file names (the convention of GIS and other DBF
// tools for tables whose language-driver byte is 0); code page 852 without
// one. A code page the engine does not know is a run-time error: the texts
// would be read wrong without a word.
rt::CodePage sideFileCodePage(const fs::path& file, const std::string& name) {
  const fs::path cpg = findTableFile(file.parent_path(), file.stem().string(), ".cpg");
  if (cpg.empty()) return rt::CodePage::Cp852;
  std::string text = dbf::readFileStart(cpg, 256);
  text = text.substr(0, text.find_first_of("\r\n"));
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const char* prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "CP"}) {
    if (key.rfind(prefix, 0) == 0 && key.size() > std::strlen(prefix)) {
      key.erase(0, std::strlen(prefix));
      break;
    }
  }
  if (key == "UTF8" || key == "65001") return rt::CodePage::Utf8;
  if (key == "1250") return rt::CodePage::Cp1250;
  if (key == "852") return rt::CodePage::Cp852;
  std::string shown;
  for (char c : text)
    shown +=
        (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) ? '?' : c;
  rt::raise("Tabela " + name + " (plik " + file.string() + "): nieznana strona kodowa \"" + shown +
            "\" w pliku " + cpg.string() + " (znane: UTF-8, 1250, 852)");
}

}  // namespace

struct DbfTable::Block {
  char* data = nullptr;
  std::uint32_t first = 0;  // record number of the first record held; 0: empty
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;  // records
  ~Block() { std::free(data); }
  bool holds(std::uint32_t r) const { return first != 0 && r >= first && r < first + count; }
};

fs::path findTableFile(const fs::path& folder, std::string_view name, std::string_view extension) {
  std::string wanted = std::string(name) + std::string(extension);
  std::error_code ec;
  fs::path exact = folder / wanted;
  if (fs::is_regular_file(exact, ec)) return exact;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string fn = entry.path().filename().string();
    if (fn.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < fn.size() && same; ++i) {
      auto up = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      };
      same = up(fn[i]) == up(wanted[i]);
    }
    if (!same) same = rt::sameName(fn, wanted);
    if (same && entry.is_regular_file(ec)) return entry.path();
  }
  return {};
}

DbfTable::~DbfTable() {
  try {
    flush();
  } catch (...) {
    // A destructor cannot report; close() in the work areas flushes first.
  }
  if (m_fd >= 0) ::close(m_fd);  // releases every lock of this open file description
  if (m_memoFd >= 0) ::close(m_memoFd);
}

std::unique_ptr<DbfTable> DbfTable::open(const fs::path& file, Engine engine, std::string name,
                                         DbfAccess access) {
  std::unique_ptr<DbfTable> t(new DbfTable());
  t->m_path = file;
  t->m_name = name.empty() ? file.stem().string() : std::move(name);
  t->m_locks = dbf::lockScheme(engine);
  const std::string where = "Tabela " + t->m_name + " (plik " + file.string() + ")";
  if (access == DbfAccess::Read) {
    t->m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    t->m_readOnly = t->m_forReading = true;
    t->m_damage = "otwarta do odczytu";
  } else {
    t->m_fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (t->m_fd < 0 && access == DbfAccess::ReadWrite &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    t->m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (t->m_fd >= 0) {
      t->m_readOnly = true;
      t->m_damage = "brak prawa zapisu do pliku";
    }
  }
  if (t->m_fd < 0) {
    if (errno == ENOENT) rt::raise("Nie ma tabeli " + t->m_name + " (plik " + file.string() + ")");
    rt::raise("Nie można otworzyć tabeli " + t->m_name + " (plik " + file.string() +
              "): " + rt::systemErrorText(errno));
  }
  struct stat st {};
  if (::fstat(t->m_fd, &st) != 0 || !S_ISREG(st.st_mode)) rt::raise(where + " nie jest plikiem");
  std::string head(0xFFFF, '\0');
  head.resize(preadAll(t->m_fd, head.data(), head.size(), 0));
  // The size is taken after the header: appenders write the record before the
  // header, so a count read first is never ahead of a size read afterwards.
  if (::fstat(t->m_fd, &st) != 0) rt::raise(where + " nie jest plikiem");
  std::string why;
  auto layout = dbf::parseHeader(head, &why);
  if (!layout) rt::raise(where + " jest uszkodzona: " + why);
  t->m_layout = std::move(*layout);
  t->m_cp =
      t->m_layout.languageDriver == 0 ? sideFileCodePage(file, t->m_name) : t->m_layout.codePage();
  for (const auto& f : t->m_layout.fields) t->m_infos.push_back(f.info);
  std::uint32_t inFile = t->m_layout.recordsIn(static_cast<std::uint64_t>(st.st_size));
  if (t->m_layout.headerCount > inFile && t->waitLock(t->m_locks.header, 1)) {
    // A program that writes the header before the record may be half way:
    // look again while no appender can be at work.
    unsigned char count[4] = {};
    if (preadAll(t->m_fd, count, 4, 4) == 4 && ::fstat(t->m_fd, &st) == 0) {
      t->m_layout.headerCount = le32(count);
      inFile = t->m_layout.recordsIn(static_cast<std::uint64_t>(st.st_size));
    }
    t->releaseLock(t->m_locks.header, 1);
  }
  t->m_count = inFile;
  if (t->m_layout.headerCount > inFile) {
    // A shorter file than the header says: cut off. Keep what is whole and
    // write nothing, so a repair from a copy stays possible.
    t->m_readOnly = true;
    t->m_damage = "plik jest krótszy, niż podaje nagłówek: " + std::to_string(inFile) + " z " +
                  std::to_string(t->m_layout.headerCount) + " rekordów";
  } else if (t->m_layout.headerCount < inFile && !t->m_readOnly) {
    // A program stopped between writing a new record and the header: a
    // writer puts the count right for readers that trust the header (an
    // opening for reading never writes). An appender at work holds the
    // header lock, and then the count is its business.
    if (t->tryLock(t->m_locks.header, 1)) {
      t->refreshCount();
      std::string dc = dbf::headerDateAndCount(today(), t->m_count);
      bool ok = pwriteAll(t->m_fd, dc.data() + 3, 4, 4);
      t->releaseLock(t->m_locks.header, 1);
      if (!ok) t->ioError("zapis nagłówka");
    }
  }
  t->m_record.assign(t->m_layout.recordLength, ' ');
  t->m_block = std::make_unique<Block>();
  t->m_block->capacity =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / t->m_layout.recordLength));
  std::size_t bytes =
      (static_cast<std::size_t>(t->m_block->capacity) * t->m_layout.recordLength + kPageSize - 1) /
      kPageSize * kPageSize;
  t->m_block->data = static_cast<char*>(std::aligned_alloc(kPageSize, bytes));
  if (!t->m_block->data) throw std::bad_alloc();
  if (t->m_layout.hasMemo()) t->openMemo();
  t->loadIndexes();
  t->goTop();
  return t;
}

void DbfTable::create(const fs::path& file, const std::vector<FieldInfo>& fields,
                      const DbfCreateOptions& options) {
  if (fields.empty()) rt::raise("Tabela " + file.string() + " musi mieć co najmniej jedno pole");
  dbf::Layout l;
  l.version = options.version;
  l.languageDriver = options.languageDriver;
  for (const auto& f : fields) {
    dbf::Field df;
    df.info = f;
    l.fields.push_back(df);
  }
  bool memo = l.hasMemo();
  if (memo && l.version == dbf::kDbase3) l.version = dbf::kDbase3Memo;
  if (memo && l.version == dbf::kDbase4) l.version = dbf::kDbase4Memo;
  std::tm now = today();
  std::string header = dbf::buildHeader(l, 0, now);
  header.push_back('\x1A');
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    rt::raise("Nie można utworzyć tabeli " + file.string() + ": " + rt::systemErrorText(errno));
  bool ok = pwriteAll(fd, header.data(), header.size(), 0) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) rt::raise("Nie można zapisać tabeli " + file.string());
  if (!memo) return;
  const bool fpt = l.version == dbf::kFoxPro2Memo || l.isVisualFoxPro();
  fs::path memoPath = file;
  memoPath.replace_extension(fpt ? ".fpt" : ".dbt");
  std::string mh(512, '\0');
  if (fpt) {
    // Next free block 8 (the 512-byte header is 8 blocks of 64), block size 64.
    mh[3] = 8;
    mh[7] = 64;
  } else {
    mh[0] = 1;
    if (l.version == dbf::kDbase4Memo) mh[21] = 2;  // block size 512
  }
  fd = ::open(memoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    rt::raise("Nie można utworzyć pliku memo " + memoPath.string() + ": " +
              rt::systemErrorText(errno));
  ok = pwriteAll(fd, mh.data(), mh.size(), 0);
  ::close(fd);
  if (!ok) rt::raise("Nie można zapisać pliku memo " + memoPath.string());
}

void DbfTable::openMemo() {
  const bool fpt = m_layout.version == dbf::kFoxPro2Memo || m_layout.isVisualFoxPro();
  fs::path folder = m_path.parent_path();
  std::string stem = m_path.stem().string();
  fs::path p = findTableFile(folder, stem, fpt ? ".fpt" : ".dbt");
  if (p.empty()) p = findTableFile(folder, stem, fpt ? ".dbt" : ".fpt");
  if (p.empty()) return;  // reading a memo then says the file is missing
  m_memoPath = p;
  if (!m_readOnly) m_memoFd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  m_memoWritable = m_memoFd >= 0;
  if (m_memoFd < 0) m_memoFd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_memoFd < 0) return;
  unsigned char h[512] = {};
  std::size_t n = preadAll(m_memoFd, h, sizeof h, 0);
  std::string ext = p.extension().string();
  m_memoFpt = rt::sameName(ext, ".fpt");
  if (m_memoFpt) {
    std::uint32_t bs = n >= 8 ? (static_cast<std::uint32_t>(h[6]) << 8 | h[7]) : 0;
    m_memoBlockSize = bs == 0 ? 64 : bs;
  } else {
    m_memoDbase4 = m_layout.version == dbf::kDbase4Memo;
    std::uint32_t bs = n >= 22 ? le16(h + 20) : 0;
    m_memoBlockSize = (m_memoDbase4 && bs >= 64) ? bs : 512;
  }
}

std::string DbfTable::readMemo(std::string_view raw, const dbf::Field& f) {
  double b = dbf::decodeField(f, raw, m_cp).asNumber();
  auto block = static_cast<std::uint64_t>(b);
  if (block == 0) return {};
  if (m_memoFd < 0) rt::raise("Brak pliku memo tabeli " + m_name + " (pole " + f.info.name + ")");
  struct stat st {};
  if (::fstat(m_memoFd, &st) != 0) ioError("odczyt pliku memo");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t at = block * m_memoBlockSize;
  auto damaged = [&]() -> std::string {
    rt::raise("Plik memo tabeli " + m_name + " jest uszkodzony (pole " + f.info.name + ", rekord " +
              std::to_string(m_recno) + ")");
  };
  if (at >= size) damaged();
  std::string out;
  if (m_memoFpt || m_memoDbase4) {
    unsigned char h[8];
    if (preadAll(m_memoFd, h, 8, at) != 8) damaged();
    std::uint64_t len;
    if (m_memoFpt) {
      len = be32(h + 4);
    } else {
      if (!(h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00)) damaged();
      len = le32(h + 4);
      len = len >= 8 ? len - 8 : 0;
    }
    if (len > kMaxMemoBytes || at + 8 + len > size) damaged();
    out.resize(static_cast<std::size_t>(len));
    if (preadAll(m_memoFd, out.data(), out.size(), at + 8) != out.size()) damaged();
  } else {
    // dBASE III: the text runs to the first end-of-text mark.
    std::uint64_t pos = at;
    char buf[512];
    while (pos < size && out.size() < kMaxMemoBytes) {
      std::size_t n = preadAll(m_memoFd, buf, sizeof buf, pos);
      if (n == 0) break;
      std::string_view chunk(buf, n);
      auto end = chunk.find('\x1A');
      if (end != std::string_view::npos) {
        out.append(chunk.substr(0, end));
        break;
      }
      out.append(chunk);
      pos += n;
    }
  }
  return rt::toUtf8(m_cp, out);
}

void DbfTable::loadIndexes() {
  fs::path folder = m_path.parent_path();
  std::string stem = m_path.stem().string();
  for (const char* ext : {".cdx", ".ntx"}) {
    fs::path p = findTableFile(folder, stem, ext);
    if (p.empty()) continue;
    m_indexFiles.push_back(p);
    auto exprs = dbf::indexExpressions(
        p, std::string_view(ext) == ".cdx" ? dbf::IndexKind::Cdx : dbf::IndexKind::Ntx);
    if (!exprs) {
      m_indexUnreadable = true;
      continue;
    }
    for (const auto& e : *exprs) {
      for (auto& n : dbf::expressionNames(e)) {
        if (std::find(m_indexedNames.begin(), m_indexedNames.end(), n) == m_indexedNames.end()) {
          m_indexedNames.push_back(std::move(n));
        }
      }
    }
  }
  // Which fields an index mentions, settled once rather than on every put.
  m_fieldIndexed.assign(m_layout.fields.size(), false);
  for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
    std::string up;
    for (char c : m_layout.fields[i].info.name)
      up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    m_fieldIndexed[i] =
        std::find(m_indexedNames.begin(), m_indexedNames.end(), up) != m_indexedNames.end();
  }
}

void DbfTable::noSuchField(int field) const {
  rt::raise("Tabela " + m_name + " nie ma pola numer " + std::to_string(field + 1));
}

void DbfTable::ioError(const char* what) const {
  rt::raise("Błąd zapisu/odczytu tabeli " + m_name + " (" + what +
            "): " + rt::systemErrorText(errno));
}

void DbfTable::refreshCount() {
  if (m_readOnly && !m_damage.empty() && m_layout.headerCount > m_count) return;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) ioError("stan pliku");
  m_count = m_layout.recordsIn(static_cast<std::uint64_t>(st.st_size));
}

std::uint32_t DbfTable::recordCount() {
  refreshCount();
  return m_count;
}

const char* DbfTable::recordAt(std::uint32_t recno, bool sequential) {
  Block& b = *m_block;
  if (b.holds(recno))
    return b.data + static_cast<std::size_t>(recno - b.first) * m_layout.recordLength;
  if (!sequential) return nullptr;
  const std::uint32_t want = std::min<std::uint32_t>(b.capacity, m_count - recno + 1);
  const std::uint64_t off =
      m_layout.headerLength + static_cast<std::uint64_t>(recno - 1) * m_layout.recordLength;
  std::size_t got =
      preadAll(m_fd, b.data, static_cast<std::size_t>(want) * m_layout.recordLength, off);
  b.first = recno;
  b.count = static_cast<std::uint32_t>(got / m_layout.recordLength);
  if (b.count == 0) {
    b.first = 0;
    return nullptr;
  }
  return b.data;
}

void DbfTable::blankRecord() {
  m_record.assign(m_layout.recordLength, ' ');
}

void DbfTable::readRecord(std::uint32_t recno, bool sequential) {
  m_recno = recno;
  if (recno == 0 || recno > m_count) {
    m_recno = m_count + 1;
    blankRecord();
    return;
  }
  const std::uint64_t off =
      m_layout.headerLength + static_cast<std::uint64_t>(recno - 1) * m_layout.recordLength;
  // The mapping shows the file as it is now: the record moved to is never
  // older than the move. The read-ahead block is kept in step with it.
  const char* at = mapped(off, m_record.size(), false);
  if (at && guardedCopy(m_record.data(), at, m_record.size())) {
    // Read from the mapping.
  } else if (const char* p =
                 sequential && !at && !m_map.active() ? recordAt(recno, true) : nullptr) {
    // No mapping to be had: the read-ahead block serves.
    m_record.assign(p, m_layout.recordLength);
    return;
  } else {
    // Cut off under the mapping: the blocks read ahead are gone as well, and
    // the mapping is made again for what the file holds now.
    if (at) {
      m_map.reset();
      m_block->first = 0;
    }
    if (preadAll(m_fd, m_record.data(), m_record.size(), off) != m_record.size()) {
      // The file shrank under us: treat the record as gone.
      refreshCount();
      m_recno = m_count + 1;
      blankRecord();
      return;
    }
  }
  if (m_block->holds(recno)) {
    std::memcpy(
        m_block->data + static_cast<std::size_t>(recno - m_block->first) * m_layout.recordLength,
        m_record.data(), m_record.size());
  }
}

std::uint32_t DbfTable::nextLive(std::uint32_t r) {
  while (true) {
    if (r > m_count) refreshCount();
    if (r > m_count) return m_count + 1;
    const char* p = recordAt(r, true);
    if (!p) {
      refreshCount();
      return m_count + 1;
    }
    if (p[0] != '*') return r;
    ++r;
  }
}

void DbfTable::landOn(std::uint32_t r) {
  while (true) {
    if (r > m_count) refreshCount();
    readRecord(r, true);
    if (eof() || m_record[0] != '*') return;
    // Deleted: with the file mapped, the next record is read straight from
    // the mapping as well (it is as cheap as the read-ahead block, and never
    // older); otherwise the block's marks lead to the next live one, which is
    // tested again here as it may have been deleted since the block was read.
    r = m_map.active() ? m_recno + 1 : nextLive(m_recno + 1);
  }
}

void DbfTable::leaveRecord() {
  writeBack();
}

char* DbfTable::mapped(std::uint64_t offset, std::size_t length, bool forWriting) {
  if (forWriting && m_readOnly) return nullptr;
  return m_map.at(m_fd, offset, length, !m_readOnly);
}

void DbfTable::writeBack() {
  if (!m_dirty) return;
  const std::uint64_t off =
      m_layout.headerLength + static_cast<std::uint64_t>(m_recno - 1) * m_layout.recordLength;
  // Another program shortened the file past the record. Writing it at its old
  // place would leave a gap of zeros in the file, so the change is dropped.
  auto cutOff = [&] {
    m_dirty = false;
    m_block->first = 0;
    refreshCount();
    rt::raise("Nie zapisano rekordu " + std::to_string(m_recno) + " tabeli " + m_name +
              ": inny program skrócił plik tabeli do " + std::to_string(m_count) + " rekordów");
  };
  if (char* at = mapped(off, m_record.size(), true)) {
    if (!guardedCopy(at, m_record.data(), m_record.size())) {
      m_map.reset();
      cutOff();
    }
  } else {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) ioError("stan pliku");
    if (off + m_record.size() > static_cast<std::uint64_t>(st.st_size)) cutOff();
    if (!pwriteAll(m_fd, m_record.data(), m_record.size(), off)) ioError("zapis rekordu");
  }
  if (m_block->holds(m_recno)) {
    std::memcpy(
        m_block->data + static_cast<std::size_t>(m_recno - m_block->first) * m_layout.recordLength,
        m_record.data(), m_record.size());
  }
  m_dirty = false;
  touchHeader();
}

void DbfTable::touchHeader() {
  if (m_headerTouched) return;
  // Only the date: the record count belongs to appenders under the header lock.
  std::string dc = dbf::headerDateAndCount(today(), 0);
  if (!pwriteAll(m_fd, dc.data(), 3, 1)) ioError("zapis nagłówka");
  m_headerTouched = true;
}

void DbfTable::goTop() {
  leaveRecord();
  m_block->first = 0;  // read afresh
  refreshCount();
  landOn(1);
}

void DbfTable::goTo(std::uint32_t recno) {
  leaveRecord();
  if (recno > m_count) refreshCount();
  m_block->first = 0;
  readRecord(recno, false);
}

void DbfTable::skip(long n) {
  leaveRecord();
  if (n == 0) {
    readRecord(m_recno, false);
    return;
  }
  std::uint32_t r = m_recno;
  if (n > 0) {
    if (r > m_count) {
      // At end of file a skip stays there, even when others appended meanwhile.
      readRecord(m_count + 1, false);
      return;
    }
    for (long step = 1; step < n && r <= m_count; ++step) r = nextLive(r + 1);
    if (r > m_count) {
      readRecord(m_count + 1, false);
      return;
    }
    landOn(r + 1);
    return;
  }
  for (long step = 0; step > n; --step) {
    std::uint32_t back = std::min(r, m_count + 1);
    bool found = false;
    while (back > 1) {
      --back;
      const char* p = recordAt(back, false);
      char del;
      if (p) {
        del = p[0];
      } else {
        const std::uint64_t off =
            m_layout.headerLength + static_cast<std::uint64_t>(back - 1) * m_layout.recordLength;
        if (preadAll(m_fd, &del, 1, off) != 1) break;
      }
      if (del != '*') {
        found = true;
        break;
      }
    }
    if (!found) {
      // Before the first live record: stay on it.
      goTop();
      return;
    }
    r = back;
  }
  readRecord(r, false);
}

rt::Value DbfTable::get(int field) {
  const dbf::Field& f = fieldAt(field);
  if (f.info.type == 'N' || f.info.type == 'F') {
    // The common case of a pass over prices; a field without a number gets
    // its message from decodeStored.
    double v;
    if (dbf::decodeNumber(std::string_view(m_record.data() + 1 + f.offset,
                                           static_cast<std::size_t>(f.info.length)),
                          v)) {
      return v;
    }
  }
  return decodeStored(f);
}

rt::Value DbfTable::decodeStored(const dbf::Field& f) {
  std::string_view raw(m_record.data() + 1 + f.offset, static_cast<std::size_t>(f.info.length));
  try {
    if (f.info.type == 'M') return readMemo(raw, f);
    return dbf::decodeField(f, raw, m_cp);
  } catch (const rt::RuntimeError& e) {
    if (f.info.type == 'M') throw;
    rt::raise("Tabela " + m_name + ", rekord " + std::to_string(m_recno) + ": " + e.what());
  }
}

void DbfTable::requireWritable(int field) {
  if (m_readOnly || m_indexUnreadable ||
      (field >= 0 && m_fieldIndexed[static_cast<std::size_t>(field)]))
    refuseChange(field);
}

void DbfTable::refuseChange(int field) const {
  if (m_readOnly) {
    rt::raise("Tabela " + m_name + " jest otwarta tylko do odczytu (" + m_damage + ")");
  }
  if (m_indexUnreadable) {
    rt::raise("Nie można odczytać indeksu tabeli " + m_name +
              "; zmiana danych odrzucona, aby indeks nie stracił zgodności z tabelą");
  }
  const auto& name = m_layout.fields[static_cast<std::size_t>(field)].info.name;
  rt::raise("Pole " + name + " tabeli " + m_name +
            " występuje w indeksie, którego program nie aktualizuje; zmiana odrzucona");
}

void DbfTable::requireLocked() {
  if (eof() || (!m_fileLocked && m_lockedRecno != m_recno)) refuseUnlocked();
}

void DbfTable::refuseUnlocked() const {
  if (eof())
    rt::raise("Tabela " + m_name + " jest na końcu pliku: brak bieżącego rekordu do zmiany");
  rt::raise("Rekord " + std::to_string(m_recno) + " tabeli " + m_name +
            " nie jest zablokowany; zmiana wymaga blokady rekordu");
}

void DbfTable::put(int field, const rt::Value& value) {
  const dbf::Field& f = fieldAt(field);
  requireWritable(field);
  requireLocked();
  char* at = m_record.data() + 1 + f.offset;
  if ((f.info.type == 'N' || f.info.type == 'F') && value.isNumber() &&
      dbf::formatNumberInto(value.asNumber(), f.info.length, f.info.decimals, at)) {
    // The common case of a pass over prices, without a text in between; a
    // number that does not fit (the record left as it was) gets its message
    // from encodeField below.
    m_dirty = true;
    return;
  }
  std::string bytes =
      f.info.type == 'M' ? memoReference(f, value) : dbf::encodeField(f, value, m_cp, m_name);
  std::memcpy(at, bytes.data(), bytes.size());
  m_dirty = true;
}

std::string DbfTable::memoReference(const dbf::Field& f, const rt::Value& value) {
  if (!value.isNothing() && !value.isText()) {
    rt::raise("Wartość typu " + std::string(rt::Value::typeName(value.type())) +
              " nie pasuje do pola " + f.info.name + " (M) tabeli " + m_name);
  }
  const std::string text =
      value.isText() ? dbf::storedText(value.asText(), m_cp, f.info.name, m_name) : std::string();
  const bool binary = f.info.length == 4;
  if (text.empty())
    return binary ? std::string(4, '\0')
                  : std::string(static_cast<std::size_t>(f.info.length), ' ');
  if (!m_memoWritable)
    rt::raise("Brak pliku memo tabeli " + m_name + " do zapisu (pole " + f.info.name + ")");
  if (!m_memoFpt && !m_memoDbase4 && text.find('\x1A') != std::string::npos) {
    rt::raise("Tekst pola " + f.info.name + " tabeli " + m_name +
              " zawiera znak końca tekstu (0x1A)");
  }
  std::string block;
  if (m_memoFpt) {
    block = std::string("\0\0\0\x01", 4);
    for (int i = 3; i >= 0; --i) block += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    block += text;
  } else if (m_memoDbase4) {
    block = std::string("\xFF\xFF\x08\0", 4);
    const auto len = static_cast<std::uint32_t>(text.size() + 8);
    for (int i = 0; i < 4; ++i) block += static_cast<char>((len >> (8 * i)) & 0xFF);
    block += text;
  } else {
    block = text + "\x1A\x1A";
  }
  const std::uint32_t bs = m_memoBlockSize;
  block.resize((block.size() + bs - 1) / bs * bs, '\0');

  // New texts go after everything the memo file holds; the header lock of the
  // table keeps two writers of this program from taking the same blocks.
  if (!waitLock(m_locks.header, 1)) {
    rt::raise("Nie udało się zapisać pola " + f.info.name + " tabeli " + m_name +
              ": tabela jest zablokowana przez innego użytkownika");
  }
  struct Release {
    DbfTable* t;
    ~Release() { t->releaseLock(t->m_locks.header, 1); }
  } release{this};
  unsigned char h[4] = {};
  struct stat st {};
  if (preadAll(m_memoFd, h, 4, 0) != 4 || ::fstat(m_memoFd, &st) != 0) ioError("odczyt pliku memo");
  std::uint64_t next = m_memoFpt ? be32(h) : le32(h);
  const std::uint64_t end = (static_cast<std::uint64_t>(st.st_size) + bs - 1) / bs;
  const std::uint64_t first = std::max<std::uint64_t>(512 / bs + (512 % bs ? 1 : 0), 1);
  next = std::max({next, end, first});
  const std::uint64_t after = next + block.size() / bs;
  if (after > 0xFFFFFFFFull) rt::raise("Plik memo tabeli " + m_name + " jest pełny");
  if (!pwriteAll(m_memoFd, block.data(), block.size(), next * bs)) ioError("zapis pliku memo");
  unsigned char nh[4];
  for (int i = 0; i < 4; ++i) {
    const int shift = m_memoFpt ? 8 * (3 - i) : 8 * i;
    nh[i] = static_cast<unsigned char>((after >> shift) & 0xFF);
  }
  if (!pwriteAll(m_memoFd, nh, 4, 0)) ioError("zapis pliku memo");

  if (binary) {
    std::string ref(4, '\0');
    for (int i = 0; i < 4; ++i)
      ref[static_cast<std::size_t>(i)] = static_cast<char>((next >> (8 * i)) & 0xFF);
    return ref;
  }
  std::string digits = std::to_string(next);
  if (digits.size() > static_cast<std::size_t>(f.info.length))
    rt::raise("Plik memo tabeli " + m_name + " jest pełny");
  return std::string(static_cast<std::size_t>(f.info.length) - digits.size(), ' ') + digits;
}

std::string DbfTable::storedBytes(int field, const rt::Value& value) const {
  return dbf::encodeField(fieldAt(field), value, m_cp, m_name);
}

std::string_view DbfTable::storedField(int field) const {
  return storedField(m_record, field);
}

std::string_view DbfTable::storedField(std::string_view record, int field) const {
  const dbf::Field& f = fieldAt(field);
  const std::size_t at = 1 + f.offset, length = static_cast<std::size_t>(f.info.length);
  if (record.size() < at + length) {
    rt::raise("Tabela " + m_name + ": rekord krótszy niż pole " + f.info.name);
  }
  return record.substr(at, length);
}

void DbfTable::putStored(int field, std::string_view bytes) {
  const dbf::Field& f = fieldAt(field);
  requireWritable(field);
  requireLocked();
  if (bytes.size() != static_cast<std::size_t>(f.info.length)) {
    rt::raise("Pole " + f.info.name + " tabeli " + m_name + " ma " + std::to_string(f.info.length) +
              " bajtów, a nie " + std::to_string(bytes.size()));
  }
  std::memcpy(m_record.data() + 1 + f.offset, bytes.data(), bytes.size());
  m_dirty = true;
}

std::uint32_t DbfTable::readAhead(std::uint32_t from, std::uint32_t count,
                                  const RecordVisit& visit) {
  // Read afresh, and left empty afterwards (however `visit` ends), so that
  // the moves of the table meet no block older than they would have read
  // themselves.
  m_block->first = 0;
  struct Forget {
    Block& block;
    ~Forget() { block.first = 0; }
  } forget{*m_block};
  std::uint32_t r = std::max<std::uint32_t>(from, 1);
  for (std::uint32_t seen = 0; seen < count; ++r) {
    if (r > m_count) refreshCount();
    if (r > m_count) break;
    const char* p = recordAt(r, true);
    if (!p) {
      refreshCount();
      break;
    }
    if (p[0] == '*') continue;
    visit(r, std::string_view(p, m_layout.recordLength));
    ++seen;
  }
  return r;
}

void DbfTable::deleteRecord() {
  requireWritable(-1);
  requireLocked();
  // An index kept "FOR !DELETED()" would still hold the record.
  if (std::find(m_indexedNames.begin(), m_indexedNames.end(), "DELETED") != m_indexedNames.end()) {
    rt::raise("Tabela " + m_name +
              " ma indeks zależny od usunięcia rekordów, którego program nie aktualizuje; "
              "usunięcie rekordu " +
              std::to_string(m_recno) + " odrzucone");
  }
  m_record[0] = '*';
  m_dirty = true;
}

bool DbfTable::deleted() {
  return !eof() && m_record[0] == '*';
}

bool DbfTable::tryLock(std::uint64_t start, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = m_readOnly ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  while (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    ioError("blokada");
  }
  return true;
}

void DbfTable::releaseLock(std::uint64_t start, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  while (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

bool DbfTable::waitLock(std::uint64_t start, std::uint64_t length) {
  if (tryLock(start, length)) return true;
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + engineSettings().lockWait;
  auto pause = std::chrono::milliseconds(1);
  while (!tryLock(start, length)) {
    if (clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return true;
}

bool DbfTable::lockRecord() {
  if (m_readOnly) requireWritable(-1);
  if (eof()) return false;
  if (m_fileLocked || m_lockedRecno == m_recno) return true;
  writeBack();
  if (m_lockedRecno) {
    releaseLock(m_locks.recordOffset(m_lockedRecno), 1);
    m_lockedRecno = 0;
  }
  if (!tryLock(m_locks.recordOffset(m_recno), 1)) return false;
  m_lockedRecno = m_recno;
  readRecord(m_recno, false);
  return true;
}

void DbfTable::forceLockRecord() {
  if (m_readOnly) requireWritable(-1);
  if (eof()) rt::raise("Tabela " + m_name + " jest na końcu pliku: brak rekordu do zablokowania");
  if (m_fileLocked || m_lockedRecno == m_recno) return;
  writeBack();
  if (m_lockedRecno) {
    releaseLock(m_locks.recordOffset(m_lockedRecno), 1);
    m_lockedRecno = 0;
  }
  if (!waitLock(m_locks.recordOffset(m_recno), 1)) {
    auto ms = engineSettings().lockWait.count();
    rt::raise("Nie udało się zablokować rekordu " + std::to_string(m_recno) + " tabeli " + m_name +
              ": rekord jest zablokowany przez innego użytkownika (czekano " +
              (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
              ")");
  }
  m_lockedRecno = m_recno;
  readRecord(m_recno, false);
}

void DbfTable::unlockRecord() {
  try {
    writeBack();
  } catch (const rt::RuntimeError&) {
    // The lock is given up even when the record could not be written.
    if (m_lockedRecno) releaseLock(m_locks.recordOffset(m_lockedRecno), 1);
    m_lockedRecno = 0;
    throw;
  }
  if (m_lockedRecno) {
    releaseLock(m_locks.recordOffset(m_lockedRecno), 1);
    m_lockedRecno = 0;
  }
}

bool DbfTable::lockFile() {
  // A table opened for reading takes the range shared (tryLock).
  if (m_readOnly && !m_forReading) requireWritable(-1);
  if (m_fileLocked) return true;
  // The file range covers the record locks; one owner's ranges merge, so the
  // record lock is given up first, as a whole-file lock replaces it anyway.
  unlockRecord();
  if (!tryLock(m_locks.fileStart, m_locks.fileLength)) return false;
  m_fileLocked = true;
  m_block->first = 0;
  readRecord(m_recno, false);
  return true;
}

void DbfTable::unlockFile() {
  writeBack();
  if (!m_fileLocked) return;
  releaseLock(m_locks.fileStart, m_locks.fileLength);
  m_fileLocked = false;
}

void DbfTable::append() {
  requireWritable(-1);
  if (!m_indexFiles.empty()) {
    rt::raise("Nie można dopisać rekordu do tabeli " + m_name +
              ": tabela ma indeks, którego program nie aktualizuje");
  }
  leaveRecord();
  if (!waitLock(m_locks.header, 1)) {
    rt::raise("Nie udało się dopisać rekordu do tabeli " + m_name +
              ": tabela jest zablokowana przez innego użytkownika");
  }
  struct Release {
    DbfTable* t;
    ~Release() { t->releaseLock(t->m_locks.header, 1); }
  } release{this};
  refreshCount();
  const std::uint32_t recno = m_count + 1;
  if (!m_fileLocked) {
    if (m_lockedRecno) {
      releaseLock(m_locks.recordOffset(m_lockedRecno), 1);
      m_lockedRecno = 0;
    }
    if (!tryLock(m_locks.recordOffset(recno), 1)) {
      rt::raise("Nie udało się dopisać rekordu do tabeli " + m_name +
                ": nowy rekord jest zablokowany przez innego użytkownika");
    }
    m_lockedRecno = recno;
  }
  std::string rec(m_layout.recordLength, ' ');
  for (const auto& f : m_layout.fields) {
    // Binary fields are blank as zeros.
    if (f.info.type == 'I' || f.info.type == 'B' || f.info.type == 'Y' || f.info.type == 'T' ||
        (f.info.type == 'M' && f.info.length == 4) || f.info.type == '0') {
      std::memset(rec.data() + 1 + f.offset, 0, static_cast<std::size_t>(f.info.length));
    }
  }
  std::string bytes = rec + '\x1A';
  const std::uint64_t off =
      m_layout.headerLength + static_cast<std::uint64_t>(m_count) * m_layout.recordLength;
  if (!pwriteAll(m_fd, bytes.data(), bytes.size(), off)) ioError("dopisanie rekordu");
  refreshCount();
  std::string dc = dbf::headerDateAndCount(today(), m_count);
  if (!pwriteAll(m_fd, dc.data(), dc.size(), 1)) ioError("zapis nagłówka");
  m_headerTouched = true;
  m_recno = recno;
  m_record = rec;
  m_dirty = false;
  m_block->first = 0;
}

void DbfTable::flush() {
  writeBack();
}

template <class Match>
bool DbfTable::scan(int field, const Match& match) {
  const dbf::Field& f = fieldAt(field);
  leaveRecord();
  const std::size_t off = 1 + f.offset, len = static_cast<std::size_t>(f.info.length);
  const std::size_t rl = m_layout.recordLength;
  std::uint32_t r = m_recno;
  if (r == 0) r = 1;
  bool refreshed = false;
  while (true) {
    while (r <= m_count) {
      const char* p = recordAt(r, true);
      if (!p) break;
      const Block& b = *m_block;
      const std::uint32_t last = b.first + b.count;
      for (; r < last; ++r, p += rl) {
        if (p[0] != '*' && match(std::string_view(p + off, len))) break;
      }
      if (r < last) {
        // Confirmed on the record as the file holds it now.
        readRecord(r, true);
        if (m_record[0] != '*' && match(std::string_view(m_record.data() + off, len))) return true;
        ++r;
      }
    }
    if (refreshed) break;
    refreshCount();
    refreshed = true;
    if (r > m_count) break;
  }
  readRecord(m_count + 1, false);
  return false;
}

bool DbfTable::locate(int field, const RawMatch& match) {
  return scan(field, match);
}

bool DbfTable::locateValue(int field, const rt::Value& value) {
  const std::string want = storedBytes(field, value);
  const auto& f = m_layout.fields[static_cast<std::size_t>(field)];
  const bool numeric = (f.info.type == 'N' || f.info.type == 'F') && value.isNumber();
  if (numeric && f.info.decimals > 0) {
    // Other programs may write the decimals differently ("12.5" in N(6,2)).
    const double v = value.asNumber();
    return scan(field, [&](std::string_view raw) {
      if (raw == want) return true;
      try {
        return dbf::decodeField(f, raw, m_cp).asNumber() == v;
      } catch (const rt::RuntimeError&) {
        return false;
      }
    });
  }
  const char* w = want.data();
  const std::size_t n = want.size();
  if (numeric) {
    // Our own form of a whole number ends in a digit. A blank field reads as 0,
    // and another program may have written the number left-aligned: those are
    // read as numbers. The last byte alone decides, so a scan stays a byte test.
    const double v = value.asNumber();
    return scan(field, [&, w, n](std::string_view raw) {
      if (raw[0] == w[0] && std::memcmp(raw.data(), w, n) == 0) return true;
      if (raw.back() != ' ') return false;
      try {
        return dbf::decodeField(f, raw, m_cp).asNumber() == v;
      } catch (const rt::RuntimeError&) {
        return false;
      }
    });
  }
  // The first byte is tested inline: most records differ there or soon after.
  return scan(field, [w, n](std::string_view raw) {
    return raw[0] == w[0] && std::memcmp(raw.data(), w, n) == 0;
  });
}

}  // namespace tables
