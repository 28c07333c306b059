/*
 * Counts refused sign-ons for each profile and each client address, and turns those counts into a
 * growing wait. Admit runs before a try is checked: it gives the delay for the larger of the two
 * counts and lets only one delayed try per key be waiting. Finish runs afterwards: it clears the
 * waiting marks and then either forgets both keys or adds a failure stamped with the time. One
 * mutex guards the entry table, and MakeRoom keeps that table bounded.
 */
#include "sessions/sign_on_throttle.h"

#include <algorithm>

namespace sdx {
namespace {

// The prefixes keep a profile and an address with the same text apart within one table.
std::string ProfileKey(std::string_view profile) { return "p:" + std::string(profile); }
std::string AddressKey(std::string_view address) { return "a:" + std::string(address); }

}  // namespace

SignOnThrottle::SignOnThrottle(std::function<Millis()> now) : now_(std::move(now)) {}

SignOnThrottle::Millis SignOnThrottle::SteadyNow() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void SignOnThrottle::MakeRoom(Millis now) {
  // Made-up profile ids and many addresses must not grow the table without end.
  if (entries_.size() + 2 <= kMaxEntries) return;
  std::erase_if(entries_, [&](const auto& item) {
    return !item.second.waiting && now - item.second.last_failure > kForget;
  });
  while (entries_.size() + 2 > kMaxEntries) {
    auto stalest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.waiting) continue;
      if (stalest == entries_.end() || it->second.last_failure < stalest->second.last_failure) {
        stalest = it;
      }
    }
    if (stalest == entries_.end()) return;
    entries_.erase(stalest);
  }
}

SignOnThrottle::Entry& SignOnThrottle::Find(const std::string& key, Millis now) {
  Entry& entry = entries_[key];
  // Looking up a key that has not been seen creates it with defaults; a count whose last failure
  // is older than kForget starts again from zero.
  if (entry.failures > 0 && now - entry.last_failure > kForget) entry.failures = 0;
  return entry;
}

SignOnThrottle::Millis SignOnThrottle::DelayFor(int failures) const {
  if (failures < kFreeFailures) return Millis(0);
  // The shift is capped at 16 so that 1 << doublings cannot overflow. Each failure past
  // kFreeFailures doubles kFirstDelay, and the result is capped at kMaxDelay.
  int doublings = std::min(failures - kFreeFailures, 16);
  return std::min(kFirstDelay * (1 << doublings), kMaxDelay);
}

bool SignOnThrottle::Admit(std::string_view profile, std::string_view address, Millis* delay) {
  std::scoped_lock lock(mutex_);
  Millis now = now_();
  MakeRoom(now);
  Entry& by_profile = Find(ProfileKey(profile), now);
  Entry& by_address = Find(AddressKey(address), now);
  *delay = DelayFor(std::max(by_profile.failures, by_address.failures));
  if (delay->count() == 0) return true;
  // A second delayed try on the same profile or address is refused outright rather than left to
  // wait.
  if (by_profile.waiting || by_address.waiting) return false;
  by_profile.waiting = true;
  by_address.waiting = true;
  return true;
}

void SignOnThrottle::Finish(std::string_view profile, std::string_view address, bool accepted) {
  std::scoped_lock lock(mutex_);
  Millis now = now_();
  MakeRoom(now);
  for (const std::string& key : {ProfileKey(profile), AddressKey(address)}) {
    Entry& entry = Find(key, now);
    entry.waiting = false;
    if (accepted) {
      entries_.erase(key);
    } else {
      ++entry.failures;
      entry.last_failure = now;
    }
  }
}

int SignOnThrottle::failures(const std::string& key) {
  std::scoped_lock lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() ? 0 : it->second.failures;
}

size_t SignOnThrottle::entries() {
  std::scoped_lock lock(mutex_);
  return entries_.size();
}

}  // namespace sdx
