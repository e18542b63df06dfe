// Peak memory of the playlist job's text steps on one large page.
//
//   page_memory_bench [MiB [ascii]]        (default 64)
//
// Builds a playlist page of that size in memory, UTF-8 with Chinese song
// names (ASCII names with "ascii", the costliest case: every character then
// takes twice its UTF-8 size in the wide form the search runs on), as the
// body a fetch hands over; then runs what the job does with it:
// the body up to its first zero byte becomes text, Utf8ToAnsi turns it into
// GBK, the song pattern searches it, and every song's ID and name is read.
// Prints the peak memory those steps take, the page included, against the
// page's size; the target is at most 3 times the page.
//
// Two measures: the process's peak resident size (VmHWM, reset before the
// steps) above what it held before the page was built, and the peak of bytes
// live through operator new, which leaves out what the C libraries allocate.

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "app/playlist_job.h"
#include "regex/regex_object.h"
#include "text/text_types.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakLiveBytes{0};

void CountAllocation(void* block) {
    const std::size_t live = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakLiveBytes.load();
    while (live > peak && !peakLiveBytes.compare_exchange_weak(peak, live)) {
    }
}

// Kibibytes of the named field of /proc/self/status ("VmRSS", "VmHWM").
long StatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Starts VmHWM again from the current resident size.
bool ResetPeakResidentSize() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

// A playlist page as the site serves it: markup around one link per song.
melvara::Bytes BuildPage(std::size_t size, bool asciiNames) {
    const std::string head =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>\xE7\xBB\x8F\xE5\x85\xB8\xE8\x80\x81\xE6\xAD\x8C</title>\n</head>\n<body>\n"
        "<ul class=\"list\">\n";
    const std::string tail = "</ul>\n</body>\n</html>\n";
    melvara::Bytes page;
    page.reserve(size);
    page.insert(page.end(), head.begin(), head.end());
    for (long song = 1; page.size() + 400 + tail.size() < size; ++song) {
        const std::string id = std::to_string(100000 + song);
        // A name of five characters and the song's number, and two more links.
        const std::string name =
            asciiNames ? "Sunny Day Song"
                       : "\xE6\x99\xB4\xE5\xA4\xA9\xE4\xB9\x8B\xE6\xAD\x8C\xE6\x9B\xB2";
        const std::string play = asciiNames ? "Play" : "\xE6\x92\xAD\xE6\x94\xBE";
        const std::string down = asciiNames ? "Save" : "\xE4\xB8\x8B\xE8\xBD\xBD";
        const std::string entry = "<li>\n<span class=\"num\">" + std::to_string(song) +
                                  "</span>\n<input type=\"checkbox\" name=\"id\" value=\"" + id +
                                  "\">\n<a href=\"/play/" + id + ".htm\" class=\"songName \">" +
                                  name + " " + std::to_string(song) + "</a>\n<a href=\"/play/" +
                                  id + ".htm\" class=\"songPlay\" target=\"_blank\">" + play +
                                  "</a>\n<a href=\"/down/" + id + ".htm\" class=\"songDown\">" +
                                  down + "</a>\n</li>\n";
        page.insert(page.end(), entry.begin(), entry.end());
    }
    page.insert(page.end(), tail.begin(), tail.end());
    page.resize(size, ' ');
    return page;
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    CountAllocation(block);
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 64;
    if (mib <= 0) {
        std::fprintf(stderr, "usage: page_memory_bench [MiB [ascii]]\n");
        return 2;
    }
    const std::size_t pageBytes = static_cast<std::size_t>(mib) * 1024 * 1024;
    const bool asciiNames = argc > 2 && std::string(argv[2]) == "ascii";

    // Build what is built once per process (code page tables, compiled
    // pattern) on a small page first, so the figures are the page's alone.
    {
        melvara::regex::RegexObject regex;
        melvara::app::SearchPlaylistPage(regex, BuildPage(64 * 1024, asciiNames));
    }

    const long residentBeforeKib = StatusKib("VmRSS");
    const std::size_t liveBefore = liveBytes.load();
    melvara::Bytes body = BuildPage(pageBytes, asciiNames);
    const bool peakReset = ResetPeakResidentSize();
    peakLiveBytes = liveBytes.load();

    melvara::regex::RegexObject regex;
    const bool searched = melvara::app::SearchPlaylistPage(regex, std::move(body));
    const int songs = regex.MatchCount();
    std::size_t textBytes = 0;
    for (int i = 1; i <= songs; ++i) {
        textBytes += regex.SubMatchText(i, 1).size() + regex.SubMatchText(i, 2).size();
    }

    const long peakResidentKib = StatusKib("VmHWM") - residentBeforeKib;
    const double pageKib = static_cast<double>(pageBytes) / 1024;
    const double peakLiveKib = static_cast<double>(peakLiveBytes.load() - liveBefore) / 1024;
    std::printf("page: %ld MiB, %s names, search %s, %d songs, %zu bytes of IDs and names read\n",
                mib, asciiNames ? "ASCII" : "Chinese", searched ? "ran" : "FAILED", songs,
                textBytes);
    std::printf("peak resident above start: %.1f MiB = %.3f x page%s\n", peakResidentKib / 1024.0,
                peakResidentKib / pageKib, peakReset ? "" : " (VmHWM could not be reset)");
    std::printf("peak live through new:     %.1f MiB = %.3f x page\n", peakLiveKib / 1024,
                peakLiveKib / pageKib);
    const bool met = peakResidentKib <= 3 * pageKib && peakLiveKib <= 3 * pageKib;
    std::printf("target (at most 3 x page): %s\n", met ? "met" : "MISSED");
    return searched && met ? 0 : 1;
}
