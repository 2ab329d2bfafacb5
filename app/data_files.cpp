/*
 * Holds the program's record buffers and describes them to the file driver, so that one set of
 * declarations serves both the folder's files and a PostgreSQL server. Each declaration ties a
 * global buffer to its field offsets, keys and memo, and callers hand it to whatever FileDriver()
 * returns. Two pieces of state steer this: the server driver, null while the default driver is in
 * use, and the sharing flag, from which the open mode is worked out. Both have to be set before
 * the first open, and PrepareServerDataSet works on the driver that UseServerDataSet has put in
 * place.
 */
#include "app/data_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "runtime/files/postgres/postgres_driver.h"

#include <cstddef>

CompanyRecord KEM;
rt::Fixed<300> KEM_COMMENTS;
std::vector<rt::DetailLine> KEM_DETAILS;
CategoryRecord CAT;
CityRecord CIT;

rt::Fixed<45> MessageLine1;
rt::Fixed<45> MessageLine2;
rt::Fixed<45> MessageLine3;
rt::Fixed<64> PrintDestination;

namespace {

using rt::FieldDecl;
using rt::KeyDecl;
using rt::MemoDecl;

// Offset and length both come from the struct, so a resized member needs no change here. The
// offset is in bytes and the length in characters of four bytes: CONTACT follows 30 characters, so
// its offset is 120 and its length 20.
#define KEM_FIELD(name, picture) \
    FieldDecl {                                                                              \
        "KEM:" #name, offsetof(CompanyRecord, name), decltype(CompanyRecord::name)::size(), picture \
    }

const FieldDecl kCompanyFields[] = {
    KEM_FIELD(COMPANYNAME, ""),
    KEM_FIELD(CONTACT, ""),
    KEM_FIELD(ADDRESS, ""),
    KEM_FIELD(ADDRESS2, ""),
    KEM_FIELD(CITY, ""),
    KEM_FIELD(STATE, ""),
    KEM_FIELD(ZIPCODE, kZipPicture),
    KEM_FIELD(VPHONE, "p(###) ###-####pb"),
    KEM_FIELD(FPHONE, "p(###) ###-####p"),
    KEM_FIELD(MPHONE, "P(###) ###-####P"),
    KEM_FIELD(PAGER, "p(###) ###-####p"),
    KEM_FIELD(VENDORTYPE, ""),
    KEM_FIELD(EXTENSION, ""),
};
#undef KEM_FIELD

constexpr std::uint16_t kDupKey = rt::kKeyDuplicates | rt::kKeyFlag2;
constexpr std::uint16_t kUniqueKey = rt::kKeyFlag2;

// Keys name their fields by position in the field table, counted from 1: 12 is VENDORTYPE and 7 is
// ZIPCODE. A field inserted or moved in kCompanyFields shifts these numbers.
const int kOnCompanyName[] = {1};
const int kOnVendorType[] = {12};
const int kOnContact[] = {2};
const int kOnCity[] = {5};
const int kOnZipcode[] = {7};
const int kOnState[] = {6};
const int kOnFirstField[] = {1};

const KeyDecl kCompanyKeys[] = {
    {"KEM:COMPANY", kOnCompanyName, kDupKey},
    {"KEM:VENDORS", kOnVendorType, kDupKey},
    {"KEM:CONTACTS", kOnContact, kDupKey},
    {"KEM:CITYKEY", kOnCity, kDupKey},
    {"KEM:ZIPKEY", kOnZipcode, kDupKey},
    {"KEM:STATEKEY", kOnState, kDupKey},
};

// The memo text lives outside CompanyRecord, so it is declared by its own pointer; 300 must stay
// the size of KEM_COMMENTS.
const MemoDecl kCompanyMemos[] = {
    {"KEM:COMMENTS", 300, KEM_COMMENTS.data},
};

const rt::DetailsDecl kCompanyDetails = {"KEM:DETAILS", &KEM_DETAILS};

const FieldDecl kCategoryFields[] = {
    {"CAT:CATAGORY", offsetof(CategoryRecord, CATAGORY), 25, ""},
};
const KeyDecl kCategoryKeys[] = {
    {"CAT:CATAGORYKEY", kOnFirstField, kUniqueKey},
};

const FieldDecl kCityFields[] = {
    {"CIT:CITY", offsetof(CityRecord, CITY), 25, ""},
};
const KeyDecl kCityKeys[] = {
    {"CIT:CITYKEY", kOnFirstField, kDupKey},
};

// Every field and the comments are searched.
const rt::SearchDecl kCompanySearch{};

// Attribute bits: 2 on every file, 3 on KEMBATIN and CITYPOP.
constexpr std::uint8_t kAttrAll = 0x04;
constexpr std::uint8_t kAttrBit3 = 0x08;

}  // namespace

const rt::FileDecl KEMBATIN = {
    "KEMBATIN", "KEM", sizeof(CompanyRecord), kCompanyFields, kCompanyKeys, kCompanyMemos,
    reinterpret_cast<char*>(&KEM), kAttrAll | kAttrBit3, &kCompanyDetails,
    &kCompanySearch,
};
const rt::FileDecl CATAGORY = {
    "CATAGORY", "CAT", sizeof(CategoryRecord), kCategoryFields, kCategoryKeys, {},
    reinterpret_cast<char*>(&CAT), kAttrAll,
};
const rt::FileDecl CITYPOP = {
    "CITYPOP", "CIT", sizeof(CityRecord), kCityFields, kCityKeys, {},
    reinterpret_cast<char*>(&CIT), kAttrAll | kAttrBit3,
};

// These are bound by index, so they must follow the order of the key tables.
const rt::KeyDecl& KEM_COMPANY = kCompanyKeys[0];
const rt::KeyDecl& KEM_VENDORS = kCompanyKeys[1];
const rt::KeyDecl& KEM_CONTACTS = kCompanyKeys[2];
const rt::KeyDecl& KEM_CITYKEY = kCompanyKeys[3];
const rt::KeyDecl& KEM_ZIPKEY = kCompanyKeys[4];
const rt::KeyDecl& KEM_STATEKEY = kCompanyKeys[5];
const rt::KeyDecl& CAT_CATAGORYKEY = kCategoryKeys[0];
const rt::KeyDecl& CIT_CITYKEY = kCityKeys[0];

void InitGlobals() {
    MessageLine1.clear();
    MessageLine2.clear();
    MessageLine3.clear();
    PrintDestination.clear();
    rt::clear(CATAGORY);
    rt::clear(CITYPOP);
    rt::clear(KEMBATIN);
}

namespace {
std::unique_ptr<rt::Driver> serverDriver;
}

// The reference must not be kept across UseServerDataSet, which destroys the server driver it may
// point to.
rt::Driver& FileDriver() { return serverDriver ? *serverDriver : rt::defaultDriver(); }

std::string DataSetFileAt(const std::string& path) {
    namespace fs = std::filesystem;
    const rt::FileDecl* files[] = {&KEMBATIN, &CATAGORY, &CITYPOP};
    struct stat dest, destFolder, st, folder;
    const bool exists = stat(path.c_str(), &dest) == 0;
    const fs::path p(path);
    // A bare name such as "list.txt" has an empty parent, which stat would refuse, so "." stands
    // in for it.
    const bool folderKnown =
        stat(p.parent_path().empty() ? "." : p.parent_path().c_str(), &destFolder) == 0;
    for (const auto& f : FileDriver().dataSetPaths(files)) {
        const fs::path q(f);
        // An existing data file is compared by device and inode, which also finds it through a
        // link. One not made yet has no inode, so its name and its folder's identity decide.
        if (stat(f.c_str(), &st) == 0) {
            if (exists && st.st_dev == dest.st_dev && st.st_ino == dest.st_ino) return q.filename();
        } else if (folderKnown && q.filename() == p.filename() &&
                   stat(q.parent_path().c_str(), &folder) == 0 &&
                   folder.st_dev == destFolder.st_dev && folder.st_ino == destFolder.st_ino) {
            return q.filename();
        }
    }
    return {};
}

void UseServerDataSet(const std::string& conninfo) {
    if (conninfo.empty()) {
        serverDriver.reset();
        return;
    }
    serverDriver = rt::makePostgresDriver(conninfo, rt::serverSchema());
}

std::string PrepareServerDataSet() {
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        rt::Status s = d.open(*f, DataFileMode());
        if (s.code == rt::kNoFile) {
            rt::Status c = d.create(*f);
            // Another station may make the table between the open and the create, so kFileExists
            // counts as success and the second open decides.
            if (!c.ok() && c.code != rt::kFileExists)
                return "cannot make the table " + d.name(*f) + ": " + c.text;
            s = d.open(*f, DataFileMode());
        }
        // Keys to form again are the card file's to rebuild, with its messages.
        if (!s.ok() && s.code != rt::kAlreadyOpen && s.code != rt::kInvalidKeyFile)
            return "cannot open the table " + d.name(*f) + ": " + s.text;
    }
    return {};
}

namespace {
bool dataFilesShared = false;
}

void ShareDataFiles(bool shared) { dataFilesShared = shared; }
// A server data set counts as shared even when the flag was never set.
bool DataFilesShared() { return dataFilesShared || serverDriver != nullptr; }
int DataFileMode() {
    return dataFilesShared ? rt::kOpenReadWriteDenyNone : rt::kOpenReadWriteDenyWrite;
}
