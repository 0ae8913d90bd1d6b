// The credential passphrase of an installation, kept in the core folder's
// credential settings file (code page 852, like every settings file):
//
//   KatalogRdzenia + "Szyfrowanie.ini"
//   [Poświadczenia]
//   Hasło=<the passphrase every credential is encrypted under>
//   PoprzednieHasło=<the one before it, only while a change of passphrase
//                    is re-encrypting the stored credentials>
//
// An installation starts without the file: credentials stored then, and by
// earlier versions, are under the built-in passphrase, which every cipher
// made from the settings still tries last. The first credential encrypted
// makes a random passphrase (from the system's cryptographic random source)
// in the file, so from then on reading the settings files is not enough to
// read the credentials. The file is made and kept readable by its owner and
// group only (0640, or narrower as an administrator set it); a wider mode is
// narrowed before a passphrase is written into it. Passphrases are never
// logged, shown or put into a message.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/ini_file.h"

namespace core {

inline constexpr std::string_view kPreviousCredentialKey = "PoprzednieHasło";

// KatalogRdzenia + "Szyfrowanie.ini"; empty when the core folder is not set.
std::filesystem::path credentialSettingsFile();

// The passphrases the file holds now ("" for a missing file, section or key,
// or a blank value). The texts are cleansed when the object goes.
struct CredentialPassphrases {
  std::string current;   // "Hasło"
  std::string previous;  // "PoprzednieHasło"
  CredentialPassphrases() = default;
  CredentialPassphrases(const CredentialPassphrases&) = delete;
  CredentialPassphrases& operator=(const CredentialPassphrases&) = delete;
  ~CredentialPassphrases();
};
void readCredentialPassphrases(CredentialPassphrases& out);

// The installation's own passphrase, made now when the file has none. Made
// once: under the file's lock the file is read again, and of several
// programs doing this at once the first writes its new passphrase (flushed to
// disk before anything is encrypted under it) and the others take that one.
// A missing core folder (its parent existing) is made. Empty when no core
// folder is set: there is nowhere to keep a passphrase, and the built-in one
// applies. A file that cannot be written is a run-time error naming it.
std::string ensureCredentialPassphrase();

// A new random passphrase: 44 characters of Base64 over 33 random bytes.
std::string randomCredentialPassphrase();

// Why a passphrase an administrator gives cannot be used (in Polish, never
// quoting it); "" when it can.
std::string credentialPassphraseProblem(std::string_view passphrase);

// A settings file holding credentials, and which of its keys are ones.
struct CredentialStore {
  std::filesystem::path file;
  std::function<bool(std::string_view section, std::string_view key)> isCredential;
};

// A hook for IniFile::save that keeps every credential the save writes
// readable. A value encrypted before the save may be under a passphrase that
// a change of passphrase (which holds the company's settings file locked from
// its start to its end, and each other store while it re-encrypts it) drops
// before the save lands. Under the file's lock the hook reads the passphrases
// again, and each changed credential (keys `isCredential` names) that is not
// under the one kept now is encrypted again under it, from the clear text this
// process encrypted; when that clear text is the one the object loaded, the
// value loaded is put back instead, so nothing is written for it; so is the
// value loaded when no passphrase kept or used here opens the new one (a
// stored form an object held since its load, re-encrypted in the file since
// by a change of passphrase). A value already under the current passphrase
// keeps its bytes.
IniFile::BeforeWriteHook sealCredentials(
    std::function<bool(std::string_view section, std::string_view key)> isCredential);

struct CredentialRotation {
  int reencrypted = 0;
  // "FILE [Section] Key" of stored values no passphrase opens (damaged, or
  // made under a passphrase this installation never had); left as they are.
  std::vector<std::string> unreadable;
  // A change of passphrase cut short before was finished first.
  bool finishedEarlier = false;
};

// Changes the installation's passphrase to `chosen` (empty: a new random one)
// and re-encrypts under it every credential of the stores. The first store
// is the company's settings file: the whole change runs under its lock, so
// two changes never interleave, and it is written in one save. The order
// makes a crash at any moment harmless: the new passphrase, with the old one
// as "PoprzednieHasło", is on disk before any value is encrypted under it;
// the other stores, then the first, are rewritten; only then, still under the
// lock, is the old passphrase dropped. A change found cut short (an old
// passphrase still kept) is finished first. Files of the stores that do not
// exist are passed over. The core folder not set, or a file that cannot be
// written, is a run-time error; every credential stays readable then.
CredentialRotation rotateCredentialPassphrase(std::string chosen,
                                              const std::vector<CredentialStore>& stores);

}  // namespace core
