/*
 * Byte-level helpers for the form texts: trimming ASCII white space, lowering ASCII letters, and
 * taking the first field's value as the session id.
 */
#include "pages/page_text.h"

namespace sdx {

std::string Trimmed(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return "";
  // The last non-blank byte exists here, because the first one was found.
  return std::string(text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1));
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view FirstFieldValue(std::string_view text) {
  const std::string_view field = text.substr(0, text.find('&'));
  const size_t equals = field.find('=');
  // "SId=42&x=1" gives "42"; "abc&x" has no '=' in its first field and gives "abc".
  return equals == std::string_view::npos ? field : field.substr(equals + 1);
}

}  // namespace sdx
