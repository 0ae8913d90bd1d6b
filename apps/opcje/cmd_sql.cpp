// opcje do-sql / z-sql: copies a company's tables, every year, from DBF files
// into an SQLite file or a PostgreSQL database, and back.
//
// The PostgreSQL password is read from the environment variable
// OPCJE_SQL_HASLO (never from the command line, where other users of the
// machine could see it); without it the client's own means apply (a pass
// file, a local login).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "apps/opcje/commands.h"
#include "host/runtime/error.h"
#include "host/tables/sql_connection.h"
#include "host/tables/sql_copy.h"

namespace cli {

namespace {

constexpr const char* kTarget =
    "KATALOG sqlite PLIK | KATALOG postgresql SERWER PORT BAZA UŻYTKOWNIK";

// Reads the database arguments after the folder; false on wrong usage.
bool databaseFrom(const CommandArgs& args, std::size_t& next, tables::SqlSettings& s) {
  if (args.size() < 3) return false;
  if (args[1] == "sqlite") {
    s.kind = tables::SqlKind::Sqlite;
    s.file = args[2];
    next = 3;
    return true;
  }
  if (args[1] == "postgresql" && args.size() >= 6) {
    s.kind = tables::SqlKind::Postgres;
    s.server = args[2];
    char* end = nullptr;
    long port = std::strtol(args[3].c_str(), &end, 10);
    if (!end || *end || port <= 0 || port > 65535) return false;
    s.port = static_cast<int>(port);
    s.database = args[4];
    s.user = args[5];
    if (const char* p = std::getenv("OPCJE_SQL_HASLO")) s.password = p;
    next = 6;
    return true;
  }
  return false;
}

void print(const std::string& line) {
  std::cout << line << "\n";
}

}  // namespace

int runToSql(const CommandArgs& args) {
  tables::SqlSettings s;
  std::size_t next = 0;
  if (!databaseFrom(args, next, s) || next != args.size()) {
    std::cerr << "Użycie: opcje do-sql " << kTarget << "\n";
    return 2;
  }
  s.create = true;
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
  try {
    db = tables::SqlConnection::open(s);
    tables::copyDbfToSql(args[0], *db, print);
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
  std::cout << "Skopiowano tabele firmy z katalogu " << args[0] << " do: " << db->where() << "\n";
  return 0;
}

int runFromSql(const CommandArgs& args) {
  tables::SqlSettings s;
  std::size_t next = 0;
  if (!databaseFrom(args, next, s)) {
    std::cerr << "Użycie: opcje z-sql " << kTarget << " [--zastap]\n";
    return 2;
  }
  auto existing = tables::ExistingDbf::Refuse;
  if (next + 1 == args.size() && args[next] == "--zastap") {
    existing = tables::ExistingDbf::Replace;
  } else if (next != args.size()) {
    std::cerr << "Użycie: opcje z-sql " << kTarget << " [--zastap]\n";
    return 2;
  }
  auto db = tables::SqlConnection::open(s);
  tables::copySqlToDbf(*db, args[0], existing, print);
  std::cout << "Skopiowano tabele firmy z: " << db->where() << " do katalogu " << args[0] << "\n";
  return 0;
}

}  // namespace cli
