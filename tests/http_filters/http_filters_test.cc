// The event filter page and the saved-filter command through sdxhost and the real extension:
// the session's filter shown in the form, the operator's default filter, the record total, and
// saving, loading, deleting and setting defaults in the shared filter file, also by many
// requests and two host processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/http_test_client.h"
#include "platform/win/profile_file.h"
#include "tests/served_demo/served_demo.h"

namespace sdx {
namespace {

namespace fs = std::filesystem;
using host::HttpResponse;

constexpr const char* kBernd = "Bernd Keller";
constexpr const char* kBerndPassword = "pump42";

// The ten filter fields as the form posts them, SId first; `profiles` and `flags` are lists of
// repeated fields, as a multiple choice list sends them.
struct FilterForm {
  std::vector<std::string> profiles;
  std::vector<std::string> flags;
  std::string msg_filter;
  std::string event_amount = "100";

  std::string Body(const std::string& sid) const {
    std::string body = "SId=" + sid;
    for (const std::string& id : profiles) body += "&ProfileIds=" + id;
    for (const std::string& flag : flags) body += "&EscalationFlagIds=" + flag;
    return body + "&StartDate=12%2F01%2F2026&EndDate=Today&MsgFilter=" + msg_filter +
           "&NameFilter=&StatusFilter=&DeviceFilter=&EventAmount=" + event_amount +
           "&RefreshTime=30";
  }
};

// The values of the selected options of the list named `name` on a filter page.
std::set<std::string> Selected(const std::string& page, const std::string& name) {
  const size_t start = page.find("name=\"" + name + "\"");
  const size_t end = page.find("</select>", start);
  if (start == std::string::npos || end == std::string::npos) return {"<no list>"};
  const std::string list = page.substr(start, end - start);
  std::set<std::string> values;
  const std::regex selected(R"re(<option selected value="([^"]*)")re");
  for (std::sregex_iterator it(list.begin(), list.end(), selected), last; it != last; ++it) {
    values.insert((*it)[1].str());
  }
  return values;
}

// The value attribute of the input named `name`.
std::string InputValue(const std::string& page, const std::string& name) {
  std::smatch match;
  const std::regex value("name=\"" + name + "\" value=\"([^\"]*)\"");
  return std::regex_search(page, match, value) ? match[1].str() : "<no input>";
}

class HttpFiltersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(demo_.MakeData("http_filters", {"--events", "20"}));
    // The templates in a folder of the test, so that saved filters never land in the site.
    templates_ = demo_.folder() / "templates";
    fs::create_directories(templates_);
    for (const char* file : {"logon.html", "menu.html", "eventFilter.html"}) {
      fs::copy_file(fs::path(SDX_SOURCE_DIR) / "site" / file, templates_ / file);
    }
    ASSERT_TRUE(
        win::WritePrivateProfileString("Sdx24", "WebTemplates", templates_.string(), demo_.ini()));
    ASSERT_TRUE(demo_.Start());
  }
  static void TearDownTestSuite() { demo_.Stop(); }

  void SetUp() override { fs::remove(FilterFile()); }

  static std::string FilterFile() { return (templates_ / "filters.cfg").string(); }
  static std::string Saved(const std::string& name) {
    return win::GetPrivateProfileString("Filters", name, "<none>", FilterFile());
  }
  static std::string DefaultOf(const std::string& operator_name) {
    return win::GetPrivateProfileString(operator_name, "default", "<none>", FilterFile());
  }

  static std::string SignOn(const std::string& name = testing::ServedDemo::kAnna,
                            const std::string& password = testing::ServedDemo::kAnnaPassword) {
    const std::string sid = demo_.SignOn(name, password);
    EXPECT_FALSE(sid.empty()) << name;
    return sid;
  }
  static std::string FilterPage(const std::string& sid) {
    const HttpResponse response = demo_.Get("/SdxRemote.dll?EventFilter&SId=" + sid);
    EXPECT_EQ(response.status, 200);
    return response.body;
  }
  static HttpResponse Manage(const std::string& body, const testing::ServedDemo& host = demo_) {
    return host.Post("/SdxRemote.dll?ManageFilters", body);
  }
  static HttpResponse Save(const std::string& sid, const FilterForm& form,
                           const std::string& encoded_name,
                           const testing::ServedDemo& host = demo_) {
    return Manage(form.Body(sid) + "&SaveFilterName=" + encoded_name + "&SaveFilterButton=Save",
                  host);
  }
  // A saved-filter button with the list's choice, encoded as a browser sends it.
  static HttpResponse Modify(const std::string& sid, const std::string& button_plus,
                             const std::string& encoded_choice) {
    return Manage(FilterForm().Body(sid) + "&SaveFilterName=&filterList=" + encoded_choice +
                  "&ModFilterButton=" + button_plus);
  }

  static inline testing::ServedDemo demo_;
  static inline fs::path templates_;
};

// The form shows the session's filter: profiles and escalation states selected from the saved
// lists, an unchosen profile list selecting "All".
TEST_F(HttpFiltersTest, SelectionsFollowTheSessionFilter) {
  struct Case {
    std::vector<std::string> profiles, flags;
    std::set<std::string> selected_profiles, selected_flags;
  };
  const Case kCases[] = {
      {{"0"}, {"1", "1024"}, {"0"}, {"1", "1024"}},  // "All": not profile 10
      {{"3", "12"}, {"-3"}, {"3", "12"}, {"-3"}},    // not 2, not 13, not "All"
      {{"3"}, {}, {"3"}, {}},                        // no state chosen
  };
  const std::string sid = SignOn();
  for (const Case& c : kCases) {
    FilterForm form;
    form.profiles = c.profiles;
    form.flags = c.flags;
    ASSERT_EQ(Save(sid, form, "Selections").status, 200);
    const std::string page = FilterPage(sid);
    EXPECT_EQ(Selected(page, "ProfileIds"), c.selected_profiles) << c.profiles[0];
    EXPECT_EQ(Selected(page, "EscalationFlagIds"), c.selected_flags) << c.profiles[0];
  }
  // The options' own texts, byte for byte.
  const std::string page = FilterPage(sid);
  EXPECT_NE(page.find("<option selected value=\"3\">carla Diaz</option>\n\r  "), std::string::npos);
  EXPECT_NE(page.find("<option value=\"12\">Guest Operator</option>\n\r  "), std::string::npos);
  EXPECT_NE(page.find("<option value=\"11\">Kofi Mensah</option>\n\r  <cv_nextprofilerow>"),
            std::string::npos);
  EXPECT_EQ(page.find(">Night Shift Group<"), std::string::npos);  // not a TYPE 0 profile
  EXPECT_NE(page.find("<option  value=\"-3\">Any</option>\n<option  value=\"-2\">None</option>\n"),
            std::string::npos);
  EXPECT_EQ(InputValue(page, "StartDate"), "12/01/2026");
  EXPECT_EQ(InputValue(page, "EndDate"), "Today");
}

// The record total is the LogAlarm table's row count, as the header of its file holds it.
TEST_F(HttpFiltersTest, ShowsTheRecordTotal) {
  std::ifstream table(demo_.database() + "/LogAlarm.dbf", std::ios::binary);
  unsigned char header[8] = {};
  ASSERT_TRUE(table.read(reinterpret_cast<char*>(header), sizeof header));
  const uint32_t rows = header[4] | header[5] << 8 | header[6] << 16 | uint32_t{header[7]} << 24;
  ASSERT_GT(rows, 0u);
  const std::string page = FilterPage(SignOn());
  EXPECT_NE(page.find("<strong>" + std::to_string(rows) + "</strong> records"), std::string::npos);
  EXPECT_NE(page.find("Total Records: " + std::to_string(rows)), std::string::npos);
}

// The operator's default filter is loaded by every showing of the page until the session first
// manages filters; from then on the page shows the session's own values.
TEST_F(HttpFiltersTest, DefaultFilterIsLoadedUntilFiltersAreManaged) {
  const std::string setter = SignOn();
  FilterForm pump;
  pump.msg_filter = "pump";
  ASSERT_EQ(Save(setter, pump, "Pumps").status, 200);
  ASSERT_NE(Modify(setter, "Set+Loaded+Filter+as+Default", "").body.find("CONTENT='0"),
            std::string::npos);
  ASSERT_EQ(DefaultOf(testing::ServedDemo::kAnna), "Pumps");
  FilterForm valve;
  valve.msg_filter = "valve";
  ASSERT_EQ(Save(setter, valve, "Valves").status, 200);

  const std::string fresh = SignOn();
  std::string page = FilterPage(fresh);
  EXPECT_EQ(InputValue(page, "MsgFilter"), "pump");
  EXPECT_NE(page.find("Loaded: <strong class=\"filter-name\">Pumps</strong>"), std::string::npos);
  EXPECT_NE(page.find("Your default: <strong class=\"filter-name\">Pumps</strong>"),
            std::string::npos);

  ASSERT_EQ(Modify(fresh, "Load+Selected+Filter", "Valves").status, 200);
  page = FilterPage(fresh);
  EXPECT_EQ(InputValue(page, "MsgFilter"), "valve");
  EXPECT_NE(page.find("Loaded: <strong class=\"filter-name\">Valves</strong>"), std::string::npos);

  // Another operator has no default: the session's initial values stay.
  page = FilterPage(SignOn(kBernd, kBerndPassword));
  EXPECT_EQ(InputValue(page, "MsgFilter"), "");
  EXPECT_EQ(InputValue(page, "EventAmount"), "100");
  EXPECT_NE(page.find("Your default: <strong class=\"filter-name\"></strong>"), std::string::npos);
}

TEST_F(HttpFiltersTest, SavingTwiceUnderOneNameKeepsTheLaterValue) {
  const std::string sid = SignOn();
  FilterForm form;
  form.msg_filter = "first";
  ASSERT_EQ(Save(sid, form, "Night").status, 200);
  form.msg_filter = "second";
  const HttpResponse answer = Save(sid, form, "night");  // the same key of the profile file
  EXPECT_NE(answer.body.find("<META HTTP-EQUIV='refresh' CONTENT='3;URL=sdxremote.dll?"
                             "EventFilter&Sid=" +
                             sid + "'>"),
            std::string::npos);
  EXPECT_NE(answer.body.find("<br>Filter 'night' has been saved<br>Will reload in 3 seconds<br>"),
            std::string::npos);
  const std::vector<win::ProfileEntry> entries =
      win::GetPrivateProfileSection("Filters", FilterFile());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "Night");
  EXPECT_EQ(entries[0].value,
            "ProfileIds=&EscalationFlagIds=&StartDate=12/01/2026&EndDate=Today&MsgFilter=second&"
            "NameFilter=&StatusFilter=&DeviceFilter=&EventAmount=100&RefreshTime=30");
}

TEST_F(HttpFiltersTest, SavingWithoutANameSavesNothing) {
  const std::string sid = SignOn();
  FilterForm form;
  form.msg_filter = "kept";
  const HttpResponse answer = Save(sid, form, "");
  EXPECT_NE(answer.body.find("<b>Error</b>, no filter name provided, can not save."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(FilterFile()));
  EXPECT_EQ(InputValue(FilterPage(sid), "MsgFilter"), "kept");  // the session took the form
}

TEST_F(HttpFiltersTest, LoadingAMissingNameClearsTheFilter) {
  const std::string sid = SignOn();
  FilterForm form;
  form.profiles = {"3"};
  form.msg_filter = "pump";
  ASSERT_EQ(Save(sid, form, "Pumps").status, 200);
  const HttpResponse answer = Modify(sid, "Load+Selected+Filter", "Gone");
  EXPECT_NE(answer.body.find("CONTENT='0;URL="), std::string::npos);
  EXPECT_NE(answer.body.find("<cv_status>"), std::string::npos);  // left as it was
  const std::string page = FilterPage(sid);
  EXPECT_EQ(InputValue(page, "MsgFilter"), "");
  EXPECT_EQ(InputValue(page, "StartDate"), "");
  EXPECT_EQ(InputValue(page, "EventAmount"), "0");
  EXPECT_EQ(InputValue(page, "RefreshTime"), "0");
  EXPECT_EQ(Selected(page, "ProfileIds"), std::set<std::string>{"0"});
  EXPECT_NE(page.find("Loaded: <strong class=\"filter-name\">Gone</strong>"), std::string::npos);
}

TEST_F(HttpFiltersTest, DeletingRemovesOnlyTheOperatorsOwnDefault) {
  const std::string anna = SignOn();
  const std::string bernd = SignOn(kBernd, kBerndPassword);
  ASSERT_EQ(Save(anna, FilterForm(), "Mine").status, 200);
  ASSERT_EQ(Modify(anna, "Set+Loaded+Filter+as+Default", "").status, 200);
  ASSERT_EQ(Save(bernd, FilterForm(), "His").status, 200);
  ASSERT_EQ(Modify(bernd, "Set+Loaded+Filter+as+Default", "").status, 200);
  ASSERT_EQ(DefaultOf(kBernd), "His");

  EXPECT_NE(Modify(anna, "Delete+Selected+Filter", "Mine").body.find("CONTENT='0"),
            std::string::npos);
  EXPECT_EQ(Saved("Mine"), "<none>");
  EXPECT_EQ(DefaultOf(testing::ServedDemo::kAnna), "<none>");
  EXPECT_NE(FilterPage(anna).find("Loaded: <strong class=\"filter-name\"></strong>"),
            std::string::npos);

  ASSERT_EQ(Modify(anna, "Delete+Selected+Filter", "His").status, 200);
  EXPECT_EQ(Saved("His"), "<none>");
  EXPECT_EQ(DefaultOf(kBernd), "His");  // now names a missing filter
}

// Buttons the command cannot act on answer with the form text, one field per line, escaped,
// above the 3-second reload; the file stays as it was.
TEST_F(HttpFiltersTest, UnusableRequestsEchoTheForm) {
  const std::string sid = SignOn();
  const struct {
    const char* body_tail;
    const char* echoed;
  } kCases[] = {
      {"&ModFilterButton=Set+Loaded+Filter+as+Default",
       "<br>ModFilterButton=Set Loaded Filter as Default"},
      {"&filterList=&ModFilterButton=Load+Selected+Filter", "<br>filterList=<br>"},
      {"&filterList=X&ModFilterButton=load+selected+filter", "<br>ModFilterButton=load selected"},
      {"&x=<script>&ModFilterButton=Delete+Selected+Filter", "<br>x=&lt;script&gt;<br>"},
  };
  for (const auto& c : kCases) {
    const HttpResponse answer = Manage("SId=" + sid + "&MsgFilter=a%2Fb" + c.body_tail);
    EXPECT_EQ(answer.body.rfind("SId=" + sid + "<br>MsgFilter=a/b", 0), 0u) << c.body_tail;
    EXPECT_NE(answer.body.find(c.echoed), std::string::npos) << c.body_tail;
    EXPECT_NE(answer.body.find("CONTENT='3;URL="), std::string::npos) << c.body_tail;
  }
  EXPECT_FALSE(fs::exists(FilterFile()));
}

// A blank arrives as '+' and is saved as a blank; an ampersand arrives as %26 and stays so in
// the saved name. The list offers such names as written and sends them back fully encoded.
TEST_F(HttpFiltersTest, NamesWithBlanksAndAmpersandsRoundTrip) {
  const std::string sid = SignOn();
  FilterForm form;
  form.msg_filter = "rd";
  ASSERT_EQ(Save(sid, form, "R%26D+late").status, 200);
  EXPECT_NE(Saved("R%26D late"), "<none>");
  const std::string page = FilterPage(sid);
  EXPECT_NE(page.find("<option value='R%26D late'>R%26D late</option>\n"), std::string::npos);

  const std::string other = SignOn();
  ASSERT_EQ(Modify(other, "Load+Selected+Filter", "R%2526D+late").status, 200);
  EXPECT_EQ(InputValue(FilterPage(other), "MsgFilter"), "rd");
  ASSERT_EQ(Modify(other, "Delete+Selected+Filter", "R%2526D+late").status, 200);
  EXPECT_EQ(Saved("R%26D late"), "<none>");
}

// Markup and apostrophes in names and values stay text on every page that shows them.
TEST_F(HttpFiltersTest, StoredTextIsEscapedInPages) {
  const std::string sid = SignOn();
  FilterForm form;
  form.msg_filter = "\"><script>x</script>";
  const HttpResponse answer = Save(sid, form, "<b>Tom's</b>");
  EXPECT_NE(answer.body.find("Filter '&lt;b&gt;Tom&#39;s&lt;/b&gt;' has been saved"),
            std::string::npos);
  ASSERT_NE(Saved("<b>Tom's</b>").find("&MsgFilter=\"><script>x</script>&"), std::string::npos);
  const std::string page = FilterPage(sid);
  EXPECT_NE(page.find("<option value='&lt;b&gt;Tom&#39;s&lt;/b&gt;'>&lt;b&gt;Tom&#39;s&lt;/b&gt;"
                      "</option>\n"),
            std::string::npos);
  EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""), std::string::npos);
  EXPECT_NE(page.find("data-loaded=\"&lt;b&gt;Tom&#39;s&lt;/b&gt;\""), std::string::npos);
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
  EXPECT_EQ(page.find("<b>Tom"), std::string::npos);
}

TEST_F(HttpFiltersTest, DeadSessionsAndEmptyRequests) {
  const std::string timed_out = "Session has timed out";
  EXPECT_NE(FilterPage("12345").find(timed_out), std::string::npos);
  // The first field is the session id, whatever its name.
  const std::string sid = SignOn();
  const HttpResponse answer = Manage("SaveFilterName=x&SId=" + sid + "&SaveFilterButton=Save");
  EXPECT_NE(answer.body.find(timed_out), std::string::npos);
  EXPECT_FALSE(fs::exists(FilterFile()));
  // With nothing after the command the request is refused before any page runs.
  EXPECT_EQ(demo_.Get("/SdxRemote.dll?ManageFilters").status, 400);
}

// Operators saving at once on two host processes, several requests each at a time: every
// filter is in the file afterwards and the file still reads whole.
TEST_F(HttpFiltersTest, ConcurrentSavesFromTwoProcessesLoseNothing) {
  testing::ServedDemo second;
  second.ShareDataOf(demo_);
  ASSERT_TRUE(second.Start());
  constexpr int kThreadsPerHost = 3;
  constexpr int kSavesPerThread = 8;
  std::vector<std::thread> threads;
  std::vector<std::string> sids;
  for (const testing::ServedDemo* host : {&demo_, &second}) {
    for (int t = 0; t < kThreadsPerHost; ++t) {
      sids.push_back(host->SignOn());
      ASSERT_FALSE(sids.back().empty());
    }
  }
  for (size_t t = 0; t < sids.size(); ++t) {
    const testing::ServedDemo& host = t < size_t{kThreadsPerHost} ? demo_ : second;
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSavesPerThread; ++i) {
        FilterForm form;
        form.event_amount = std::to_string(t * 100 + i);
        Save(sids[t], form, "T" + std::to_string(t) + "-" + std::to_string(i), host);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  second.Stop();

  const std::vector<win::ProfileEntry> entries =
      win::GetPrivateProfileSection("Filters", FilterFile());
  EXPECT_EQ(entries.size(), sids.size() * kSavesPerThread);
  for (size_t t = 0; t < sids.size(); ++t) {
    for (int i = 0; i < kSavesPerThread; ++i) {
      EXPECT_NE(Saved("T" + std::to_string(t) + "-" + std::to_string(i))
                    .find("&EventAmount=" + std::to_string(t * 100 + i) + "&"),
                std::string::npos);
    }
  }
  // Each save is a single line under the one section.
  std::ifstream file(FilterFile());
  std::string line;
  int lines = 0;
  while (std::getline(file, line)) ++lines;
  EXPECT_EQ(lines, 1 + static_cast<int>(sids.size()) * kSavesPerThread);
}

}  // namespace
}  // namespace sdx
