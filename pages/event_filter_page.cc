/*
 * Builds the event filter form for a session. It reads the operator's default saved filter name
 * and that filter's saved value from the filter file. Then, in one session update, it clears the
 * list-values flag and applies the default if filters were not yet managed. The resulting session
 * values fill the template's tags. Profile, escalation and saved-filter choices become option
 * lists with the current choices marked selected. The event log's record count is read before the
 * session check and shown in two tags.
 */
#include "pages/event_filter_page.h"

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/debug_window.h"
#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "frame/page_tags.h"
#include "frame/page_template.h"
#include "pages/filter_file.h"
#include "pages/filter_string.h"

namespace sdx {
namespace {

// Profile options are inserted just before this tag.
constexpr std::string_view kProfileRowTag = "<cv_nextprofilerow>";
// This exact text is replaced to select All when no profile is chosen; a template that writes it
// differently keeps All unselected.
constexpr std::string_view kAllProfiles = "<option value=\"0\">All";
constexpr std::string_view kAllProfilesSelected = "<option selected value=\"0\">All";

struct EscalationChoice {
  std::string_view value;  // as the form sends it
  std::string_view label;
};

// The escalation states the list understands: pseudo-states first, then ESCL_FLAGS bits.
constexpr EscalationChoice kEscalationChoices[] = {
    {"-3", "Any"},
    {"-2", "None"},
    {"-1", "No Reply"},
    {"0", "Open"},
    {"1", "Reply Timer Expired"},
    {"2", "Close Timer Expired"},
    {"4", "Final Escalation"},
    {"8", "Escalation Delivery Error"},
    {"1024", "Replied by Selected Profile"},
    {"2048", "Replied by Any"},
    {"8192", "Closed by Selected Profile"},
    {"16384", "Closed by Any"},
};

// Whether `item` is one of the comma-separated items of `list`.
bool ListHolds(std::string_view list, std::string_view item) {
  // Running to start equal to size also checks a trailing empty item. Example: "3,15" holds "15"
  // but not "1", and an empty list holds the empty item.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(start, end - start) == item) return true;
    start = end + 1;
  }
  return false;
}

// One option per profile, the ones `profile_ids` names selected; "All" selected when none is.
void InsertProfileOptions(std::string* page, const std::vector<std::string>& profiles,
                          std::string_view profile_ids) {
  std::string options;
  bool any_selected = false;
  for (const std::string& entry : profiles) {
    // Split at the last comma, so a name may contain commas: "Smith, J,12" gives name "Smith, J"
    // and id "12". With no comma, the whole entry is the name and the id is empty.
    const size_t comma = entry.rfind(',');
    const std::string_view name = std::string_view(entry).substr(0, comma);
    const std::string_view id =
        comma == std::string::npos ? std::string_view() : std::string_view(entry).substr(comma + 1);
    // An entry with an empty id counts as selected when profile_ids is empty, since an empty list
    // holds the empty item.
    const bool selected = ListHolds(profile_ids, id);
    any_selected = any_selected || selected;
    options += selected ? "<option selected value=\"" : "<option value=\"";
    options += HtmlEscape(id) + "\">" + HtmlEscape(name) + "</option>\n\r  ";
  }
  // Without the insertion point the options open the page.
  if (!InsertBeforeTag(page, kProfileRowTag, options)) page->insert(0, options);
  // Runs only after every entry was checked, so All is selected only when no profile matched.
  if (!any_selected) ReplaceTag(page, kAllProfiles, kAllProfilesSelected);
}

std::string EscalationOptions(std::string_view escalation_flag_ids) {
  // Built by appending: g++ 12 at -O3 reports a false overlap (-Wrestrict) for a literal plus
  // a temporary string.
  const std::string chosen = std::string(",").append(escalation_flag_ids).append(",");
  std::string options;
  for (const EscalationChoice& choice : kEscalationChoices) {
    const bool selected =
        chosen.find(std::string(",").append(choice.value).append(",")) != std::string::npos;
    options += "<option ";
    options += selected ? "selected" : "";
    options +=
        " value=\"" + std::string(choice.value) + "\">" + std::string(choice.label) + "</option>\n";
  }
  return options;
}

std::string SavedFilterOptions(const std::string& filter_file) {
  std::vector<std::string> names;
  ListFilterNames(filter_file, kFiltersSection, &names);
  std::string options;
  for (const std::string& name : names) {
    const std::string escaped = HtmlEscape(name);
    options += "<option value='" + escaped + "'>" + escaped + "</option>\n";
  }
  return options;
}

// Written as an unsigned 32-bit number, so a stored -1 appears as 4294967295.
std::string Unsigned(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

}  // namespace

void EventFilter(HttpServerContext& context, const PageServices& services, std::string_view sid) {
  const int32_t total = services.Tables()->event_log.GetRecordCount();
  WriteDebuggerOutput("\n***************\nEventFilter Page\n*******************\n");
  BeginPage(context);
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, sid);
  if (session == nullptr) return;
  WriteDebuggerOutput("Reload Value=0\n");

  const std::string filter_file = FilterFilePath(services.template_folder);
  const std::string name = session->Get(&WebSessionValues::Name);
  // The default's name is read from the operator's own section, named by the session's Name; its
  // value comes from the shared filters section, and no name means no value lookup.
  const std::string default_name =
      ReadFilterValue(filter_file, name, kDefaultFilterKey, kFilterNameLimit);
  const std::string default_value =
      default_name.empty()
          ? std::string()
          : ReadFilterValue(filter_file, kFiltersSection, default_name, kDefaultValueLimit);
  // One change under the session's lock: a second window of the session sees the default
  // loaded whole or not at all.
  bool loaded_default = false;
  const WebSessionValues values = session->Update([&](WebSessionValues& v) {
    // The next list request takes its filter from its parameters again.
    v.ListValuesSet = 0;
    // Applied only while FiltersManaged is 0, so once the operator manages filters, reopening this
    // page keeps their choices.
    if (!default_name.empty() && v.FiltersManaged == 0) {
      ApplyFilterString(&v, default_value);
      v.FilterName = default_name;
      loaded_default = true;
    }
    // The updated copy becomes `values`, so the form shows the session as this change left it.
    return v;
  });
  if (loaded_default) WriteDebuggerOutput("Loading Defaults...\n");

  // Each entry is a name and an id joined by a final comma, the form InsertProfileOptions splits.
  const std::vector<std::string> profiles = SortedProfileList(&services.Tables()->personnel);
  const std::string escaped_sid = HtmlEscape(sid);
  std::string page = services.templates->GetTemplateText(kEventFilterTemplate);
  ReplaceTag(&page, "<cv_name>", HtmlEscape(values.Name));
  ReplaceTag(&page, "<cv_sessionid>", escaped_sid);
  InsertProfileOptions(&page, profiles, values.ProfileIds);
  ReplaceTag(&page, "<cv_nextesclationrow>", EscalationOptions(values.EscalationFlagIds));
  ReplaceTag(&page, "<cv_startdate>", HtmlEscape(values.StartDate));
  ReplaceTag(&page, "<cv_enddate>", HtmlEscape(values.EndDate));
  ReplaceTag(&page, "<cv_msgfilter>", HtmlEscape(values.MsgFilter));
  ReplaceTag(&page, "<cv_namefilter>", HtmlEscape(values.NameFilter));
  ReplaceTag(&page, "<cv_statusfilter>", HtmlEscape(values.StatusFilter));
  ReplaceTag(&page, "<cv_devicefilter>", HtmlEscape(values.DeviceFilter));
  ReplaceTag(&page, "<cv_eventamount>", Unsigned(values.EventAmount));
  ReplaceTag(&page, "<cv_refreshtime>", Unsigned(values.RefreshTime));
  // Saved filters are listed by name, with the escaped name as both value and label.
  ReplaceTag(&page, "<cv_nextfilterrow>", SavedFilterOptions(filter_file));
  ReplaceTag(&page, "<cv_loadedfilter>", HtmlEscape(values.FilterName));
  ReplaceTag(&page, "<cv_defaultfilter>", HtmlEscape(default_name));
  ReplaceTag(&page, "<cv_rectotal>", std::to_string(total));
  ReplaceTag(&page, "<cv_databasestatus>", "Total Records: " + std::to_string(total));
  WriteText(context, page);
}

}  // namespace sdx
