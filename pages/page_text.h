// Small text helpers of the pages' forms: the request and table texts they compare and record
// are trimmed and lower-cased byte by byte (8-bit texts, no character set).
#pragma once

#include <string>
#include <string_view>

namespace sdx {

// `text` without blanks, tabs, line breaks, form and vertical feeds at both ends.
std::string Trimmed(std::string_view text);

// `text` with the ASCII letters in lower case; other bytes as they are.
std::string Lowered(std::string_view text);

// The session id of a page's form: the value of its first field, whatever the field's name (the
// whole field when it has no '=').
std::string_view FirstFieldValue(std::string_view text);

}  // namespace sdx
