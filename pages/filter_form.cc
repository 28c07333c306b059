#include "pages/filter_form.h"

#include <utility>

#include "frame/page_tags.h"
#include "frame/url_decode.h"
#include "pages/filter_string.h"
#include "pages/page_text.h"

namespace sdx {
namespace {

// The few escapes a saved filter's values are stored without: blanks and the separators of
// lists, times and dates. Everything else stays as the browser sent it.
std::string DecodeFilterText(std::string_view text) {
  std::string decoded(text);
  for (char& c : decoded) {
    if (c == '+') c = ' ';
  }
  for (const auto& [escape, byte] : {std::pair{"%2C", ","}, {"%3A", ":"}, {"%2F", "/"}}) {
    ReplaceTag(&decoded, escape, byte);
  }
  return decoded;
}

}  // namespace

FilterForm ReadFilterForm(std::string_view request_text) {
  FilterForm form;
  form.sid = std::string(FirstFieldValue(request_text));
  form.body = DecodeFilterText(request_text);
  form.save = form.body.find("SaveFilterButton") != std::string::npos;
  form.save_name = ExtractParam(form.body, "SaveFilterName=");
  form.button = ExtractParam(form.body, "ModFilterButton=");
  // The browser sends an option's value fully encoded; decoding it gives the name as the file
  // holds it, also for names with bytes the filter text keeps encoded ("%26" arrives "%2526").
  form.chosen = UrlDecode(ExtractParam(form.body, "filterList="));
  return form;
}

}  // namespace sdx
