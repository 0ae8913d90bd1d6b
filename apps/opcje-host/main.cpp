// opcje-host: opens a company folder, loads the options and shows the options
// dialog with every page the options library registers (command line in
// gui/qt/command_line.h).
//
// --sample makes a sample company and opens it; --screenshot renders every
// page to PNG files without a display, prints their paths and exits. A page
// that asks for a restart gets one after the options are saved: the program
// starts again over the same folder.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "gui/qt/command_line.h"
#include "gui/qt/guarded.h"
#include "gui/qt/host_session.h"
#include "gui/qt/options_dialog.h"
#include "gui/qt/polish.h"
#include "gui/qt/qt_dialogs.h"
#include "gui/qt/screenshots.h"
#include "host/common/dialogs.h"
#include "host/core/change_journal.h"
#include "host/core/windows.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "host/services/application.h"
#include "host/services/google_signin.h"
#include "host/services/platform.h"
#include "host/services/sample_company.h"
#include "opcje/opcje.h"

namespace {

// Without a display nobody answers: questions are answered "no" and every
// text goes to the error stream.
class ConsoleDialogs : public common::Dialogs {
 public:
  bool ask(const std::string& text) override {
    std::cerr << "Pytanie (odpowiedź: Nie): " << text << "\n";
    return false;
  }
  void fail(const std::string& text) override { std::cerr << "Niepowodzenie: " << text << "\n"; }
  void inform(const std::string& text) override { std::cerr << "Informacja: " << text << "\n"; }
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

// The offscreen platform cannot size windows to their hints and says so for
// every window, and there is no session folder without a desktop; both are
// expected when rendering pages without a display.
void quietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints")) ||
      message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
    return;
  }
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::cerr << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before Qt starts, so a wrong one and --help
  // need no display.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  std::string error;
  const std::optional<gui::HostArguments> parsed = gui::parseHostArguments(args, error);
  if (!parsed) {
    std::cerr << error << "\n\n" << gui::hostUsage();
    return 2;
  }
  if (parsed->help) {
    std::cout << gui::hostUsage();
    return 0;
  }
  if (parsed->version) {
    std::cout << "opcje-host " << OPCJE_VERSION << "\n";
    return 0;
  }
  const bool headless = parsed->screenshots.has_value();
  if (headless) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreen);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("opcje-host"));
  gui::usePolishQt(app);

  rt::Host& host = rt::host();
  services::installPlatform(host);
  core::setJournalProgram(core::JournalProgram::Dialog);
  if (headless) {
    common::installDialogs(host, std::make_shared<ConsoleDialogs>());
  } else {
    common::installDialogs(host, std::make_shared<gui::QtDialogs>());
  }

  if (!headless) {
    // The Google sign-in opens the system browser; without one the address
    // is printed for the user.
    services::setBrowserOpener(host, [](const std::string& url) {
      return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    });
    // While the sign-in waits for the browser a window-modal window with
    // "Anuluj" keeps the program responsive and lets the user give up.
    services::setSignInWait(host, [](int secondsLeft) {
      static QPointer<QProgressDialog> box;
      if (secondsLeft < 0) {
        delete box.data();
        return true;
      }
      if (!box) {
        box = new QProgressDialog(QString(), QStringLiteral("Anuluj"), 0, 0,
                                  QApplication::activeWindow());
        box->setWindowTitle(QStringLiteral("Logowanie przez Google"));
        box->setWindowModality(Qt::WindowModal);
        box->setMinimumDuration(0);
        box->show();
      }
      box->setLabelText(
          QStringLiteral("Zaloguj się kontem Google w oknie przeglądarki.\nPozostało %1 s.")
              .arg(secondsLeft));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      return !box->wasCanceled();
    });
    // There is no manual to open in this host: the viewer says which topic
    // was asked for.
    host.get("oInstrukcja").as<services::Instrukcja>()->setViewer([](const rt::Value& topic) {
      QMessageBox::information(
          QApplication::activeWindow(), QStringLiteral("Instrukcja"),
          QStringLiteral("Temat pomocy: %1").arg(QString::fromStdString(topic.toDisplay())));
    });
  }

  gui::CompanyFolder folder;
  folder.year = parsed->year;
  folder.diagnostics = parsed->diagnostics;
  folder.accountingOffice = parsed->accountingOffice;
  folder.programFolder = QApplication::applicationDirPath().toStdString();
  try {
    if (parsed->sample) {
      services::makeSampleCompany(*parsed->sample);
      folder.root = *parsed->sample;
    } else {
      folder.root = *parsed->root;
    }
    gui::openCompany(host, folder, OPCJE());
  } catch (const rt::RuntimeError& e) {
    common::dialogsOf(host).fail(e.what());
    return 1;
  }
  // A damaged settings file still opens; the user learns what was left out.
  if (const std::string damaged = gui::unreadableSettings(host); !damaged.empty()) {
    common::dialogsOf(host).fail(damaged);
  }

  bool restart = false;
  const rt::Value options = host.get("Opcje");
  gui::OptionsDialog dialog(pageClasses(), options.isObject() ? options.asObject() : nullptr,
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
  // The option of maximising windows holds for the host's own dialog too.
  const rt::Value frame = core::OknoNormalne::defaultFrameState();
  if (frame.isNumber() && frame.asNumber() == 2) dialog.setWindowState(Qt::WindowMaximized);
  dialog.exec();
  if (restart &&
      !QProcess::startDetached(QApplication::applicationFilePath(), gui::restartArguments(args))) {
    common::dialogsOf(host).fail("Nie udało się ponownie uruchomić programu.");
    return 1;
  }
  return 0;
}
