/*
 * Reads a stream in chunks into one UTF-8 buffer, text_, and hands out its lines from pos_ on.
 * next() takes a pushed-back line first, then the lines kept for rewind(), then text_, which
 * fill() tops up when no line end is in it. fill() settles the encoding on the first chunk, and
 * text then goes in through convert() and appendUtf8() or straight from the bytes. A failure sets
 * eof_, so that what is already in text_ is still handed out before next() returns false.
 */
#include "exchange/line_source.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace exchange {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

LineSource::LineSource(std::FILE* file, std::string name, std::string charset)
    : file_(file), name_(std::move(name)), charset_(std::move(charset)) {}

LineSource::~LineSource() {
    if (from_) ucnv_close(from_);
}

void LineSource::fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
    eof_ = true;
}

// Text in another encoding goes through ICU's converters, which stop at the
// first byte sequence that is not valid in it: a file is never read with a
// character replaced.
bool LineSource::convert(const char* data, std::size_t size, bool flush) {
    const char* src = data;
    const char* end = data + size;
    UChar buf[8 * 1024];
    while (true) {
        UChar* target = buf;
        UErrorCode err = U_ZERO_ERROR;
        // With flush false the converter keeps a character split at the end of the chunk for the
        // next call; with flush true an unfinished one is an error.
        ucnv_toUnicode(from_, &target, buf + std::size(buf), &src, end, nullptr, flush, &err);
        appendUtf8(buf, static_cast<std::size_t>(target - buf));
        // Only buf is full: src has moved past what was converted, so the next round goes on from
        // there.
        if (err == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_SUCCESS(err)) return true;
        // The lines before the one it stopped in are read; that one is not.
        long at = line_ + 1;
        for (std::size_t i = pos_; i < text_.size(); ++i)
            if (text_[i] == '\n') ++at;
        // The unfinished line is dropped, or next() would hand it out as a last line without a
        // line end.
        std::size_t whole = text_.rfind('\n');
        text_.resize(whole == std::string::npos || whole < pos_ ? pos_ : whole + 1);
        fail("the file is not valid " + charset_ + " text at line " + std::to_string(at));
        return false;
    }
}

// UTF-16 from the converter as UTF-8; a pair of surrogates may come apart
// between two calls.
void LineSource::appendUtf8(const char16_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            high_ = u;
            continue;
        }
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
        // 80.
        if (u >= 0xDC00 && u <= 0xDFFF && high_)
            u = 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00);
        high_ = 0;
        if (u < 0x80) {
            text_ += static_cast<char>(u);
        } else if (u < 0x800) {
            text_ += static_cast<char>(0xC0 | (u >> 6));
            text_ += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            text_ += static_cast<char>(0xE0 | (u >> 12));
            text_ += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            text_ += static_cast<char>(0xF0 | (u >> 18));
            text_ += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            text_ += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text_ += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

bool LineSource::fill() {
    if (eof_) return false;
    // This moves the text, so callers may keep distances from pos_ across a call, but not indexes
    // into text_.
    if (pos_ > 0) {
        text_.erase(0, pos_);
        pos_ = 0;
    }
    char raw[kChunk];
    std::size_t n = std::fread(raw, 1, sizeof raw, file_);
    bytes_ += n;
    std::string_view got(raw, n);
    if (first_) {
        first_ = false;
        if (charset_.empty() && got.size() >= 2) {
            if (got.substr(0, 2) == "\xFF\xFE") charset_ = "UTF-16LE";
            if (got.substr(0, 2) == "\xFE\xFF") charset_ = "UTF-16BE";
            if (!charset_.empty()) got.remove_prefix(2);
        }
        if (!charset_.empty()) {
            UErrorCode err = U_ZERO_ERROR;
            from_ = ucnv_open(charset_.c_str(), &err);
            // ICU resolves aliases to one name. UTF-8 needs no converter, and the cleared charset_
            // makes converted() report none.
            if (U_SUCCESS(err) && std::strcmp(ucnv_getName(from_, &err), "UTF-8") == 0) {
                ucnv_close(from_);
                from_ = nullptr;
                charset_.clear();
            } else if (U_SUCCESS(err)) {
                // ICU's default is to substitute a character for a bad sequence, and convert()
                // would then see no error.
                ucnv_setToUCallBack(from_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                    &err);
            }
            if (U_FAILURE(err)) {
                fail("there is no character set " + charset_);
                return false;
            }
        }
    }
    const bool atEnd = n < sizeof raw;
    if (from_) {
        const std::size_t before = text_.size();
        // True although it failed: whole lines may have been added, and eof_ ends the reading at
        // the next call.
        if (!convert(got.data(), got.size(), atEnd)) return true;
        // A mark that the converter handed on is no text of the file.
        if (before == 0 && bytes_ == n && text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text_.erase(0, 3);
    } else {
        // bytes_ equals n only on the first read, so the same three bytes later in the file stay.
        if (bytes_ == n && got.substr(0, 3) == "\xEF\xBB\xBF") got.remove_prefix(3);
        text_.append(got);
    }
    if (atEnd) {
        if (std::ferror(file_))
            fail("the file could not be read to its end");
        else
            eof_ = true;
    }
    return true;
}

bool LineSource::next(std::string& line) {
    if (again_) {
        again_ = false;
        ++line_;
        line = last_.text;
        return true;
    }
    if (replaying_) {
        if (replay_ < first_lines_.size()) {
            ++line_;
            last_ = first_lines_[replay_++];
            line = last_.text;
            return true;
        }
        replaying_ = false;
        first_lines_.clear();
        first_lines_.shrink_to_fit();
    }
    // Searched from where the last look stopped: fill() keeps the text from
    // pos_ on, at its start.
    std::size_t nl, seen = 0;
    last_.cut = false;
    last_.quotesCut = 0;
    while ((nl = text_.find('\n', pos_ + seen)) == std::string::npos) {
        // With pos_ 100 and 150 bytes held, seen is 50; fill() moves those bytes to the start and
        // the search goes on at 50.
        seen = text_.size() - pos_;
        if (seen > kMaxLine) break;
        if (fill()) continue;
        if (pos_ >= text_.size()) return false;
        // The last byte stands in for the line end, so the length nl + 1 - pos_ takes in all that
        // is left.
        nl = text_.size() - 1;  // a last line without a line end
        break;
    }
    ++line_;
    // The length includes the line end: a line of exactly kMaxLine bytes with it is still whole.
    if (nl == std::string::npos || nl + 1 - pos_ > kMaxLine) {
        last_.text.assign(text_, pos_, kMaxLine);
        last_.cut = true;
        passLongLine(pos_ + kMaxLine);
    } else {
        last_.text.assign(text_, pos_, nl + 1 - pos_);
        pos_ = nl + 1;
    }
    // Kept only after passLongLine() has counted, so that a replayed line has the same cut() and
    // quotesCut().
    if (line_ <= static_cast<long>(kRewindLines)) first_lines_.push_back(last_);
    line = last_.text;
    return true;
}

void LineSource::passLongLine(std::size_t from) {
    auto quotes = [](std::string_view s) {
        return static_cast<std::size_t>(std::count(s.begin(), s.end(), '"'));
    };
    while (true) {
        std::size_t nl = text_.find('\n', from);
        if (nl != std::string::npos) {
            last_.quotesCut += quotes(std::string_view(text_).substr(from, nl - from));
            pos_ = nl + 1;
            return;
        }
        last_.quotesCut += quotes(std::string_view(text_).substr(from));
        // Marks everything as used, so fill() empties text_ before it appends and the search can
        // start again at 0.
        pos_ = text_.size();
        from = 0;
        if (!fill()) return;
    }
}

bool LineSource::rewind() {
    if (line_ > static_cast<long>(kRewindLines) || replaying_) return false;
    again_ = false;
    replaying_ = true;
    replay_ = 0;
    line_ = 0;
    return true;
}

// Only last_ is held, so call this once after a line was read; a second call before next() would
// lower line_ again without giving another line.
void LineSource::pushBack() {
    again_ = true;
    --line_;
}

std::string_view withoutLineEnd(std::string_view line) {
    // The order matters: "a\r\n" becomes "a" only because the line feed goes first. At most one of
    // each is removed.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool knownCharset(const std::string& name) {
    if (name.empty()) return false;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &err);
    if (c) ucnv_close(c);
    return U_SUCCESS(err);
}

}  // namespace exchange
