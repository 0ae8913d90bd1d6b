// The index files of a DBF table as far as the table needs them: the key and
// FOR expressions of a compound (CDX) or single (NTX) index, from which the
// table learns which fields it must not change (dbf_table.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tables::dbf {

enum class IndexKind { Cdx, Ntx };

// The expressions of every tag (CDX) or of the index (NTX) in `file`;
// nothing when the file cannot be read or does not read as such an index.
std::optional<std::vector<std::string>> indexExpressions(const std::filesystem::path& file,
                                                         IndexKind kind);

}  // namespace tables::dbf
