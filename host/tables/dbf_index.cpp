/*
 * Pulls the key and condition expressions out of an index file's leading bytes, without touching
 * the index keys of the records. A compact index is walked from its root node down to the leaves,
 * whose entries lead to 512-byte expression pools; the simple kind has both texts at fixed places.
 * Every offset is checked against the bytes read before use. The result is all or nothing, since
 * DbfTable refuses changes when an index cannot be understood.
 */
#include "host/tables/dbf_index.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/tables/dbf_file.h"

namespace tables::dbf {

namespace {

// Tag headers of a compound index: the tag-of-tags at the start of the file is
// itself a compact B-tree whose leaf entries hold the offsets of the tags'
// headers. Returns false when the file does not read as such.
bool cdxExpressions(const std::string& f, std::vector<std::string>& out) {
  auto u = [&](std::size_t at) { return reinterpret_cast<const unsigned char*>(f.data()) + at; };
  if (f.size() < 1024) return false;
  const std::uint32_t root = le32(u(0));
  const std::uint16_t keyLen = le16(u(12));
  std::vector<std::uint32_t> tags;
  std::uint32_t node = root;
  int depth = 0;
  // Down the leftmost path to the first leaf.
  while (true) {
    // The depth limit also ends a walk whose child links form a loop.
    if (node % 512 != 0 || static_cast<std::size_t>(node) + 512 > f.size() || ++depth > 16)
      return false;
    std::uint16_t attr = le16(u(node));
    if (attr & 2) break;
    // The first entry follows the 12-byte node head: key, 4 bytes, then the child offset,
    // big-endian unlike the other numbers.
    std::size_t child = node + 12u + keyLen + 4u;
    if (child + 4 > static_cast<std::size_t>(node) + 512) return false;
    node = be32(u(child));
  }
  int leaves = 0;
  while (node != 0xFFFFFFFFu) {
    if (node % 512 != 0 || static_cast<std::size_t>(node) + 512 > f.size() || ++leaves > 10000)
      return false;
    const unsigned char* n = u(node);
    std::uint16_t count = le16(n + 2);
    std::uint32_t mask = le32(n + 14);
    std::uint8_t used = n[23];
    // With 3-byte entries, 162 of them end at byte 510 and pass; 163 would end at 513 and are
    // refused.
    if (used < 1 || used > 8 || 24u + static_cast<std::size_t>(count) * used > 512) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      for (std::uint8_t b = 0; b < used; ++b)
        v |= static_cast<std::uint64_t>(n[24 + i * used + b]) << (8 * b);
      // Entry bytes 00 06 00 under mask 0xFFFF give 0x0600, a tag header at 1536.
      tags.push_back(static_cast<std::uint32_t>(v & mask));
    }
    node = le32(n + 8);
  }
  if (tags.empty()) return false;
  for (std::uint32_t t : tags) {
    if (t % 512 != 0 || static_cast<std::size_t>(t) + 1024 > f.size()) return false;
    std::size_t poolLen =
        std::min<std::size_t>(512, static_cast<std::size_t>(le16(u(t + 510))) + le16(u(t + 506)));
    std::string_view pool(f.data() + t + 512, poolLen);
    bool any = false;
    std::size_t i = 0;
    while (i < pool.size()) {
      std::size_t e = pool.find('\0', i);
      if (e == std::string_view::npos) e = pool.size();
      std::string_view expr = pool.substr(i, e - i);
      for (unsigned char c : expr) {
        if (c < 0x20 || c > 0x7E) return false;
      }
      if (!expr.empty()) {
        out.emplace_back(expr);
        any = true;
      }
      i = e + 1;
    }
    // One tag without an expression fails the whole file, as its fields would otherwise pass for
    // unindexed.
    if (!any) return false;
  }
  return true;
}

bool ntxExpressions(const std::string& f, std::vector<std::string>& out) {
  // The second field ends at 282 + 256 = 538.
  if (f.size() < 538) return false;
  auto field = [&](std::size_t at) {
    std::string_view s(f.data() + at, 256);
    return s.substr(0, s.find('\0'));
  };
  std::string_view key = field(22);
  std::string_view cond = field(282);
  if (key.empty()) return false;
  for (unsigned char c : key) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  out.emplace_back(key);
  if (!cond.empty()) out.emplace_back(cond);
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> indexExpressions(const std::filesystem::path& file,
                                                         IndexKind kind) {
  const std::string bytes = readFileStart(file, kind == IndexKind::Cdx ? (8u << 20) : 1024u);
  std::vector<std::string> out;
  const bool ok = kind == IndexKind::Cdx ? cdxExpressions(bytes, out) : ntxExpressions(bytes, out);
  // Expressions gathered before the failure are dropped here.
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace tables::dbf
