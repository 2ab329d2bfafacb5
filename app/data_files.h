// The three data files and the program's global data.
//
// Stored layouts (every field a blank-padded string of characters, stored as
// UTF-8; offsets and lengths in characters):
//   KEMBATIN  218 characters: COMPANYNAME 0/30, CONTACT 30/20, ADDRESS 50/25,
//             ADDRESS2 75/25, CITY 100/25, STATE 125/2, ZIPCODE 127/10,
//             VPHONE 137/14, FPHONE 151/14, MPHONE 165/14, PAGER 179/14,
//             VENDORTYPE 193/20, EXTENSION 213/5; memo COMMENTS, 300.
//             Keys COMPANY, VENDORS, CONTACTS, CITYKEY, ZIPKEY, STATEKEY,
//             each on one field, duplicates allowed. Details DETAILS: any
//             number of (label, value) lines a company, beside the record.
//   CATAGORY  25 characters: CATAGORY 0/25; key CATAGORYKEY, unique.
//   CITYPOP   25 characters: CITY 0/25; key CITYKEY, duplicates allowed.
#pragma once

#include <string>

#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/file_decl.h"
#include "runtime/text/fixed.h"

// The zip code's picture: five digits, the hyphen and four more, which may
// be left blank.
inline constexpr const char* kZipPicture = "P#####-####P";

struct CompanyRecord {
    rt::Fixed<30> COMPANYNAME;
    rt::Fixed<20> CONTACT;
    rt::Fixed<25> ADDRESS;
    rt::Fixed<25> ADDRESS2;
    rt::Fixed<25> CITY;
    rt::Fixed<2> STATE;
    rt::Fixed<10> ZIPCODE;
    rt::Fixed<14> VPHONE;
    rt::Fixed<14> FPHONE;
    rt::Fixed<14> MPHONE;
    rt::Fixed<14> PAGER;
    rt::Fixed<20> VENDORTYPE;
    rt::Fixed<5> EXTENSION;
};
static_assert(sizeof(CompanyRecord) == 218 * sizeof(char32_t));

struct CategoryRecord {
    rt::Fixed<25> CATAGORY;
};
static_assert(sizeof(CategoryRecord) == 25 * sizeof(char32_t));

struct CityRecord {
    rt::Fixed<25> CITY;
};
static_assert(sizeof(CityRecord) == 25 * sizeof(char32_t));

// The record buffers: KEM.COMPANYNAME, CAT.CATAGORY, CIT.CITY ...
extern CompanyRecord KEM;
extern rt::Fixed<300> KEM_COMMENTS;  // the memo buffer of KEMBATIN
// The company's details, once read (readDetails) or as set for a new one.
extern std::vector<rt::DetailLine> KEM_DETAILS;
extern CategoryRecord CAT;
extern CityRecord CIT;

// The declarations handed to the driver.
extern const rt::FileDecl KEMBATIN;
extern const rt::FileDecl CATAGORY;
extern const rt::FileDecl CITYPOP;

// Keys, by the names the procedures use.
extern const rt::KeyDecl& KEM_COMPANY;
extern const rt::KeyDecl& KEM_VENDORS;
extern const rt::KeyDecl& KEM_CONTACTS;
extern const rt::KeyDecl& KEM_CITYKEY;
extern const rt::KeyDecl& KEM_ZIPKEY;
extern const rt::KeyDecl& KEM_STATEKEY;
extern const rt::KeyDecl& CAT_CATAGORYKEY;
extern const rt::KeyDecl& CIT_CITYKEY;

// The message group and the print destination.
extern rt::Fixed<45> MessageLine1;
extern rt::Fixed<45> MessageLine2;
extern rt::Fixed<45> MessageLine3;
extern rt::Fixed<64> PrintDestination;

// Gives every global its starting value: the message group and the print
// destination blank, then the record buffers of CATAGORY, CITYPOP and
// KEMBATIN cleared.
void InitGlobals();

// The driver every procedure issues its file operations through.
rt::Driver& FileDriver();
// The file of the data set that `path` names (by its identity, so through
// any link or second name; by its folder and name when it does not exist
// yet: a journal, the lock file), or empty when it names none. An export
// or a report never writes there.
std::string DataSetFileAt(const std::string& path);
// The data set on a PostgreSQL server instead of the folder's files, for
// stations on several machines: FileDriver() is then that server's.
// "" goes back to the folder's files.
void UseServerDataSet(const std::string& conninfo);
// Opens the server's tables, making those that are missing: "" when that
// works, else why not (no right to make them, say).
std::string PrepareServerDataSet();

// The open mode of the data files: read-write denying writes to others, or,
// with stations sharing the files (-s), denying nothing, so that several
// stations on one machine write at once.
void ShareDataFiles(bool shared);
bool DataFilesShared();
int DataFileMode();
