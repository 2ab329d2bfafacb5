/*
 * Reads a text file line by line through one 64 KB buffer. open() or seek() sets the position and
 * empties the buffer, next() takes bytes from it and calls fill() when it runs dry, and the
 * getters show what next() left. pos_ and end_ bound the unread bytes, and nextOffset_ must move
 * in step with pos_, so that an offset handed out can be given back to seek(). A failed read stays
 * in readError_ until open() or seek() clears it. lineToScreen stands apart and needs only one
 * line's bytes.
 */
#include "runtime/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/text/cp437.h"
#include "runtime/text/fixed.h"

namespace rt {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// A character is at most 4 bytes of UTF-8 (a byte that is not UTF-8 counts as
// one), so the first kLineChars characters always lie within these bytes.
constexpr std::size_t kKeptBytes = 4 * TextFile::kLineChars;

// Goes through setError, so the outcome is also the pending error. A path that runs through a
// plain file (ENOTDIR) or is too long counts as a missing file.
Status systemError(int err, const std::string& name) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return setError(kNoFile, {}, name);
        case EACCES:
        case EPERM:
            return setError(kAccessDenied, {}, name);
        default:
            return setError(kIoError, systemCause(err).text, name);
    }
}

}  // namespace

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);
}

Status TextFile::open(std::string_view name) {
    std::string path(trimRight(name));
    if (fd_ >= 0) return setError(kAlreadyOpen, {}, path);
    if (path.empty()) return setError(kNoFile, {}, path);
    // Non-blocking, so that naming a pipe or a device cannot hang the open;
    // only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return systemError(errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // close() may change errno, so the cause is taken first.
        int err = errno;
        ::close(fd);
        return systemError(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return setError(kAccessDenied, S_ISDIR(st.st_mode) ? "Is a directory" : "Not a text file",
                        path);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Nothing in the object changes before this point, so a failed open leaves it closed and with
    // its former name.
    fd_ = fd;
    name_ = std::move(path);
    buffer_.resize(kBufferBytes);
    pos_ = end_ = 0;
    nextOffset_ = 0;
    readError_ = 0;
    line_.clear();
    length_ = characters_ = 0;
    offset_ = 0;
    return setError(kNoError);
}

Status TextFile::close() {
    if (fd_ < 0) return setError(kNotOpen, {}, name_);
    int rc = ::close(fd_);
    int err = errno;
    // Given up even when close() reports an error: Linux has released the descriptor by then, and
    // closing the number again could hit a file opened since. name_ stays, for later kNotOpen
    // messages.
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (rc != 0 && err != EINTR) return systemError(err, name_);
    return setError(kNoError);
}

std::int64_t TextFile::size() {
    if (fd_ < 0) {
        (void)setError(kNotOpen, {}, name_);
        return -1;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        (void)systemError(errno, name_);
        return -1;
    }
    (void)setError(kNoError);
    return static_cast<std::int64_t>(st.st_size);
}

Status TextFile::rewind() {
    return seek(0);
}

Status TextFile::seek(std::uint64_t offset) {
    if (fd_ < 0) return setError(kNotOpen, {}, name_);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return systemError(errno, name_);
    // lseek moves only the system's position, so bytes still buffered from the old place must go.
    pos_ = end_ = 0;
    nextOffset_ = offset;
    readError_ = 0;
    line_.clear();
    length_ = characters_ = 0;
    offset_ = 0;
    return setError(kNoError);
}

bool TextFile::fill() {
    // Refills only when all bytes are used up, since a read overwrites the buffer from its start.
    if (pos_ < end_) return true;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError_ = errno;
        if (n <= 0) return false;
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
}

Status TextFile::next() {
    if (fd_ < 0) return setError(kNotOpen, {}, name_);
    line_.clear();
    length_ = characters_ = 0;
    if (!fill()) {
        if (readError_) return systemError(readError_, name_);
        return setError(kEndOfFile, {}, name_);
    }
    // Set only once there is something to read: at the end of the file offset_ keeps the start of
    // the last line.
    offset_ = nextOffset_;
    std::size_t tailChars = 0;  // characters beyond the kept bytes
    for (;;) {
        if (!fill()) {
            if (readError_) return systemError(readError_, name_);
            break;  // a last line without an end
        }
        // Take the run of bytes up to the next line end in one step.
        const char* start = buffer_.data() + pos_;
        std::size_t avail = end_ - pos_;
        std::size_t run = 0;
        while (run < avail && start[run] != '\n' && start[run] != '\r') ++run;
        // A line of 1100 ASCII letters keeps 1020 bytes and adds the other 80 to tailChars, so
        // characters_ ends at 1100 while line_ stays bounded.
        std::size_t keep = line_.size() < kKeptBytes ? std::min(run, kKeptBytes - line_.size()) : 0;
        line_.append(start, keep);
        for (std::size_t i = keep; i < run; ++i)
            if ((static_cast<unsigned char>(start[i]) & 0xC0) != 0x80) ++tailChars;
        length_ += run;
        pos_ += run;
        nextOffset_ += run;
        if (run == avail) continue;
        char end = buffer_[pos_++];
        ++nextOffset_;
        // The CR may be the buffer's last byte, so fill() fetches more before the look for LF.
        // With "ab\r\ncd" length_ is 2, but nextOffset_ goes to 4, where the next line starts.
        if (end == '\r' && fill() && buffer_[pos_] == '\n') {
            ++pos_;
            ++nextOffset_;
        }
        if (readError_) return systemError(readError_, name_);
        break;
    }
    // Count the kept characters and cut the line after the last one it holds.
    std::string_view kept = line_;
    std::size_t at = 0, cut = 0;
    while (at < kept.size()) {
        char32_t u;
        at += decodeUtf8(kept.substr(at), u);
        // With 300 ASCII letters cut stays at 255 while characters_ goes on to 300, so line_ is
        // resized to 255 bytes.
        if (++characters_ == kLineChars) cut = at;
    }
    if (characters_ > kLineChars) line_.resize(cut);
    characters_ += tailChars;
    return setError(kNoError);
}

namespace {

// Bytes of the PC character set as UTF-8, each its glyph but a form feed.
std::string pcText(std::string_view line) {
    std::string out;
    for (char c : line) {
        if (c == '\f')
            out += c;
        else
            appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
    return out;
}

}  // namespace

std::string lineToScreen(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::string_view rest = line;
    while (!rest.empty()) {
        char32_t u;
        std::size_t n = decodeUtf8(rest, u);
        // A real U+FFFD in the file takes three bytes, so a length of one marks a bad byte. The
        // whole line is then redone from its start: "caf" and the byte 0x82 show as "café".
        if (u == 0xFFFD && n == 1) return pcText(line);  // not UTF-8
        if ((u < 0x20 || u == 0x7F) && u != '\f')
            appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(u)));
        else
            out.append(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return out;
}

}  // namespace rt
