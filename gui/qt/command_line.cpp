/*
 * Turns the raw arguments into a HostArguments in one pass from left to right, then checks the
 * choice of folders once everything has been seen. The first mistake sets `error` and returns
 * nothing, so a half-filled result never reaches the caller. A repeated option overwrites its
 * earlier value, while a second plain folder is refused. restartArguments works on the raw list
 * rather than on the parsed result, so its output can go through the same parser again.
 */
#include "gui/qt/command_line.h"

namespace gui {

const char* hostUsage() {
  return "Użycie: opcje-host FOLDER_FIRMY [--rok ROK] [--diagnostics] [--biuro-rachunkowe]\n"
         "        opcje-host --sample FOLDER [--screenshot FOLDER_PNG] [--rok ROK] "
         "[--diagnostics] [--biuro-rachunkowe]\n"
         "\n"
         "  FOLDER_FIRMY           folder firmy (Ustawienia.ini i foldery lat)\n"
         "  --rok ROK              rok księgowy (domyślnie z Ustawienia.ini, inaczej bieżący)\n"
         "  --sample FOLDER        tworzy przykładową firmę w folderze i ją otwiera\n"
         "  --screenshot FOLDER    zapisuje każdą stronę opcji jako plik PNG i kończy\n"
         "  --diagnostics          włącza tryb diagnostyczny\n"
         "  --biuro-rachunkowe     tryb biura rachunkowego (wiele firm)\n"
         "  --version              wypisuje wersję programu\n"
         "  -h, --help             wypisuje ten opis\n"
         "  --                     kończy opcje (dalej sam folder firmy)\n";
}

std::optional<HostArguments> parseHostArguments(const QStringList& args, std::string& error) {
  HostArguments a;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (!optionsEnded && arg == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    // Takes the argument after the option and moves `i` onto it, so the loop does not meet it
    // again as a folder or an option. The value is taken as it stands, even when it begins with a
    // dash.
    auto value = [&](const char* name) -> std::optional<QString> {
      if (i + 1 >= args.size()) {
        error = std::string("Brak wartości opcji ") + name + ".";
        return std::nullopt;
      }
      return args[++i];
    };
    // This test comes before the option names, so after "--" a folder called "-dane" is accepted
    // as the root.
    if (optionsEnded) {
      if (a.root) {
        error = "Podano więcej niż jeden folder firmy.";
        return std::nullopt;
      }
      a.root = arg.toStdString();
    } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      a.help = true;
    } else if (arg == QLatin1String("--version")) {
      a.version = true;
    } else if (arg == QLatin1String("--diagnostics")) {
      a.diagnostics = true;
    } else if (arg == QLatin1String("--biuro-rachunkowe")) {
      a.accountingOffice = true;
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
      // toInt clears `ok` for text that is no whole number and for one too large for an int. The
      // limits are inclusive: 1900 and 9999 pass, 1899 does not.
      if (!ok || year < 1900 || year > 9999) {
        error = "Niepoprawny rok księgowy: " + v->toStdString() + ".";
        return std::nullopt;
      }
      a.year = year;
    } else if (arg.startsWith(QLatin1String("-"))) {
      error = "Nieznana opcja " + arg.toStdString() + ".";
      return std::nullopt;
    } else if (!a.root) {
      a.root = arg.toStdString();
    } else {
      error = "Podano więcej niż jeden folder firmy.";
      return std::nullopt;
    }
  }
  // Returned before the folder checks, so that "--help" alone is a valid command line.
  if (a.help || a.version) return a;
  if (!a.root && !a.sample) {
    error = "Nie podano folderu firmy.";
    return std::nullopt;
  }
  if (a.root && a.sample) {
    error = "Podaj folder firmy albo --sample, nie oba.";
    return std::nullopt;
  }
  return a;
}

QStringList restartArguments(const QStringList& args) {
  QStringList out;
  for (const QString& a : args) {
    // Dropping the option word leaves its value behind as a plain folder: "--sample /tmp/f --rok
    // 2024" becomes "/tmp/f --rok 2024", which parses with /tmp/f as the root.
    if (a != QLatin1String("--sample")) out << a;
  }
  return out;
}

}  // namespace gui
