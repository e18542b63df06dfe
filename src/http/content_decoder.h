#pragma once

// Undoes the content coding a server put on a song although none was asked
// for, and tells whether the coded stream ended whole: a gzip or deflate
// stream cut short would otherwise decode to a shorter song without a word.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace melvara::http {

class ContentDecoder {
  public:
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;

    // Whether this coding can be undone ("identity", "gzip", "x-gzip", "deflate").
    static bool CanUndo(std::string_view coding);

    // `coding` as named by the response; empty or "identity": bytes pass unchanged.
    explicit ContentDecoder(std::string_view coding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Hands the decoded form of the next coded bytes to sink. False when they
    // cannot be decoded, follow the stream's end, or sink says no.
    bool Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
    // False from Feed because sink said no (rather than the bytes being bad).
    bool SinkRefused() const { return sinkRefused_; }
    // After the last byte: whether the coded stream reached its proper end.
    bool Ended() const;

  private:
    class Inflater;
    std::unique_ptr<Inflater> inflater_;  // null: identity
    bool sinkRefused_ = false;
};

}  // namespace melvara::http
