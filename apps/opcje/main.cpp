// opcje: administrators' command line over a company folder.
#include <cstring>
#include <exception>
#include <iostream>

#include "apps/opcje/commands.h"
#include "host/core/change_journal.h"
#include "host/runtime/error.h"

namespace {

void printHelp(std::ostream& out) {
  out << "Użycie: opcje POLECENIE [ARGUMENTY]\n\nPolecenia:\n";
  for (const auto& c : cli::commands()) {
    out << "  " << c.usage << "\n      " << c.summary << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  core::setJournalProgram(core::JournalProgram::CommandLine);
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    printHelp(std::cout);
    return argc < 2 ? 2 : 0;
  }
  cli::CommandArgs args(argv + 2, argv + argc);
  for (const auto& c : cli::commands()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    try {
      return c.run(args);
    } catch (const rt::RuntimeError& e) {
      std::cerr << "opcje: " << e.what() << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "opcje: błąd: " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "opcje: nieznane polecenie: " << argv[1] << "\n";
  printHelp(std::cerr);
  return 2;
}
