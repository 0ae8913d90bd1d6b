/*
 * Checks a message and turns it into the two things SMTP needs: a recipient list and the MIME
 * text. The checks come first, because the builder puts addresses into headers as they stand and
 * takes the Message-ID domain from the sender without testing it again. Names and subjects go
 * through header encoding, while the body gets uniform line ends and then Base64. Nothing is
 * shared between calls; the time comes from the caller and only the Message-ID is random.
 */
#include "host/services/mail_message.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/core/base64.h"
#include "host/runtime/error.h"

namespace services {

namespace {

// Takes an unsigned byte: as a signed char, the bytes of a Polish letter would be negative and
// count as control characters.
bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// True for an empty text, so an empty subject passes through unencoded.
bool plainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7f;
  });
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, so that a damaged text still moves on).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

// Gives two digits per byte, high half first: 0xa7 becomes "a7", and 16 bytes make 32 characters.
// Raises an error rather than return a predictable identifier.
std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) {
    rt::raise("Nie można wylosować identyfikatora wiadomości");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string displayName(std::string_view name) {
  if (name.empty()) return {};
  if (plainAscii(name)) {
    std::string q = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') q.push_back('\\');
      q.push_back(c);
    }
    return q + "\" ";
  }
  return encodeHeaderText(name) + " ";
}

std::string addressList(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& a : list) {
    // The space after the line break marks a continuation line; without it the next address would
    // read as a new header.
    if (!out.empty()) out += ",\r\n ";
    out += a;
  }
  return out;
}

// CR LF, a lone CR and a lone LF each become one CR LF, so "a\r\n\nb" keeps its empty line as
// "a\r\n\r\nb".
std::string crlfBody(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 32);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> addressProblem(std::string_view address) {
  const std::string shown(address);
  const auto at = address.rfind('@');
  // Searching from both ends finds the same "@" only when there is exactly one.
  bool bad = address.empty() || at == std::string_view::npos || at == 0 ||
             at + 1 == address.size() || address.find('@') != at;
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f ||
        std::string_view("<>()[]\\,;:\"").find(c) != std::string_view::npos) {
      bad = true;
    }
  }
  if (!bad && address.substr(at + 1).find('.') == std::string_view::npos &&
      address.substr(at + 1) != "localhost") {
    // A bare host name is allowed only for the local machine.
    bad = address.substr(at + 1).find_first_not_of("0123456789.") != std::string_view::npos;
  }
  if (!bad) return std::nullopt;
  if (address.empty()) return "Nie podano adresu e-mail.";
  // Answered without quoting the address, so its control characters do not reach the displayed
  // text.
  if (hasControl(address)) return "Adres e-mail zawiera niedozwolone znaki.";
  return "Adres e-mail „" + shown + "” jest nieprawidłowy.";
}

std::string encodeHeaderText(std::string_view text) {
  // Text holding "=?" is encoded even if plain, since a mail reader could take it for an encoded
  // word. The 900 limit leaves room for the header name within the 998 characters a mail line may
  // have.
  if (plainAscii(text) && text.find("=?") == std::string_view::npos && text.size() <= 900) {
    return std::string(text);
  }
  // 45 bytes of UTF-8 make 60 characters of Base64; with "=?UTF-8?B?" and
  // "?=" a word stays within 75.
  constexpr std::size_t kChunk = 45;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size()) {
      const std::size_t len = sequenceLength(static_cast<unsigned char>(text[end]));
      // Stops before a character that would not fit whole. With two-byte letters a word takes 22
      // of them, 44 bytes, as a 23rd would make 46.
      if (end + len - i > kChunk) break;
      end += len;
    }
    if (end == i)
      end = std::min(text.size(), i + sequenceLength(static_cast<unsigned char>(text[i])));
    // Readers drop the white space between neighbouring encoded words, so folding adds no blank to
    // the decoded text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + core::base64Encode(text.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// The body is not checked: it travels as Base64, so nothing in it can act as a header.
std::optional<std::string> messageProblem(const MailMessage& m) {
  if (auto p = addressProblem(m.fromAddress)) return "Nadawca: " + *p;
  if (m.to.empty() && m.cc.empty() && m.bcc.empty()) return "Wiadomość nie ma odbiorcy.";
  for (const auto* list : {&m.to, &m.cc, &m.bcc}) {
    for (const std::string& a : *list) {
      if (auto p = addressProblem(a)) return "Odbiorca: " + *p;
    }
  }
  if (hasControl(m.fromName)) return "Nazwa nadawcy zawiera niedozwolone znaki.";
  if (hasControl(m.subject)) return "Temat wiadomości zawiera niedozwolone znaki.";
  return std::nullopt;
}

std::string buildMimeMessage(const MailMessage& m, std::time_t now) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  // Fixed English names, because the mail date format requires them whatever the system's
  // language.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char date[64];
  std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  const std::string domain = m.fromAddress.substr(m.fromAddress.rfind('@') + 1);

  std::string out;
  out += "Date: " + std::string(date) + "\r\n";
  out += "From: " + displayName(m.fromName) + "<" + m.fromAddress + ">\r\n";
  if (!m.to.empty()) out += "To: " + addressList(m.to) + "\r\n";
  if (!m.cc.empty()) out += "Cc: " + addressList(m.cc) + "\r\n";
  out += "Subject: " + encodeHeaderText(m.subject) + "\r\n";
  out += "Message-ID: <" + randomHex(16) + "@" + domain + ">\r\n";
  if (m.receipts) {
    out += "Disposition-Notification-To: <" + m.fromAddress + ">\r\n";
    out += "Return-Receipt-To: <" + m.fromAddress + ">\r\n";
  }
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n";
  out += "\r\n";
  // Line ends are settled before encoding, since afterwards they are hidden inside the Base64.
  const std::string encoded = core::base64Encode(crlfBody(m.body));
  // MIME allows at most 76 Base64 characters per line: 80 characters give lines of 76 and 4. An
  // empty body writes no line.
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    out += encoded.substr(i, 76) + "\r\n";
  }
  return out;
}

std::vector<std::string> envelopeRecipients(const MailMessage& m) {
  std::vector<std::string> out;
  for (const auto* list : {&m.to, &m.cc, &m.bcc}) {
    for (const std::string& a : *list) {
      const bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& o) {
        return o.size() == a.size() &&
               std::equal(o.begin(), o.end(), a.begin(), [](char x, char y) {
                 return std::tolower(static_cast<unsigned char>(x)) ==
                        std::tolower(static_cast<unsigned char>(y));
               });
      });
      if (!seen) out.push_back(a);
    }
  }
  return out;
}

}  // namespace services
