/*
 * Builds ICU collators that order text by letters and accents, with case and trailing blanks
 * ignored. A locale name is first reduced to its recorded form, which selects the collator and
 * serves as the key of the shared table in forLocale. Sort keys and direct comparison trim the
 * text alike and use the same collator, and both fall back to raw bytes when ICU supplies none.
 */
#include "runtime/text/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace rt {

namespace {

std::string_view trimBlanks(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// UTF-8 to UTF-16 for the collator; an invalid sequence becomes U+FFFD.
void toUtf16(std::string_view utf8, std::vector<UChar>& out) {
    // UTF-16 never needs more units than UTF-8 has bytes (é is two bytes and one unit), so this
    // size always suffices. The final resize trims to the real length, and a failed conversion
    // leaves an empty text.
    if (out.size() < utf8.size() + 1) out.resize(utf8.size() + 1);
    int32_t n = 0;
    UErrorCode e = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &e);
    if (U_FAILURE(e)) n = 0;
    out.resize(static_cast<std::size_t>(n));
}

}  // namespace

struct Collator::Impl {
    UCollator* coll = nullptr;
    // Scratch space of the sort-key calls: the program reads on one thread,
    // and the lock keeps a second one safe.
    mutable std::mutex mutex;
    mutable std::vector<UChar> text;
    ~Impl() {
        if (coll) ucol_close(coll);
    }
};

std::string collationLocaleName(std::string_view locale) {
    // "C.UTF-8" is cut to "C" before the test below, so it too becomes "root".
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX" || name == "root") return "root";
    return name;
}

std::string stationCollationLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset, but the first one with a value decides: LC_ALL=C
        // gives "root" whatever LANG says.
        if (v && *v) return collationLocaleName(v);
    }
    return "root";
}

Collator::Collator(std::string_view locale) : impl_(std::make_unique<Impl>()) {
    locale_ = collationLocaleName(locale);
    UErrorCode e = U_ZERO_ERROR;
    impl_->coll = ucol_open(locale_ == "root" ? "" : locale_.c_str(), &e);
    if (U_FAILURE(e) || !impl_->coll) {
        // A locale ICU cannot open takes the root collation; without even
        // that, the keys are the texts' own bytes (code-point order).
        e = U_ZERO_ERROR;
        impl_->coll = ucol_open("", &e);
    }
    if (impl_->coll) {
        e = U_ZERO_ERROR;
        // Secondary strength compares base letters and accents and stops before case.
        // Normalization makes a precomposed é equal to e followed by a combining accent.
        ucol_setStrength(impl_->coll, UCOL_SECONDARY);
        ucol_setAttribute(impl_->coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &e);
        UVersionInfo v;
        ucol_getVersion(impl_->coll, v);
        char text[U_MAX_VERSION_STRING_LENGTH];
        u_versionToString(v, text);
        version_ = text;
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Collator::~Collator() = default;

const Collator& Collator::forLocale(std::string_view locale) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Collator>> collators;
    std::lock_guard<std::mutex> lock(mutex);
    std::string name = collationLocaleName(locale);
    // The reduced name is the key, so "de_DE.UTF-8" and "de_DE" share one collator. Entries are
    // never removed, which keeps the returned references valid.
    auto& c = collators[name];
    if (!c) c = std::make_unique<Collator>(name);
    return *c;
}

void Collator::appendSortKey(std::string_view utf8, std::string& out) const {
    if (!impl_->coll) {
        out += trimBlanks(utf8);  // no collator at all: the text's own bytes
        return;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    toUtf16(trimBlanks(utf8), impl_->text);
    const auto& t = impl_->text;
    const std::size_t at = out.size();
    // A first guess only: 5 units get 36 bytes. If the key needs more, ICU returns the full size
    // and the loop runs again with that much room.
    std::size_t room = t.size() * 4 + 16;
    for (;;) {
        out.resize(at + room);
        int32_t n = ucol_getSortKey(impl_->coll, t.data(), static_cast<int32_t>(t.size()),
                                    reinterpret_cast<uint8_t*>(out.data() + at),
                                    static_cast<int32_t>(room));
        if (n <= 0) {
            // On failure the caller's string goes back to its earlier length, with nothing
            // appended.
            out.resize(at);
            return;
        }
        if (static_cast<std::size_t>(n) <= room) {
            out.resize(at + static_cast<std::size_t>(n) - 1);  // without its closing zero
            return;
        }
        room = static_cast<std::size_t>(n);
    }
}

std::string Collator::sortKey(std::string_view utf8) const {
    std::string out;
    appendSortKey(utf8, out);
    return out;
}

int Collator::compare(std::string_view a, std::string_view b) const {
    a = trimBlanks(a);
    b = trimBlanks(b);
    // This path does not touch the scratch text of the sort keys, so it takes no lock.
    if (!impl_->coll) return a.compare(b);
    UErrorCode e = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(impl_->coll, a.data(), static_cast<int32_t>(a.size()),
                                          b.data(), static_cast<int32_t>(b.size()), &e);
    if (U_FAILURE(e)) return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

}  // namespace rt
