#pragma once

// The one piece of the text stream that each system does its own way: the
// encodings that a code page converter decodes. Private to the platform layer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/text/text_stream.h"
#include "platform/text/text_stream_labels.h"

namespace melvara::platform {

// bytes decoded from an encoding of Decoder::kCodePage into UTF-16: a malformed
// sequence becomes U+FFFD and decoding goes on after its first byte; a sequence
// cut off at the end becomes one U+FFFD. nullopt when the system has no
// converter for the encoding.
std::optional<std::u16string> DecodeCodePage(const WebEncoding& encoding,
                                             std::span<const std::uint8_t> bytes);

}  // namespace melvara::platform
