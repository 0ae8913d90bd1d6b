#include "host/core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/core/plik.h"
#include "host/runtime/blank.h"
#include "host/runtime/codepage.h"
#include "host/runtime/error.h"
#include "host/runtime/host.h"
#include "host/runtime/probe_table.h"
#include "host/runtime/system_error.h"

namespace core {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Index entries of section headers use this in place of a section number.
constexpr std::uint32_t kSectionEntry = kNone - 1;

// Upper-case fold of code page 852 bytes, the same fold rt::foldCase applies
// to the UTF-8 form of each character. Built once from the code page itself.
struct FoldTable {
  std::array<unsigned char, 256> byte;
  // Folding leaves every ASCII byte but 'a'..'z' as it is and takes those to
  // 'A'..'Z': then eight ASCII bytes at a time fold by arithmetic.
  bool asciiPlain;
};

FoldTable makeFoldTable() {
  FoldTable table{};
  table.byte = [] {
    std::array<unsigned char, 256> t{};
    std::unordered_map<char32_t, unsigned char> byChar;
    for (int b = 0; b < 256; ++b) {
      byChar.emplace(rt::codePointOf(rt::CodePage::Cp852, static_cast<unsigned char>(b)),
                     static_cast<unsigned char>(b));
    }
    for (int b = 0; b < 256; ++b) {
      const char32_t c = rt::codePointOf(rt::CodePage::Cp852, static_cast<unsigned char>(b));
      const char32_t f = rt::foldCodePoint(c);
      auto it = byChar.find(f);
      t[b] = (f != c && it != byChar.end()) ? it->second : static_cast<unsigned char>(b);
    }
    return t;
  }();
  table.asciiPlain = true;
  for (int b = 0; b < 0x80; ++b) {
    const int want = (b >= 'a' && b <= 'z') ? b - 0x20 : b;
    if (table.byte[b] != want) table.asciiPlain = false;
  }
  return table;
}

// Inlined into the loops over names: what stays is one check that the
// table is built.
[[gnu::always_inline]] inline const FoldTable& foldTables() {
  static const FoldTable table = makeFoldTable();
  return table;
}

const std::array<unsigned char, 256>& foldTable() {
  return foldTables().byte;
}

void foldInto(std::string_view in, char* out) {
  const auto& t = foldTable();
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<char>(t[static_cast<unsigned char>(in[i])]);
  }
}

std::string folded(std::string_view in) {
  std::string out(in.size(), '\0');
  foldInto(in, out.data());
  return out;
}

bool sameFolded(std::string_view raw, std::string_view fold) {
  if (raw.size() != fold.size()) return false;
  const auto& t = foldTable();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (static_cast<char>(t[static_cast<unsigned char>(raw[i])]) != fold[i]) return false;
  }
  return true;
}

enum class Kind : std::uint8_t { Other, Section, Key };

// How a line ends; the values are kept in two bits of a line record.
constexpr std::uint8_t kNoEol = 0, kLf = 1, kCrLf = 2, kCr = 3;

std::string_view eolText(std::uint8_t eol) {
  switch (eol) {
    case kLf:
      return "\n";
    case kCrLf:
      return "\r\n";
    case kCr:
      return "\r";
    default:
      return {};
  }
}

struct Line {
  std::uint32_t off = 0;                   // start in the file buffer, or its own text's number
  std::uint32_t len = 0;                   // without the line break
  std::uint32_t nameOff = 0, nameLen = 0;  // section name or key, from the line start
  std::uint32_t valOff = 0, valLen = 0;    // value of a key line
  std::uint32_t section = kNone;           // section the line belongs to
  Kind kind = Kind::Other;
  std::uint8_t eol : 2 = 0;  // kNoEol, kLf, kCrLf or kCr
  bool owned : 1 = false;    // the text is the line's own (changed or new), not the buffer's
  bool removed : 1 = false;
  bool hasInserts : 1 = false;
};

static_assert(sizeof(Line) == 32, "a line record stays small: large files are mostly lines");

struct Section {
  std::uint32_t header;
  std::uint32_t lastKey;  // a new key of the section goes after this line
  std::uint32_t end;      // one past the last loaded line of the section
  // The section's key table: a power-of-two run of slots in the key arena,
  // made when the section is first looked into (most programs read a few
  // sections of a large file, and a save merging into a file read again
  // looks into the sections of its changed keys only).
  std::uint32_t keyLines = 0;
  std::uint32_t slotOff = 0, slotCap = 0, slotCount = 0;
  bool indexed = false;
};

// Entries of the name indexes point at lines; the name is compared through
// the line, so nothing is copied. Section names have one table; each section
// has a key table of its own, a run of slots in one arena.
struct IndexSlot {
  std::uint32_t hash;
  std::uint32_t line;
};
struct IndexSlotTraits {
  static bool empty(const IndexSlot& s) { return s.line == kNone; }
  static IndexSlot vacant() { return IndexSlot{0, kNone}; }
};
using KeyRun = rt::ProbeSpan<IndexSlot, IndexSlotTraits>;
using SectionIndex = rt::ProbeTable<IndexSlot, IndexSlotTraits>;

// Eight bytes not all ASCII, folded byte by byte.
[[gnu::noinline]] std::uint64_t foldedBytes(std::uint64_t w, const FoldTable& fold) {
  unsigned char b[8];
  std::memcpy(b, &w, 8);
  for (unsigned char& c : b) c = fold.byte[c];
  std::memcpy(&w, b, 8);
  return w;
}

// Eight bytes of a name, folded as foldInto would fold them.
[[gnu::always_inline]] inline std::uint64_t foldedWord(std::uint64_t w, const FoldTable& fold) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  if (fold.asciiPlain && (w & kHigh) == 0) {
    // A byte gets its high bit from the first sum when it is 'a' or above,
    // and from the second when it is above 'z' (no sum carries into the
    // next byte, every byte being below 0x80).
    const std::uint64_t fromA = w + kOnes * (0x80 - 'a');
    const std::uint64_t pastZ = w + kOnes * (0x80 - 'z' - 1);
    const std::uint64_t lower = (fromA ^ pastZ) & kHigh;
    return w - (lower >> 2);
  }
  return foldedBytes(w, fold);
}

// The hash of a name in its folded form, computed from the name as written
// or from its folded form alike (folding twice changes nothing): one pass,
// eight bytes at a time, with no folded copy made.
std::uint32_t hashOf(std::uint32_t section, std::string_view name) {
  const FoldTable& fold = foldTables();
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = (static_cast<std::uint64_t>(section) + 1) * kMul ^ name.size();
  auto mix = [&](std::uint64_t w) {
    h = (h ^ foldedWord(w, fold)) * kMul;
    h ^= h >> 32;
  };
  const std::size_t n = name.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    mix(w);
  }
  if (const std::size_t rest = n - i) {
    // The last bytes: from a load that ends at the name's end when the name
    // is long enough, else byte by byte; the bytes past the name are zero.
    std::uint64_t w = 0;
    if (n >= 8) {
      std::memcpy(&w, name.data() + n - 8, 8);
      w >>= 8 * (8 - rest);
    } else {
      for (std::size_t k = 0; k < rest; ++k) {
        w |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i + k])) << (8 * k);
      }
    }
    mix(w);
  }
  h ^= h >> 29;
  h *= kMul;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// True when two names as written fold alike.
bool sameFoldedRaw(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& t = foldTable();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (t[static_cast<unsigned char>(a[i])] != t[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

std::size_t homeOf(const IndexSlot& s) {
  return s.hash;
}

// The buffers of settings texts that went away, for the next load to take.
// A program loads and saves its settings files again and again; their
// buffers would otherwise go back to the kernel when freed (the allocator
// gives back the free memory at the top of its heap, and large blocks at
// once) and be faulted in afresh, page by page, by the next load or save.
// Two sets are kept, each the largest met of its size: one for large files
// (megabytes), one for files of some hundred keys (tens of kilobytes), so
// that a small file's text never holds on to a large file's buffer. Tiny
// buffers come and go cheaply and are not kept.
struct SpareSet {
  std::string bytes;
  std::vector<Line> lines;
  std::vector<IndexSlot> keySlots;
};

struct SpareBuffers {
  std::mutex mutex;
  SpareSet small, large;
};

SpareBuffers& spareBuffers() {
  // Never destroyed: texts may still go away while the program exits.
  static SpareBuffers* spare = new SpareBuffers();
  return *spare;
}

constexpr std::size_t kSmallSpareFrom = 16 * 1024, kLargeSpareFrom = 256 * 1024;

// The set for the buffers of a file of `size` bytes; nullptr: none is kept.
SpareSet* spareSetFor(SpareBuffers& spare, std::size_t size) {
  if (size >= kLargeSpareFrom) return &spare.large;
  if (size >= kSmallSpareFrom) return &spare.small;
  return nullptr;
}

template <class Buffer>
std::size_t bytesOf(const Buffer& b) {
  return b.capacity() * sizeof(typename Buffer::value_type);
}

// Under the spare sets' mutex: leaves the larger of the two buffers in `kept`.
template <class Buffer>
void keepSpare(Buffer& from, Buffer& kept) {
  if (bytesOf(from) > bytesOf(kept)) kept.swap(from);
}

// Under the spare sets' mutex: `into` takes the kept buffer when it is the
// larger, emptied.
template <class Buffer>
void takeSpare(Buffer& into, Buffer& kept) {
  if (bytesOf(kept) > bytesOf(into)) into.swap(kept);
  into.clear();
}

// Under the spare sets' mutex: `bytes` takes the kept text buffer for a file
// of `size` bytes when it is the larger. Not emptied: a read goes over what
// the buffer holds, so its bytes are not cleared first only to be written
// again.
void takeSpareBytes(SpareBuffers& spare, std::string& bytes, std::size_t size) {
  if (SpareSet* set = spareSetFor(spare, size)) {
    if (bytesOf(set->bytes) > bytesOf(bytes)) bytes.swap(set->bytes);
  }
}

// Hands bytes no longer needed to the spare set of their size, when they are
// worth keeping.
void giveBackBytes(std::string& bytes) {
  if (bytesOf(bytes) < kSmallSpareFrom) return;
  SpareBuffers& spare = spareBuffers();
  std::lock_guard<std::mutex> lock(spare.mutex);
  keepSpare(bytes, spareSetFor(spare, bytesOf(bytes))->bytes);
}

// Reads the open file `fd` of `size` bytes (0: not known) into a kept text
// buffer, at `place` in it (see readFdInto); false when there is nothing to
// read. A file that turns out much smaller than its buffer gets a buffer of
// its own size, and the kept one goes back.
bool readIntoSpare(int fd, std::size_t size, std::string& bytes, ReadPlace& place) {
  SpareBuffers& spare = spareBuffers();
  {
    std::lock_guard<std::mutex> lock(spare.mutex);
    takeSpareBytes(spare, bytes, size);
  }
  const bool ok = readFdInto(fd, size, bytes, &place);
  if (bytesOf(bytes) >= kLargeSpareFrom && place.size() < kLargeSpareFrom) {
    std::string own(place.in(bytes));
    giveBackBytes(bytes);
    bytes = std::move(own);
    place = ReadPlace{0, bytes.size()};
  }
  return ok;
}

// True when the bytes are UTF-8 with at least one character beyond ASCII:
// code page 852 text with Polish letters practically never is.
bool looksUtf8(std::string_view s) {
  bool wide = false;
  for (std::size_t i = 0; i < s.size();) {
    // Settings files are mostly ASCII: sixty-four bytes at a time pass
    // unread, then eight.
#if defined(__SSE2__)
    while (i + 64 <= s.size()) {
      const auto* p = reinterpret_cast<const __m128i*>(s.data() + i);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                       _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
    if (i == s.size()) break;
#endif
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    wide = true;
    i += len;
  }
  return wide;
}

// The file's bytes, at `place` in `bytes`, in code page 852: a file an
// editor saved as UTF-8 (with or without a byte-order mark) is recoded, and
// `utf8` says so; the recoded text fills its buffer.
std::string asCp852(std::string bytes, ReadPlace& place, bool& utf8) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const std::string_view file = place.in(bytes);
  utf8 = file.substr(0, 3) == kBom || looksUtf8(file);
  if (!utf8) return bytes;
  std::string recoded = rt::utf8ToCp852(file.substr(0, 3) == kBom ? file.substr(3) : file);
  place = ReadPlace{0, recoded.size()};
  return recoded;
}

// The parsed file: its bytes, one record per line and the index. Lines of the
// loaded file point into the buffer; changed and new lines own their text.
// Lines are added, never moved, so line numbers stay valid.
class Text {
 public:
  Text() = default;
  Text(Text&&) = default;
  Text& operator=(Text&&) = default;
  ~Text() { giveBack(); }

  // Parses the bytes at `place` in `bytes`; the buffer is kept whole, so
  // that a kept buffer goes back as it came.
  void parse(std::string bytes, ReadPlace place);

  std::optional<std::string_view> value(std::string_view fSection, std::string_view fKey) const;
  std::uint32_t findSection(std::string_view fSection) const;
  std::uint32_t findKeyLine(std::uint32_t section, std::string_view fKey) const;
  // Raw code page 852 names and value; f* are their folded forms.
  void set(std::string_view section, std::string_view key, std::string_view value,
           std::string_view fSection, std::string_view fKey);
  void remove(std::string_view fSection, std::string_view fKey);
  std::string serialize() const;
  // Writes what serialize gives to fd; false (errno set) when a write fails.
  bool writeTo(int fd) const;
  // True when `bytes` are exactly the bytes the text was parsed from.
  bool parsedFrom(std::string_view bytes) const { return bytes == text(); }
  // Numbers (from 1) of the loaded lines that are neither sections, keys,
  // comments nor blank.
  std::vector<std::size_t> strayLines() const;

  std::vector<std::string> sectionNames() const;
  std::vector<std::string> keyNames(std::string_view fSection) const;

 private:
  std::string_view text() const { return m_place.in(m_buf); }
  std::string_view raw(const Line& l) const {
    return l.owned ? std::string_view(m_ownRaw[l.off])
                   : std::string_view(m_buf).substr(l.off, l.len);
  }
  std::string_view rawName(std::uint32_t line) const {
    const Line& l = m_lines[line];
    return raw(l).substr(l.nameOff, l.nameLen);
  }
  IndexSlot* findSlot(std::uint32_t section, std::string_view fName) const {
    return findSlot(section, fName, hashOf(section, fName));
  }
  IndexSlot* findSlot(std::uint32_t section, std::string_view fName, std::uint32_t h) const {
    return findSlotBy(section, h, [&](std::string_view raw) { return sameFolded(raw, fName); });
  }
  // The slot of the entry whose name as written `sameName` accepts.
  template <class SameName>
  IndexSlot* findSlotBy(std::uint32_t section, std::uint32_t h, SameName&& sameName) const {
    if (section == kSectionEntry) {
      return const_cast<SectionIndex&>(m_index).find(h, [&](const IndexSlot& s) {
        return s.hash == h && m_lines[s.line].kind == Kind::Section && sameName(rawName(s.line));
      });
    }
    const Section& sec = m_sections[section];
    // Only the table is made here; what the object holds stays the same.
    if (!sec.indexed) const_cast<Text*>(this)->indexKeys(section);
    if (sec.slotCap == 0) return nullptr;
    return keyRun(sec).find(
        h, [&](const IndexSlot& s) { return s.hash == h && sameName(rawName(s.line)); });
  }
  KeyRun keyRun(const Section& sec) const {
    return KeyRun(const_cast<IndexSlot*>(m_keySlots.data()) + sec.slotOff, sec.slotCap);
  }
  void addEntry(std::uint32_t section, std::uint32_t h, std::uint32_t line) {
    if (section == kSectionEntry) {
      m_index.insertNew(h, IndexSlot{h, line}, homeOf);
      return;
    }
    Section& sec = m_sections[section];
    if ((sec.slotCount + 1) * 2 > sec.slotCap) growKeyTable(sec, sec.slotCap ? sec.slotCap * 2 : 8);
    keyRun(sec).place(h, IndexSlot{h, line});
    ++sec.slotCount;
  }
  // Moves the section's table to a larger run at the end of the arena.
  void growKeyTable(Section& sec, std::uint32_t cap) {
    const std::uint32_t oldOff = sec.slotOff, oldCap = sec.slotCap;
    sec.slotOff = static_cast<std::uint32_t>(m_keySlots.size());
    sec.slotCap = cap;
    m_keySlots.resize(m_keySlots.size() + cap, IndexSlotTraits::vacant());
    const KeyRun run = keyRun(sec);
    for (std::uint32_t i = 0; i < oldCap; ++i) {
      const IndexSlot old = m_keySlots[oldOff + i];
      if (!IndexSlotTraits::empty(old)) run.place(homeOf(old), old);
    }
  }
  // Indexes the name of a section or key line unless an earlier line has it.
  void indexFirst(std::uint32_t section, std::uint32_t line) {
    const std::string_view name = rawName(line);
    const std::uint32_t h = hashOf(section, name);
    if (!findSlotBy(section, h, [&](std::string_view raw) { return sameFoldedRaw(raw, name); })) {
      addEntry(section, h, line);
    }
  }
  // Hands the large buffers to the spare set (see SpareBuffers).
  void giveBack() {
    // The text's buffers go together to the set of its file's size.
    const std::size_t size = std::max({bytesOf(m_buf), bytesOf(m_lines), bytesOf(m_keySlots)});
    if (size < kSmallSpareFrom) return;
    SpareBuffers& spare = spareBuffers();
    std::lock_guard<std::mutex> lock(spare.mutex);
    SpareSet* set = spareSetFor(spare, size);
    keepSpare(m_buf, set->bytes);
    keepSpare(m_lines, set->lines);
    keepSpare(m_keySlots, set->keySlots);
  }
  // Empties the text for a file of about `size` bytes, taking the kept
  // buffers when it is large.
  void start(std::size_t size);
  // `s`: the line's text, `eq`: where its first '=' is (npos: nowhere).
  void classify(std::uint32_t lineNo, std::string_view s, std::uint32_t& current, std::size_t eq);
  void indexKeys(std::uint32_t section);
  std::uint32_t newLine(std::string text, Kind kind, std::uint32_t nameLen, std::uint32_t valOff,
                        std::uint32_t valLen);
  std::uint32_t appendSection(std::string_view section, std::string_view fSection);
  template <class Sink>
  void emit(Sink&& sink) const;

  std::string m_buf;
  ReadPlace m_place;  // where the file's bytes lie in m_buf
  std::vector<Line> m_lines;
  std::uint32_t m_loadedLines = 0;
  std::vector<std::string> m_ownRaw;
  std::vector<Section> m_sections;
  std::vector<std::uint32_t> m_appendedSections;  // header lines, in order
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_inserted;  // by anchor
  std::unordered_map<std::uint32_t, std::uint32_t> m_anchorOf;  // inserted line -> anchor
  SectionIndex m_index;                                         // section names
  std::vector<IndexSlot> m_keySlots;                            // key tables of all sections
  std::string_view m_break = "\r\n";
  bool m_pristine = true;
};

// Where the line that starts at `from` ends (its first CR or LF, or `n`),
// and where its first '=' is (`npos` when it has none before its end): one
// pass over the line, sixteen bytes at a time.
struct LineScan {
  std::size_t end, eq;
};

LineScan scanLine(const char* data, std::size_t from, std::size_t n) {
  std::size_t eq = std::string_view::npos;
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), is = _mm_set1_epi8('=');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (eq == std::string_view::npos) {
      auto eqs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, is)));
      if (ends) eqs &= (ends & (0u - ends)) - 1;  // only those before the end
      if (eqs) eq = i + static_cast<std::size_t>(__builtin_ctz(eqs));
    }
    if (ends) return {i + static_cast<std::size_t>(__builtin_ctz(ends)), eq};
  }
#endif
  for (; i < n; ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') break;
    if (c == '=' && eq == std::string_view::npos) eq = i;
  }
  return {i, eq};
}

void Text::start(std::size_t size) {
  giveBack();
  *this = Text();
  if (size >= kSmallSpareFrom) {
    SpareBuffers& spare = spareBuffers();
    std::lock_guard<std::mutex> lock(spare.mutex);
    SpareSet* set = spareSetFor(spare, size);
    takeSpare(m_lines, set->lines);
    takeSpare(m_keySlots, set->keySlots);
  }
  // A rough line count keeps the records from growing step by step, and a
  // rough section count (a section every forty lines or so) the sections and
  // their index (each step a new block, and all that came before copied or
  // placed again).
  m_lines.reserve(size / 48 + 4);
  m_sections.reserve(size / 2048 + 4);
  m_index.reserve(size / 2048 + 4, homeOf);
}

void Text::parse(std::string bytes, ReadPlace place) {
  if (place.end >= kSectionEntry) rt::raise("Plik ustawień jest zbyt duży");
  start(place.size());
  m_buf = std::move(bytes);
  m_place = place;
  const char* data = m_buf.data();
  const std::size_t n = place.end;
  bool breakKnown = false;
  std::uint32_t current = kNone;
  std::size_t pos = place.from;
  // A line ends at CR LF, at LF or at a lone CR, as Windows programs read it.
  while (pos < n) {
    const LineScan scan = scanLine(data, pos, n);
    std::uint8_t eol = kNoEol;
    std::size_t next = scan.end;
    if (scan.end < n) {
      if (data[scan.end] == '\n') {
        eol = kLf;
      } else if (scan.end + 1 < n && data[scan.end + 1] == '\n') {
        eol = kCrLf;
        ++next;
      } else {
        eol = kCr;
      }
      ++next;
      if (!breakKnown) {
        m_break = eolText(eol);
        breakKnown = true;
      }
    }
    // The record is made in place: one made aside and copied in would be
    // read back whole right after its fields were written one by one.
    Line& l = m_lines.emplace_back();
    l.off = static_cast<std::uint32_t>(pos);
    l.len = static_cast<std::uint32_t>(scan.end - pos);
    l.eol = eol;
    classify(static_cast<std::uint32_t>(m_lines.size() - 1),
             std::string_view(data + pos, scan.end - pos), current,
             scan.eq == std::string_view::npos ? std::string_view::npos : scan.eq - pos);
    pos = next;
  }
  m_loadedLines = static_cast<std::uint32_t>(m_lines.size());
  if (current != kNone) m_sections[current].end = m_loadedLines;
}

// Gives a section its key table, sized for its keys, at the end of the arena,
// and indexes the keys it was loaded with. Every lookup and change of the
// section's keys comes after this.
void Text::indexKeys(std::uint32_t section) {
  Section& sec = m_sections[section];
  sec.indexed = true;
  if (sec.keyLines == 0) return;
  std::uint32_t cap = 8;
  while (cap < sec.keyLines * 2) cap <<= 1;
  sec.slotOff = static_cast<std::uint32_t>(m_keySlots.size());
  sec.slotCap = cap;
  m_keySlots.resize(m_keySlots.size() + cap, IndexSlotTraits::vacant());
  for (std::uint32_t i = sec.header + 1; i < sec.end; ++i) {
    if (m_lines[i].kind == Kind::Key) indexFirst(section, i);
  }
}

std::vector<std::size_t> Text::strayLines() const {
  std::vector<std::size_t> out;
  for (std::uint32_t i = 0; i < m_loadedLines; ++i) {
    if (m_lines[i].kind != Kind::Other) continue;
    const std::string_view s = raw(m_lines[i]);
    std::size_t k = 0;
    while (k < s.size() && rt::isBlankChar(s[k])) ++k;
    if (k < s.size() && s[k] != ';') out.push_back(i + 1);
  }
  return out;
}

// A section's end is noted when the next section begins and when the parse
// ends, not at each of its lines.
void Text::classify(std::uint32_t lineNo, std::string_view s, std::uint32_t& current,
                    std::size_t eq) {
  Line& l = m_lines[lineNo];
  l.section = current;
  std::size_t i = 0;
  while (i < s.size() && rt::isBlankChar(s[i])) ++i;
  if (i == s.size() || s[i] == ';') return;
  if (s[i] == '[') {
    const std::size_t close = s.find(']', i + 1);
    if (close == std::string_view::npos) return;
    std::size_t a = i + 1, b = close;
    while (a < b && rt::isBlankChar(s[a])) ++a;
    while (b > a && rt::isBlankChar(s[b - 1])) --b;
    l.kind = Kind::Section;
    l.nameOff = static_cast<std::uint32_t>(a);
    l.nameLen = static_cast<std::uint32_t>(b - a);
    if (current != kNone) m_sections[current].end = lineNo;
    current = static_cast<std::uint32_t>(m_sections.size());
    m_sections.push_back(Section{lineNo, lineNo, lineNo + 1});
    l.section = current;
    indexFirst(kSectionEntry, lineNo);
    return;
  }
  if (eq == std::string_view::npos || current == kNone) return;
  std::size_t b = eq;
  while (b > i && rt::isBlankChar(s[b - 1])) --b;
  if (b == i) return;
  std::size_t va = eq + 1, vb = s.size();
  while (va < vb && rt::isBlankChar(s[va])) ++va;
  while (vb > va && rt::isBlankChar(s[vb - 1])) --vb;
  l.kind = Kind::Key;
  l.nameOff = static_cast<std::uint32_t>(i);
  l.nameLen = static_cast<std::uint32_t>(b - i);
  l.valOff = static_cast<std::uint32_t>(va);
  l.valLen = static_cast<std::uint32_t>(vb - va);
  m_sections[current].lastKey = lineNo;
  ++m_sections[current].keyLines;
}

std::uint32_t Text::findSection(std::string_view fSection) const {
  const IndexSlot* s = findSlot(kSectionEntry, fSection);
  return s ? m_lines[s->line].section : kNone;
}

std::uint32_t Text::findKeyLine(std::uint32_t section, std::string_view fKey) const {
  if (section == kNone) return kNone;
  const IndexSlot* s = findSlot(section, fKey);
  return (s && !m_lines[s->line].removed) ? s->line : kNone;
}

std::optional<std::string_view> Text::value(std::string_view fSection,
                                            std::string_view fKey) const {
  const std::uint32_t line = findKeyLine(findSection(fSection), fKey);
  if (line == kNone) return std::nullopt;
  const Line& l = m_lines[line];
  return raw(l).substr(l.valOff, l.valLen);
}

std::uint32_t Text::newLine(std::string text, Kind kind, std::uint32_t nameLen,
                            std::uint32_t valOff, std::uint32_t valLen) {
  Line l;
  l.kind = kind;
  l.nameOff = kind == Kind::Section ? 1 : 0;
  l.nameLen = nameLen;
  l.valOff = valOff;
  l.valLen = valLen;
  l.eol = m_break == "\r\n" ? kCrLf : m_break == "\r" ? kCr : kLf;
  l.owned = true;
  l.off = static_cast<std::uint32_t>(m_ownRaw.size());
  l.len = static_cast<std::uint32_t>(text.size());
  m_ownRaw.push_back(std::move(text));
  m_lines.push_back(l);
  return static_cast<std::uint32_t>(m_lines.size() - 1);
}

std::uint32_t Text::appendSection(std::string_view section, std::string_view fSection) {
  std::string text = "[" + std::string(section) + "]";
  const std::uint32_t line =
      newLine(std::move(text), Kind::Section, static_cast<std::uint32_t>(section.size()), 0, 0);
  const auto idx = static_cast<std::uint32_t>(m_sections.size());
  m_sections.push_back(Section{line, line, line});
  m_lines[line].section = idx;
  m_appendedSections.push_back(line);
  addEntry(kSectionEntry, hashOf(kSectionEntry, fSection), line);
  return idx;
}

void Text::set(std::string_view section, std::string_view key, std::string_view value,
               std::string_view fSection, std::string_view fKey) {
  std::uint32_t sec = findSection(fSection);
  if (sec == kNone) sec = appendSection(section, fSection);
  IndexSlot* slot = findSlot(sec, fKey);
  if (slot && !m_lines[slot->line].removed) {
    Line& l = m_lines[slot->line];
    const std::string_view old = raw(l);
    if (old.substr(l.valOff, l.valLen) == value) return;
    std::string text;
    text.reserve(old.size() - l.valLen + value.size());
    text.append(old.substr(0, l.valOff)).append(value).append(old.substr(l.valOff + l.valLen));
    l.len = static_cast<std::uint32_t>(text.size());
    l.valLen = static_cast<std::uint32_t>(value.size());
    if (!l.owned) {
      l.owned = true;
      l.off = static_cast<std::uint32_t>(m_ownRaw.size());
      m_ownRaw.emplace_back();
    }
    m_ownRaw[l.off] = std::move(text);
    m_pristine = false;
    return;
  }
  std::string text;
  text.reserve(key.size() + 1 + value.size());
  text.append(key).append("=").append(value);
  const std::uint32_t line =
      newLine(std::move(text), Kind::Key, static_cast<std::uint32_t>(key.size()),
              static_cast<std::uint32_t>(key.size() + 1), static_cast<std::uint32_t>(value.size()));
  // Keys added to one section keep their order: each goes after the previous
  // last key, and all of them hang on the same loaded line.
  const std::uint32_t after = m_sections[sec].lastKey;
  const auto inserted = m_anchorOf.find(after);
  const std::uint32_t anchor = inserted == m_anchorOf.end() ? after : inserted->second;
  m_lines[line].section = sec;
  m_anchorOf.emplace(line, anchor);
  m_lines[anchor].hasInserts = true;
  m_inserted[anchor].push_back(line);
  m_sections[sec].lastKey = line;
  if (slot) {
    slot->line = line;
  } else {
    addEntry(sec, hashOf(sec, fKey), line);
  }
  m_pristine = false;
}

void Text::remove(std::string_view fSection, std::string_view fKey) {
  const std::uint32_t sec = findSection(fSection);
  const std::uint32_t first = findKeyLine(sec, fKey);
  if (first == kNone) return;
  m_lines[first].removed = true;
  m_pristine = false;
  // Later copies of the key in the same section would come to light once the
  // first is gone; a deleted key must stay deleted.
  const Section& s = m_sections[sec];
  for (std::uint32_t i = first + 1; i < s.end && i < m_loadedLines; ++i) {
    Line& l = m_lines[i];
    if (l.kind == Kind::Key && !l.removed && sameFolded(rawName(i), fKey)) l.removed = true;
  }
}

template <class Sink>
void Text::emit(Sink&& sink) const {
  if (m_pristine) {
    sink(text());
    return;
  }
  bool needBreak = false;
  auto line = [&](const Line& l) {
    if (l.removed) return;
    if (needBreak) sink(m_break);
    sink(raw(l));
    if (l.eol != kNoEol) sink(eolText(l.eol));
    needBreak = l.eol == kNoEol;
  };
  // Untouched lines go out as runs of the original bytes.
  std::size_t runStart = 0, runEnd = 0;
  auto flush = [&] {
    if (runEnd > runStart) {
      sink(std::string_view(m_buf).substr(runStart, runEnd - runStart));
      needBreak = m_buf[runEnd - 1] != '\n' && m_buf[runEnd - 1] != '\r';
    }
    runStart = runEnd = 0;
  };
  auto inserted = [&](std::uint32_t anchor) {
    for (std::uint32_t j : m_inserted.at(anchor)) line(m_lines[j]);
  };
  for (std::uint32_t i = 0; i < m_loadedLines; ++i) {
    const Line& l = m_lines[i];
    if (!l.owned && !l.removed) {
      if (runEnd == 0) runStart = l.off;
      runEnd = l.off + l.len + eolText(l.eol).size();
    } else {
      flush();
      line(l);
    }
    if (l.hasInserts) {
      flush();
      inserted(i);
    }
  }
  flush();
  for (std::uint32_t h : m_appendedSections) {
    line(m_lines[h]);
    if (m_lines[h].hasInserts) inserted(h);
  }
}

std::string Text::serialize() const {
  std::string out;
  out.reserve(text().size() + 256);
  emit([&](std::string_view piece) { out.append(piece); });
  return out;
}

// Writes the pieces, retrying short writes; false (errno set) on failure.
bool writeAllPieces(int fd, iovec* piece, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, piece, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    while (count > 0 && static_cast<std::size_t>(n) >= piece->iov_len) {
      n -= static_cast<ssize_t>(piece->iov_len);
      ++piece;
      --count;
    }
    if (count > 0) {
      piece->iov_base = static_cast<char*>(piece->iov_base) + n;
      piece->iov_len -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

bool Text::writeTo(int fd) const {
  // The pieces go out from where they lie, many to one system call: runs of
  // the file as loaded, changed lines, line ends. Nothing is copied.
  constexpr int kBatch = 1024;  // what writev takes at most
  std::array<iovec, kBatch> batch;
  int used = 0;
  bool ok = true;
  emit([&](std::string_view piece) {
    if (!ok || piece.empty()) return;
    if (used == kBatch) {
      ok = writeAllPieces(fd, batch.data(), used);
      used = 0;
      if (!ok) return;
    }
    batch[used++] = iovec{const_cast<char*>(piece.data()), piece.size()};
  });
  return ok && writeAllPieces(fd, batch.data(), used);
}

std::vector<std::string> Text::sectionNames() const {
  std::vector<std::string> out;
  auto add = [&](std::uint32_t line) {
    const Line& l = m_lines[line];
    if (findSection(folded(rawName(line))) == l.section) {
      out.push_back(rt::cp852ToUtf8(raw(l).substr(l.nameOff, l.nameLen)));
    }
  };
  for (const Section& s : m_sections) {
    if (s.header < m_loadedLines) add(s.header);
  }
  for (std::uint32_t h : m_appendedSections) add(h);
  return out;
}

std::vector<std::string> Text::keyNames(std::string_view fSection) const {
  std::vector<std::string> out;
  const std::uint32_t sec = findSection(fSection);
  if (sec == kNone) return out;
  auto add = [&](std::uint32_t line) {
    const Line& l = m_lines[line];
    if (l.kind == Kind::Key && !l.removed && findKeyLine(sec, folded(rawName(line))) == line) {
      out.push_back(rt::cp852ToUtf8(raw(l).substr(l.nameOff, l.nameLen)));
    }
  };
  const Section& s = m_sections[sec];
  auto visit = [&](std::uint32_t line) {
    add(line);
    if (m_lines[line].hasInserts) {
      for (std::uint32_t j : m_inserted.at(line)) add(j);
    }
  };
  if (s.header < m_loadedLines) {
    for (std::uint32_t i = s.header; i < s.end; ++i) visit(i);
  } else {
    visit(s.header);
  }
  return out;
}

// Section and key names as the index holds them: blanks around a name are not
// part of it, as reading the file drops them too.
struct Name {
  std::string raw;
  std::string fold;
  explicit Name(std::string_view utf8)
      : raw(rt::utf8ToCp852(rt::trimBlanks(utf8))), fold(folded(raw)) {}
};

// Texts that would not read back as the same section, key and value. The
// value itself is never quoted in the message: it may be a stored credential.
void checkWritable(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view k = rt::trimBlanks(key);
  auto fail = [&](const std::string& what) {
    rt::raise("Nie można zapisać klucza \"" + std::string(k) + "\" sekcji \"" +
              std::string(section) + "\" w pliku ustawień: " + what);
  };
  if (section.find_first_of("\r\n]") != std::string_view::npos) {
    fail("nazwa sekcji zawiera koniec wiersza lub \"]\"");
  }
  if (k.empty()) fail("pusta nazwa klucza");
  if (key.find_first_of("\r\n=") != std::string_view::npos || k.front() == ';' ||
      k.front() == '[') {
    fail("nazwa klucza zawiera koniec wiersza lub \"=\", albo zaczyna się od \";\" lub \"[\"");
  }
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    fail("wartość zawiera koniec wiersza");
  }
}

// What a save refused for want of rights cannot write: the file itself, or
// the folder the new copy of the file is made in; "" when neither says so.
std::string unwritable(const std::filesystem::path& path) {
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return errno == EROFS ? "plik " + path.string() + " leży na nośniku tylko do odczytu"
                          : "brak prawa zapisu do pliku " + path.string();
  }
  const std::filesystem::path folder =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return errno == EROFS ? "folder " + folder.string() + " leży na nośniku tylko do odczytu"
                          : "brak prawa zapisu do folderu " + folder.string();
  }
  return {};
}

[[noreturn]] void saveFailed(const std::filesystem::path& path, int err) {
  std::string why = rt::systemErrorText(err);
  if (err == EACCES || err == EPERM || err == EROFS) {
    const std::string what = unwritable(path);
    if (!what.empty()) why = what + " (" + why + ")";
  }
  rt::raise("Nie można zapisać pliku ustawień " + path.string() + ": " + why);
}

SettingsLockWait& lockWaitSetting() {
  static SettingsLockWait wait;
  return wait;
}

}  // namespace

void setSettingsLockWait(SettingsLockWait wait) {
  lockWaitSetting() = std::move(wait);
}
const SettingsLockWait& settingsLockWait() {
  return lockWaitSetting();
}

namespace {

// Opens the settings file for its lock, making it when it is missing;
// `made` tells whether this open made it.
int openForLock(const std::filesystem::path& path, bool& made) {
  made = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  // A settings file may hold credentials: a new one is not readable by
  // other users, whatever the umask allows.
  const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (created >= 0 || errno != EEXIST) {
    made = created >= 0;
    return created;
  }
  // Made by another program meanwhile, or a symbolic link to a file not
  // there yet (which the open makes).
  struct stat st {};
  made = ::stat(path.c_str(), &st) != 0;
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
}

// Holds the write lock on the settings file while it is alive.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path) : m_path(path) {
    for (int attempt = 0;; ++attempt) {
      bool made = false;
      m_fd = openForLock(path, made);
      if (m_fd < 0) saveFailed(path, errno);
      if (attempt == 0) m_made = made;
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (!waitForLock(fl)) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(settingsLockWait().timeout).count();
        ::close(m_fd);
        m_fd = -1;
        throw SettingsBusy("Plik ustawień " + path.string() +
                           " jest zajęty przez inny program; zmian nie zapisano (czekano " +
                           std::to_string(seconds) + " s)");
      }
      // Another saver may have renamed a new file over the one we waited on;
      // the lock must be on the file that is there now.
      if (::fstat(m_fd, &m_status) == 0 && isAtPath()) return;
      ::close(m_fd);
      m_fd = -1;
      if (attempt > 1000) saveFailed(path, EAGAIN);
    }
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Reads the locked file as it is now into a kept text buffer (see
  // readIntoSpare) and says where its bytes lie in `bytes`. Its size is the
  // one of its status taken once it was locked: no saver that locks the file
  // changes it while the lock is held.
  ReadPlace read(std::string& bytes) {
    ReadPlace place;
    const auto size = static_cast<std::size_t>(m_status.st_size);
    if (!readIntoSpare(m_fd, size, bytes, place)) fail(errno ? errno : EIO);
    return place;
  }

  // Replaces the locked file with what `write` writes, keeping its mode and
  // group; errno of a failure, or 0.
  int replace(const std::function<bool(int fd)>& write) const {
    // A settings file that is a symbolic link is replaced at its target.
    if (m_link) return writeFileAtomically(m_path, write);
    return replaceFileAtomically(m_path, &m_status, write);
  }

  // Takes the lock, trying again every few milliseconds while another
  // program holds it; false after the time-out.
  bool waitForLock(struct flock& fl) {
    const SettingsLockWait& wait = settingsLockWait();
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
      if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EACCES) fail(errno);
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= wait.timeout) return false;
      if (!told && waited >= wait.notice) {
        told = true;
        if (wait.onWait) wait.onWait(m_path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Undoes the empty file the lock may have made, then raises.
  [[noreturn]] void fail(int err) {
    if (m_made) {
      struct stat st {};
      if (::fstat(m_fd, &st) == 0 && st.st_size == 0) ::unlink(m_path.c_str());
    }
    ::close(m_fd);
    m_fd = -1;
    saveFailed(m_path, err);
  }

 private:
  // True when the path names the locked file; one look at the path tells
  // both that and whether it is a symbolic link.
  bool isAtPath() {
    struct stat now {};
    if (::lstat(m_path.c_str(), &now) != 0) return false;
    m_link = S_ISLNK(now.st_mode);
    if (m_link && ::stat(m_path.c_str(), &now) != 0) return false;
    return now.st_dev == m_status.st_dev && now.st_ino == m_status.st_ino;
  }

  const std::filesystem::path& m_path;
  int m_fd = -1;
  bool m_made = false;
  bool m_link = false;
  struct stat m_status {};
};

}  // namespace

struct IniFile::Document {
  using SavedKey = IniFile::SavedKey;
  struct Change {
    std::string section, key;    // as first given, code page 852
    std::string fSection, fKey;  // folded
    std::optional<std::string> loaded;
    bool ifAbsent = false;  // applied only where the file lacks the key
  };

  Text text;
  bool readAsUtf8 = false;  // recoded from UTF-8 on loading
  bool rewrite = false;     // saving writes the file even without changes
  std::vector<Change> changes;
  std::unordered_map<std::string, std::size_t> changeIndex;

  Change& touch(const Name& section, const Name& key) {
    std::string id = section.fold;
    id.push_back('\0');
    id += key.fold;
    const auto found = changeIndex.find(id);
    if (found != changeIndex.end()) return changes[found->second];
    std::optional<std::string_view> v = text.value(section.fold, key.fold);
    changeIndex.emplace(std::move(id), changes.size());
    changes.push_back(Change{section.raw, key.raw, section.fold, key.fold,
                             v ? std::optional<std::string>(std::string(*v)) : std::nullopt});
    return changes.back();
  }

  SavedKey saved(const Change& c) const {
    std::optional<std::string_view> now = text.value(c.fSection, c.fKey);
    SavedKey k{rt::cp852ToUtf8(c.section), rt::cp852ToUtf8(c.key), std::nullopt, std::nullopt};
    if (c.loaded) k.before = rt::cp852ToUtf8(*c.loaded);
    if (now) k.after = rt::cp852ToUtf8(*now);
    k.fillIn = c.ifAbsent;
    return k;
  }

  bool changed(const Change& c) const {
    std::optional<std::string_view> now = text.value(c.fSection, c.fKey);
    if (now.has_value() != c.loaded.has_value()) return true;
    return now && *now != *c.loaded;
  }
};

IniFile::IniFile() : m_doc(std::make_unique<Document>()) {}
IniFile::~IniFile() = default;

std::shared_ptr<IniFile> IniFile::create() {
  return std::make_shared<IniFile>();
}

namespace {

// The document of a file's bytes, at `place` in `bytes`.
std::unique_ptr<IniFile::Document> documentOf(std::string bytes, ReadPlace place) {
  auto doc = std::make_unique<IniFile::Document>();
  bool utf8 = false;
  std::string text = asCp852(std::move(bytes), place, utf8);
  doc->text.parse(std::move(text), place);
  doc->readAsUtf8 = doc->rewrite = utf8;
  return doc;
}

}  // namespace

void IniFile::load(const std::filesystem::path& path) {
  std::string bytes;
  ReadPlace place;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // A missing file, a folder or one that cannot be read reads as empty.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
    const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (!readIntoSpare(fd, size, bytes, place)) place = ReadPlace{};
  }
  if (fd >= 0) ::close(fd);
  m_doc = documentOf(std::move(bytes), place);
  m_path = path;
}

void IniFile::loadBytes(std::string bytes, const std::filesystem::path& path) {
  const ReadPlace place{0, bytes.size()};
  m_doc = documentOf(std::move(bytes), place);
  m_path = path;
}

bool IniFile::readAsUtf8() const {
  return m_doc->readAsUtf8;
}

void IniFile::rewriteOnSave() {
  m_doc->rewrite = true;
}

std::string IniFile::get(std::string_view section, std::string_view key) const {
  const Name s(section), k(key);
  std::optional<std::string_view> v = m_doc->text.value(s.fold, k.fold);
  return v ? rt::cp852ToUtf8(*v) : std::string();
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
  const Name s(section), k(key);
  return m_doc->text.value(s.fold, k.fold).has_value();
}

bool IniFile::hasSection(std::string_view section) const {
  return m_doc->text.findSection(Name(section).fold) != kNone;
}

std::vector<std::string> IniFile::sections() const {
  return m_doc->text.sectionNames();
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  return m_doc->text.keyNames(Name(section).fold);
}

void IniFile::update(std::string_view section, std::string_view key, std::string_view value) {
  checkWritable(section, key, value);
  const Name s(section), k(key);
  m_doc->touch(s, k).ifAbsent = false;
  m_doc->text.set(s.raw, k.raw, rt::utf8ToCp852(rt::trimBlanks(value)), s.fold, k.fold);
}

void IniFile::updateIfAbsent(std::string_view section, std::string_view key,
                             std::string_view value) {
  checkWritable(section, key, value);
  const Name s(section), k(key);
  if (m_doc->text.value(s.fold, k.fold)) return;
  Document::Change& c = m_doc->touch(s, k);
  // A key this object removed and now sets again is an ordinary change.
  c.ifAbsent = !c.loaded;
  m_doc->text.set(s.raw, k.raw, rt::utf8ToCp852(rt::trimBlanks(value)), s.fold, k.fold);
}

void IniFile::remove(std::string_view section, std::string_view key) {
  const Name s(section), k(key);
  if (!m_doc->text.value(s.fold, k.fold)) return;
  m_doc->touch(s, k);
  m_doc->text.remove(s.fold, k.fold);
}

bool IniFile::modified() const {
  if (m_doc->rewrite) return true;
  for (const Document::Change& c : m_doc->changes) {
    if (m_doc->changed(c)) return true;
  }
  return false;
}

std::string IniFile::serialize() const {
  return m_doc->text.serialize();
}

std::vector<std::size_t> IniFile::strayLines() const {
  return m_doc->text.strayLines();
}

const std::filesystem::path& IniFile::path() const {
  return m_path;
}

std::vector<IniFile::SavedKey> IniFile::save(const SavedHook& whileLocked,
                                             const BeforeWriteHook& beforeWrite) {
  if (m_path.empty()) rt::raise("Nie można zapisać pliku ustawień: nie wskazano pliku");
  std::vector<SavedKey> written;
  if (!modified()) return written;
  FileLock lock(m_path);
  if (beforeWrite) {
    std::vector<SavedKey> changed;
    for (const Document::Change& c : m_doc->changes) {
      if (m_doc->changed(c)) changed.push_back(m_doc->saved(c));
    }
    beforeWrite(*this, changed);
    if (!modified()) return written;
  }
  std::string onDisk;
  ReadPlace place = lock.read(onDisk);
  if (m_doc->text.parsedFrom(place.in(onDisk))) {
    // Nobody wrote the file since it was loaded: our own lines are the merge.
    giveBackBytes(onDisk);
    for (const Document::Change& c : m_doc->changes) {
      if (m_doc->changed(c)) written.push_back(m_doc->saved(c));
    }
    if (const int err = lock.replace([&](int fd) { return m_doc->text.writeTo(fd); })) {
      lock.fail(err);
    }
    m_doc->changes.clear();
    m_doc->changeIndex.clear();
    m_doc->rewrite = false;
    if (whileLocked && !written.empty()) whileLocked(written);
    return written;
  }
  auto merged = std::make_unique<Document>();
  bool utf8 = false;
  std::string text = asCp852(std::move(onDisk), place, utf8);
  merged->text.parse(std::move(text), place);
  for (const Document::Change& c : m_doc->changes) {
    if (!m_doc->changed(c)) continue;
    if (c.ifAbsent && merged->text.value(c.fSection, c.fKey)) continue;
    std::optional<std::string_view> now = m_doc->text.value(c.fSection, c.fKey);
    if (now) {
      merged->text.set(c.section, c.key, *now, c.fSection, c.fKey);
    } else {
      merged->text.remove(c.fSection, c.fKey);
    }
    written.push_back(m_doc->saved(c));
  }
  if (const int err = lock.replace([&](int fd) { return merged->text.writeTo(fd); })) {
    lock.fail(err);
  }
  m_doc = std::move(merged);
  if (whileLocked && !written.empty()) whileLocked(written);
  return written;
}

std::vector<IniFile::SavedKey> IniFile::changeLocked(const std::filesystem::path& path,
                                                     const std::function<void(IniFile&)>& change,
                                                     const SavedHook& whileLocked) {
  if (path.empty()) rt::raise("Nie można zapisać pliku ustawień: nie wskazano pliku");
  FileLock lock(path);
  std::string onDisk;
  const ReadPlace place = lock.read(onDisk);
  m_doc = documentOf(std::move(onDisk), place);
  m_path = path;
  change(*this);
  std::vector<SavedKey> written;
  if (!modified()) {
    if (whileLocked) whileLocked(written);
    return written;
  }
  for (const Document::Change& c : m_doc->changes) {
    if (m_doc->changed(c)) written.push_back(m_doc->saved(c));
  }
  const Text& text = m_doc->text;
  if (const int err = writeFileAtomically(m_path, [&](int fd) { return text.writeTo(fd); })) {
    lock.fail(err);
  }
  m_doc->changes.clear();
  m_doc->changeIndex.clear();
  m_doc->rewrite = false;
  if (whileLocked) whileLocked(written);
  return written;
}

std::shared_ptr<IniFile> Ustawienia::ini(std::string_view name, bool shared) {
  if (!shared) return IniFile::create();
  struct Store {
    rt::NameMap<std::shared_ptr<IniFile>> byName;
  };
  auto& store = rt::host().service<Store>();
  auto it = store.byName.find(name);
  if (it == store.byName.end())
    it = store.byName.emplace(std::string(name), IniFile::create()).first;
  return it->second;
}

}  // namespace core

namespace {

const std::string& textArg(const rt::Args& args, std::size_t i, const char* message) {
  if (i >= args.size() || !args[i].isText()) rt::raise(std::string("IniFile:") + message);
  return args[i].asText();
}

}  // namespace

extern "C" rt::ClassObject* INIFILE() {
  using core::IniFile;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<IniFile>("IniFile", nullptr)
        .method("load",
                [](IniFile& f, rt::Args& a) {
                  f.load(textArg(a, 0, "load: ścieżka pliku musi być tekstem"));
                  return rt::Value();
                })
        .method("get",
                [](IniFile& f, rt::Args& a) {
                  return rt::Value(f.get(textArg(a, 0, "get: nazwa sekcji musi być tekstem"),
                                         textArg(a, 1, "get: nazwa klucza musi być tekstem")));
                })
        .method("update",
                [](IniFile& f, rt::Args& a) {
                  f.update(textArg(a, 0, "update: nazwa sekcji musi być tekstem"),
                           textArg(a, 1, "update: nazwa klucza musi być tekstem"),
                           textArg(a, 2, "update: wartość musi być tekstem"));
                  return rt::Value();
                })
        .method("delete",
                [](IniFile& f, rt::Args& a) {
                  f.remove(textArg(a, 0, "delete: nazwa sekcji musi być tekstem"),
                           textArg(a, 1, "delete: nazwa klucza musi być tekstem"));
                  return rt::Value();
                })
        .method("save",
                [](IniFile& f, rt::Args&) {
                  f.save();
                  return rt::Value();
                })
        .finish();
  });
}

extern "C" rt::ClassObject* USTAWIENIA() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    return rt::ClassBuilder<core::Ustawienia>("Ustawienia", nullptr)
        .classMethod("ini",
                     [](rt::ClassObject&, rt::Args& a) {
                       if (a.empty() || !a[0].isText()) {
                         rt::raise("Ustawienia:ini: nazwa ustawień musi być tekstem");
                       }
                       const bool shared = a.size() > 1 && a[1].isLogical() && a[1].asLogical();
                       return rt::Value(core::Ustawienia::ini(a[0].asText(), shared));
                     })
        .finish();
  });
}
