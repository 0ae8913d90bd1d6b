// Settings objects of the core library: INI files and the shared settings
// store.
//
// IniFile reads and writes one INI file with the Windows conventions the
// other programs of the office use on the same files:
// - sections ("[Name]") and keys ("Name=value") are found without regard to
//   letter case, Polish letters included ("HASŁO" finds "Hasło");
// - a value is the text after the first '=' with surrounding blanks (spaces,
//   tabs) removed; quotes are kept as written;
// - a line whose first non-blank character is ';' is a comment; there are no
//   comments after a value (";" inside a value is part of it);
// - of duplicate sections or keys the first wins; keys in a later copy of a
//   section are not seen;
// - lines that are neither sections, keys nor comments (and keys before the
//   first section) are kept as they are and ignored;
// - a line ends at CR LF, at LF or at a lone CR;
// - a missing or unreadable file reads as empty.
//
// On disk the file is in code page 852; every text crossing this API is UTF-8.
// A file an editor saved as UTF-8 (with or without a byte-order mark) is
// recognised and read as such (readAsUtf8 tells), and the next save writes
// it back in code page 852, changed or not.
//
// Saving rewrites only what this object changed: every other line stays byte
// for byte (comments, order, other components' sections and keys, CR LF, LF
// or CR as found; a new line gets the file's first line end, a new file CR LF). It merges with the
// file as it is on disk at that moment: under a lock on the file it re-reads the file, applies the
// keys this object changed since its load (keys whose value now differs from the one loaded, and
// keys it deleted) and replaces the file atomically. Two programs saving different keys of one file
// both keep their changes.
//
// Only the GUI thread uses these objects; they are not locked in memory (a
// section's key index is made on the first lookup of one of its keys, so even
// reading one object from two threads at once is not safe).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/error.h"
#include "host/runtime/object.h"

extern "C" rt::ClassObject* INIFILE();
extern "C" rt::ClassObject* USTAWIENIA();

namespace core {

// How a save waits for the lock on a settings file that another program
// holds: after `notice` it calls `onWait` once (a command line says so on its
// error stream), and after `timeout` it gives up with SettingsBusy. One
// setting for the whole process; by default 30 s and nobody told.
struct SettingsLockWait {
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds notice{1000};
  std::function<void(const std::filesystem::path& file)> onWait;
};
void setSettingsLockWait(SettingsLockWait wait);
const SettingsLockWait& settingsLockWait();

// The save gave up waiting for another program's lock; nothing was written.
class SettingsBusy : public rt::RuntimeError {
 public:
  using rt::RuntimeError::RuntimeError;
};

class IniFile : public rt::Object {
 public:
  RT_CLASS(INIFILE)

  IniFile();
  ~IniFile() override;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // A new empty object, not tied to a file (the by-name `new`).
  static std::shared_ptr<IniFile> create();

  // Reads the file and remembers its path for save. A missing file, or one
  // that cannot be read, gives an empty object (save then creates the file).
  // Forgets every change made before. Never raises for bad content: lines it
  // does not understand (binary bytes included) are kept and ignored.
  void load(const std::filesystem::path& path);
  // Takes the raw file bytes (code page 852) as if loaded from `path`.
  void loadBytes(std::string bytes, const std::filesystem::path& path = {});

  // The value of the key, in UTF-8, quotes kept; "" when the section or the
  // key is absent.
  std::string get(std::string_view section, std::string_view key) const;
  bool hasKey(std::string_view section, std::string_view key) const;
  bool hasSection(std::string_view section) const;
  // Section names in file order (first of duplicates only), and the key names
  // of one section in file order, as written in the file.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  // Sets the key. An existing key keeps its line, with the old value's place
  // taken by the new one (the key's spelling and blanks around '=' stay). A
  // new key goes right after the last key line of its section, so blank lines
  // and comments that close the section stay after it. A missing section is
  // appended at the end of the file. Blanks around names and the value are
  // dropped, as reading drops them. A line break in any of the three, ']' in
  // the section, '=' in the key, an empty key or one beginning with ';' or '['
  // is a run-time error (the message does not quote the value): such a line
  // could not be read back. Characters code page 852 lacks are stored as '?'.
  void update(std::string_view section, std::string_view key, std::string_view value);
  // Sets the key as update does, but only where it is absent: when this
  // object has the key, nothing changes; when saving finds that another
  // program has added the key meanwhile, the key is left as the file has it.
  void updateIfAbsent(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key's line (and any duplicate of the key in that section).
  // Removing an absent key does nothing. The by-name message is `delete`.
  void remove(std::string_view section, std::string_view key);

  // Writes the changes to the file last loaded, merging as described above.
  // Nothing changed since the load: nothing is written. The lock is an
  // open-file-description write lock (fcntl F_OFD_SETLK) on the settings file
  // itself, seen by every process that locks it the same way, waited for as
  // settingsLockWait() says; the file is re-opened when another saver
  // replaced it while we waited. The new content
  // goes to a temporary file in the same folder, is flushed (fsync) and renamed
  // over the file; the folder is flushed too. Afterwards this object holds
  // the merged file as loaded, with no pending changes.
  // A file that cannot be written (no file loaded, folder or file not
  // writable, disk full) is a run-time error naming the file; the file on
  // disk is then unchanged and no temporary file is left behind.
  // Returns the keys it wrote to the file (none when nothing changed).
  struct SavedKey {
    std::string section, key;           // UTF-8, as this object was given them
    std::optional<std::string> before;  // as loaded; nothing: the key was absent
    std::optional<std::string> after;   // as written; nothing: the key was removed
    bool fillIn = false;                // written by updateIfAbsent into a file that lacked it
  };
  // `whileLocked`, when given, runs with the keys written after the new
  // content is in place and before the lock is let go (a save that wrote
  // nothing does not call it): what belongs to the save, such as its entry
  // in the history of changes, is done under the same lock.
  using SavedHook = std::function<void(const std::vector<SavedKey>&)>;
  // `beforeWrite`, when given, runs once the lock is taken and before the
  // file is read again and written, with the keys this object changed (their
  // `after` is the value it holds): a value that must be made while no other
  // saver can write, such as a credential encrypted under the passphrase kept
  // at that moment, is set there with update or remove, and this save writes
  // what the object holds when it returns (nothing, when no change is left).
  using BeforeWriteHook = std::function<void(IniFile&, const std::vector<SavedKey>& changed)>;
  std::vector<SavedKey> save(const SavedHook& whileLocked = {},
                             const BeforeWriteHook& beforeWrite = {});

  // Changes the file in one step under its lock, for a change that depends on
  // what the file holds at that moment (a key made once by whichever program
  // comes first, a value rewritten from the one stored): takes the lock as
  // save does, loads `path` as it is on disk now, runs `change` on this object
  // and writes what it changed, as save does; `whileLocked` then runs, with
  // the keys written (none, when there was nothing to write), before the lock
  // is let go. An error raised by `change` writes nothing. Returns the keys
  // written.
  std::vector<SavedKey> changeLocked(const std::filesystem::path& path,
                                     const std::function<void(IniFile&)>& change,
                                     const SavedHook& whileLocked = {});

  // The file content this object would write if nothing had changed on disk
  // since the load: the loaded bytes with this object's changes applied.
  std::string serialize() const;

  // True when the file as loaded was UTF-8 and was recoded on reading.
  bool readAsUtf8() const;
  // The next save writes the file even when nothing changed (in code page
  // 852, as every save does).
  void rewriteOnSave();

  const std::filesystem::path& path() const;
  // Numbers (from 1) of the lines the last load could not read as a section,
  // a key or a comment (kept in the file as they are).
  std::vector<std::size_t> strayLines() const;
  // True when there are changes that save would write.
  bool modified() const;

  struct Document;

 private:
  std::unique_ptr<Document> m_doc;
  std::filesystem::path m_path;
};

// The settings store: settings objects by name. `ini(name, true)` gives the one
// shared object of that name for the current host (the options object and the
// printing, forms and mail components all use the one named "Ustawienia");
// `ini(name, false)` gives a new object each time. The object is not loaded:
// the caller loads it from the file it means. Each rt::Host has its own store,
// so a fresh host starts with no shared objects.
class Ustawienia : public rt::Object {
 public:
  RT_CLASS(USTAWIENIA)

  static std::shared_ptr<IniFile> ini(std::string_view name, bool shared = true);
};

}  // namespace core
