// The running simulator: plays the paging server on a demo folder. It pages new events, escalates
// open ones step by step (reply timers expiring, deliveries failing, the last level reached),
// and lets the paged technicians answer and close events from their pagers, with the close timer
// ending events nobody closed. Rows are appended with the engine's append as the server does;
// replies and flag changes go through the viewer's own table objects, so every row is changed
// under its record lock and an event an operator closed in the viewer is left alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace sdx::sim {

struct RunOptions {
  uint64_t seed = 1;
  // Between two steps; one step every two seconds is a pace a person can follow on the list.
  std::chrono::microseconds interval{2'000'000};
  long steps = 0;  // 0: until stopped
  bool verbose = false;
};

// Runs on the tables of `dir` until `stop` is set (or `steps` are done). A stop is seen between
// two steps, so every step is written whole. False with the reason in *error when the tables
// cannot be opened.
bool RunSimulator(const std::string& dir, const RunOptions& options, const std::atomic<bool>& stop,
                  std::string* error);

}  // namespace sdx::sim
