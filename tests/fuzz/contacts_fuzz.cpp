// The contact readers and the mapping over arbitrary input: the first byte
// chooses the vCard, CSV or abook reader (or the format found from the
// content), the rest is the file. Every contact and every bad card is
// reported at a line of the file, contacts in order, and every company
// mapped from a contact has a name, comments that fit their memo, the
// category its list gets, and details of a label and a value of UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/mapping.h"
#include "exchange/reader.h"
#include "exchange/text_util.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    long lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    std::FILE* f = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "rb");
    check(f != nullptr);
    exchange::LineSource in(f, "fuzz");
    std::optional<exchange::Format> format;
    switch (data[0] % 4) {
        case 0: format = exchange::Format::kVcard; break;
        case 1: format = exchange::Format::kCsv; break;
        case 2: format = exchange::Format::kAbook; break;
        default: format = exchange::detectFormat(in); break;
    }
    if (format) {
        auto reader = exchange::makeReader(*format, in);
        exchange::Contact c;
        exchange::ReadError e;
        exchange::Mapped m;
        long last = 0;
        for (int n = 0; n < 100000; ++n) {
            exchange::ReadResult r = reader->next(c, e);
            if (r == exchange::ReadResult::kEnd) break;
            long at = r == exchange::ReadResult::kContact ? c.line : e.line;
            check(at >= 1 && at <= lines + 1);
            check(!(r == exchange::ReadResult::kBad && e.what.empty()));
            if (r != exchange::ReadResult::kContact) continue;
            check(at > last);
            last = at;
            exchange::mapContact(c, m);
            if (!m.bad.empty()) continue;
            check(!m.record.COMPANYNAME.blank());
            check(exchange::fits<300>(m.comments.trimmed()));
            check(m.category == m.record.VENDORTYPE.trimmed());
            for (const auto& d : m.details)
                check(!d.label.empty() && !exchange::trim(d.value).empty() &&
                      exchange::validUtf8(d.label) && exchange::validUtf8(d.value));
        }
    }
    std::fclose(f);
    return 0;
}
