/*
 * Keeps the rows and the 1-based number of the current one, and registers the class with the
 * runtime on top of Widget. Moves to a row, by program or user, end in setCurrentItem, which
 * notifies only when the number really changes; the user paths first check userMayAct and take the
 * focus.
 */
#include "host/core/pole_listy.h"

#include "host/runtime/args.h"

namespace core {

std::shared_ptr<PoleListy> PoleListy::make(Widget* parent, Point pos, Size size) {
  return makeWidget<PoleListy>(parent, pos, size);
}

void PoleListy::addItem(const std::string& text, const rt::Value& value) {
  m_items.push_back({text, value});
  notify(Change::Items);
}

// Both fields are reset before the first notification, so no observer sees a current number
// pointing into an empty list.
void PoleListy::clear() {
  m_items.clear();
  m_current = 0;
  notify(Change::Items);
  notify(Change::Value);
}

void PoleListy::setCurrentItem(int n) {
  // With three items, 0 to 3 pass and -1 or 4 is ignored.
  if ((n != 0 && !inRange(n)) || n == m_current) return;
  m_current = n;
  notify(Change::Value);
}

void PoleListy::ustawDana(const rt::Value& v) {
  if (v.isNumber()) setCurrentItem(rt::toInt(v.asNumber()));
}

bool PoleListy::userSetCurrent(int n) {
  if (!userMayAct() || !inRange(n)) return false;
  userFocus();
  setCurrentItem(n);
  return true;
}

bool PoleListy::userChoose(int n) {
  if (!userMayAct() || !inRange(n)) return false;
  // The callbacks run below may destroy this widget; keep holds it until the return.
  std::shared_ptr<Widget> keep = sharedWidget();
  userFocus();
  setCurrentItem(n);
  chosen(n);
  fire(Slot::ItemSelected, {n});
  return true;
}

}  // namespace core

extern "C" rt::ClassObject* POLELISTY() {
  using core::PoleListy;
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<PoleListy>("PoleListy", base)
        .method("addItem",
                [](PoleListy& w, rt::Args& a) {
                  w.addItem(rt::textOf(rt::arg(a, 0)), rt::arg(a, 1));
                  return rt::Value(static_cast<double>(w.items().size()));
                })
        .method("clear",
                [](PoleListy& w, rt::Args&) {
                  w.clear();
                  return rt::Value();
                })
        .finish();
  });
}
