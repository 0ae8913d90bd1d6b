// opcje do-sql / z-sql: copies a company's tables, every year, from DBF files
// into an SQLite file or a PostgreSQL database, and back.
//
// The PostgreSQL password is read from the environment variable
// OPCJE_SQL_HASLO (never from the command line, where other users of the
// machine could see it); without it the client's own means apply (a pass
// file, a local login).
//
// Inside a big table the copy reports on stderr how far it has got: rows
// done, rows in all and the rate, a few times a second at most, on one line
// rewritten in place at a terminal and a line each otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/opcje/commands.h"
#include "host/runtime/error.h"
#include "host/runtime/plural.h"
#include "host/tables/sql_connection.h"
#include "host/tables/sql_copy.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// The database the arguments after the folder name.
tables::SqlSettings databaseFrom(const ParsedArgs& args) {
  const auto& a = args.positional;
  tables::SqlSettings s;
  if (a[1] == "sqlite") {
    if (a.size() != 3) throw Failure(kUsage, "sqlite: podaj tylko PLIK bazy danych");
    s.kind = tables::SqlKind::Sqlite;
    s.file = a[2];
    return s;
  }
  if (a[1] == "postgresql") {
    if (a.size() != 6) throw Failure(kUsage, "postgresql: podaj SERWER PORT BAZA UŻYTKOWNIK");
    s.kind = tables::SqlKind::Postgres;
    s.server = a[2];
    char* end = nullptr;
    const long port = std::strtol(a[3].c_str(), &end, 10);
    if (!end || *end || port <= 0 || port > 65535) {
      throw Failure(kUsage, "niepoprawny numer portu: " + a[3]);
    }
    s.port = static_cast<int>(port);
    s.database = a[4];
    s.user = a[5];
    if (const char* p = std::getenv("OPCJE_SQL_HASLO")) s.password = p;
    return s;
  }
  throw Failure(kUsage, "nieznany rodzaj bazy danych: " + a[1] + " (sqlite albo postgresql)");
}

void print(const std::string& line) {
  std::cout << line << std::endl;
}

// Progress of the table being copied, at most four times a second.
class Progress {
 public:
  Progress() : m_terminal(::isatty(STDERR_FILENO) != 0) {}
  ~Progress() { endLine(); }

  void operator()(const tables::RowsDone& r) {
    const auto now = Clock::now();
    const std::string table = std::to_string(r.year) + " " + std::string(r.table);
    if (table != m_table) {
      endLine();
      m_table = table;
      m_start = now;
      m_last = now;
    }
    const bool finished = r.done == r.total;
    // Small tables go by without a progress line.
    if (finished || now - m_last < std::chrono::milliseconds(250)) return;
    m_last = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const auto rate = static_cast<std::int64_t>(seconds > 0 ? r.done / seconds : 0);
    const int percent = r.total > 0 ? static_cast<int>(100 * r.done / r.total) : 100;
    std::string line = table + ": " + rt::groupedNumber(r.done) + " z " +
                       rt::counted(r.total, rt::kRekordy) + " (" + std::to_string(percent) +
                       "%), " + rt::groupedNumber(rate) + " rekordów/s";
    if (m_terminal) {
      std::cerr << "\r" << line << "\033[K" << std::flush;
      m_open = true;
    } else {
      std::cerr << line << std::endl;
    }
  }

 private:
  void endLine() {
    if (m_open) std::cerr << "\r\033[K" << std::flush;
    m_open = false;
  }
  bool m_terminal;
  bool m_open = false;
  std::string m_table;
  Clock::time_point m_start, m_last;
};

std::string summary(std::int64_t rows, Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds);
  std::string s = buf;
  for (char& c : s) c = c == '.' ? ',' : c;
  return rt::counted(rows, rt::kRekordy) + " w " + s + " s";
}

}  // namespace

int runToSql(const ParsedArgs& args) {
  tables::SqlSettings s = databaseFrom(args);
  s.create = true;
  const auto start = Clock::now();
  // An SQLite file this copy makes is removed again when the copy fails, with
  // the side file of its row locks.
  std::vector<std::filesystem::path> made;
  if (s.kind == tables::SqlKind::Sqlite) {
    std::error_code ec;
    for (const char* suffix : {"", "-blokady", "-journal", "-wal", "-shm"}) {
      const std::filesystem::path p = s.file + suffix;
      if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) made.push_back(p);
    }
  }
  auto removeMade = [&] {
    std::error_code ec;
    for (const auto& p : made) std::filesystem::remove(p, ec);
  };
  std::shared_ptr<tables::SqlConnection> db;
  std::int64_t rows = 0;
  try {
    db = tables::SqlConnection::open(s);
    Progress progress;
    tables::copyDbfToSql(args.positional[0], *db, print, [&](const tables::RowsDone& r) {
      progress(r);
      if (r.done == r.total) rows += r.done;
    });
  } catch (const std::exception& e) {
    db.reset();
    removeMade();
    std::string message = e.what();
    if (message.find("nic nie skopiowano") == std::string::npos) {
      message += "; nic nie skopiowano (kopiowanie wycofane";
      const bool fileMade = !made.empty() && made.front() == std::filesystem::path(s.file);
      message += fileMade ? ", plik bazy usunięty)" : ")";
    }
    rt::raise(message);
  }
  std::cout << "Skopiowano tabele firmy z folderu " << args.positional[0] << " do: " << db->where()
            << " (" << summary(rows, start) << ")\n";
  return kOk;
}

int runFromSql(const ParsedArgs& args) {
  const tables::SqlSettings s = databaseFrom(args);
  const auto existing =
      args.has("--zastąp") ? tables::ExistingDbf::Replace : tables::ExistingDbf::Refuse;
  const auto start = Clock::now();
  auto db = tables::SqlConnection::open(s);
  std::int64_t rows = 0;
  {
    Progress progress;
    tables::copySqlToDbf(*db, args.positional[0], existing, print, [&](const tables::RowsDone& r) {
      progress(r);
      if (r.done == r.total) rows += r.done;
    });
  }
  std::cout << "Skopiowano tabele firmy z: " << db->where() << " do folderu " << args.positional[0]
            << " (" << summary(rows, start) << ")\n";
  return kOk;
}

}  // namespace cli
