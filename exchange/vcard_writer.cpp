// The vCard writer: one vCard 4.0 a company, with a UID that stays the same
// from export to export. ORG is the company name, FN the
// contact (or the company's name, with KIND:org, when there is none); the
// address is one work ADR, the phones TEL tel: URIs with their types and the
// extension; CATEGORIES and NOTE as stored. Each detail is a property of its
// own, in order, as the table of detail labels names it (detail_labels.h):
// an e-mail address EMAIL, a web site URL, a phone TEL with its types, an
// address ADR, a birthday BDAY, and any other label an X- property. Lines are
// folded so that none is longer than 75 octets, never inside a UTF-8
// character, and end in CRLF.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/detail_labels.h"
#include "exchange/writer.h"
#include "runtime/text/picture.h"

namespace exchange {

namespace {

// Escapes a text value: backslash, comma, semicolon and line ends.
std::string escaped(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ',':
                out += "\\,";
                break;
            case ';':
                out += "\\;";
                break;
            case '\r':
                if (i + 1 < v.size() && v[i + 1] == '\n') break;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Appends one content line, folded at 75 octets.
void line(std::string& out, std::string_view text) {
    std::size_t room = 75;
    while (text.size() > room) {
        std::size_t cut = room;
        // Never between the bytes of one character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        out.append(text.substr(0, cut));
        out += "\r\n ";
        text.remove_prefix(cut);
        room = 74;  // the blank that begins the next line counts
    }
    out.append(text);
    out += "\r\n";
}

// A stored phone as a tel: URI; a number that is not ten digits stays text.
void phone(std::string& out, const char* types, const rt::Fixed<14>& number,
           const std::string& extension) {
    std::string digits = rt::deformatPicture(number.trimmed(), "P(###) ###-####P");
    std::string ext = extension.empty() ? "" : ";ext=" + extension;
    if (digits.size() == 10) {
        line(out, std::string("TEL;VALUE=uri;TYPE=") + types + ":tel:+1-" + digits.substr(0, 3) +
                      "-" + digits.substr(3, 3) + "-" + digits.substr(6) + ext);
    } else if (!number.blank() || !extension.empty()) {
        std::string text = number.trimmed();
        if (!extension.empty()) text += (text.empty() ? "x" : " x") + extension;
        line(out, std::string("TEL;TYPE=") + types + ":" + escaped(text));
    }
}

// A UID from the record number, the company and the contact: the same for
// the same company in every export, a UUID in form (version 8, the form of a
// UUID made by its own rule) from two 64-bit FNV-1a hashes of them.
std::string uid(std::uint32_t recordNumber, const std::string& company,
                const std::string& contact) {
    const std::string text = std::to_string(recordNumber) + "\n" + company + "\n" + contact;
    auto fnv = [&](std::uint64_t h) {
        for (unsigned char c : text) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        return h;
    };
    std::uint64_t hi = fnv(0xcbf29ce484222325ULL), lo = fnv(0x84222325cbf29ce4ULL);
    hi = (hi & ~0xF000ULL) | 0x8000ULL;                     // version 8
    lo = (lo & ~(3ULL << 62)) | (2ULL << 62);               // the RFC variant
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(hi >> 32),
                  static_cast<unsigned long long>((hi >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(hi & 0xFFFF),
                  static_cast<unsigned long long>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

class VcardWriter : public CompanyWriter {
  public:
    void write(const CompanyRecord& r, const rt::Fixed<300>& comments,
               const std::vector<rt::DetailLine>& details, std::uint32_t recordNumber,
               std::string& out) override {
        line(out, "BEGIN:VCARD");
        line(out, "VERSION:4.0");
        const std::string company = r.COMPANYNAME.trimmed(), contact = r.CONTACT.trimmed();
        line(out, "UID:urn:uuid:" + uid(recordNumber, company, contact));
        if (contact.empty()) line(out, "KIND:org");
        line(out, "FN:" + escaped(contact.empty() ? company : contact));
        line(out, "ORG:" + escaped(company));
        const std::string street = r.ADDRESS.trimmed(), street2 = r.ADDRESS2.trimmed(),
                          city = r.CITY.trimmed(), state = r.STATE.trimmed();
        // A five-digit zip code as the company form keeps it ("44308-    ")
        // goes out as its five digits.
        std::string zip = rt::patternPrinted(r.ZIPCODE.str(), kZipPicture);
        if (zip.size() == 10 && zip.compare(5, 5, "-0000") == 0) zip.resize(5);
        if (!(street.empty() && street2.empty() && city.empty() && state.empty() && zip.empty()))
            line(out, "ADR;TYPE=work:;" + escaped(street2) + ";" + escaped(street) + ";" +
                          escaped(city) + ";" + escaped(state) + ";" + escaped(zip) + ";");
        phone(out, "work,voice", r.VPHONE, r.EXTENSION.trimmed());
        phone(out, "fax", r.FPHONE, {});
        phone(out, "cell", r.MPHONE, {});
        phone(out, "pager", r.PAGER, {});
        if (!r.VENDORTYPE.blank()) line(out, "CATEGORIES:" + escaped(r.VENDORTYPE.trimmed()));
        if (!comments.blank()) line(out, "NOTE:" + escaped(comments.trimmed()));
        for (const auto& d : details)
            if (d.value.find_first_not_of(' ') != std::string::npos)
                line(out, detailLine({d.label, d.value}));
        line(out, "END:VCARD");
    }
};

}  // namespace

std::unique_ptr<CompanyWriter> makeVcardWriter() { return std::make_unique<VcardWriter>(); }

}  // namespace exchange
