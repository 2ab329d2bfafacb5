// The key order: a collation of the locale that created a file, where case
// is ignored and accents are not (Ångström sorts with Acme, É with E, ACME
// and acme are one key, Müller and Muller are two), and trailing blanks do
// not count. Text comes and goes as UTF-8. A sort key is a string of bytes
// whose byte order (memcmp, shorter first) is the collation's order; it never
// holds a zero byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rt {

class Collator {
  public:
    // The collator of a locale name as the environment spells it
    // ("de_DE.UTF-8", "sv_SE@euro"); C, POSIX and an empty name take the
    // root collation.
    explicit Collator(std::string_view locale);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // One collator per locale for the life of the process.
    static const Collator& forLocale(std::string_view locale);

    // The sort key of the text, trailing blanks removed.
    std::string sortKey(std::string_view utf8) const;
    // Appends the sort key to `out` (no allocation once `out` has room).
    void appendSortKey(std::string_view utf8, std::string& out) const;
    // <0, 0 or >0 by the same rule as the sort keys.
    int compare(std::string_view a, std::string_view b) const;

    // The locale as recorded in a file ("de_DE", "root"), the collator's
    // version ("153.120.42"), and both as one text ("de_DE 153.120.42").
    const std::string& locale() const { return locale_; }
    const std::string& version() const { return version_; }
    std::string identity() const { return locale_ + " " + version_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string locale_, version_;
};

// The locale whose collation a new file takes: LC_ALL, else LC_COLLATE, else
// LANG, as the C library reads them; "root" for C, POSIX or none.
std::string stationCollationLocale();

// The locale name as a file records it: the encoding and modifier dropped,
// "root" for C, POSIX and an empty name.
std::string collationLocaleName(std::string_view locale);

}  // namespace rt
