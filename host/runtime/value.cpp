/*
 * Checks, compares, calls and prints the tagged contents of a Value. The typed reads test the tag
 * first and raise a RuntimeError through typeError on a mismatch, so the std::get that follows
 * cannot meet another alternative. The tag is the variant's index, which means that the order of
 * the Type enum and that of the variant's alternatives have to stay the same.
 */
#include "host/runtime/value.h"

#include <charconv>
#include <cmath>

#include "host/runtime/error.h"

namespace rt {

void raise(const std::string& message) {
  throw RuntimeError(message);
}

const char* Value::typeName(Type t) {
  switch (t) {
    case Type::Nothing:
      return "nic";
    case Type::Logical:
      return "wartość logiczna";
    case Type::Number:
      return "liczba";
    case Type::Text:
      return "tekst";
    case Type::Array:
      return "tablica";
    case Type::Object:
      return "obiekt";
    case Type::Callback:
      return "blok kodu";
  }
  return "?";
}

void Value::typeError(const char* wanted) const {
  raise(std::string("Niezgodność typów: oczekiwano: ") + wanted + ", jest: " + typeName(type()));
}

bool Value::asLogical() const {
  if (!isLogical()) typeError("wartość logiczna");
  return std::get<bool>(m_v);
}

const std::string& Value::asText() const {
  if (!isText()) typeError("tekst");
  return std::get<std::string>(m_v);
}

const ArrayPtr& Value::asArray() const {
  if (!isArray()) typeError("tablica");
  return std::get<ArrayPtr>(m_v);
}

const ObjectPtr& Value::asObject() const {
  if (!isObject()) typeError("obiekt");
  return std::get<ObjectPtr>(m_v);
}

// The constructor turns an empty std::function into Nothing, so a value of type Callback starts
// out with a function to call.
const Callback& Value::asCallback() const {
  if (!isCallback()) typeError("blok kodu");
  return *std::get<std::shared_ptr<Callback>>(m_v);
}

Value Value::call(Args& args) const {
  return asCallback()(args);
}

Value Value::call() const {
  // The callee still gets a vector it may change; the changes are dropped on return.
  Args none;
  return call(none);
}

// Types must match first, so the number 1 and .T. differ. A NaN is unequal even to itself.
bool operator==(const Value& a, const Value& b) {
  if (a.m_v.index() != b.m_v.index()) return false;
  switch (a.type()) {
    case Value::Type::Nothing:
      return true;
    case Value::Type::Logical:
      return std::get<bool>(a.m_v) == std::get<bool>(b.m_v);
    case Value::Type::Number:
      return std::get<double>(a.m_v) == std::get<double>(b.m_v);
    case Value::Type::Text:
      return std::get<std::string>(a.m_v) == std::get<std::string>(b.m_v);
    case Value::Type::Array:
      return std::get<ArrayPtr>(a.m_v) == std::get<ArrayPtr>(b.m_v);
    case Value::Type::Object:
      return std::get<ObjectPtr>(a.m_v) == std::get<ObjectPtr>(b.m_v);
    case Value::Type::Callback:
      return std::get<std::shared_ptr<Callback>>(a.m_v) ==
             std::get<std::shared_ptr<Callback>>(b.m_v);
  }
  return false;
}

std::string Value::toDisplay() const {
  switch (type()) {
    case Type::Nothing:
      return "NIL";
    case Type::Logical:
      return asLogical() ? ".T." : ".F.";
    case Type::Number: {
      const double d = asNumber();
      // Whole numbers go through long long because the shortest form of 100000 would be "1e+05".
      // The size test comes before the cast, which is undefined for a value that does not fit.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<long long>(d));
      }
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case Type::Text:
      return asText();
    case Type::Array: {
      std::string s = "{";
      const auto& a = *asArray();
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) s += ", ";
        s += a[i].toDisplay();
      }
      return s + "}";
    }
    case Type::Object:
      return "{obiekt}";
    case Type::Callback:
      return "{||...}";
  }
  return "";
}

ArrayPtr makeArray(std::initializer_list<Value> items) {
  return std::make_shared<Array>(items);
}

ArrayPtr makeArray(std::size_t size) {
  // Every item starts as Nothing.
  return std::make_shared<Array>(size);
}

}  // namespace rt
