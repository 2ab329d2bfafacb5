// FindContacts: `kembatin find WORD...`. The companies whose text holds every
// word (the search of the company file), in company-name order, one a line on
// standard output: name, contact, voice number and city between tabs; or as
// the export writes them. Exit code 0 when one was found, 1 when none was (or
// the file could not be read), as grep answers.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/data_files.h"
#include "exchange/exchange.h"
#include "exchange/open_data_file.h"
#include "exchange/text_util.h"
#include "exchange/writer.h"
#include "runtime/files/driver.h"

namespace exchange {

namespace {

constexpr int kUsageError = 2;
constexpr std::size_t kFlushBytes = 64 * 1024;

// A field for a tab-separated line: a tab or a line break in it (another
// tool may have stored one) becomes a blank.
std::string cell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// The lines so far onto standard output, through its buffer too: a write
// that fails (a full disk, a closed pipe's reader) is said, never taken
// for "nothing found".
bool flush(std::string& buffer, std::ostream& report) {
    if (std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size() ||
        std::fflush(stdout) != 0) {
        report << "kembatin find: standard output cannot be written\n";
        return false;
    }
    buffer.clear();
    return true;
}

}  // namespace

int FindContacts(const FindOptions& o, std::ostream& report) {
    rt::Driver& driver = FileDriver();
    if (!OpenDataFile(driver, KEMBATIN, report)) return 1;
    std::string words;
    for (const auto& w : o.words) words += (words.empty() ? "" : " ") + w;
    std::unique_ptr<CompanyWriter> writer;
    if (o.format) writer = *o.format == ExportFormat::kVcard ? makeVcardWriter() : makeCsvWriter();
    auto unread = [&](const rt::Status& s) {
        report << "kembatin find: " << driver.name(KEMBATIN) << " could not be read (" << s.code
               << " - " << s.text << ")\n";
        return false;
    };
    // Each company found, in name order, with its details when they are
    // written, to `each`; false when it says stop or the file cannot be read.
    auto forEach = [&](auto each) {
        rt::Status s = driver.set(KEMBATIN, KEM_COMPANY);
        if (s.ok())
            while ((s = driver.next(KEMBATIN)).ok()) {
                if (writer && !(s = driver.readDetails(KEMBATIN)).ok()) break;
                if (!each()) return false;
            }
        return s.ok() || s.code == rt::kEndOfFile || unread(s);
    };
    if (rt::Status s = driver.search(KEMBATIN, words); !s.ok()) return unread(s), 1;
    // The CSV lays its columns out by the labels of every company found, as
    // the export does, in a first pass.
    std::vector<DetailColumn> columns;
    const bool laidOut = writer && writer->needsDetailColumns();
    if (laidOut) {
        if (!forEach([&] {
                addDetailColumns(columns, KEM_DETAILS);
                return true;
            }))
            return 1;
        writer->detailColumns(columns);
    }
    std::string buffer;
    long count = 0;
    const bool written = forEach([&] {
        if (laidOut && !fitsDetailColumns(columns, KEM_DETAILS)) {
            report << "kembatin find: the details of " << printable(KEM.COMPANYNAME.trimmed())
                   << " changed while find ran (another station): the output is incomplete, "
                      "find again\n";
            return false;
        }
        if (count++ == 0 && writer) writer->begin(buffer);
        if (writer) {
            writer->write(KEM, KEM_COMMENTS, KEM_DETAILS, driver.pointer(KEMBATIN), buffer);
        } else {
            buffer += cell(KEM.COMPANYNAME.trimmed()) + "\t" + cell(KEM.CONTACT.trimmed()) +
                      "\t" + cell(KEM.VPHONE.trimmed()) + "\t" + cell(KEM.CITY.trimmed()) +
                      "\n";
        }
        return buffer.size() < kFlushBytes || flush(buffer, report);
    });
    if (!written || !flush(buffer, report)) return 1;
    return count > 0 ? 0 : 1;
}

int FindCommand(const rt::CommandLine& line) {
    FindOptions o;
    if (line.has("format")) {
        o.format = exportFormatNamed(line.value("format"));
        if (!o.format) {
            std::cerr << "kembatin find: unknown format '" << printable(line.value("format"))
                      << "' (vcard or csv)\n";
            return kUsageError;
        }
    }
    o.words = line.operands;
    return FindContacts(o, std::cerr);
}

}  // namespace exchange
