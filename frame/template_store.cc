#include "frame/template_store.h"

#include "diagnostics/web_log.h"
#include "frame/html_escape.h"
#include "frame/load_template.h"

namespace sdx {
namespace {

// What a page shows in place of a template that could not be read, so that the operator sees
// why the page is empty and the administrator where to look.
std::string UnreadTemplateNotice(std::string_view folder, std::string_view file_name) {
  return "<html><body><p><b><u>HTML Template Error:</u></b><br>The template " +
         HtmlEscape(file_name) + " could not be read from the template folder " +
         HtmlEscape(folder) +
         ". Put it in place and restart the web server; the web log names each file that could "
         "not be read.</p></body></html>";
}

}  // namespace

const char* TemplateFileName(uint16_t number) {
  switch (number) {
    case kLogonTemplate:
      return "logon.html";
    case kMenuTemplate:
      return "menu.html";
    case kEventFilterTemplate:
      return "eventFilter.html";
    case kEscalationListTemplate:
      return "escalationlist.html";
    case kEscalationDetailsTemplate:
      return "escalationDetails.html";
    default:
      return "";
  }
}

void TemplateStore::LoadTemplates(std::string_view folder) {
  for (uint16_t number = kLogonTemplate; number <= kEscalationDetailsTemplate; ++number) {
    PageTemplate page{number, TemplateFileName(number), {}};
    if (!LoadTemplate(folder, page.file_name, &page.text)) {
      WriteWebLog("Error opening template " + std::string(folder) + "/" + page.file_name +
                  ": its pages show an error notice until it is read at the next start");
      page.text = UnreadTemplateNotice(folder, page.file_name);
    }
    std::scoped_lock lock(*server_lock_);
    templates_[number] = std::move(page);
  }
  WriteWebLog("Done Reading in Templates");
}

std::string TemplateStore::GetTemplateText(uint16_t number) const {
  const PageTemplate* page = nullptr;
  {
    std::scoped_lock lock(*server_lock_);
    auto found = templates_.find(number);
    if (found != templates_.end()) page = &found->second;
  }
  // The text never changes after loading, so the copy needs no lock.
  return page != nullptr ? page->text : std::string();
}

void TemplateStore::Clear() {
  std::scoped_lock lock(*server_lock_);
  templates_.clear();
}

}  // namespace sdx
