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
// KatalogRdzenia + "Szyfrowanie.ini" (the core folder). When that file, the
// section or the key is missing or blank, the passphrase is
// kDefaultCredentialPassphrase, the one every installation starts with.
// Credentials stored under one passphrase can be read back only under the
// same one. The passphrase is never logged or shown.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* AESCIPHER();

namespace core {

inline constexpr std::string_view kDefaultCredentialPassphrase = "Qm7TfR2xVpL9dHe4";
inline constexpr std::string_view kCredentialSettingsFile = "Szyfrowanie.ini";
inline constexpr std::string_view kCredentialSection = "Poświadczenia";
inline constexpr std::string_view kCredentialKey = "Hasło";

// The credential passphrase as the host keeps it (see above).
std::string credentialPassphrase();

class Aes : public rt::Object {
 public:
  RT_CLASS(AESCIPHER)

  // The cipher under the given passphrase (any non-empty text).
  explicit Aes(std::string_view passphrase);
  ~Aes() override;
  Aes(const Aes&) = delete;
  Aes& operator=(const Aes&) = delete;

  // A cipher under the host's credential passphrase, read now.
  static std::shared_ptr<Aes> fromSettings();

  // The stored form of the clear text (one line of Base64). Every call draws
  // a new random vector, so the same text gives a different stored form each
  // time. A failure of the random source or of the cipher is a run-time
  // error; it never yields a clear value.
  std::string encrypt(std::string_view clear) const;
  // The clear text of a stored form; nothing when the text is not Base64,
  // its length is not that of a stored form, or it was not made under this
  // passphrase (the tag does not match, or the padding is wrong).
  std::optional<std::string> decrypt(std::string_view stored) const;

 private:
  std::array<unsigned char, 32> m_encKey{};
  std::array<unsigned char, 32> m_macKey{};
};

}  // namespace core
