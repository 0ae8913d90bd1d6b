/*
 * Compares and hashes UTF-8 names without regard to case. Text is decoded to code points, folded
 * to upper case one by one, and either compared directly or encoded again. Malformed bytes travel
 * through the same path as marked values, so they survive folding and match only the same byte.
 * NameHash and sameName share foldCodePoint, which is what lets NameMap find a key written in
 * another case.
 */
#include "host/runtime/names.h"

#include <functional>

namespace rt {

char32_t foldCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // 0xF7 is the division sign, which sits among the lower-case letters and has no upper case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // The upper case of this letter lies outside Latin-1, so subtracting 0x20 would give the wrong
  // character.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs letters as upper/lower; two runs start the pair on an odd code.
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // These have no partner next to them and must leave before the parity test, which would turn
    // 0x131 into 0x130.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // In these runs the lower-case letter is even: 0x142 (ł) gives 0x141 (Ł). Elsewhere it is odd:
    // 0x105 (ą) gives 0x104 (Ą).
    if (oddRun) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  return c;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; on malformed input returns the byte itself
// with the high bit marker so that it never equals a real code point.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 >= 0xF0) ? 4 : (b0 >= 0xE0) ? 3 : (b0 >= 0xC0) ? 2 : 0;
  // A stray continuation byte or a sequence cut off by the end of the text uses up one byte, so
  // callers' loops still move forward.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0x80000000u | b0;
  }
  // The shift leaves the payload bits of the lead byte. For C5 82 the mask is 0x1F, giving 5, and
  // the next byte makes it 0x142.
  char32_t c = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped; the bytes after it are decoded afresh and may start a valid
      // sequence.
      ++i;
      return 0x80000000u | b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += len;
  return c;
}

void encode(char32_t c, std::string& out) {
  if (c & 0x80000000u) {
    out.push_back(static_cast<char>(c & 0xFF));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void appendUtf8(char32_t codePoint, std::string& out) {
  // The mask clears the marker bit, so a caller's value cannot take the raw-byte branch of encode.
  encode(codePoint & 0x1FFFFF, out);
}

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back((b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    encode(foldCodePoint(decode(utf8, i)), out);
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      const int ua = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
      const int ub = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
      if (ua != ub) return false;
      ++i;
      ++j;
      continue;
    }
    if (foldCodePoint(decode(a, i)) != foldCodePoint(decode(b, j))) return false;
  }
  // Both texts must end together, otherwise a prefix would equal the longer name.
  return i == a.size() && j == b.size();
}

std::size_t NameHash::operator()(std::string_view s) const {
  // Names that sameName calls equal must hash alike, so a change to the folding has to reach both.
  return std::hash<std::string>{}(foldCase(s));
}

}  // namespace rt
