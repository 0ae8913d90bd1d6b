// Drives options pages through their protocol, the way the options dialog
// does, without knowing any page: for each page class it asks `count` and
// `scope`, creates the page, calls `tworzPola` with the running line (which
// the page lowers in place) and `wczytaj`; on confirmation it asks every page
// `poprawnie` and, only when all agree, calls `zapisz` on each in order.
//
// The reference host builds its dialog on it, the command-line tool and the
// end-to-end tests drive pages with it headless. A page answering `count` 0
// takes no room and is left out entirely. Run-time errors of a page are not
// caught here; they reach the host's error handling.
#pragma once

#include <string>
#include <vector>

#include "host/runtime/object.h"
#include "pages/framework/page_registry.h"

namespace pages {

// The four words a page class answers to `scope`.
enum class Scope { Core, Firma, Ustaw, Unknown };
const char* scopeWord(Scope scope);

// The room a page is given for `count` rows: its height in layout units and
// the running line its first row starts at (5 units below the top edge). A
// page that is a widget gets that height before tworzPola; a page that
// lowers its line below 0 (endLine < 0) took more room than its count.
double pageHeight(double count);
double startLine(double count);

struct OpenPage {
  std::string className;
  double count = 0;
  std::string scope;  // as the class answered it
  rt::ObjectPtr page;
  double startLine = 0;  // the running line given to tworzPola
  double endLine = 0;    // the running line tworzPola left
};

class PageSession {
 public:
  // Creates, lays out and loads a page of every class with a non-zero count,
  // in the order given.
  void open(const std::vector<PageEntry>& entries);
  // Adds one page class; returns false when it answered count 0.
  bool add(rt::ClassObject& cls);

  const std::vector<OpenPage>& pages() const { return m_pages; }
  // The page of the named class (without regard to letter case), or nullptr.
  rt::ObjectPtr page(std::string_view className) const;

  // Asks the pages `poprawnie` in order and stops at the first that refuses.
  // Returns the index of that page, or -1 when every page agreed.
  int firstRefusing();
  // Validates, and when every page agreed saves every page in order.
  // Returns false (and saves nothing) when a page refused.
  bool confirm();

 private:
  std::vector<OpenPage> m_pages;
};

}  // namespace pages
