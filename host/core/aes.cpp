/*
 * Turns text into an authenticated Base64 form and back, and offers both directions to the runtime
 * as a class. Each passphrase is derived into a cipher key and a tag key; encryption uses the
 * first pair, while decryption looks for the pair whose tag matches before it deciphers anything.
 * A cipher built from the settings reads them again through refresh, which can replace the key
 * list inside const methods, so encrypt, decrypt and passphraseOf hold m_mutex while they use the
 * keys. A process-wide store with its own mutex keeps the keys such ciphers encrypted under, and
 * decryptMade falls back to it.
 */
#include "host/core/aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

#include "host/core/base64.h"
#include "host/core/credential_key.h"

extern "C" rt::ClassObject* AESCIPHER() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<core::Aes>("Aes", nullptr)
        .method(
            "encrypt",
            [](core::Aes& a, rt::Args& args) {
              return rt::Value(a.encrypt(args.empty() ? std::string() : args[0].asText()));
            },
            rt::Visibility::Internal)
        .method(
            "decrypt",
            [](core::Aes& a, rt::Args& args) {
              auto clear = a.decrypt(args.empty() ? std::string() : args[0].asText());
              // An empty Value means the text could not be opened; a stored empty text comes back
              // as an empty string instead.
              return clear ? rt::Value(*clear) : rt::Value();
            },
            rt::Visibility::Internal)
        .finish();
  });
}

namespace core {

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kTag = 32;
// Input to every derived key: with another value here, or other info labels in setKeys, existing
// stored forms no longer match any tag.
constexpr std::string_view kSalt = "opcje/poswiadczenia/v1";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};

// HKDF with a fixed salt, so the same passphrase and info give the same key in every process. The
// info text separates the keys: setKeys calls this twice per passphrase with different labels and
// gets two unrelated keys.
void deriveKey(std::string_view passphrase, std::string_view info, unsigned char* out,
               std::size_t outLen) {
  std::unique_ptr<EVP_KDF, CtxFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) rt::raise("Szyfr danych dostępowych: brak funkcji HKDF");
  std::unique_ptr<EVP_KDF_CTX, CtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) rt::raise("Szyfr danych dostępowych: brak pamięci");
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(passphrase.data()),
                                        passphrase.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(kSalt.data()),
                                        kSalt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                        info.size()),
      OSSL_PARAM_construct_end()};
  if (EVP_KDF_derive(ctx.get(), out, outLen, params) != 1) {
    rt::raise("Szyfr danych dostępowych: nie można utworzyć klucza");
  }
}

// HMAC-SHA256 of the bytes given. Encryption and checking both pass the vector plus the
// ciphertext, so a change to either one alters the tag.
std::array<unsigned char, kTag> tagOf(const std::array<unsigned char, 32>& key,
                                      const unsigned char* data, std::size_t len) {
  std::array<unsigned char, kTag> tag{};
  unsigned int tagLen = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, len, tag.data(),
            &tagLen) ||
      tagLen != kTag) {
    rt::raise("Szyfr danych dostępowych: błąd HMAC");
  }
  return tag;
}

// The keys of the passphrases this process encrypted under, for
// decryptMade; cleansed when the process ends.
struct MadeUnder {
  struct Pair {
    std::array<unsigned char, 32> enc{}, mac{};
  };
  std::mutex mutex;
  std::vector<Pair> keys;
  ~MadeUnder() {
    for (Pair& k : keys) {
      OPENSSL_cleanse(k.enc.data(), k.enc.size());
      OPENSSL_cleanse(k.mac.data(), k.mac.size());
    }
  }
  static MadeUnder& process() {
    static MadeUnder made;
    return made;
  }
  // Called on each encryption from the settings, so known keys are skipped. Comparing the tag key
  // is enough, because both keys of a pair come from the same passphrase.
  void remember(const std::array<unsigned char, 32>& enc,
                const std::array<unsigned char, 32>& mac) {
    std::lock_guard<std::mutex> guard(mutex);
    for (const Pair& k : keys) {
      if (CRYPTO_memcmp(k.mac.data(), mac.data(), mac.size()) == 0) return;
    }
    keys.push_back({enc, mac});
  }
};

// At least the vector, one block and the tag, in whole blocks.
bool wellFormed(const std::string& raw) {
  // The minimum is 2 * 16 + 32 = 64 bytes, which is what empty text produces, since padding fills
  // a whole block.
  return raw.size() >= 2 * kBlock + kTag && raw.size() % kBlock == 0;
}

// Needs a well-formed raw: a shorter one would make the subtraction of kTag wrap around. The
// comparison takes the same time wherever the bytes differ.
bool tagMatches(const std::array<unsigned char, 32>& mac, const std::string& raw) {
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t body = raw.size() - kTag;
  const auto tag = tagOf(mac, in, body);
  return CRYPTO_memcmp(tag.data(), in + body, kTag) == 0;
}

// The clear text of a well-formed stored form whose tag matched.
std::optional<std::string> openBody(const std::array<unsigned char, 32>& enc,
                                    const std::string& raw) {
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t body = raw.size() - kTag;
  // Larger than the clear text on purpose, as OpenSSL may write up to a block more than its input.
  // For 80 raw bytes, body is 48 and the ciphertext 32; the resize below cuts the buffer to the
  // real length.
  std::string clear(body, '\0');
  auto* out = reinterpret_cast<unsigned char*>(clear.data());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, enc.data(), in) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &n1, in + kBlock, static_cast<int>(body - kBlock)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + n1, &n2) != 1) {
    // Blocks deciphered before the failure may already be in the buffer.
    OPENSSL_cleanse(clear.data(), clear.size());
    return std::nullopt;
  }
  clear.resize(static_cast<std::size_t>(n1 + n2));
  return clear;
}

}  // namespace

std::string credentialPassphrase() {
  CredentialPassphrases p;
  readCredentialPassphrases(p);
  return p.current.empty() ? std::string(kDefaultCredentialPassphrase) : p.current;
}

Aes::Aes(std::string_view passphrase) {
  setKeys({passphrase});
}

Aes::Aes(const std::vector<std::string>& passphrases) {
  if (passphrases.empty()) rt::raise("Szyfr danych dostępowych: brak hasła szyfrowania");
  setKeys(std::vector<std::string_view>(passphrases.begin(), passphrases.end()));
}

// No lock is needed here, as no other thread can hold the object yet.
Aes::Aes(FromSettings) : m_fromSettings(true) {
  refresh();
}

Aes::~Aes() {
  clearKeys();
}

void Aes::clearKeys() const {
  for (Keys& k : m_keys) {
    OPENSSL_cleanse(k.enc.data(), k.enc.size());
    OPENSSL_cleanse(k.mac.data(), k.mac.size());
  }
  m_keys.clear();
}

void Aes::setKeys(const std::vector<std::string_view>& passphrases) const {
  // Derived into a local list first, so an error on any passphrase leaves the current keys in
  // place.
  std::vector<Keys> keys(passphrases.size());
  for (std::size_t i = 0; i < passphrases.size(); ++i) {
    if (passphrases[i].empty()) rt::raise("Szyfr danych dostępowych: puste hasło szyfrowania");
    deriveKey(passphrases[i], "aes-256-cbc", keys[i].enc.data(), keys[i].enc.size());
    deriveKey(passphrases[i], "hmac-sha256", keys[i].mac.data(), keys[i].mac.size());
  }
  // The old keys are wiped before the move assignment releases their memory.
  clearKeys();
  m_keys = std::move(keys);
}

// Expects m_mutex to be held, except during construction. The digest covers both passphrases with
// a zero byte between them, so "ab" and "c" do not look the same as "a" and "bc".
bool Aes::refresh() const {
  CredentialPassphrases p;
  readCredentialPassphrases(p);
  // The passphrases themselves are not kept: a digest tells a change.
  std::string both = p.current + '\0' + p.previous;
  std::array<unsigned char, 32> seen{};
  unsigned int len = 0;
  const bool hashed =
      EVP_Digest(both.data(), both.size(), seen.data(), &len, EVP_sha256(), nullptr) == 1;
  OPENSSL_cleanse(both.data(), both.size());
  if (!hashed) rt::raise("Szyfr danych dostępowych: błąd skrótu");
  // The check for no keys forces the first load, when m_seen holds no digest yet.
  if (!m_keys.empty() && CRYPTO_memcmp(seen.data(), m_seen.data(), seen.size()) == 0) return false;
  // Order matters: the first entry encrypts, and passphraseOf reports positions in this list. The
  // built-in passphrase is added unless already present, so the list is never empty.
  std::vector<std::string_view> list;
  if (!p.current.empty()) list.push_back(p.current);
  if (!p.previous.empty() && p.previous != p.current) list.push_back(p.previous);
  if (p.current != kDefaultCredentialPassphrase && p.previous != kDefaultCredentialPassphrase) {
    list.push_back(kDefaultCredentialPassphrase);
  }
  setKeys(list);
  m_own = !p.current.empty() && p.current != kDefaultCredentialPassphrase;
  // Recorded only after setKeys succeeded; otherwise a failed change would be taken for loaded
  // next time.
  m_seen = seen;
  return true;
}

std::shared_ptr<Aes> Aes::fromSettings() {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<Aes>(new Aes(FromSettings{}));
}

std::string Aes::encrypt(std::string_view clear) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_fromSettings) {
    refresh();
    // The first credential stored makes the installation's own passphrase.
    if (!m_own) {
      std::string made = ensureCredentialPassphrase();
      const bool some = !made.empty();
      OPENSSL_cleanse(made.data(), made.size());
      // Loads the new passphrase, so that this very encryption already uses it.
      if (some) refresh();
    }
  }
  const Keys& key = m_keys.front();
  if (m_fromSettings) MadeUnder::process().remember(key.enc, key.mac);
  // Room for the vector, the text, up to one block of padding and the tag. For 20 bytes of text
  // that is 84; the ciphertext takes 32, so the final size is 16 + 32 + 32 = 80.
  std::string buf(kBlock + clear.size() + kBlock + kTag, '\0');
  auto* out = reinterpret_cast<unsigned char*>(buf.data());
  if (RAND_bytes(out, kBlock) != 1) rt::raise("Szyfr danych dostępowych: brak liczb losowych");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.enc.data(), out) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out + kBlock, &n1,
                        reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + kBlock + n1, &n2) != 1) {
    rt::raise("Szyfr danych dostępowych: błąd szyfrowania");
  }
  const std::size_t body = kBlock + static_cast<std::size_t>(n1 + n2);
  // The tag is computed last, over the vector and the finished ciphertext.
  const auto tag = tagOf(key.mac, out, body);
  std::copy(tag.begin(), tag.end(), out + body);
  buf.resize(body + kTag);
  return base64Encode(buf);
}

// Index of the passphrase whose tag the decoded stored form carries; a
// cipher from the settings reads them again once before giving up.
std::optional<std::size_t> Aes::find(const std::string& raw) const {
  // Checked first because tagMatches relies on the length. The retry below ends once the settings
  // stop changing, as refresh then returns false.
  if (!wellFormed(raw)) return std::nullopt;
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    if (tagMatches(m_keys[i].mac, raw)) return i;
  }
  // Made under a passphrase another program set since this cipher read them.
  if (m_fromSettings && refresh()) return find(raw);
  return std::nullopt;
}

std::optional<std::size_t> Aes::passphraseOf(std::string_view stored) const {
  auto raw = base64Decode(stored);
  if (!raw) return std::nullopt;
  std::lock_guard<std::mutex> guard(m_mutex);
  return find(*raw);
}

std::optional<std::string> Aes::decrypt(std::string_view stored) const {
  auto raw = base64Decode(stored);
  if (!raw) return std::nullopt;
  std::lock_guard<std::mutex> guard(m_mutex);
  // The index holds only while the lock does, since a later refresh may reorder or shorten m_keys.
  const std::optional<std::size_t> at = find(*raw);
  if (!at) return std::nullopt;
  return openBody(m_keys[*at].enc, *raw);
}

std::optional<std::string> Aes::decryptMade(std::string_view stored) const {
  // decrypt has released m_mutex by the time it returns, so the two mutexes are not held together
  // here; encrypt takes the store's mutex while holding m_mutex.
  if (auto clear = decrypt(stored)) return clear;
  auto raw = base64Decode(stored);
  if (!raw || !wellFormed(*raw)) return std::nullopt;
  MadeUnder& made = MadeUnder::process();
  std::lock_guard<std::mutex> guard(made.mutex);
  for (const MadeUnder::Pair& k : made.keys) {
    if (tagMatches(k.mac, *raw)) return openBody(k.enc, *raw);
  }
  return std::nullopt;
}

}  // namespace core
