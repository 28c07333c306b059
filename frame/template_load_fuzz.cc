// Fuzzes the template loader and the cutting every page does on a loaded template: the file's
// text up to its first zero byte without the editors' comment, the row block and the tags. The
// input is the template file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/load_template.h"
#include "frame/page_tags.h"
#include "platform/win/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sdx::win::FuzzScratchFile scratch("eventFilter.html");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  scratch.Write(input);
  std::string text;
  if (!sdx::LoadTemplate(sdx::TemplateFolder(scratch.folder() + "/"), "eventFilter.html", &text)) {
    __builtin_trap();
  }
  if (text.find('\0') != std::string::npos || text.size() > size) __builtin_trap();

  sdx::RowBlock block;
  if (sdx::SplitRowBlock(text, &block) && block.head.size() + block.row.size() + block.tail.size() +
                                                  sdx::kNextRowTag.size() +
                                                  sdx::kNextRowEndTag.size() !=
                                              text.size()) {
    __builtin_trap();
  }
  // A value holding its own tag is not replaced again.
  std::string page = text;
  const size_t replaced = sdx::ReplaceTag(&page, "<cv_sessionid>", "<cv_sessionid>1");
  if (page.size() != text.size() + replaced) __builtin_trap();
  sdx::InsertBeforeTag(&page, sdx::kNextRowTag, "<tr><td>1</td></tr>");
  return 0;
}
