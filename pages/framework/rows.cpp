/*
 * Places rows of widgets down a page by moving the caller's own running line, held by reference.
 * m_rowTaken says whether the current line is occupied: the line is lowered only past an occupied
 * row, so the first row stands where the page started and no extra step follows a header.
 */
#include "pages/framework/rows.h"

#include "pages/framework/layout.h"

namespace pages {

Rows::Rows(core::OpcjeCustom& page, double& nY, double fieldX)
    : m_page(page), m_nY(nY), m_fieldX(fieldX) {}

// From nY = 285 the first call returns 285 and the second 255; a call of nextRow between them does
// not change that.
double Rows::line() {
  if (m_rowTaken) layout::nextRow(m_nY);
  m_rowTaken = true;
  return m_nY;
}

void Rows::nextRow() {
  if (m_rowTaken) layout::nextRow(m_nY);
  m_rowTaken = false;
}

void Rows::header(const std::string& title) {
  const double y = line();
  // The header lowers the line itself: the next row follows right below it.
  m_nY = m_page.header(y, title);
  m_rowTaken = false;
}

std::shared_ptr<core::Napis> Rows::label(const std::string& text) {
  return core::Napis::make(&m_page, {layout::kLabelX, line()}, text);
}

std::shared_ptr<core::PoleZaznaczenia> Rows::checkBox(const std::string& caption,
                                                      const rt::Value& help) {
  auto box = core::PoleZaznaczenia::make(&m_page, {layout::kLabelX, line()}, caption);
  box->create(help);
  return box;
}

std::shared_ptr<core::PoleZwijane> Rows::list(const std::string& text,
                                              std::initializer_list<const char*> items,
                                              double width, const rt::Value& help) {
  // label takes the row through line(). The field then reads m_nY directly, because a second call
  // of line() would put it one row lower.
  label(text);
  auto list = core::PoleZwijane::make(&m_page, {m_fieldX, layout::dropDownY(m_nY)},
                                      {width, layout::kDropDownHeight});
  for (const char* item : items) list->addItem(item);
  list->create(help);
  list->ustawDana(1);
  return list;
}

std::shared_ptr<core::PoleTekstowe> Rows::field(const std::string& text, double width,
                                                std::size_t maxLength, const rt::Value& help) {
  label(text);
  auto field =
      core::PoleTekstowe::make(&m_page, {m_fieldX, m_nY}, {width, layout::kRowHeight}, maxLength);
  field->create(help);
  return field;
}

}  // namespace pages
