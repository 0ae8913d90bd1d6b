// The credential cipher of the runtime: AES-256 in CBC mode with PKCS#7
// padding and a fresh random initialisation vector for every encryption,
// followed by an HMAC-SHA256 tag over vector and ciphertext, so that a value
// stored under another passphrase, or damaged, is recognised instead of
// decrypting to garbage. Both keys are derived from the credential passphrase
// with HKDF-SHA256.
//
// Stored form: one line of standard Base64 of
//   IV (16 bytes) | ciphertext (16 * n bytes) | tag (32 bytes),
// so the decoded length is always a multiple of 16. The clear text is taken
// as its UTF-8 bytes, so no character of a password is lost.
//
// The credential passphrase is a setting of the host kept outside the
// settings file Ustawienia.ini: key "Hasło" of section "Poświadczenia" in
// KatalogRdzenia + "Szyfrowanie.ini" (the core folder, see credential_key.h).
// A cipher made from the settings encrypts under that passphrase, making a
// random one there the first time it encrypts when the file has none, and
// decrypts under it, under the previous one a change of passphrase keeps
// while it runs, and last under kDefaultCredentialPassphrase, the built-in
// one every installation started with and that stored files rely on (the tag
// tells which passphrase a stored form was made under). The passphrase is
// never logged or shown.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* AESCIPHER();

namespace core {

inline constexpr std::string_view kDefaultCredentialPassphrase = "Qm7TfR2xVpL9dHe4";
inline constexpr std::string_view kCredentialSettingsFile = "Szyfrowanie.ini";
inline constexpr std::string_view kCredentialSection = "Poświadczenia";
inline constexpr std::string_view kCredentialKey = "Hasło";

// The passphrase credentials are encrypted under now: the installation's
// own, else the built-in one. Reading it makes nothing.
std::string credentialPassphrase();

class Aes : public rt::Object {
 public:
  RT_CLASS(AESCIPHER)

  // The cipher under the given passphrase (any non-empty text).
  explicit Aes(std::string_view passphrase);
  // Encrypts under the first passphrase, decrypts under any of them (tried
  // in order); at least one, none empty.
  explicit Aes(const std::vector<std::string>& passphrases);
  ~Aes() override;
  Aes(const Aes&) = delete;
  Aes& operator=(const Aes&) = delete;

  // A cipher under the host's credential passphrases (see above). It reads
  // the settings again before each encryption, and before giving up on a
  // stored form, so a passphrase another program made or changed meanwhile
  // is used.
  static std::shared_ptr<Aes> fromSettings();

  // The stored form of the clear text (one line of Base64). Every call draws
  // a new random vector, so the same text gives a different stored form each
  // time. A failure of the random source or of the cipher, or a passphrase
  // that cannot be made, is a run-time error; it never yields a clear value.
  std::string encrypt(std::string_view clear) const;
  // The clear text of a stored form; nothing when the text is not Base64,
  // its length is not that of a stored form, or it was not made under any
  // of the cipher's passphrases (the tag does not match, or the padding is
  // wrong).
  std::optional<std::string> decrypt(std::string_view stored) const;
  // Which passphrase the stored form was made under: 0 the one encryption
  // uses, then the older ones in order; nothing when none.
  std::optional<std::size_t> passphraseOf(std::string_view stored) const;
  // The clear text of a stored form as decrypt gives it, or else, when no
  // passphrase of the cipher opens it, as one this process encrypted under
  // before does: a cipher from the settings remembers, for the life of the
  // process and in memory only, the keys of every passphrase it encrypted
  // under, so that a value made just before a change of passphrase dropped
  // that one can still be encrypted again under the new one. Nothing when
  // none opens it.
  std::optional<std::string> decryptMade(std::string_view stored) const;

 private:
  struct FromSettings {};
  explicit Aes(FromSettings);
  struct Keys {
    std::array<unsigned char, 32> enc{};
    std::array<unsigned char, 32> mac{};
  };
  void setKeys(const std::vector<std::string_view>& passphrases) const;
  void clearKeys() const;
  // Settings mode: reads the passphrases again; true when they changed.
  bool refresh() const;
  std::optional<std::size_t> find(const std::string& raw) const;

  const bool m_fromSettings = false;
  mutable std::mutex m_mutex;
  mutable std::vector<Keys> m_keys;                // [0] encrypts
  mutable bool m_own = false;                      // [0] is the installation's own passphrase
  mutable std::array<unsigned char, 32> m_seen{};  // digest of the passphrases read
};

}  // namespace core
