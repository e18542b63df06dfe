/*
 * Builds reply bytes by plain concatenation and reads recorded requests by splitting the head at
 * CR LF. Every reader locates the blank line first, so a request without one has no header lines
 * and no body.
 */
#include "http_bytes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace melvara::test {

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps tolower defined for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> AllHeaderLines(const std::string& request) {
    std::vector<std::string> lines;
    const auto headEnd = request.find("\r\n\r\n");
    std::size_t start = request.find("\r\n");
    if (start == std::string::npos || headEnd == std::string::npos) {
        return lines;
    }
    start += 2;
    // Walks from just past the request line to the blank line: for "GET / HTTP/1.1\r\nA:
    // 1\r\n\r\n", start is 16 and the head ends at 20, so the one line "A: 1" is taken before
    // start reaches 22.
    while (start < headEnd + 2) {
        const auto end = request.find("\r\n", start);
        lines.push_back(request.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string NameOf(const std::string& line) {
    // A line without a colon counts as all name.
    return line.substr(0, line.find(':'));
}

}  // namespace

std::vector<std::string> HeaderLinesOf(const std::string& request) {
    std::vector<std::string> lines;
    for (auto& line : AllHeaderLines(request)) {
        const std::string name = NameOf(line);
        // Transport headers the client adds of its own (WinHttp also names the
        // connection's persistence).
        if (!EqualNoCase(name, "Host") && !EqualNoCase(name, "Content-Length") &&
            !EqualNoCase(name, "Connection")) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string RequestLineOf(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

std::string HeaderValueOf(const std::string& request, const std::string& name) {
    for (const auto& line : AllHeaderLines(request)) {
        if (EqualNoCase(NameOf(line), name)) {
            // The name matched with equal length, so the value starts after the name and colon,
            // less leading spaces: "Content-Length:  12" gives "12"; trailing spaces and tabs
            // stay.
            const auto value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

std::string BodyOf(const std::string& request) {
    const auto headEnd = request.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
}

std::string Reply(const std::string& status, const std::string& headerLines,
                  const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headerLines +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string ChunkedReply(const std::string& status, const std::string& headerLines,
                         const std::vector<std::string>& chunks, const std::string& trailerLines,
                         bool finished) {
    std::string reply =
        "HTTP/1.1 " + status + "\r\n" + headerLines + "Transfer-Encoding: chunked\r\n\r\n";
    // Reserves ahead: 24 bytes per chunk covers the hex size line and the closing CR LF, and 8
    // covers the last chunk line and the final CR LF.
    std::size_t total = reply.size() + trailerLines.size() + 8;
    for (const auto& chunk : chunks) {
        total += chunk.size() + 24;
    }
    reply.reserve(total);
    for (const auto& chunk : chunks) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        // A chunk of "hello" becomes "5\r\nhello\r\n".
        reply.append(size).append(chunk).append("\r\n");
    }
    // Left unfinished, the body stops without the zero chunk, like a transfer cut off midway.
    if (finished) {
        reply += "0\r\n" + trailerLines + "\r\n";
    }
    return reply;
}

std::string LyingLengthReply(const std::string& headerLines, const std::string& body,
                             std::size_t announced) {
    // With body "abc" and announced 10, the client waits for seven bytes that never come.
    return "HTTP/1.1 200 OK\r\n" + headerLines + "Content-Length: " + std::to_string(announced) +
           "\r\n\r\n" + body;
}

}  // namespace melvara::test
