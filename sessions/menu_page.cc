#include "sessions/menu_page.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame/html_escape.h"
#include "frame/page_output.h"
#include "frame/page_tags.h"
#include "sessions/sha1_digest.h"

namespace sdx {
namespace {

// Shown when no session can be made at all (the system's random source failed); the
// operator may simply try again.
constexpr std::string_view kNoSessionMessage = "ERROR:<br>No session could be started.<br>";

// Compares the digests in time that depends on their lengths only, so that the answer's
// timing tells nothing of how many leading characters of a guess were right.
bool EqualInConstantTime(std::string_view a, std::string_view b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  }
  return difference == 0;
}

// atof and atol want a terminated text; request parameters are views.
double ReadDouble(std::string_view text) { return std::atof(std::string(text).c_str()); }
long ReadLong(std::string_view text) { return std::atol(std::string(text).c_str()); }

// Whether the sign-on of `session` for profile `profile_id` with digest `password` is accepted;
// sets the session's Name from the profile. A profile id with no Personnel row is refused:
// otherwise its empty password would let anyone in under an empty name.
bool CheckPassword(const SignOnServices& services, WebSession* session, double profile_id,
                   std::string_view password) {
  PersonRecord record;
  if (!services.find_profile(profile_id, &record)) return false;
  session->Set(&WebSessionValues::Name, std::string(record.NAME));
  // A profile without a password signs on with any digest.
  if (record.PASSWORD[0] == '\0') return true;
  return EqualInConstantTime(PasswordDigestText(record.PASSWORD), password);
}

// Checks the password through the throttle: a try may wait, or be refused unchecked while
// another try of the same profile or address waits. Each throttled try goes to the web log.
bool ThrottledCheck(HttpServerContext& context, const SignOnServices& services, WebSession* session,
                    double profile_id, std::string_view password) {
  if (services.throttle == nullptr) return CheckPassword(services, session, profile_id, password);
  const char* remote = context.ecb()->remote_address;
  std::string address = remote != nullptr ? remote : "";
  char profile[32];
  std::snprintf(profile, sizeof profile, "%.0f", profile_id);
  SignOnThrottle::Millis delay;
  if (!services.throttle->Admit(profile, address, &delay)) {
    services.log("Sign-on of profile " + std::string(profile) + " from " + address +
                 " refused unchecked: another try is waiting");
    return false;
  }
  if (delay.count() > 0) {
    services.log("Sign-on of profile " + std::string(profile) + " from " + address + " delayed " +
                 std::to_string(delay.count()) + " ms after repeated refusals");
    services.sleep(delay);
  }
  bool accepted = CheckPassword(services, session, profile_id, password);
  services.throttle->Finish(profile, address, accepted);
  return accepted;
}

std::string MenuPage(const SignOnServices& services, const WebSession& session,
                     std::string_view link_scheme) {
  const std::string& id = session.id();
  std::string page = services.templates->GetTemplateText(kMenuTemplate);
  ReplaceTag(&page, "<cv_name>", HtmlEscape(session.Get(&WebSessionValues::Name)));
  ReplaceTag(&page, "<cv_sessionid>", id);
  ReplaceTag(&page, "<cv_menu>",
             "<font face='Arial' size='2'><b><a href='" + std::string(link_scheme) +
                 "SdxRemote.dll?EventFilter&SId=" + id + "'>Event Viewer</a></b></font>");
  return page;
}

}  // namespace

void AlertweaveMenu(HttpServerContext& context, const SignOnServices& services,
                    std::string_view sid, std::string_view profile_id_text,
                    std::string_view password) {
  services.trace("AlertweaveMenu!");
  const double profile_id = ReadDouble(profile_id_text);
  BeginPage(context);
  if (profile_id == 0 && ReadLong(sid) == 0) {
    WriteMessagePage(context, kMessageBanner, kNoProfileMessage);
    return;
  }

  std::shared_ptr<WebSession> session;
  // A dead session has had its timed-out page; the request then goes on as a fresh sign-on.
  if (sid != "0") session = services.sessions->ValidateSession(context, sid);
  const bool signed_on = session != nullptr && session->Get(&WebSessionValues::SignedOn) == 1;
  if (session == nullptr) {
    session = services.sessions->CreateSession();
    if (session == nullptr) {
      WriteMessagePage(context, kMessageBanner, kNoSessionMessage);
      return;
    }
  }
  if (!signed_on) {
    // A refused sign-on keeps no session: its id never reached the browser, and a flood of
    // refusals must not fill the table.
    if (!ThrottledCheck(context, services, session.get(), profile_id, password)) {
      services.sessions->EndSession(session->id());
      WriteMessagePage(context, kMessageBanner, kWrongPasswordMessage);
      return;
    }
    session->Set(&WebSessionValues::SignedOn, 1);
  }
  // Also for a session signed on before: it acts for the profile the request names. A change
  // goes to the web log with both profiles, so that replies recorded under the new one can be
  // traced to the sign-on that made them.
  const double before = session->Get(&WebSessionValues::ProfileId);
  if (signed_on && before != profile_id) {
    char line[160];
    std::snprintf(line, sizeof line, "Session %s of profile %.0f now acts for profile %.0f",
                  session->id().c_str(), before, profile_id);
    services.log(line);
  }
  session->Set(&WebSessionValues::ProfileId, profile_id);
  WriteText(context, MenuPage(services, *session, context.link_scheme()));
}

}  // namespace sdx
