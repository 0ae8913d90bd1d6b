// List box of the core library: a box that shows its items one per row, with
// a current item that the user moves with the mouse or the arrow keys, and
// in which a double click or Enter chooses an item. Host classes build on it
// (the macro lists of the host's services).
//
//   auto list = core::PoleListy::make(page, {10, 20}, {560, 180});
//   list->addItem("Numer faktury", "%numerFaktury%");
//   list->onItemSelected([&] { ... list->currentItem() ... });
//
// Value (ustawDana / pobierzDana): the current item's number, 1-based, 0 for
// none. User actions: moving the current item (userSetCurrent) runs no
// callback; choosing an item (userChoose: double click or Enter) takes the
// focus first (the field being edited loses it and its bOpusc runs), makes
// the item current, lets the class do its own work (chosen) and then runs
// itemSelected with the item number.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/widget.h"

extern "C" rt::ClassObject* POLELISTY();

namespace core {

class PoleListy : public Widget {
 public:
  RT_CLASS(POLELISTY)
  static std::shared_ptr<PoleListy> make(Widget* parent, Point pos, Size size);

  struct Item {
    std::string text;  // what the row shows
    rt::Value value;   // what the item stands for; nothing when not given
  };
  void addItem(const std::string& text, const rt::Value& value = {});
  // Removes every item; no item is current afterwards.
  void clear();
  const std::vector<Item>& items() const { return m_items; }

  int currentItem() const { return m_current; }
  // Program side: makes item n current; 0 for none; a number out of range
  // changes nothing.
  void setCurrentItem(int n);

  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override { return m_current; }
  // A list box is not a field of the page: nothing to store or restore.
  rt::Value snapshot() const override { return {}; }
  void restoreSnapshot(const rt::Value&) override {}

  // User side: moves the current item (click, arrow keys). False when
  // refused or n is out of range.
  bool userSetCurrent(int n);
  // User side: chooses item n (double click, Enter). False when refused or
  // n is out of range.
  bool userChoose(int n);

 protected:
  // The class's own work on a choice, before itemSelected runs.
  virtual void chosen(int n) { (void)n; }
  bool inRange(int n) const { return n >= 1 && n <= static_cast<int>(m_items.size()); }

 private:
  std::vector<Item> m_items;
  int m_current = 0;
};

}  // namespace core
