// The run-time error of the host platform. Every failure that the host's error
// handling must see (a missing class, a table that cannot be opened, a settings
// file that cannot be written) is thrown as RuntimeError with a clear message.
// It is caught only by protected blocks (see host.h) and by the host at the top.
#pragma once

#include <stdexcept>
#include <string>

namespace rt {

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void raise(const std::string& message);

}  // namespace rt
