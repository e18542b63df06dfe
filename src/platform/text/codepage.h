#pragma once

// Code-page conversion in the shape of the system's own conversion calls: with
// an input length of -1 the input runs to its terminating zero, which is
// converted and counted too, and sizes are returned when the output is null/0.
// Malformed input becomes U+FFFD and a character the target cannot hold becomes
// one '?', on every system (Windows itself would give '?' for malformed code
// page 936 input). Flags are not used.

#include <cstdint>
#include <string>
#include <string_view>

namespace melvara::platform {

inline constexpr unsigned kCodePageAnsi = 0;  // converted as 936, whatever the system's is
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Number of UTF-16 units written (or needed when outputUnits is 0); 0 on failure.
int MultiByteToWideChar(unsigned codePage, std::uint32_t flags, const char* input, int inputLength,
                        char16_t* output, int outputUnits);

// Number of bytes written (or needed when outputBytes is 0); 0 on failure.
int WideCharToMultiByte(unsigned codePage, std::uint32_t flags, const char16_t* input,
                        int inputLength, char* output, int outputBytes, const char* defaultChar,
                        bool* usedDefaultChar);

// Whole-string helpers for the edges (GUI, file system, regex engine).
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace melvara::platform
