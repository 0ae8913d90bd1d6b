// The host context: everything the host program keeps per process and the
// library reaches as the host's globals. Host public variables by name, host
// functions looked up by name at run time (classes of libraries we do not link:
// "ZasadyPlacyZestaw", "EdycjaRegulyKsiegowan" ...), services of the higher
// host layers (work areas, dialogs, focus, application object) and the error
// handling. There is one current host; a test replaces it with a fresh one.
//
// Only the GUI thread uses the host; nothing here is locked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/runtime/value.h"

namespace rt {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Every host call starts here, so the pointer is read in line.
  static Host& current() {
    Host* h = s_current;
    return h ? *h : first();
  }
  // Makes `fresh` the current host and returns the previous one.
  static std::unique_ptr<Host> replace(std::unique_ptr<Host> fresh);

  // Public variables: names without regard to letter case; an absent variable
  // reads as nothing.
  bool exists(std::string_view name) const;
  Value get(std::string_view name) const;
  void set(std::string_view name, Value value);
  void release(std::string_view name);

  // Host functions by name. Calling one that is not defined is a run-time error.
  void defineFunction(std::string name, Callback fn);
  void removeFunction(std::string_view name);
  bool hasFunction(std::string_view name) const;
  Value callFunction(std::string_view name, Args& args);
  Value callFunction(std::string_view name) {
    Args none;
    return callFunction(name, none);
  }

  // A service of a higher host layer, made on first use and destroyed with the
  // host (in reverse order of creation). T is constructible from Host& or by default.
  template <class T>
  T& service() {
    // The service asked for last is at the front: a run of calls into one
    // service finds it at once.
    for (std::size_t i = 0; i < m_services.size(); ++i) {
      if (m_services[i].type != &typeid(T)) continue;
      if (i > 0) std::swap(m_services[i], m_services[0]);
      return *static_cast<T*>(m_services[0].ptr);
    }
    if (void* found = findService(typeid(T))) return *static_cast<T*>(found);
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Host&>) {
      made = std::make_shared<T>(*this);
    } else {
      made = std::make_shared<T>();
    }
    T& ref = *made;
    putService(typeid(T), made);
    return ref;
  }
  // Puts a prepared service in place (tests install scripted dialogs this way).
  template <class T>
  void setService(std::shared_ptr<T> svc) {
    putService(typeid(T), std::move(svc));
  }

  // Error handling: what a run-time error that reaches the host does. The
  // default rethrows it to the caller.
  using ErrorBlock = std::function<void(const RuntimeError&)>;
  ErrorBlock errorBlock() const { return m_errorBlock; }
  ErrorBlock setErrorBlock(ErrorBlock block);
  int protectedDepth() const { return m_protectedDepth; }

 private:
  friend bool protect(const std::function<void()>& block);
  static Host* s_current;  // the host current() gives (made on first use)
  static Host& first();
  NameMap<Value> m_vars;
  NameMap<Callback> m_functions;
  // Work-area and dialog calls look services up on every call, and a host has
  // a dozen at most: a short list searched by the address of the type's
  // descriptor is quicker than hashing its name. Libraries that see the type
  // through another descriptor fall back to comparing the types.
  struct ServiceSlot {
    const std::type_info* type;
    void* ptr;
  };
  void* findService(const std::type_info& type) const;
  void putService(const std::type_info& type, std::shared_ptr<void> svc);
  std::vector<ServiceSlot> m_services;
  std::vector<std::shared_ptr<void>> m_serviceOrder;
  ErrorBlock m_errorBlock;
  int m_protectedDepth = 0;
};

inline Host& host() {
  return Host::current();
}

// A protected block: runs `block`; a run-time error inside it ends the block
// silently. The previous error handling is back in place afterwards, whether
// the block ended normally, by a run-time error or by another exception
// (which passes through). Returns true when the block ran to its end.
bool protect(const std::function<void()>& block);

}  // namespace rt
