// The reference host program itself, as the demo runs it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <fstream>

#include <filesystem>

#include "opcje/opcje.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// Runs the built host binary as a child process and judges it from outside: by its exit code, its
// output and the pictures and folders it leaves. runHost() starts the process in a trimmed
// environment and packs the outcome into a HostRun, while the fixture's path() turns names in the
// temporary folder into arguments. The tests cover a sample company drawn to pictures, a settings
// file with broken lines, and calls that must fail.
struct HostRun {
  int exitCode = -1;
  QString out;
  QString err;
};

HostRun runHost(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the host picks offscreen itself
  // A desktop session that runs the tests would otherwise hand its display down to the child, and
  // the run would no longer show what happens without one.
  env.remove(QStringLiteral("DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(OPCJE_HOST_BINARY), args);
  HostRun r;
  // The wait also returns false when the binary could not be started, so a failed start and a run
  // over two minutes both come back as exitCode -1 with empty texts.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // exitCode() means nothing after a crash, so a crash gives -1, a value none of the tests
  // accepts.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

class HostProgramTest : public testing_host::TempFolderTest {
 protected:
  QString path(const char* name) const { return QString::fromStdString((m_dir / name).string()); }
};

TEST_F(HostProgramTest, SampleCompanyScreenshotsWithoutADisplay) {
  const HostRun r = runHost({"--sample", path("firma"), "--screenshot", path("png")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(std::filesystem::exists(m_dir / "firma" / "Ustawienia.ini"));
  const QStringList printed = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // One file per page shown: every registered class with a row count
  // (outside the diagnostics mode the engine page has none).
  int pages = 0;
  // Called without a buffer it gives just the number of classes, which sizes the vector that the
  // second call fills.
  const int total = opcje_page_classes(nullptr, 0);
  std::vector<opcje_class_function> functions(static_cast<std::size_t>(total));
  opcje_page_classes(functions.data(), total);
  for (auto f : functions) {
    const rt::Value count = f()->sendClass("count");
    if (count.isNumber() && count.asNumber() > 0) ++pages;
  }
  EXPECT_EQ(printed.size(), pages);
  for (const QString& file : printed) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_TRUE(file.endsWith(QLatin1String(".png")));
    // QImage is null for a missing file as well as for one it cannot decode, so this covers both.
    EXPECT_FALSE(QImage(file).isNull());
  }
  EXPECT_FALSE(r.err.contains(QLatin1String("Niepowodzenie"))) << r.err.toStdString();
}

TEST_F(HostProgramTest, ADamagedSettingsFileOpensAndSaysWhatWasNotRead) {
  // This run only creates a valid company folder to damage; the second run draws into "png2", so
  // pictures left from here cannot satisfy the last check.
  ASSERT_EQ(runHost({"--sample", path("firma"), "--screenshot", path("png")}).exitCode, 0);
  {
    std::ofstream f(m_dir / "firma" / "Ustawienia.ini", std::ios::binary | std::ios::trunc);
    f << "[Rdzen]\r\nCompoundDBE=DBFNTX\r\n\x01\x02smieci\r\n[Ocr]\r\nHas\x88o=nie*base64\r\n";
  }
  const HostRun r = runHost({path("firma"), "--screenshot", path("png2")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("wiersz 3 nie jest ani sekcją, ani ustawieniem")))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("Ocr/Hasło: nie można odczytać wartości")))
      << r.err.toStdString();
  EXPECT_TRUE(std::filesystem::exists(m_dir / "png2")) << "the pages still open";
}

TEST_F(HostProgramTest, AWrongCommandLineOrFolderIsToldAndFails) {
  struct Case {
    QStringList args;
    int exitCode;
    const char* told;
  };
  // Code 2 stands for arguments that cannot be used as given, 1 for well-formed ones whose folder
  // does not exist.
  const Case cases[] = {
      {{"--kolor"}, 2, "Nieznana opcja --kolor."},
      {{}, 2, "Nie podano folderu firmy."},
      {{path("brak"), "--screenshot", path("png")}, 1, "nie istnieje"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    const HostRun r = runHost(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.told))) << r.err.toStdString();
  }
  // Only the last case names this folder, so a run that fails on the company folder must not have
  // created its output folder.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "png"));
}

}  // namespace
