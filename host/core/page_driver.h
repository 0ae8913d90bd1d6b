// The host's side of the options page protocol: what an options dialog does
// with page classes it knows nothing about. For each class it asks `count`
// and `scope`, leaves out a class answering 0, makes the page, gives it the
// room its count asks for, calls `tworzPola` with the running line (which the
// page lowers in place), `wczytaj`, and takes a snapshot with `store`. On
// confirmation it asks every page `poprawnie` and, only when all agree,
// calls `zapisz` on each in order. "Cofnij zmiany" puts a page's snapshot
// back with `restore`; a page is modified while its `store` differs from
// the snapshot.
//
// The Qt dialog, the tests and any other host build on it and only add
// views. Run-time errors of a page are not caught here: they reach the
// host's error handling. A page whose `tworzPola` or `wczytaj` raised is
// destroyed and not added.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/object.h"

namespace core {

class Widget;

// The room of a page: one row step per row of its count and a gap below;
// the running line of its first row lies 5 units under its top edge.
inline constexpr double kPageRowStep = 30;
inline constexpr double kPageBottomGap = 10;
inline constexpr double kPageRowHeight = 20;
inline constexpr double kPageWidth = 580;
constexpr double pageHeight(double count) {
  return count * kPageRowStep + kPageBottomGap;
}
constexpr double pageStartLine(double count) {
  return pageHeight(count) - kPageRowHeight - 5;
}

// The title of a page as the dialog lists it: the class message `tytul`
// when the class (or a base) answers it with a text, else the page's first
// section heading, else the class name.
std::string pageTitle(rt::ClassObject& cls, const rt::Object& page);

struct DriverPage {
  std::string className;
  std::string title;
  std::string scope;  // as the class answered it; "UNKNOWN" for a non-text answer
  double count = 0;
  rt::ObjectPtr page;
  double startLine = 0;  // the running line given to tworzPola
  double endLine = 0;    // the running line tworzPola left
  rt::Value snapshot;    // store right after wczytaj
  // The page as a widget (null for a page object that is not one).
  Widget* widget() const;
};

class PageDriver {
 public:
  using ClassFunction = rt::ClassObject* (*)();

  PageDriver() = default;
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;
  // Destroys the pages' widgets.
  ~PageDriver();

  // Adds one page class: count, scope, new, tworzPola, wczytaj, store.
  // False when the class answered count 0 (nothing is made then). A count
  // that is not a number is a run-time error.
  bool add(rt::ClassObject& cls);
  // Adds every class in order; a class function returning no class is a
  // run-time error.
  void open(const std::vector<ClassFunction>& classes);

  const std::vector<DriverPage>& pages() const { return m_pages; }
  std::size_t size() const { return m_pages.size(); }
  // The page of the named class (without regard to letter case), or null.
  rt::ObjectPtr page(std::string_view className) const;

  // `poprawnie` of one page; a non-logical answer is a run-time error.
  bool valid(std::size_t index);
  // Asks the pages `poprawnie` in order and stops at the first that refuses.
  // Returns the index of that page, or -1 when every page agreed.
  int firstRefusing();
  // `zapisz` of one page.
  void save(std::size_t index);
  // Validates, and when every page agreed saves every page in order. False
  // (and nothing saved) when a page refused.
  bool confirm();

  // Loads the page again from storage (`wczytaj`) and takes its snapshot
  // anew, after something else changed what the page shows.
  void reload(std::size_t index);

  // Puts the snapshot taken after loading back into the page.
  void revert(std::size_t index);
  // True while the page's fields differ from the snapshot taken after
  // loading.
  bool modified(std::size_t index) const;
  bool anyModified() const;
  // After a save: takes every page's snapshot anew, so the saved values are
  // what revert puts back and what modified compares with.
  void takeSnapshots();

 private:
  std::vector<DriverPage> m_pages;
};

}  // namespace core
