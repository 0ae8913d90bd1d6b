// The command line of the reference host:
//
//   opcje-host FOLDER_FIRMY [--rok ROK] [--diagnostics] [--biuro-rachunkowe]
//   opcje-host --sample FOLDER [--screenshot FOLDER_PNG] [--rok ROK] [--diagnostics]
//              [--biuro-rachunkowe]
//   opcje-host --help | --version
//
// "--" ends the options: what follows is the company folder.
#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace gui {

struct HostArguments {
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> sample;
  std::optional<std::filesystem::path> screenshots;
  std::optional<int> year;
  bool diagnostics = false;
  bool accountingOffice = false;
  bool help = false;
  bool version = false;
};

// The usage text, in Polish.
const char* hostUsage();

// Parses the arguments after the program name. A wrong command line gives
// nothing and the reason in `error` (Polish): an unknown option, an option
// without its value, a year that is not one, no folder, two folders, or a
// folder together with --sample.
std::optional<HostArguments> parseHostArguments(const QStringList& args, std::string& error);

// The arguments for starting the program again after a restart request:
// the same ones, except that a sample company made by this run is opened as
// the company folder instead of being made again.
QStringList restartArguments(const QStringList& args);

}  // namespace gui
