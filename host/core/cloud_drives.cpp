/*
 * Finds the folder where a cloud provider's desktop client keeps the user's files, and publishes
 * one runtime class per provider. Each init passes the current host's environment to the matching
 * find function and stores the answer in the object, where userFolder reads it without searching
 * again. The find functions try their candidates in a fixed order and put each through the same
 * folder check, so a stale setting leads on to the next candidate. Missing files, damaged JSON and
 * absent folders all end as an empty string.
 */
#include "host/core/cloud_drives.h"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "host/core/ini_file.h"
#include "host/runtime/blank.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Provider settings files are a few hundred bytes; anything far larger is
// not one of them and is not read.
constexpr std::uintmax_t kMaxSettingsFile = 1 << 20;

// A reader set in the environment replaces the process environment completely: when it finds
// nothing, getenv is not asked. The name is copied into a string because getenv needs a terminated
// text, which a string_view does not promise.
std::optional<std::string> variableOf(const CloudDriveEnvironment& env, std::string_view name) {
  if (env.variable) return env.variable(name);
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  return std::nullopt;
}

// The result may be empty, and callers must test for that before appending to it, or they would
// search relative to the working directory.
fs::path homeOf(const CloudDriveEnvironment& env) {
  if (!env.home.empty()) return env.home;
  const char* name = env.system == DesktopSystem::Windows ? "USERPROFILE" : "HOME";
  if (auto v = variableOf(env, name); v && !v->empty()) return *v;
#if !defined(_WIN32)
  // Tested at run time as well as at build time, so an environment that imitates Windows on
  // another system does not pick up the real user's home folder.
  if (env.system != DesktopSystem::Windows) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  }
#endif
  return {};
}

// The folder as the page wants it: an existing folder given by its absolute
// path, without a trailing separator. Anything else is not found.
std::string existingFolder(const fs::path& p) {
  // A relative path would depend on the process's working directory, so it counts as not found.
  if (p.empty() || !p.is_absolute()) return "";
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return "";
  // "/home/x/OneDrive/" becomes "/home/x/OneDrive"; the root "/" keeps its only character.
  std::string s = p.string();
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

std::string firstExisting(std::initializer_list<fs::path> candidates) {
  for (const fs::path& p : candidates) {
    if (std::string found = existingFolder(p); !found.empty()) return found;
  }
  return "";
}

std::optional<std::string> readSmallFile(const fs::path& p) {
  std::error_code ec;
  // Only regular files are opened; reading a pipe of that name could block.
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(p, ec);
  if (ec || size > kMaxSettingsFile) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Sub-folders of `parent` whose names start with `prefix`, sorted by name so
// that the same account is chosen every time.
std::vector<fs::path> foldersStartingWith(const fs::path& parent, std::string_view prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  // A parent that is missing or cannot be opened sets ec, so the loop does not start and the list
  // stays empty.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the prefix, so a folder called just "OneDrive-", with no
    // account after it, is passed over.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        it->is_directory(ec)) {
      found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// "~" and "~/..." in the OneDrive client's settings stand for the home folder.
fs::path expandHome(const std::string& value, const fs::path& home) {
  if (value == "~") return home;
  if (value.size() > 1 && value[0] == '~' && value[1] == '/') {
    // Cutting two characters turns "~/Files" into "Files". With the slash left on, the path would
    // be absolute and the / operator would discard the home folder.
    return home.empty() ? fs::path() : home / value.substr(2);
  }
  // Other forms, such as "~name/Files", pass through unchanged; being relative, they are later
  // refused by existingFolder.
  return value;
}

// sync_dir of the open-source OneDrive client's config: `sync_dir = "..."`,
// comments start with '#'. The last setting in the file counts, as in the
// client.
std::optional<std::string> oneDriveSyncDir(const fs::path& config) {
  auto text = readSmallFile(config);
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = rt::trimBlanks(std::string_view(*text).substr(start, end - start));
    // Moved on before the checks below, so that each continue goes to the next line.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first "=" separates key and value, so a folder name may contain one. For `sync_dir
    // = "~/Files"` the key is sync_dir and the value, once its quotes are off, ~/Files.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || rt::trimBlanks(line.substr(0, eq)) != "sync_dir") continue;
    std::string value(rt::trimBlanks(line.substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    found = value;
  }
  return found;
}

// The account's path in Dropbox's info.json; "" for an account that is not
// there or has no text path.
std::string dropboxAccountPath(const nlohmann::json& info, const char* account) {
  const auto a = info.find(account);
  if (a == info.end() || !a->is_object()) return "";
  const auto path = a->find("path");
  if (path == a->end() || !path->is_string()) return "";
  return path->get<std::string>();
}

std::string dropboxFromInfo(const fs::path& file) {
  auto text = readSmallFile(file);
  if (!text) return "";
  const nlohmann::json info = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (info.is_discarded() || !info.is_object()) return "";
  // The business account is also used when the personal one is listed but its folder no longer
  // exists. An account without a path gives "", which existingFolder refuses.
  return firstExisting(
      {dropboxAccountPath(info, "personal"), dropboxAccountPath(info, "business")});
}

const char* const kMyDriveNames[] = {"My Drive", "Mój dysk"};

std::string myDriveIn(const fs::path& root) {
  for (const char* name : kMyDriveNames) {
    if (std::string found = existingFolder(root / name); !found.empty()) return found;
  }
  return "";
}

std::vector<fs::path> windowsDriveRoots(const CloudDriveEnvironment& env) {
  if (!env.driveRoots.empty()) return env.driveRoots;
  std::vector<fs::path> roots{"G:\\"};
  // G is skipped here because it already stands first; with C to Z that makes 24 roots, none tried
  // twice.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (letter != 'G') roots.push_back(std::string(1, letter) + ":\\");
  }
  return roots;
}

std::string settingsGoogleDriveFolder() {
  auto ini = Ustawienia::ini("Ustawienia", true);
  // Without a settings object the folder counts as not set, and the search goes on to the usual
  // places.
  return ini ? ini->get(kGoogleDriveSection, kGoogleDriveKey) : std::string();
}

}  // namespace

CloudDriveEnvironment& cloudDriveEnvironment(rt::Host& host) {
  return host.service<CloudDriveEnvironment>();
}

std::string findOneDriveFolder(const CloudDriveEnvironment& env) {
  if (env.system == DesktopSystem::Windows) {
    // A variable that is set but names no existing folder does not end the search; the next one is
    // tried.
    for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
      if (auto v = variableOf(env, name)) {
        if (std::string found = existingFolder(*v); !found.empty()) return found;
      }
    }
    return "";
  }
  const fs::path home = homeOf(env);
  if (home.empty()) return "";
  if (env.system == DesktopSystem::MacOS) {
    for (const fs::path& p : foldersStartingWith(home / "Library" / "CloudStorage", "OneDrive-")) {
      if (std::string found = existingFolder(p); !found.empty()) return found;
    }
  } else if (auto syncDir = oneDriveSyncDir(home / ".config" / "onedrive" / "config")) {
    if (std::string found = existingFolder(expandHome(*syncDir, home)); !found.empty()) {
      return found;
    }
  }
  // Reached on macOS when no account folder is found, and elsewhere when the client's config is
  // missing, has no sync_dir or names a folder that is not there.
  return existingFolder(home / "OneDrive");
}

std::string findDropboxFolder(const CloudDriveEnvironment& env) {
  if (env.system == DesktopSystem::Windows) {
    for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
      auto base = variableOf(env, name);
      // An empty base would make the path relative, and an info.json under the working directory
      // would be read.
      if (!base || base->empty()) continue;
      // Older clients keep the file in the roaming folder, newer ones in the
      // local one; a stale copy in the first place must not hide the other.
      if (std::string found = dropboxFromInfo(fs::path(*base) / "Dropbox" / "info.json");
          !found.empty()) {
        return found;
      }
    }
    return "";
  }
  const fs::path home = homeOf(env);
  return home.empty() ? "" : dropboxFromInfo(home / ".dropbox" / "info.json");
}

std::string findGoogleDriveFolder(const CloudDriveEnvironment& env, const std::string& setting) {
  // A folder set by hand comes before the search. When it does not exist, the search simply
  // continues, so an outdated setting gives no error.
  if (!rt::isBlank(setting)) {
    if (std::string found = existingFolder(std::string(rt::trimBlanks(setting))); !found.empty())
      return found;
  }
  if (env.system == DesktopSystem::Windows) {
    for (const fs::path& root : windowsDriveRoots(env)) {
      if (std::string found = myDriveIn(root); !found.empty()) return found;
    }
  } else if (env.system == DesktopSystem::MacOS) {
    const fs::path home = homeOf(env);
    if (home.empty()) return "";
    for (const fs::path& account :
         foldersStartingWith(home / "Library" / "CloudStorage", "GoogleDrive-")) {
      if (std::string found = myDriveIn(account); !found.empty()) return found;
    }
  }
  // On systems other than Windows and macOS only the folder set by hand can be found; without it
  // the answer is always empty.
  return "";
}

void OneDrive::init() {
  m_folder = findOneDriveFolder(cloudDriveEnvironment());
}

void Dropbox::init() {
  m_folder = findDropboxFolder(cloudDriveEnvironment());
}

void DyskGoogle::init() {
  // The setting is read here and handed over as a text, so the search itself does not depend on
  // the settings file.
  m_folder = findGoogleDriveFolder(cloudDriveEnvironment(), settingsGoogleDriveFolder());
}

}  // namespace core

namespace {

// Builds the class of one provider on behalf of the exported functions below. The accessor is a
// lambda because the runtime takes an rt::Value, while userFolder returns a plain string.
template <class Drive>
rt::ClassObject* driveClass(rt::ClassSlot& slot, const char* name) {
  return rt::defineClassOnce(slot, [name] {
    return rt::ClassBuilder<Drive>(name, nullptr)
        .method("init", &Drive::init)
        .method(
            "userFolder", [](Drive& d, rt::Args&) { return rt::Value(d.userFolder()); },
            rt::Visibility::Host, rt::MessageKind::ReadAccessor)
        .finish();
  });
}

}  // namespace

extern "C" rt::ClassObject* ONEDRIVE() {
  // Being static, the slot outlives the call, and every later call passes the same one. Each
  // provider needs its own, since the three classes are defined separately.
  static rt::ClassSlot slot;
  return driveClass<core::OneDrive>(slot, "OneDrive");
}

extern "C" rt::ClassObject* DROPBOX() {
  static rt::ClassSlot slot;
  return driveClass<core::Dropbox>(slot, "Dropbox");
}

extern "C" rt::ClassObject* DYSKGOOGLE() {
  static rt::ClassSlot slot;
  return driveClass<core::DyskGoogle>(slot, "DyskGoogle");
}
