/*
 * Defines the field lists of the company tables as data and finds them by table name. Each layout
 * is a function-local static, built on the first call and then shared by reference for the rest of
 * the run. companyLayouts gathers pointers to these objects, and companyLayout searches that list,
 * so a layout left out of the list cannot be found by name.
 */
#include "host/tables/company_tables.h"

#include "host/runtime/names.h"

namespace tables {

// Each entry gives name, type letter, width and decimals. BANK and KONTO have the same widths here
// as in KONTAB, so a value that fits one table fits the other; change them together.
const TableLayout& firmaLayout() {
  static const TableLayout l{"FIRMA",
                             {
                                 {"NAZWA", 'C', 60, 0},
                                 {"NAZWA_PEL", 'C', 120, 0},
                                 {"ADRES", 'C', 60, 0},
                                 {"KOD", 'C', 6, 0},
                                 {"MIASTO", 'C', 40, 0},
                                 {"NIP", 'C', 13, 0},
                                 {"EMAIL", 'C', 60, 0},
                                 {"BANK", 'C', 50, 0},
                                 {"KONTO", 'C', 34, 0},
                                 // Bookkeeping: list codes 0-2 and check boxes.
                                 {"MAG_KS", 'N', 1, 0},
                                 {"MAG_ROZ", 'N', 1, 0},
                                 {"MAG_ROZA", 'L', 1, 0},
                                 {"MAG_KSA", 'L', 1, 0},
                                 {"MAG_KSDF", 'L', 1, 0},
                                 {"SCHEMATKS", 'L', 1, 0},
                                 {"MAG_KSAW", 'L', 1, 0},
                                 // Invoice numbering: pattern and 0 yearly / 1 monthly.
                                 {"FORMAT_FA", 'C', 45, 0},
                                 {"TYP_NUMER", 'N', 1, 0},
                                 // Sales at gross prices.
                                 {"SP_BRUTTO", 'L', 1, 0},
                                 // Warehouse mode: 1 full, 2 simplified, other not chosen.
                                 {"GOSP_MAG", 'N', 1, 0},
                                 {"BEZ_KT", 'L', 1, 0},
                             }};
  return l;
}

// By the usual DBF rule the width counts the decimal point too: CENA at 12 with 2 decimals reaches
// 999999999.99, and ILOSC at 12 with 3 reaches 99999999.999. STAWKAVAT has no decimals, so it
// takes whole rates only.
const TableLayout& towarLayout() {
  static const TableLayout l{"TOWAR",
                             {
                                 {"INDEKS", 'C', 20, 0},
                                 {"NAZWA", 'C', 60, 0},
                                 {"JM", 'C', 5, 0},
                                 {"CENA", 'N', 12, 2},
                                 {"STAWKAVAT", 'N', 2, 0},
                                 {"ILOSC", 'N', 12, 3},
                             }};
  return l;
}

// KONTO is a number here but text in FIRMA and KONTAB, so the type cannot be told from the field
// name alone.
const TableLayout& regksLayout() {
  static const TableLayout l{"REGKS",
                             {
                                 {"SYMBOL", 'C', 10, 0},
                                 {"WARUNEK", 'C', 60, 0},
                                 {"KONTO", 'N', 10, 0},
                                 {"ROZRACH", 'N', 10, 0},
                                 {"OPIS", 'C', 60, 0},
                             }};
  return l;
}

// SYMBOL is as wide as in REGKS. DATA takes 8 characters, the DBF date form YYYYMMDD.
const TableLayout& obrotyDLayout() {
  static const TableLayout l{"ObrotyD",
                             {
                                 {"ROK", 'N', 4, 0},
                                 {"SYMBOL", 'C', 10, 0},
                                 {"NUMER", 'C', 30, 0},
                                 {"DATA", 'D', 8, 0},
                                 {"KONTRAH", 'C', 60, 0},
                                 {"NETTO", 'N', 14, 2},
                                 {"BRUTTO", 'N', 14, 2},
                             }};
  return l;
}

// The 34 characters of KONTO hold the longest IBAN, and the 11 of SWIFT the long form of a BIC.
const TableLayout& kontabLayout() {
  static const TableLayout l{"KONTAB",
                             {
                                 {"BANK", 'C', 50, 0},
                                 {"KONTO", 'C', 34, 0},
                                 {"SWIFT", 'C', 11, 0},
                             }};
  return l;
}

// Storing addresses is sound because the layouts are statics that are never moved; building the
// list also builds any layout not used before.
const std::vector<const TableLayout*>& companyLayouts() {
  static const std::vector<const TableLayout*> all{&firmaLayout(), &towarLayout(), &regksLayout(),
                                                   &obrotyDLayout(), &kontabLayout()};
  return all;
}

// "obrotyd" finds ObrotyD; a name outside the list gives nullptr, which the caller must test
// before use.
const TableLayout* companyLayout(std::string_view name) {
  for (const auto* l : companyLayouts()) {
    if (rt::sameName(l->name, name)) return l;
  }
  return nullptr;
}

}  // namespace tables
