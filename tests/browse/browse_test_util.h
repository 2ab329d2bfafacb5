// Shared pieces of the list tests: companies, categories and cities put into
// the data files directly, and where the lists stand on the 25-row screen.
#pragma once

#include <string>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"

namespace kemtest {

inline void AddCompany(const std::string& name, const std::string& contact = "",
                       const std::string& category = "", const std::string& phone = "") {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    KEM_COMMENTS.clear();
    KEM.COMPANYNAME = name;
    KEM.CONTACT = contact;
    KEM.VENDORTYPE = category;
    KEM.VPHONE = phone;
    if (!FileDriver().add(KEMBATIN).ok()) throw std::runtime_error("cannot add " + name);
    rt::clear(KEMBATIN);
}

inline void AddCategory(const std::string& name) {
    CheckOpen(FileDriver(), CATAGORY);
    CAT.CATAGORY = name;
    if (!FileDriver().add(CATAGORY).ok()) throw std::runtime_error("cannot add " + name);
    rt::clear(CATAGORY);
}

inline void AddCity(const std::string& name) {
    CheckOpen(FileDriver(), CITYPOP);
    CIT.CITY = name;
    if (!FileDriver().add(CITYPOP).ok()) throw std::runtime_error("cannot add " + name);
    rt::clear(CITYPOP);
}

}  // namespace kemtest
