// Reading the arguments of host functions and by-name messages, for every
// layer that defines them. Callers may pass fewer arguments than a message
// takes, and may pass nothing where a value is optional; these helpers give
// every component the same reading of a missing argument and of a value of an
// unexpected type.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "host/runtime/value.h"

namespace rt {

// The argument at position i, or nothing when the caller passed fewer.
const Value& arg(const Args& args, std::size_t i);

// A value as the text it shows: nothing is "", a text is itself, anything
// else is its display form (numbers in shortest exact form, .T./.F.).
std::string textOf(const Value& v);

// The number the value holds, or `fallback` for any value that is not a number.
double numberOr(const Value& v, double fallback = 0);

// A value that may be nothing, read as text or as a number: `ifNothing` for
// nothing, else the value itself; a value of another type is a run-time error.
std::string optionalText(const Value& v, std::string_view ifNothing = {});
double optionalNumber(const Value& v, double ifNothing = 0);

// The same for the argument at position i, a missing one reading as nothing.
std::string textArg(const Args& args, std::size_t i);
double numberArg(const Args& args, std::size_t i);

// The object as a C++ type, or nullptr for nothing; any other value, or an
// object of another class, is a run-time error.
template <class T>
std::shared_ptr<T> objectOf(const Value& v) {
  if (v.isNothing()) return nullptr;
  return v.as<T>();
}

}  // namespace rt
