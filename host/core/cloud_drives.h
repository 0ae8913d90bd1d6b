// Cloud drives of the core library: where the desktop clients of the cloud
// providers keep the current user's files on this computer. The cloud archive
// page offers a provider only when its folder is found, and puts the daily
// archive there.
//
// Each provider class is made with `new` and answers `userFolder`: the
// provider's folder for the current user, without a trailing separator, or ""
// when the provider is not set up here. The folder is looked for once, when
// the object is made, in the places the provider's own client keeps it, and
// every candidate must be an existing folder:
//
//   OneDrive    Windows: the environment variables OneDrive, OneDriveConsumer,
//               OneDriveCommercial, in this order. macOS:
//               ~/Library/CloudStorage/OneDrive-* (first by name), then
//               ~/OneDrive. Elsewhere: sync_dir of the open-source client's
//               ~/.config/onedrive/config ("~" meaning the home folder), then
//               ~/OneDrive.
//   Dropbox     the client's info.json (Windows: %APPDATA%\Dropbox\info.json,
//               then %LOCALAPPDATA%\Dropbox\info.json; elsewhere
//               ~/.dropbox/info.json): the path of the "personal" account,
//               else the one of the "business" account. A damaged file, or
//               one that is not a JSON object, means not found.
//   DyskGoogle  the folder set in the settings file (section "Rdzen", key
//               "FolderDyskuGoogle" of the shared settings object
//               "Ustawienia"), when set; then, on Windows, "My Drive" or
//               "Mój dysk" at the root of the drive the client mounts (G:
//               first, then the other letters); on macOS
//               ~/Library/CloudStorage/GoogleDrive-*/My Drive (or "Mój
//               dysk"), first account by name.
//
// Where the classes look is a setting of the host (CloudDriveEnvironment):
// by default this computer's system, the user's home folder ($HOME, else
// the password database; %USERPROFILE% on Windows) and the process
// environment. Tests point it at fixture folders.
//
// By name: the class functions ONEDRIVE, DROPBOX and DYSKGOOGLE give the
// classes "OneDrive", "Dropbox" and "DyskGoogle"; `userFolder` is a read
// accessor visible to the host.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/host.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* ONEDRIVE();
extern "C" rt::ClassObject* DROPBOX();
extern "C" rt::ClassObject* DYSKGOOGLE();

namespace core {

// Whose conventions the providers' clients follow.
enum class DesktopSystem { Windows, MacOS, Other };

struct CloudDriveEnvironment {
  DesktopSystem system = thisSystem();
  // The user's home folder; empty: the system's own (see above).
  std::filesystem::path home;
  // Reads an environment variable; nothing when it is not set. Empty: the
  // process environment.
  std::function<std::optional<std::string>(std::string_view)> variable;
  // Windows: the roots of the drives Google Drive may be mounted at, in the
  // order they are tried. Empty: G:\ first, then C:\ to Z:\.
  std::vector<std::filesystem::path> driveRoots;

  static constexpr DesktopSystem thisSystem() {
#if defined(_WIN32)
    return DesktopSystem::Windows;
#elif defined(__APPLE__)
    return DesktopSystem::MacOS;
#else
    return DesktopSystem::Other;
#endif
  }
};

// The setting of the given host (the current one by default).
CloudDriveEnvironment& cloudDriveEnvironment(rt::Host& host);
inline CloudDriveEnvironment& cloudDriveEnvironment() {
  return cloudDriveEnvironment(rt::host());
}

// The folders found under an environment, "" when not found. What the
// classes answer; callable on their own for a given environment.
std::string findOneDriveFolder(const CloudDriveEnvironment& env);
std::string findDropboxFolder(const CloudDriveEnvironment& env);
// `setting` is the folder set in the settings file ("" when none).
std::string findGoogleDriveFolder(const CloudDriveEnvironment& env, const std::string& setting);

// Where the folder of Google Drive set by hand is kept in the settings file.
inline constexpr const char* kGoogleDriveSection = "Rdzen";
inline constexpr const char* kGoogleDriveKey = "FolderDyskuGoogle";

// What the three provider classes share: the folder found when made.
class CloudDrive : public rt::Object {
 public:
  const std::string& userFolder() const { return m_folder; }

 protected:
  std::string m_folder;
};

class OneDrive : public CloudDrive {
 public:
  RT_CLASS(ONEDRIVE)
  // Looks for the folder in the current host's environment.
  void init();
};

class Dropbox : public CloudDrive {
 public:
  RT_CLASS(DROPBOX)
  void init();
};

class DyskGoogle : public CloudDrive {
 public:
  RT_CLASS(DYSKGOOGLE)
  void init();
};

}  // namespace core
