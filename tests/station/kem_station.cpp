// A second station for the tests: a real process that works on a data folder
// shared with others (the files opened denying nothing), through the driver
// and the forms' transactions, as a station's forms do.
//
// DIR may name a data set on a server (postgresql://...).
//
//   kem_station DIR add NAME [CATEGORY [CITY]]   add a company
//   kem_station DIR contact NAME CONTACT         change a company's contact
//   kem_station DIR detail NAME LABEL VALUE      add a line to its details
//   kem_station DIR delete NAME                  delete a company
//   kem_station DIR add-category NAME            add a category
//   kem_station DIR rename-category OLD NEW      rename it in every company
//   kem_station DIR delete-category NAME         delete it unless held
//   kem_station DIR stress STATION SEED OPS LOG  random work, one line per
//                                                operation in LOG
//
// Exit code 0: done; 3: refused (the reason on standard output); 1: error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "forms/linked_name.h"
#include "runtime/files/driver.h"
#include "runtime/files/file_error.h"
#include "runtime/files/postgres/postgres_driver.h"

namespace {

constexpr int kDone = 0, kRefused = 3, kError = 1;

const forms::LinkedName kCategoryLink{
    CATAGORY, CAT.CATAGORY, offsetof(CompanyRecord, VENDORTYPE),
    decltype(CompanyRecord::VENDORTYPE)::size(), KEM_VENDORS,
};

std::string lastReason;

int refused(const rt::Status& s) {
    lastReason = std::to_string(s.code) + " " + s.text;
    return s.code == rt::kIoError || s.code == rt::kAccessDenied ? kError : kRefused;
}

bool open() {
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        rt::Status s = d.open(*f, DataFileMode());
        if (s.code == rt::kNoFile) {
            (void)d.create(*f);
            s = d.open(*f, DataFileMode());
        }
        if (!s.ok() && s.code != rt::kAlreadyOpen) {
            std::fprintf(stderr, "kem_station: %s: %d %s\n", d.name(*f).c_str(), s.code,
                         s.text.c_str());
            return false;
        }
    }
    return true;
}

// Reads the company of that name (the first one) into the buffer.
rt::Status findCompany(const std::string& name) {
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = name;
    return FileDriver().get(KEMBATIN, KEM_COMPANY);
}

int addCompany(const std::string& name, const std::string& category, const std::string& city) {
    rt::clear(KEMBATIN);
    KEM_COMMENTS.clear();
    KEM.COMPANYNAME = name;
    KEM.VENDORTYPE = category;
    KEM.CITY = city;
    // The form's look into the lists: a category found there must stay.
    CAT.CATAGORY = KEM.VENDORTYPE;
    if (!FileDriver().get(CATAGORY, CAT_CATAGORYKEY)) rt::clear(CATAGORY);
    CIT.CITY = KEM.CITY;
    if (!FileDriver().get(CITYPOP, CIT_CITYKEY)) rt::clear(CITYPOP);
    rt::Status s = forms::WriteCompany(true, !KEM.VENDORTYPE.blank() && !CAT.CATAGORY.blank(),
                                       !KEM.CITY.blank() && !CIT.CITY.blank());
    return s ? kDone : refused(s);
}

int changeContact(const std::string& name, const std::string& contact) {
    if (rt::Status s = findCompany(name); !s) return refused(s);
    KEM.CONTACT = contact;
    rt::Status s = forms::WriteCompany(false, false, false);
    return s ? kDone : refused(s);
}

int addDetail(const std::string& name, const std::string& label, const std::string& value) {
    if (rt::Status s = findCompany(name); !s) return refused(s);
    if (rt::Status s = FileDriver().readDetails(KEMBATIN); !s) return refused(s);
    KEM_DETAILS.push_back({label, value});
    rt::Status s = forms::WriteCompany(false, false, false);
    return s ? kDone : refused(s);
}

int deleteCompany(const std::string& name) {
    if (rt::Status s = findCompany(name); !s) return refused(s);
    rt::Status s = FileDriver().remove(KEMBATIN);
    return s ? kDone : refused(s);
}

int addCategory(const std::string& name) {
    rt::clear(CATAGORY);
    CAT.CATAGORY = name;
    rt::Status s = FileDriver().add(CATAGORY);
    return s ? kDone : refused(s);
}

// The category form's change: the category as read, then the cascade and the
// category record in one transaction.
int renameCategory(const std::string& from, const std::string& to) {
    rt::Driver& d = FileDriver();
    rt::clear(CATAGORY);
    CAT.CATAGORY = from;
    if (rt::Status s = d.get(CATAGORY, CAT_CATAGORYKEY); !s) return refused(s);
    rt::Fixed<25> oldValue = CAT.CATAGORY;
    rt::Transaction tx(d);
    const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
    if (rt::Status s = tx.begin(files, forms::kLockWaitSeconds); !s) return refused(s);
    CAT.CATAGORY = to;
    if (rt::Status s = forms::RenameInCompanies(kCategoryLink, oldValue.str(), to); !s)
        return refused(s);
    CAT.CATAGORY = to;
    if (rt::Status s = d.put(CATAGORY); !s) return refused(s);
    if (rt::Status s = tx.commit(); !s) return refused(s);
    return kDone;
}

int deleteCategory(const std::string& name) {
    rt::Driver& d = FileDriver();
    rt::clear(CATAGORY);
    CAT.CATAGORY = name;
    if (rt::Status s = d.get(CATAGORY, CAT_CATAGORYKEY); !s) return refused(s);
    rt::Transaction tx(d);
    const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
    if (rt::Status s = tx.begin(files, forms::kLockWaitSeconds); !s) return refused(s);
    bool held = false;
    if (rt::Status s = forms::CompanyHolds(kCategoryLink, CAT.CATAGORY.str(), held); !s)
        return refused(s);
    if (held) {
        lastReason = "held by a company";
        return kRefused;
    }
    if (rt::Status s = d.remove(CATAGORY); !s) return refused(s);
    if (rt::Status s = tx.commit(); !s) return refused(s);
    return kDone;
}

// The categories in their list, read afresh.
std::vector<std::string> categories() {
    std::vector<std::string> out;
    rt::Driver& d = FileDriver();
    if (!d.set(CATAGORY, CAT_CATAGORYKEY)) return out;
    while (d.next(CATAGORY)) out.push_back(CAT.CATAGORY.trimmed());
    return out;
}

// Random work of one station on its own companies ("S<n> C<i>") and on the
// shared categories. Each line of the log: the outcome (ok, refused), the
// operation and its operands, tab-separated.
int stress(int station, unsigned seed, int ops, const std::string& logPath) {
    std::ofstream log(logPath);
    std::mt19937 rng(seed);
    const std::string me = "S" + std::to_string(station);
    std::vector<std::string> mine;
    int next = 0, versions = 0;
    for (int i = 0; i < ops; ++i) {
        const int pick = static_cast<int>(rng() % 100);
        std::string line;
        int rc;
        if (pick < 35 || mine.empty()) {
            std::string name = me + " C" + std::to_string(next++);
            auto cats = categories();
            std::string cat = cats.empty() ? std::string() : cats[rng() % cats.size()];
            rc = addCompany(name, cat, "");
            line = "add\t" + name + "\t" + cat;
            if (rc == kDone) mine.push_back(name);
        } else if (pick < 70) {
            std::string name = mine[rng() % mine.size()];
            std::string contact = me + " v" + std::to_string(versions++);
            rc = changeContact(name, contact);
            line = "contact\t" + name + "\t" + contact;
        } else if (pick < 85) {
            std::size_t k = rng() % mine.size();
            std::string name = mine[k];
            rc = deleteCompany(name);
            line = "delete\t" + name;
            if (rc == kDone) mine.erase(mine.begin() + static_cast<long>(k));
        } else if (pick < 97) {
            auto cats = categories();
            if (cats.empty()) continue;
            std::string from = cats[rng() % cats.size()];
            std::string to = me + " K" + std::to_string(versions++);
            rc = renameCategory(from, to);
            line = "rename\t" + from + "\t" + to;
        } else {
            auto cats = categories();
            if (cats.empty()) continue;
            std::string name = cats[rng() % cats.size()];
            rc = deleteCategory(name);
            line = "delete-category\t" + name;
        }
        if (rc == kError) {
            std::fprintf(stderr, "kem_station %s: %s: %s\n", me.c_str(), line.c_str(),
                         lastReason.c_str());
            return kError;
        }
        log << (rc == kDone ? "ok" : "refused") << '\t' << line
            << (rc == kDone ? "" : "\t" + lastReason) << '\n';
        log.flush();
    }
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() < 2 || (!rt::namesServer(a[0]) && chdir(a[0].c_str()) != 0)) {
        std::fprintf(stderr, "usage: kem_station DIR|postgresql://... COMMAND ...\n");
        return 2;
    }
    if (rt::namesServer(a[0])) UseServerDataSet(a[0]);
    InitGlobals();
    ShareDataFiles(true);
    // A station that starts while others commit may find a file locked for a
    // moment, and tries again as its user would.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        opened = open();
        if (!opened) (void)FileDriver().close(KEMBATIN), (void)FileDriver().close(CATAGORY),
            (void)FileDriver().close(CITYPOP);
    }
    if (!opened) return kError;
    const std::string& cmd = a[1];
    auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : std::string(); };
    int rc;
    if (cmd == "add")
        rc = addCompany(arg(2), arg(3), arg(4));
    else if (cmd == "contact")
        rc = changeContact(arg(2), arg(3));
    else if (cmd == "detail")
        rc = addDetail(arg(2), arg(3), arg(4));
    else if (cmd == "delete")
        rc = deleteCompany(arg(2));
    else if (cmd == "add-category")
        rc = addCategory(arg(2));
    else if (cmd == "rename-category")
        rc = renameCategory(arg(2), arg(3));
    else if (cmd == "delete-category")
        rc = deleteCategory(arg(2));
    else if (cmd == "stress" && a.size() == 6)
        rc = stress(std::atoi(a[2].c_str()), static_cast<unsigned>(std::atoi(a[3].c_str())),
                    std::atoi(a[4].c_str()), a[5]);
    else {
        std::fprintf(stderr, "kem_station: unknown command %s\n", cmd.c_str());
        return 2;
    }
    if (rc == kRefused) std::printf("%s\n", lastReason.c_str());
    return rc;
}
