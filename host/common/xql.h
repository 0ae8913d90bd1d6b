// SQL functions of the common-functions library: where the company tables
// live (XdlIsSqlTable), queries whose result becomes a work area (Xql,
// XqlClose), and the opening of a company table from SQL storage behind
// OtworzZbior.
//
// The storage comes from the host's SQL-connection options (core::OpcjeSQL):
// the one given to SqlStorage::use, or else the one the options object in the
// host public variable `Opcje` returns from its message `Sql`. Without either,
// or with the kind "dbf", the company tables are DBF files. The connection is
// opened on first use and kept by the host; the password is decrypted only to
// connect and is never part of a message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/opcje_sql.h"
#include "host/runtime/host.h"
#include "host/runtime/value.h"
#include "host/tables/sql_connection.h"
#include "host/tables/table.h"

namespace common {

class SqlStorage {
 public:
  // Uses these options from now on (nullptr: back to the options object's).
  void use(std::shared_ptr<core::OpcjeSQL> options);
  // The options in force, or nullptr (DBF storage).
  std::shared_ptr<core::OpcjeSQL> options() const;
  // True when the company tables live in an SQL database.
  bool active() const;
  // The connection of the storage; a storage that is not SQL, a server that
  // is down, a refused login or a missing SQLite file is a run-time error
  // naming the database.
  std::shared_ptr<tables::SqlConnection> connection();
  // Settings for a connection from the options (the password decrypted).
  static tables::SqlSettings settingsFrom(const core::OpcjeSQL& options);
  // Drops the kept connection (after the options changed).
  void disconnect() { m_connection.reset(); }

  // The work areas opened by Xql, latest last, with the area selected before.
  struct Opened {
    int area;
    int before;
  };
  std::vector<Opened> opened;

 private:
  std::shared_ptr<core::OpcjeSQL> m_options;
  std::shared_ptr<tables::SqlConnection> m_connection;
  std::string m_connectedAs;  // what m_connection was opened for
};

SqlStorage& sqlStorage(rt::Host& host);
inline SqlStorage& sqlStorage() {
  return sqlStorage(rt::host());
}

// True when `table` lives in an SQL database: the storage is SQL and the
// table is one of the company tables (FIRMA, TOWAR, REGKS, ObrotyD, KONTAB),
// or the database holds a table of that name.
bool XdlIsSqlTable(const std::string& table);

// Runs a query; its result becomes a new, selected work area. `text`:
//   "#<statement>"  the SQL statement as written after "#";
//   "FROM ..."      SELECT * FROM ...;
//   anything else   the SQL statement as written.
// {1}, {2} ... are the numbered parameters, bound to `params` (a missing one
// is a run-time error); text parameters are bound without trailing blanks, as
// character fields are stored. Rows of a query over one table that include
// its key column are written in place. Returns true when the result has a row.
//
// On DBF storage the query runs over the DBF tables of the data folder, in
// the forms "SELECT * FROM table" and "... WHERE field = {n} [AND field = {m}]
// ..."; anything else is a run-time error. Rows are written in place, each
// write under the record's lock.
bool Xql(const std::string& text, const std::vector<rt::Value>& params = {});
template <class... P>
bool Xql(const std::string& text, const rt::Value& first, const P&... rest) {
  return Xql(text, std::vector<rt::Value>{first, rt::Value(rest)...});
}
// Closes the work area of the latest Xql still open (what it wrote is
// committed) and selects the area that was selected before it. Nothing open:
// nothing happens.
void XqlClose();

// The company table `table` of the accounting year (host public variable
// `RokKsiegowy`) from SQL storage, or nullptr when the table is not kept in
// SQL. Used by OtworzZbior.
std::unique_ptr<tables::Table> openSqlCompanyTable(const std::string& table);

}  // namespace common
