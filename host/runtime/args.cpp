/*
 * Reads values and arguments with one shared treatment of missing ones: a position past the end
 * becomes a nothing value, which the readers then turn into their default.
 */
#include "host/runtime/args.h"

namespace rt {

const Value& arg(const Args& args, std::size_t i) {
  // Static, so the returned reference stays valid after the call.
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

std::string optionalText(const Value& v, std::string_view ifNothing) {
  return v.isNothing() ? std::string(ifNothing) : v.asText();
}

double optionalNumber(const Value& v, double ifNothing) {
  return v.isNothing() ? ifNothing : v.asNumber();
}

std::string textArg(const Args& args, std::size_t i) {
  return optionalText(arg(args, i));
}

double numberArg(const Args& args, std::size_t i) {
  return optionalNumber(arg(args, i));
}

}  // namespace rt
