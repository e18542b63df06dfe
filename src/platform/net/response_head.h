#pragma once

// Reading a response head the same way on every transfer backend: its status,
// header values, and the length it announces for its body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melvara::platform {

bool IsRedirect(long code);

// The code of a status line ("HTTP/1.1 200 OK"); 0 without one.
long StatusOf(std::string_view statusLine);

// The value of a "Name: value" line, without surrounding blanks.
std::string_view ValueOf(std::string_view line);

// A Content-Length value as a number: the largest one for digits past any
// 64-bit number (a length over every cap, not a missing one); none when it is
// not plain digits.
std::optional<std::uint64_t> LengthValue(std::string_view digits);

// The length a head announces for its body: none when the body is chunked
// (Transfer-Encoding wins over Content-Length) or the value is not a number.
std::optional<std::uint64_t> AnnouncedLength(const std::vector<std::string>& lines);

// Without chunked framing, Content-Length values that are not one plain number
// leave the body's end unknowable (a transport would silently go by one of
// them): such a head is no response to read.
bool HasInvalidLength(const std::vector<std::string>& lines);

}  // namespace melvara::platform
