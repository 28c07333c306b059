/*
 * Drives SignOnThrottle through whole tries using a clock the fixture owns, so each test moves
 * now_ by hand and checks delays and fading exactly without sleeping. Refuse runs one admitted try
 * that ends in a refusal and returns the delay it was given. On top of that the tests check the
 * doubling and its cap, clearing by a success, fading after kForget, refusal while another try
 * waits, and the bound on the table size.
 */
#include "sessions/sign_on_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace sdx {
namespace {

using Millis = SignOnThrottle::Millis;

class SignOnThrottleTest : public ::testing::Test {
 protected:
  // One whole try: admitted or not, its delay, and its end.
  bool Try(const std::string& profile, const std::string& address, bool accepted, Millis* delay) {
    // A try that is not admitted ends here without Finish, because only an admitted try may be
    // finished.
    if (!throttle_.Admit(profile, address, delay)) return false;
    throttle_.Finish(profile, address, accepted);
    return true;
  }
  Millis Refuse(const std::string& profile, const std::string& address) {
    // Starts at -1 so that a delay left unwritten stands out from any 0 the throttle answers.
    Millis delay{-1};
    EXPECT_TRUE(Try(profile, address, false, &delay));
    return delay;
  }

  Millis now_{0};
  // The lambda reads now_ at each call, so moving now_ in a test moves the throttle's clock; now_
  // is declared first and so exists before the throttle is built.
  SignOnThrottle throttle_{[this] { return now_; }};
};

TEST_F(SignOnThrottleTest, DelayGrowsPerProfileAndPerAddressUpToTheCap) {
  // The first three refusals wait 0; from the fourth the wait starts at kFirstDelay, doubles
  // through 1000, 2000 and 4000, and then stays at kMaxDelay, 8000.
  const Millis kExpected[] = {Millis(0),    Millis(0),    Millis(0),    Millis(500),  Millis(1000),
                              Millis(2000), Millis(4000), Millis(8000), Millis(8000), Millis(8000)};
  for (Millis expected : kExpected) EXPECT_EQ(Refuse("1", "10.0.0.1"), expected);
  // The same profile from elsewhere waits, as does the same address for another profile...
  EXPECT_EQ(Refuse("1", "10.0.0.2"), Millis(8000));
  EXPECT_EQ(Refuse("2", "10.0.0.1"), Millis(8000));
  // ...but neither another profile from another address.
  EXPECT_EQ(Refuse("3", "10.0.0.3"), Millis(0));
}

TEST_F(SignOnThrottleTest, SuccessClearsAndTimeFadesTheCounts) {
  for (int i = 0; i < 5; ++i) Refuse("1", "a");
  Millis delay;
  ASSERT_TRUE(Try("1", "a", true, &delay));
  // Five refusals are counted, so the sixth try waits 2000 (500 doubled twice) even though it then
  // succeeds.
  EXPECT_EQ(delay, Millis(2000));
  EXPECT_EQ(Refuse("1", "a"), Millis(0));
  for (int i = 0; i < 5; ++i) Refuse("2", "b");
  // One millisecond past kForget since the last refusal of profile 2 and address b, so both counts
  // fade and the next try waits nothing.
  now_ += SignOnThrottle::kForget + Millis(1);
  EXPECT_EQ(Refuse("2", "b"), Millis(0));
}

TEST_F(SignOnThrottleTest, TryWhileAnotherWaitsIsRefusedUnchecked) {
  for (int i = 0; i < 3; ++i) Refuse("1", "a");
  Millis first;
  ASSERT_TRUE(throttle_.Admit("1", "a", &first));
  EXPECT_EQ(first, Millis(500));
  Millis second;
  // Profile 1 is still waiting through address a, so the same profile from another address is
  // refused unchecked.
  EXPECT_FALSE(throttle_.Admit("1", "other", &second));
  EXPECT_FALSE(throttle_.Admit("2", "a", &second));
  throttle_.Finish("1", "a", false);
  EXPECT_TRUE(throttle_.Admit("1", "a", &second));
  // The refused first try raised the count to four, so the wait doubles to 1000.
  EXPECT_EQ(second, Millis(1000));
  throttle_.Finish("1", "a", false);
}

TEST_F(SignOnThrottleTest, MadeUpProfilesDoNotGrowTheTableWithoutEnd) {
  for (size_t i = 0; i < SignOnThrottle::kMaxEntries; ++i) {
    Refuse(std::to_string(i), "a");
    // Refusals a millisecond apart give each entry its own age, so there is always one stalest
    // entry to drop.
    now_ += Millis(1);
  }
  EXPECT_LE(throttle_.entries(), SignOnThrottle::kMaxEntries);
  // The address that made them all is still counted.
  EXPECT_GT(throttle_.failures("a:a"), 100);
}

}  // namespace
}  // namespace sdx
