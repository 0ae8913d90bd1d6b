// Whether a text typed by the user can be stored in a company table. The
// tables keep their texts in code page 852; a character outside it would
// make the write fail, so dialogs refuse it while the user can still mend it.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// The first character of `utf8` that code page 852 lacks, or "" when every
// character can be stored. A question mark is a character like any other.
std::string firstUnstorableCharacter(std::string_view utf8);

}  // namespace foundation
