/*
 * Turns bytes into one-line Base64 and back through OpenSSL's block functions, checking the
 * characters, length and padding itself before decoding. The text pair wraps the byte pair with a
 * conversion to or from code page 852. A failed decode travels up as an empty optional, while the
 * empty text succeeds with no bytes.
 */
#include "host/core/base64.h"

#include <openssl/evp.h>

#include <array>

#include "host/runtime/blank.h"
#include "host/runtime/codepage.h"

namespace core {

std::string base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8. The NUL
  // that EVP_EncodeBlock adds falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

namespace {

constexpr std::array<bool, 256> alphabet() {
  std::array<bool, 256> a{};
  for (char c = 'A'; c <= 'Z'; ++c) a[static_cast<unsigned char>(c)] = true;
  for (char c = 'a'; c <= 'z'; ++c) a[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) a[static_cast<unsigned char>(c)] = true;
  a['+'] = a['/'] = true;
  return a;
}

// Indexed by the character as unsigned char, so bytes above 127 stay inside the table.
constexpr auto kAlphabet = alphabet();

}  // namespace

std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  std::size_t padding = 0;
  for (char c : text) {
    if (rt::isBlankChar(c)) continue;
    if (c == '=') {
      ++padding;
    } else if (padding > 0 || !kAlphabet[static_cast<unsigned char>(c)]) {
      return std::nullopt;
    }
    clean.push_back(c);
  }
  if (clean.empty()) return std::string();
  if (clean.size() % 4 != 0 || padding > 2) return std::nullopt;
  // "TQ==" has 4 characters, so 3 bytes are reserved and decoded; taking off the padding of 2
  // leaves the single byte "M".
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::string base64EncodeText(std::string_view utf8) {
  return base64Encode(rt::utf8ToCp852(utf8));
}

std::optional<std::string> base64DecodeText(std::string_view text) {
  auto bytes = base64Decode(text);
  if (!bytes) return std::nullopt;
  return rt::cp852ToUtf8(*bytes);
}

}  // namespace core
