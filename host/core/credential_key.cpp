#include "host/core/credential_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "host/core/aes.h"
#include "host/core/base64.h"
#include "host/core/ini_file.h"
#include "host/runtime/blank.h"
#include "host/runtime/codepage.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "host/runtime/system_error.h"

namespace core {

namespace {

void cleanse(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

void cleanse(std::optional<std::string>& s) {
  if (s) cleanse(*s);
}

// Cleanses a text when the scope ends, however it ends.
template <typename Text>
struct Wipe {
  Text& text;
  ~Wipe() { cleanse(text); }
};
template <typename Text>
Wipe(Text&) -> Wipe<Text>;

// Makes the credential settings file, or narrows the mode of the one there,
// before a passphrase goes into it: readable by its owner and group only. The
// saves that follow keep that mode.
void prepareFile(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  struct stat st {};
  if (!folder.empty() && ::stat(folder.c_str(), &st) != 0) {
    // The core folder of a company made without one.
    if (errno != ENOENT || (::mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST)) {
      rt::raise("Nie można utworzyć folderu rdzenia " + folder.string() + ": " +
                rt::systemErrorText(errno));
    }
  }
  bool made = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) {
    rt::raise("Nie można zapisać pliku " + path.string() + ": " + rt::systemErrorText(errno));
  }
  int err = 0;
  bool wide = false;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else {
    const mode_t mode = st.st_mode & 07777;
    // A new file gets 0640 whatever the umask; one an administrator narrowed
    // further stays so.
    const mode_t want = made ? 0640 : ((mode & (S_IRUSR | S_IWUSR | S_IRGRP)) | S_IRUSR | S_IWUSR);
    if (mode != want && ::fchmod(fd, want) != 0) {
      // Not ours to change: still fine unless other users can read it.
      if ((mode & S_IRWXO) != 0) err = errno, wide = true;
    }
  }
  ::close(fd);
  if (wide) {
    rt::raise("Plik " + path.string() +
              " jest dostępny dla innych użytkowników, a jego uprawnień nie można zawęzić: " +
              rt::systemErrorText(err));
  }
  if (err) rt::raise("Nie można odczytać pliku " + path.string() + ": " + rt::systemErrorText(err));
}

// Writes the passphrases into the file under its lock ("" removes the
// previous one), flushed to disk before it returns.
void writePassphrases(const std::filesystem::path& path, const std::string& current,
                      const std::string& previous) {
  IniFile ini;
  ini.changeLocked(path, [&](IniFile& f) {
    f.update(kCredentialSection, kCredentialKey, current);
    if (previous.empty()) {
      f.remove(kCredentialSection, kPreviousCredentialKey);
    } else {
      f.update(kCredentialSection, kPreviousCredentialKey, previous);
    }
  });
}

// A cipher encrypting under the first passphrase and decrypting under every
// one given (blank ones and repeats left out) and the built-in one.
std::unique_ptr<Aes> keyring(std::initializer_list<const std::string*> passphrases) {
  std::vector<std::string> list;
  auto add = [&](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& have : list) {
      if (have == p) return;
    }
    list.push_back(p);
  };
  for (const std::string* p : passphrases) add(*p);
  add(std::string(kDefaultCredentialPassphrase));
  auto cipher = std::make_unique<Aes>(list);
  for (std::string& p : list) cleanse(p);
  return cipher;
}

// Re-encrypts under the cipher's first passphrase every credential of the
// object that is under another one it has; returns how many. Values no
// passphrase opens are left as they are and named in `unreadable`.
int reencrypt(IniFile& ini, const CredentialStore& store, const Aes& keys,
              std::vector<std::string>* unreadable) {
  int n = 0;
  for (const std::string& section : ini.sections()) {
    for (const std::string& key : ini.keys(section)) {
      if (!store.isCredential(section, key)) continue;
      const std::string stored = ini.get(section, key);
      if (rt::isBlank(stored)) continue;
      const std::optional<std::size_t> under = keys.passphraseOf(stored);
      if (under == std::size_t{0}) continue;
      std::optional<std::string> clear;
      if (under) clear = keys.decrypt(stored);
      if (!clear) {
        if (unreadable) {
          unreadable->push_back(store.file.filename().string() + " [" + section + "] " + key);
        }
        continue;
      }
      ini.update(section, key, keys.encrypt(*clear));
      cleanse(*clear);
      ++n;
    }
  }
  return n;
}

// The same over a store's file on disk, under its lock; a missing file has
// nothing to re-encrypt and is not made.
int reencryptFile(const CredentialStore& store, const Aes& keys,
                  std::vector<std::string>* unreadable) {
  std::error_code ec;
  if (!std::filesystem::exists(store.file, ec)) return 0;
  int n = 0;
  IniFile ini;
  ini.changeLocked(store.file, [&](IniFile& f) { n = reencrypt(f, store, keys, unreadable); });
  return n;
}

}  // namespace

CredentialPassphrases::~CredentialPassphrases() {
  cleanse(current);
  cleanse(previous);
}

std::filesystem::path credentialSettingsFile() {
  const rt::Value folder = rt::host().get("KatalogRdzenia");
  if (!folder.isText() || folder.asText().empty()) return {};
  return std::filesystem::path(folder.asText()) / std::string(kCredentialSettingsFile);
}

void readCredentialPassphrases(CredentialPassphrases& out) {
  cleanse(out.current);
  cleanse(out.previous);
  const std::filesystem::path path = credentialSettingsFile();
  if (path.empty()) return;
  IniFile ini;
  ini.load(path);
  out.current = ini.get(kCredentialSection, kCredentialKey);
  if (rt::isBlank(out.current)) cleanse(out.current);
  out.previous = ini.get(kCredentialSection, kPreviousCredentialKey);
  if (rt::isBlank(out.previous)) cleanse(out.previous);
}

std::string randomCredentialPassphrase() {
  std::string bytes(33, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) !=
      1) {
    rt::raise("Szyfr danych dostępowych: brak liczb losowych");
  }
  std::string passphrase = base64Encode(bytes);
  cleanse(bytes);
  return passphrase;
}

std::string credentialPassphraseProblem(std::string_view passphrase) {
  if (rt::isBlank(passphrase)) return "puste hasło szyfrowania";
  if (passphrase.find_first_of("\r\n") != std::string_view::npos) {
    return "hasło szyfrowania nie może zawierać końca wiersza";
  }
  if (rt::trimBlanks(passphrase).size() != passphrase.size()) {
    return "hasło szyfrowania nie może zaczynać się ani kończyć odstępem";
  }
  // The file keeps it in code page 852: it must come back the same.
  std::string stored = rt::utf8ToCp852(passphrase);
  std::string back = rt::cp852ToUtf8(stored);
  const bool same = back == passphrase;
  cleanse(stored);
  cleanse(back);
  if (!same) return "hasło szyfrowania zawiera znaki spoza kodu 852";
  std::size_t characters = 0;
  for (char c : passphrase) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < 16) return "hasło szyfrowania musi mieć co najmniej 16 znaków";
  if (passphrase == kDefaultCredentialPassphrase) {
    return "to jest wbudowane hasło szyfrowania, znane każdemu; podaj inne";
  }
  return {};
}

std::string ensureCredentialPassphrase() {
  const std::filesystem::path path = credentialSettingsFile();
  if (path.empty()) return {};
  prepareFile(path);
  std::string passphrase;
  try {
    IniFile ini;
    ini.changeLocked(path, [&](IniFile& f) {
      std::string stored = f.get(kCredentialSection, kCredentialKey);
      // The built-in one is no passphrase of this installation.
      if (!rt::isBlank(stored) && stored != kDefaultCredentialPassphrase) {
        passphrase = std::move(stored);
        return;
      }
      cleanse(stored);
      passphrase = randomCredentialPassphrase();
      f.update(kCredentialSection, kCredentialKey, passphrase);
    });
  } catch (...) {
    cleanse(passphrase);
    throw;
  }
  return passphrase;
}

IniFile::BeforeWriteHook sealCredentials(
    std::function<bool(std::string_view section, std::string_view key)> isCredential) {
  return [isCredential = std::move(isCredential)](IniFile& ini,
                                                  const std::vector<IniFile::SavedKey>& changed) {
    std::shared_ptr<Aes> cipher;
    for (const IniFile::SavedKey& k : changed) {
      if (!k.after || rt::isBlank(*k.after) || !isCredential(k.section, k.key)) continue;
      // The passphrases as the core folder holds them now, under the lock.
      if (!cipher) cipher = Aes::fromSettings();
      if (cipher->passphraseOf(*k.after) == std::size_t{0}) continue;
      std::optional<std::string> clear = cipher->decryptMade(*k.after);
      Wipe wipeClear{clear};
      if (!clear) {
        // Neither made here nor under a passphrase kept: a stored form held
        // since a load, which a change of passphrase has since re-encrypted
        // in the file. The file keeps its value.
        if (k.before) ini.update(k.section, k.key, *k.before);
        continue;
      }
      std::optional<std::string> loaded;
      Wipe wipeLoaded{loaded};
      if (k.before) loaded = cipher->decryptMade(*k.before);
      if (loaded == clear) {
        ini.update(k.section, k.key, *k.before);
      } else {
        ini.update(k.section, k.key, cipher->encrypt(*clear));
      }
    }
  };
}

CredentialRotation rotateCredentialPassphrase(std::string chosen,
                                              const std::vector<CredentialStore>& stores) {
  Wipe wipeChosen{chosen};
  const std::filesystem::path passFile = credentialSettingsFile();
  if (passFile.empty()) {
    rt::raise(
        "Nie ustawiono folderu rdzenia (KatalogRdzenia): nie ma gdzie zapisać hasła szyfrowania");
  }
  if (stores.empty()) rt::raise("Zmiana hasła szyfrowania: nie podano plików z danymi dostępowymi");
  if (!chosen.empty()) {
    if (const std::string why = credentialPassphraseProblem(chosen); !why.empty()) rt::raise(why);
  }
  prepareFile(passFile);
  CredentialRotation result;
  // A change cut short is finished in a round of its own (its old passphrase
  // must stay until the company's file is written); the change asked for is
  // the next round. Another program cannot start a change in between without
  // finishing its own the same way, so two rounds do unless files are
  // damaged meanwhile.
  for (int round = 0; round < 4; ++round) {
    bool done = false;
    std::string target;
    Wipe wipeTarget{target};
    IniFile first;
    first.changeLocked(
        stores.front().file,
        [&](IniFile& ini) {
          CredentialPassphrases p;
          readCredentialPassphrases(p);
          if (!p.previous.empty()) {
            result.finishedEarlier = true;
            target = !p.current.empty() ? p.current : p.previous;
            const auto keys = keyring({&target, &p.previous, &p.current});
            for (std::size_t i = 1; i < stores.size(); ++i)
              reencryptFile(stores[i], *keys, nullptr);
            reencrypt(ini, stores.front(), *keys, nullptr);
            return;
          }
          target = chosen.empty() ? randomCredentialPassphrase() : chosen;
          const bool own = !p.current.empty() && p.current != kDefaultCredentialPassphrase;
          // The new passphrase is on disk, with the old one kept, before any
          // value is encrypted under it.
          writePassphrases(passFile, target, own ? p.current : std::string());
          CredentialPassphrases now;
          readCredentialPassphrases(now);
          if (now.current != target) {
            rt::raise("Hasło szyfrowania nie zostało zapisane w pliku " + passFile.string() +
                      " tak, jak je podano");
          }
          const auto keys = keyring({&target, &p.current});
          for (std::size_t i = 1; i < stores.size(); ++i) {
            result.reencrypted += reencryptFile(stores[i], *keys, &result.unreadable);
          }
          result.reencrypted += reencrypt(ini, stores.front(), *keys, &result.unreadable);
          done = true;
        },
        // Every value is under the new passphrase now: the old one goes, while
        // the company's file is still locked.
        [&](const std::vector<IniFile::SavedKey>&) {
          writePassphrases(passFile, target, std::string());
        });
    if (done) return result;
  }
  rt::raise("Nie można dokończyć zmiany hasła szyfrowania w pliku " + passFile.string() +
            ": inny program wciąż ją przerywa");
}

}  // namespace core
