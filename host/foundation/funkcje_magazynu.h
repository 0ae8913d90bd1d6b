// Warehouse functions of the foundation library: the VAT rates the goods
// table refers to by code.
//
// A goods record keeps its rate as a small code in STAWKAVAT. The codes and
// their rates stand once, as data, in funkcje_magazynu.cpp:
//   1  23 %   basic rate
//   2   8 %   first reduced rate
//   3   5 %   second reduced rate
//   4   0 %   zero rate
//   5  "zw"   exempt from VAT (counts as 0 %)
//   6  "np"   not subject to VAT (counts as 0 %)
// Code 0 (or a blank field) means the item has no rate given; it counts as
// 0 % and the price correction of the sales page leaves such items alone.
//
// The class function FunkcjeMagazynu gives the class; the host calls
// `FunkcjeMagazynu():stawkaVATwartosc(code)` on an object of it. C++ callers
// use the static functions.
#pragma once

#include <span>
#include <string>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* FUNKCJEMAGAZYNU();

namespace foundation {

struct StawkaVat {
  int kod;             // as STAWKAVAT stores it
  const char* symbol;  // as invoices print it: "23", "8", "5", "0", "zw", "np"
  double procent;      // the rate as a percentage
};

class FunkcjeMagazynu : public rt::Object {
 public:
  RT_CLASS(FUNKCJEMAGAZYNU)

  // Every rate code, in code order.
  static std::span<const StawkaVat> stawki();
  // The rate of `code` as a percentage (23 for the basic rate); 0 for code 0
  // and below (no rate given). A positive code that is not in the table, or a
  // fraction, is a run-time error naming it.
  static double stawkaVATwartosc(double code);
  // The printed symbol of `code` ("zw"); "" for code 0 and below; errors as above.
  static std::string stawkaVATsymbol(double code);
};

}  // namespace foundation
