#include "host/core/plik.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::Plik;

class PlikTest : public testing_host::HostFixture {};

TEST_F(PlikTest, RoundTripStoresCodePage852) {
  const fs::path p = yearFolder(2026) / "StopkaFaktury.txt";
  const std::string text = "Dziękujemy za zakupy!\r\nŻółć gęślą jaźń — ŁÓDŹ";
  ASSERT_TRUE(Plik::zapiszPlik(p, text));
  const std::string bytes = readFile(p);
  EXPECT_EQ(bytes.substr(0, 6), "Dzi\xa9ku") << "ę is one byte of code page 852";
  EXPECT_EQ(bytes.size(), 45u);
  EXPECT_EQ(bytes.substr(41), "\x9d\xe0\x44\x8d") << "ŁÓDŹ";
  // The dash is not in the code page and comes back as '?'.
  EXPECT_EQ(Plik::wczytaj(p), "Dziękujemy za zakupy!\r\nŻółć gęślą jaźń ? ŁÓDŹ");
  ASSERT_TRUE(Plik::zapiszPlik(p, "krótszy"));
  EXPECT_EQ(Plik::wczytaj(p), "krótszy") << "the old content is replaced, not overwritten";
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PlikTest, FailuresAreValuesNotErrors) {
  EXPECT_EQ(Plik::wczytaj(root() / "brak.txt"), std::nullopt);
  EXPECT_EQ(Plik::wczytaj(root()), std::nullopt) << "a folder is not a file";
  EXPECT_FALSE(Plik::zapiszPlik(root() / "brak" / "plik.txt", "x"));
  EXPECT_FALSE(Plik::zapiszPlik(root() / "Rdzen", "x"));
  EXPECT_TRUE(fs::is_directory(root() / "Rdzen"));
  EXPECT_TRUE(fs::is_empty(root() / "Rdzen")) << "no temporary file is left";
  ASSERT_TRUE(Plik::zapiszPlik(root() / "pusty.txt", ""));
  EXPECT_EQ(Plik::wczytaj(root() / "pusty.txt"), "") << "an empty file is text, not nothing";
}

TEST_F(PlikTest, ByNameFace) {
  const std::string p = (root() / "a.txt").string();
  rt::Args write{p, "ą"};
  EXPECT_EQ(PLIK()->sendClass("zapiszPlik", write), rt::Value(true));
  rt::Args read{p};
  EXPECT_EQ(PLIK()->sendClass("WCZYTAJ", read), rt::Value("ą"));
  rt::Args missing{(root() / "b.txt").string()};
  EXPECT_TRUE(PLIK()->sendClass("wczytaj", missing).isNothing());
  rt::Args bad{p, 5};
  EXPECT_THROW(PLIK()->sendClass("zapiszPlik", bad), rt::RuntimeError);
}

// What a settings file's folder holds besides the files a test made.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) out.push_back(name);
  }
  return out;
}

std::string thisHost() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  std::string n(buf);
  for (char& c : n) {
    if (c == '/' || c == '.') c = '_';
  }
  return n;
}

// A read that puts the file at a 64-byte boundary of the buffer gives every
// byte of it there, whatever the buffer held and whatever size the caller
// took the file for (a file that grew or shrank since its status was taken),
// and leaves the rest of a buffer long enough as it was.
TEST_F(PlikTest, AReadFromABoundaryGivesTheWholeFileWhateverItsTakenSize) {
  const fs::path p = root() / "duzy.ini";
  std::string content;
  for (int i = 0; content.size() < 20000; ++i) content += "Klucz" + std::to_string(i) + "=tak\r\n";
  ASSERT_TRUE(Plik::zapiszPlik(p, content));
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const std::size_t size :
       {content.size(), std::size_t{0}, std::size_t{100}, content.size() + 5000}) {
    for (const std::string& held :
         {std::string(), std::string(3, 'x'), std::string(1 << 20, 'x')}) {
      std::string bytes = held;
      core::ReadPlace place{7, 7};
      ASSERT_TRUE(core::readFdInto(fd, size, bytes, &place));
      ASSERT_LT(place.from, 64u);
      ASSERT_LE(place.end, bytes.size());
      EXPECT_EQ(bytes.substr(place.from, place.end - place.from), content)
          << "taken size " << size << ", held " << held.size();
      if (size >= content.size()) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data() + place.from) % 64, 0u);
      }
      if (held.size() > content.size() + 5000 + 64) {
        EXPECT_EQ(bytes.size(), held.size()) << "a long buffer is neither cut nor grown";
        EXPECT_EQ(bytes[place.end], 'x') << "what lies past the file stays as it was";
      }
    }
  }
  ::close(fd);
}

TEST_F(PlikTest, ASaveKeepsModeGroupAndSymbolicLink) {
  const fs::path file = root() / "Ustawienia.ini";
  writeFile(file, "[A]\r\nK=1\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const bool root_ = geteuid() == 0;
  if (root_) {
    ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), 4321), 0);
  }
  ASSERT_EQ(core::writeFileAtomically(file, "[A]\r\nK=2\r\n"), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "an administrator's 0600 stays";
  if (root_) {
    EXPECT_EQ(st.st_gid, 4321u) << "and so does the group";
  }

  // A new file is not readable by other users, whatever the umask allows.
  const mode_t mask = umask(0);
  const fs::path fresh = root() / "Nowy.ini";
  ASSERT_EQ(core::writeFileAtomically(fresh, "x"), 0);
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);
  EXPECT_EQ(st.st_mode & 0660, 0660u);

  // A settings file that is a symbolic link to a shared one: the shared file
  // changes, the link stays.
  fs::create_directories(root() / "wspolne");
  const fs::path shared = root() / "wspolne" / "Ustawienia.ini";
  writeFile(shared, "stare");
  const fs::path link = yearFolder(2026) / "Ustawienia.ini";
  fs::create_symlink("../wspolne/Ustawienia.ini", link);
  ASSERT_EQ(core::writeFileAtomically(link, "nowe"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(shared), "nowe");
  EXPECT_TRUE(temporaries(yearFolder(2026)).empty());
  EXPECT_TRUE(temporaries(root() / "wspolne").empty());
}

TEST_F(PlikTest, AProcessKilledWhileWritingLeavesNoFileBehind) {
  const fs::path file = root() / "Ustawienia.ini";
  writeFile(file, "stare");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    core::writeFileAtomically(file, [](int fd) {
      core::writeAllBytes(fd, std::string(100000, 'x'));
      raise(SIGKILL);  // killed half way through the content
      return true;
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(readFile(file), "stare");
  EXPECT_TRUE(temporaries(root()).empty()) << "no name is left by the killed process";
}

TEST_F(PlikTest, TemporaryFilesOfDeadProcessesGoAtTheNextWrite) {
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string d = std::to_string(dead), alive = std::to_string(getppid());
  const std::string pre = ".Ustawienia.ini.tmp-";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {pre + d + "-0." + thisHost(), true},
      {pre + d + "-3", true},  // named before names carried the machine
      {pre + alive + "-0." + thisHost(), false},
      {pre + d + "-0.inna-stacja", false},  // another workstation's, on a shared folder
      {".Inny.ini.tmp-" + d + "-0." + thisHost(), false},
      {pre + "x-0", false},
  };
  for (const Case& c : cases) writeFile(root() / c.name, "kopia");
  ASSERT_EQ(core::writeFileAtomically(root() / "Ustawienia.ini", "nowe"), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(root() / c.name), c.removed) << c.name;
  }
}

// A process that goes on saving the same file still clears what a killed
// saver left after its first write, within a bounded number of writes.
TEST_F(PlikTest, ALongRunningSaverClearsLeftoversMadeAfterItsFirstWrite) {
  const fs::path file = root() / "Ustawienia.ini";
  ASSERT_EQ(core::writeFileAtomically(file, "pierwszy"), 0);
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const fs::path leftover =
      root() / (".Ustawienia.ini.tmp-" + std::to_string(dead) + "-0." + thisHost());
  writeFile(leftover, "kopia");
  int writes = 0;
  while (fs::exists(leftover) && writes < 1000) {
    ASSERT_EQ(core::writeFileAtomically(file, "zapis " + std::to_string(++writes)), 0);
  }
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_LE(writes, 64);
  EXPECT_EQ(readFile(file), "zapis " + std::to_string(writes));
}

}  // namespace
