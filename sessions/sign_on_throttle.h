// Slows password guessing down to a few tries a minute. Counts refused sign-ons per profile and
// per client address; after kFreeFailures of either, each further try waits a delay that
// doubles up to kMaxDelay before its password is checked, and a try that arrives while another
// of the same profile or address still waits is refused unchecked, so that guesses cannot queue
// up worker threads. A success clears both counts; counts fade after kForget. The server
// object owns one; the menu page asks it around every password check.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sdx {

class SignOnThrottle {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr int kFreeFailures = 3;
  static constexpr Millis kFirstDelay{500};
  static constexpr Millis kMaxDelay{8000};
  static constexpr Millis kForget{15 * 60 * 1000};
  // Beyond this many counted profiles and addresses, the stalest count makes room.
  static constexpr size_t kMaxEntries = 10000;

  // `now` reads a monotonic clock; tests bring one they move.
  explicit SignOnThrottle(std::function<Millis()> now = SteadyNow);

  // Admits one try of `profile` from `address`: false when another try of either still waits
  // (refuse this one without checking); else `*delay` is the wait before the check, and Finish
  // must follow.
  bool Admit(std::string_view profile, std::string_view address, Millis* delay);
  // Ends an admitted try; `accepted` clears both counts, a refusal adds one to each.
  void Finish(std::string_view profile, std::string_view address, bool accepted);

  // Refusals of `key` ("p:" profile or "a:" address) still counted.
  int failures(const std::string& key);
  size_t entries();

 private:
  struct Entry {
    int failures = 0;
    Millis last_failure{0};
    bool waiting = false;
  };

  static Millis SteadyNow();
  // Drops faded entries, then the stalest ones, until two more fit.
  void MakeRoom(Millis now);
  // The entry of `key`, made when missing, its count faded if stale.
  Entry& Find(const std::string& key, Millis now);
  Millis DelayFor(int failures) const;

  const std::function<Millis()> now_;
  std::mutex mutex_;  // guards entries_
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace sdx
