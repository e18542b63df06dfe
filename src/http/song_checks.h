#pragma once

// What makes a response a song: the checks a song fetch runs on the final
// response's head and on the first bytes of its body.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "http/fetch_error.h"
#include "platform/net/transfer.h"

namespace melvara::http {

// False for an address that is not absolute http(s), or whose authority holds
// user info ("https://mp3@other-host/"): it names another host than it seems to.
bool IsFetchableSongLink(std::string_view link);

// None when the head may carry a song: status 200 (no range is ever asked
// for), no text page's media type, at most one content coding, one that can be undone,
// and a body whose end can be told (a Content-Length, or chunked framing where
// the transport checks the last chunk or a content coding marks the end).
FetchError JudgeSongHead(const platform::ResponseHead& head);

// The content coding a head that passed JudgeSongHead names; empty for none.
std::string ContentCodingOf(const platform::ResponseHead& head);

enum class BodyStart {
    NeedMore,  // too few bytes to tell yet
    Html,      // begins like an HTML or XML document
    Other,
};

// Judges the first bytes of a body: after a UTF-8 byte-order mark and white
// space, does it open like an HTML document ("<!doctype html", "<html",
// "<head", "<body", "<script", "<!--", "<?xml", ...)? `whole` says that no
// more bytes will come.
BodyStart JudgeBodyStart(std::span<const std::uint8_t> start, bool whole);

}  // namespace melvara::http
