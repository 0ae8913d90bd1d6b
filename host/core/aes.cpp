#include "host/core/aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

#include "host/core/base64.h"
#include "host/core/ini_file.h"
#include "host/runtime/blank.h"
#include "host/runtime/host.h"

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
constexpr std::string_view kSalt = "opcje/poswiadczenia/v1";

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};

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

}  // namespace

std::string credentialPassphrase() {
  const rt::Value folder = rt::host().get("KatalogRdzenia");
  if (folder.isText() && !folder.asText().empty()) {
    IniFile ini;
    ini.load(std::filesystem::path(folder.asText()) / std::string(kCredentialSettingsFile));
    std::string value = ini.get(kCredentialSection, kCredentialKey);
    if (!rt::isBlank(value)) return value;
  }
  return std::string(kDefaultCredentialPassphrase);
}

Aes::Aes(std::string_view passphrase) {
  if (passphrase.empty()) rt::raise("Szyfr danych dostępowych: puste hasło szyfrowania");
  deriveKey(passphrase, "aes-256-cbc", m_encKey.data(), m_encKey.size());
  deriveKey(passphrase, "hmac-sha256", m_macKey.data(), m_macKey.size());
}

Aes::~Aes() {
  OPENSSL_cleanse(m_encKey.data(), m_encKey.size());
  OPENSSL_cleanse(m_macKey.data(), m_macKey.size());
}

std::shared_ptr<Aes> Aes::fromSettings() {
  std::string passphrase = credentialPassphrase();
  auto cipher = std::make_shared<Aes>(passphrase);
  OPENSSL_cleanse(passphrase.data(), passphrase.size());
  return cipher;
}

std::string Aes::encrypt(std::string_view clear) const {
  std::string buf(kBlock + clear.size() + kBlock + kTag, '\0');
  auto* out = reinterpret_cast<unsigned char*>(buf.data());
  if (RAND_bytes(out, kBlock) != 1) rt::raise("Szyfr danych dostępowych: brak liczb losowych");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_encKey.data(), out) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out + kBlock, &n1,
                        reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + kBlock + n1, &n2) != 1) {
    rt::raise("Szyfr danych dostępowych: błąd szyfrowania");
  }
  const std::size_t body = kBlock + static_cast<std::size_t>(n1 + n2);
  const auto tag = tagOf(m_macKey, out, body);
  std::copy(tag.begin(), tag.end(), out + body);
  buf.resize(body + kTag);
  return base64Encode(buf);
}

std::optional<std::string> Aes::decrypt(std::string_view stored) const {
  auto raw = base64Decode(stored);
  // At least the vector, one block and the tag, in whole blocks.
  if (!raw || raw->size() < 2 * kBlock + kTag || raw->size() % kBlock != 0) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(raw->data());
  const std::size_t body = raw->size() - kTag;
  const auto tag = tagOf(m_macKey, in, body);
  if (CRYPTO_memcmp(tag.data(), in + body, kTag) != 0) return std::nullopt;
  std::string clear(body, '\0');
  auto* out = reinterpret_cast<unsigned char*>(clear.data());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_encKey.data(), in) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &n1, in + kBlock, static_cast<int>(body - kBlock)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + n1, &n2) != 1) {
    OPENSSL_cleanse(clear.data(), clear.size());
    return std::nullopt;
  }
  clear.resize(static_cast<std::size_t>(n1 + n2));
  return clear;
}

}  // namespace core
