// Signing on through sdxhost and the real extension: the sign-on page, the menu, refused
// digests, log off and dead sessions, over loopback HTTP on a demo data folder of sendrix-sim.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/http_test_client.h"
#include "platform/win/named_mutex.h"
#include "sessions/sha1_digest.h"
#include "sessions/sign_on_throttle.h"
#include "tables/database_engine.h"
#include "tests/served_demo/served_demo.h"
#include "tools/sendrix_sim/row_writer.h"

namespace sdx {
namespace {

using host::HttpResponse;

// The demo's first operator and the row this test adds, whose name is markup.
constexpr const char* kAnna = testing::ServedDemo::kAnna;
constexpr const char* kAnnaPassword = testing::ServedDemo::kAnnaPassword;
constexpr const char* kMarkupName = "<b>Eve</b> & 'co'";
constexpr const char* kMarkupId = "9001";

// Adds one operator to the Personnel table of `database`, as the paging server would.
bool AddProfile(const std::string& database, double id, const char* name, const char* password) {
  DatabaseEngine engine;
  if (!engine.initialised()) return false;
  bool added = false;
  {
    sim::RowWriter personnel(engine.code_base(), database + "/Personnel");
    if (personnel.ok() && personnel.Start()) {
      sim::RowWriter::Set(personnel.Field("ID"), id);
      sim::RowWriter::SetText(personnel.Field("NAME"), name);
      sim::RowWriter::SetLong(personnel.Field("TYPE"), 0);
      sim::RowWriter::SetText(personnel.Field("PASSWORD"), password);
      added = personnel.Append();
    }
  }
  code4close(engine.code_base());
  return added;
}

// The demo folder and one sdxhost serving the extension on it, shared by the suite.
class HttpSignOnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(demo_.MakeData("http_signon", {"--events", "20"}));
    ASSERT_TRUE(AddProfile(demo_.database(), std::stod(kMarkupId), kMarkupName, "x"));
    ASSERT_TRUE(demo_.Start());
  }
  static void TearDownTestSuite() { demo_.Stop(); }

  static HttpResponse Get(const std::string& target) { return demo_.Get(target); }

  // The menu command as the sign-on form sends it.
  static HttpResponse Menu(const std::string& sid, const std::string& profile_id,
                           const std::string& password) {
    return demo_.Post("/SdxRemote.dll?AlertweaveMenu",
                      "SId=" + sid + "&ProfileId=" + profile_id + "&password=" + password);
  }

  static std::string ProfileId(const std::string& page, const std::string& escaped_name) {
    const size_t end = page.find("\">" + escaped_name + "</option>");
    if (end == std::string::npos) return "";
    const size_t start = page.rfind('"', end - 1);
    return page.substr(start + 1, end - start - 1);
  }

  // The session id of a menu page: what its Event Viewer link carries.
  static std::string MenuSessionId(const std::string& page) {
    std::smatch match;
    return std::regex_search(page, match, std::regex(R"(EventFilter&SId=(\d+)')")) ? match[1].str()
                                                                                   : "";
  }

  static std::string AnnaId() { return demo_.ProfileId(kAnna); }

  static inline testing::ServedDemo demo_;
};

TEST_F(HttpSignOnTest, DefaultAndLogOnOffGiveTheSameSignOnPage) {
  const HttpResponse plain = Get("/SdxRemote.dll");
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.Header("Content-Type"), "text/html");
  for (const char* target : {"/SdxRemote.dll?Default", "/sdxremote.dll?LogOnOff",
                             "/SdxRemote.dll?LogOnOff&SId=&Logon="}) {
    const HttpResponse page = Get(target);
    EXPECT_EQ(page.status, 200) << target;
    EXPECT_EQ(page.body, plain.body) << target;
  }
  EXPECT_NE(plain.body.find("name=\"SId\" value=\"0\""), std::string::npos);
  EXPECT_NE(plain.body.find("v" SDX_VERSION), std::string::npos);
  EXPECT_EQ(plain.body.find("***-->"), std::string::npos);
  EXPECT_FALSE(AnnaId().empty());
  // The operator whose name is markup is listed with the name escaped, never as markup.
  EXPECT_EQ(ProfileId(plain.body, "&lt;b&gt;Eve&lt;/b&gt; &amp; &#39;co&#39;"), kMarkupId);
  EXPECT_EQ(plain.body.find("<b>Eve"), std::string::npos);
}

TEST_F(HttpSignOnTest, CorrectDigestGivesTheMenu) {
  const HttpResponse menu = Menu("0", AnnaId(), PasswordDigestText(kAnnaPassword));
  ASSERT_EQ(menu.status, 200);
  const std::string id = MenuSessionId(menu.body);
  ASSERT_FALSE(id.empty()) << menu.body;
  EXPECT_NE(menu.body.find("Welcome, Anna Berg"), std::string::npos);
  EXPECT_NE(menu.body.find("LogOnOff&amp;SId=" + id + "&amp;Logon=0"), std::string::npos);

  // The signed-on session shows the menu again for any password.
  EXPECT_EQ(MenuSessionId(Menu(id, AnnaId(), "").body), id);
}

TEST_F(HttpSignOnTest, RefusedSignOns) {
  const std::string digest = PasswordDigestText(kAnnaPassword);
  std::string lower = digest;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string profile_id, password;
    const char* message;
  };
  const Case kCases[] = {
      {"lower-case digest", AnnaId(), lower, "Incorrect Password, access denied"},
      {"wrong digest", AnnaId(), PasswordDigestText("Demo"), "Incorrect Password, access denied"},
      {"unknown profile", "424242", "", "Incorrect Password, access denied"},
      {"no profile", "0", digest, "ERROR:<br>A profile must be selected.<br>"},
  };
  for (const Case& c : kCases) {
    const HttpResponse page = Menu("0", c.profile_id, c.password);
    EXPECT_EQ(page.status, 200) << c.what;
    EXPECT_NE(page.body.find(c.message), std::string::npos) << c.what << page.body;
    EXPECT_TRUE(MenuSessionId(page.body).empty()) << c.what;
  }
}

TEST_F(HttpSignOnTest, LogOffEndsTheSessionAndADeadIdTimesOut) {
  const std::string anna = AnnaId();
  const std::string digest = PasswordDigestText(kAnnaPassword);
  const std::string id = MenuSessionId(Menu("0", anna, digest).body);
  ASSERT_FALSE(id.empty());

  const HttpResponse signed_off = Get("/SdxRemote.dll?LogOnOff&SId=" + id + "&Logon=0");
  EXPECT_EQ(signed_off.status, 200);
  EXPECT_EQ(signed_off.body, Get("/SdxRemote.dll").body);

  // The dead id: the timed-out page, then in the same answer a fresh sign-on with a new id.
  const HttpResponse stale = Menu(id, anna, digest);
  const size_t timed_out = stale.body.find("Session has timed out, you'll need to log in again.");
  ASSERT_NE(timed_out, std::string::npos) << stale.body;
  const std::string fresh = MenuSessionId(stale.body);
  ASSERT_FALSE(fresh.empty());
  EXPECT_NE(fresh, id);
  EXPECT_LT(timed_out, stale.body.find("Welcome, Anna Berg"));

  // A dead id with no password: the timed-out page and the refused fresh sign-on.
  const HttpResponse dead = Menu("123456789", "0", "");
  EXPECT_NE(dead.body.find("Session has timed out"), std::string::npos);
  EXPECT_NE(dead.body.find("Incorrect Password, access denied"), std::string::npos);
}

// The instance mutex tells other programs that the extension is loaded: it exists while the
// host runs, and no longer once the host has stopped or been killed.
TEST(HostPresenceTest, InstanceMutexExistsExactlyWhileTheHostRuns) {
  const std::string suffix = "_presence_test_" + std::to_string(getpid());
  const std::string mutex = "Global\\CorvaneSoftware-SdxRemote.dll" + suffix;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    testing::ServedDemo demo;
    ASSERT_TRUE(demo.MakeData("host_presence", {"--events", "2"}));
    ASSERT_TRUE(demo.Start({"SDX_OBJECT_NAME_SUFFIX=" + suffix}));
    EXPECT_TRUE(win::NamedMutex::Exists(mutex));
    if (killed) {
      demo.Kill();
    } else {
      demo.Stop();
    }
    EXPECT_FALSE(win::NamedMutex::Exists(mutex));
    win::NamedMutex opened;
    EXPECT_EQ(opened.Open(mutex), ENOENT);
  }
  win::SharedObject::Remove(mutex);
}

// Guessing is slowed per profile and per client address: the host hands the extension the
// client's address, and each delayed try is written to the web log with both.
TEST_F(HttpSignOnTest, RepeatedRefusalsAreDelayedAndLogged) {
  // The web log goes to the folder the configuration folder's evhub.ini names, lower-cased.
  std::string folder = demo_.folder().string() + "/";
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folder != demo_.folder().string() + "/") GTEST_SKIP() << "capitals in " << folder;
  const std::filesystem::path ini = demo_.folder() / "evhub.ini";
  std::ofstream(ini) << "[evhub]\npath=" << folder << "\n";

  const std::string wrong = PasswordDigestText("guess");
  for (int i = 0; i < SignOnThrottle::kFreeFailures + 1; ++i) {
    const HttpResponse page = Menu("0", kMarkupId, wrong);
    EXPECT_NE(page.body.find("Incorrect Password, access denied"), std::string::npos) << i;
  }
  // A success clears the address's count for the tests after this one.
  EXPECT_FALSE(MenuSessionId(Menu("0", AnnaId(), PasswordDigestText(kAnnaPassword)).body).empty());
  std::filesystem::remove(ini);

  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "Logs")) {
    std::ifstream in(entry.path());
    log.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(log.find("Sign-on of profile " + std::string(kMarkupId) + " from 127.0.0.1 delayed "),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace sdx
