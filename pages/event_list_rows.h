// The rows of one event list: the template's row block filled once per shown record, with the
// grouping that gives consecutive records of one event one check box, number, link and colour,
// and leaves blank the cells that repeat the row above. The list page makes one per request.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sdx {

// The texts of one record's cells as looked up, not yet escaped.
struct EventListCells {
  double event_id = 0;
  std::string date;  // "%a, %b %d, %y (%H:%M)"
  std::string status;
  std::string escalation_status;
  std::string profile;
  std::string device;
  std::string message;
};

class EventListRows {
 public:
  // `row_block` is the template's text between "<cv_nextrow>" and "</cv_nextrow>"; `sid` goes
  // into the details links as received.
  EventListRows(std::string_view row_block, std::string_view sid);

  // The filled row of the record at `position` of the list; valid until the next call.
  const std::string& Row(long position, const EventListCells& cells);

 private:
  enum Tag {
    kChkBox,
    kEventTotal,
    kDate,
    kColor,
    kEventId,
    kStatus,
    kEsclStatus,
    kProfile,
    kDevice,
    kMessage,
    kTagCount,
  };
  // The repeated cells, in the order they are compared.
  enum Repeated { kRepeatedDate, kRepeatedStatus, kRepeatedEscl, kRepeatedDevice, kRepeatedMsg };

  struct Piece {
    std::string text;  // literal text before the tag
    int tag;           // kTagCount after the last literal
  };

  // Literal text and tags in the order of the row block, cut once instead of searching every row.
  std::vector<Piece> pieces_;
  std::string link_start_;  // the details link up to the event id
  double last_event_id_ = 0;
  bool color_toggle_ = false;
  std::string color_;
  std::array<std::string, 5> previous_;
  // The last profile cell and its escaped text: rows in a row mostly share a profile.
  std::string profile_;
  std::string escaped_profile_;
  std::string row_;  // the last row; its room is kept for the next
};

}  // namespace sdx
