// Lets GoogleTest show table values readably in failure messages.
#pragma once

#include <ostream>

#include "host/runtime/value.h"

namespace rt {
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << Value::typeName(v.type()) << " "
      << (v.isText() ? "\"" + v.asText() + "\"" : v.toDisplay());
}
}  // namespace rt
