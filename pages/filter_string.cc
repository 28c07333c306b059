/*
 * Turns a saved filter's value text into the ten session filter members and back.
 * ApplyFilterString looks up each key with ExtractParam, and FormatFilterString writes every
 * member in a fixed order, so a written text applied again gives the same values.
 */
#include "pages/filter_string.h"

#include <cinttypes>
#include <cstdlib>

namespace sdx {

std::string ExtractParam(std::string_view text, std::string_view key) {
  // A plain substring search: key "a=" also matches inside "xa=", and the first hit wins.
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + key.size());
  return std::string(rest.substr(0, rest.find('&')));
}

void ApplyFilterString(WebSessionValues* values, std::string_view text) {
  values->ProfileIds = ExtractParam(text, "ProfileIds=");
  values->EscalationFlagIds = ExtractParam(text, "EscalationFlagIds=");
  values->StartDate = ExtractParam(text, "StartDate=");
  values->EndDate = ExtractParam(text, "EndDate=");
  values->MsgFilter = ExtractParam(text, "MsgFilter=");
  values->NameFilter = ExtractParam(text, "NameFilter=");
  values->StatusFilter = ExtractParam(text, "StatusFilter=");
  values->DeviceFilter = ExtractParam(text, "DeviceFilter=");
  // atol's value, held in the 32-bit members the session keeps.
  values->EventAmount = static_cast<int32_t>(std::atol(ExtractParam(text, "EventAmount=").c_str()));
  values->RefreshTime = static_cast<int32_t>(std::atol(ExtractParam(text, "RefreshTime=").c_str()));
}

// Every key is written, even with an empty value, and values go in as they are; for example, an
// EventAmount of -1 is written as 4294967295.
std::string FormatFilterString(const WebSessionValues& v) {
  // The numbers are written as unsigned 32-bit values, as a negative amount was always stored.
  return "ProfileIds=" + v.ProfileIds + "&EscalationFlagIds=" + v.EscalationFlagIds +
         "&StartDate=" + v.StartDate + "&EndDate=" + v.EndDate + "&MsgFilter=" + v.MsgFilter +
         "&NameFilter=" + v.NameFilter + "&StatusFilter=" + v.StatusFilter +
         "&DeviceFilter=" + v.DeviceFilter +
         "&EventAmount=" + std::to_string(static_cast<uint32_t>(v.EventAmount)) +
         "&RefreshTime=" + std::to_string(static_cast<uint32_t>(v.RefreshTime));
}

}  // namespace sdx
