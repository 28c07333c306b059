/*
 * Handles the saved-filter command. It reads the form, validates the session, then saves, loads,
 * deletes or sets a default, and answers with a message page that refreshes back to the filter
 * page. A save answers with a status and a 3-second delay, while the other actions swap the delay
 * to 0 so the browser returns at once. A request that matches no action gets its form echoed field
 * by field above the message page. Session members change only inside Update, so the filter
 * members and their name change together.
 */
#include "pages/manage_filters_page.h"

#include <memory>
#include <string>

#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "frame/page_tags.h"
#include "pages/filter_file.h"
#include "pages/filter_form.h"
#include "pages/filter_string.h"
#include "platform/win/profile_file.h"

namespace sdx {
namespace {

constexpr std::string_view kLoadButton = "Load Selected Filter";
constexpr std::string_view kDeleteButton = "Delete Selected Filter";
constexpr std::string_view kSetDefaultButton = "Set Loaded Filter as Default";
constexpr std::string_view kNoNameStatus = "<b>Error</b>, no filter name provided, can not save.";
// Matched inside the refresh tag that AnswerPage writes; replacing kReloadIn3 with kReloadAtOnce
// turns "CONTENT='3;" into "CONTENT='0;".
constexpr std::string_view kReloadIn3 = "CONTENT='3";
constexpr std::string_view kReloadAtOnce = "CONTENT='0";

// The answer page: the banner with `status`, reloading the filter page after 3 seconds.
std::string AnswerPage(std::string_view escaped_sid) {
  // The caller passes the session id already HTML-escaped, and it is inserted unchanged into both
  // links.
  std::string page =
      "<html><META HTTP-EQUIV='refresh' CONTENT='3;URL=sdxremote.dll?EventFilter&Sid=" +
      std::string(escaped_sid) + "'>" + std::string(kMessageBanner);
  // The banner's <cv_message> gets the reload text; the <cv_status> inside it is filled later by
  // the save branch.
  ReplaceTag(&page, "<cv_message>",
             "<br><cv_status><br>Will reload in 3 seconds<br><a "
             "href='sdxremote.dll?EventFilter&Sid=" +
                 std::string(escaped_sid) + "'>Reload Now</a>");
  return page;
}

// The form text as the answer to a request it cannot act on, one field per line.
std::string EchoedForm(std::string_view body) {
  std::string echoed;
  // Using "<=" gives one last, possibly empty, field after a trailing '&' or for an empty body;
  // "a=1&b" echoes as "a=1<br>b".
  for (size_t start = 0; start <= body.size();) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    if (start > 0) echoed += "<br>";
    echoed += HtmlEscape(body.substr(start, end - start));
    start = end + 1;
  }
  return echoed;
}

}  // namespace

void ManageFilters(HttpServerContext& context, const PageServices& services,
                   std::string_view request_text) {
  const FilterForm form = ReadFilterForm(request_text);
  BeginPage(context);
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, form.sid);
  // Without a valid session nothing changes and no answer page is written.
  if (session == nullptr) return;
  // From now on the filter page shows the session's own values, not the operator's default.
  session->Set(&WebSessionValues::FiltersManaged, 1);

  const std::string filter_file = FilterFilePath(services.template_folder);
  std::string page = AnswerPage(HtmlEscape(form.sid));

  if (form.save) {
    const std::string& name = form.save_name;
    // The form's values become the session's filter, under the new name, in one change.
    const std::string value = session->Update([&](WebSessionValues& v) {
      ApplyFilterString(&v, form.body);
      v.FilterName = name;
      return FormatFilterString(v);
    });
    std::string status(kNoNameStatus);
    // An empty name saves nothing, but the session keeps the form's values and the empty name.
    if (!name.empty()) {
      status = win::WritePrivateProfileString(kFiltersSection, name, value, filter_file)
                   ? "Filter '" + HtmlEscape(name) + "' has been saved"
                   : "<b>Error</b>, filter '" + HtmlEscape(name) + "' could not be saved.";
    }
    ReplaceTag(&page, "<cv_status>", status);
    WriteText(context, page);
    return;
  }

  const std::string& button = form.button;
  const std::string& chosen = form.chosen;
  if (button == kLoadButton && !chosen.empty()) {
    // A chosen name missing from the file reads as empty, and applying that clears every filter
    // member.
    const std::string value =
        ReadFilterValue(filter_file, kFiltersSection, chosen, kLoadValueLimit);
    session->Update([&](WebSessionValues& v) {
      v.FilterName = chosen;
      ApplyFilterString(&v, value);
    });
    ReplaceTag(&page, kReloadIn3, kReloadAtOnce);
    WriteText(context, page);
    return;
  }
  if (button == kDeleteButton && !chosen.empty()) {
    win::DeletePrivateProfileKey(kFiltersSection, chosen, filter_file);
    // The operator's name is taken in the same Update; it names the section that holds their
    // default.
    const std::string name = session->Update([&](WebSessionValues& v) {
      if (v.FilterName == chosen) v.FilterName.clear();
      return v.Name;
    });
    // The operator's default is removed only when it names the deleted filter.
    if (ReadFilterValue(filter_file, name, kDefaultFilterKey, kFilterNameLimit) == chosen) {
      win::DeletePrivateProfileKey(name, kDefaultFilterKey, filter_file);
    }
    ReplaceTag(&page, kReloadIn3, kReloadAtOnce);
    WriteText(context, page);
    return;
  }
  if (button == kSetDefaultButton) {
    const WebSessionValues values = session->Values();
    // With no loaded filter this falls through to the echoed form.
    if (!values.FilterName.empty()) {
      win::WritePrivateProfileString(values.Name, kDefaultFilterKey, values.FilterName,
                                     filter_file);
      ReplaceTag(&page, kReloadIn3, kReloadAtOnce);
      WriteText(context, page);
      return;
    }
  }
  // Reached for an unknown button, a load or delete with no filter chosen, or a set-default with
  // nothing loaded.
  WriteText(context, EchoedForm(form.body));
  WriteText(context, page);
}

}  // namespace sdx
