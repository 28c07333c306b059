// sendrix-sim: plays the paging server for demos and tests. `init` makes a demo data folder,
// `run` plays the server's night on it, `pause` announces a database pause and ends it.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/named_event.h"
#include "platform/win/object_name_suffix.h"
#include "tools/sendrix_sim/demo_folder.h"
#include "tools/sendrix_sim/simulator.h"

namespace {

// Printed to stdout for --help with exit code 0. Printed to stderr with exit code 2 for an unknown
// command, too few arguments or a bad option value.
constexpr char kUsage[] =
    "usage: sendrix-sim init DIR [--seed N] [--events N] [--templates DIR] [--extension-dir DIR] "
    "[--now SECONDS]\n"
    "       sendrix-sim run DIR [--seed N] [--rate STEPS_PER_SECOND] [--steps N] [--verbose]\n"
    "       sendrix-sim pause DIR on|off|--for SECONDS\n"
    "\n"
    "  init   make a demo data folder: DIR/evhub.ini, the tables in DIR/database and\n"
    "         LogStatusMsgs in DIR; --events N escalation events of about ten rows each\n"
    "         (default 300), spread over the 30 days before --now (default: now); the same\n"
    "         seed gives the same data. Prints the demo sign-on.\n"
    "  run    play the paging server on DIR's tables until SIGINT or SIGTERM: new events,\n"
    "         escalations to the next person, failed deliveries, expiring reply and close\n"
    "         timers, and technicians replying to and closing events from their pagers.\n"
    "         --rate: steps per second (default 0.5, a pace to follow on the list; raise it\n"
    "         for load); --verbose says what each step did. A stop leaves every step whole.\n"
    "  pause  on: announce a pause of the tables (the extension closes them and waits);\n"
    "         off: end it (the extension reopens them); --for SECONDS: announce, hold that\n"
    "         long, end; SIGINT or SIGTERM ends the pause sooner, never leaving it pending.\n"
    "         SDX_OBJECT_NAME_SUFFIX, when set, is added to the pause events' names, as the\n"
    "         extension adds it.\n";

// Reset while a pause is announced and set when it ends. The names get ObjectNameSuffix()
// appended, as the extension appends it, so both sides open the same events.
constexpr char kPauseEvent[] = "Global\\CorvanSoftware_SdxPauseEvent";
// Reset together with the pause event on announcement. This program never sets it again; the
// extension does once its tables are reopened.
constexpr char kPauseHasOccurredEvent[] = "Global\\CorvanSoftware_SdxPauseHasOccuredEvent";

// Set only by OnStopSignal and polled by RunSimulator and Pause's hold loop. Being atomic, the
// handler's store is seen by those loops without a data race.
std::atomic<bool> stop_requested{false};

// Only records the request, so whatever step is running finishes before a loop checks the flag.
void OnStopSignal(int) { stop_requested.store(true); }

// The value after option `name`, if present; false on a malformed number.
bool NumberOption(const std::vector<std::string_view>& args, std::string_view name,
                  long long* value) {
  // Scans adjacent pairs, so an option given as the last argument has no value and counts as
  // absent; only its first occurrence is used.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != name) continue;
    char* end = nullptr;
    const std::string text(args[i + 1]);
    *value = std::strtoll(text.c_str(), &end, 10);
    // Example: "7" parses to 7; "7x" stops at 'x', and an empty value leaves end at the start, so
    // both return false.
    return end != text.c_str() && *end == '\0';
  }
  // An absent option leaves the caller's default in *value and returns true.
  return true;
}

// --rate: steps per second, above 0.
bool RateOption(const std::vector<std::string_view>& args, double* rate) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--rate") continue;
    char* end = nullptr;
    const std::string text(args[i + 1]);
    *rate = std::strtod(text.c_str(), &end);
    // Example: "0.5" passes. "0" and "-1" fail the range check. "inf" is above 1e6, and "nan"
    // fails every comparison, so both are refused. The upper bound keeps Run's interval of 1e6 /
    // rate at one microsecond or more.
    return end != text.c_str() && *end == '\0' && *rate > 0 && *rate <= 1e6;
  }
  return true;
}

// The value is taken as it stands, with no check. An option given as the last argument falls back
// to the default.
std::string TextOption(const std::vector<std::string_view>& args, std::string_view name,
                       std::string fallback) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return std::string(args[i + 1]);
  }
  return fallback;
}

int Init(const std::string& dir, const std::vector<std::string_view>& args) {
  sdx::sim::DemoOptions options;
  // The defaults are seed 1, the events default of DemoOptions, and 0 for now, which the folder
  // takes as the current time.
  long long seed = 1, events = options.events, now = 0;
  if (!NumberOption(args, "--seed", &seed) || !NumberOption(args, "--events", &events) ||
      !NumberOption(args, "--now", &now) || events < 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.seed = static_cast<uint64_t>(seed);
  options.events = static_cast<int>(events);
  options.now = now;
  // The template and extension folders fall back to the build's SDX_SITE_DIR and
  // SDX_EXTENSION_DIR.
  options.templates = TextOption(args, "--templates", SDX_SITE_DIR);
  options.extension_folder = TextOption(args, "--extension-dir", SDX_EXTENSION_DIR);
  sdx::sim::DemoSignOn sign_on;
  std::string error;
  if (!sdx::sim::MakeDemoFolder(dir, options, &sign_on, &error)) {
    std::fprintf(stderr, "sendrix-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("Demo data in %s\nSign on as \"%s\" with password \"%s\"\n", dir.c_str(),
              sign_on.profile.c_str(), sign_on.password.c_str());
  return 0;
}

void StopOnSignals() {
  // Zero-initialised, so the handler runs with an empty mask and no flags. SIGHUP is caught as
  // well as the two signals the usage names.
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int Run(const std::string& dir, const std::vector<std::string_view>& args) {
  sdx::sim::RunOptions options;
  long long seed = 1, steps = 0;
  double rate = 0.5;
  if (!NumberOption(args, "--seed", &seed) || !RateOption(args, &rate) ||
      !NumberOption(args, "--steps", &steps) || steps < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.seed = static_cast<uint64_t>(seed);
  // The interval is truncated to whole microseconds. Example: rate 0.5 gives 2,000,000 µs, and
  // rate 3 gives 333,333 µs.
  options.interval = std::chrono::microseconds(static_cast<long long>(1e6 / rate));
  options.steps = static_cast<long>(steps);
  // --verbose counts wherever it appears, even in the position of another option's value.
  for (std::string_view arg : args) options.verbose |= arg == "--verbose";
  // Installed after parsing and before the simulator starts, so a signal during the run sets the
  // flag instead of ending the process.
  StopOnSignals();
  std::string error;
  if (!sdx::sim::RunSimulator(dir, options, stop_requested, &error)) {
    std::fprintf(stderr, "sendrix-sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// A pause: the pause event reset (the server is rebuilding) and the pause-has-occurred event
// reset (announced, not yet handled). Its end: the pause event set; the extension sets the
// other once it has reopened its tables. A timed pause takes the stop signals before it
// announces, so that no signal can end the program between the announcement and the end.
int Pause(const std::vector<std::string_view>& args) {
  long long hold = -1;
  // Only the exact form "--for N" is timed, since main has already removed the command and DIR.
  const bool timed = args.size() == 2 && args[0] == "--for";
  // Exactly "on", "off" or "--for N" with N of 0 or more is accepted. Anything else exits 2 before
  // either event is created or changed.
  if (!(args.size() == 1 && (args[0] == "on" || args[0] == "off")) &&
      !(timed && NumberOption(args, "--for", &hold) && hold >= 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string suffix = sdx::win::ObjectNameSuffix();
  sdx::win::NamedEvent pause, occurred;
  // Both events are opened before either is changed, so a failure (exit 1, reported with the
  // suffixed name and strerror text) leaves no half-announced pause.
  for (auto [event, name] : {std::pair{&pause, kPauseEvent}, {&occurred, kPauseHasOccurredEvent}}) {
    if (int rc = event->CreateOrOpen(name + suffix, sdx::win::EventReset::kManual, true,
                                     sdx::win::ObjectSecurity::kOpen);
        rc != 0) {
      std::fprintf(stderr, "sendrix-sim: %s%s: %s\n", name, suffix.c_str(), std::strerror(rc));
      return 1;
    }
  }
  // The handlers go in before the announcement, so a Ctrl-C during the hold only shortens it, and
  // the code still reaches Set below.
  if (timed) StopOnSignals();
  if (timed || args[0] == "on") {
    pause.Reset();
    occurred.Reset();
  }
  if (timed) {
    std::printf("Pause announced for %lld s (Ctrl-C ends it sooner)\n", hold);
    std::fflush(stdout);
    // A steady clock is not moved by wall-clock changes. Polling every 50 ms ends a hold within
    // about that long after a signal.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(hold);
    while (!stop_requested.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Only the pause event is set. "off" leaves the occurred event alone, so the extension can mark
  // the pause handled.
  if (timed || args[0] == "off") pause.Set();
  if (timed) std::printf("Pause ended\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name. args[0] is the command and args[1] is DIR, which pause requires but
  // does not use.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir(args[1]);
  const std::vector<std::string_view> rest(args.begin() + 2, args.end());
  if (args[0] == "init") return Init(dir, rest);
  if (args[0] == "run") return Run(dir, rest);
  if (args[0] == "pause") return Pause(rest);
  std::fputs(kUsage, stderr);
  return 2;
}
