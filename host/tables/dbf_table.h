// A DBF table opened for shared use by several programs, as a Table. Reads
// dBASE III/IV, FoxPro 2 and Visual FoxPro tables (C, N, F, L, D, M, and the
// binary I, B, Y, T); writes C, N, F, L, D, M, I and B fields. Memo texts live
// in the .DBT/.FPT file beside the table; a changed text is written to new
// blocks at the end of it (the old blocks stay until the table is packed).
//
// Sharing: record, whole-file and append locks are open-file-description
// byte-range locks at the offsets of the host's engine (engine.h), so other
// xBase programs and other processes see them. A shared table is written only
// under a lock: put() on a record that this table has not locked (by
// lockRecord, forceLockRecord, append or lockFile) is a run-time error. A
// changed record is written back once, when it is unlocked or left, into a
// shared mapping of the file (the page cache other processes read from), so a
// write costs no system call. Every move and every lock reads the record as
// the file holds it at that moment (from the same mapping); a skip forward
// passes over deleted records read from the mapping too (from large
// read-ahead blocks when the file cannot be mapped), while backward skips and
// locate test deletion marks and field bytes in such blocks and confirm a hit
// on the current bytes. Shared tables are not shortened (packing needs
// exclusive use); a program that shortens one anyway does not bring ours down:
// a record cut off reads as end of file, and a change to it is a run-time
// error (it is not written into the gap after the new end).
//
// Indexes: the engine does not maintain NTX or CDX files. When the table has
// its structural CDX or an NTX of its base name, changing a field that a key or
// FOR expression of it mentions, and appending, are refused with an error, as
// is deleting a record when an expression mentions DELETED().
//
// Damage: a table whose header cannot be trusted is refused with an error
// naming the file; a file shorter than its header's record count is opened
// read-only with the records that are whole (damage() says why).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/tables/dbf_file.h"
#include "host/tables/dbf_format.h"
#include "host/tables/engine.h"
#include "host/tables/table.h"

namespace tables {

struct DbfCreateOptions {
  std::uint8_t version = dbf::kDbase3;  // 0x83/0x8B/0xF5 add an empty memo file
  std::uint8_t languageDriver = dbf::kDriverCp852;
};

// How a table is opened. ReadWrite: for reading and writing (read-only all
// the same when the file cannot be written or is damaged). Read: the file is
// opened read-only and never written, and lockFile() takes a shared lock,
// which keeps writers out while other readers may lock it too, so a copy can
// be read from read-only media or beside another reader.
enum class DbfAccess { ReadWrite, Read };

class DbfTable : public Table {
 public:
  ~DbfTable() override;

  // Opens `file` (the .dbf path). `name` is the table name used in messages
  // (empty: the file's stem). A missing or unreadable file, or a header that
  // cannot be trusted, is a run-time error naming the file. A header count
  // behind the records (a program stopped between writing a record and the
  // header) is put right by an opening for writing, never by one for reading.
  static std::unique_ptr<DbfTable> open(const std::filesystem::path& file, Engine engine,
                                        std::string name = {},
                                        DbfAccess access = DbfAccess::ReadWrite);
  // Opens with the host's engine.
  static std::unique_ptr<DbfTable> open(const std::filesystem::path& file) {
    return open(file, engineSettings().engine);
  }

  // Creates an empty table (replacing nothing: an existing file is an error).
  static void create(const std::filesystem::path& file, const std::vector<FieldInfo>& fields,
                     const DbfCreateOptions& options = {});

  const std::string& name() const override { return m_name; }
  const std::vector<FieldInfo>& fields() const override { return m_infos; }
  std::uint32_t recordCount() override;
  std::uint32_t recno() const override { return m_recno; }
  bool eof() const override { return m_recno > m_count || m_count == 0; }
  void goTop() override;
  void goTo(std::uint32_t recno) override;
  void skip(long n = 1) override;
  rt::Value get(int field) override;
  void put(int field, const rt::Value& value) override;
  using Table::get;
  using Table::put;
  void append() override;
  void deleteRecord() override;
  bool deleted() override;
  bool lockRecord() override;
  void forceLockRecord() override;
  void unlockRecord() override;
  bool lockFile() override;
  void unlockFile() override;
  void flush() override;

  // Fast search: from the current record (included; the top when at end of
  // file is not wanted, call goTop first) moves to the first live record whose
  // stored bytes of `field` satisfy `match`; false and end of file when none
  // does. The bytes are the field as stored (code page, padding).
  using RawMatch = std::function<bool(std::string_view raw)>;
  bool locate(int field, const RawMatch& match);
  // The same for records whose field holds exactly `value` as it would be
  // stored. In number fields, decimals written otherwise ("12.5" in N(6,2)), a
  // blank field (0) and a whole number written left-aligned match by value.
  bool locateValue(int field, const rt::Value& value);
  // The bytes `value` is stored as in `field` (errors as put()).
  std::string storedBytes(int field, const rt::Value& value) const;
  // The stored bytes of `field` in the current record, and in the bytes of a
  // record as readAhead gives them.
  std::string_view storedField(int field) const;
  std::string_view storedField(std::string_view record, int field) const;
  // Writes `bytes` as the stored bytes of `field` (as storedBytes gives them:
  // exactly the field's length), under the rules of put(): the record locked,
  // the table writable, the field in no index the engine does not maintain.
  void putStored(int field, std::string_view bytes);

  // Looks ahead without moving and without a lock: `visit(recno, record)`
  // with the bytes of each live record from `from` on as the file holds them
  // now, until `count` records were visited or the end of the file; returns
  // the record number after the last one looked at. For planning a pass in
  // blocks: a record may change before it is locked, so it is read again
  // under its lock before it is changed.
  using RecordVisit = std::function<void(std::uint32_t recno, std::string_view record)>;
  std::uint32_t readAhead(std::uint32_t from, std::uint32_t count, const RecordVisit& visit);

  const std::filesystem::path& path() const { return m_path; }
  const dbf::Layout& layout() const { return m_layout; }
  rt::CodePage codePage() const { return m_cp; }
  bool readOnly() const { return m_readOnly; }
  // Why the table is read-only ("" when it is not).
  const std::string& damage() const { return m_damage; }
  // Field names that indexes of the table mention (upper case), and the index
  // files found.
  const std::vector<std::string>& indexedNames() const { return m_indexedNames; }
  const std::vector<std::filesystem::path>& indexFiles() const { return m_indexFiles; }

 private:
  DbfTable() = default;
  struct Block;
  void loadIndexes();
  void openMemo();
  template <class Match>
  bool scan(int field, const Match& match);
  char* mapped(std::uint64_t offset, std::size_t length, bool forWriting);
  std::uint32_t nextLive(std::uint32_t from);
  void landOn(std::uint32_t recno);
  void refreshCount();
  const char* recordAt(std::uint32_t recno, bool sequential);
  void readRecord(std::uint32_t recno, bool sequential);
  void blankRecord();
  void leaveRecord();
  void writeBack();
  void touchHeader();
  bool tryLock(std::uint64_t start, std::uint64_t length);
  void releaseLock(std::uint64_t start, std::uint64_t length);
  bool waitLock(std::uint64_t start, std::uint64_t length);
  void requireWritable(int field);
  void requireLocked();
  // The errors of the checks above, and of a field number out of range.
  [[noreturn]] __attribute__((noinline, cold)) void refuseChange(int field) const;
  [[noreturn]] __attribute__((noinline, cold)) void refuseUnlocked() const;
  [[noreturn]] __attribute__((noinline, cold)) void noSuchField(int field) const;
  // The field of number `field` (from 0); a number out of range is an error.
  const dbf::Field& fieldAt(int field) const {
    if (field < 0 || static_cast<std::size_t>(field) >= m_layout.fields.size()) noSuchField(field);
    return m_layout.fields[static_cast<std::size_t>(field)];
  }
  rt::Value decodeStored(const dbf::Field& f);
  std::string readMemo(std::string_view raw, const dbf::Field& f);
  std::string memoReference(const dbf::Field& f, const rt::Value& value);
  [[noreturn]] void ioError(const char* what) const;

  std::filesystem::path m_path;
  std::string m_name;
  int m_fd = -1;
  dbf::Layout m_layout;
  dbf::LockScheme m_locks{};
  rt::CodePage m_cp = rt::CodePage::Cp852;
  std::vector<FieldInfo> m_infos;
  std::uint32_t m_count = 0;
  std::uint32_t m_recno = 1;
  std::string m_record;  // the current record's bytes
  bool m_dirty = false;
  bool m_headerTouched = false;
  std::uint32_t m_lockedRecno = 0;
  bool m_fileLocked = false;
  bool m_readOnly = false;
  bool m_forReading = false;  // opened with DbfAccess::Read
  std::string m_damage;
  std::unique_ptr<Block> m_block;
  std::vector<std::string> m_indexedNames;
  std::vector<bool> m_fieldIndexed;  // by field: an index mentions it
  std::vector<std::filesystem::path> m_indexFiles;
  bool m_indexUnreadable = false;
  std::filesystem::path m_memoPath;
  dbf::FileMapping m_map;  // the file mapped for reading and writing records
  int m_memoFd = -1;
  bool m_memoFpt = false;
  bool m_memoWritable = false;
  bool m_memoDbase4 = false;
  std::uint32_t m_memoBlockSize = 512;
};

// Finds `name` + extension in `folder` without regard to letter case of the
// name and the extension ("FIRMA" finds "firma.dbf" or "Firma.DBF"); an exact
// match wins. Returns an empty path when there is none.
std::filesystem::path findTableFile(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view extension = ".dbf");

}  // namespace tables
