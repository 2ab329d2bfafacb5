// Data for the form tests: the three files opened in the test's directory,
// records added through the driver, and counts read back by a full scan.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/scripted_terminal.h"
#include "tests/support/procedure_test.h"

namespace kemtest {

class FormTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        CheckOpen(FileDriver(), KEMBATIN);
        CheckOpen(FileDriver(), CATAGORY);
        CheckOpen(FileDriver(), CITYPOP);
    }

    static void addCategory(const std::string& name) {
        CAT.CATAGORY = name;
        ASSERT_TRUE(FileDriver().add(CATAGORY).ok()) << name;
    }
    static void addCity(const std::string& name) {
        CIT.CITY = name;
        ASSERT_TRUE(FileDriver().add(CITYPOP).ok()) << name;
    }
    static std::uint32_t addCompany(const std::string& name, const std::string& category,
                                    const std::string& city) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        KEM.VENDORTYPE = category;
        KEM.CITY = city;
        KEM.STATE = "OH";
        KEM.ZIPCODE = "44101-0000";
        KEM_COMMENTS = "comment of " + name;
        EXPECT_TRUE(FileDriver().add(KEMBATIN).ok()) << name;
        return FileDriver().pointer(KEMBATIN);
    }
    // Reads the own record as a lookup leaves it for its form.
    static void readCategory(const std::string& name) {
        CAT.CATAGORY = name;
        ASSERT_TRUE(FileDriver().get(CATAGORY, CAT_CATAGORYKEY).ok()) << name;
    }
    static void readCity(const std::string& name) {
        CIT.CITY = name;
        ASSERT_TRUE(FileDriver().get(CITYPOP, CIT_CITYKEY).ok()) << name;
    }

    // Companies whose category (or city) is exactly `value`, by a scan of
    // the whole file that leaves the KEMBATIN buffer as it was.
    static int companiesWith(rt::Fixed<20> CompanyRecord::*field, const std::string& value) {
        return count([&] { return KEM.*field == value; });
    }
    static int companiesInCity(const std::string& value) {
        return count([&] { return KEM.CITY == value; });
    }
    template <class F>
    static int count(F holds) {
        CompanyRecord keep = KEM;
        rt::Fixed<300> memo = KEM_COMMENTS;
        rt::Driver& d = FileDriver();
        int n = 0;
        EXPECT_TRUE(d.set(KEMBATIN, KEM_COMPANY).ok());
        while (d.next(KEMBATIN).ok())
            if (holds()) ++n;
        KEM = keep;
        KEM_COMMENTS = memo;
        return n;
    }
    static std::uint32_t records(const rt::FileDecl& f) { return FileDriver().records(f); }

    // Another station writes the files: the sqlite3 tool, a process of its
    // own, runs `sql` on `file` with the others attached by name (KEMBATIN,
    // CATAGORY, CITYPOP) and returns what it prints.
    static std::string otherStation(const std::string& file, const std::string& sql) {
        std::string script;
        for (const char* f : {"KEMBATIN", "CATAGORY", "CITYPOP"})
            if (file != std::string(f) + ".db")
                script += "ATTACH '" + std::string(f) + ".db' AS " + f + ";\n";
        writeFile("other.sql", script + sql + "\n");
        FILE* p = popen(("sqlite3 -batch " + file + " < other.sql 2>&1").c_str(), "r");
        std::string out;
        char buf[512];
        std::size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p) pclose(p);
        std::remove("other.sql");
        return out;
    }

    // After a failed write: Ok is disabled and Cancel selected.
    static bool okDisabledCancelSelected(const rt::ScriptedTerminal& t) {
        int r, c, rc, cc;
        return t.find("Ok", r, c) && t.attr(r, c + 1) == 0x18 && t.find("Cancel", rc, cc) &&
               t.attr(rc, cc + 1) == 0x47;
    }

    // Replaces the text of the selected entry field.
    void retype(const std::string& text, int width = 25) {
        for (int i = 0; i < width; ++i) term().key(rt::kDeleteKey);
        term().type(text);
    }
};

}  // namespace kemtest
