#include "frame/html_escape.h"

namespace sdx {

std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Most texts hold nothing to escape: the runs between special bytes are copied whole.
  size_t start = 0;
  while (true) {
    const size_t special = text.find_first_of("&<>\"'", start);
    escaped.append(text.substr(start, special - start));
    if (special == std::string_view::npos) return escaped;
    switch (text[special]) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += "&#39;";
    }
    start = special + 1;
  }
}

}  // namespace sdx
