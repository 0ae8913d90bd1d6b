// Commands of the `opcje` command-line tool. Each takes what its shape
// declares (args.h) and returns the process exit code; a failure with a
// meaning of its own is thrown as Failure with its code.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/opcje/args.h"

namespace cli {

// Exit codes, one per meaning; --help and the README list them.
enum Exit : int {
  kOk = 0,
  kFailed = 1,       // the operation failed (message on stderr)
  kUsage = 2,        // wrong command line
  kUnknownName = 3,  // no option or public variable of that name
  kBadValue = 4,     // a value the option does not take; nothing changed
  kNotCompany = 5,   // the folder is not a company folder
  kIo = 6,           // a file could not be read or written
  kBusy = 7,         // another program held the settings file past the time-out
  kNotSet = 8,       // get of a credential that is not set
};

class Failure : public std::runtime_error {
 public:
  Failure(Exit code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  Exit code() const { return m_code; }

 private:
  Exit m_code;
};

struct Command {
  CommandShape shape;
  int (*run)(const ParsedArgs& args);
};

// Every command of the tool, in the order --help lists them.
const std::vector<Command>& commands();

// The exit codes as --help and the man page list them.
const char* exitCodesHelp();

}  // namespace cli
