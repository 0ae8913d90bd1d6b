// The DBF file format without any file access: the header and its field
// descriptors, the lock offsets of each engine, and the conversion of one
// field's stored bytes to and from rt::Value. DbfTable does the I/O on top of
// this; the fuzz target drives the parser directly.
//
// Everything here works on byte spans the caller owns and never reads outside
// them: a damaged header is reported as text, never as a crash.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/codepage.h"
#include "host/runtime/value.h"
#include "host/tables/engine.h"
#include "host/tables/table.h"

namespace tables::dbf {

// Version bytes (header byte 0).
inline constexpr std::uint8_t kDbase3 = 0x03;
inline constexpr std::uint8_t kDbase3Memo = 0x83;
inline constexpr std::uint8_t kDbase4 = 0x04;
inline constexpr std::uint8_t kDbase4Memo = 0x8B;
inline constexpr std::uint8_t kFoxPro2Memo = 0xF5;
inline constexpr std::uint8_t kVisualFoxPro = 0x30;
inline constexpr std::uint8_t kVisualFoxProAutoinc = 0x31;
inline constexpr std::uint8_t kVisualFoxProVarchar = 0x32;

// Language driver bytes (header byte 29).
inline constexpr std::uint8_t kDriverCp852 = 0x64;
inline constexpr std::uint8_t kDriverCp1250 = 0xC8;

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kVfpBacklinkSize = 263;

struct Field {
  FieldInfo info;
  std::uint32_t offset = 0;  // in the record, after the deletion byte
  std::uint8_t flags = 0;    // Visual FoxPro field flags
};

struct Layout {
  std::uint8_t version = kDbase3;
  int updateYear = 0, updateMonth = 0, updateDay = 0;
  std::uint32_t headerCount = 0;  // record count as the header says
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::uint8_t tableFlags = 0;  // byte 28: 0x01 structural index, 0x02 memo
  std::uint8_t languageDriver = 0;
  std::vector<Field> fields;

  rt::CodePage codePage() const;
  bool isVisualFoxPro() const { return version >= 0x30 && version <= 0x32; }
  bool hasMemo() const;
  // Records fully present in a file of `fileSize` bytes.
  std::uint32_t recordsIn(std::uint64_t fileSize) const;
};

// Reads the header at the start of `bytes` (at least the header length when the
// file has it; pass the whole beginning of the file). On damage returns nothing
// and puts the reason into `error` (Polish, without the file name).
std::optional<Layout> parseHeader(std::string_view bytes, std::string* error);

// Builds the header bytes (descriptors, terminator, VFP backlink) for new
// tables: computes offsets, record length and header length into `layout`.
std::string buildHeader(Layout& layout, std::uint32_t count, const std::tm& today);
// Field definitions that a new table may hold: a clear error naming the field
// when a name, type, length or decimals are out of range.
void checkFieldDefinition(const FieldInfo& f);

// The bytes 1..7 of the header: date of last update and record count.
std::string headerDateAndCount(const std::tm& today, std::uint32_t count);

// Lock offsets of an engine.
struct LockScheme {
  std::uint64_t recordBase;  // record n is one byte at recordBase + n (or - n)
  bool descending;           // Visual FoxPro counts records downwards
  std::uint64_t fileStart, fileLength;
  std::uint64_t header;  // the append / header lock, one byte
  std::uint64_t recordOffset(std::uint32_t recno) const {
    return descending ? recordBase - recno : recordBase + recno;
  }
};
LockScheme lockScheme(Engine engine);

// Decodes one field's stored bytes. Memo fields give their block number as a
// number (the table reads the memo text). Blank numbers read as 0; bytes that
// are not a number are a run-time error naming the field.
rt::Value decodeField(const Field& f, std::string_view raw, rt::CodePage cp);
// The number the stored bytes of an N or F field hold, as decodeField reads
// it (blank: 0); false when they hold no number.
bool decodeNumber(std::string_view raw, double& out);

// Encodes a value into the field's `length` bytes. Numbers are rounded half
// away from zero to the field's decimals; a number or text that does not fit
// is a run-time error naming the field (`table` names the table in it).
std::string encodeField(const Field& f, const rt::Value& value, rt::CodePage cp,
                        std::string_view table);

// A text in the table's code page; a character the code page lacks is a
// run-time error naming the field and table, never a silent '?'.
std::string storedText(const std::string& utf8, rt::CodePage cp, std::string_view field,
                       std::string_view table);

// A number as N(length, decimals) text, right-aligned, rounded half away from
// zero on its shortest decimal form; nothing when it does not fit.
std::optional<std::string> formatNumber(double value, int length, int decimals);
// The same into `out` (`length` bytes); false, with `out` untouched, when it
// does not fit.
bool formatNumberInto(double value, int length, int decimals, char* out);

// A number rounded half away from zero to `decimals` places without its
// text: |value| in units of 10^-decimals, the width of its N-field text
// (sign, digits, point) and 10^decimals. Nothing where only the rounding of
// the shortest decimal text can decide (numbers within a hair of a half,
// numbers too large for exact integers, more than 15 decimals).
struct RoundedNumber {
  std::uint64_t units;
  int width;
  double scale;
};
std::optional<RoundedNumber> roundedNumber(double value, int decimals);

// Identifiers mentioned by an index key or FOR expression ("TOWAR->CENA",
// "UPPER(NAZWA)" ...), upper-cased; function names included, which is harmless.
std::vector<std::string> expressionNames(std::string_view expression);

}  // namespace tables::dbf
