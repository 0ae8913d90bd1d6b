/*
 * Keeps the current host in a function-local static, together with its tables of variables,
 * functions and services. Variables and functions are found by case-folded name, services by C++
 * type. The service() template scans the slots by descriptor address, falls back to findService,
 * and stores a newly made service through putService. s_current mirrors the owning pointer, so
 * code that changes the owner must refresh it too.
 */
#include "host/runtime/host.h"

namespace rt {

namespace {
std::unique_ptr<Host>& currentHost() {
  static std::unique_ptr<Host> h = std::make_unique<Host>();
  return h;
}
}  // namespace

Host::Host() = default;

Host::~Host() {
  // The slots hold bare pointers, so they go first; popping from the back then destroys the newest
  // service before the older ones.
  m_services.clear();
  while (!m_serviceOrder.empty()) m_serviceOrder.pop_back();
}

void* Host::findService(const std::type_info& type) const {
  for (const ServiceSlot& s : m_services) {
    if (s.type == &type) return s.ptr;
  }
  for (const ServiceSlot& s : m_services) {
    if (*s.type == type) return s.ptr;
  }
  return nullptr;
}

void Host::putService(const std::type_info& type, std::shared_ptr<void> svc) {
  void* ptr = svc.get();
  // A replaced service stays owned here until the host is destroyed, so references that service()
  // handed out earlier remain valid. Only the slot changes to the new pointer.
  m_serviceOrder.push_back(std::move(svc));
  for (ServiceSlot& s : m_services) {
    if (s.type == &type || *s.type == type) {
      s.ptr = ptr;
      return;
    }
  }
  m_services.push_back(ServiceSlot{&type, ptr});
}

Host* Host::s_current = nullptr;

Host& Host::first() {
  s_current = currentHost().get();
  return *s_current;
}

std::unique_ptr<Host> Host::replace(std::unique_ptr<Host> fresh) {
  std::unique_ptr<Host> old = std::move(currentHost());
  currentHost() = std::move(fresh);
  // current() reads this pointer without asking the owner, so a stale value would keep sending
  // calls to the previous host.
  s_current = currentHost().get();
  return old;
}

bool Host::exists(std::string_view name) const {
  return m_vars.find(name) != m_vars.end();
}

Value Host::get(std::string_view name) const {
  auto it = m_vars.find(name);
  // A variable holding nothing reads the same as an absent one; exists() tells them apart.
  return it == m_vars.end() ? Value() : it->second;
}

void Host::set(std::string_view name, Value value) {
  auto it = m_vars.find(name);
  if (it == m_vars.end()) {
    m_vars.emplace(std::string(name), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

void Host::release(std::string_view name) {
  auto it = m_vars.find(name);
  if (it != m_vars.end()) m_vars.erase(it);
}

void Host::defineFunction(std::string name, Callback fn) {
  auto it = m_functions.find(name);
  if (it == m_functions.end()) {
    m_functions.emplace(std::move(name), std::move(fn));
  } else {
    it->second = std::move(fn);
  }
}

void Host::removeFunction(std::string_view name) {
  auto it = m_functions.find(name);
  if (it != m_functions.end()) m_functions.erase(it);
}

bool Host::hasFunction(std::string_view name) const {
  return m_functions.find(name) != m_functions.end();
}

Value Host::callFunction(std::string_view name, Args& args) {
  auto it = m_functions.find(name);
  if (it == m_functions.end()) raise("Nieznana funkcja: " + std::string(name));
  Callback fn = it->second;  // the call may redefine functions
  return fn(args);
}

Host::ErrorBlock Host::setErrorBlock(ErrorBlock block) {
  ErrorBlock old = std::move(m_errorBlock);
  m_errorBlock = std::move(block);
  return old;
}

// Restore is declared outside the try, so its destructor puts back the error block and the depth
// on each way out, after a caught RuntimeError has been handled. Nested calls each save the block
// of the level above.
bool protect(const std::function<void()>& block) {
  Host& h = host();
  struct Restore {
    Host& h;
    Host::ErrorBlock saved;
    ~Restore() {
      h.m_errorBlock = std::move(saved);
      --h.m_protectedDepth;
    }
  } restore{h, h.setErrorBlock([](const RuntimeError&) {})};
  ++h.m_protectedDepth;
  try {
    block();
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace rt
