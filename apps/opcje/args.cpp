/*
 * Turns a command's declared shape into both a parser and its help text, so the two cannot
 * disagree about names or values. Arguments are walked once, left to right, each becoming a
 * positional, a request for help or an option looked up in the shape. Counting positionals waits
 * until the walk ends, because options may stand between them. Failures come back as an empty
 * result with a Polish message in the caller's string; nothing is printed here.
 */
#include "apps/opcje/args.h"

namespace cli {

namespace {

const OptionShape* findOption(const CommandShape& shape, const std::string& name) {
  for (const OptionShape& o : shape.options) {
    for (const std::string& n : o.names) {
      if (n == name) return &o;
    }
  }
  return nullptr;
}

// "-5" is a negative number given as a value, not an option.
bool looksLikeOption(const std::string& a) {
  return a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.';
}

}  // namespace

std::optional<std::string> ParsedArgs::value(const std::string& option) const {
  auto it = options.find(option);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::optional<ParsedArgs> parseArgs(const CommandShape& shape, const std::vector<std::string>& args,
                                    std::string& error) {
  ParsedArgs out;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || !looksLikeOption(a)) {
      out.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const OptionShape* o = findOption(shape, name);
    if (!o) {
      error = "nieznana opcja " + name + " polecenia " + shape.name;
      return std::nullopt;
    }
    std::string value;
    if (o->value) {
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, so a value may itself begin with a
        // dash; ++i keeps the loop from reading it again.
        value = args[++i];
      } else {
        error = "opcja " + name + " wymaga wartości " + o->value;
        return std::nullopt;
      }
    } else if (eq != std::string::npos) {
      error = "opcja " + name + " nie przyjmuje wartości";
      return std::nullopt;
    }
    // Stored under the first name whichever alias was typed, so commands ask for one spelling. A
    // repeated option keeps its last value; a switch stores empty text.
    out.options[o->names.front()] = value;
  }
  // Help skips the argument count, but an unknown option still fails even beside --help.
  if (out.help) return out;
  const std::size_t most = shape.arguments.size();
  // With two declared arguments and one optional, least is 1 and most is 2.
  const std::size_t least = most - shape.optionalArguments;
  if (out.positional.size() < least) {
    error = "brak argumentu " + std::string(shape.arguments[out.positional.size()]);
    return std::nullopt;
  }
  if (out.positional.size() > most) {
    error = "za dużo argumentów (nadmiarowy: " + out.positional[most] + ")";
    return std::nullopt;
  }
  return out;
}

std::string usageLine(const CommandShape& shape) {
  std::string s = std::string("Użycie: opcje ") + shape.name;
  for (std::size_t i = 0; i < shape.arguments.size(); ++i) {
    const bool optional = i >= shape.arguments.size() - shape.optionalArguments;
    s += optional ? std::string(" [") + shape.arguments[i] + "]"
                  : std::string(" ") + shape.arguments[i];
  }
  if (!shape.options.empty()) s += " [OPCJE]";
  return s;
}

std::string commandHelp(const CommandShape& shape) {
  std::string s = usageLine(shape) + "\n\n" + shape.description + "\n\nOpcje:\n";
  auto line = [&](std::string left, const char* help) {
    left = "  " + left;
    // Column of the explanations; UTF-8 letters count as one.
    std::size_t width = 0;
    // Continuation bytes (10xxxxxx) are skipped: "  --zastąp" is 11 bytes but counts as 10, so 16
    // spaces follow.
    for (unsigned char c : left) width += (c & 0xC0) != 0x80;
    s += left + std::string(width < 26 ? 26 - width : 1, ' ') + help + "\n";
  };
  for (const OptionShape& o : shape.options) {
    std::string left;
    for (const std::string& n : o.names) left += (left.empty() ? "" : ", ") + n;
    if (o.value) left += std::string(" ") + o.value;
    line(left, o.help);
  }
  line("-h, --help", "wypisuje ten opis");
  line("--", "kończy opcje (dalej same argumenty)");
  return s;
}

}  // namespace cli
