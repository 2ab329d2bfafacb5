/*
 * Builds, copies and reads back the data files that the fault tests run on. Seeding fills the
 * global record buffers and adds each record through the driver in the current directory, then
 * closes the files so that they can be copied as plain files. The category count works from a text
 * dump instead of the driver.
 */
#include "tests/faults/seed_files.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "app/data_files.h"
#include "tests/support/fault_vfs.h"

namespace kemtest {

namespace {

// Throws on a failed status, so seeding stops at the first refused step instead of handing a test
// half-filled files.
void must(const rt::Status& s, const char* what) {
    if (!s.ok()) throw std::runtime_error(std::string(what) + ": " + s.text);
}

}  // namespace

void seedDataFiles(rt::Driver& d, int companies, const std::string& renamed) {
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        must(d.create(*f), "create");
        must(d.open(*f), "open");
    }
    rt::Transaction tx(d);
    const rt::FileDecl* files[] = {&KEMBATIN};
    must(tx.begin(files, 2), "begin");
    for (int i = 1; i <= companies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Company %04d", i);
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        KEM.CONTACT = "Contact " + std::to_string(i);
        KEM.ADDRESS = std::to_string(i) + " Main Street";
        KEM.CITY = "Springfield";
        KEM.STATE = "IL";
        KEM.ZIPCODE = "62701-0000";
        KEM.VPHONE = "(217) 555-0100";
        // With 200 companies, numbers 4, 8, ... 200 give 50 "OTHER" and leave 150 with `renamed`.
        KEM.VENDORTYPE = i % 4 == 0 ? "OTHER" : renamed;
        KEM_COMMENTS = std::string("Remarks on ") + name + ", kept whole through every fault.";
        must(d.add(KEMBATIN), "add company");
    }
    must(tx.commit(), "commit");
    for (const char* c : {renamed.c_str(), "OTHER"}) {
        CAT.CATAGORY = c;
        must(d.add(CATAGORY), "add category");
    }
    CIT.CITY = "Springfield";
    must(d.add(CITYPOP), "add city");
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) must(d.close(*f), "close");
}

void copyDataFiles(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    // The target is emptied first: a journal left by an earlier faulted run could otherwise be
    // rolled back into the fresh copy.
    fs::remove_all(to);
    fs::create_directories(to);
    for (const char* n : {"KEMBATIN.db", "CATAGORY.db", "CITYPOP.db"})
        fs::copy_file(fs::path(from) / n, fs::path(to) / n);
}

std::string categoryCounts(const std::string& dir) {
    std::string rows = tableDump(dir + "/KEMBATIN.db");
    // Column 12 of a record row is VENDORTYPE (after recno and 11 fields).
    std::map<std::string, int> n;
    std::size_t pos = 0;
    while (pos < rows.size()) {
        std::size_t end = rows.find('\n', pos);
        if (end == std::string::npos) return "unreadable: " + rows.substr(pos);
        std::string line = rows.substr(pos, end - pos);
        pos = end + 1;
        std::size_t c = 0;
        // Each pass steps beyond one '|', so twelve passes end on the first character of the
        // category; a row with fewer separators ends at npos.
        for (int i = 0; i < 12 && c != std::string::npos; ++i) {
            c = line.find('|', c);
            if (c != std::string::npos) ++c;
        }
        if (c == std::string::npos) return "unreadable: " + line;
        // If no '|' follows, the huge length makes substr take the rest of the line.
        ++n[line.substr(c, line.find('|', c) - c)];
    }
    std::string out;
    for (const auto& [name, count] : n)
        out += (out.empty() ? "" : " ") + name + "=" + std::to_string(count);
    return out;
}

}  // namespace kemtest
