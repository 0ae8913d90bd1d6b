// Objects, classes and their descriptors.
//
// Every class of the host platform and of the options library is a typed C++
// class derived from rt::Object. Its ClassObject is the descriptor that gives
// the by-name face: members and messages in declaration order, each with its
// visibility. get/set/send find names without regard to letter case, search
// the class and then its bases, and refuse internal members and messages to
// callers from outside (Access::Host). Code inside the library calls the typed
// C++ members directly.
//
// A class is defined once, by its class function (see defineClassOnce): the
// first call builds the descriptor under the runtime's class lock on top of
// the base class, runs initClass and publishes it; later calls return the same
// ClassObject. Class objects live for the whole run of the process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/runtime/value.h"

namespace rt {

enum class Visibility { Internal, Host };
// Who is asking: the host (outside the class) or the class's own methods.
enum class Access { Host, Self };
enum class MessageKind { Method, ReadAccessor, ReadWriteAccessor };

class ClassObject;

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();
  virtual const ClassObject& classObject() const = 0;

  // By-name face. A member that is not there, or internal when asked from
  // outside, is a run-time error naming the class and the member. get and set
  // also reach accessor messages (read, read-write). On a class object they
  // reach its class messages instead (get: no arguments, set: the value as the
  // one argument) and send sends a class message (see ClassObject::sendClass).
  Value get(std::string_view name, Access access = Access::Host) const;
  void set(std::string_view name, const Value& value, Access access = Access::Host);
  Value send(std::string_view name, Args& args, Access access = Access::Host);
  template <class... A>
  Value call(std::string_view name, A&&... a) {
    Args args{Value(std::forward<A>(a))...};
    return send(name, args);
  }
  bool hasMember(std::string_view name) const;
  bool respondsTo(std::string_view name) const;
  // True when the object's class is the named class or derives from it.
  bool isKindOf(std::string_view className) const;
  const std::string& className() const;

  ObjectPtr self() { return shared_from_this(); }
};

struct MemberInfo {
  std::string name;
  Visibility visibility;
  std::function<Value(const Object&)> get;
  std::function<void(Object&, const Value&)> set;
};

struct MessageInfo {
  std::string name;
  MessageKind kind;
  Visibility visibility;
  std::function<Value(Object&, Args&)> invoke;
};

struct ClassMessageInfo {
  std::string name;
  Visibility visibility;
  std::function<Value(ClassObject&, Args&)> invoke;
};

class ClassObject final : public Object {
 public:
  ClassObject(std::string name, const ClassObject* base);

  const ClassObject& classObject() const override { return *this; }
  const std::string& name() const { return m_name; }
  const ClassObject* base() const { return m_base; }
  // This class's own declarations, in declaration order.
  const std::vector<MemberInfo>& members() const { return m_members; }
  const std::vector<MessageInfo>& messages() const { return m_messages; }
  const std::vector<ClassMessageInfo>& classMessages() const { return m_classMessages; }
  // Members of the whole chain, base class first.
  std::vector<const MemberInfo*> allMembers() const;

  const MemberInfo* findMember(std::string_view name) const;
  const MessageInfo* findMessage(std::string_view name) const;
  const ClassMessageInfo* findClassMessage(std::string_view name) const;
  // The class message that get and set reach on the class object; a missing
  // or refused one is a run-time error.
  const ClassMessageInfo& classMessageFor(std::string_view name, Access access) const;
  bool derivesFrom(std::string_view className) const;

  // `new`: makes an object of the class and sends it init with `args` (the
  // arguments of `new`, none by default).
  ObjectPtr newObject() const;
  ObjectPtr newObject(Args& args) const;
  // Sends a class message (new, initClass, count, scope ...), searching bases.
  Value sendClass(std::string_view name, Args& args);
  Value sendClass(std::string_view name) {
    Args none;
    return sendClass(name, none);
  }

 private:
  template <class T>
  friend class ClassBuilder;
  std::string m_name;
  const ClassObject* m_base;
  std::vector<MemberInfo> m_members;
  std::vector<MessageInfo> m_messages;
  std::vector<ClassMessageInfo> m_classMessages;
  std::function<ObjectPtr()> m_factory;
};

// The runtime's class-registration lock, held while a class is being defined.
// It is recursive: defining a class first defines its base.
class ClassLock {
 public:
  ClassLock();
  ~ClassLock();
  ClassLock(const ClassLock&) = delete;
  ClassLock& operator=(const ClassLock&) = delete;
};

// One per class function: where the defined class is published.
struct ClassSlot {
  std::atomic<ClassObject*> cls{nullptr};
  // The class while its initClass runs; seen only under the class lock, so a
  // class function called again from inside initClass gets the same class.
  ClassObject* pending = nullptr;
};

// Runs `define` once per slot under the class lock, registers the class by
// name, sends it initClass and returns it; later calls return the same class.
ClassObject* defineClassOnce(ClassSlot& slot,
                             const std::function<std::shared_ptr<ClassObject>()>& define);

// A class defined in this process, by name; nullptr when there is none.
ClassObject* findClass(std::string_view name);

// ---- conversions between typed members and Value ----

// A number as an int: fractions cut towards zero, NaN as 0, anything beyond
// the range of int held at its edge (a cast would be undefined there).
int toInt(double d);

template <class T>
struct ValueConv;

template <>
struct ValueConv<Value> {
  static Value from(const Value& v) { return v; }
  static Value to(const Value& v) { return v; }
};
template <>
struct ValueConv<bool> {
  static bool from(const Value& v) { return v.asLogical(); }
  static Value to(bool b) { return b; }
};
template <>
struct ValueConv<double> {
  static double from(const Value& v) { return v.asNumber(); }
  static Value to(double d) { return d; }
};
template <>
struct ValueConv<int> {
  // Fractions are cut; NaN gives 0 and a number beyond int is held at its edge.
  static int from(const Value& v) { return toInt(v.asNumber()); }
  static Value to(int d) { return d; }
};
template <>
struct ValueConv<std::string> {
  static std::string from(const Value& v) { return v.asText(); }
  static Value to(const std::string& s) { return s; }
};
template <>
struct ValueConv<ArrayPtr> {
  static ArrayPtr from(const Value& v) { return v.isNothing() ? nullptr : v.asArray(); }
  static Value to(const ArrayPtr& a) { return a ? Value(a) : Value(); }
};
template <class U>
struct ValueConv<std::optional<U>> {
  static std::optional<U> from(const Value& v) {
    if (v.isNothing()) return std::nullopt;
    return ValueConv<U>::from(v);
  }
  static Value to(const std::optional<U>& o) { return o ? ValueConv<U>::to(*o) : Value(); }
};
template <class U>
struct ValueConv<std::shared_ptr<U>> {
  static std::shared_ptr<U> from(const Value& v) {
    if (v.isNothing()) return nullptr;
    return v.as<U>();
  }
  static Value to(const std::shared_ptr<U>& p) { return p ? Value(ObjectPtr(p)) : Value(); }
};

namespace detail {

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class P>
Bare<P> argAt(Args& args, std::size_t i) {
  static const Value kNothing;
  return ValueConv<Bare<P>>::from(i < args.size() ? args[i] : kNothing);
}

// A non-const reference parameter is written back to the caller's argument.
template <class P>
void writeBack(Args& args, std::size_t i, const Bare<P>& v) {
  if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
    if (i >= args.size()) args.resize(i + 1);
    args[i] = ValueConv<Bare<P>>::to(v);
  }
}

template <class R, class T, class... P, std::size_t... I>
Value invoke(T& obj, R (T::*fn)(P...), Args& args, std::index_sequence<I...>) {
  std::tuple<Bare<P>...> params{argAt<P>(args, I)...};
  if constexpr (std::is_void_v<R>) {
    (obj.*fn)(std::get<I>(params)...);
    (writeBack<P>(args, I, std::get<I>(params)), ...);
    return Value();
  } else {
    Value result = ValueConv<Bare<R>>::to((obj.*fn)(std::get<I>(params)...));
    (writeBack<P>(args, I, std::get<I>(params)), ...);
    return result;
  }
}

}  // namespace detail

// Builds the descriptor of class T (a C++ class derived from Object).
template <class T>
class ClassBuilder {
 public:
  ClassBuilder(std::string name, const ClassObject* base)
      : m_cls(std::make_shared<ClassObject>(std::move(name), base)) {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      m_cls->m_factory = [] { return std::make_shared<T>(); };
    }
  }

  // A typed data member.
  template <class M, class C>
  ClassBuilder& member(std::string name, M C::*ptr, Visibility vis = Visibility::Host) {
    static_assert(std::is_base_of_v<C, T>);
    m_cls->m_members.push_back(MemberInfo{
        std::move(name), vis,
        [ptr](const Object& o) { return ValueConv<M>::to(dynamic_cast<const T&>(o).*ptr); },
        [ptr](Object& o, const Value& v) { dynamic_cast<T&>(o).*ptr = ValueConv<M>::from(v); }});
    return *this;
  }

  // A member with its own get and set.
  ClassBuilder& member(std::string name, std::function<Value(const T&)> get,
                       std::function<void(T&, const Value&)> set,
                       Visibility vis = Visibility::Host) {
    m_cls->m_members.push_back(MemberInfo{
        std::move(name), vis, [get](const Object& o) { return get(dynamic_cast<const T&>(o)); },
        [set](Object& o, const Value& v) { set(dynamic_cast<T&>(o), v); }});
    return *this;
  }

  // A typed method; its parameters are converted from the arguments, and
  // non-const reference parameters are written back.
  template <class R, class C, class... P>
  ClassBuilder& method(std::string name, R (C::*fn)(P...), Visibility vis = Visibility::Host,
                       MessageKind kind = MessageKind::Method) {
    static_assert(std::is_base_of_v<C, T>);
    m_cls->m_messages.push_back(
        MessageInfo{std::move(name), kind, vis, [fn](Object& o, Args& args) {
                      return detail::invoke(static_cast<C&>(dynamic_cast<T&>(o)), fn, args,
                                            std::index_sequence_for<P...>{});
                    }});
    return *this;
  }

  // A method over the raw arguments.
  ClassBuilder& method(std::string name, std::function<Value(T&, Args&)> fn,
                       Visibility vis = Visibility::Host, MessageKind kind = MessageKind::Method) {
    m_cls->m_messages.push_back(
        MessageInfo{std::move(name), kind, vis,
                    [fn](Object& o, Args& args) { return fn(dynamic_cast<T&>(o), args); }});
    return *this;
  }

  ClassBuilder& classMethod(std::string name, std::function<Value(ClassObject&, Args&)> fn,
                            Visibility vis = Visibility::Host) {
    m_cls->m_classMessages.push_back(ClassMessageInfo{std::move(name), vis, std::move(fn)});
    return *this;
  }

  std::shared_ptr<ClassObject> finish() { return m_cls; }

 private:
  std::shared_ptr<ClassObject> m_cls;
};

}  // namespace rt

// Inside a class derived from rt::Object: ties the C++ class to the class
// object returned by its class function.
#define RT_CLASS(classFunction)                           \
  const ::rt::ClassObject& classObject() const override { \
    return *classFunction();                              \
  }
