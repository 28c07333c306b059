#include "pages/event_list_page.h"

#include <string>

#include "diagnostics/debug_window.h"
#include "diagnostics/web_log.h"
#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "frame/page_tags.h"
#include "frame/page_template.h"
#include "pages/event_list_filter.h"
#include "pages/event_list_lookups.h"
#include "pages/event_list_rows.h"
#include "tables/event_log_table.h"

namespace sdx {
namespace {

constexpr std::string_view kTemplateError =
    "<b><u>HTML Template Error:</u></b><br>&#60;cv_nextrow&#62; or &#60;/cv_nextrow&#62; tag not "
    "found in template escalationlist.html";
// Written after the tail; Linux threads have no main window object, hence 0.
constexpr std::string_view kClosingLine = "<BR>Handle: 0<BR>";

// The 32-bit counts as an unsigned "%lu" shows them.
std::string Unsigned(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

std::string OrAll(const std::string& text) { return text.empty() ? "All" : HtmlEscape(text); }

// Saves the request's filter while the filter page has cleared ListValuesSet, in one step under
// the session's lock, so that two requests of one session never leave a mix of two filters.
// Returns the session's values as they then stand, and the flag as it was found.
WebSessionValues SaveFilter(WebSession* session, const WebSessionValues& request,
                            const std::string& list_url, int32_t* reloaded) {
  return session->Update([&](WebSessionValues& values) {
    *reloaded = values.ListValuesSet;
    if (values.ListValuesSet == 0) {
      values.ProfileIds = request.ProfileIds;
      values.EscalationFlagIds = request.EscalationFlagIds;
      values.StartDate = request.StartDate;
      values.EndDate = request.EndDate;
      values.MsgFilter = request.MsgFilter;
      values.NameFilter = request.NameFilter;
      values.StatusFilter = request.StatusFilter;
      values.DeviceFilter = request.DeviceFilter;
      values.EventAmount = request.EventAmount;
      values.RefreshTime = request.RefreshTime;
      values.EventListUrl = list_url;
    }
    values.ListValuesSet = 1;
    return values;
  });
}

// The head of the page: the template's text before "<cv_nextrow>" with the filter shown.
std::string Head(std::string_view page, const WebSessionValues& saved,
                 const EventListFilter& filter, const std::string& list_url) {
  const size_t row_start = page.find(kNextRowTag);
  std::string head(row_start == std::string_view::npos ? std::string_view()
                                                       : page.substr(0, row_start));
  ReplaceTag(&head, "<cv_reload>", HtmlEscape(list_url));
  ReplaceTag(&head, "<cv_profile>", HtmlEscape(filter.profile_summary));
  ReplaceTag(&head, "<cv_esclflags>", filter.escalation_summary);
  ReplaceTag(&head, "<cv_filterdates>", FilterDatesText(filter));
  ReplaceTag(&head, "<cv_filtermsg>", OrAll(saved.MsgFilter));
  ReplaceTag(&head, "<cv_filtername>", OrAll(saved.NameFilter));
  ReplaceTag(&head, "<cv_filterstatus>", OrAll(saved.StatusFilter));
  ReplaceTag(&head, "<cv_filterdevice>", OrAll(saved.DeviceFilter));
  return head;
}

// Looks up the cells of `record` and applies the filters in their order; false when the record
// is not shown.
bool ExamineRecord(EventListLookups* lookups, const EventListFilter& filter,
                   const EventRecord& record, EventListCells* cells) {
  cells->event_id = record.EVENT_ID;
  const EventListLookups::Text& status = lookups->Status(record.STATUS_ID);
  cells->status = status.text;
  const bool status_passes = status.passes;
  const EventListLookups::Text& message = lookups->Message(record.MSG_ID);
  cells->message = message.text;
  const bool message_passes = message.passes;
  cells->date = lookups->Date(record.TIME);
  cells->escalation_status = lookups->EscalationStatus(record.ESCL_FLAGS);

  if (!PassesEscalation(filter, record.ESCL_FLAGS)) return false;
  if (filter.dates_valid && (record.TIME < filter.start || record.TIME > filter.end)) {
    return false;
  }
  // Looked up for every record that gets this far, filter or not: the cell shows it.
  const EventListLookups::Text& device = lookups->Device(record.NODE_ID);
  cells->device = device.text;
  if (!device.passes || !message_passes) return false;
  if (!filter.name.empty() && !lookups->AlarmPasses(record.ALARM_ID)) return false;
  if (!status_passes) return false;
  if (!PassesProfile(filter, record.TECH_ID)) return false;
  cells->profile = record.TECH_ID == 0 ? "n/a" : lookups->Profile(record.TECH_ID);
  return true;
}

}  // namespace

void EventList(HttpServerContext& context, const PageServices& services, std::string_view sid,
               std::string_view profile_ids, std::string_view escalation_flag_ids,
               std::string_view start_date, std::string_view end_date, std::string_view msg_filter,
               std::string_view name_filter, std::string_view status_filter,
               std::string_view device_filter, int32_t event_amount, int32_t refresh_time) {
  BeginPage(context);
  services.pause->CheckDatabasePause(context);
  const std::shared_ptr<WebSession> session = services.sessions->ValidateSession(context, sid);
  if (session == nullptr) return;

  WebSessionValues request;
  request.ProfileIds = profile_ids;
  request.EscalationFlagIds = escalation_flag_ids;
  request.StartDate = start_date;
  request.EndDate = end_date;
  request.MsgFilter = msg_filter;
  request.NameFilter = name_filter;
  request.StatusFilter = status_filter;
  request.DeviceFilter = device_filter;
  request.EventAmount = event_amount;
  request.RefreshTime = refresh_time;
  const std::string list_url =
      std::string(context.link_scheme()) + "SdxRemote.dll?EventList&SId=" + std::string(sid);
  int32_t reloaded = 0;
  const WebSessionValues saved = SaveFilter(session.get(), request, list_url, &reloaded);
  WriteDebuggerOutput("Reloaded=" + std::to_string(reloaded) + "\n");
  if (reloaded == 0) WriteDebuggerOutput("Setting values\n");

  const EventListFilter filter = MakeEventListFilter(
      saved, services.clock->Now(),
      [&services](double id) { return services.Tables()->personnel.GetNameById(id); });

  std::string page = services.templates->GetTemplateText(kEscalationListTemplate);
  const std::string escaped_sid = HtmlEscape(sid);
  ReplaceTag(&page, "<cv_refreshtime>", Unsigned(saved.RefreshTime));
  ReplaceTag(&page, "<cv_name>", HtmlEscape(saved.Name));
  ReplaceTag(&page, "<cv_sessionid>", escaped_sid);
  WriteText(context, Head(page, saved, filter, list_url));
  RowBlock block;
  if (!SplitRowBlock(page, &block)) {
    WriteText(context, kTemplateError);
    return;
  }

  // The newest EventAmount record numbers are all this request keeps; each record is read,
  // filtered and written before the next, so memory stays flat in the rows shown.
  RecordNumberList list;
  services.Tables()->event_log.CollectRecordNumbers(&list, saved.EventAmount, true);
  WriteWebLog("Found Total:" + std::to_string(list.size()) +
              " Requested: " + Unsigned(saved.EventAmount) + " \n");

  EventListRows rows(block.row, sid);
  EventListLookups lookups(services, filter);
  EventListCells cells;  // reused, so that its texts keep their room from row to row
  size_t position = 0;
  while (position < list.size()) {
    if (services.pause->CheckDatabasePause(context)) {
      // The tables were closed and reopened: rows may have come and gone, so start again from
      // the newest. The rows already sent stay on the page.
      services.Tables()->event_log.CollectRecordNumbers(&list, saved.EventAmount, true);
      lookups.Clear();
      position = 0;
      continue;
    }
    EventRecord record;
    if (!services.Tables()->event_log.ReadByRecordNumber(list[position], &record) ||
        record.EVENT_ID == 0) {
      ++position;
      continue;
    }
    if (event_amount > 0 && position >= static_cast<size_t>(event_amount)) break;
    if (ExamineRecord(&lookups, filter, record, &cells) &&
        !WriteText(context, rows.Row(static_cast<long>(position), cells))) {
      break;  // the browser has gone
    }
    ++position;
  }

  ReplaceTag(&block.tail, "<cv_eventtotal>", std::to_string(position));
  WriteText(context, block.tail);
  WriteText(context, kClosingLine);
}

}  // namespace sdx
