/*
 * Converts text between UTF-8 and the two single-byte code pages. Each code page gets a table,
 * filled through iconv on first use, that serves both directions; later conversions are plain
 * lookups. Bytes below 0x80 bypass the tables when converting, as they are the same on both sides.
 * The UTF-8 "code page" has no table and is handled before any lookup.
 */
#include "host/runtime/codepage.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

#include "host/runtime/error.h"

namespace rt {

namespace {

struct Table {
  std::array<char32_t, 256> toUnicode{};
  std::array<std::string, 256> toUtf8;
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

// Writes at most three bytes, so `c` must not exceed U+FFFF. For U+0142 (ł) the result is C5 82.
void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The tables come from iconv once; a byte iconv does not map (CP1250 has a few
// holes) stands for the C1 control of the same number, which keeps the round
// trip lossless.
Table build(const char* name) {
  Table t;
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) raise(std::string("Brak strony kodowej ") + name);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    // Puts the converter back in its initial state, so a byte that failed cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t cpt = static_cast<char32_t>(b);
    // Of the 8 output bytes exactly 4 must remain, meaning one UTF-32 character was written. In
    // every other case `cpt` keeps the byte's own number.
    if (b >= 0x80 && iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 4) {
      cpt = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    }
    t.toUnicode[b] = cpt;
    appendUtf8(cpt, t.toUtf8[b]);
    // emplace keeps the first entry, so if two bytes shared a character, the lower byte would be
    // used on the way back.
    t.fromUnicode.emplace(cpt, static_cast<unsigned char>(b));
  }
  iconv_close(cd);
  return t;
}

// Both tables are built on the first call, whichever page is asked for. Any value other than Cp852
// gets the CP1250 table, so callers must deal with Utf8 first.
const Table& table(CodePage cp) {
  static const Table cp852 = build("CP852");
  static const Table cp1250 = build("CP1250");
  return cp == CodePage::Cp852 ? cp852 : cp1250;
}

// The bytes with every sequence that is not valid UTF-8 as U+FFFD.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Length 0 marks a byte that cannot start a character: continuation bytes, C0 and C1 (overlong
    // forms only) and F5 upwards.
    int len = b0 < 0x80                    ? 1
              : (b0 >= 0xC2 && b0 <= 0xDF) ? 2
              : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
              : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                           : 0;
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t c = len > 1 ? (b0 & (0x7F >> len)) : b0;
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (ok && ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
               (len == 4 && (c < 0x10000 || c > 0x10FFFF)))) {
      ok = false;
    }
    if (!ok) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character after a broken sequence is still found.
      // The cut-off sequence E2 82 gives two U+FFFD.
      ++i;
      continue;
    }
    out.append(s.substr(i, static_cast<std::size_t>(len)));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace

const char* codePageName(CodePage cp) {
  switch (cp) {
    case CodePage::Cp852:
      return "852";
    case CodePage::Cp1250:
      return "1250";
    case CodePage::Utf8:
      return "UTF-8";
  }
  return "";
}

char32_t codePointOf(CodePage cp, unsigned char byte) {
  // A single byte from 0x80 up is never a whole UTF-8 character.
  if (cp == CodePage::Utf8) return byte < 0x80 ? byte : 0xFFFD;
  return table(cp).toUnicode[byte];
}

std::string toUtf8(CodePage cp, std::string_view bytes) {
  if (cp == CodePage::Utf8) return validUtf8(bytes);
  const Table& t = table(cp);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += t.toUtf8[b];
    }
  }
  return out;
}

// For Utf8 the text is returned unchanged, without the check that toUtf8 makes. For the code pages
// a well-formed character gives exactly one byte, so a four-byte emoji becomes a single '?'.
std::string fromUtf8(CodePage cp, std::string_view s) {
  if (cp == CodePage::Utf8) return std::string(s);
  const Table& t = table(cp);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    // A stray continuation byte gets length 1 and so fails the test below.
    const int len = (b0 >= 0xF0) ? 4 : (b0 >= 0xE0) ? 3 : (b0 >= 0xC0) ? 2 : 1;
    char32_t c = 0;
    bool ok = len > 1 && i + len <= s.size();
    if (ok) {
      c = b0 & (0x7F >> len);
      for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (b & 0x3F);
      }
    }
    if (!ok) {
      // Broken input gives one '?' per skipped byte, and reading resumes at the next byte.
      out.push_back('?');
      ++i;
      continue;
    }
    auto it = t.fromUnicode.find(c);
    out.push_back(it == t.fromUnicode.end() ? '?' : static_cast<char>(it->second));
    i += len;
  }
  return out;
}

}  // namespace rt
