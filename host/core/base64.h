// Base64 codec of the runtime (standard alphabet, "=" padding), used for the
// one-line values of the settings file, the payroll rules and the stored
// form of credentials. Works on bytes: callers convert texts to the stored
// code page before encoding and back after decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The Base64 text of the bytes, one line without line breaks.
std::string base64Encode(std::string_view bytes);

// The bytes of a Base64 text. Line breaks, spaces and tabs between the
// characters are ignored (values pasted from elsewhere may be wrapped).
// Nothing when the text is not Base64: a character outside the alphabet, a
// length that is not a whole number of 4-character groups, or "=" anywhere
// but at the end. The empty text decodes to no bytes.
std::optional<std::string> base64Decode(std::string_view text);

// The one-line Base64 form of a text as the settings file keeps it: the
// standard Base64 of the text's bytes in code page 852 (characters the code
// page lacks become '?').
std::string base64EncodeText(std::string_view utf8);
// The text (UTF-8) of such a form; nothing when it is not Base64.
std::optional<std::string> base64DecodeText(std::string_view text);

}  // namespace core
