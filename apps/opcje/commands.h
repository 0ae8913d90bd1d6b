// Commands of the `opcje` command-line tool. Each takes the arguments after
// its name and returns the process exit code: 0 success, 1 failure of the
// operation (message on stderr), 2 wrong usage.
#pragma once

#include <string>
#include <vector>

namespace cli {

using CommandArgs = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const CommandArgs& args);
};

// Every command of the tool, in the order --help lists them.
const std::vector<Command>& commands();

}  // namespace cli
