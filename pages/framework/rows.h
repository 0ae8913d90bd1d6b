// The running-line row builder of the regular pages: rows one under another
// from the page's running line, labels and unlabelled check boxes at x = 10,
// the field of a labelled row at the page's field column. A row starts 30
// units below the previous one; a section header takes a row of its own.
// The line is lowered between rows, so after the last row it still stands on
// that row; `nextRow` lowers it below the last one for a page whose running
// line goes on.
//
//   pages::Rows rows(*this, nY, 110);
//   rows.header("Księgowanie");
//   oSposob = rows.list("Księgowanie", {"Księguj ...", "Eksportuj ..."}, 460, 1324);
//   oWDacie = rows.checkBox("Księguj dokumenty w dacie wystawienia faktury", 1348);
//
// Irregular layouts stay hand-written with layout.h; a page may mix both by
// placing its own widgets at line() between rows.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "host/core/opcje_custom.h"
#include "host/core/widgets.h"

namespace pages {

class Rows {
 public:
  // `nY` is the page's running line; it is lowered in place.
  Rows(core::OpcjeCustom& page, double& nY, double fieldX);

  // The line the next row stands on (lowers past the previous row first).
  double line();
  // Lowers the line below the last row.
  void nextRow();

  // A section heading (OpcjeCustom::header) on its own row.
  void header(const std::string& title);
  // A label at x = 10 on its own row, or the label of the next field.
  std::shared_ptr<core::Napis> label(const std::string& text);
  // A check box without a label at x = 10; `help` is the argument of create.
  std::shared_ptr<core::PoleZaznaczenia> checkBox(const std::string& caption,
                                                  const rt::Value& help = {});
  // A labelled drop-down list at the field column, `width` wide, its closed
  // box on the row, with the items in order and the first one selected.
  std::shared_ptr<core::PoleZwijane> list(const std::string& label,
                                          std::initializer_list<const char*> items, double width,
                                          const rt::Value& help = {});
  // A labelled one-line text field at the field column.
  std::shared_ptr<core::PoleTekstowe> field(const std::string& label, double width,
                                            std::size_t maxLength = 0, const rt::Value& help = {});

 private:
  core::OpcjeCustom& m_page;
  double& m_nY;
  double m_fieldX;
  bool m_rowTaken = false;  // the line stands on a row that has something on it
};

}  // namespace pages
