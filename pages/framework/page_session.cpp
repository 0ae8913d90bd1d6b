/*
 * Takes page classes from an entry list through to saved settings. add asks a class for its count
 * and scope, creates the object, lays it out and loads it, sending each message by name, and keeps
 * the result in m_pages. The order of that vector is the order in which firstRefusing validates
 * and confirm saves. With no page open, confirm returns true and saves nothing.
 */
#include "pages/framework/page_session.h"

#include "host/core/widget.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "pages/framework/layout.h"

namespace pages {

const char* scopeWord(Scope scope) {
  switch (scope) {
    case Scope::Core:
      return "CORE";
    case Scope::Firma:
      return "FIRMA";
    case Scope::Ustaw:
      return "USTAW";
    case Scope::Unknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

double pageHeight(double count) {
  return count * layout::kRowStep + layout::kTallGap;
}

// For count 10 the page is 10 * 30 + 10 = 310 units high and its first row stands at 310 - 20 - 5
// = 285.
double startLine(double count) {
  return pageHeight(count) - layout::kRowHeight - 5;
}

void PageSession::open(const std::vector<PageEntry>& entries) {
  for (const PageEntry& e : entries) {
    rt::ClassObject* cls = e.classFunction();
    if (!cls) rt::raise(std::string("Brak klasy strony opcji: ") + e.className);
    add(*cls);
  }
}

bool PageSession::add(rt::ClassObject& cls) {
  const rt::Value count = cls.sendClass("count");
  if (!count.isNumber()) rt::raise("Klasa " + cls.name() + " nie podała liczby wierszy strony");
  if (count.asNumber() <= 0) return false;
  OpenPage p;
  p.className = cls.name();
  p.count = count.asNumber();
  const rt::Value scope = cls.sendClass("scope");
  p.scope = scope.isText() ? scope.asText() : scopeWord(Scope::Unknown);
  p.page = cls.newObject();
  // The page's bottom edge is y = 0 of its widgets; the dialog gives it the
  // height its count asks for.
  if (auto w = std::dynamic_pointer_cast<core::Widget>(p.page)) {
    w->setSize({w->currentSize().w, pageHeight(p.count)});
  }
  p.startLine = startLine(p.count);
  rt::Args line{p.startLine};
  p.page->send("tworzPola", line);
  p.endLine = line.at(0).isNumber() ? line[0].asNumber() : p.startLine;
  rt::Args none;
  p.page->send("wczytaj", none);
  // Reached only when layout and loading raised nothing, so a page that failed halfway is not
  // validated or saved.
  m_pages.push_back(std::move(p));
  return true;
}

rt::ObjectPtr PageSession::page(std::string_view className) const {
  for (const OpenPage& p : m_pages) {
    if (rt::sameName(p.className, className)) return p.page;
  }
  return nullptr;
}

int PageSession::firstRefusing() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    rt::Args none;
    const rt::Value ok = m_pages[i].page->send("poprawnie", none);
    if (!ok.isLogical()) {
      rt::raise("Strona " + m_pages[i].className + " nie odpowiedziała, czy jej dane są poprawne");
    }
    if (!ok.asLogical()) return static_cast<int>(i);
  }
  return -1;
}

bool PageSession::confirm() {
  // All answers are in before the first zapisz runs; an error raised by one page's zapisz leaves
  // the earlier pages already saved.
  if (firstRefusing() >= 0) return false;
  for (OpenPage& p : m_pages) {
    rt::Args none;
    p.page->send("zapisz", none);
  }
  return true;
}

}  // namespace pages
