// The made-up contacts the import benchmarks read: a company with its
// contact, address, phones, category, comment and e-mail address, drawn
// from a seeded generator, and the vCard that holds it.
#pragma once

#include <random>
#include <string>

namespace kembench {

// Contacts are plain text throughout: person() fills one from the caller's generator and a running
// index, and vcard() joins its fields into a card. The same seed and the same run of indexes give
// the same contacts again, which lets separately built inputs match.
struct Person {
    std::string company, contact, street, city, state, zip, voice, fax, mobile, category, note,
        email;
};

// Each call takes 22 draws from rng, so adding, dropping or moving one changes the contacts a seed
// yields.
inline Person person(std::mt19937& rng, int i) {
    static const char* kinds[] = {"Widgets", "Tools", "Paper", "Food", "Services", "Freight"};
    static const char* states[] = {"NY", "OH", "IL", "CA", "TX", "VT"};
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    Person p;
    // The draw gives six digits, 100000 to 999999; the index keeps names distinct when draws
    // repeat.
    p.company = "Company " + std::to_string(rng() % 900000 + 100000) + " " + std::to_string(i);
    p.contact = "Contact " + std::to_string(rng() % 10000);
    // House numbers run from 1 to 999: index 998 gives 999, index 999 gives 1 again.
    p.street = std::to_string(i % 999 + 1) + " Main Street";
    p.city = "City " + std::to_string(rng() % 500);
    p.state = states[rng() % 6];
    p.zip = digits(5);
    p.voice = "212-555-" + digits(4);
    p.fax = "212-556-" + digits(4);
    p.mobile = "646-555-" + digits(4);
    p.category = kinds[rng() % 6];
    p.note = "A short comment on this company.";
    p.email = "info" + std::to_string(i) + "@example.com";
    return p;
}

// Values go in unescaped, which holds only while they contain no comma, semicolon, backslash or
// line break.
inline std::string vcard(const Person& p) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + p.contact + "\r\nORG:" + p.company +
           "\r\nADR;TYPE=work:;;" + p.street + ";" + p.city + ";" + p.state + ";" + p.zip +
           ";\r\nTEL;TYPE=work,voice:" + p.voice + "\r\nTEL;TYPE=fax:" + p.fax +
           "\r\nTEL;TYPE=cell:" + p.mobile + "\r\nEMAIL;TYPE=work:" + p.email +
           "\r\nCATEGORIES:" + p.category + "\r\nNOTE:" + p.note + "\r\nEND:VCARD\r\n";
}

}  // namespace kembench
