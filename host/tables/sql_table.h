// The company tables in SQL storage, and SQL result sets, as work-area tables.
//
// Layout in the database: each company table (FIRMA, TOWAR, REGKS, ObrotyD,
// KONTAB) is one SQL table holding the rows of every accounting year, with
// two columns of its own before the fields: NR_REK, the row's key (assigned by
// the database, growing), and ROKKS, the accounting year. A year's table as
// the program knows it is the rows of one ROKKS in key order.
//
// SqlTable behaves as a DBF table in a work area (table.h): record numbers
// are positions 1, 2 ... in the order of the rows; character fields read
// padded with blanks to their width (stored without the trailing blanks);
// numbers are rounded to the field's decimals when written, and a value that
// does not fit its field is an error. Rows are read in blocks as the area
// moves, so a table of any size can be walked; rows that others add while it
// is open appear at its end.
//
// Locks and writes: lockRecord/forceLockRecord lock the row (sql_connection.h)
// and read it afresh, on a server in the same round trip as the lock; rows
// the connection locked ahead of a pass are read afresh a block at a time,
// by one read made after they were locked. Field writes go to that row in
// memory and reach the database, changed fields only, when the row is
// unlocked or left. A write to a row this area has not locked (a result set written in place) takes
// the row's lock for that write, waiting up to the bound, and fails clearly when another user keeps
// it. deleteRecord removes the row from the database; it stays in the area as a deleted record
// until the area is closed.
//
// A work area is used by one thread at a time. Its calls take the
// connection's guard around each sequence of database calls that must not
// be split by the connection's timer; reading or setting a field of a row
// already at hand needs no guard.
//
// A result set is writable in place when it comes from one table of the
// database and holds its NR_REK column; otherwise a write is an error naming
// the query's table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/tables/company_tables.h"
#include "host/tables/sql_connection.h"
#include "host/tables/table.h"

namespace tables {

inline constexpr const char* kSqlKeyColumn = "NR_REK";
inline constexpr const char* kSqlYearColumn = "ROKKS";

class SqlTable : public Table {
 public:
  ~SqlTable() override;

  // Opens the year `year` of the company table `name` ("FIRMA" ...). A table
  // that the database does not hold is a run-time error naming it and the
  // database.
  static std::unique_ptr<SqlTable> openYear(std::shared_ptr<SqlConnection> db,
                                            std::string_view name, int year);
  // Runs a query (with $1 ... bound to `params`) and holds its rows. `table`
  // is the one table the rows come from ("" when unknown or several): with
  // the key column in the result, the rows are written in place into it.
  static std::unique_ptr<SqlTable> fromQuery(std::shared_ptr<SqlConnection> db,
                                             std::string_view sql,
                                             const std::vector<rt::Value>& params,
                                             std::string_view table);

  const std::string& name() const override { return m_name; }
  const std::vector<FieldInfo>& fields() const override { return m_fields; }
  std::uint32_t recordCount() override;
  std::uint32_t recno() const override { return static_cast<std::uint32_t>(m_pos + 1); }
  bool eof() const override;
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

  // Commits what this area wrote and releases its locks; the area stays
  // usable. Also done by the destructor.
  void close();
  const std::shared_ptr<SqlConnection>& connection() const { return m_db; }

 private:
  SqlTable() = default;
  void setColumns(const SqlResult& r, const TableLayout* layout);
  // Checks made on every row, in line; their errors are out of line.
  void requireWritable() const {
    if (m_table.empty() || m_keyColumn < 0) notWritable();
  }
  void requireRow() const {
    if (m_eof) atEof();
  }
  bool inBlock(std::size_t pos) const {
    return pos >= m_blockFirst && pos < m_blockFirst + m_blockRows.size();
  }
  [[noreturn]] void notWritable() const;
  [[noreturn]] void atEof() const;
  // Makes row `pos` readable; false when it is past the last row.
  bool load(std::size_t pos);
  // `whole`: every column, not only those the area has used so far.
  bool fetchFrom(std::size_t pos, bool whole = false);
  // Marks the field's column used and makes it readable in the block.
  void needColumn(int field);
  void clearDirty();
  void loadAll();
  void toEof();
  void moveToLive(std::size_t from);
  // The block row holding position `pos` (made when it had none).
  std::size_t blockRow(std::size_t pos);
  rt::Value cellValue(std::size_t pos, int field);
  void setCell(std::size_t pos, int field, const rt::Value& value);
  // The block column of a field the block was read with (needColumn).
  std::size_t blockColumnOf(int field) const {
    const std::int32_t b =
        m_blockColumn[static_cast<std::size_t>(m_columnOfField[static_cast<std::size_t>(field)])];
    if (b < 0) notInBlock(field);
    return static_cast<std::size_t>(b);
  }
  [[noreturn]] void notInBlock(int field) const;
  // Every result column in the block, in its own place.
  void wholeBlockColumns();
  void reread(std::size_t pos);
  // Puts a row read again by m_sqlReread into the block (none: it is gone).
  void applyReread(std::size_t pos, const SqlResult& r);
  bool freshInGroup() const;
  bool takeLock(bool wait);
  void leave();
  // Writes the changed fields of the locked row; `thenUnlock`: the caller
  // unlocks it right after.
  void writeBack(bool thenUnlock = false);
  void writeRow(bool thenUnlock);  // writeBack's part once the row is known dirty
  rt::Value fromStored(int field, const rt::Value& v) const;
  rt::Value toStored(int field, const rt::Value& v) const;
  [[noreturn]] void error(const std::string& message) const;

  std::shared_ptr<SqlConnection> m_db;
  std::string m_name;             // for messages
  std::string m_table;            // the database table rows are written to ("": none)
  std::uint32_t m_lockTable = 0;  // its key for the connection's row locks
  bool m_streamed = false;        // a year's table read in blocks
  int m_year = 0;
  std::vector<FieldInfo> m_fields;
  std::vector<int> m_columnOfField;       // result column of each field
  std::vector<std::string> m_sqlColumns;  // quoted column name of each field
  std::string m_sqlFetch;                 // a block of the year's rows from a key on
  // Block reads of a year's table fetch the key and the columns the area has
  // read or written so far (m_used), once it has used any; a column met
  // later makes the block be read again whole. A pass over a few fields of
  // a wide table then decodes only those, and its block holds only those:
  // a row of the block is a few cells, not one per column of the table.
  std::vector<std::uint8_t> m_used;  // per result column
  std::size_t m_usedCount = 0;
  // The block's column of each result column (kNotInBlock: the block was
  // read without it).
  static constexpr std::int32_t kNotInBlock = -1;
  std::vector<std::int32_t> m_blockColumn;
  std::string m_sqlFetchUsed;                   // m_sqlFetch over the used columns
  std::vector<std::uint8_t> m_fetchUsedOf;      // the used columns it was made for
  std::vector<std::int32_t> m_fetchUsedColumn;  // m_blockColumn after it
  std::string m_sqlReread;                      // one row by its key
  std::vector<std::string> m_sqlUpdateOne;      // one field of a row, per field
  int m_keyColumn = -1;
  std::size_t m_columnCount = 0;
  std::vector<std::int64_t> m_keys;  // every row met so far, in order
  std::vector<std::uint8_t> m_gone;  // deleted, by this area or by others
  // Rows [m_blockFirst, m_blockFirst + m_blockRows.size()) as the database
  // gave them: m_blockRows holds the row of m_block for each position (-1:
  // none, a row removed by others).
  SqlBlock m_block;
  std::vector<std::int32_t> m_blockRows;
  std::size_t m_blockFirst = 0;
  std::uint64_t m_blockGeneration = 0;       // the write group they were read in
  std::uint64_t m_blockMark = 0;             // the connection's mark just before they were read
  SqlConnection::ChangeMark m_blockChanges;  // noted just before they were read
  SqlRowRead m_lockRead;                     // the row's read that goes with its lock
  bool m_complete = false;                   // every row of the table is in m_keys
  std::size_t m_pos = 0;
  bool m_eof = true;
  std::vector<std::uint8_t> m_dirty;  // fields changed on the locked row
  std::size_t m_dirtyCount = 0;       // how many of them
  std::size_t m_firstDirty = 0;       // the first of them (a pass mostly changes one)
  std::vector<rt::Value> m_params;    // a write's values, kept for the next row
  bool m_rowDirty = false;
  std::int64_t m_lockedKey = 0;  // row this area holds (0: none)
  bool m_fileLocked = false;
};

// A number as a numeric field of `length` and `decimals` stores it, rounded
// half up on its shortest decimal text, worked out without text; nothing when
// it does not fit, or when it lies too close to a half to tell without the
// text (dbf::formatNumber decides those).
std::optional<double> sqlFieldNumber(double value, int length, int decimals);

// Makes the company tables in the database (those not there yet), with
// column types matching the DBF fields, and their year index.
void createSqlCompanyTables(SqlConnection& db);
// The SQL type of a field for the engine.
std::string sqlColumnType(SqlKind kind, const FieldInfo& f);

}  // namespace tables
