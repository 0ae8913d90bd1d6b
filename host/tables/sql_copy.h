// Moving a company's tables between DBF files and SQL storage, every
// accounting year at once. Used by the `opcje` command line.
//
// A company folder holds one folder per accounting year (a four-digit name)
// with the DBF tables FIRMA, TOWAR, REGKS, ObrotyD and KONTAB. In SQL storage
// each of them is one table holding every year (sql_table.h).
//
// Both directions leave the source untouched, check that the target holds as
// many rows of each table and year as the source (records marked deleted are
// not copied), and raise a run-time error otherwise; a failed copy leaves no
// part of itself behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/tables/sql_connection.h"

namespace tables {

// One line per table and year copied ("2026 TOWAR: 1200 rekordów") and per
// thing left out.
using CopyProgress = std::function<void(const std::string& line)>;

// How far the copy of one table and year has got: `done` rows of `total`
// (the source's count; DBF records marked deleted are in it but not copied).
// Reported every kRowsPerReport rows and once more when the table is done,
// with `done` == `total` == the rows copied.
struct RowsDone {
  int year;
  std::string_view table;
  std::int64_t done;
  std::int64_t total;
};
using RowsProgress = std::function<void(const RowsDone&)>;
inline constexpr std::int64_t kRowsPerReport = 4096;

// The year folders of a company folder, in order.
std::vector<int> companyYears(const std::filesystem::path& root);

// Copies the DBF tables of every year folder into the database, making the
// tables (with columns matching the DBF fields; fields beyond the known
// layout are added as columns of their own). A year that the database holds
// rows of already is refused before anything is written; the whole copy is
// one transaction.
void copyDbfToSql(const std::filesystem::path& root, SqlConnection& db,
                  const CopyProgress& progress = {}, const RowsProgress& rows = {});

enum class ExistingDbf { Refuse, Replace };

// Copies every year the database holds back into DBF tables in the year
// folders (made when missing). Existing DBF tables are refused unless
// `existing` is Replace; then they are locked first, and one that another
// program holds a lock of or has open is refused before anything is
// written. Each table is written to a new file and put in place only when
// every row count checks, all tables together (table_replace.h), so a failed
// copy keeps every old file. Both copies first finish a replacement that a
// crash interrupted (reported through `progress`).
void copySqlToDbf(SqlConnection& db, const std::filesystem::path& root,
                  ExistingDbf existing = ExistingDbf::Refuse, const CopyProgress& progress = {},
                  const RowsProgress& rows = {});

}  // namespace tables
