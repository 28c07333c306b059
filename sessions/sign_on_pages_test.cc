/*
 * Tests the sign-on page (LogOnOff, DefaultPage) and the menu page (AlertweaveMenu) through a
 * SignOnServices filled in by the fixture. That fixture has tiny templates in a temporary folder,
 * a session table on a settable clock, and a map of three profiles standing in for the personnel
 * table. The Menu and Logon helpers run one request each and return the page body, after checking
 * that every page, a refusal included, is sent as "200 OK". MenuSessionId pulls the new session id
 * out of a menu page so that later requests can reuse it. The tests cover escaping, the checking
 * of password digests, throttling of repeated refusals, profile changes, log off and expiry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/fake_control_block.h"
#include "frame/page_output.h"
#include "platform/win/temp_folder_test_util.h"
#include "sessions/logon_page.h"
#include "sessions/menu_page.h"
#include "sessions/sha1_digest.h"

namespace sdx {
namespace {

// A clock that tests set by hand; the atomic allows reads and writes from any thread, and it
// starts from a fixed value.
class ManualClock : public Clock {
 public:
  int32_t Now() const override { return now_.load(); }
  void Set(int32_t now) { now_.store(now); }

 private:
  std::atomic<int32_t> now_{1700000000};
};

struct Profile {
  std::string name;
  std::string password;
};

// The sign-on and menu pages over small templates, a settable clock and profiles kept in a
// map instead of the personnel table.
class SignOnPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // The sign-on page that the tests expect begins at "<select>", so the leading HTML comment of
    // this template never reaches the browser.
    Write("logon.html",
          "<!-- editors' note ***--><select>\n<cv_nextrow></select>|<cv_sid>|<cv_version>");
    Write("menu.html", "[<cv_name>][<cv_sessionid>][<cv_menu>]");
    templates_.LoadTemplates(folder_.path());
    services_.templates = &templates_;
    services_.sessions = &sessions_;
    services_.version_text = "0.1.0";
    // The tests here run on one thread, so these lines are collected without a lock.
    services_.trace = [this](std::string_view line) { trace_.emplace_back(line); };
    services_.sorted_profiles = [] {
      // "Bert, Jr.,12" comes out as the option with value 12 and the name "Bert, Jr.", so the id
      // is taken after the last comma. Profile 12 is listed here but has no entry in profiles_.
      return std::vector<std::string>{"anna,1", "Bert, Jr.,12", "Carl <admin> & co,3"};
    };
    services_.find_profile = [this](double id, PersonRecord* record) {
      const auto it = profiles_.find(id);
      if (it == profiles_.end()) return false;
      record->ID = id;
      // The name and password are copied truncated to one byte less than their fields.
      std::strncpy(record->NAME, it->second.name.c_str(), sizeof record->NAME - 1);
      std::strncpy(record->PASSWORD, it->second.password.c_str(), sizeof record->PASSWORD - 1);
      return true;
    };
    sessions_.set_timeout(600);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_.path() + "/" + name, std::ios::binary) << text;
  }

  // The page AlertweaveMenu writes for these parameters.
  std::string Menu(std::string_view sid, std::string_view profile_id, std::string_view password) {
    testing::FakeControlBlock request = testing::FakeControlBlock::Get("");
    HttpServerContext context(request.ecb());
    AlertweaveMenu(context, services_, sid, profile_id, password);
    // Refusals and timed-out pages are sent with this status too; only the body differs.
    EXPECT_EQ(request.status_line, "200 OK");
    return request.body;
  }
  std::string Logon(std::string_view sid, int32_t logon) {
    testing::FakeControlBlock request = testing::FakeControlBlock::Get("");
    HttpServerContext context(request.ecb());
    LogOnOff(context, services_, sid, logon);
    EXPECT_EQ(request.status_line, "200 OK");
    return request.body;
  }
  // The session id a menu page shows, empty when it shows none.
  static std::string MenuSessionId(const std::string& page) {
    // The menu template prints "[name][sessionid][menu]", so the id is the text between the first
    // "][" and the next "]". For example, "[anna][42][...]" gives "42". A message page has no "]["
    // and gives the empty string.
    const size_t start = page.find("][");
    if (start == std::string::npos) return {};
    return page.substr(start + 2, page.find(']', start + 2) - start - 2);
  }
  std::string MenuFor(const std::string& name, const std::string& id) {
    return "[" + name + "][" + id +
           "][<font face='Arial' size='2'><b><a href='http:SdxRemote.dll?EventFilter&SId=" + id +
           "'>Event Viewer</a></b></font>]";
  }

  // The templates and the session table share one server lock, just as they share the server's
  // lock in the extension.
  testing::TempFolder folder_{"signon"};
  std::mutex server_lock_;
  ManualClock clock_;
  TemplateStore templates_{&server_lock_};
  SessionTable sessions_{&server_lock_, &clock_, [](std::string_view) {}};
  SignOnServices services_;
  // Profile 7 has an empty password. Profile 99 exists nowhere. These two cases are used by the
  // tests below.
  std::map<double, Profile> profiles_ = {
      {1, {"anna", "secret"}},
      {3, {"Carl <admin> & co", "x"}},
      {7, {"Dora", ""}},
  };
  std::vector<std::string> trace_;
};

TEST_F(SignOnPagesTest, SignOnPageListsEscapedProfilesBeforeTheInsertionPoint) {
  // The session id "0" with logon 1 asks for the plain sign-on page. Each option is followed by
  // "\n\r  " and sits before <cv_nextrow>, which stays in the page; names are HTML-escaped,
  // <cv_sid> becomes 0, and the version gets a "v" prefix.
  const std::string page = Logon("0", 1);
  EXPECT_EQ(page,
            "<select>\n"
            "<option value=\"1\">anna</option>\n\r  "
            "<option value=\"12\">Bert, Jr.</option>\n\r  "
            "<option value=\"3\">Carl &lt;admin&gt; &amp; co</option>\n\r  "
            "<cv_nextrow></select>|0|v0.1.0");
  EXPECT_EQ(trace_, (std::vector<std::string>{"LogOnOff!", "Exit LogOnOff!"}));

  testing::FakeControlBlock request = testing::FakeControlBlock::Get("");
  HttpServerContext context(request.ecb());
  // DefaultPage must give the same page as LogOnOff with "0" and 1.
  DefaultPage(context, services_);
  EXPECT_EQ(request.body, page);
}

TEST_F(SignOnPagesTest, TemplateWithoutInsertionPointGetsOptionsFirst) {
  // Without <cv_nextrow> in the template, the options are placed ahead of all its text.
  Write("logon.html", "<p><cv_sid></p>");
  TemplateStore templates(&server_lock_);
  templates.LoadTemplates(folder_.path());
  services_.templates = &templates;
  services_.sorted_profiles = [] { return std::vector<std::string>{"anna,1"}; };
  EXPECT_EQ(Logon("0", 1), "<option value=\"1\">anna</option>\n\r  <p>0</p>");
}

TEST_F(SignOnPagesTest, CorrectDigestGivesMenuWithNewSession) {
  const std::string page = Menu("0", "1", PasswordDigestText("secret"));
  const std::string id = MenuSessionId(page);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(page, MenuFor("anna", id));
  EXPECT_EQ(trace_, std::vector<std::string>{"AlertweaveMenu!"});

  testing::FakeControlBlock request = testing::FakeControlBlock::Get("");
  HttpServerContext context(request.ecb());
  // Validating the id directly shows that the table holds the new session with the signed-on
  // profile's values.
  const std::shared_ptr<WebSession> session = sessions_.ValidateSession(context, id);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Get(&WebSessionValues::SignedOn), 1);
  EXPECT_EQ(session->Get(&WebSessionValues::ProfileId), 1.0);
  EXPECT_EQ(session->Get(&WebSessionValues::Name), "anna");
}

TEST_F(SignOnPagesTest, RefusedSignOns) {
  const std::string digest = PasswordDigestText("secret");
  std::string lower = digest;
  // The same digest in lower case, which must still be refused.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string sid, profile_id, password;
    std::string_view message;
  };
  const Case kCases[] = {
      {"no profile, no session", "0", "0", digest, kNoProfileMessage},
      {"empty profile text", "0", "", digest, kNoProfileMessage},
      {"wrong digest", "0", "1", PasswordDigestText("Secret"), kWrongPasswordMessage},
      {"lower-case digest", "0", "1", lower, kWrongPasswordMessage},
      {"digest with blanks", "0", "1", digest.substr(0, 2) + " " + digest.substr(2),
       kWrongPasswordMessage},
      {"the password itself", "0", "1", "secret", kWrongPasswordMessage},
      // No Personnel row: its cleared record would carry an empty password, and so let anyone
      // in under an empty name.
      {"unknown profile", "0", "99", "", kWrongPasswordMessage},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Menu(c.sid, c.profile_id, c.password), MessagePage(kMessageBanner, c.message))
        << c.what;
  }
  // A refused sign-on keeps no session: a flood of refusals must not fill the table.
  EXPECT_EQ(sessions_.size(), 0u);
}

// The menu's ProfileId may move a signed-on session to another profile; the web log keeps
// both, so that replies recorded for the other profile can be traced.
TEST_F(SignOnPagesTest, ProfileChangeOfASignedOnSessionIsLogged) {
  std::vector<std::string> log;
  services_.log = [&](std::string_view line) { log.emplace_back(line); };
  const std::string id = MenuSessionId(Menu("0", "1", PasswordDigestText("secret")));
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(log.empty());
  // Asking again for the same profile writes nothing to the log; only a move to another profile
  // does.
  Menu(id, "1", "");
  EXPECT_TRUE(log.empty());
  Menu(id, "3", "");
  EXPECT_EQ(log,
            (std::vector<std::string>{"Session " + id + " of profile 1 now acts for profile 3"}));
}

TEST_F(SignOnPagesTest, RepeatedRefusalsAreDelayedAndLoggedWithoutSlowingOthers) {
  // The throttle's time stays at 0 throughout, so no count is forgotten. The sleep is replaced by
  // a function that records each wait.
  SignOnThrottle::Millis now{0};
  SignOnThrottle throttle([&] { return now; });
  std::vector<SignOnThrottle::Millis> waits;
  std::vector<std::string> log;
  services_.throttle = &throttle;
  services_.sleep = [&](SignOnThrottle::Millis delay) { waits.push_back(delay); };
  services_.log = [&](std::string_view line) { log.emplace_back(line); };
  const std::string wrong = PasswordDigestText("guess");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Menu("0", "1", wrong), MessagePage(kMessageBanner, kWrongPasswordMessage)) << i;
  }
  // The fourth try, after three recorded failures, waits 500 ms, and each further try doubles the
  // wait. Each try has finished before the next one starts, so none is refused for another try's
  // wait.
  EXPECT_EQ(waits, (std::vector<SignOnThrottle::Millis>{SignOnThrottle::Millis(500),
                                                        SignOnThrottle::Millis(1000),
                                                        SignOnThrottle::Millis(2000)}));
  // There is one web-log line for each delayed try, naming the profile and the delay.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("profile 1 "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("delayed 500 ms"), std::string::npos) << log[0];
  // The right password still signs on after its wait, and clears the count.
  EXPECT_FALSE(MenuSessionId(Menu("0", "1", PasswordDigestText("secret"))).empty());
  waits.clear();
  EXPECT_FALSE(MenuSessionId(Menu("0", "1", PasswordDigestText("secret"))).empty());
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(sessions_.size(), 2u);
}

TEST_F(SignOnPagesTest, ProfileWithoutPasswordTakesAnyDigest) {
  // A profile whose stored password is empty accepts any digest text, even an empty one.
  for (const char* password : {"", "anything"}) {
    const std::string page = Menu("0", "7", password);
    EXPECT_EQ(page, MenuFor("Dora", MenuSessionId(page))) << password;
  }
}

TEST_F(SignOnPagesTest, NameIsEscapedInTheMenu) {
  const std::string page = Menu("0", "3", PasswordDigestText("x"));
  EXPECT_EQ(page, MenuFor("Carl &lt;admin&gt; &amp; co", MenuSessionId(page)));
}

TEST_F(SignOnPagesTest, SignedOnSessionGetsTheMenuAgainWithoutPassword) {
  const std::string id = MenuSessionId(Menu("0", "1", PasswordDigestText("secret")));
  // Any password; the session acts for the profile named now and keeps its name.
  EXPECT_EQ(Menu(id, "3", "wrong"), MenuFor("anna", id));
  EXPECT_EQ(Menu(id, "0", ""), MenuFor("anna", id));
  testing::FakeControlBlock request = testing::FakeControlBlock::Get("");
  HttpServerContext context(request.ecb());
  EXPECT_EQ(sessions_.ValidateSession(context, id)->Get(&WebSessionValues::ProfileId), 0.0);
}

TEST_F(SignOnPagesTest, StaleSessionGetsTimedOutPageThenAFreshSignOn) {
  // An id that names no session gets the timed-out page first and then, in the same response, the
  // menu of a fresh sign-on under a new id.
  const std::string page = Menu("123456789", "1", PasswordDigestText("secret"));
  const std::string timed_out = MessagePage(kMessageBanner, SessionTimedOutMessage("http:"));
  ASSERT_EQ(page.substr(0, timed_out.size()), timed_out);
  const std::string menu = page.substr(timed_out.size());
  const std::string id = MenuSessionId(menu);
  EXPECT_NE(id, "123456789");
  EXPECT_EQ(menu, MenuFor("anna", id));
}

TEST_F(SignOnPagesTest, LogOffEndsTheSession) {
  const std::string id = MenuSessionId(Menu("0", "1", PasswordDigestText("secret")));
  ASSERT_EQ(sessions_.size(), 1u);
  // Logon 1 with a live id shows the same page as for "0" and leaves the session alone; logon 0
  // ends it.
  EXPECT_EQ(Logon(id, 1), Logon("0", 1));
  EXPECT_EQ(sessions_.size(), 1u);
  EXPECT_EQ(Logon(id, 0), Logon("0", 1));
  EXPECT_EQ(sessions_.size(), 0u);
  // Logging off an id that is gone only shows the sign-on page.
  EXPECT_EQ(Logon(id, 0), Logon("0", 1));
}

TEST_F(SignOnPagesTest, MenuSessionExpiresAtTheTimeout) {
  const std::string id = MenuSessionId(Menu("0", "1", PasswordDigestText("secret")));
  const int32_t start = clock_.Now();
  // This validation sets StartTime to start, so start + 600 is the last live second: start + 600 <
  // start + 600 is false.
  EXPECT_EQ(Menu(id, "1", ""), MenuFor("anna", id));  // starts the session's clock
  clock_.Set(start + 600);
  EXPECT_EQ(Menu(id, "1", ""), MenuFor("anna", id));
  clock_.Set(start + 601);
  // Dead now: the timed-out page, then a fresh sign-on that this empty password fails.
  EXPECT_EQ(Menu(id, "1", ""), MessagePage(kMessageBanner, SessionTimedOutMessage("http:")) +
                                   MessagePage(kMessageBanner, kWrongPasswordMessage));
}

}  // namespace
}  // namespace sdx
