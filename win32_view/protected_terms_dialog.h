// The "锁定词" dialog of the Win32 view: the terms a rewrite must keep as
// they are, one a line, and whether links, e-mail addresses, numbers with
// units and English words are kept too. It only collects; the caller stores
// the list and the switch. GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_PROTECTED_TERMS_DIALOG_H_
#define YANZHOU_WIN32_VIEW_PROTECTED_TERMS_DIALOG_H_

#include <windows.h>

#include <string>
#include <vector>

namespace yz {

// Shows the terms (UTF-8) and the switch; on 确定 replaces both with what
// was chosen (the terms cleaned as parse_term_list does) and returns true.
bool run_protected_terms_dialog(HWND owner, std::vector<std::string>& terms, bool& auto_protect);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_PROTECTED_TERMS_DIALOG_H_
