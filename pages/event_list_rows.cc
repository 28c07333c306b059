#include "pages/event_list_rows.h"

#include "frame/html_escape.h"
#include "pages/event_list_filter.h"

namespace sdx {
namespace {

// In the order of EventListRows::Tag.
constexpr std::string_view kRowTags[] = {
    "<cv_chkbox>", "<cv_eventtotal>", "<cv_date>",    "<cv_color>",  "<cv_eventid>",
    "<cv_status>", "<cv_esclstatus>", "<cv_profile>", "<cv_device>", "<cv_message>",
};

// The first group is white, the next blue, and so on.
constexpr std::string_view kColorOn = "#FFFFFF";
constexpr std::string_view kColorOff = "#C3D3E4";

// `text` with every space written as "&nbsp;", so that a date never wraps.
std::string NoBreakSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == ' ') {
      out += "&nbsp;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

EventListRows::EventListRows(std::string_view row_block, std::string_view sid)
    : link_start_("<a href=\"SdxRemote.dll?EventDetails?" + HtmlEscape(sid) + "&") {
  size_t position = 0;
  while (true) {
    size_t found = std::string_view::npos;
    int tag = kTagCount;
    for (int i = 0; i < kTagCount; ++i) {
      const size_t at = row_block.find(kRowTags[i], position);
      if (at < found) {
        found = at;
        tag = i;
      }
    }
    if (tag == kTagCount) {
      pieces_.push_back({std::string(row_block.substr(position)), kTagCount});
      return;
    }
    pieces_.push_back({std::string(row_block.substr(position, found - position)), tag});
    position = found + kRowTags[tag].size();
  }
}

const std::string& EventListRows::Row(long position, const EventListCells& cells) {
  std::array<std::string, kTagCount> values;
  if (cells.event_id != last_event_id_) {
    // A new group: its number, check box and link, and the other colour.
    last_event_id_ = cells.event_id;
    color_toggle_ = !color_toggle_;
    color_ = color_toggle_ ? kColorOn : kColorOff;
    for (std::string& previous : previous_) previous.clear();
    const std::string id = IdText(cells.event_id);
    values[kEventTotal] = std::to_string(position);
    values[kChkBox] =
        "<input type='checkbox' name='chk" + values[kEventTotal] + "' value='" + id + "'>";
    values[kEventId] = link_start_ + id + "\" TARGET=\"_blank\">" + id;
  }
  values[kColor] = color_;

  // Within a group a cell shows its value only when it differs from the row above.
  const std::string* texts[] = {&cells.date, &cells.status, &cells.escalation_status, &cells.device,
                                &cells.message};
  const int tags[] = {kDate, kStatus, kEsclStatus, kDevice, kMessage};
  for (size_t i = 0; i < previous_.size(); ++i) {
    if (*texts[i] == previous_[i]) continue;
    previous_[i] = *texts[i];
    values[tags[i]] = i == kRepeatedDate ? NoBreakSpaces(*texts[i]) : HtmlEscape(*texts[i]);
  }
  if (cells.profile != profile_) {
    profile_ = cells.profile;
    escaped_profile_ = HtmlEscape(profile_);
  }
  values[kProfile] = escaped_profile_;

  row_.clear();
  for (const Piece& piece : pieces_) {
    row_ += piece.text;
    if (piece.tag != kTagCount) row_ += values[piece.tag];
  }
  return row_;
}

}  // namespace sdx
