/*
 * Declares one people file in four shapes over static record buffers, so that tests can open the
 * same name under differing layouts. A caller fills a buffer, then hands the matching declaration
 * to a driver, which reaches the fields through the buffer address and offsets held there. Three
 * of the shapes share PER, and all four share PER_NOTES, so a record read through one overwrites
 * what another left.
 */
#include "tests/files/test_files.h"

#include <cstddef>

namespace kemtest {

PersonRecord PER;
rt::Fixed<40> PER_NOTES;

namespace {

struct WiderRecord {
    rt::Fixed<12> NAME;
    rt::Fixed<6> CODE;
    rt::Fixed<4> EXTRA;
};
WiderRecord WIDE;

const rt::FieldDecl kFields[] = {
    {"PER:NAME", offsetof(PersonRecord, NAME), 12, ""},
    {"PER:CODE", offsetof(PersonRecord, CODE), 6, ""},
};
const rt::FieldDecl kWideFields[] = {
    {"PER:NAME", offsetof(WiderRecord, NAME), 12, ""},
    {"PER:CODE", offsetof(WiderRecord, CODE), 6, ""},
    {"PER:EXTRA", offsetof(WiderRecord, EXTRA), 4, ""},
};
// Key parts are field numbers counted from 1: 1 is PER:NAME, the entry at index 0 of kFields, and
// 2 is PER:CODE. Both field tables must keep these two first, in this order, since they share the
// keys.
const int kOnName[] = {1};
const int kOnCode[] = {2};
const rt::KeyDecl kKeys[] = {
    {"PER:BYNAME", kOnName, rt::kKeyDuplicates | rt::kKeyFlag2},
    {"PER:BYCODE", kOnCode, rt::kKeyFlag2},
};
const rt::MemoDecl kMemos[] = {{"PER:NOTES", 40, PER_NOTES.data}};
const rt::DetailsDecl kDetails = {"PER:DETAILS", &PER_DETAILS};

}  // namespace

const rt::FileDecl PEOPLE = {"PEOPLE", "PER",  sizeof(PersonRecord),          kFields,
                             kKeys,    kMemos, reinterpret_cast<char*>(&PER), 0x04};
std::vector<rt::DetailLine> PER_DETAILS;
const rt::FileDecl PEOPLE_WITH_DETAILS = {
    "PEOPLE", "PER", sizeof(PersonRecord), kFields, kKeys, kMemos, reinterpret_cast<char*>(&PER),
    0x04,     &kDetails};
const rt::KeyDecl& PER_BYNAME = kKeys[0];
const rt::KeyDecl& PER_BYCODE = kKeys[1];

const rt::FileDecl PEOPLE_MORE_FIELDS = {"PEOPLE",
                                         "PER",
                                         sizeof(WiderRecord),
                                         kWideFields,
                                         kKeys,
                                         kMemos,
                                         reinterpret_cast<char*>(&WIDE),
                                         0x04};
// The span of length 1 keeps PER:BYNAME and drops PER:BYCODE, so the order of kKeys decides which
// key is missing here.
const rt::FileDecl PEOPLE_FEWER_KEYS = {"PEOPLE",
                                        "PER",
                                        sizeof(PersonRecord),
                                        kFields,
                                        std::span(kKeys, 1),
                                        kMemos,
                                        reinterpret_cast<char*>(&PER),
                                        0x04};

std::uint32_t addPerson(rt::Driver& d, const std::string& name, const std::string& code,
                        const std::string& notes) {
    // The buffer is shared, so it is cleared before each fill; notes are assigned even when empty,
    // lest the previous person's go in.
    rt::clear(PEOPLE);
    PER.NAME = name;
    PER.CODE = code;
    PER_NOTES = notes;
    if (!d.add(PEOPLE).ok()) return 0;
    return d.pointer(PEOPLE);
}

}  // namespace kemtest
