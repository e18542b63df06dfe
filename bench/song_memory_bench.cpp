// Peak memory of concurrent song downloads: several FetchSong calls at once,
// each streaming one large song from a loopback server into a sink that
// discards it or writes it to a temporary file. Prints the process's peak
// resident size (VmHWM) before and after, and exits 1 when a song failed or
// the peak passed the target.
//
//   song_memory_bench [songs=5] [MiB per song=200] [discard|file] [target MiB=128]

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "http/song_fetch.h"
#include "loopback_server.h"
#include "platform/net/curl_global.h"

namespace {

// The process's peak resident set size in KiB, from /proc/self/status.
long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const melvara::platform::CurlGlobal curl;
    const int songs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::uint64_t songBytes =
        (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200) * std::uint64_t{1} << 20;
    const bool toFile = argc > 3 && std::string(argv[3]) == "file";
    const long targetMib = argc > 4 ? std::atol(argv[4]) : 128;

    // The server makes each song up as it sends it, so it holds no song either.
    melvara::test::LoopbackServer server;
    server.server().new_task_queue = [songs] {
        return new httplib::ThreadPool(static_cast<std::size_t>(songs) + 2);
    };
    server.server().Get(
        "/song.mp3", [songBytes](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                songBytes, "audio/mpeg",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    static const std::string block = [] {
                        std::string b(64 * 1024, '\x55');
                        b.replace(0, 3, "ID3");
                        return b;
                    }();
                    const std::size_t start = offset % block.size();
                    const std::size_t n = std::min(length, block.size() - start);
                    return sink.write(block.data() + start, n);
                });
        });
    server.Start();
    const long before = PeakResidentKib();

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("melvara-song-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<int> failed(static_cast<std::size_t>(songs), 0);
    std::vector<std::uint64_t> received(static_cast<std::size_t>(songs), 0);
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < songs; ++i) {
            workers.emplace_back([&, i] {
                std::ofstream out;
                if (toFile) {
                    out.open(dir / ("song" + std::to_string(i) + ".mp3"), std::ios::binary);
                }
                const melvara::http::SongFetchCallbacks callbacks{
                    .sink =
                        [&](std::span<const std::uint8_t> piece) {
                            received[i] += piece.size();
                            if (toFile) {
                                out.write(reinterpret_cast<const char*>(piece.data()),
                                          static_cast<std::streamsize>(piece.size()));
                            }
                            return !toFile || static_cast<bool>(out);
                        },
                    .progress = nullptr};
                failed[i] = !melvara::http::FetchSong(server.Url("/song.mp3"), callbacks).Ok();
            });
        }
    }
    std::filesystem::remove_all(dir);

    const long peak = PeakResidentKib();
    bool ok = true;
    for (int i = 0; i < songs; ++i) {
        ok = ok && failed[i] == 0 && received[i] == songBytes;
    }
    std::printf(
        "%d songs x %llu MiB, sink %s: peak resident (VmHWM) %.1f MiB (%.1f MiB before "
        "the downloads), target %ld MiB, %s\n",
        songs, static_cast<unsigned long long>(songBytes >> 20),
        toFile ? "writing a temporary file" : "discarding", peak / 1024.0, before / 1024.0,
        targetMib, ok ? "all songs whole" : "SONGS FAILED");
    return ok && peak / 1024 <= targetMib ? 0 : 1;
}
