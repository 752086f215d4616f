/*
 * Fills a modal form with the terms, one per line, and the auto-protect switch. Only on OK does it
 * read them back, so cancelling leaves both arguments as they came.
 */
#include "win32_view/protected_terms_dialog.h"

#include "rewrite/protected_terms.h"
#include "text/line_breaks.h"
#include "win32_view/form.h"
#include "win32_view/wide_text.h"

namespace yz {

bool run_protected_terms_dialog(HWND owner, std::vector<std::string>& terms, bool& auto_protect) {
  Form form(owner, "锁定词", 380, 340);
  form.label("每行一个词，改写时原样保留（如品牌名、产品名、关键词）：", 10, 8, 360, 36);
  std::string lines;
  for (const std::string& term : terms) {
    lines += term;
    lines += "\r\n";
  }
  HWND edit = form.multi_line_edit(lines, 10, 46, 360, 220);
  HWND check = form.check_box("自动保护网址、邮箱、数字和英文词", auto_protect, 10, 272, 360, 22);
  form.ok_cancel_buttons();
  SetFocus(edit);
  if (form.run() != IDOK) return false;
  // The edit holds CRLF line breaks, which to_lf turns back into "\n" before parse_term_list
  // cleans the lines.
  terms = parse_term_list(to_lf(window_text(edit)));
  auto_protect = is_checked(check);
  return true;
}

}  // namespace yz
