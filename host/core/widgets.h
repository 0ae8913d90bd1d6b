// The field, label, button, frame and picture widgets of the core library,
// on top of the widget model of widget.h. Pages create them with the typed
// `make` factories (the by-name `new`), parent first, then the position and
// the class arguments, and call `create` where the class needs it:
//
//   auto w = core::PoleTekstowe::make(this, {150, nY}, {200, 20}, 45);
//   w->create();
//   w->onChange([this] { zmianaNumercjiFaktur(); });
//
// Values (ustawDana / pobierzDana) per class:
//   Napis              the label text (also its caption)
//   PoleTekstowe,
//   PoleEmail,
//   PoleWyboruPliku    the text
//   PoleOpisu          the text (lines separated by CR LF), with an insertion point
//   PoleLiczby,
//   PoleZlotowki       a number
//   PoleZaznaczenia    a logical
//   PoleZwijane        the selected item: its number (1-based), or the item's
//                      stored value when items were added with a value
//   buttons, frames    nothing (their caption is not their value)
//
// Which slot each user action fires:
//   typing (userType: per keystroke; userSetText: once)  -> bZmiana
//   leaving a field (userLeave, or focus moving away)    -> bOpusc
//   ticking a check box (userTick)                       -> selected
//   picking a list item (userPick)                       -> itemSelected
//   pressing a button (userPress)                        -> activate
//   clicking a widget (userClick)                        -> lbClick
//   choosing a file in the file dialog (userChooseFile)  -> bZmiana
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/widget.h"

extern "C" rt::ClassObject* NAPIS();
extern "C" rt::ClassObject* POLETEKSTOWE();
extern "C" rt::ClassObject* POLEEMAIL();
extern "C" rt::ClassObject* POLELICZBY();
extern "C" rt::ClassObject* POLEZLOTOWKI();
extern "C" rt::ClassObject* POLEZAZNACZENIA();
extern "C" rt::ClassObject* POLEZWIJANE();
extern "C" rt::ClassObject* POLEOPISU();
extern "C" rt::ClassObject* POLEWYBORUPLIKU();
extern "C" rt::ClassObject* PROSTYPRZYCISK();
extern "C" rt::ClassObject* PRZYCISKZIKONA();
extern "C" rt::ClassObject* RAMKA();
extern "C" rt::ClassObject* RAMKAGRUPUJACA();
extern "C" rt::ClassObject* XBPSTATICSCALABLE();
extern "C" rt::ClassObject* RYSUNEK();

namespace core {

// Label. Its size is an estimate from the text (7 units per character, 20
// high); views size labels to their text. `header` labels (OpcjeCustom::header)
// carry heading() true and are shown in a heading style.
class Napis : public Widget {
 public:
  RT_CLASS(NAPIS)
  static std::shared_ptr<Napis> make(Widget* parent, Point pos, const std::string& text);

  // ustawDana sets the text (any value is shown by its display text).
  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override;
  rt::Value snapshot() const override { return {}; }
  void restoreSnapshot(const rt::Value&) override {}
  void setCaption(const std::string& text) override;

  bool heading() const { return m_heading; }
  void setHeading(bool on);
  void initArgs(rt::Args& args) override;

 private:
  bool m_heading = false;
};

// Common base of the fields the user types into: the text, an insertion
// point (in characters, 0 = before the first) and a maximum length (in
// characters; 0 = no limit). Not a by-name class of its own.
class EditField : public Widget {
 public:
  // The text as it stands in the field.
  const std::string& text() const { return m_text; }
  // Multi-line fields take Enter (and pasted line breaks) as CR LF.
  virtual bool multiLine() const { return false; }
  // The text a view shows: for unReadable fields one '•' per character.
  std::string shownText() const;
  std::size_t maxLength() const { return m_maxLength; }
  void setMaxLength(std::size_t n);
  std::size_t insertionPoint() const { return m_cursor; }
  // Program side: moves the insertion point (clamped to the text); no text
  // stays selected.
  void setInsertionPoint(std::size_t pos);
  // The selection: the characters between the anchor and the insertion
  // point. Without a selection the anchor is the insertion point. Every
  // change of the text or of the insertion point alone drops it.
  std::size_t selectionAnchor() const { return m_anchor; }
  bool hasSelection() const { return m_anchor != m_cursor; }
  // Program side: selects from `anchor` to `cursor` (both clamped to the
  // text); the insertion point goes to `cursor`.
  void setSelection(std::size_t anchor, std::size_t cursor);
  // Program side: puts `text` in place of the selection, or at the
  // insertion point when nothing is selected, keeping the rest of the field;
  // the insertion point moves past the inserted text. No callback runs, and
  // the maximum length does not cut a program value.
  void insertText(const std::string& text);

  // Program side: replaces the whole text (no callback). The insertion point
  // goes to the end of the text. The text is kept whole even when it is
  // longer than the maximum length: only typing is limited, so a program
  // value is never cut.
  virtual void setText(const std::string& text);

  // User side, typing at the insertion point, one keystroke per character:
  // each accepted character is inserted, the insertion point moves past it
  // and bZmiana runs. A character the field does not take (beyond the maximum
  // length, or one a number field refuses) is dropped like an ignored key.
  // False when the field refuses input (disabled, hidden, not editable) or
  // took no character. The field takes the focus first (userFocus).
  virtual bool userType(const std::string& text);
  // User side: the user replaces the whole content at once (select all and
  // type or paste; what a view sends after an edit): the text is set (cut to
  // the maximum length), the insertion point goes to its end and bZmiana
  // runs once, also when the new text equals the old one (the user did
  // type it). False when refused.
  virtual bool userSetText(const std::string& text);
  // User side: deletes `count` characters before the insertion point
  // (Backspace), bZmiana once. False when refused or nothing was deleted.
  bool userBackspace(std::size_t count = 1);
  // User side: the user moves the insertion point (click or arrow keys).
  bool userSetInsertionPoint(std::size_t pos);
  // User side: the user selects text (drag, Shift with arrows).
  bool userSelect(std::size_t anchor, std::size_t cursor);

  rt::Value snapshot() const override;
  void restoreSnapshot(const rt::Value& v) override;
  void initArgs(rt::Args& args) override;

 protected:
  // Whether the field may hold `candidate` (the text a keystroke or an edit
  // would make); the base takes everything within the maximum length, and
  // line breaks only in multi-line fields.
  virtual bool acceptsText(const std::string& candidate) const;
  // Called after the text changed (program or user); number fields parse it.
  virtual void textChanged() {}
  void setTextKeepCursor(const std::string& text, std::size_t cursor);

  std::string m_text;
  std::size_t m_maxLength = 0;
  std::size_t m_cursor = 0;
  std::size_t m_anchor = 0;
};

// One-line text field: make(parent, pos, size, max length).
class PoleTekstowe : public EditField {
 public:
  RT_CLASS(POLETEKSTOWE)
  static std::shared_ptr<PoleTekstowe> make(Widget* parent, Point pos, Size size,
                                            std::size_t maxLength = 0);
  // ustawDana takes a text (nothing gives ""; a number or logical its display
  // text); pobierzDana gives the text.
  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override;
};

// E-mail address field: a text field whose view offers address input.
class PoleEmail : public PoleTekstowe {
 public:
  RT_CLASS(POLEEMAIL)
  static std::shared_ptr<PoleEmail> make(Widget* parent, Point pos, Size size,
                                         std::size_t maxLength = 0);
};

// Multi-line text: make(parent, pos, size, three flags). The flags (each
// logical or nothing, nothing meaning false) are: horizontal scroll bar,
// vertical scroll bar, word wrap. Lines are separated by CR LF.
class PoleOpisu : public PoleTekstowe {
 public:
  RT_CLASS(POLEOPISU)
  static std::shared_ptr<PoleOpisu> make(Widget* parent, Point pos, Size size,
                                         const rt::Value& horizontalScroll = {},
                                         const rt::Value& verticalScroll = {},
                                         const rt::Value& wordWrap = {});
  // Program side: inserts `text` at the insertion point, in place of the
  // selection when there is one (insertText). No callback.
  void WstawDana(const std::string& text) { insertText(text); }
  // Program side: replaces the whole text, as ustawDana.
  void setData(const std::string& text) { setText(text); }

  bool multiLine() const override { return true; }
  bool horizontalScroll() const { return m_hScroll; }
  bool verticalScroll() const { return m_vScroll; }
  bool wordWrap() const { return m_wrap; }
  void initArgs(rt::Args& args) override;

 private:
  bool m_hScroll = false;
  bool m_vScroll = false;
  bool m_wrap = false;
};

// File-choice field: a text field with a button that opens the file dialog.
// The dialog is the view's; it starts from domyslnyPlik + "." +
// domyslneRozszerzenie and filters by Filtr, an array of {description,
// wildcard} pairs.
class PoleWyboruPliku : public PoleTekstowe {
 public:
  RT_CLASS(POLEWYBORUPLIKU)
  static std::shared_ptr<PoleWyboruPliku> make(Widget* parent, Point pos, Size size);

  std::string domyslnyPlik;
  std::string domyslneRozszerzenie;
  rt::ArrayPtr Filtr;

  // User side: a file chosen in the dialog replaces the text; bZmiana runs.
  // False when refused or when the dialog was cancelled (empty path).
  bool userChooseFile(const std::string& path);
};

// Number field: make(parent, pos, size), then Ustaw. The value is a number;
// the text shows it with the field's decimals, a comma before them.
class PoleLiczby : public EditField {
 public:
  RT_CLASS(POLELICZBY)
  static std::shared_ptr<PoleLiczby> make(Widget* parent, Point pos, Size size);

  // The number's format: `digits` whole-number digits at most, `decimals`
  // places after the comma, `negative` whether a minus sign is taken, and
  // `emptyValue`, the value of an emptied field (nothing means 0). Before
  // Ustaw a field takes 10 digits, 0 decimals, no sign. Re-shows the value.
  void Ustaw(int digits, int decimals, bool negative, const rt::Value& emptyValue = {});
  int digits() const { return m_digits; }
  int decimals() const { return m_decimals; }
  bool negativeAllowed() const { return m_negative; }

  // ustawDana takes a number (a text is parsed, nothing or bad text gives
  // the empty value). The number is kept as given, never rounded or cut: it
  // is shown with the field's decimals, or in full when it has more decimals
  // or whole digits than the format (only typing is held to the format), so
  // a page's own check sees what was set. pobierzDana gives the number.
  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override;
  double number() const { return m_number; }

 protected:
  // Digits, one comma or point (when there are decimals), a leading minus
  // (when allowed), within the digit counts.
  bool acceptsText(const std::string& candidate) const override;
  void textChanged() override;

 private:
  std::string format(double n) const;
  int m_digits = 10;
  int m_decimals = 0;
  bool m_negative = false;
  rt::Value m_emptyValue;
  double m_number = 0;
};

// Amount field: a number field with a unit text after it ("zł", "s").
class PoleZlotowki : public PoleLiczby {
 public:
  RT_CLASS(POLEZLOTOWKI)
  static std::shared_ptr<PoleZlotowki> make(Widget* parent, Point pos, Size size,
                                            const std::string& unit = "zł");
  const std::string& unit() const { return m_unit; }
  void initArgs(rt::Args& args) override;

 private:
  std::string m_unit;
};

// Check box: make(parent, pos, caption). The value is a logical.
class PoleZaznaczenia : public Widget {
 public:
  RT_CLASS(POLEZAZNACZENIA)
  static std::shared_ptr<PoleZaznaczenia> make(Widget* parent, Point pos,
                                               const std::string& caption);
  // ustawDana takes a logical (nothing gives false; a number, non-zero).
  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override;
  bool checked() const { return m_checked; }
  rt::Value snapshot() const override { return m_checked; }
  void restoreSnapshot(const rt::Value& v) override;
  void initArgs(rt::Args& args) override;

  // User side: toggles the box (takes the focus first), then `selected` runs
  // with the new state.
  bool userTick();

 private:
  bool m_checked = false;
};

// Drop-down list: make(parent, pos, size); size includes the room of the
// opened list. Items are added in order; item numbers are 1-based; 0 means
// no item selected.
class PoleZwijane : public Widget {
 public:
  RT_CLASS(POLEZWIJANE)
  static std::shared_ptr<PoleZwijane> make(Widget* parent, Point pos, Size size);

  // Height of the closed box: one row. A list stands at {x, nY - 180} with
  // height 200, so its closed box fills the row and the rest of its height is
  // the room of the opened list, drawn over whatever lies below.
  static constexpr double kClosedHeight = 20;
  // Where the closed box lies: the top kClosedHeight units of the list.
  Point closedPos() const;
  Size closedSize() const;

  struct Item {
    std::string text;
    rt::Value value;  // nothing when added without a value
    bool hasValue = false;
  };
  void addItem(const std::string& text);
  void addItem(const std::string& text, const rt::Value& value);
  // Removes every item; no item is selected afterwards.
  void clear();
  const std::vector<Item>& items() const { return m_items; }
  std::size_t itemCount() const { return m_items.size(); }
  // True when some item carries a stored value (then the list's value is
  // the selected item's stored value).
  bool hasItemValues() const;

  // The selected item number, 0 for none.
  int selectedItem() const { return m_selected; }
  // Program side: selects item n; a number outside 1..count changes nothing.
  void selectItem(int n);

  // ustawDana: on a list with stored values, selects the first item whose
  // value equals v; otherwise v is an item number. No match or a number out
  // of range changes nothing. pobierzDana: the selected item's stored value
  // (a list with stored values) or its number; nothing when none is selected.
  void ustawDana(const rt::Value& v) override;
  rt::Value pobierzDana() const override;
  // Selects the first item whose text is exactly `text`; none: no change.
  void ustawZawartosc(const std::string& text);
  // The selected item's text, "" when none is selected.
  std::string pobierzZawartosc() const;

  rt::Value snapshot() const override { return m_selected; }
  void restoreSnapshot(const rt::Value& v) override;

  // User side: picks item n (takes the focus first), then itemSelected runs
  // with n, also when n was selected already. False when refused or n is
  // out of range.
  bool userPick(int n);
  // User side: picks the first item with this text.
  bool userPickText(const std::string& text);

 private:
  std::vector<Item> m_items;
  int m_selected = 0;
};

// Plain button: make(parent, pos, size, caption). Help goes through helpLink.
class ProstyPrzycisk : public Widget {
 public:
  RT_CLASS(PROSTYPRZYCISK)
  static std::shared_ptr<ProstyPrzycisk> make(Widget* parent, Point pos, Size size,
                                              const std::string& caption);
  rt::Value snapshot() const override { return {}; }
  void restoreSnapshot(const rt::Value&) override {}
  void initArgs(rt::Args& args) override;

  // User side: the button takes the focus (the field being edited loses it
  // and its bOpusc runs first), then activate runs.
  bool userPress();
};

// Button with an icon: make(parent, pos, size, caption, icon number).
class PrzyciskZIkona : public ProstyPrzycisk {
 public:
  RT_CLASS(PRZYCISKZIKONA)
  static std::shared_ptr<PrzyciskZIkona> make(Widget* parent, Point pos, Size size,
                                              const std::string& caption, int icon);
  int icon() const { return m_icon; }
  void initArgs(rt::Args& args) override;

 private:
  int m_icon = 0;
};

// Frame: a container drawn with a border; its children are placed relative
// to it. make(parent, pos, size).
class Ramka : public Widget {
 public:
  RT_CLASS(RAMKA)
  static std::shared_ptr<Ramka> make(Widget* parent, Point pos, Size size);
  // A container's field content: an array of its children's snapshots in
  // child order.
  rt::Value snapshot() const override;
  void restoreSnapshot(const rt::Value& v) override;
};

// Grouping frame: a frame with an optional caption on its border.
class RamkaGrupujaca : public Ramka {
 public:
  RT_CLASS(RAMKAGRUPUJACA)
  static std::shared_ptr<RamkaGrupujaca> make(Widget* parent, Point pos, Size size,
                                              const std::string& caption = "");
  void initArgs(rt::Args& args) override;
};

// A plain container without border: make(parent, owner, pos, size). The
// owner (an object or nothing) is kept weakly for the view; it neither owns
// the panel nor is kept alive by it.
class XbpStaticScalable : public Ramka {
 public:
  RT_CLASS(XBPSTATICSCALABLE)
  static std::shared_ptr<XbpStaticScalable> make(Widget* parent, const rt::Value& owner, Point pos,
                                                 Size size);
  // The owner, or nothing when none was given or it is gone.
  rt::Value owner() const;
  void initArgs(rt::Args& args) override;

 private:
  void setOwner(const rt::Value& owner);
  std::weak_ptr<rt::Object> m_owner;
};

// Picture: make(parent, pos, picture number, size, scale). `size` {w, h}
// or nothing for the picture's natural size (taken as {400, 50}); `scale`
// true stretches the picture to the size. A left click (userClick) runs
// lbClick.
class Rysunek : public Widget {
 public:
  RT_CLASS(RYSUNEK)
  static std::shared_ptr<Rysunek> make(Widget* parent, Point pos, int picture,
                                       const rt::Value& size = {}, bool scale = false);
  int picture() const { return m_picture; }
  bool scaled() const { return m_scale; }
  rt::Value snapshot() const override { return {}; }
  void restoreSnapshot(const rt::Value&) override {}
  void initArgs(rt::Args& args) override;

 private:
  int m_picture = 0;
  bool m_scale = false;
};

}  // namespace core

namespace core {

// Where a widget stands on its row: its left edge and its lower and upper
// edges in its parent's y-up units (a drop-down list: its closed box).
struct RowBox {
  double left, bottom, top;
};
RowBox rowBox(const Widget& w);

// The label a user reads for a field: a check box's own caption, else the
// label (Napis, not a section heading) on the field's row to its left, the
// nearest one; "" when there is none. A drop-down list's row is its closed
// box.
std::string rowLabel(const Widget& field);
// The label on the field's row to its left, the nearest one, or null.
const Napis* labelOnRow(const Widget& field);

}  // namespace core
