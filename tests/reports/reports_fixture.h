// The fixture of the report tests: a procedure test with an environment of
// its own (CLATMP, the port variables), a fixed clock, companies added to
// KEMBATIN, and the screen places of the destination dialog and the viewer.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/print/sink.h"
#include "runtime/screen/keys.h"
#include "runtime/system/system.h"
#include "runtime/text/clock.h"
#include "tests/support/procedure_test.h"

namespace kemtest {

// The message window's three lines (its 45 cells from row 10, column 17 of
// the screen), blanks around each removed, joined by " / ".
inline std::string messageLines(const rt::ScriptedTerminal& t) {
    std::string out;
    for (int row = 10; row <= 12; ++row) {
        std::string l = t.text(row, 17, 45);
        std::size_t b = l.find_first_not_of(' ');
        l = b == std::string::npos ? "" : l.substr(b, l.find_last_not_of(' ') - b + 1);
        out += (row > 10 ? " / " : "") + l;
    }
    return out;
}

struct Company {
    std::string name, contact, category, city, state, zip, phone, comments;
};

class ReportsTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        rt::setEnvSource([this](const std::string& name) -> std::optional<std::string> {
            auto it = env_.find(name);
            if (it != env_.end()) return it->second;
            if (name == "PATH") return std::getenv("PATH") ? std::getenv("PATH") : "";
            return std::nullopt;
        });
        // Noon on March 4, 2024 in local time.
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 4;
        t.tm_hour = 12;
        t.tm_min = 5;
        t.tm_isdst = -1;
        auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
        rt::setClockSource([when] { return when; });
        rt::setPrintTimeout(std::chrono::seconds(2));
    }
    void TearDown() override {
        rt::setEnvSource(nullptr);
        rt::setClockSource(nullptr);
        rt::setPrintTimeout(std::chrono::seconds(30));
        ProcedureTest::TearDown();
    }

  public:
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    void addCompanies(const std::vector<Company>& companies) {
        CheckOpen(FileDriver(), KEMBATIN);
        for (const Company& c : companies) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = c.name;
            KEM.CONTACT = c.contact;
            KEM.VENDORTYPE = c.category;
            KEM.CITY = c.city;
            KEM.STATE = c.state;
            KEM.ZIPCODE = c.zip;
            KEM.VPHONE = c.phone;
            KEM_COMMENTS = c.comments;
            ASSERT_EQ(FileDriver().add(KEMBATIN).code, 0) << rt::errorText();
        }
    }
    // n companies "Company 001" ... with categories cycling backwards, so
    // that category order differs from name order.
    void addNumbered(int n) {
        std::vector<Company> v;
        for (int i = 1; i <= n; ++i) {
            char name[32], cat[32];
            std::snprintf(name, sizeof name, "Company %03d", i);
            std::snprintf(cat, sizeof cat, "Cat %02d", (n - i) % 7);
            // A five-digit zip code as the form keeps it.
            v.push_back({name, "Contact", cat, "Springfield", "IL", "62701-    ", "2175550100", ""});
        }
        addCompanies(v);
    }

    // Polls of the keyboard that find no key: printing and loading look at
    // the keyboard after every record and line.
    rt::ScriptedTerminal& idles(int n) {
        for (int i = 0; i < n; ++i) term().idle();
        return term();
    }

    // The destination dialog, centred: window row r, column c on the screen
    // (0-based).
    static constexpr int dlgRow(int r) { return r + 5; }
    static constexpr int dlgCol(int c) { return c + 15; }
    struct Radio {
        const char* name;
        int row, col;
    };
    static constexpr Radio kRadios[] = {
        {"LPT1", 3, 6},  {"LPT2", 3, 16}, {"LPT3", 3, 26}, {"LPT4", 3, 36}, {"COM1", 4, 6},
        {"COM2", 4, 16}, {"COM3", 4, 26}, {"COM4", 4, 36}, {"FILE", 5, 6},  {"SCREEN", 5, 16},
    };
    rt::ScriptedTerminal& clickRadio(const std::string& name) {
        for (const Radio& r : kRadios)
            if (name == r.name) return term().click(dlgRow(r.row), dlgCol(r.col));
        throw std::invalid_argument(name);
    }
    // Chooses a destination and presses Ok: a port, SCREEN, or a file name.
    rt::ScriptedTerminal& destination(const std::string& d) {
        for (const Radio& r : kRadios)
            if (d == r.name) return clickRadio(d).key(rt::altKey('O'));
        return clickRadio("FILE").type(d + "\r").key(rt::altKey('O'));
    }

    // The viewer's rows (0-based).
    static constexpr int kStatusRow = 22;
    static constexpr int kButtonRow = 23;

    std::map<std::string, std::string> env_;
};

// The pages of printed text, split at the form feeds (the last, empty piece
// after the final form feed dropped), each split into its lines.
std::vector<std::vector<std::string>> pagesOf(const std::string& text);

}  // namespace kemtest
