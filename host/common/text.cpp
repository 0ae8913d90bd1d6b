#include "host/common/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace common {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// Number of UTF-8 code points: every byte that is not a continuation byte
// starts one.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::string trim(std::string_view text) {
  return std::string(rt::trimBlanks(text));
}

double Zaokraglij(double number, int decimals) {
  // Beyond these counts every double is already whole, or rounds to 0.
  if (decimals > 400) return number;
  if (decimals < -400) return 0.0;
  if (!std::isfinite(number) || number == 0) return number == 0 ? 0.0 : number;
  // The shortest scientific text d.ddddde±x holds exactly the digits a person
  // would write for the number; the rounding works on those digits, so the
  // binary error below the last of them never decides a half.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(number), std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t ePos = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::size_t expStart = ePos + 1;
  if (text[expStart] == '+') ++expStart;  // from_chars takes no plus sign
  std::from_chars(text.data() + expStart, text.data() + text.size(), exponent);
  // The number is 0.DIGITS x 10^(exponent + 1); keep the digits down to the
  // requested decimal place.
  const long keep = static_cast<long>(exponent) + 1 + decimals;
  if (keep >= static_cast<long>(digits.size())) return number;
  if (keep < 0) return 0.0;
  std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
  const bool roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
      kept[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  if (kept.empty()) return 0.0;
  // kept x 10^(-decimals), read back by the correctly rounding parser.
  std::string back = kept + "e" + std::to_string(-decimals);
  double result = 0;
  if (std::from_chars(back.data(), back.data() + back.size(), result).ec ==
      std::errc::result_out_of_range) {
    // Only a carry past the largest double gets here (1.7e308 to 10^308s).
    result = std::numeric_limits<double>::infinity();
  }
  if (result == 0) return 0.0;
  return number < 0 ? -result : result;
}

std::string Fill(std::string_view text, int length) {
  std::string out(text);
  const std::size_t want = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::size_t have = codePoints(text);
  if (have < want) out.append(want - have, ' ');
  return out;
}

std::string StrTrim(double number) {
  if (number == 0) return "0";  // also -0
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
  if (res.ec != std::errc()) {
    res = std::to_chars(buf, buf + sizeof buf, number);
  }
  return std::string(buf, res.ptr);
}

std::string StrTrim(std::string_view text) {
  return trim(text);
}

std::string StrTrim(const rt::Value& value) {
  switch (value.type()) {
    case rt::Value::Type::Number:
      return StrTrim(value.asNumber());
    case rt::Value::Type::Text:
      return trim(value.asText());
    case rt::Value::Type::Nothing:
      return "";
    default:
      rt::raise(std::string("StrTrim: nie można zamienić na tekst wartości typu: ") +
                rt::Value::typeName(value.type()));
  }
}

std::string TrimEx(const rt::Value& value) {
  if (value.isNothing()) return "";
  if (!value.isText()) {
    rt::raise(std::string("TrimEx: oczekiwano tekstu, jest: ") + rt::Value::typeName(value.type()));
  }
  return trim(value.asText());
}

rt::Value Nvl(const rt::Value& value, const rt::Value& fallback) {
  return value.isNothing() ? fallback : value;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  const std::string t = rt::foldCase(text);
  const std::string s = rt::foldCase(suffix);
  return t.size() >= s.size() && std::string_view(t).substr(t.size() - s.size()) == s;
}

double Val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlankChar(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string number;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
  if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
  }
  if (number.empty()) return 0;
  if (number.front() == '.') number.insert(number.begin(), '0');
  double result = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), result).ec ==
      std::errc::result_out_of_range) {
    // Too many digits for a double: too large when the whole part is not 0,
    // otherwise too small to be told from 0.
    const bool wholePart = number.find_first_of("123456789") < number.find('.');
    result = wholePart ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (result == 0) return 0.0;
  return negative ? -result : result;
}

std::string Path(std::string_view filePath) {
  for (std::size_t i = filePath.size(); i > 0; --i) {
    if (isSeparator(filePath[i - 1])) return std::string(filePath.substr(0, i));
  }
  return "";
}

std::string DirectoryName(std::string_view folderPath) {
  std::size_t e = folderPath.size();
  while (e > 1 && isSeparator(folderPath[e - 1])) --e;
  return std::string(folderPath.substr(0, e));
}

std::string GetTempFolder(bool create) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = rt::host().service<TempFolderBase>().base;
  if (base.empty()) {
    base = fs::temp_directory_path(ec);
    if (ec) rt::raise("Nie można ustalić folderu tymczasowego systemu: " + ec.message());
  }
  const fs::path folder = base / ("opcje-" + std::to_string(getuid()));
  if (create) {
    fs::create_directories(base, ec);
    // Made with its final mode in one step, so no other user can slip in
    // between the making and the narrowing.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      rt::raise("Nie można utworzyć folderu tymczasowego: " + folder.string());
    }
    // The folder's name is known to everyone: one that another user made
    // (or a link placed there) could hand them the program's files.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      rt::raise("Nie można utworzyć folderu tymczasowego: " + folder.string());
    }
    if (st.st_uid != ::getuid()) {
      rt::raise("Folder tymczasowy " + folder.string() +
                " należy do innego użytkownika; program go nie użyje");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
      rt::raise("Folder tymczasowy " + folder.string() +
                " jest dostępny dla innych użytkowników i nie można tego zmienić");
    }
  }
  std::string text = folder.string();
  if (!isSeparator(text.back())) text += '/';
  return text;
}

}  // namespace common
