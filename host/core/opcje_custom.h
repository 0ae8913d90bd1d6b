// OpcjeCustom: the base class of every options page, a container widget.
//
// A page is created by the dialog (by-name `new`, or make in C++), has no
// parent, and builds its widgets with itself as parent in tworzPola. The
// dialog drives any page by name through the protocol messages, in this
// order: tworzPola(nY) (args[0] is the running line and comes back lowered;
// the page object is returned), wczytaj(), poprawnie() (logical), zapisz().
// The class messages count and scope tell how much room a page needs and
// where its options live; the base answers 0 and "UNKNOWN", pages override.
//
// The class function OPCJECUSTOM defines the by-name class "OpcjeCustom" on
// top of "Widget": the messages init, tworzPola, wczytaj, poprawnie, zapisz,
// header, store, restore, childList, invalidateRect (and those of every
// widget) and the class messages initClass, count, scope. A page class
// defines itself on top of it (see tests/core/opcje_custom_test.cpp):
//
//   rt::ClassBuilder<OpcjeKsiegowania>("OpcjeKsiegowania", OPCJECUSTOM())
//       .method("tworzPola", &OpcjeKsiegowania::tworzPola) ...
//       .classMethod("count", [](rt::ClassObject&, rt::Args&) { return rt::Value(10); })
//
// Its virtual overrides are reached by the base's by-name messages too.
#pragma once

#include <memory>
#include <string>

#include "host/core/widget.h"
#include "host/core/widgets.h"

extern "C" rt::ClassObject* OPCJECUSTOM();

namespace core {

class OpcjeCustom : public Widget {
 public:
  RT_CLASS(OPCJECUSTOM)

  // How far header lowers the running line: one row step.
  static constexpr double kHeaderStep = 30;
  // Width of a section heading (the usable width of a page).
  static constexpr double kHeaderWidth = 560;

  // Sets the page's defaults: no children, size {580, 0} (the dialog sets
  // the height). Runs on `new`.
  void init() override;
  // The class side's initClass: nothing to do in the base; pages run it
  // from their own initClass.
  static void initClass(rt::ClassObject& cls) {}

  // ---- protocol ----
  // Builds the page's widgets from the running line nY down, lowering nY.
  // The base builds nothing. Returns the page object.
  virtual rt::ObjectPtr tworzPola(double& nY);
  // Fills the widgets from storage; the base does nothing.
  virtual void wczytaj() {}
  // True when the values may be saved; the base accepts.
  virtual bool poprawnie() { return true; }
  // Writes the widgets' values to storage; the base does nothing.
  virtual void zapisz() {}

  // ---- layout ----
  // Draws a section heading at the running line: a heading label (Napis with
  // heading() true) at {10, nY}, kHeaderWidth wide and 20 high, and returns
  // the line below it, nY - kHeaderStep.
  double header(double nY, const std::string& title);

  // ---- snapshot ----
  // The field contents of every child, as an array in child order (each
  // entry the child's snapshot: a text, number, logical, item number, or an
  // array for a frame with fields inside; nothing for labels and buttons).
  // The argument is accepted for pages that pass one and is not used.
  virtual rt::Value store(const rt::Value& x = {});
  // Puts a snapshot made by store back, child by child, without running any
  // callback. Entries beyond the children, children beyond the entries and
  // entries of the wrong type are left alone; anything but an array changes
  // nothing. The second argument is accepted and not used.
  virtual void restore(const rt::Value& snapshot, const rt::Value& y = {});

  rt::Value snapshot() const override;
  void restoreSnapshot(const rt::Value& v) override;
};

}  // namespace core
