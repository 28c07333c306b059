// Fuzzes the saved-filter form: the reading of the request text, the filter values taken from
// it into a session's values and the stored text written from those, and the text read back
// from a stored filter. The input is the request text as the browser would send it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/filter_form.h"
#include "pages/filter_string.h"
#include "sessions/web_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const sdx::FilterForm form = sdx::ReadFilterForm(input);
  // A value ends at the next field.
  for (const std::string* value : {&form.save_name, &form.button}) {
    if (value->find('&') != std::string::npos) __builtin_trap();
  }
  if (form.body.size() > input.size()) __builtin_trap();

  sdx::WebSessionValues values;
  sdx::ApplyFilterString(&values, form.body);
  const std::string stored = sdx::FormatFilterString(values);
  // A stored filter is read back as the load button does.
  sdx::WebSessionValues loaded;
  sdx::ApplyFilterString(&loaded, stored);
  sdx::FormatFilterString(loaded);
  return 0;
}
