/*
 * Checks where three cloud drive classes look for the user's folder on Windows, macOS and other
 * systems. Each table row lays out files, variables or settings in a fixture home and returns the
 * folder it expects; expectFolders() then makes a new object of the class and compares its
 * userFolder. The search takes its home, variables, system and drive roots from an environment
 * kept by the current host, which SetUp() points at the fixture. A row must finish its layout
 * before the object is made, because the object looks at that moment.
 */
#include "host/core/cloud_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "host/core/ini_file.h"
#include "tests/fixtures/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::DesktopSystem;

// Case names this class in its callback, and the class takes a span of Case, so one of them has to
// be declared ahead.
class CloudDrivesTest;

struct Case {
  const char* name;
  DesktopSystem system;
  // Lays out the fixture home; returns the folder the provider must answer
  // ("" for not found).
  std::function<std::string(CloudDrivesTest&)> arrange;
};

// Every case gets an empty fixture home and an empty environment: nothing of
// this computer's own home or environment is read.
class CloudDrivesTest : public testing_host::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    m_home = root() / "dom" / "anna";
    fs::create_directories(m_home);
    env().home = m_home;
    env().system = DesktopSystem::Other;
    // Reads m_vars at each call, so a row can set variables after SetUp(). A name not in the map
    // is unset, which differs from one set to empty text.
    env().variable = [this](std::string_view name) -> std::optional<std::string> {
      auto it = m_vars.find(std::string(name));
      if (it == m_vars.end()) return std::nullopt;
      return it->second;
    };
  }

 public:
  // What the cases below lay out in the fixture home.
  core::CloudDriveEnvironment& env() { return core::cloudDriveEnvironment(); }
  fs::path home() const { return m_home; }
  std::string folder(const fs::path& relative) {
    fs::create_directories(m_home / relative);
    return (m_home / relative).string();
  }
  void file(const fs::path& relative, const std::string& text) {
    fs::create_directories((m_home / relative).parent_path());
    writeFile(m_home / relative, text);
  }
  void setVariable(const std::string& name, const std::string& value) { m_vars[name] = value; }

  // Makes a new object on each call, as an existing one keeps the folder it found when it was
  // made.
  static std::string userFolder(rt::ClassObject* cls) {
    return cls->newObject()->get("userFolder").asText();
  }
  // Runs each case on an empty home, with no Google Drive setting and the
  // default drive roots, and checks what a new object of the class answers.
  void expectFolders(std::span<const Case> cases, rt::ClassObject* (*cls)()) {
    auto ini = core::Ustawienia::ini("Ustawienia", true);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Home, setting, system and drive roots start fresh for each row, but m_vars does not.
      // Variables of earlier rows stay set and name folders removed here, so they count again once
      // a row makes the same path.
      fs::remove_all(m_home);
      fs::create_directories(m_home);
      // Rows change the setting through the same ini object, so a value left by one row would
      // still be there for the next.
      ini->remove(core::kGoogleDriveSection, core::kGoogleDriveKey);
      env().system = c.system;
      env().driveRoots.clear();
      const std::string expected = c.arrange(*this);
      EXPECT_EQ(userFolder(cls()), expected);
    }
  }

 private:
  fs::path m_home;
  std::map<std::string, std::string> m_vars;
};

TEST_F(CloudDrivesTest, OneDriveFolderWhereItsClientKeepsIt) {
  const Case cases[] = {
      {"nothing set up", DesktopSystem::Other, [](CloudDrivesTest&) { return std::string(); }},
      {"the default folder", DesktopSystem::Other,
       [](CloudDrivesTest& t) { return t.folder("OneDrive"); }},
      {"sync_dir of the client, ~ for home, last setting wins", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         // The default folder exists as well, so the answer shows that sync_dir goes before it.
         // The commented line and skip_file are passed over, and of the two settings left the
         // later one, "~/Chmura/Praca", counts.
         t.folder("OneDrive");
         t.file(
             ".config/onedrive/config",
             "# sync_dir = \"~/Nie\"\nsync_dir = \"~/Stary\"\n  sync_dir = \"~/Chmura/Praca\"  \n"
             "skip_file = \"~*\"\n");
         return t.folder("Chmura/Praca");
       }},
      {"sync_dir as an absolute path with a trailing separator", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         const std::string f = t.folder("Dysk sieciowy");
         // No spaces around the equals sign, a closing slash and a CRLF line end must all be
         // accepted, and the answer comes without the slash.
         t.file(".config/onedrive/config", "sync_dir=\"" + f + "/\"\r\n");
         return f;
       }},
      {"sync_dir naming a missing folder falls back to the default", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.file(".config/onedrive/config", "sync_dir = \"~/Usuniety\"\n");
         return t.folder("OneDrive");
       }},
      {"sync_dir missing and no default", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.file(".config/onedrive/config", "sync_dir = \"~/Usuniety\"\n");
         return std::string();
       }},
      {"a file named OneDrive is no folder", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.file("OneDrive", "x");
         return std::string();
       }},
      {"Windows: the first variable naming an existing folder", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         t.folder("OneDrive");  // home folders are not searched on Windows
         // This folder does not exist, so the search goes on; OneDriveConsumer then wins over
         // OneDriveCommercial though both of their folders exist.
         t.setVariable("OneDrive", (t.home() / "brak").string());
         t.setVariable("OneDriveConsumer", t.folder("OneDrive - Osobiste"));
         t.setVariable("OneDriveCommercial", t.folder("OneDrive - Firma"));
         return (t.home() / "OneDrive - Osobiste").string();
       }},
      {"Windows: the business folder when it is the only one", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         // An empty variable counts as no folder. OneDriveConsumer is still set from the row
         // above, but its folder went with the old home.
         t.setVariable("OneDrive", "");
         t.setVariable("OneDriveCommercial", t.folder("OneDrive - Firma"));
         return (t.home() / "OneDrive - Firma").string();
       }},
      {"macOS: the first CloudStorage folder by name", DesktopSystem::MacOS,
       [](CloudDrivesTest& t) {
         t.folder("OneDrive");
         t.folder("Library/CloudStorage/OneDrive-Zeta");
         t.folder("Library/CloudStorage/Dropbox");
         // Made last but first by name, since "OneDrive-Osobisty" sorts before "OneDrive-Zeta".
         // Dropbox sorts earlier still and must not match.
         return t.folder("Library/CloudStorage/OneDrive-Osobisty");
       }},
  };
  expectFolders(cases, ONEDRIVE);
}

TEST_F(CloudDrivesTest, DropboxFolderFromItsClientsInfoFile) {
  const Case cases[] = {
      {"no info.json", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.folder("Dropbox");  // a folder alone is not a set-up client
         return std::string();
       }},
      {"the personal account before the business one", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         const std::string personal = t.folder("Dropbox (Osobiste)");
         const std::string business = t.folder("Dropbox (Firma)");
         // The business account is written first in the file, so the personal one wins by its kind
         // and not by its place; its closing slash is dropped.
         t.file(".dropbox/info.json", R"({"business": {"path": ")" + business +
                                          R"(", "host": 1}, "personal": {"path": ")" + personal +
                                          R"(/", "is_team": false}})");
         return personal;
       }},
      {"the business account when the personal folder is gone", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         const std::string business = t.folder("Dropbox (Firma)");
         t.file(".dropbox/info.json", R"({"personal": {"path": ")" + t.home().string() +
                                          R"(/brak"}, "business": {"path": ")" + business +
                                          R"("}})");
         return business;
       }},
      {"a path given with JSON escapes", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         const std::string f = t.folder("Dropbox Łódź");
         t.file(".dropbox/info.json", R"({"personal": {"path": ")" + t.home().string() +
                                          R"(\/Dropbox \u0141\u00f3d\u017a"}})");
         return f;
       }},
      {"a damaged file", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         const std::string f = t.folder("Dropbox");
         // The last brace is missing. The path could be picked out and its folder exists, yet a
         // file that does not parse as a whole gives no answer.
         t.file(".dropbox/info.json", R"({"personal": {"path": ")" + f + R"("})");
         return std::string();
       }},
      {"not an object", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.file(".dropbox/info.json", "[\"" + t.folder("Dropbox") + "\"]");
         return std::string();
       }},
      {"a path that is not text, a relative path", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.folder("Dropbox");
         // The number is passed over, and "Dropbox" is not joined to the home although a folder of
         // that name is there.
         t.file(".dropbox/info.json",
                R"({"personal": {"path": 7}, "business": {"path": "Dropbox"}})");
         return std::string();
       }},
      {"an empty file", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.folder("Dropbox");
         t.file(".dropbox/info.json", "");
         return std::string();
       }},
      {"Windows: the roaming info.json before the local one", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         const std::string roaming = t.folder("Dropbox R");
         t.file("AppData/Roaming/Dropbox/info.json",
                R"({"personal": {"path": ")" + roaming + R"("}})");
         t.file("AppData/Local/Dropbox/info.json",
                R"({"personal": {"path": ")" + t.folder("Dropbox L") + R"("}})");
         t.setVariable("APPDATA", (t.home() / "AppData/Roaming").string());
         t.setVariable("LOCALAPPDATA", (t.home() / "AppData/Local").string());
         return roaming;
       }},
      {"Windows: a damaged roaming info.json does not hide the local one", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         const std::string local = t.folder("Dropbox L");
         // The text breaks off after the key, so the search has to go on to the file under
         // LOCALAPPDATA.
         t.file("AppData/Roaming/Dropbox/info.json", "{\"personal\": ");
         t.file("AppData/Local/Dropbox/info.json", R"({"personal": {"path": ")" + local + R"("}})");
         t.setVariable("APPDATA", (t.home() / "AppData/Roaming").string());
         t.setVariable("LOCALAPPDATA", (t.home() / "AppData/Local").string());
         return local;
       }},
  };
  expectFolders(cases, DROPBOX);
}

TEST_F(CloudDrivesTest, GoogleDriveFolderFromTheSettingOrTheClientsMount) {
  auto ini = core::Ustawienia::ini("Ustawienia", true);
  const Case cases[] = {
      {"nothing set", DesktopSystem::Other,
       [](CloudDrivesTest& t) {
         t.folder("Library/CloudStorage/GoogleDrive-anna@example.com/My Drive");
         return std::string();
       }},
      {"the folder set in the settings file", DesktopSystem::Other,
       [ini](CloudDrivesTest& t) {
         const std::string f = t.folder("Dysk Google");
         // The spaces around the value and the closing slash must go before the path is used. No
         // save is needed for the class to see the setting.
         ini->update(core::kGoogleDriveSection, core::kGoogleDriveKey, " " + f + "/ ");
         return f;
       }},
      {"a setting naming a missing folder", DesktopSystem::Other,
       [ini](CloudDrivesTest& t) {
         ini->update(core::kGoogleDriveSection, core::kGoogleDriveKey,
                     (t.home() / "brak").string());
         return std::string();
       }},
      {"macOS: My Drive of the first account", DesktopSystem::MacOS,
       [](CloudDrivesTest& t) {
         t.folder("Library/CloudStorage/GoogleDrive-zuza@example.com/My Drive");
         // The first account by name has shared drives too, which must not be taken for the user's
         // own folder; that one bears the Polish name here.
         t.folder("Library/CloudStorage/GoogleDrive-anna@example.com/Shared drives");
         return t.folder("Library/CloudStorage/GoogleDrive-anna@example.com/Mój dysk");
       }},
      {"Windows: My Drive on the first drive that has it", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         t.folder("G/Shared drives");
         t.folder("H/My Drive");
         // Folders in the home play the drives. G holds only shared drives, so the search passes
         // on to H.
         t.env().driveRoots = {t.home() / "G", t.home() / "H"};
         return (t.home() / "H/My Drive").string();
       }},
      {"Windows: the Polish name of the folder", DesktopSystem::Windows,
       [](CloudDrivesTest& t) {
         t.env().driveRoots = {t.home() / "G"};
         return t.folder("G/Mój dysk");
       }},
  };
  expectFolders(cases, DYSKGOOGLE);
}

TEST_F(CloudDrivesTest, EachObjectLooksWhenItIsMadeAndEachHostHasItsOwnSetting) {
  // Made before the folder exists, so it must keep its empty answer after the folder appears.
  // Asking for "USERFOLDER" also shows that member names ignore case.
  auto before = ONEDRIVE()->newObject();
  const std::string made = folder("OneDrive");
  EXPECT_EQ(before->get("USERFOLDER"), rt::Value(""));
  EXPECT_EQ(ONEDRIVE()->newObject()->get("userFolder"), rt::Value(made));

  // replace() puts a new host in place and hands back the old one, which has to be held and put
  // back, since the environment set up by the fixture lives in it.
  auto saved = rt::Host::replace(std::make_unique<rt::Host>());
  EXPECT_TRUE(core::cloudDriveEnvironment().home.empty()) << "a fresh host reads its own home";
  rt::Host::replace(std::move(saved));
  EXPECT_EQ(core::cloudDriveEnvironment().home, home());
}

}  // namespace
