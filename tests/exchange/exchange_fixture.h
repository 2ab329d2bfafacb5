// Helpers of the exchange tests: contacts read from a text, files written
// into the test's directory, and the companies read back from the files.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "exchange/contact.h"
#include "exchange/exchange.h"
#include "exchange/reader.h"
#include "tests/support/procedure_test.h"

namespace kemtest {

// What a reader made of a text: its contacts and its errors, in order.
struct ReadBack {
    std::vector<exchange::Contact> contacts;
    std::vector<exchange::ReadError> errors;
};

inline ReadBack readAll(exchange::Format format, const std::string& text,
                        const std::string& charset = {}) {
    ReadBack out;
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (text.empty()) f = std::tmpfile();
    exchange::LineSource in(f, "test", charset);
    auto reader = exchange::makeReader(format, in);
    exchange::Contact c;
    exchange::ReadError e;
    for (int guard = 0; guard < 100000; ++guard) {
        exchange::ReadResult r = reader->next(c, e);
        if (r == exchange::ReadResult::kEnd) break;
        if (r == exchange::ReadResult::kContact)
            out.contacts.push_back(c);
        else
            out.errors.push_back(e);
    }
    std::fclose(f);
    return out;
}

// A company as it stands on disk, with its comments and details.
struct Company {
    CompanyRecord r;
    std::string comments;
    std::vector<rt::DetailLine> details;
};

// Every company of the file in company-name order (the file must be open).
inline std::vector<Company> companies() {
    std::vector<Company> out;
    rt::Driver& d = FileDriver();
    if (!d.set(KEMBATIN, KEM_COMPANY).ok()) return out;
    while (d.next(KEMBATIN).ok()) {
        if (!d.readDetails(KEMBATIN).ok()) KEM_DETAILS.clear();
        out.push_back({KEM, KEM_COMMENTS.trimmed(), KEM_DETAILS});
    }
    return out;
}

// The names in a lookup file, in key order.
inline std::vector<std::string> lookupNames(const rt::FileDecl& file, const rt::KeyDecl& key,
                                            const rt::Fixed<25>& field) {
    std::vector<std::string> out;
    rt::Driver& d = FileDriver();
    if (!d.set(file, key).ok()) return out;
    while (d.next(file).ok()) out.push_back(field.trimmed());
    return out;
}

class ExchangeTest : public ProcedureTest {
  protected:
    // Imports `files`, each written first from its text; returns the exit
    // code and keeps the report. The data files are closed afterwards, as
    // the command leaves them.
    int import(const std::vector<std::pair<std::string, std::string>>& files,
               exchange::ImportOptions o = {}) {
        for (const auto& [name, text] : files) {
            writeFile(dir().file(name), text);
            o.files.push_back(name);
        }
        std::ostringstream report;
        int code = exchange::ImportContacts(o, report);
        report_ = report.str();
        closeDataFiles();
        return code;
    }
    int exportTo(const std::string& name, exchange::ExportOptions o = {}) {
        o.output = name;
        std::ostringstream report;
        int code = exchange::ExportContacts(o, report);
        report_ = report.str();
        closeDataFiles();
        return code;
    }
    std::vector<Company> onDisk() {
        CheckOpen(FileDriver(), KEMBATIN);
        auto all = companies();
        closeDataFiles();
        return all;
    }
    std::vector<std::string> categories() {
        CheckOpen(FileDriver(), CATAGORY);
        auto all = lookupNames(CATAGORY, CAT_CATAGORYKEY, CAT.CATAGORY);
        closeDataFiles();
        return all;
    }
    std::vector<std::string> cities() {
        CheckOpen(FileDriver(), CITYPOP);
        auto all = lookupNames(CITYPOP, CIT_CITYKEY, CIT.CITY);
        closeDataFiles();
        return all;
    }
    const std::string& report() const { return report_; }

  private:
    std::string report_;
};

}  // namespace kemtest
