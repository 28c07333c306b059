// The saved-filter form as ManageFilters reads it: the session id, the form text with the few
// escapes a saved filter is stored without decoded, which button was pressed, the new filter's
// name and the filter chosen from the list. Kept apart from the page so that the reading can be
// tested and fuzzed without a session or a filter file.
#pragma once

#include <string>
#include <string_view>

namespace sdx {

struct FilterForm {
  std::string sid;        // the first field's value, as sent
  std::string body;       // the form text, '+' and "%2C", "%3A", "%2F" decoded; the filter values
  bool save = false;      // "SaveFilterButton" in the form
  std::string save_name;  // "SaveFilterName=" of the body
  std::string button;     // "ModFilterButton=" of the body: the load, delete or default button
  std::string chosen;     // "filterList=" of the body, fully URL-decoded
};

// Reads the whole parameter text, joined but not decoded.
FilterForm ReadFilterForm(std::string_view request_text);

}  // namespace sdx
