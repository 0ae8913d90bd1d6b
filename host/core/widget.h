// The widget model of the core library: the truth about every field, label,
// button, frame and window that a page or a dialog builds. Views (the Qt front
// end) observe the model and mirror it; they never hold state of their own.
//
// Geometry: a widget's position {x, y} is relative to its parent, in layout
// units, with y growing upward from the parent's bottom edge; its size is
// {w, h}. A page's running line and every position a page computes use these
// units unchanged; a view converts them to its own y-down pixels.
//
// Two ways in, kept apart on purpose:
// - the program sets (ustawDana, setData, enable, setPos ...): the model
//   changes, observers are told, and no callback slot runs;
// - the user acts (the user* entry points of each class): the model changes
//   and the callback bound to the matching slot runs, as a real toolkit would.
//   Which slot each action fires is stated at the entry point. A user action
//   on a widget that is disabled, or not showing (it or an ancestor hidden),
//   or not editable where typing is concerned, is refused: nothing changes,
//   no callback runs and the entry point returns false.
//
// Callback slots hold an rt::Value: nothing (no callback) or a callback. A
// slot callback gets these arguments:
//   itemSelected  {item number (1-based), widget}
//   selected      {new value (a check box: logical), widget}
//   bZmiana       {widget}
//   bOpusc        {widget}
//   activate      {widget}
//   lbClick       {position {x, y} relative to the widget, widget}
// The typed setters onItemSelected ... onClick bind a plain C++ function.
// A page binds its own methods capturing `this`: the page owns the widget, so
// a callback holding the page by shared pointer would keep both alive forever.
//
// Ownership: a parent owns its children (shared pointers in creation order);
// a child knows its parent by a plain pointer that the parent clears when it
// goes. The factories `make(parent, ...)` (the by-name `new`) add the new
// widget to the parent's child list. A widget without parent is a top-level
// window or a page that the dialog places.
//
// By-name face: WIDGET() defines the class "Widget" with every message and
// member common to all widgets (init, create, destroy, ustawDana, pobierzDana,
// enable, disable, show, hide, isEnabled, isVisible, currentPos, setPos,
// currentSize, setSize, setCaption, setPointer, setFocus, childList,
// invalidateRect, the slots itemSelected ... lbClick and the members cargo,
// helpLink, editable, border, unReadable, tabStop, caption). Each widget class
// is defined on top of it and adds its own messages; widget classes of other
// host libraries (macro lists) may be defined on top of WIDGET() too.
//
// Observers: every change of a model object is told to its observers with a
// Change kind, after the change is made. Observers may read the widget but
// must not destroy it while being told.
//
// Only the GUI thread uses the model; nothing here is locked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/object.h"

extern "C" rt::ClassObject* WIDGET();

namespace core {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double w = 0;
  double h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// {x, y} / {w, h} as a two-number array, and back. Nothing reads as {0, 0};
// anything that is not an array of two numbers is a run-time error.
rt::Value toValue(Point p);
rt::Value toValue(Size s);
Point pointFrom(const rt::Value& v);
Size sizeFrom(const rt::Value& v);

// What changed; told to observers after the change.
enum class Change {
  Value,      // content: text, number, check state, selected item, insertion point
  Enabled,    // enable / disable
  Visible,    // show / hide
  Position,   // setPos
  Size,       // setSize
  Caption,    // caption, title, unit text, icon
  Items,      // items of a list or menu added or cleared
  Focus,      // the widget gained or lost the input focus
  Children,   // a child was added or removed
  Property,   // editable, border, unReadable, tabStop, cargo, helpLink, pointer,
              // created, frame state, any other plain property
  Repaint,    // invalidateRect: the view should repaint
  Shown,      // a window or menu was shown / popped up or closed
  Destroyed,  // the widget was destroyed; told once, last
};

enum class Slot { ItemSelected, Selected, BZmiana, BOpusc, Activate, LbClick };

class Widget : public rt::Object {
 public:
  RT_CLASS(WIDGET)

  using Observer = std::function<void(Widget&, Change)>;

  Widget();
  ~Widget() override;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // ---- tree ----
  Widget* parent() const { return m_parent; }
  // Children in creation order.
  const std::vector<std::shared_ptr<Widget>>& children() const { return m_children; }
  // The same as an array of objects (the by-name childList).
  rt::ArrayPtr childList() const;
  // Makes this widget a child of `parent` (appended last). A widget that has a
  // parent already is moved. Factories call it; nullptr detaches. The widget
  // itself or one of its descendants as parent is a run-time error and
  // changes nothing.
  void attachTo(Widget* parent);
  // Removes the widget from its parent, destroys its children first, drops
  // the focus if it held it, clears its callback slots and tells observers
  // Destroyed. Destroying twice does nothing.
  virtual void destroy();
  bool isDestroyed() const { return m_destroyed; }
  // This widget as a shared pointer (widgets always live in one).
  std::shared_ptr<Widget> sharedWidget();

  // ---- create ----
  // Completes the widget; `help` is a help-topic number or a help text, or
  // nothing. Widgets that need no create work without it; calling it on them
  // only records the help.
  virtual void create(const rt::Value& help = {});
  bool isCreated() const { return m_created; }
  const rt::Value& help() const { return m_help; }

  // ---- content (program side: no callback runs) ----
  // Sets the content. What a value means is the class's: see each class.
  // The base keeps any value as given.
  virtual void ustawDana(const rt::Value& v);
  virtual rt::Value pobierzDana() const;
  // Field content for store/restore: the class's own raw content (a list:
  // its item number, not the item's value). Widgets that are not fields
  // (labels, buttons, frames) give nothing. Containers: see OpcjeCustom.
  virtual rt::Value snapshot() const;
  // Puts back what snapshot gave, without running callbacks. A value of the
  // wrong shape or type is ignored: nothing changes and nothing is raised.
  virtual void restoreSnapshot(const rt::Value& v);

  // ---- state ----
  void enable();
  void disable();
  void setEnabled(bool on);
  bool isEnabled() const { return m_enabled; }
  void show();
  void hide();
  void setVisible(bool on);
  // The widget's own visibility flag.
  bool isVisible() const { return m_visible; }
  // Visible and every ancestor visible: what a view actually shows.
  bool isShowing() const;
  // Enabled and every ancestor enabled: what accepts user input.
  bool acceptsInput() const;

  Point currentPos() const { return m_pos; }
  void setPos(Point p);
  Size currentSize() const { return m_size; }
  void setSize(Size s);

  // Caption: the text of a label, check box, button, frame, window title.
  const std::string& caption() const { return m_caption; }
  virtual void setCaption(const std::string& text);

  // Plain properties; each change is told as Change::Property.
  const rt::Value& cargo() const { return m_cargo; }
  void setCargo(const rt::Value& v);
  // Help of a button or other widget: topic number or hint text.
  const rt::Value& helpLink() const { return m_helpLink; }
  void setHelpLink(const rt::Value& v);
  bool editable() const { return m_editable; }
  void setEditable(bool on);
  bool border() const { return m_border; }
  void setBorder(bool on);
  // Masked input: views show a placeholder character per character.
  bool unReadable() const { return m_unReadable; }
  void setUnReadable(bool on);
  bool tabStop() const { return m_tabStop; }
  void setTabStop(bool on);
  // Mouse pointer over the widget: a resource file and a resource number.
  const std::string& pointerFile() const { return m_pointerFile; }
  int pointerResource() const { return m_pointerResource; }
  void setPointer(const std::string& file, int resource);

  // Asks the view to repaint the widget.
  void invalidateRect();

  // ---- callback slots ----
  rt::Value itemSelected;
  rt::Value selected;
  rt::Value bZmiana;
  rt::Value bOpusc;
  rt::Value activate;
  rt::Value lbClick;

  rt::Value& slot(Slot s);
  const rt::Value& slot(Slot s) const;
  void onItemSelected(std::function<void()> fn);
  void onSelected(std::function<void()> fn);
  void onChange(std::function<void()> fn);  // bZmiana
  void onLeave(std::function<void()> fn);   // bOpusc
  void onActivate(std::function<void()> fn);
  void onClick(std::function<void()> fn);  // lbClick
  // Runs the slot's callback with the arguments described at the top (the
  // widget is appended last). Nothing bound: nothing runs, gives nothing.
  rt::Value fire(Slot s, rt::Args args = {});

  // ---- focus ----
  // Program side: records this widget as the focused one (Focus service).
  // No bOpusc runs for the widget that loses the focus.
  void setFocus();
  bool hasFocus() const;
  // User side: the user clicks or tabs into this widget. The widget that had
  // the focus loses it and its bOpusc runs first (when it is another widget).
  // Refused for a widget that does not accept input.
  bool userFocus();
  // User side: the user leaves this widget (Tab away, click elsewhere): if it
  // has the focus, the focus goes and bOpusc runs. False when it had no focus.
  bool userLeave();
  // User side: a left click at `pos` (relative to the widget): the widget
  // takes the focus as with userFocus, then lbClick runs with the position.
  virtual bool userClick(Point pos = {});

  // ---- observers ----
  // Returns an id for unobserve. Observers are told in the order they came.
  int observe(Observer fn);
  void unobserve(int id);
  // Tells every observer; the model classes call it after each change.
  void notify(Change c);

  // By-name `new` with arguments, as cls:new(parent, {x, y}, ...) gives it:
  // makes an object of `cls` (a widget class) and sends it "init" with
  // `args` (parent, position and the class arguments), which sets the
  // class's defaults and attaches it to the parent. A class that is not a
  // widget class is a run-time error. Pages in C++ use the typed make
  // factories instead.
  static std::shared_ptr<Widget> newWithArgs(rt::ClassObject& cls, rt::Args& args);

  // Sets the defaults of the class; runs on `new` (make runs it too).
  virtual void init() {}
  // By-name init with the arguments of `new`: parent (object or nothing) and
  // position first, then the class arguments in the order of the class's
  // make factory. The base takes the first two, and a third that is an
  // array as the size (frames).
  virtual void initArgs(rt::Args& args);

 protected:
  // Sets the value and tells observers when it differs.
  void setValueRaw(const rt::Value& v);
  const rt::Value& valueRaw() const { return m_value; }
  // For the user entry points: the widget accepts input now.
  bool userMayAct() const { return !m_destroyed && acceptsInput() && isShowing(); }

  Point m_pos;
  Size m_size;
  std::string m_caption;

 private:
  Widget* m_parent = nullptr;
  std::vector<std::shared_ptr<Widget>> m_children;
  rt::Value m_value;
  rt::Value m_help;
  rt::Value m_cargo;
  rt::Value m_helpLink;
  std::string m_pointerFile;
  int m_pointerResource = 0;
  bool m_created = false;
  bool m_destroyed = false;
  bool m_enabled = true;
  bool m_visible = true;
  bool m_editable = true;
  bool m_border = true;
  bool m_unReadable = false;
  bool m_tabStop = true;
  struct ObserverEntry {
    int id;
    Observer fn;
  };
  using Observers = std::vector<ObserverEntry>;
  std::shared_ptr<const Observers> m_observers;  // null: none
  int m_nextObserverId = 1;
};

// Typed factory helper: makes a T, attaches it to `parent`, sets its position
// and size. Used by the make factories.
template <class T>
std::shared_ptr<T> makeWidget(Widget* parent, Point pos, Size size) {
  auto w = std::make_shared<T>();
  w->init();
  w->attachTo(parent);
  w->setPos(pos);
  w->setSize(size);
  return w;
}

}  // namespace core
