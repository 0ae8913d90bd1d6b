// Value: what crosses the by-name face of objects, public variables and table
// fields. A value is nothing, a logical, a number, a text (UTF-8), an array, an
// object or a callback. Nothing is its own state: it is not 0, false or "".
// Arrays and objects are shared by reference, like the host's own.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace rt {

class Object;
class Value;
using ObjectPtr = std::shared_ptr<Object>;
using Array = std::vector<Value>;
using ArrayPtr = std::shared_ptr<Array>;
// Arguments are passed by reference: a callee may change them and the caller
// sees the change (the running line of a page layout works that way).
using Args = std::vector<Value>;
using Callback = std::function<Value(Args&)>;

class Value {
 public:
  enum class Type { Nothing, Logical, Number, Text, Array, Object, Callback };

  Value() = default;
  Value(bool b) : m_v(b) {}
  template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
  Value(N n) : m_v(static_cast<double>(n)) {}
  Value(const char* s) : m_v(std::string(s)) {}
  Value(std::string s) : m_v(std::move(s)) {}
  Value(std::string_view s) : m_v(std::string(s)) {}
  Value(ArrayPtr a) : m_v(std::move(a)) {}
  template <class T, std::enable_if_t<std::is_base_of_v<Object, T>, int> = 0>
  Value(std::shared_ptr<T> o) {
    if (o) m_v = ObjectPtr(std::move(o));
  }
  Value(Callback f) {
    if (f) m_v = std::make_shared<Callback>(std::move(f));
  }

  Type type() const { return static_cast<Type>(m_v.index()); }
  bool isNothing() const { return type() == Type::Nothing; }
  bool isLogical() const { return type() == Type::Logical; }
  bool isNumber() const { return type() == Type::Number; }
  bool isText() const { return type() == Type::Text; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }
  bool isCallback() const { return type() == Type::Callback; }

  // Typed reads; a value of another type is a run-time error naming both types.
  bool asLogical() const;
  // In line: read once or twice per field in bulk passes over tables.
  double asNumber() const {
    if (const double* n = std::get_if<double>(&m_v)) return *n;
    typeError("liczba");
  }
  const std::string& asText() const;
  const ArrayPtr& asArray() const;
  const ObjectPtr& asObject() const;
  const Callback& asCallback() const;

  // The object as a C++ type, or a run-time error when it is something else.
  template <class T>
  std::shared_ptr<T> as() const {
    auto p = std::dynamic_pointer_cast<T>(asObject());
    if (!p) typeError("obiekt innej klasy");
    return p;
  }

  // Evaluates a callback with the given arguments.
  Value call(Args& args) const;
  Value call() const;

  // Same type and same content; arrays, objects and callbacks compare by identity.
  friend bool operator==(const Value& a, const Value& b);

  // For messages and the command line: numbers in shortest exact form, logicals
  // as .T./.F., nothing as NIL.
  std::string toDisplay() const;
  static const char* typeName(Type t);

 private:
  [[noreturn]] void typeError(const char* wanted) const;
  std::variant<std::monostate, bool, double, std::string, ArrayPtr, ObjectPtr,
               std::shared_ptr<Callback>>
      m_v;
};

ArrayPtr makeArray(std::initializer_list<Value> items = {});
ArrayPtr makeArray(std::size_t size);

}  // namespace rt
