// The text-file reader over arbitrary file contents: the lines it reports,
// with their offsets, lengths and line ends, account for every byte of the
// file, and no line holds more than the record's characters.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/files/text_file.h"
#include "runtime/text/unicode.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/kem-textfuzz-XXXXXX";
        int fd = mkstemp(name);
        check(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    rt::TextFile file;
    check(file.open(path).ok());
    check(file.size() == static_cast<std::int64_t>(size));
    std::uint64_t at = 0;
    rt::Status s;
    while ((s = file.next()).ok()) {
        check(file.offset() == at);
        std::string_view whole = content.substr(at, file.length());
        check(whole.size() == file.length());
        check(whole.find_first_of("\r\n") == std::string_view::npos);
        check(whole.substr(0, file.line().size()) == file.line());
        check(file.line().size() == file.length() || file.characters() > rt::TextFile::kLineChars);
        at += file.length();
        if (at < size) {
            check(content[at] == '\n' || content[at] == '\r');
            at += (content[at] == '\r' && at + 1 < size && content[at + 1] == '\n') ? 2 : 1;
        }
        // What the viewer shows is UTF-8 through and through.
        std::string shown = rt::lineToScreen(file.line());
        check(rt::toUtf8(rt::fromUtf8(shown)) == shown);
    }
    check(s.code == rt::kEndOfFile);
    check(at == size);
    check(file.close().ok());
    return 0;
}
