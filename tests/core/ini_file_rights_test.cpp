// A settings file that cannot be saved for want of rights: the message names
// what cannot be written, the file itself or the folder its new copy is made
// in. Run by root, the save is tried by a child process that has given up
// root, since root may write anywhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/core/ini_file.h"
#include "host/runtime/error.h"
#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// The message of a failed save of `path` ("" when it succeeded), saved by a
// process without root's rights.
std::string saveMessage(const fs::path& path) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string message;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      message = "setuid";
    } else {
      try {
        core::IniFile ini;
        ini.load(path);
        ini.update("Ustawienia", "Klucz", "nowa");
        ini.save();
      } catch (const rt::RuntimeError& e) {
        message = e.what();
      }
    }
    const ssize_t written = ::write(pipeFds[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

class IniFileRightsTest : public testing_host::HostFixture {};

TEST_F(IniFileRightsTest, ARefusedSaveNamesTheFileOrTheFolderThatCannotBeWritten) {
  const fs::path folder = root() / "firma";
  fs::create_directory(folder);
  const fs::path file = folder / "Ustawienia.ini";
  writeFile(file, "[Ustawienia]\r\nKlucz=stara\r\n");
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    fs::perms folderMode;
    fs::perms fileMode;
    std::string names;
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms everyone =
      readable | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  const fs::perms listable =
      readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const Case cases[] = {
      {listable, everyone, "brak prawa zapisu do folderu " + folder.string()},
      {listable | everyone, readable, "brak prawa zapisu do pliku " + file.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    fs::permissions(folder, c.folderMode);
    fs::permissions(file, c.fileMode);
    const std::string message = saveMessage(file);
    EXPECT_NE(message.find("Nie można zapisać pliku ustawień " + file.string()), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.names), std::string::npos) << message;
    EXPECT_EQ(readFile(file), "[Ustawienia]\r\nKlucz=stara\r\n");
  }
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
