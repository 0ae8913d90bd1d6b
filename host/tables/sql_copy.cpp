/*
 * Copies a company's tables both ways between yearly folders of DBF files and one set of SQL
 * tables, where a year column tells the years apart. Going to SQL, the work runs in one
 * transaction: a check that none of the years is present yet, then table by table a load and a
 * recount, then the commit. Going to DBF, it first lists the targets, locks the files to be
 * replaced, fills new files beside them, and swaps them in at the end. Both directions first
 * finish an interrupted replacement and raise an error when record counts disagree.
 */
#include "host/tables/sql_copy.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/runtime/plural.h"
#include "host/tables/company_tables.h"
#include "host/tables/dbf_table.h"
#include "host/tables/sql_table.h"
#include "host/tables/table_replace.h"

namespace tables {

namespace fs = std::filesystem;

namespace {

bool isYearName(const std::string& s) {
  return s.size() == 4 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Drops the blanks a DBF pads character fields with.
void rtrimText(rt::Value& v) {
  // Only trailing blanks go: "AB  " becomes "AB", and a field of nothing but blanks becomes empty
  // text. A value without trailing blanks is not reassigned.
  const std::string& t = v.asText();
  std::size_t end = t.size();
  while (end > 0 && t[end - 1] == ' ') --end;
  if (end != t.size()) v = rt::Value(std::string_view(t).substr(0, end));
}

// Field names are pasted into the ALTER TABLE text, since a column name cannot be bound as a
// parameter, so only letters, digits and underscores pass. A digit may not come first: "A1" is
// accepted, "1A" is not.
bool isIdentifier(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!(c == '_' || std::isalpha(c) || (i > 0 && std::isdigit(c)))) return false;
  }
  return true;
}

// The year is bound as a parameter, but the table name is joined into the SQL, so it must come
// from the layouts and not from user input. No row, or a result that is not a number, counts as 0.
double countOf(SqlConnection& db, const std::string& table, int year) {
  SqlResult r =
      db.query(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + kSqlYearColumn + " = $1",
               {rt::Value(year)});
  return r.rows.empty() || !r.rows[0][0].isNumber() ? 0 : r.rows[0][0].asNumber();
}

std::vector<std::string> columnsOf(SqlConnection& db, const std::string& table) {
  // The condition is never true, so the result has no rows and serves only for its column names.
  SqlResult r = db.query("SELECT * FROM " + table + " WHERE 1 = 0");
  return r.columns;
}

void say(const CopyProgress& progress, const std::string& line) {
  if (progress) progress(line);
}

}  // namespace

// Returns the years in ascending order, taken from subfolders named with exactly four digits; a
// plain file called "2023" or a folder "2023a" is passed over.
std::vector<int> companyYears(const fs::path& root) {
  std::vector<int> years;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    std::string n = e.path().filename().string();
    if (e.is_directory() && isYearName(n)) years.push_back(std::stoi(n));
  }
  // When the folder cannot be opened, the iterator starts at its end, the loop does nothing, and
  // the error is raised here rather than passing for a company with no years.
  if (ec) rt::raise("Nie można odczytać folderu firmy " + root.string() + ": " + ec.message());
  std::sort(years.begin(), years.end());
  return years;
}

void copyDbfToSql(const fs::path& root, SqlConnection& db, const CopyProgress& progress,
                  const RowsProgress& rows) {
  if (std::string done = finishInterruptedReplacement(root); !done.empty()) say(progress, done);
  std::vector<int> years = companyYears(root);
  if (years.empty()) rt::raise("W folderze " + root.string() + " nie ma folderów lat");
  // The tables are made inside the copy's transaction too: a failed copy
  // leaves no empty tables behind.
  db.execute("BEGIN");
  try {
    createSqlCompanyTables(db);
    // Every table and year is checked before the first row is loaded. The recount after each load
    // relies on this too: it equals the number copied only if the year started empty.
    for (const TableLayout* l : companyLayouts()) {
      for (int year : years) {
        if (countOf(db, l->name, year) > 0) {
          rt::raise("Baza danych zawiera już rekordy roku " + std::to_string(year) + " tabeli " +
                    l->name + " (" + db.where() + "); nic nie skopiowano");
        }
      }
    }
    for (int year : years) {
      fs::path folder = root / std::to_string(year);
      for (const TableLayout* l : companyLayouts()) {
        fs::path file = findTableFile(folder, l->name);
        if (file.empty()) {
          say(progress, std::to_string(year) + " " + l->name + ": brak tabeli, pominięta");
          continue;
        }
        // Read only (the company may be on read-only media or an archive
        // copy), under a shared lock: nobody changes the table while it is
        // copied, and other readers may go on.
        auto t = DbfTable::open(file, engineSettings().engine, l->name, DbfAccess::Read);
        if (!t->lockFile()) {
          rt::raise("Tabela " + file.string() + " jest używana przez innego użytkownika");
        }
        // Read anew for each file, so a column added for one year is found when the next year's
        // file of the same table is handled, and is not added twice.
        std::vector<std::string> have = columnsOf(db, l->name);
        // The year column comes first, matching row[0] below; DBF field i therefore lands in row[i
        // + 1].
        std::vector<std::string> columns{kSqlYearColumn};
        for (const FieldInfo& f : t->fields()) {
          if (!isIdentifier(f.name)) {
            rt::raise("Pole " + f.name + " tabeli " + file.string() +
                      " ma nazwę, której baza nie przyjmie");
          }
          bool known = std::any_of(have.begin(), have.end(),
                                   [&](const std::string& c) { return rt::sameName(c, f.name); });
          if (!known) {
            db.execute("ALTER TABLE " + std::string(l->name) + " ADD COLUMN " + f.name + " " +
                       sqlColumnType(db.kind(), f));
            say(progress, std::to_string(year) + " " + l->name + ": dodano kolumnę " + f.name);
            have.push_back(f.name);
          }
          columns.push_back(f.name);
        }
        const auto total = static_cast<std::int64_t>(t->recordCount());
        std::int64_t copied = 0;
        {
          auto loader = db.load(l->name, columns);
          // One row buffer serves the whole file: the year is set once, and the loop overwrites
          // the other cells for each record.
          std::vector<rt::Value> row(t->fields().size() + 1);
          row[0] = rt::Value(year);
          const int fieldCount = static_cast<int>(t->fields().size());
          for (t->goTop(); !t->eof(); t->skip()) {
            for (int i = 0; i < fieldCount; ++i) {
              rt::Value& v = row[static_cast<std::size_t>(i) + 1];
              v = t->get(i);
              if (v.isText()) rtrimText(v);
            }
            loader->add(row);
            // The increment comes first in the condition, so records are counted even when no rows
            // callback was given.
            if (++copied % kRowsPerReport == 0 && rows) rows({year, l->name, copied, total});
          }
          loader->finish();
        }
        if (rows) rows({year, l->name, copied, copied});
        t->unlockFile();
        // This query runs on the same connection inside the open transaction, so it sees the rows
        // just loaded though they are not committed.
        const auto inDb = static_cast<std::int64_t>(countOf(db, l->name, year));
        if (inDb != copied) {
          rt::raise("Liczba rekordów się nie zgadza: " + std::to_string(year) + " " + l->name +
                    " ma " + rt::counted(copied, rt::kRekordy) + ", a baza " +
                    rt::counted(inDb, rt::kRekordy));
        }
        say(progress,
            std::to_string(year) + " " + l->name + ": " + rt::counted(copied, rt::kRekordy));
      }
    }
    db.execute("COMMIT");
  } catch (...) {
    // A failing ROLLBACK is swallowed so that the caller gets the original error, which the throw
    // below passes on.
    try {
      db.execute("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

namespace {

struct Target {
  // Points at the company layout; the target does not own it.
  const TableLayout* layout;
  int year;
  fs::path file;  // where the table goes
};

// Builds the field list of the new DBF from the SQL columns. A column known to the layout takes
// the layout's definition, whatever type and length the database reports.
std::vector<FieldInfo> dbfFieldsFor(const SqlTable& t, const TableLayout& l,
                                    const CopyProgress& progress) {
  std::vector<FieldInfo> out;
  for (const FieldInfo& f : t.fields()) {
    auto known = std::find_if(l.fields.begin(), l.fields.end(),
                              [&](const FieldInfo& k) { return rt::sameName(k.name, f.name); });
    if (known != l.fields.end()) {
      out.push_back(*known);
      continue;
    }
    // A column of the database beyond the layout: a DBF field of its kind.
    FieldInfo g{f.name, f.type, 0, 0};
    // DBF field names hold at most 10 characters, so a longer one is reported and left out instead
    // of being cut, which could make two names collide.
    if (f.name.size() > 10) {
      say(progress,
          std::string(l.name) + ": kolumna " + f.name + " pominięta (nazwa dłuższa niż 10 znaków)");
      continue;
    }
    // A length of 0 means the column gives no size, so defaults apply: a number gets length 19
    // with 4 decimals, while one reported as 8 with 2 keeps those. Below, types other than N and L
    // become character fields, 254 long by default.
    if (f.type == 'N') {
      g.length = f.length > 0 ? f.length : 19;
      g.decimals = f.length > 0 ? f.decimals : 4;
    } else if (f.type == 'L') {
      g.length = 1;
    } else {
      g.type = 'C';
      g.length = f.length > 0 ? f.length : 254;
    }
    out.push_back(g);
  }
  return out;
}

}  // namespace

void copySqlToDbf(SqlConnection& db, const fs::path& root, ExistingDbf existing,
                  const CopyProgress& progress, const RowsProgress& rows) {
  if (std::string done = finishInterruptedReplacement(root); !done.empty()) say(progress, done);
  std::vector<Target> targets;
  for (const TableLayout* l : companyLayouts()) {
    if (!db.tableExists(l->name)) {
      say(progress, std::string(l->name) + ": brak tabeli w bazie, pominięta");
      continue;
    }
    SqlResult r = db.query(std::string("SELECT DISTINCT ") + kSqlYearColumn + " FROM " + l->name +
                           " ORDER BY " + kSqlYearColumn);
    for (const auto& row : r.rows) {
      // Rows whose year is null or otherwise not a number belong to no folder and are not copied.
      if (!row[0].isNumber()) continue;
      int year = static_cast<int>(row[0].asNumber());
      fs::path folder = root / std::to_string(year);
      fs::path file = fs::exists(folder) ? findTableFile(folder, l->name) : fs::path();
      // Raised while the targets are still being listed, so one existing table stops the copy
      // before any new file is created.
      if (!file.empty() && existing == ExistingDbf::Refuse) {
        rt::raise("Tabela " + file.string() +
                  " już istnieje; nic nie skopiowano (aby ją zastąpić, użyj --zastąp)");
      }
      // An existing table keeps the path it was found under; only a missing one gets the layout's
      // name with ".dbf".
      targets.push_back({l, year, file.empty() ? folder / (std::string(l->name) + ".dbf") : file});
    }
  }
  if (targets.empty()) rt::raise("Baza danych nie zawiera tabel firmy (" + db.where() + ")");

  // The tables to be replaced are locked before anything is written, and
  // stay locked until the new files are in their places.
  TableReplacement replacement(root, engineSettings().engine);
  for (const Target& t : targets) {
    if (fs::exists(t.file)) replacement.lockExisting(t.file);
  }
  for (const Target& t : targets) {
    fs::create_directories(t.file.parent_path());
    fs::path made = t.file.parent_path() / (std::string(t.layout->name) + ".nowy.dbf");
    std::error_code ec;
    // Clears a leftover of an earlier run that did not finish.
    fs::remove(made, ec);
    auto src = SqlTable::openYear(db.shared_from_this(), t.layout->name, t.year);
    std::vector<FieldInfo> fields = dbfFieldsFor(*src, *t.layout, progress);
    DbfTable::create(made, fields);
    replacement.add(made, t.file);
    // Counted before the copy, to serve as the total in progress reports and as the figure the
    // copied records must match.
    const auto inDb = static_cast<std::int64_t>(countOf(db, t.layout->name, t.year));
    std::int64_t copied = 0;
    {
      auto out = DbfTable::open(made, engineSettings().engine, t.layout->name);
      std::vector<int> from;
      // Maps each DBF field to its source column by name, because skipped columns shift the
      // positions: if the second of three columns was dropped, DBF field 1 reads the third.
      for (const FieldInfo& f : fields) from.push_back(src->requireField(f.name));
      for (src->goTop(); !src->eof(); src->skip()) {
        out->append();
        for (std::size_t i = 0; i < fields.size(); ++i) {
          rt::Value v = src->get(from[i]);
          // The database may hand over a logical as a number; 0 becomes false and anything else
          // true.
          if (fields[i].type == 'L' && v.isNumber()) v = rt::Value(v.asNumber() != 0);
          out->put(static_cast<int>(i), v);
        }
        out->unlockRecord();
        if (++copied % kRowsPerReport == 0 && rows) {
          rows({t.year, t.layout->name, copied, inDb});
        }
      }
      out->flush();
      if (static_cast<std::int64_t>(out->recordCount()) != copied) {
        rt::raise("Liczba rekordów się nie zgadza: " + made.string());
      }
    }
    // Also catches rows that appeared or vanished in the database between the count and the end of
    // the loop; raising here means commit is not reached, for this table or the others.
    if (inDb != copied) {
      rt::raise("Liczba rekordów się nie zgadza: " + std::to_string(t.year) + " " + t.layout->name +
                " ma w bazie " + rt::counted(inDb, rt::kRekordy) + ", a skopiowano " +
                rt::counted(copied, rt::kRekordy));
    }
    if (rows) rows({t.year, t.layout->name, copied, copied});
    say(progress,
        std::to_string(t.year) + " " + t.layout->name + ": " + rt::counted(copied, rt::kRekordy));
  }
  // Every table checked: only now do the new files take their places, all
  // of them or (after a crash) none until the next opening finishes it.
  replacement.commit();
}

}  // namespace tables
