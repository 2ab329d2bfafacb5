// The terminal's key and mouse decoder over arbitrary bytes: every result
// takes bytes from the front and never more than there are, a timed-out
// decode always makes progress, and the stream decoder drains any input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/screen/input_decoder.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    // The pure step, walked over the whole input as a terminal would feed it.
    std::string_view rest = in;
    while (!rest.empty()) {
        rt::Decoded d = rt::decodeInput(rest, false);
        if (d.kind == rt::Decoded::kIncomplete) d = rt::decodeInput(rest, true);
        check(d.kind != rt::Decoded::kIncomplete && d.kind != rt::Decoded::kEmpty);
        check(d.length >= 1 && d.length <= rest.size());
        if (d.kind == rt::Decoded::kKey) check(d.key > 0);
        if (d.kind == rt::Decoded::kMouse) check(d.mouse.row >= 0 && d.mouse.col >= 0);
        rest.remove_prefix(d.length);
    }

    // The stream decoder, fed in two pieces, empties its buffer.
    rt::InputDecoder decoder;
    decoder.feed(in.substr(0, size / 2));
    std::int64_t now = 0;
    for (int guard = 0; guard <= static_cast<int>(size) * 2 + 4; ++guard) {
        auto r = decoder.take(now += 10, false);
        if (r.kind == rt::InputDecoder::Result::kNeedMore) r = decoder.take(now += 60, true);
        if (r.kind == rt::InputDecoder::Result::kEmpty) break;
    }
    decoder.feed(in.substr(size / 2));
    for (int guard = 0; guard <= static_cast<int>(size) * 2 + 4; ++guard) {
        auto r = decoder.take(now += 10, true);
        if (r.kind == rt::InputDecoder::Result::kEmpty) break;
    }
    check(decoder.empty());
    return 0;
}
