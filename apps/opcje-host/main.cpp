// opcje-host: opens a company folder, loads the options and shows the options
// dialog with every page the options library registers.
//
//   opcje-host ROOT [--rok YEAR] [--diagnostics]
//   opcje-host --sample DIR [--screenshot PNGDIR]
//
// --sample makes a sample company in DIR and opens it; --screenshot renders
// every page to PNG files in PNGDIR without a display, prints their paths and
// exits. A page that asks for a restart gets one after the options are saved:
// the program starts again over the same folder.
#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gui/qt/guarded.h"
#include "gui/qt/host_session.h"
#include "gui/qt/options_dialog.h"
#include "gui/qt/qt_dialogs.h"
#include "gui/qt/screenshots.h"
#include "host/common/dialogs.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "host/services/platform.h"
#include "host/services/sample_company.h"
#include "opcje/opcje.h"

// The options class is looked up as the library offers it: a library built
// without the options object still lets the host start and say so.
#pragma weak OPCJE

namespace {

constexpr const char* kUsage =
    "Użycie: opcje-host FOLDER_FIRMY [--rok ROK] [--diagnostics]\n"
    "        opcje-host --sample FOLDER [--screenshot FOLDER_PNG] [--rok ROK] [--diagnostics]\n"
    "\n"
    "  FOLDER_FIRMY           folder firmy (Ustawienia.ini i foldery lat)\n"
    "  --rok ROK              rok księgowy (domyślnie z Ustawienia.ini, inaczej bieżący)\n"
    "  --sample FOLDER        tworzy przykładową firmę w folderze i ją otwiera\n"
    "  --screenshot FOLDER    zapisuje każdą stronę opcji jako plik PNG i kończy\n"
    "  --diagnostics          włącza tryb diagnostyczny\n";

struct Arguments {
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> sample;
  std::optional<std::filesystem::path> screenshots;
  std::optional<int> year;
  bool diagnostics = false;
  bool help = false;
};

std::optional<Arguments> parse(const QStringList& args, std::string& error) {
  Arguments a;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    auto value = [&](const char* name) -> std::optional<QString> {
      if (i + 1 >= args.size()) {
        error = std::string("Brak wartości opcji ") + name + ".";
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      a.help = true;
    } else if (arg == QLatin1String("--diagnostics")) {
      a.diagnostics = true;
    } else if (arg == QLatin1String("--sample")) {
      auto v = value("--sample");
      if (!v) return std::nullopt;
      a.sample = v->toStdString();
    } else if (arg == QLatin1String("--screenshot")) {
      auto v = value("--screenshot");
      if (!v) return std::nullopt;
      a.screenshots = v->toStdString();
    } else if (arg == QLatin1String("--rok")) {
      auto v = value("--rok");
      if (!v) return std::nullopt;
      bool ok = false;
      const int year = v->toInt(&ok);
      if (!ok || year < 1900 || year > 9999) {
        error = "Niepoprawny rok księgowy: " + v->toStdString() + ".";
        return std::nullopt;
      }
      a.year = year;
    } else if (arg.startsWith(QLatin1String("--"))) {
      error = "Nieznana opcja " + arg.toStdString() + ".";
      return std::nullopt;
    } else if (!a.root) {
      a.root = arg.toStdString();
    } else {
      error = "Podano więcej niż jeden folder firmy.";
      return std::nullopt;
    }
  }
  if (!a.help && !a.root && !a.sample) {
    error = "Nie podano folderu firmy.";
    return std::nullopt;
  }
  if (a.root && a.sample) {
    error = "Podaj folder firmy albo --sample, nie oba.";
    return std::nullopt;
  }
  return a;
}

// Without a display nobody answers: questions are answered "no" and every
// text goes to the error stream.
class ConsoleDialogs : public common::Dialogs {
 public:
  bool ask(const std::string& text) override {
    std::cerr << "Pytanie (odpowiedź: Nie): " << text << "\n";
    return false;
  }
  void fail(const std::string& text) override { std::cerr << "Niepowodzenie: " << text << "\n"; }
};

std::vector<rt::ClassObject*> pageClasses() {
  const int total = opcje_page_classes(nullptr, 0);
  std::vector<opcje_class_function> functions(static_cast<std::size_t>(std::max(total, 0)));
  opcje_page_classes(functions.data(), total);
  std::vector<rt::ClassObject*> classes;
  for (opcje_class_function f : functions) {
    gui::guarded([&] { classes.push_back(f()); });
  }
  return classes;
}

// The arguments for starting again: the same ones, a sample company made by
// this run becoming the folder to open.
QStringList restartArguments(const QStringList& args) {
  QStringList out;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--sample")) continue;
    out << args[i];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("opcje-host"));
  const QStringList args = QApplication::arguments();
  std::string error;
  const std::optional<Arguments> parsed = parse(args, error);
  if (!parsed) {
    std::cerr << error << "\n\n" << kUsage;
    return 2;
  }
  if (parsed->help) {
    std::cout << kUsage;
    return 0;
  }
  const bool headless = parsed->screenshots.has_value();

  rt::Host& host = rt::host();
  services::installPlatform(host);
  if (headless) {
    common::installDialogs(host, std::make_shared<ConsoleDialogs>());
  } else {
    common::installDialogs(host, std::make_shared<gui::QtDialogs>());
  }

  gui::CompanyFolder folder;
  folder.year = parsed->year;
  folder.diagnostics = parsed->diagnostics;
  folder.programFolder = QApplication::applicationDirPath().toStdString();
  try {
    if (parsed->sample) {
      services::makeSampleCompany(*parsed->sample);
      folder.root = *parsed->sample;
    } else {
      folder.root = *parsed->root;
    }
    gui::openCompany(host, folder, OPCJE ? OPCJE() : nullptr);
  } catch (const rt::RuntimeError& e) {
    if (headless) {
      std::cerr << e.what() << "\n";
    } else {
      gui::QtDialogs().fail(e.what());
    }
    return 1;
  }

  bool restart = false;
  gui::OptionsDialog dialog(pageClasses(),
                            host.get("Opcje").isObject() ? host.get("Opcje").asObject() : nullptr,
                            [&restart] { restart = true; });
  if (headless) {
    try {
      for (const auto& path : gui::renderPages(dialog, *parsed->screenshots)) {
        std::cout << path.string() << "\n";
      }
    } catch (const rt::RuntimeError& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  dialog.exec();
  if (restart) {
    if (!QProcess::startDetached(QApplication::applicationFilePath(), restartArguments(args))) {
      gui::QtDialogs().fail("Nie udało się ponownie uruchomić programu.");
      return 1;
    }
  }
  return 0;
}
