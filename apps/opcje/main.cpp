// opcje: administrators' command line over a company folder.
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

#include "apps/opcje/commands.h"
#include "host/core/change_journal.h"
#include "host/core/ini_file.h"
#include "host/runtime/error.h"
#include "host/runtime/system_error.h"

namespace {

// The caller picks the stream: standard output when help was asked for, standard error when the
// command word is missing, so that a script reading the output does not take the help for a
// result.
void printHelp(std::ostream& out) {
  out << "Użycie: opcje POLECENIE [ARGUMENTY] [OPCJE]\n"
         "       opcje POLECENIE --help\n"
         "       opcje --version\n\n"
         "Narzędzie administratora: opcje firmy z jej folderu (Ustawienia.ini i foldery lat)\n"
         "czytane i zapisywane tak jak w programie.\n\nPolecenia:\n";
  for (const auto& c : cli::commands()) {
    // usageLine must begin with exactly this prefix, which is cut off by its length in bytes: 14
    // characters, but 15 bytes in UTF-8 because of the "ż". A change of wording there has to be
    // repeated here.
    out << "  " << cli::usageLine(c.shape).substr(std::strlen("Użycie: opcje ")) << "\n      "
        << c.shape.summary << "\n";
  }
  out << "\n" << cli::exitCodesHelp();
}

// A file error of the standard library, in Polish and naming the file.
std::string describe(const std::filesystem::filesystem_error& e) {
  std::string s = "błąd pliku";
  // Either path may be empty, depending on the operation that failed; with both set the text reads
  // "błąd pliku A (B): reason".
  if (!e.path1().empty()) s += " " + e.path1().string();
  if (!e.path2().empty()) s += " (" + e.path2().string() + ")";
  return s + ": " + rt::systemErrorText(e.code());
}

}  // namespace

int main(int argc, char** argv) {
  core::setJournalProgram(core::JournalProgram::CommandLine);
  if (argc < 2) {
    printHelp(std::cerr);
    return cli::kUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    printHelp(std::cout);
    return cli::kOk;
  }
  if (first == "--version") {
    std::cout << "opcje " << OPCJE_VERSION << "\n";
    return cli::kOk;
  }
  for (const auto& c : cli::commands()) {
    if (first != c.shape.name) continue;
    std::string error;
    // argc is at least 2 here, so the range is valid, and empty when nothing follows the command
    // word.
    const auto parsed = cli::parseArgs(c.shape, {argv + 2, argv + argc}, error);
    if (!parsed) {
      std::cerr << "opcje: " << error << "\n" << cli::usageLine(c.shape) << "\n";
      return cli::kUsage;
    }
    if (parsed->help) {
      std::cout << cli::commandHelp(c.shape) << "\n" << cli::exitCodesHelp();
      return cli::kOk;
    }
    // Handlers are tried from the top, so std::exception must stay last: placed higher it would
    // also catch Failure and turn its code into 1. A port of 70000 given to do-sql, for example,
    // throws Failure with kUsage and exits with 2.
    try {
      return c.run(*parsed);
    } catch (const cli::Failure& e) {
      std::cerr << "opcje: " << e.what() << "\n";
      return e.code();
    } catch (const core::SettingsBusy& e) {
      std::cerr << "opcje: " << e.what() << "\n";
      return cli::kBusy;
    } catch (const rt::RuntimeError& e) {
      std::cerr << "opcje: " << e.what() << "\n";
      return cli::kFailed;
    } catch (const std::filesystem::filesystem_error& e) {
      std::cerr << "opcje: " << describe(e) << "\n";
      return cli::kIo;
    } catch (const std::exception& e) {
      std::cerr << "opcje: błąd: " << e.what() << "\n";
      return cli::kFailed;
    }
  }
  // Reached only when no name matched, as every path after a match returns.
  std::cerr << "opcje: nieznane polecenie: " << first << " (opcje --help wypisuje polecenia)\n";
  return cli::kUsage;
}
