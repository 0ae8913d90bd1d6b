// The reference host's command line: --version, and "--" before a folder
// whose name begins with a dash.
#include <gtest/gtest.h>

#include <QProcess>

#include "gui/qt/command_line.h"

namespace {

TEST(HostCommandLine, VersionAndTheEndOfOptions) {
  std::string error;
  auto a = gui::parseHostArguments({"--", "--firma"}, error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->root, std::filesystem::path("--firma"));
  EXPECT_FALSE(gui::parseHostArguments({"/a", "--", "/b"}, error));
  EXPECT_EQ(error, "Podano więcej niż jeden folder firmy.");
  a = gui::parseHostArguments({"--version"}, error);
  ASSERT_TRUE(a) << error;
  EXPECT_TRUE(a->version);

  QProcess p;
  p.start(QStringLiteral(OPCJE_HOST_BINARY), {QStringLiteral("--version")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), "opcje-host " OPCJE_VERSION "\n");
}

}  // namespace
