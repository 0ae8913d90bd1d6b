// The command line of `opcje`: each command declares its arguments and
// options once, and one parser reads them, so every command knows --help,
// refuses what it does not take and ends its options at "--".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct OptionShape {
  std::vector<std::string> names;  // "--zastąp", "--zastap": the first is shown
  const char* value = nullptr;     // the value's name ("SEKUNDY"); nullptr: a switch
  const char* help = "";
};

struct CommandShape {
  const char* name;
  std::vector<const char*> arguments;  // names of the positional arguments, in order
  std::size_t optionalArguments = 0;   // how many of the last ones may be left out
  std::vector<OptionShape> options;
  const char* summary;      // one line for the tool's --help
  const char* description;  // the command's --help, after the usage line
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // by the option's first name
  bool help = false;
  bool has(const std::string& option) const { return options.count(option) != 0; }
  std::optional<std::string> value(const std::string& option) const;
};

// Reads `args` (what follows the command's name) against `shape`. "--help"
// and "-h" ask for help wherever they stand before "--"; "--name=value" and
// "--name value" give a value; "-" alone and anything after "--" are
// arguments. A wrong command line returns nothing and the reason in `error`.
std::optional<ParsedArgs> parseArgs(const CommandShape& shape, const std::vector<std::string>& args,
                                    std::string& error);

// "Użycie: opcje NAME ARG... [OPCJE]" and the option list.
std::string usageLine(const CommandShape& shape);
std::string commandHelp(const CommandShape& shape);

}  // namespace cli
