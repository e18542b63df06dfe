#pragma once

// Text crosses into the Win32 window here: GBK inside the program, UTF-16 in
// every W call, whatever the system's ANSI code page is.

#include <string>
#include <string_view>

namespace melvara::platform {

std::wstring WideFromGbk(std::string_view gbk);
// Characters that GBK cannot hold become '?'.
std::string GbkFromWide(std::wstring_view wide);

}  // namespace melvara::platform
