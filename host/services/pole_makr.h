// The host's macro lists: list boxes that show the placeholders the host
// fills in when it mails an invoice (PoleMakrFaktury) or prints a bill
// (PoleMakrRachunku), each with a Polish description, and put the chosen one
// into their target field `oPole` (double click or Enter): at the field's
// insertion point, or in place of its selection. The field keeps the focus
// afterwards, so the user can type on.
//
// Placeholders are written "%name%", like those of the settlement documents,
// and each list is one table of data (makra). The options pages reach the
// classes by name (rt::findClass("PoleMakrFaktury")), and build them with
// `new` (parent, {x, y}, {w, h}); installPlatform defines both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/pole_listy.h"

extern "C" rt::ClassObject* POLEMAKRFAKTURY();
extern "C" rt::ClassObject* POLEMAKRRACHUNKU();

namespace services {

struct Makro {
  const char* tekst;  // what goes into the field: "%numerFaktury%"
  const char* opis;   // what it stands for, as the list shows it
};

class PoleMakr : public core::PoleListy {
 public:
  // The field a chosen macro goes into: an edit field, or nothing (then a
  // choice inserts nothing).
  std::shared_ptr<core::Widget> oPole;

  // Fills the list from makra().
  void init() override;
  virtual const std::vector<Makro>& makra() const = 0;
  // The text a row shows for a macro.
  static std::string wiersz(const Makro& m);

 protected:
  void chosen(int n) override;
};

class PoleMakrFaktury : public PoleMakr {
 public:
  RT_CLASS(POLEMAKRFAKTURY)
  // The placeholders of an invoice e-mail.
  static const std::vector<Makro>& lista();
  const std::vector<Makro>& makra() const override { return lista(); }
};

class PoleMakrRachunku : public PoleMakr {
 public:
  RT_CLASS(POLEMAKRRACHUNKU)
  // The placeholders of a bill footer.
  static const std::vector<Makro>& lista();
  const std::vector<Makro>& makra() const override { return lista(); }
};

}  // namespace services
