// What the mail component reads from outside or puts into a header: the JSON
// answers of the sign-in's token endpoint, header texts and addresses.
// Oracles: a parsed object written out again parses to the same members;
// encoded header words decode back to the text, lines stay within 75
// characters and no line break but a fold gets in; an address without
// problems has no blank or control character and exactly one "@".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/base64.h"
#include "host/services/google_signin.h"
#include "host/services/mail_message.h"

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

void checkJson(const std::string& text) {
  const auto parsed = services::parseJsonObject(text);
  if (!parsed) return;
  std::string again = "{";
  for (const auto& [k, v] : *parsed) {
    if (again.size() > 1) again += ",";
    again += jsonString(k) + ":" + jsonString(v);
  }
  again += "}";
  if (services::parseJsonObject(again) != parsed) std::abort();
}

void checkHeader(const std::string& text) {
  const std::string h = services::encodeHeaderText(text);
  if (h == text) {
    for (unsigned char c : text) {
      if (c < 0x20 || c >= 0x7f) std::abort();
    }
    return;
  }
  std::string decoded;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = h.find("\r\n ", start);
    const std::string word = h.substr(start, nl == std::string::npos ? nl : nl - start);
    if (word.size() > 75 || word.rfind("=?UTF-8?B?", 0) != 0 || word.size() < 12 ||
        word.compare(word.size() - 2, 2, "?=") != 0) {
      std::abort();
    }
    const auto bytes = core::base64Decode(word.substr(10, word.size() - 12));
    if (!bytes) std::abort();
    decoded += *bytes;
    if (nl == std::string::npos) break;
    start = nl + 3;
  }
  if (decoded != text) std::abort();
}

void checkAddress(const std::string& text) {
  if (services::addressProblem(text)) return;
  int at = 0;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f) std::abort();
    at += c == '@';
  }
  if (at != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkJson(text);
  checkHeader(text);
  checkAddress(text);
  return 0;
}
