// The settlement documents page of the options dialog: the signature of
// settlement documents (RPodpis of the settlement template store, saved as
// typed). It is also the base of the interest note and payment demand pages,
// which take from it the template picker `szablon` and the builders of what
// the two pages share.
//
// The template picker offers the templates of one section of the template
// file KatalogRdzenia + "Szablon/Szablon.ini" in a pop-up menu under a
// button: the keys 1, 2, 3 ... up to the first empty or absent one, each
// template the text between the value's first two double quotes, ";" a line
// break, and "$BANK$", "$KONTO$", "$SWIFT$" the company's bank account: the
// KONTAB row whose KONTO is the account number of the company object oFirma
// (looked up afresh for every template, the number a bound parameter of the
// query). A chosen template replaces the whole field. A missing file or
// section gives an empty menu; an account that is not found, or a company
// without an account number, leaves the macros as written.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"
#include "host/foundation/szablony.h"
#include "pages/framework/bindings.h"
#include "pages/framework/page.h"

extern "C" rt::ClassObject* OPCJEROZRACHUNKOW();

namespace pages {

class OpcjeRozrachunkow : public core::OpcjeCustom {
 public:
  RT_CLASS(OPCJEROZRACHUNKOW)
  static const PageInfo kInfo;
  static const std::vector<Pole>& pola();

  // The signature row; nY stays where it was.
  rt::ObjectPtr tworzPola(double& nY) override;
  void wczytaj() override;
  void zapisz() override;

  // Opens the template picker of section `cSekcja` under `oPrzycisk`; the
  // chosen template goes into `oPole`. Returns the page as soon as the menu
  // is shown.
  rt::ObjectPtr szablon(const std::string& cSekcja, const std::shared_ptr<core::Widget>& oPole,
                        const std::shared_ptr<core::Widget>& oPrzycisk);

  // The longest menu caption; a longer template is cut there and "..." added.
  static constexpr std::size_t kDlugoscOpisu = 80;
  // The caption of a template (after the bank macros) in the picker's menu.
  static std::string opisSzablonu(const std::string& text);

  std::shared_ptr<core::PoleTekstowe> oPodpis;

  // A macro button of the note and demand pages: caption and placeholder.
  struct Makro {
    const char* caption;
    const char* text;
  };
  // The nine macros of both pages, in button order.
  static const std::vector<Makro>& makra();
  // The four more of the payment demand, about its first or only invoice.
  static const std::vector<Makro>& makraFaktury();

 protected:
  // Saves the template store; each text that changed goes to the history of
  // changes under the page's `title` and the label of the field it is edited
  // in (`fields`: the store member and its field).
  static void zapiszSzablony(
      foundation::Szablony& store, std::string_view title,
      std::initializer_list<std::pair<const char*, const core::Widget*>> fields);

  // The title frame of the note and demand pages at {10, Y - 120}: title,
  // header and footer with the "Przykład" buttons opening the picker on
  // their sections. `help` is the help topic of the title; the header and
  // the footer take the next two.
  struct PolaTytulu {
    std::shared_ptr<core::PoleTekstowe> tytul;
    std::shared_ptr<core::PoleOpisu> naglowek;
    std::shared_ptr<core::PoleOpisu> stopka;
  };
  PolaTytulu ramkaTytulu(double Y, int help, const char* sekcjaNaglowka, const char* sekcjaStopki);
  // Macro buttons in rows of four at x = 10, 147, 286, 420, the i-th row at
  // rows[i]; each inserts its placeholder into the field `cel` gives when
  // the button is pressed.
  void przyciskiMakr(core::Widget& frame, const std::vector<Makro>& list,
                     const std::vector<double>& rows,
                     std::function<std::shared_ptr<core::PoleOpisu>()> cel);
};

}  // namespace pages
