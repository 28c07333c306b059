// The demo data folder: settings, the six tables of the event viewer and the Devices table,
// filled with a plausible month of escalations in every state the pages know. Written through
// the table classes (which create the tables with their layouts, tags and versions) and the
// engine's appends, like the paging server would.
#pragma once

#include <cstdint>
#include <string>

namespace sdx::sim {

// The demo folder's reference rows, which the running simulator draws its events from: alarms
// 1..20 with messages 1..40 (the second twenty say "repeated"), devices 1001..1050, profiles
// 1..15 of which 1..12 are people.
constexpr uint32_t kDemoAlarmCount = 20;
constexpr double kDemoFirstDevice = 1001;
constexpr uint32_t kDemoDeviceCount = 50;
constexpr uint32_t kDemoProfileCount = 15;
constexpr uint32_t kDemoPeopleCount = 12;

struct DemoOptions {
  uint64_t seed = 1;
  int events = 300;              // escalation events; about ten LogAlarm rows each
  std::string templates;         // WebTemplates folder
  std::string extension_folder;  // SdxRemoteLocation: the folder of sdxremote.so
  int64_t now = 0;               // the newest time in the data; 0 means the current time
};

struct DemoSignOn {
  std::string profile;
  std::string password;
};

// Makes `dir` (and dir/database) and fills them. Refuses a folder that already holds tables.
// False with the reason in *error.
bool MakeDemoFolder(const std::string& dir, const DemoOptions& options, DemoSignOn* sign_on,
                    std::string* error);

}  // namespace sdx::sim
