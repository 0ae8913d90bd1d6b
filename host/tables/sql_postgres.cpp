// The PostgreSQL engine of the SQL storage: a server shared by several
// workstations, row locks as session advisory locks keyed by table and row.
#include <libpq-fe.h>

#include <string>
#include <unordered_map>

#include "host/runtime/error.h"
#include "host/tables/sql_connection.h"

namespace tables {
namespace {

// Type numbers of the server's built-in types.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

SqlType typeOf(Oid t) {
  switch (t) {
    case kBool:
      return SqlType::Logical;
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return SqlType::Number;
    default:
      return SqlType::Text;
  }
}

std::string describe(const SqlSettings& s) {
  return "baza danych PostgreSQL " + s.database + ", serwer " + s.server + ":" +
         std::to_string(s.port);
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class PostgresConnection : public SqlConnection {
 public:
  PostgresConnection(const SqlSettings& s) : SqlConnection(SqlKind::Postgres, describe(s), s) {
    m_secret = s.password;
    if (s.database.empty()) fail("Nie podano nazwy bazy danych");
    std::string port = std::to_string(s.port);
    std::vector<const char*> keys{
        "host", "port", "dbname", "user", "connect_timeout", "application_name", "client_encoding"};
    std::vector<const char*> values{
        s.server.c_str(), port.c_str(), s.database.c_str(), s.user.c_str(), "10", "opcje", "UTF8"};
    if (!s.password.empty()) {
      keys.push_back("password");
      values.push_back(s.password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
      std::string e = m_conn ? trimmed(PQerrorMessage(m_conn)) : "brak pamięci";
      PQfinish(m_conn);
      m_conn = nullptr;
      fail("Nie można połączyć się z bazą danych: " + e);
    }
    // Server notices would go to standard error; nothing here needs them.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    SqlResult schema = run("SELECT current_schema()", {});
    if (!schema.rows.empty() && schema.rows[0][0].isText()) {
      m_lockSpace = schema.rows[0][0].asText();
    }
    startTimer();
  }

  ~PostgresConnection() override {
    stopTimer();
    if (m_conn) PQfinish(m_conn);
  }

 protected:
  char placeholderMark() const override { return '$'; }

  SqlResult run(const std::string& sql, const std::vector<rt::Value>& params) override {
    const Prepared& p = prepared(sql);
    const std::string& name = p.name;
    int wanted = p.params;
    if (static_cast<std::size_t>(wanted) > params.size()) {
      fail("Polecenie SQL ma więcej parametrów (" + std::to_string(wanted) +
           ") niż podano wartości (" + std::to_string(params.size()) + ")");
    }
    std::vector<std::string> texts(static_cast<std::size_t>(wanted));
    std::vector<const char*> ptrs(static_cast<std::size_t>(wanted), nullptr);
    for (int i = 0; i < wanted; ++i) {
      const rt::Value& v = params[static_cast<std::size_t>(i)];
      auto at = static_cast<std::size_t>(i);
      switch (v.type()) {
        case rt::Value::Type::Nothing:
          continue;
        case rt::Value::Type::Logical:
          texts[at] = v.asLogical() ? "true" : "false";
          break;
        case rt::Value::Type::Number:
          texts[at] = sqlNumberText(v.asNumber());
          break;
        case rt::Value::Type::Text:
          texts[at] = v.asText();
          break;
        default:
          fail("Parametr " + std::to_string(i + 1) +
               " polecenia SQL ma typ, którego nie można przekazać (" +
               rt::Value::typeName(v.type()) + ")");
      }
      ptrs[at] = texts[at].c_str();
    }
    PGresult* res = PQexecPrepared(m_conn, name.c_str(), wanted, ptrs.data(), nullptr, nullptr, 0);
    return collect(res);
  }

  bool engineTableExists(std::string_view table) override {
    SqlResult r =
        run("SELECT 1 FROM pg_catalog.pg_tables WHERE lower(tablename) = lower($1) "
            "AND schemaname = ANY(current_schemas(false))",
            {rt::Value(table)});
    return !r.rows.empty();
  }

  std::unique_ptr<Loader> engineLoad(const std::string& table,
                                     const std::vector<std::string>& columns) override {
    return std::make_unique<CopyLoader>(*this, table, columns);
  }

  void engineBegin() override { plain("BEGIN"); }
  void engineCommit() override { plain("COMMIT"); }
  void engineRollback() override {
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) plain("ROLLBACK");
  }
  bool engineGroupBroken() override { return PQtransactionStatus(m_conn) != PQTRANS_INTRANS; }

  bool engineTryLock(std::uint32_t table, std::int64_t slot, bool shared) override {
    SqlResult r = run(shared ? "SELECT pg_try_advisory_lock_shared($1::int, $2::int)"
                             : "SELECT pg_try_advisory_lock($1::int, $2::int)",
                      {rt::Value(table), rt::Value(static_cast<double>(asInt(slot)))});
    return !r.rows.empty() && r.rows[0][0].isLogical() && r.rows[0][0].asLogical();
  }

  void engineUnlock(std::uint32_t table, std::int64_t slot, bool shared) override {
    run(shared ? "SELECT pg_advisory_unlock_shared($1::int, $2::int)"
               : "SELECT pg_advisory_unlock($1::int, $2::int)",
        {rt::Value(table), rt::Value(static_cast<double>(asInt(slot)))});
  }

  void engineUnlockMany(std::uint32_t table, const std::vector<std::int64_t>& slots) override {
    // One round trip for a whole group's rows.
    std::string list = "{";
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (i) list += ',';
      list += std::to_string(asInt(slots[i]));
    }
    list += '}';
    run("SELECT count(pg_advisory_unlock($1::int, k)) FROM unnest($2::int[]) AS k",
        {rt::Value(table), rt::Value(list)});
  }

 private:
  static std::int32_t asInt(std::int64_t slot) {
    // Keys beyond the lock's 32 bits share slots: a false conflict at worst.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot & 0xFFFFFFFF));
  }

  void plain(const char* sql) { collect(PQexec(m_conn, sql)); }

  // Rows streamed to COPY ... FROM STDIN in the text format: a line per row,
  // tabs between the columns, \N for nothing, backslash escapes in texts.
  class CopyLoader : public Loader {
   public:
    CopyLoader(PostgresConnection& c, const std::string& table,
               const std::vector<std::string>& columns)
        : m_c(c), m_guard(c), m_columns(columns.size()) {
      std::string sql = "COPY " + table + " (";
      for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
      sql += ") FROM STDIN";
      PGresult* res = PQexec(m_c.m_conn, sql.c_str());
      if (PQresultStatus(res) != PGRES_COPY_IN) {
        m_c.collect(res);  // raises the server's reason
        m_c.fail("Serwer nie przyjął kopiowania do tabeli " + table);
      }
      PQclear(res);
      m_open = true;
      m_buffer.reserve(kChunk + 4096);
    }
    ~CopyLoader() override {
      if (!m_open) return;
      try {
        end("przerwano kopiowanie");
      } catch (...) {
        // The caller is already leaving with its own error and rolls back.
      }
    }

    void add(const std::vector<rt::Value>& row) override {
      if (!m_open) m_c.fail("Kopiowanie do bazy danych zostało już zakończone");
      if (row.size() != m_columns) {
        m_c.fail("Wiersz ma " + std::to_string(row.size()) + " wartości, a kopiowanie " +
                 std::to_string(m_columns) + " kolumn");
      }
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) m_buffer += '\t';
        put(row[i], i);
      }
      m_buffer += '\n';
      if (m_buffer.size() >= kChunk) send();
    }

    void finish() override {
      send();
      end(nullptr);
    }

   private:
    static constexpr std::size_t kChunk = 256 * 1024;

    void put(const rt::Value& v, std::size_t column) {
      switch (v.type()) {
        case rt::Value::Type::Nothing:
          m_buffer += "\\N";
          return;
        case rt::Value::Type::Logical:
          m_buffer += v.asLogical() ? 't' : 'f';
          return;
        case rt::Value::Type::Number:
          m_buffer += sqlNumberText(v.asNumber());
          return;
        case rt::Value::Type::Text:
          for (char ch : v.asText()) {
            switch (ch) {
              case '\\':
                m_buffer += "\\\\";
                break;
              case '\t':
                m_buffer += "\\t";
                break;
              case '\n':
                m_buffer += "\\n";
                break;
              case '\r':
                m_buffer += "\\r";
                break;
              case '\0':
                break;  // a text column cannot hold it
              default:
                m_buffer += ch;
            }
          }
          return;
        default:
          m_c.fail("Wartość kolumny " + std::to_string(column + 1) +
                   " ma typ, którego nie można zapisać w bazie (" + rt::Value::typeName(v.type()) +
                   ")");
      }
    }

    void send() {
      if (m_buffer.empty()) return;
      if (PQputCopyData(m_c.m_conn, m_buffer.data(), static_cast<int>(m_buffer.size())) != 1) {
        m_open = false;
        m_c.connectionError();
      }
      m_buffer.clear();
    }

    // Ends the copy (with `error`, the server drops the rows) and reads the
    // outcome; the first failure is raised once the connection is free again.
    void end(const char* error) {
      m_open = false;
      m_buffer.clear();
      if (PQputCopyEnd(m_c.m_conn, error) != 1) m_c.connectionError();
      std::string failure;
      while (PGresult* res = PQgetResult(m_c.m_conn)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && failure.empty()) {
          failure = trimmed(PQresultErrorMessage(res));
          if (failure.empty()) failure = "nieznany błąd";
        }
        PQclear(res);
      }
      if (PQstatus(m_c.m_conn) != CONNECTION_OK) m_c.connectionError();
      if (!failure.empty() && !error) m_c.fail("Błąd kopiowania do bazy danych: " + failure);
    }

    PostgresConnection& m_c;
    Guard m_guard;
    std::size_t m_columns;
    std::string m_buffer;
    bool m_open = false;
  };

  struct Prepared {
    std::string name;
    int params = 0;
  };

  const Prepared& prepared(const std::string& sql) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) return it->second;
    Prepared p{"s" + std::to_string(++m_serial), 0};
    collect(PQprepare(m_conn, p.name.c_str(), sql.c_str(), 0, nullptr));
    PGresult* d = PQdescribePrepared(m_conn, p.name.c_str());
    p.params = d ? PQnparams(d) : 0;
    PQclear(d);
    return m_statements.emplace(sql, std::move(p)).first->second;
  }

  SqlResult collect(PGresult* res) {
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    if (!res) connectionError();
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      if (PQstatus(m_conn) != CONNECTION_OK) connectionError();
      const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      std::string msg = trimmed(PQresultErrorMessage(res));
      if (code && (std::string(code) == "55P03" || std::string(code) == "40P01")) {
        fail("Rekord jest zablokowany przez innego użytkownika: " + msg);
      }
      fail("Błąd polecenia SQL: " + msg);
    }
    SqlResult r;
    int nf = PQnfields(res);
    int nt = PQntuples(res);
    for (int c = 0; c < nf; ++c) {
      r.columns.emplace_back(PQfname(res, c));
      r.types.push_back(typeOf(PQftype(res, c)));
    }
    r.rows.reserve(static_cast<std::size_t>(nt));
    for (int t = 0; t < nt; ++t) {
      std::vector<rt::Value> row(static_cast<std::size_t>(nf));
      for (int c = 0; c < nf; ++c) {
        if (PQgetisnull(res, t, c)) continue;
        const char* v = PQgetvalue(res, t, c);
        auto& out = row[static_cast<std::size_t>(c)];
        switch (r.types[static_cast<std::size_t>(c)]) {
          case SqlType::Logical:
            out = rt::Value(v[0] == 't');
            break;
          case SqlType::Number:
            out = rt::Value(std::strtod(v, nullptr));
            break;
          default:
            out = rt::Value(std::string(v, static_cast<std::size_t>(PQgetlength(res, t, c))));
        }
      }
      r.rows.push_back(std::move(row));
    }
    return r;
  }

  [[noreturn]] void connectionError() {
    std::string e = trimmed(PQerrorMessage(m_conn));
    // The statements prepared on the lost session are gone with it.
    m_statements.clear();
    locksLost();
    PQreset(m_conn);
    fail("Utracono połączenie z serwerem bazy danych: " + e);
  }

  PGconn* m_conn = nullptr;
  std::unordered_map<std::string, Prepared> m_statements;
  unsigned m_serial = 0;
};

}  // namespace

namespace detail {
std::shared_ptr<SqlConnection> openPostgres(const SqlSettings& settings) {
  return std::make_shared<PostgresConnection>(settings);
}
}  // namespace detail

}  // namespace tables
