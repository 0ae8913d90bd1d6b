// The PostgreSQL engine of the SQL storage: a server shared by several
// workstations, row locks as session advisory locks keyed by table and row.
#include <libpq-fe.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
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
    if (m_piped) settleQueued();
    const Prepared& p = prepared(sql);
    const int wanted = p.params;
    if (static_cast<std::size_t>(wanted) > params.size()) {
      fail("Polecenie SQL ma więcej parametrów (" + std::to_string(wanted) +
           ") niż podano wartości (" + std::to_string(params.size()) + ")");
    }
    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
    bind(params, wanted, texts, ptrs);
    PGresult* res =
        PQexecPrepared(m_conn, p.name.c_str(), wanted, ptrs.data(), nullptr, nullptr, 0);
    return collect(res);
  }

  bool engineQueue(const std::string& sql, const std::vector<rt::Value>& params,
                   QueuedWrite write) override {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
      // Prepared once, outside the pipeline, so that its parameters are
      // known before anything is sent.
      if (m_piped) settleQueued();
      prepared(sql);
      it = m_statements.find(sql);
    }
    const Prepared& p = it->second;
    if (static_cast<std::size_t>(p.params) != params.size()) return false;
    bind(params, p.params, m_queueTexts, m_queuePtrs);
    if (!m_piped) {
      if (PQenterPipelineMode(m_conn) != 1) return false;
      m_piped = true;
    }
    if (PQsendQueryPrepared(m_conn, p.name.c_str(), p.params, m_queuePtrs.data(), nullptr, nullptr,
                            0) != 1) {
      connectionError();
    }
    m_inFlight.push_back(write);
    // The answers are taken in now and then, so they never pile up and a
    // refusal is met soon after it came.
    if (++m_sinceLook >= kLookEvery) {
      m_sinceLook = 0;
      takeReady();
      if (m_failure) settleQueued();
    }
    return true;
  }

  std::optional<QueueFailure> engineSettle() override {
    if (!m_piped) return std::nullopt;
    if (PQpipelineSync(m_conn) != 1) connectionError();
    for (int idle = 0;;) {
      PGresult* res = PQgetResult(m_conn);
      if (!res) {
        // The end of one write's answer; with none waiting, only a broken
        // session gives nothing before the end of the pipeline.
        if (!m_inFlight.empty()) {
          m_inFlight.pop_front();
        } else if (PQstatus(m_conn) != CONNECTION_OK || ++idle > 2) {
          connectionError();
        }
        continue;
      }
      if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) {
        PQclear(res);
        break;
      }
      note(res);
    }
    if (PQexitPipelineMode(m_conn) != 1) connectionError();
    m_piped = false;
    m_inFlight.clear();
    std::optional<QueueFailure> f = std::move(m_failure);
    m_failure.reset();
    return f;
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
  void engineCommit() override {
    if (m_piped) settleQueued();
    // A spoilt transaction answers COMMIT with a rollback, not an error.
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
      plain("ROLLBACK");
      fail("Transakcja została przerwana; zmiany nie zostały zapisane");
    }
    PGresult* res = PQexec(m_conn, "COMMIT");
    const bool committed = res && PQresultStatus(res) == PGRES_COMMAND_OK &&
                           std::string_view(PQcmdStatus(res)) == "COMMIT";
    if (!committed && res && PQresultStatus(res) == PGRES_COMMAND_OK) {
      PQclear(res);
      fail("Serwer wycofał transakcję zamiast ją zatwierdzić; zmiany nie zostały zapisane");
    }
    collect(res);
  }
  void engineRollback() override {
    // Writes still waiting are thrown away with the transaction, whatever
    // their answers.
    if (m_piped) (void)engineSettle();
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) plain("ROLLBACK");
  }
  bool engineGroupBroken() override {
    return !m_piped && PQtransactionStatus(m_conn) != PQTRANS_INTRANS;
  }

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

  bool engineTryLockThenRead(std::uint32_t table, std::int64_t slot, SqlRowRead& read) override {
    if (m_piped) settleQueued();
    // Two statements, not one reading the row beside the lock: a statement
    // sees what was committed when it began, which may be before the lock
    // was let go by its last holder. One after the other in the pipeline,
    // the read begins once the lock is taken, and both cost one round trip.
    const Prepared& lock = prepared("SELECT pg_try_advisory_lock($1::int, $2::int)");
    const Prepared& row = prepared(*read.sql);
    if (static_cast<std::size_t>(row.params) > read.params.size()) {
      return engineTryLock(table, slot, false);
    }
    bind({rt::Value(table), rt::Value(static_cast<double>(asInt(slot)))}, 2, m_queueTexts,
         m_queuePtrs);
    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
    bind(read.params, row.params, texts, ptrs);
    if (PQenterPipelineMode(m_conn) != 1) connectionError();
    if (PQsendQueryPrepared(m_conn, lock.name.c_str(), 2, m_queuePtrs.data(), nullptr, nullptr,
                            0) != 1 ||
        PQsendQueryPrepared(m_conn, row.name.c_str(), row.params, ptrs.data(), nullptr, nullptr,
                            0) != 1 ||
        PQpipelineSync(m_conn) != 1) {
      connectionError();
    }
    PGresult* got[2] = {nullptr, nullptr};
    for (PGresult*& r : got) {
      r = PQgetResult(m_conn);
      // Up to the end of this statement's answer.
      while (PGresult* more = r ? PQgetResult(m_conn) : nullptr) PQclear(more);
    }
    PGresult* sync = PQgetResult(m_conn);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || PQexitPipelineMode(m_conn) != 1) {
      PQclear(got[0]);
      PQclear(got[1]);
      connectionError();
    }
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } keepRead{got[1]};
    SqlResult locked = collect(got[0]);  // a refused lock statement raises here
    if (locked.rows.empty() || !locked.rows[0][0].isLogical() || !locked.rows[0][0].asLogical()) {
      return false;
    }
    try {
      keepRead.r = nullptr;
      read.rows = collect(got[1]);
      read.done = true;
    } catch (const rt::RuntimeError& e) {
      read.failure = e.what();
    }
    return true;
  }

  bool engineTryLockRun(std::uint32_t table, std::int64_t first, std::int64_t count) override {
    // One round trip for the whole run; the rows taken come back, so that
    // when any of them is held elsewhere the others are let go of again.
    SqlResult r = run(
        "SELECT array_agg(k) FROM unnest($2::int[]) AS k WHERE pg_try_advisory_lock($1::int, k)",
        {rt::Value(table), rt::Value(slotList(first, count))});
    std::vector<std::int64_t> taken;
    if (!r.rows.empty() && r.rows[0][0].isText()) {
      const std::string& list = r.rows[0][0].asText();
      const char* p = list.c_str();
      while (*p) {
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        if (end != p) {
          taken.push_back(v);
          p = end;
        } else {
          ++p;
        }
      }
    }
    if (static_cast<std::int64_t>(taken.size()) == count) return true;
    if (!taken.empty()) engineUnlockMany(table, taken);
    return false;
  }

  void engineUnlockRun(std::uint32_t table, std::int64_t first, std::int64_t count) override {
    run("SELECT count(pg_advisory_unlock($1::int, k)) FROM unnest($2::int[]) AS k",
        {rt::Value(table), rt::Value(slotList(first, count))});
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

  // The slots [first, first + count) as an array of the server's int.
  static std::string slotList(std::int64_t first, std::int64_t count) {
    std::string list = "{";
    for (std::int64_t i = 0; i < count; ++i) {
      if (i) list += ',';
      list += std::to_string(asInt(first + i));
    }
    list += '}';
    return list;
  }

  void plain(const char* sql) {
    if (m_piped) settleQueued();
    collect(PQexec(m_conn, sql));
  }

  // The texts of the first `count` parameters (null for nothing) into
  // `texts`, pointed at by `ptrs`; both keep their room for the next call.
  void bind(const std::vector<rt::Value>& params, int count, std::vector<std::string>& texts,
            std::vector<const char*>& ptrs) const {
    const auto n = static_cast<std::size_t>(count);
    if (texts.size() < n) texts.resize(n);
    ptrs.assign(n, nullptr);
    for (std::size_t at = 0; at < n; ++at) {
      const rt::Value& v = params[at];
      switch (v.type()) {
        case rt::Value::Type::Nothing:
          continue;
        case rt::Value::Type::Logical:
          texts[at] = v.asLogical() ? "true" : "false";
          break;
        case rt::Value::Type::Number:
          sqlNumberText(v.asNumber(), texts[at]);
          break;
        case rt::Value::Type::Text:
          texts[at] = v.asText();
          break;
        default:
          fail("Parametr " + std::to_string(at + 1) +
               " polecenia SQL ma typ, którego nie można przekazać (" +
               rt::Value::typeName(v.type()) + ")");
      }
      ptrs[at] = texts[at].c_str();
    }
  }

  // Takes in the answers that have come so far, without waiting.
  void takeReady() {
    if (PQconsumeInput(m_conn) != 1) connectionError();
    while (!m_inFlight.empty() && PQisBusy(m_conn) == 0) {
      PGresult* res = PQgetResult(m_conn);
      if (!res) {
        m_inFlight.pop_front();
        continue;
      }
      note(res);
    }
  }

  // One answer to the write at the front: the first refusal is kept (those
  // after it were not run and say so).
  void note(PGresult* res) {
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED &&
        !m_failure) {
      std::string reason = trimmed(PQresultErrorMessage(res));
      m_failure = QueueFailure{m_inFlight.empty() ? QueuedWrite{} : m_inFlight.front(),
                               reason.empty() ? std::string("nieznany błąd") : reason};
    }
    PQclear(res);
  }

  // Rows streamed to COPY ... FROM STDIN in the text format: a line per row,
  // tabs between the columns, \N for nothing, backslash escapes in texts.
  class CopyLoader : public Loader {
   public:
    CopyLoader(PostgresConnection& c, const std::string& table,
               const std::vector<std::string>& columns)
        : m_c(c), m_guard(c), m_columns(columns.size()) {
      if (m_c.m_piped) m_c.settleQueued();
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
    // The statements prepared on the lost session are gone with it, and so
    // are the writes waiting for their answers.
    m_statements.clear();
    m_piped = false;
    m_inFlight.clear();
    m_failure.reset();
    locksLost();
    PQreset(m_conn);
    if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(m_conn);
    fail("Utracono połączenie z serwerem bazy danych: " + e);
  }

  PGconn* m_conn = nullptr;
  std::unordered_map<std::string, Prepared> m_statements;
  unsigned m_serial = 0;
  // Writes sent in the pipeline and not answered yet, oldest first.
  static constexpr unsigned kLookEvery = 256;
  bool m_piped = false;
  std::deque<QueuedWrite> m_inFlight;
  std::optional<QueueFailure> m_failure;
  unsigned m_sinceLook = 0;
  std::vector<std::string> m_queueTexts;
  std::vector<const char*> m_queuePtrs;
};

}  // namespace

namespace detail {
std::shared_ptr<SqlConnection> openPostgres(const SqlSettings& settings) {
  return std::make_shared<PostgresConnection>(settings);
}
}  // namespace detail

}  // namespace tables
