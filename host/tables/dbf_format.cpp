#include "host/tables/dbf_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host/runtime/error.h"

namespace tables::dbf {

namespace {

std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void putLe16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void putLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool knownVersion(std::uint8_t v) {
  switch (v) {
    case kDbase3:
    case kDbase3Memo:
    case kDbase4:
    case kDbase4Memo:
    case kFoxPro2Memo:
    case kVisualFoxPro:
    case kVisualFoxProAutoinc:
    case kVisualFoxProVarchar:
      return true;
    default:
      return false;
  }
}

std::string hexByte(std::uint8_t b) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

std::string typeText(const Field& f) {
  std::string t(1, f.info.type);
  t += ' ' + std::to_string(f.info.length);
  if (f.info.decimals > 0) t += ',' + std::to_string(f.info.decimals);
  return t;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Gregorian date of a Julian day number.
void fromJulian(long jd, int& y, int& m, int& d) {
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

}  // namespace

std::string storedText(const std::string& utf8, rt::CodePage cp, std::string_view field,
                       std::string_view table) {
  std::string bytes = rt::fromUtf8(cp, utf8);
  // The conversion puts '?' for a character the code page lacks; stored so,
  // the character would be lost without a word.
  if (std::count(bytes.begin(), bytes.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
    rt::raise("Tekst \"" + utf8 + "\" zawiera znaki, których nie można zapisać w polu " +
              std::string(field) + " tabeli " + std::string(table) + " (strona kodowa " +
              rt::codePageName(cp) + ")");
  }
  return bytes;
}

rt::CodePage Layout::codePage() const {
  return languageDriver == kDriverCp1250 ? rt::CodePage::Cp1250 : rt::CodePage::Cp852;
}

bool Layout::hasMemo() const {
  for (const auto& f : fields) {
    if (f.info.type == 'M') return true;
  }
  return false;
}

std::uint32_t Layout::recordsIn(std::uint64_t fileSize) const {
  if (fileSize <= headerLength || recordLength == 0) return 0;
  std::uint64_t n = (fileSize - headerLength) / recordLength;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

std::optional<Layout> parseHeader(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Layout> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() < kHeaderSize) return fail("plik jest krótszy niż nagłówek tabeli");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  Layout l;
  l.version = p[0];
  if (!knownVersion(l.version))
    return fail("nieznany rodzaj tabeli (bajt " + hexByte(l.version) + ")");
  l.updateYear = 1900 + p[1];
  l.updateMonth = p[2];
  l.updateDay = p[3];
  l.headerCount = le32(p + 4);
  l.headerLength = le16(p + 8);
  l.recordLength = le16(p + 10);
  l.tableFlags = p[28];
  l.languageDriver = p[29];
  if (l.headerLength < kHeaderSize + 1) return fail("długość nagłówka jest za mała");
  if (l.headerLength > bytes.size()) return fail("nagłówek jest dłuższy niż plik");
  if (l.recordLength < 2) return fail("długość rekordu jest za mała");

  std::uint32_t offset = 1;
  std::size_t pos = kHeaderSize;
  while (pos < l.headerLength && p[pos] != 0x0D) {
    if (pos + kDescriptorSize > l.headerLength) return fail("opis pola wychodzi poza nagłówek");
    const unsigned char* d = p + pos;
    Field f;
    std::size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    f.info.name =
        std::string(trimBlanks(std::string_view(reinterpret_cast<const char*>(d), nameLen)));
    f.info.type = static_cast<char>(d[11]);
    f.info.length = d[16];
    f.info.decimals = d[17];
    f.flags = d[18];
    if (f.info.type == 'C' && f.info.decimals > 0) {
      f.info.length += f.info.decimals * 256;
      f.info.decimals = 0;
    }
    if (f.info.name.empty()) return fail("pole bez nazwy w nagłówku");
    if (f.info.length == 0) return fail("pole " + f.info.name + " ma długość 0");
    f.offset = offset - 1;
    offset += static_cast<std::uint32_t>(f.info.length);
    l.fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (l.fields.empty()) return fail("tabela nie ma pól");
  if (offset > l.recordLength) {
    return fail("pola są dłuższe (" + std::to_string(offset) + ") niż rekord (" +
                std::to_string(l.recordLength) + ")");
  }
  return l;
}

void checkFieldDefinition(const FieldInfo& f) {
  auto bad = [&](const std::string& why) { rt::raise("Pole " + f.name + ": " + why); };
  if (f.name.empty() || f.name.size() > 10) bad("nazwa musi mieć od 1 do 10 znaków");
  for (char c : f.name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) bad("nazwa może zawierać tylko litery łacińskie, cyfry i podkreślenie");
  }
  switch (f.type) {
    case 'C':
      if (f.length < 1 || f.length > 254) bad("długość pola znakowego musi być od 1 do 254");
      break;
    case 'N':
    case 'F':
      if (f.length < 1 || f.length > 20) bad("długość pola liczbowego musi być od 1 do 20");
      if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2)) {
        bad("zła liczba miejsc po przecinku");
      }
      break;
    case 'L':
    case 'D':
    case 'M':
    case 'I':
    case 'B':
      break;
    default:
      bad(std::string("nieobsługiwany typ pola ") + f.type);
  }
}

std::string headerDateAndCount(const std::tm& today, std::uint32_t count) {
  std::string s(7, '\0');
  s[0] = static_cast<char>((today.tm_year) & 0xFF);
  s[1] = static_cast<char>(today.tm_mon + 1);
  s[2] = static_cast<char>(today.tm_mday);
  putLe32(s, 3, count);
  return s;
}

std::string buildHeader(Layout& layout, std::uint32_t count, const std::tm& today) {
  const bool vfp = layout.isVisualFoxPro();
  std::uint32_t offset = 1;
  for (auto& f : layout.fields) {
    checkFieldDefinition(f.info);
    switch (f.info.type) {
      case 'L':
        f.info.length = 1;
        f.info.decimals = 0;
        break;
      case 'D':
        f.info.length = 8;
        f.info.decimals = 0;
        break;
      case 'M':
        f.info.length = vfp ? 4 : 10;
        f.info.decimals = 0;
        break;
      case 'I':
        f.info.length = 4;
        f.info.decimals = 0;
        break;
      case 'B':
        f.info.length = 8;
        break;
      default:
        break;
    }
    f.offset = offset - 1;
    offset += static_cast<std::uint32_t>(f.info.length);
  }
  if (offset > 0xFFFF) rt::raise("Rekord tabeli byłby dłuższy niż 65535 bajtów");
  layout.recordLength = static_cast<std::uint16_t>(offset);
  std::size_t hl =
      kHeaderSize + kDescriptorSize * layout.fields.size() + 1 + (vfp ? kVfpBacklinkSize : 0);
  if (hl > 0xFFFF) rt::raise("Tabela ma za dużo pól");
  layout.headerLength = static_cast<std::uint16_t>(hl);
  if (vfp && layout.hasMemo()) layout.tableFlags |= 0x02;
  layout.headerCount = count;

  std::string h(hl, '\0');
  h[0] = static_cast<char>(layout.version);
  std::string dc = headerDateAndCount(today, count);
  h.replace(1, 7, dc);
  putLe16(h, 8, layout.headerLength);
  putLe16(h, 10, layout.recordLength);
  h[28] = static_cast<char>(layout.tableFlags);
  h[29] = static_cast<char>(layout.languageDriver);
  std::size_t pos = kHeaderSize;
  for (const auto& f : layout.fields) {
    for (std::size_t i = 0; i < f.info.name.size(); ++i) {
      char c = f.info.name[i];
      h[pos + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    h[pos + 11] = f.info.type;
    if (vfp) putLe32(h, pos + 12, f.offset + 1);
    h[pos + 16] = static_cast<char>(f.info.length & 0xFF);
    h[pos + 17] = static_cast<char>(f.info.decimals);
    pos += kDescriptorSize;
  }
  h[pos] = 0x0D;
  return h;
}

LockScheme lockScheme(Engine engine) {
  if (engine == Engine::Foxcdx) {
    return LockScheme{0x7FFFFFFEull, true, 0x77FFFFFFull, 0x07FFFFFFull, 0x7FFFFFFEull};
  }
  return LockScheme{1000000000ull, false, 1000000001ull, 1000000000ull, 1000000000ull};
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common form of a stored number, read in one scan: blanks, an optional
// sign, digits with at most one point, blanks (or blanks alone). With at most
// 2^53 as its digits and at most 22 decimals, both the digits and the power of
// ten are exact doubles, so their one division is the correctly rounded value,
// the same one from_chars gives. False for any other text, which from_chars
// then reads.
bool plainDecimal(std::string_view raw, double& out) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  // Right-aligned numbers start with blanks: eight at a time, then one by one.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word != kBlanks) {
      // The first byte that is not a blank, in the order the bytes are stored.
      const std::uint64_t differs = word ^ kBlanks;
      if constexpr (std::endian::native == std::endian::little) {
        p += __builtin_ctzll(differs) / 8;
      }
      break;
    }
    p += 8;
  }
  while (p != end && (*p == ' ' || *p == '\0')) ++p;
  if (p == end) {
    out = 0;  // a blank field
    return true;
  }
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t digits = 0;
  auto digitsUpTo = [&](const char* q) {
    for (; q != end; ++q) {
      const unsigned d = static_cast<unsigned char>(*q) - static_cast<unsigned>('0');
      if (d >= 10) break;
      digits = digits * 10 + d;
    }
    return q;
  };
  const char* const first = p;
  p = digitsUpTo(p);
  auto count = p - first;
  int decimals = 0;
  if (p != end && *p == '.') {
    const char* const fraction = p + 1;
    p = digitsUpTo(fraction);
    decimals = static_cast<int>(p - fraction);
    count += decimals;
  }
  for (; p != end; ++p) {
    if (*p != ' ' && *p != '\0') return false;
  }
  // Past 19 digits the sum may have wrapped round.
  if (count == 0 || count > 19 || digits > (1ull << 53) || decimals > 22) return false;
  // At most 2^53, so the signed conversion is exact.
  const double v = static_cast<double>(static_cast<std::int64_t>(digits)) / kExactPow10[decimals];
  out = negative ? -v : v;
  return true;
}

}  // namespace

bool decodeNumber(std::string_view raw, double& out) {
  if (plainDecimal(raw, out)) {
    if (out == 0) out = 0.0;
    return true;
  }
  // Not blank (plainDecimal reads a blank field as 0).
  std::string_view t = trimBlanks(raw);
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  out = v == 0 ? 0.0 : v;
  return true;
}

rt::Value decodeField(const Field& f, std::string_view raw, rt::CodePage cp) {
  const auto* u = reinterpret_cast<const unsigned char*>(raw.data());
  switch (f.info.type) {
    case 'C':
      return rt::toUtf8(cp, raw);
    case 'N':
    case 'F': {
      double v = 0;
      if (!decodeNumber(raw, v)) {
        rt::raise("pole " + f.info.name + " nie zawiera liczby: \"" + rt::toUtf8(cp, raw) + "\"");
      }
      return v;
    }
    case 'L':
      switch (raw.empty() ? ' ' : raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return false;
        default:
          return rt::Value();
      }
    case 'D': {
      std::string_view t = trimBlanks(raw);
      return std::string(t);
    }
    case 'M': {
      if (raw.size() == 4) return static_cast<double>(le32(u));
      std::string_view t = trimBlanks(raw);
      std::uint64_t block = 0;
      for (char c : t) {
        if (c < '0' || c > '9') return 0.0;
        block = block * 10 + static_cast<unsigned>(c - '0');
        if (block > 0xFFFFFFFFull) return 0.0;
      }
      return static_cast<double>(block);
    }
    case 'I':
      if (raw.size() < 4) return 0.0;
      return static_cast<double>(static_cast<std::int32_t>(le32(u)));
    case 'B': {
      if (raw.size() < 8) return 0.0;
      std::uint64_t bits =
          static_cast<std::uint64_t>(le32(u)) | static_cast<std::uint64_t>(le32(u + 4)) << 32;
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case 'Y': {
      if (raw.size() < 8) return 0.0;
      std::uint64_t bits =
          static_cast<std::uint64_t>(le32(u)) | static_cast<std::uint64_t>(le32(u + 4)) << 32;
      return static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0;
    }
    case 'T': {
      if (raw.size() < 8) return std::string();
      auto jd = static_cast<std::int32_t>(le32(u));
      auto ms = static_cast<std::int32_t>(le32(u + 4));
      if (jd <= 0) return std::string();
      int y, m, d;
      fromJulian(jd, y, m, d);
      long secs = ms / 1000;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d%02ld%02ld%02ld", y, m, d, (secs / 3600) % 100,
                    (secs / 60) % 60, secs % 60);
      return std::string(buf);
    }
    default:
      return rt::toUtf8(cp, raw);
  }
}

namespace {

bool formatOnShortestText(double value, int length, int decimals, char* out) {
  // Rounds on the shortest decimal text of the number, so that 92.585 (stored
  // in binary as 92.58499...) rounds the way it was written. Fixed buffers:
  // this runs once per stored number in bulk passes.
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* dot = std::find(p, static_cast<const char*>(end), '.');
  const char* fracBegin = dot == end ? end : dot + 1;
  const auto fracLen = static_cast<std::size_t>(end - fracBegin);
  const auto dec = static_cast<std::size_t>(decimals);

  // digits[0] is room for a carry out of the leading digit.
  char digits[1 + 400 + 256];
  std::size_t n = 1;
  digits[0] = '0';
  for (const char* q = p; q < dot; ++q) digits[n++] = *q;
  const std::size_t intEnd = n;
  for (std::size_t i = 0; i < dec; ++i) digits[n++] = i < fracLen ? fracBegin[i] : '0';
  if (fracLen > dec && fracBegin[dec] >= '5') {
    std::size_t i = n;
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
  }
  std::size_t first = 0;
  while (first + 1 < intEnd && digits[first] == '0') ++first;
  bool zero = true;
  for (std::size_t i = first; i < n && zero; ++i) zero = digits[i] == '0';
  const std::size_t width =
      (negative && !zero ? 1 : 0) + (intEnd - first) + (dec > 0 ? 1 + dec : 0);
  if (width > static_cast<std::size_t>(length)) return false;
  std::memset(out, ' ', static_cast<std::size_t>(length));
  std::size_t o = static_cast<std::size_t>(length) - width;
  if (negative && !zero) out[o++] = '-';
  for (std::size_t i = first; i < intEnd; ++i) out[o++] = digits[i];
  if (dec > 0) {
    out[o++] = '.';
    for (std::size_t i = intEnd; i < n; ++i) out[o++] = digits[i];
  }
  return true;
}

// |value| in units of 10^-decimals, rounded half away from zero; false where
// roundedNumber answers nothing. Scaled by 10^decimals (one rounding), the
// number is rounded so unless it lies so near a half that its shortest text
// might fall on the other side (92.585 is 9258.4999... scaled), or is too
// large for exact integers.
bool roundedUnits(double value, int decimals, std::uint64_t& units) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 15) return false;
  const double scaled = std::fabs(value * kExactPow10[decimals]);
  if (!(scaled < 0x1p52)) return false;
  // Truncation is the floor here (not negative, below 2^52), and both
  // conversions are exact.
  const auto whole = static_cast<std::int64_t>(scaled);
  const double frac = scaled - static_cast<double>(whole);  // exact below 2^52
  if (std::fabs(frac - 0.5) <= scaled * 0x1p-48 + 0x1p-1000) return false;
  units = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  return true;
}

}  // namespace

std::optional<RoundedNumber> roundedNumber(double value, int decimals) {
  std::uint64_t units = 0;
  if (!roundedUnits(value, decimals, units)) return std::nullopt;
  int digits = 1;
  for (std::uint64_t rest = units / 10; rest != 0; rest /= 10) ++digits;
  // At least one digit before the point.
  digits = std::max(digits, decimals + 1);
  const int width = (value < 0 && units != 0 ? 1 : 0) + digits + (decimals > 0 ? 1 : 0);
  return RoundedNumber{units, width, kExactPow10[decimals]};
}

namespace {

enum class Formatted { Done, TooWide, Unsure };

// "00" to "99": two digits of a number at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of a number that roundedNumber answers for, its digits made once
// from the right, two at a time.
Formatted formatScaled(double value, int length, int decimals, char* out) {
  std::uint64_t units = 0;
  if (!roundedUnits(value, decimals, units)) return Formatted::Unsure;
  // Sign, 16 digits below 2^52 (or 16 with the leading zero), point.
  char text[24];
  char* const textEnd = text + sizeof text;
  char* p = textEnd;
  auto pair = [&p](std::uint64_t twoDigits) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * twoDigits, 2);
  };
  std::uint64_t n = units;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    pair(n % 100);
    n /= 100;
  }
  if (left == 1) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  // At least one digit before the point.
  for (; n >= 100; n /= 100) pair(n % 100);
  if (n >= 10) {
    pair(n);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  if (value < 0 && units != 0) *--p = '-';
  const auto width = static_cast<int>(textEnd - p);
  if (width > length) return Formatted::TooWide;
  std::memset(out, ' ', static_cast<std::size_t>(length - width));
  std::memcpy(out + (length - width), p, static_cast<std::size_t>(width));
  return Formatted::Done;
}

}  // namespace

bool formatNumberInto(double value, int length, int decimals, char* out) {
  if (!std::isfinite(value) || length <= 0 || decimals < 0 || decimals > 255 || length > 255) {
    return false;
  }
  switch (formatScaled(value, length, decimals, out)) {
    case Formatted::Done:
      return true;
    case Formatted::TooWide:
      return false;
    case Formatted::Unsure:
      break;
  }
  return formatOnShortestText(value, length, decimals, out);
}

std::optional<std::string> formatNumber(double value, int length, int decimals) {
  char out[256];
  if (!formatNumberInto(value, length, decimals, out)) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(std::max(length, 0)));
}

std::string encodeField(const Field& f, const rt::Value& value, rt::CodePage cp,
                        std::string_view table) {
  const auto len = static_cast<std::size_t>(f.info.length);
  auto where = [&] {
    return "pola " + f.info.name + " (" + typeText(f) + ") tabeli " + std::string(table);
  };
  auto wrongType = [&]() {
    rt::raise("Wartość typu " + std::string(rt::Value::typeName(value.type())) + " nie pasuje do " +
              where());
  };
  switch (f.info.type) {
    case 'C': {
      if (value.isNothing()) return std::string(len, ' ');
      if (!value.isText()) wrongType();
      std::string bytes = storedText(value.asText(), cp, f.info.name, table);
      if (bytes.size() > len) {
        // Blanks beyond the field carry nothing; anything else would be lost.
        if (bytes.find_first_not_of(' ', len) != std::string::npos) {
          rt::raise("Tekst \"" + value.asText() + "\" nie mieści się w polu " + f.info.name + " (" +
                    typeText(f) + ") tabeli " + std::string(table));
        }
        bytes.resize(len);
      }
      bytes.resize(len, ' ');
      return bytes;
    }
    case 'N':
    case 'F': {
      if (value.isNothing()) return std::string(len, ' ');
      if (!value.isNumber()) wrongType();
      auto text = formatNumber(value.asNumber(), f.info.length, f.info.decimals);
      if (!text) {
        rt::raise("Liczba " + value.toDisplay() + " nie mieści się w polu " + f.info.name + " (" +
                  typeText(f) + ") tabeli " + std::string(table));
      }
      return *text;
    }
    case 'L': {
      if (value.isNothing()) return std::string(len, ' ');
      if (!value.isLogical()) wrongType();
      std::string s(len, ' ');
      s[0] = value.asLogical() ? 'T' : 'F';
      return s;
    }
    case 'D': {
      if (value.isNothing()) return std::string(len, ' ');
      if (!value.isText()) wrongType();
      std::string_view t = trimBlanks(value.asText());
      if (t.empty()) return std::string(len, ' ');
      bool ok = t.size() == 8 && len == 8;
      for (char c : t) ok = ok && c >= '0' && c <= '9';
      if (!ok)
        rt::raise("Niepoprawna data \"" + value.asText() + "\" dla " + where() +
                  " (oczekiwano RRRRMMDD)");
      return std::string(t);
    }
    case 'I': {
      if (!value.isNumber()) wrongType();
      double v = value.asNumber();
      if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) {
        rt::raise("Liczba " + value.toDisplay() + " nie mieści się w polu " + f.info.name + " (" +
                  typeText(f) + ") tabeli " + std::string(table));
      }
      std::string s(4, '\0');
      putLe32(s, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
      return s;
    }
    case 'B': {
      if (!value.isNumber() || len != 8) wrongType();
      double v = value.asNumber();
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      std::string s(8, '\0');
      putLe32(s, 0, static_cast<std::uint32_t>(bits));
      putLe32(s, 4, static_cast<std::uint32_t>(bits >> 32));
      return s;
    }
    default:
      rt::raise("Zapis " + where() + " nie jest obsługiwany");
  }
}

std::vector<std::string> expressionNames(std::string_view e) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < e.size()) {
    char c = e[i];
    if (c == '"' || c == '\'') {
      auto close = e.find(c, i + 1);
      i = close == std::string_view::npos ? e.size() : close + 1;
      continue;
    }
    auto isStart = [](char ch) {
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    };
    if (isStart(c)) {
      std::size_t j = i;
      std::string name;
      while (j < e.size() && (isStart(e[j]) || (e[j] >= '0' && e[j] <= '9'))) {
        char ch = e[j];
        name += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        ++j;
      }
      names.push_back(std::move(name));
      i = j;
      continue;
    }
    ++i;
  }
  return names;
}

}  // namespace tables::dbf
