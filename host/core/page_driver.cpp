/*
 * Runs a set of options pages by message name, without knowing their classes, and holds a
 * DriverPage record for each page added. add builds a page from its class object and stores it
 * once it is laid out and loaded; most other calls address stored pages by index. The snapshot in
 * the record is the shared reference point: modified compares with it and revert sends it back.
 * Saving does not renew it, so a host calls takeSnapshots after confirm or save.
 */
#include "host/core/page_driver.h"

#include "host/core/widgets.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"

namespace core {

namespace {

rt::Value sendNone(rt::Object& o, std::string_view message) {
  rt::Args none;
  return o.send(message, none);
}

// A class message of the class or of one of its bases.
bool answersClassMessage(const rt::ClassObject& cls, std::string_view name) {
  for (const rt::ClassObject* c = &cls; c; c = c->base()) {
    if (c->findClassMessage(name)) return true;
  }
  return false;
}

// Snapshots are compared by what they hold: arrays of a page's store are
// made anew on every call.
bool sameContents(const rt::Value& a, const rt::Value& b) {
  // Arrays match when their lengths and elements match at every depth, so two separate arrays {1,
  // {2}} are equal.
  if (a.isArray() && b.isArray()) {
    const rt::Array& x = *a.asArray();
    const rt::Array& y = *b.asArray();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!sameContents(x[i], y[i])) return false;
    }
    return true;
  }
  return a == b;
}

// A page object that is no widget is left alone, and so is a widget already destroyed.
void destroyPage(const rt::ObjectPtr& page) {
  if (auto* w = dynamic_cast<Widget*>(page.get()); w && !w->isDestroyed()) w->destroy();
}

}  // namespace

// An empty or non-text tytul falls through to the headings, which are looked for among the page's
// direct children only.
std::string pageTitle(rt::ClassObject& cls, const rt::Object& page) {
  if (answersClassMessage(cls, "tytul")) {
    const rt::Value t = cls.sendClass("tytul");
    if (t.isText() && !t.asText().empty()) return t.asText();
  }
  if (const auto* w = dynamic_cast<const Widget*>(&page)) {
    for (const auto& child : w->children()) {
      const auto* label = dynamic_cast<const Napis*>(child.get());
      if (label && label->heading() && !label->caption().empty()) return label->caption();
    }
  }
  return cls.name();
}

Widget* DriverPage::widget() const {
  return dynamic_cast<Widget*>(page.get());
}

PageDriver::~PageDriver() {
  for (const DriverPage& p : m_pages) destroyPage(p.page);
}

bool PageDriver::add(rt::ClassObject& cls) {
  const rt::Value count = cls.sendClass("count");
  if (!count.isNumber()) rt::raise("Klasa " + cls.name() + " nie podała liczby wierszy strony.");
  if (count.asNumber() <= 0) return false;
  DriverPage p;
  p.className = cls.name();
  p.count = count.asNumber();
  const rt::Value scope = cls.sendClass("scope");
  p.scope = scope.isText() ? scope.asText() : "UNKNOWN";
  p.page = cls.newObject();
  // The page exists now but is not yet in m_pages, where the destructor would find it, so a
  // failure in these steps has to destroy it before the error goes on.
  try {
    // The page's bottom edge is y = 0 of its widgets.
    if (Widget* w = p.widget()) {
      const double width = w->currentSize().w > 0 ? w->currentSize().w : kPageWidth;
      w->setSize({width, pageHeight(p.count)});
    }
    // For 3 rows the height is 3 * 30 + 10 = 100 and the first line lies at 100 - 20 - 5 = 75.
    p.startLine = pageStartLine(p.count);
    rt::Args line{p.startLine};
    p.page->send("tworzPola", line);
    // tworzPola changes the argument in place; when no number is left there, the start line is
    // used.
    p.endLine = !line.empty() && line[0].isNumber() ? line[0].asNumber() : p.startLine;
    sendNone(*p.page, "wczytaj");
    if (p.page->respondsTo("store")) p.snapshot = sendNone(*p.page, "store");
  } catch (...) {
    destroyPage(p.page);
    throw;
  }
  p.title = pageTitle(cls, *p.page);
  m_pages.push_back(std::move(p));
  return true;
}

void PageDriver::open(const std::vector<ClassFunction>& classes) {
  for (ClassFunction f : classes) {
    rt::ClassObject* cls = f ? f() : nullptr;
    if (!cls) rt::raise("Brak klasy strony opcji.");
    add(*cls);
  }
}

rt::ObjectPtr PageDriver::page(std::string_view className) const {
  for (const DriverPage& p : m_pages) {
    if (rt::sameName(p.className, className)) return p.page;
  }
  return nullptr;
}

bool PageDriver::valid(std::size_t index) {
  DriverPage& p = m_pages.at(index);
  const rt::Value ok = sendNone(*p.page, "poprawnie");
  if (!ok.isLogical()) {
    rt::raise("Strona " + p.className + " nie odpowiedziała, czy jej dane są poprawne.");
  }
  return ok.asLogical();
}

// With three pages of which the second refuses, the result is 1 and the third is not asked.
int PageDriver::firstRefusing() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    if (!valid(i)) return static_cast<int>(i);
  }
  return -1;
}

void PageDriver::save(std::size_t index) {
  sendNone(*m_pages.at(index).page, "zapisz");
}

// Every page is asked before the first is saved, so a refusal by the last one leaves the earlier
// ones unsaved too.
bool PageDriver::confirm() {
  if (firstRefusing() >= 0) return false;
  for (std::size_t i = 0; i < m_pages.size(); ++i) save(i);
  return true;
}

void PageDriver::reload(std::size_t index) {
  DriverPage& p = m_pages.at(index);
  sendNone(*p.page, "wczytaj");
  if (p.page->respondsTo("store")) p.snapshot = sendNone(*p.page, "store");
}

void PageDriver::revert(std::size_t index) {
  DriverPage& p = m_pages.at(index);
  if (!p.page->respondsTo("restore")) return;
  rt::Args args{p.snapshot};
  p.page->send("restore", args);
}

// A page without store has nothing to compare and counts as unmodified.
bool PageDriver::modified(std::size_t index) const {
  const DriverPage& p = m_pages.at(index);
  if (!p.page->respondsTo("store")) return false;
  return !sameContents(sendNone(*p.page, "store"), p.snapshot);
}

void PageDriver::takeSnapshots() {
  for (DriverPage& p : m_pages) {
    if (p.page->respondsTo("store")) p.snapshot = sendNone(*p.page, "store");
  }
}

bool PageDriver::anyModified() const {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    if (modified(i)) return true;
  }
  return false;
}

}  // namespace core
