// Text and number helpers of the common-functions library: rounding, padding,
// trimming, number text, paths and the program's temporary folder. Pages, the
// options object and the host call them directly; installPlatform also makes
// them callable by name.
//
// Texts are UTF-8. "Blank" means one of space, tab, CR and LF, as the runtime
// defines it once for every layer (host/runtime/blank.h): isBlank, trim,
// StrTrim and TrimEx agree on it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/runtime/blank.h"
#include "host/runtime/host.h"
#include "host/runtime/value.h"

namespace common {

// A blank character: space, tab, carriage return or line feed.
using rt::isBlankChar;

// True when the text is empty or holds only blank characters.
using rt::isBlank;

// The text without leading and trailing blank characters.
std::string trim(std::string_view text);

// The number rounded to `decimals` places, halves away from zero. The decision
// is taken on the shortest decimal text of the number (the one that reads back
// as the same double), so values written in decimal round as a person expects:
// 1.005 -> 1.01, 7.405 -> 7.41, -2.5 at 0 places -> -3. Negative `decimals`
// round to tens, hundreds ...; a fractional count is truncated. Infinities and
// NaN come back unchanged; a zero result is always +0.
double Zaokraglij(double number, int decimals);

// The text padded with blanks at the end to `length` characters (UTF-8 code
// points, so "ą" counts once). A longer text is kept whole, never cut: a stored
// field that cannot hold it then refuses it with an error instead of losing
// characters silently. A negative length is taken as 0.
std::string Fill(std::string_view text, int length);

// The decimal text of a number: whole numbers without a decimal point ("3",
// "-12", "100000000000000000000"), others in their shortest exact decimal
// form ("0.1", "-2.5", "0.0000001"), never with an exponent; -0 gives "0".
std::string StrTrim(double number);
// A text without leading and trailing blanks.
std::string StrTrim(std::string_view text);
// By value: a number or a text as above, nothing gives "". Any other type is a
// run-time error.
std::string StrTrim(const rt::Value& value);

// A text trimmed of leading and trailing blanks; nothing becomes "". Any type
// other than text or nothing is a run-time error.
std::string TrimEx(const rt::Value& value);

// The value, or the fallback when the value is nothing.
rt::Value Nvl(const rt::Value& value, const rt::Value& fallback);

// True when the text ends with the suffix, without regard to letter case
// (Polish letters included: "JAN@WP.PL" ends with "@wp.pl"). An empty suffix
// ends every text.
bool EndsWith(std::string_view text, std::string_view suffix);

// The leading number of a text: leading blanks, an optional sign, digits and
// an optional decimal point with digits ("12abc" -> 12, " 3.5" -> 3.5,
// "-7" -> -7, ".5" -> 0.5). A text that does not start with a number gives 0.
// No exponents and no thousands separators.
double Val(std::string_view text);

// Both '/' and '\' separate folders in the paths handled here: paths typed by
// users and kept in settings may come with either.
//
// The folder part of a file path, with its trailing separator, as the host
// keeps folders ("/dane/Ov.zip" -> "/dane/", "D:\OneDrive\Ov.zip" ->
// "D:\OneDrive\"). A path without a separator gives "".
std::string Path(std::string_view filePath);

// A folder path without its trailing separators ("/dane/" -> "/dane"); the
// root folder stays "/" and an empty path stays "". The path is not made
// absolute and not checked on disk.
std::string DirectoryName(std::string_view folderPath);

// Where the program's temporary folder is made. By default under the system's
// temporary folder; the fixture of the tests points it into its own root.
struct TempFolderBase {
  std::filesystem::path base;  // empty: the system's temporary folder
};

// The program's temporary folder with a trailing separator, one per user
// ("opcje-<uid>" under the base). With `create` true the folder is made when
// missing (readable by its owner only); a path that exists but is not a
// folder, or a folder that cannot be made, is a run-time error.
std::string GetTempFolder(bool create);

}  // namespace common
