/*
 * Passes a response body to a sink, either unchanged or through one zlib inflate stream. Without a
 * coding, or with identity, there is no inflater: Feed hands the bytes straight to the sink and
 * Ended is always true. Otherwise each Feed inflates into a 64 KiB buffer and passes each chunk it
 * produces to the sink. After the last Feed, Ended reports whether zlib reached the stream's end.
 */
#include "http/content_decoder.h"

#include <zlib.h>

#include <array>

#include "platform/text/ascii_case.h"

namespace melvara::http {

using platform::EqualNoCase;

// One zlib inflate stream, gzip or zlib framed (told apart by its header).
class ContentDecoder::Inflater {
  public:
    // MAX_WBITS + 32 makes zlib detect a gzip or zlib header by itself; if init fails, ok_ stays
    // false and every Feed returns false.
    Inflater() { ok_ = inflateInit2(&stream_, MAX_WBITS + 32) == Z_OK; }
    ~Inflater() {
        if (ok_) {
            inflateEnd(&stream_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // false: bad data, bytes after the end, or the sink refused (refused set).
    bool Feed(std::span<const std::uint8_t> bytes, const Sink& sink, bool& refused) {
        if (!ok_ || (ended_ && !bytes.empty())) {
            return false;
        }
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = static_cast<uInt>(bytes.size());
        while (!ended_) {
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<uInt>(out_.size());
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible, as when Feed gets no bytes, so it
            // is not taken as bad data.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                return false;
            }
            const std::size_t produced = out_.size() - stream_.avail_out;
            if (produced > 0 && !sink({out_.data(), produced})) {
                refused = true;
                return false;
            }
            ended_ = rc == Z_STREAM_END;
            if (stream_.avail_out != 0) {
                break;  // all it could take is taken: more input is needed
            }
        }
        // Example: a gzip stream followed by two stray bytes stops with avail_in at 2, so Feed
        // returns false even though everything before the end was handed on.
        return stream_.avail_in == 0;  // nothing may follow the end
    }

    bool Ended() const { return ended_; }

  private:
    z_stream stream_{};
    bool ok_ = false;
    bool ended_ = false;
    std::array<std::uint8_t, 64 * 1024> out_{};
};

bool ContentDecoder::CanUndo(std::string_view coding) {
    return EqualNoCase(coding, "identity") || EqualNoCase(coding, "gzip") ||
           EqualNoCase(coding, "x-gzip") || EqualNoCase(coding, "deflate");
}

ContentDecoder::ContentDecoder(std::string_view coding) {
    // Any other non-empty name, known or not, gets an inflater; letter case is ignored only in the
    // identity test.
    if (!coding.empty() && !EqualNoCase(coding, "identity")) {
        inflater_ = std::make_unique<Inflater>();
    }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
    if (!inflater_) {
        // This is set on every identity Feed, so a later accepted chunk clears an earlier refusal;
        // the inflater path only ever sets it.
        sinkRefused_ = !sink(bytes);
        return !sinkRefused_;
    }
    return inflater_->Feed(bytes, sink, sinkRefused_);
}

bool ContentDecoder::Ended() const {
    return !inflater_ || inflater_->Ended();
}

}  // namespace melvara::http
