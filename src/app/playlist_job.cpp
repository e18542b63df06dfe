#include "app/playlist_job.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/download_song.h"
#include "app/job_progress.h"
#include "app/job_window.h"
#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/notices.h"
#include "app/site_config.h"
#include "app/status_line.h"
#include "http/request_object_fetch.h"
#include "http/winhttp_fetch.h"
#include "regex/regex_object.h"
#include "text/text_utils.h"

namespace melvara::app {
namespace {

// Group 1 is the song ID, group 2 its name. The dot before htm is any character.
constexpr const char* kSongPattern = R"(href="/play/(.*?).htm" class="songName ">(.*?)</a>)";

std::atomic<int> jobsRunning{0};

}  // namespace

bool SearchPlaylistPage(regex::RegexObject& regex, Bytes body) {
    // Each form of the page is handed on by moving and let go once the next
    // one exists.
    Text page(body.begin(), std::find(body.begin(), body.end(), std::uint8_t{0}));
    Bytes().swap(body);
    return regex.Search(kSongPattern, text::Utf8ToAnsi(std::move(page)));
}

std::optional<http::FetchError> PlaylistFetchFailure(int status, http::FetchError error) {
    if (error != http::FetchError::None) {
        return error;
    }
    if (status == 0) {
        return http::FetchError::Other;  // no response at all
    }
    if (status < 200 || status >= 300) {
        return http::FetchError::BadStatus;
    }
    return std::nullopt;
}

Text DownloadPageAddress(const Text& songId) {
    return "https://" + SiteHost() + "/down/" + songId + ".htm";
}

void OnParseClicked(const JobWindow& window) {
    const std::int32_t generation = StartNewListGeneration();
    window.controls.ClearRows();
    auto progress = std::make_shared<ParseProgress>();
    jobsRunning.fetch_add(1);
    try {
        std::thread([window, generation, progress] {
            // An exception leaving the thread would end the program: memory
            // running out (a huge page) ends only this parse, as an unreadable page.
            try {
                ParsePlaylist(window, generation, *progress);
            } catch (const std::bad_alloc&) {
                progress->PageUnreadable();
            }
            jobsRunning.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread, no job: the list simply stays empty, and so does the bar.
        jobsRunning.fetch_sub(1);
        progress.reset();
    }
    if (window.status) {
        window.status->WatchParse(progress, generation);
    }
}

void ParsePlaylist(const JobWindow& window, std::int32_t generation, ParseProgress& progress) {
    const auto current = [generation] { return CurrentListGeneration() == generation; };
    regex::RegexObject regex;
    const Text url = window.controls.EditText(EditRole::UrlBox);
    int status = 0;
    http::FetchError error = http::FetchError::None;
    Bytes body = http::FetchWithRequestObject(url, {.statusCode = &status, .error = &error});
    // The list stays empty; say why instead of leaving the user guessing.
    const auto sayWhyEmpty = [&](std::string_view notice) {
        window.caller.Run([&] {
            if (current()) {
                ShowNotice(window.controls, notice);
            }
        });
    };
    if (const auto failure = PlaylistFetchFailure(status, error)) {
        progress.PageFailed(*failure);
        sayWhyEmpty(PlaylistFailureNotice(*failure));
        return;
    }
    if (!SearchPlaylistPage(regex, std::move(body))) {
        // The engine gave up on the page: a part of its songs would pass for all.
        progress.PageUnreadable();
        sayWhyEmpty(kPlaylistUnreadableNotice);
        return;
    }
    const int count = regex.MatchCount();
    progress.SongsFound(count);

    for (int i = 1; i <= count; ++i) {
        const Text id = regex.SubMatchText(i, 1);
        const Text name = regex.SubMatchText(i, 2);
        // The check and the writes run as one step on the window's thread, so a
        // click that clears the list cannot fall between them.
        int row = -1;
        window.caller.Run([&] {
            if (!current()) {
                return;
            }
            row = window.controls.AppendRow();
            if (row < 0) {
                return;
            }
            window.controls.SetCellText(row, kColumnNumber, std::to_string(row + 1));
            window.controls.SetCellText(row, kColumnSongId, id);
            window.controls.SetCellText(row, kColumnName, name);
        });
        if (row < 0) {
            return;  // the list was replaced or the window is gone
        }
        const Text downloadPage = http::FetchWithWinHttp(DownloadPageAddress(id));
        const Text link = Text(kMp3LinkFront) +
                          text::TextBetween(downloadPage, kMp3LinkFront, kMp3LinkBack) +
                          Text(kMp3LinkBack);
        bool written = false;
        window.caller.Run([&] {
            if (current()) {
                window.controls.SetCellText(row, kColumnLink, link);
                written = true;
            }
        });
        if (!written) {
            return;
        }
        progress.SongListed(HasSongLink(link));
    }
    progress.Ended();
}

int ParseJobsRunning() {
    return jobsRunning.load();
}

}  // namespace melvara::app
