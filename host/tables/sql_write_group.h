// The write group of an SQL connection (sql_connection.h): the rows one work
// area writes, gathered into one transaction, and the rows whose locks are
// held until that transaction is committed.
#pragma once

#include <chrono>

#include "host/tables/sql_row_locks.h"

namespace tables::detail {

struct SqlWriteGroup {
  SqlLockOwner owner = nullptr;
  std::chrono::steady_clock::time_point started;
  unsigned ends = 0;        // endWrite calls, for reading the clock now and then
  SqlRowMap<bool> written;  // true: unlocked, release at commit
};

}  // namespace tables::detail
