#include "host/runtime/args.h"

namespace rt {

const Value& arg(const Args& args, std::size_t i) {
  static const Value kNothing;
  return i < args.size() ? args[i] : kNothing;
}

std::string textOf(const Value& v) {
  if (v.isNothing()) return "";
  if (v.isText()) return v.asText();
  return v.toDisplay();
}

double numberOr(const Value& v, double fallback) {
  return v.isNumber() ? v.asNumber() : fallback;
}

}  // namespace rt
