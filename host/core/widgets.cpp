/*
 * Builds the concrete widgets on top of the Widget model: labels, edit fields, a check box, a
 * drop-down list, buttons, frames and pictures. Text edits pass through setTextKeepCursor, which
 * clamps the cursor, calls textChanged so that a number field can reparse, and notifies last; only
 * PoleLiczby::ustawDana writes a number's text directly. The user entry points check userMayAct,
 * take the focus, change the model and then run the callback, so a callback sees the finished
 * state. A widget is built either by its typed make or by initArgs reading the same arguments from
 * an array, so a change to one usually needs the same change in the other. The class functions at
 * the end publish the types by name, and rowBox, rowLabel and labelOnRow work out from geometry
 * which label belongs to a field.
 */
#include "host/core/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/runtime/args.h"

namespace core {

namespace {

using rt::arg;
using rt::textOf;

// Reads a loosely typed flag: a logical as it is, a number as true unless it is 0, and text,
// nothing or an object as false, without raising an error.
bool logicalOf(const rt::Value& v) {
  if (v.isLogical()) return v.asLogical();
  if (v.isNumber()) return v.asNumber() != 0;
  return false;
}

int intOf(const rt::Value& v, int fallback = 0) {
  return rt::toInt(rt::numberOr(v, fallback));
}

// Length in bytes of the UTF-8 sequence starting with byte c (malformed
// bytes count as one character each, so no text is ever lost).
std::size_t seqLen(unsigned char c) {
  // The high bits of the lead byte give the length: 0xC5, the first byte of "ł", shifted right by
  // 5 gives 6, so two bytes. A stray continuation byte reaches the last return and counts as one.
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

// The text split into characters (code points).
std::vector<std::string> chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    // A sequence cut off at the end of the text claims more bytes than are left; the minimum keeps
    // the index from running past the end.
    std::size_t n = std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Cursor, anchor and maximum length are counted in these code points, not in bytes; byteOffset
// converts them before any substr. A combining mark counts as a character of its own.
std::size_t charCount(const std::string& s) {
  return chars(s).size();
}

// Byte offset of character index `pos` (clamped to the end).
std::size_t byteOffset(const std::string& s, std::size_t pos) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < pos && i < s.size(); ++k) {
    i += std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
  }
  return i;
}

std::string firstChars(const std::string& s, std::size_t n) {
  return s.substr(0, byteOffset(s, n));
}

// Keystrokes of a typed text: one per character, Enter (CR LF, LF or CR)
// as the single keystroke "\r\n".
std::vector<std::string> keystrokes(const std::string& s) {
  std::vector<std::string> out;
  std::vector<std::string> cs = chars(s);
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i] == "\r") {
      // Skipping the LF here makes CR LF a single keystroke: "a\r\nb" gives "a", "\r\n", "b".
      if (i + 1 < cs.size() && cs[i + 1] == "\n") ++i;
      out.push_back("\r\n");
    } else if (cs[i] == "\n") {
      out.push_back("\r\n");
    } else {
      out.push_back(cs[i]);
    }
  }
  return out;
}

// A fixed 7 units per character, with no font measured: "Nazwa" gives 35.
double estimateWidth(const std::string& text) {
  return 7.0 * static_cast<double>(charCount(text));
}

}  // namespace

// ---- Napis ----

std::shared_ptr<Napis> Napis::make(Widget* parent, Point pos, const std::string& text) {
  auto w = makeWidget<Napis>(parent, pos, {estimateWidth(text), 20});
  w->setCaption(text);
  return w;
}

void Napis::ustawDana(const rt::Value& v) {
  setCaption(textOf(v));
}
rt::Value Napis::pobierzDana() const {
  return m_caption;
}

// The caption of a label is also its content, so observers get a Value notice on top of what
// Widget::setCaption does. An equal text returns early and tells nobody. The width is not
// recomputed here; it comes from the text given to make or initArgs.
void Napis::setCaption(const std::string& text) {
  if (text == m_caption) return;
  Widget::setCaption(text);
  notify(Change::Value);
}

void Napis::setHeading(bool on) {
  if (m_heading == on) return;
  m_heading = on;
  notify(Change::Property);
}

void Napis::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  std::string text = textOf(arg(args, 2));
  // The third argument is the text here, so the size is estimated from it and not read from the
  // arguments.
  setSize({estimateWidth(text), 20});
  setCaption(text);
}

// ---- EditField ----

std::string EditField::shownText() const {
  if (!unReadable()) return m_text;
  std::string out;
  for (std::size_t i = charCount(m_text); i > 0; --i) out += "•";
  return out;
}

// Text already in the field is not shortened; the limit is applied when the user edits. 0 means no
// limit.
void EditField::setMaxLength(std::size_t n) {
  m_maxLength = n;
  notify(Change::Property);
}

// Passes the field's own text back in, so only the cursor can change. Any selection collapses,
// because setTextKeepCursor moves the anchor along with the cursor.
void EditField::setInsertionPoint(std::size_t pos) {
  setTextKeepCursor(m_text, pos);
}

void EditField::setText(const std::string& text) {
  setTextKeepCursor(text, charCount(text));
}

// Both ends are clamped to the text length. The anchor may lie after the cursor, when the
// selection was made backwards, so code that needs a range must order the two first, as insertText
// does.
void EditField::setSelection(std::size_t anchor, std::size_t cursor) {
  const std::size_t n = charCount(m_text);
  anchor = std::min(anchor, n);
  cursor = std::min(cursor, n);
  if (anchor == m_anchor && cursor == m_cursor) return;
  m_anchor = anchor;
  m_cursor = cursor;
  notify(Change::Value);
}

// Replaces the selection, or inserts at the cursor when there is none, and leaves the cursor after
// the new text. With "abcdef", anchor 4 and cursor 1, inserting "X" gives "aXef" with the cursor
// at 2. It is a program-side call: acceptsText is not asked and bZmiana does not run.
void EditField::insertText(const std::string& text) {
  const std::size_t from = std::min(m_anchor, m_cursor);
  const std::size_t to = std::max(m_anchor, m_cursor);
  const std::size_t a = byteOffset(m_text, from);
  const std::size_t b = byteOffset(m_text, to);
  setTextKeepCursor(m_text.substr(0, a) + text + m_text.substr(b), from + charCount(text));
}

void EditField::setTextKeepCursor(const std::string& text, std::size_t cursor) {
  // Both comparisons must come before the assignments below. The text argument may be m_text
  // itself, as when setInsertionPoint calls, and then only a cursor move or a dropped selection is
  // reported.
  bool changed = text != m_text;
  cursor = std::min(cursor, charCount(text));
  bool moved = cursor != m_cursor || m_anchor != m_cursor;
  m_text = text;
  m_cursor = cursor;
  m_anchor = cursor;
  // Runs before notify, so that observers who read the value of a number field already find the
  // number that matches the new text.
  if (changed) textChanged();
  if (changed || moved) notify(Change::Value);
}

// Judges the whole text as it would be after the edit, not the typed key alone. The maximum counts
// characters, and a line break stored as CR LF counts as two.
bool EditField::acceptsText(const std::string& candidate) const {
  if (m_maxLength > 0 && charCount(candidate) > m_maxLength) return false;
  if (!multiLine() && candidate.find_first_of("\r\n") != std::string::npos) return false;
  return true;
}

// Inserts keystroke by keystroke and runs bZmiana after each accepted one. A refused key is
// skipped and the rest still go in: "12a3" typed into an empty number field with room for three
// digits leaves "123". The result is true when at least one key was taken.
bool EditField::userType(const std::string& text) {
  if (!userMayAct() || !editable()) return false;
  userFocus();
  bool any = false;
  for (const std::string& key : keystrokes(text)) {
    // A callback of the previous keystroke may have disabled or removed us.
    if (!userMayAct() || !editable()) break;
    // The cursor and text are read anew for each key, since the bZmiana callback of the previous
    // one may have changed both.
    std::size_t at = byteOffset(m_text, m_cursor);
    std::string candidate = m_text.substr(0, at) + key + m_text.substr(at);
    if (!acceptsText(candidate)) continue;
    setTextKeepCursor(candidate, m_cursor + charCount(key));
    any = true;
    fire(Slot::BZmiana);
  }
  return any;
}

// Replaces the whole content as one action, so bZmiana runs once and not per character. A
// multi-line field gets its line breaks unified to CR LF; a single-line field keeps only what
// precedes the first break, so "ab\ncd" becomes "ab". Text over the maximum is cut, but text that
// acceptsText still refuses leaves the field, the focus and the callbacks untouched.
bool EditField::userSetText(const std::string& text) {
  if (!userMayAct() || !editable()) return false;
  std::string t = text;
  if (multiLine()) {
    t.clear();
    for (const std::string& key : keystrokes(text)) t += key;
  } else {
    std::size_t br = t.find_first_of("\r\n");
    if (br != std::string::npos) t.resize(br);
  }
  if (m_maxLength > 0) t = firstChars(t, m_maxLength);
  if (!acceptsText(t)) return false;
  userFocus();
  setText(t);
  fire(Slot::BZmiana);
  return true;
}

bool EditField::userBackspace(std::size_t count) {
  if (!userMayAct() || !editable() || m_cursor == 0 || count == 0) return false;
  // Taking the focus can run the bOpusc callback of another field, so the text and offsets are
  // read only after it.
  userFocus();
  std::size_t n = std::min(count, m_cursor);
  std::size_t from = byteOffset(m_text, m_cursor - n);
  std::size_t to = byteOffset(m_text, m_cursor);
  std::string candidate = m_text.substr(0, from) + m_text.substr(to);
  // Removing a character can also make a text unacceptable: in a number field limited to two whole
  // digits, deleting the comma of "12,3" would leave "123", so the deletion is refused.
  if (!acceptsText(candidate)) return false;
  setTextKeepCursor(candidate, m_cursor - n);
  fire(Slot::BZmiana);
  return true;
}

// Does not ask for editable(): the user can still move about and select in a field that refuses
// typing. No bZmiana runs, because the text stays the same.
bool EditField::userSetInsertionPoint(std::size_t pos) {
  if (!userMayAct()) return false;
  userFocus();
  setInsertionPoint(pos);
  return true;
}

bool EditField::userSelect(std::size_t anchor, std::size_t cursor) {
  if (!userMayAct()) return false;
  userFocus();
  setSelection(anchor, cursor);
  return true;
}

rt::Value EditField::snapshot() const {
  return pobierzDana();
}

// Only text and numbers are put back; nothing, an array or any other type is ignored, where
// ustawDana might turn it into some content.
void EditField::restoreSnapshot(const rt::Value& v) {
  if (v.isText() || v.isNumber()) ustawDana(v);
}

void EditField::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  setSize(sizeFrom(arg(args, 2)));
  // The clamp has to come before the cast: a negative number turned into an unsigned size would
  // become a huge limit.
  setMaxLength(static_cast<std::size_t>(std::max(0, intOf(arg(args, 3)))));
}

// ---- PoleTekstowe, PoleEmail ----

std::shared_ptr<PoleTekstowe> PoleTekstowe::make(Widget* parent, Point pos, Size size,
                                                 std::size_t maxLength) {
  auto w = makeWidget<PoleTekstowe>(parent, pos, size);
  w->setMaxLength(maxLength);
  return w;
}

void PoleTekstowe::ustawDana(const rt::Value& v) {
  setText(textOf(v));
}
rt::Value PoleTekstowe::pobierzDana() const {
  return m_text;
}

std::shared_ptr<PoleEmail> PoleEmail::make(Widget* parent, Point pos, Size size,
                                           std::size_t maxLength) {
  auto w = makeWidget<PoleEmail>(parent, pos, size);
  w->setMaxLength(maxLength);
  return w;
}

// ---- PoleOpisu ----

std::shared_ptr<PoleOpisu> PoleOpisu::make(Widget* parent, Point pos, Size size,
                                           const rt::Value& horizontalScroll,
                                           const rt::Value& verticalScroll,
                                           const rt::Value& wordWrap) {
  auto w = makeWidget<PoleOpisu>(parent, pos, size);
  w->m_hScroll = logicalOf(horizontalScroll);
  w->m_vScroll = logicalOf(verticalScroll);
  w->m_wrap = logicalOf(wordWrap);
  return w;
}

void PoleOpisu::initArgs(rt::Args& args) {
  // Calls the Widget version and not EditField's, because the fourth argument is a scroll flag
  // here and not a maximum length.
  Widget::initArgs(args);
  setSize(sizeFrom(arg(args, 2)));
  m_hScroll = logicalOf(arg(args, 3));
  m_vScroll = logicalOf(arg(args, 4));
  m_wrap = logicalOf(arg(args, 5));
  notify(Change::Property);
}

// ---- PoleWyboruPliku ----

std::shared_ptr<PoleWyboruPliku> PoleWyboruPliku::make(Widget* parent, Point pos, Size size) {
  return makeWidget<PoleWyboruPliku>(parent, pos, size);
}

// Takes the path as a whole, without asking editable() or acceptsText, so a file can be chosen
// where typing is refused and a maximum length does not shorten the path. An empty path is refused
// and changes nothing.
bool PoleWyboruPliku::userChooseFile(const std::string& path) {
  if (path.empty() || !userMayAct()) return false;
  userFocus();
  setText(path);
  fire(Slot::BZmiana);
  return true;
}

// ---- PoleLiczby, PoleZlotowki ----

std::shared_ptr<PoleLiczby> PoleLiczby::make(Widget* parent, Point pos, Size size) {
  return makeWidget<PoleLiczby>(parent, pos, size);
}

// Sets the limits for typing: at least one whole digit and 0 to 10 decimals. An empty value that
// is not a number is stored as nothing.
void PoleLiczby::Ustaw(int digits, int decimals, bool negative, const rt::Value& emptyValue) {
  m_digits = std::max(1, digits);
  m_decimals = std::clamp(decimals, 0, 10);
  m_negative = negative;
  m_emptyValue = emptyValue.isNumber() ? emptyValue : rt::Value();
  notify(Change::Property);
  // Formats the held number again, since the decimals may have changed: 5 shown as "5" becomes
  // "5,00" with two decimals.
  ustawDana(m_number);
}

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads as 0.3. With two
// decimals, 1.5 fits and is padded to "1,50", while 1.234 stays "1,234". Very large or very small
// numbers keep their exponent form. The search for '.' relies on a numeric locale that writes a
// decimal point; the comma is put in only at the end.
std::string PoleLiczby::format(double n) const {
  char buf[64];
  // A number with more decimals than the field shows is shown in full: the
  // field never displays a value other than the one it holds.
  std::snprintf(buf, sizeof buf, "%.15g", n);
  std::string s = buf;
  std::size_t point = s.find('.');
  bool fits = s.find_first_of("eE") == std::string::npos &&
              (point == std::string::npos || s.size() - point - 1 <= std::size_t(m_decimals));
  if (fits) {
    // A number that passed the test has no exponent and so at most 15 whole digits; with a sign,
    // the point and 10 decimals it stays well within the buffer.
    std::snprintf(buf, sizeof buf, "%.*f", m_decimals, n);
    s = buf;
  }
  // A negative zero reads as plain zero.
  if (!s.empty() && s[0] == '-' && std::strtod(s.c_str(), nullptr) == 0) s.erase(0, 1);
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// A number is shown even when it has more digits than Ustaw allows, since that limit is applied to
// typing only. Text is parsed with either comma or point, and must be a number to its very end:
// "1,5" is taken as 1.5, while "12 zł" empties the field.
void PoleLiczby::ustawDana(const rt::Value& v) {
  if (v.isNumber()) {
    double n = v.asNumber();
    std::string t = format(n);
    // Text and number are both compared, because either can change alone: new decimals alter the
    // text of an equal number, and two numbers that differ past the fifteenth digit share one
    // text.
    bool changed = t != m_text || n != m_number;
    m_text = t;
    m_cursor = charCount(t);
    m_number = n;
    if (changed) notify(Change::Value);
    return;
  }
  if (v.isText()) {
    std::string t = v.asText();
    for (char& c : t) {
      if (c == ',') c = '.';
    }
    char* end = nullptr;
    double n = std::strtod(t.c_str(), &end);
    // strtod also accepts words such as "inf" and "nan"; isfinite keeps them out of the field.
    if (!t.empty() && end && *end == '\0' && std::isfinite(n)) {
      ustawDana(n);
      return;
    }
  }
  // Clearing goes through setText, so textChanged replaces the number with the empty value
  // whenever there was text to remove.
  setText("");
}

rt::Value PoleLiczby::pobierzDana() const {
  return m_number;
}

// Allows an optional leading minus, digits and one separator. With three digits and two decimals,
// "123,45" passes while "1234" and "1,234" do not. Unfinished texts such as "-" or "12," must pass
// too, or the user could not type on to "-5" or "12,5".
bool PoleLiczby::acceptsText(const std::string& c) const {
  std::size_t i = 0;
  if (i < c.size() && c[i] == '-') {
    if (!m_negative) return false;
    ++i;
  }
  int whole = 0;
  int frac = 0;
  bool sep = false;
  for (; i < c.size(); ++i) {
    char ch = c[i];
    if (ch >= '0' && ch <= '9') {
      if (sep) {
        if (++frac > m_decimals) return false;
      } else if (++whole > m_digits) {
        return false;
      }
    } else if ((ch == ',' || ch == '.') && !sep && m_decimals > 0) {
      sep = true;
    } else {
      return false;
    }
  }
  return true;
}

void PoleLiczby::textChanged() {
  std::string t = m_text;
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  // These texts hold no digit yet, so the field counts as empty and takes the value given to Ustaw
  // for that case.
  if (t.empty() || t == "-" || t == "." || t == "-.") {
    m_number = rt::numberOr(m_emptyValue);
    return;
  }
  m_number = std::strtod(t.c_str(), nullptr);
}

std::shared_ptr<PoleZlotowki> PoleZlotowki::make(Widget* parent, Point pos, Size size,
                                                 const std::string& unit) {
  auto w = makeWidget<PoleZlotowki>(parent, pos, size);
  w->m_unit = unit;
  return w;
}

void PoleZlotowki::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  setSize(sizeFrom(arg(args, 2)));
  // The default applies only when the argument is nothing; an empty text is kept and leaves the
  // field without a unit.
  m_unit = arg(args, 3).isNothing() ? "zł" : textOf(arg(args, 3));
  notify(Change::Caption);
}

// ---- PoleZaznaczenia ----

std::shared_ptr<PoleZaznaczenia> PoleZaznaczenia::make(Widget* parent, Point pos,
                                                       const std::string& caption) {
  // The width is the estimate for the caption plus 20 units: seven characters give 20 + 49 = 69.
  auto w = makeWidget<PoleZaznaczenia>(parent, pos, {20 + estimateWidth(caption), 20});
  w->setCaption(caption);
  return w;
}

void PoleZaznaczenia::ustawDana(const rt::Value& v) {
  bool on = logicalOf(v);
  if (on == m_checked) return;
  m_checked = on;
  notify(Change::Value);
}

rt::Value PoleZaznaczenia::pobierzDana() const {
  return m_checked;
}

void PoleZaznaczenia::restoreSnapshot(const rt::Value& v) {
  // Stricter than ustawDana, which reads an unsuitable value as false: a snapshot of the wrong
  // type must not untick the box.
  if (v.isLogical()) ustawDana(v);
}

void PoleZaznaczenia::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  std::string caption = textOf(arg(args, 2));
  setSize({20 + estimateWidth(caption), 20});
  setCaption(caption);
}

bool PoleZaznaczenia::userTick() {
  if (!userMayAct()) return false;
  userFocus();
  m_checked = !m_checked;
  // Observers are told before the callback runs, so views already show the new state while
  // selected is handled.
  notify(Change::Value);
  fire(Slot::Selected, {m_checked});
  return true;
}

// ---- PoleZwijane ----

std::shared_ptr<PoleZwijane> PoleZwijane::make(Widget* parent, Point pos, Size size) {
  return makeWidget<PoleZwijane>(parent, pos, size);
}

// The stored size is that of the opened list. Since y grows upward, the closed line sits at the
// top of that area, and its bottom edge is raised by the height it does not use. The top edge
// stays at y + h in both states. A widget lower than kClosedHeight is not moved, and closedSize
// keeps its full height.
Point PoleZwijane::closedPos() const {
  const Point p = currentPos();
  const double h = currentSize().h;
  return {p.x, p.y + std::max(0.0, h - kClosedHeight)};
}

Size PoleZwijane::closedSize() const {
  return {currentSize().w, std::min(currentSize().h, kClosedHeight)};
}

void PoleZwijane::addItem(const std::string& text) {
  m_items.push_back({text, {}, false});
  notify(Change::Items);
}

void PoleZwijane::addItem(const std::string& text, const rt::Value& value) {
  // The flag, not the value, tells whether an item has a value, so nothing can itself be the value
  // of an item.
  m_items.push_back({text, value, true});
  notify(Change::Items);
}

void PoleZwijane::clear() {
  m_items.clear();
  // Must be reset before observers are told: pobierzDana and pobierzZawartosc index the items with
  // m_selected - 1, which would point past the emptied list. 0 means no selection.
  m_selected = 0;
  notify(Change::Items);
  notify(Change::Value);
}

bool PoleZwijane::hasItemValues() const {
  for (const auto& i : m_items) {
    if (i.hasValue) return true;
  }
  return false;
}

// Item numbers start at 1. A number out of range or already selected is ignored, so 0 cannot undo
// a selection; clear does that.
void PoleZwijane::selectItem(int n) {
  if (n < 1 || n > static_cast<int>(m_items.size()) || n == m_selected) return;
  m_selected = n;
  notify(Change::Value);
}

// One item with a value is enough to switch the whole list to matching by value; a number is then
// no longer taken as an item number. With values 10 and 20, setting 20 selects item 2, and setting
// 2 changes nothing. Among equal values the first item wins, and an unknown value keeps the old
// selection.
void PoleZwijane::ustawDana(const rt::Value& v) {
  if (hasItemValues()) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      if (m_items[i].hasValue && m_items[i].value == v) {
        selectItem(static_cast<int>(i) + 1);
        return;
      }
    }
    return;
  }
  if (v.isNumber()) selectItem(rt::toInt(v.asNumber()));
}

rt::Value PoleZwijane::pobierzDana() const {
  if (m_selected == 0) return {};
  const Item& it = m_items[m_selected - 1];
  if (it.hasValue) return it.value;
  // An item without a value answers with its number, even when other items in the list have
  // values.
  return m_selected;
}

void PoleZwijane::ustawZawartosc(const std::string& text) {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].text == text) {
      selectItem(static_cast<int>(i) + 1);
      return;
    }
  }
}

std::string PoleZwijane::pobierzZawartosc() const {
  return m_selected == 0 ? "" : m_items[m_selected - 1].text;
}

// Reads the number as an item number even when the items carry values, which ustawDana would not
// do. A stored 0 falls outside selectItem's range and leaves the selection as it is.
void PoleZwijane::restoreSnapshot(const rt::Value& v) {
  if (v.isNumber()) selectItem(rt::toInt(v.asNumber()));
}

bool PoleZwijane::userPick(int n) {
  if (!userMayAct() || n < 1 || n > static_cast<int>(m_items.size())) return false;
  userFocus();
  selectItem(n);
  // Runs even when the user picks the item that is already selected, although selectItem then
  // tells observers nothing.
  fire(Slot::ItemSelected, {n});
  return true;
}

bool PoleZwijane::userPickText(const std::string& text) {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].text == text) return userPick(static_cast<int>(i) + 1);
  }
  return false;
}

// ---- buttons ----

std::shared_ptr<ProstyPrzycisk> ProstyPrzycisk::make(Widget* parent, Point pos, Size size,
                                                     const std::string& caption) {
  auto w = makeWidget<ProstyPrzycisk>(parent, pos, size);
  w->setCaption(caption);
  return w;
}

void ProstyPrzycisk::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  setSize(sizeFrom(arg(args, 2)));
  setCaption(textOf(arg(args, 3)));
}

bool ProstyPrzycisk::userPress() {
  if (!userMayAct()) return false;
  userFocus();
  // The callback may well close the page that holds this button, so nothing of the widget is read
  // after it.
  fire(Slot::Activate);
  return true;
}

std::shared_ptr<PrzyciskZIkona> PrzyciskZIkona::make(Widget* parent, Point pos, Size size,
                                                     const std::string& caption, int icon) {
  auto w = makeWidget<PrzyciskZIkona>(parent, pos, size);
  w->setCaption(caption);
  w->m_icon = icon;
  return w;
}

void PrzyciskZIkona::initArgs(rt::Args& args) {
  // Goes through the plain button's version, which reads size and caption; the icon number follows
  // them as the fifth argument.
  ProstyPrzycisk::initArgs(args);
  m_icon = intOf(arg(args, 4));
  notify(Change::Caption);
}

// ---- frames, panel, picture ----

std::shared_ptr<Ramka> Ramka::make(Widget* parent, Point pos, Size size) {
  return makeWidget<Ramka>(parent, pos, size);
}

// Gives one entry per child in creation order. Children that are not fields put in nothing but
// still take a place, because restoreSnapshot pairs entries and children by position. A frame
// inside a frame yields a nested array.
rt::Value Ramka::snapshot() const {
  auto out = rt::makeArray();
  for (const auto& c : children()) out->push_back(c->snapshot());
  return out;
}

void Ramka::restoreSnapshot(const rt::Value& v) {
  if (!v.isArray()) return;
  const rt::Array& a = *v.asArray();
  // Works on a copy of the list: restoring tells observers, and a change to the children meanwhile
  // would upset a loop over the live vector. Surplus entries are ignored, and children without an
  // entry keep their content.
  std::vector<std::shared_ptr<Widget>> kids = children();
  for (std::size_t i = 0; i < kids.size() && i < a.size(); ++i) kids[i]->restoreSnapshot(a[i]);
}

std::shared_ptr<RamkaGrupujaca> RamkaGrupujaca::make(Widget* parent, Point pos, Size size,
                                                     const std::string& caption) {
  auto w = makeWidget<RamkaGrupujaca>(parent, pos, size);
  w->setCaption(caption);
  return w;
}

void RamkaGrupujaca::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  setSize(sizeFrom(arg(args, 2)));
  setCaption(textOf(arg(args, 3)));
}

std::shared_ptr<XbpStaticScalable> XbpStaticScalable::make(Widget* parent, const rt::Value& owner,
                                                           Point pos, Size size) {
  auto w = makeWidget<XbpStaticScalable>(parent, pos, size);
  w->setOwner(owner);
  w->setBorder(false);
  return w;
}

// Does not call Widget::initArgs, because the owner stands between parent and position here; the
// base would read the owner as the position.
void XbpStaticScalable::initArgs(rt::Args& args) {
  const rt::Value& parent = arg(args, 0);
  attachTo(parent.isNothing() ? nullptr : parent.as<Widget>().get());
  setOwner(arg(args, 1));
  setPos(pointFrom(arg(args, 2)));
  setSize(sizeFrom(arg(args, 3)));
  setBorder(false);
}

// The owner is held weakly, so this widget does not keep it alive. Anything but an object clears
// it, and owner() gives nothing once the object is gone.
void XbpStaticScalable::setOwner(const rt::Value& owner) {
  m_owner = owner.isObject() ? owner.asObject() : nullptr;
}

rt::Value XbpStaticScalable::owner() const {
  rt::ObjectPtr o = m_owner.lock();
  return o ? rt::Value(o) : rt::Value();
}

std::shared_ptr<Rysunek> Rysunek::make(Widget* parent, Point pos, int picture,
                                       const rt::Value& size, bool scale) {
  auto w = makeWidget<Rysunek>(parent, pos, size.isNothing() ? Size{400, 50} : sizeFrom(size));
  w->m_picture = picture;
  w->m_scale = scale;
  return w;
}

void Rysunek::initArgs(rt::Args& args) {
  Widget::initArgs(args);
  m_picture = intOf(arg(args, 2));
  const rt::Value& size = arg(args, 3);
  // Nothing must be caught before sizeFrom, which would read it as {0, 0} and leave the picture
  // without an area.
  setSize(size.isNothing() ? Size{400, 50} : sizeFrom(size));
  m_scale = logicalOf(arg(args, 4));
  notify(Change::Property);
}

}  // namespace core

// ---- class functions ----

using namespace core;

namespace {

template <class T>
rt::ClassObject* plainClass(rt::ClassSlot& slot, const char* name, rt::ClassObject* (*base)()) {
  return rt::defineClassOnce(slot, [name, base] {
    // The base is passed as a function and called only here, so that the base class is defined
    // before the class built on it.
    const rt::ClassObject* b = base();
    return rt::ClassBuilder<T>(name, b).finish();
  });
}

}  // namespace

extern "C" rt::ClassObject* NAPIS() {
  static rt::ClassSlot slot;
  return plainClass<Napis>(slot, "Napis", WIDGET);
}

extern "C" rt::ClassObject* POLETEKSTOWE() {
  static rt::ClassSlot slot;
  return plainClass<PoleTekstowe>(slot, "PoleTekstowe", WIDGET);
}

extern "C" rt::ClassObject* POLEEMAIL() {
  static rt::ClassSlot slot;
  return plainClass<PoleEmail>(slot, "PoleEmail", POLETEKSTOWE);
}

extern "C" rt::ClassObject* POLEOPISU() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = POLETEKSTOWE();
    return rt::ClassBuilder<PoleOpisu>("PoleOpisu", base)
        .method("WstawDana",
                [](PoleOpisu& w, rt::Args& a) {
                  w.WstawDana(rt::textOf(rt::arg(a, 0)));
                  return rt::Value();
                })
        .method("setData",
                [](PoleOpisu& w, rt::Args& a) {
                  // By name, setData does the same as ustawDana but answers true, while WstawDana
                  // answers nothing.
                  w.ustawDana(rt::arg(a, 0));
                  return rt::Value(true);
                })
        .finish();
  });
}

extern "C" rt::ClassObject* POLEWYBORUPLIKU() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = POLETEKSTOWE();
    return rt::ClassBuilder<PoleWyboruPliku>("PoleWyboruPliku", base)
        .member("domyslnyPlik", &PoleWyboruPliku::domyslnyPlik)
        .member("domyslneRozszerzenie", &PoleWyboruPliku::domyslneRozszerzenie)
        .member("Filtr", &PoleWyboruPliku::Filtr)
        .finish();
  });
}

extern "C" rt::ClassObject* POLELICZBY() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<PoleLiczby>("PoleLiczby", base)
        .method("Ustaw",
                [](PoleLiczby& w, rt::Args& a) {
                  rt::Value d = rt::arg(a, 0), p = rt::arg(a, 1), n = rt::arg(a, 2);
                  // Arguments left out are not treated alike: the digits keep their current
                  // number, the decimals fall to 0, and a negative number is allowed only by a
                  // logical true. The widget itself is returned, so the call can be chained onto
                  // new.
                  w.Ustaw(d.isNumber() ? rt::toInt(d.asNumber()) : w.digits(),
                          p.isNumber() ? rt::toInt(p.asNumber()) : 0,
                          n.isLogical() && n.asLogical(), rt::arg(a, 3));
                  return rt::Value(w.sharedWidget());
                })
        .finish();
  });
}

extern "C" rt::ClassObject* POLEZLOTOWKI() {
  static rt::ClassSlot slot;
  return plainClass<PoleZlotowki>(slot, "PoleZlotowki", POLELICZBY);
}

extern "C" rt::ClassObject* POLEZAZNACZENIA() {
  static rt::ClassSlot slot;
  return plainClass<PoleZaznaczenia>(slot, "PoleZaznaczenia", WIDGET);
}

extern "C" rt::ClassObject* POLEZWIJANE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<PoleZwijane>("PoleZwijane", base)
        .method("addItem",
                [](PoleZwijane& w, rt::Args& a) {
                  const std::string text = rt::textOf(rt::arg(a, 0));
                  // Counts the arguments instead of testing for nothing, so an explicit nothing
                  // becomes the item's value. The returned count is also the number of the new
                  // item.
                  if (a.size() >= 2) {
                    w.addItem(text, a[1]);
                  } else {
                    w.addItem(text);
                  }
                  return rt::Value(static_cast<double>(w.itemCount()));
                })
        .method("clear",
                [](PoleZwijane& w, rt::Args&) {
                  w.clear();
                  return rt::Value(true);
                })
        .method("ustawZawartosc",
                [](PoleZwijane& w, rt::Args& a) {
                  rt::Value t = rt::arg(a, 0);
                  // Anything but text is ignored and not converted, so the selection stays.
                  if (t.isText()) w.ustawZawartosc(t.asText());
                  return rt::Value();
                })
        .method("pobierzZawartosc",
                [](PoleZwijane& w, rt::Args&) { return rt::Value(w.pobierzZawartosc()); })
        .finish();
  });
}

extern "C" rt::ClassObject* PROSTYPRZYCISK() {
  static rt::ClassSlot slot;
  return plainClass<ProstyPrzycisk>(slot, "ProstyPrzycisk", WIDGET);
}

extern "C" rt::ClassObject* PRZYCISKZIKONA() {
  static rt::ClassSlot slot;
  return plainClass<PrzyciskZIkona>(slot, "PrzyciskZIkona", PROSTYPRZYCISK);
}

extern "C" rt::ClassObject* RAMKA() {
  static rt::ClassSlot slot;
  return plainClass<Ramka>(slot, "Ramka", WIDGET);
}

extern "C" rt::ClassObject* RAMKAGRUPUJACA() {
  static rt::ClassSlot slot;
  return plainClass<RamkaGrupujaca>(slot, "RamkaGrupujaca", RAMKA);
}

extern "C" rt::ClassObject* XBPSTATICSCALABLE() {
  static rt::ClassSlot slot;
  return plainClass<XbpStaticScalable>(slot, "XbpStaticScalable", RAMKA);
}

extern "C" rt::ClassObject* RYSUNEK() {
  static rt::ClassSlot slot;
  return plainClass<Rysunek>(slot, "Rysunek", WIDGET);
}

namespace core {

// Gives the vertical span by which a widget is matched to a row. A drop-down list counts with its
// closed line only; its opened area would reach down over the rows below and pick up their labels.
RowBox rowBox(const Widget& w) {
  Point p = w.currentPos();
  Size s = w.currentSize();
  if (const auto* list = dynamic_cast<const PoleZwijane*>(&w)) {
    p = list->closedPos();
    s = list->closedSize();
  }
  return {p.x, p.y, p.y + s.h};
}

// A check box carries its own caption, so no label is searched for it. Other fields use the label
// on their row, or an empty text when there is none.
std::string rowLabel(const Widget& field) {
  if (const auto* box = dynamic_cast<const PoleZaznaczenia*>(&field)) return box->caption();
  const Napis* label = labelOnRow(field);
  return label ? label->caption() : std::string();
}

// Picks, among the field's siblings, the label on the same row that starts nearest to its left.
// With labels starting at 10 and 80 and a field at 150, the one at 80 is chosen; of two with equal
// left edges the first created stays. Headings and empty labels do not count. The result is null
// without a parent or a match, and it still belongs to the parent, so it must not be kept beyond
// the label's life.
const Napis* labelOnRow(const Widget& field) {
  const Widget* parent = field.parent();
  if (!parent) return nullptr;
  const RowBox fb = rowBox(field);
  const Napis* best = nullptr;
  double bestLeft = 0;
  for (const auto& c : parent->children()) {
    const auto* label = dynamic_cast<const Napis*>(c.get());
    if (!label || label->heading() || label->isDestroyed() || label->caption().empty()) continue;
    const RowBox lb = rowBox(*label);
    // Any real overlap in height is enough, but touching edges are not: for a field from 100 to
    // 120, a label from 110 to 130 is on the row, and one from 120 to 140 is on the next.
    const bool sameRow = lb.bottom < fb.top && lb.top > fb.bottom;
    if (!sameRow || lb.left >= fb.left) continue;
    if (!best || lb.left > bestLeft) {
      best = label;
      bestLeft = lb.left;
    }
  }
  return best;
}

}  // namespace core
