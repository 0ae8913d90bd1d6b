/*
 * Holds the state of a control in a tree, and its setters report changes to observers through
 * notify. Parents own their children by shared_ptr while children point back with a raw pointer;
 * attachTo keeps the two sides in step. Observers hear of model changes, whereas the callbacks in
 * the slots run through fire, here on user actions such as a click or leaving a field. WIDGET() at
 * the end exposes the same methods and slots to the runtime, so scripts and C++ work on one
 * object.
 */
#include "host/core/widget.h"

#include <algorithm>

#include "host/core/focus.h"
#include "host/runtime/args.h"

namespace core {

namespace {

using rt::arg;

// Nothing counts as {0, 0}. An array needs numbers in its first two places and the rest is
// ignored: {10, 20, 5} gives 10 and 20, while {10} raises an error that begins with `what`.
std::pair<double, double> pairFrom(const rt::Value& v, const char* what) {
  if (v.isNothing()) return {0, 0};
  if (v.isArray()) {
    const rt::Array& a = *v.asArray();
    if (a.size() >= 2 && a[0].isNumber() && a[1].isNumber()) {
      return {a[0].asNumber(), a[1].asNumber()};
    }
  }
  rt::raise(std::string(what) + " musi być tablicą dwóch liczb, a jest " + v.toDisplay());
}

}  // namespace

rt::Value toValue(Point p) {
  return rt::makeArray({p.x, p.y});
}
rt::Value toValue(Size s) {
  return rt::makeArray({s.w, s.h});
}

Point pointFrom(const rt::Value& v) {
  auto [x, y] = pairFrom(v, "Położenie");
  return {x, y};
}

Size sizeFrom(const rt::Value& v) {
  auto [w, h] = pairFrom(v, "Rozmiar");
  return {w, h};
}

Widget::Widget() = default;

// A child can outlive its parent when someone else holds a shared_ptr to it; without this its raw
// m_parent would dangle.
Widget::~Widget() {
  for (auto& c : m_children) c->m_parent = nullptr;
}

// The array is built anew on each call, so changing it does not change the tree.
rt::ArrayPtr Widget::childList() const {
  auto out = rt::makeArray();
  out->reserve(m_children.size());
  for (const auto& c : m_children) out->push_back(rt::Value(c));
  return out;
}

// Null when no shared_ptr owns the widget, as in its constructor or destructor; attachTo and fire
// test for that.
std::shared_ptr<Widget> Widget::sharedWidget() {
  return std::static_pointer_cast<Widget>(weak_from_this().lock());
}

void Widget::attachTo(Widget* parent) {
  if (parent == m_parent) return;
  // The old parent's list may hold the last reference to this widget, and erasing it there would
  // delete the widget halfway through the move.
  std::shared_ptr<Widget> keep = sharedWidget();
  if (!keep && parent) rt::raise("Kontrolka musi być utworzona przez make lub new");
  // A widget placed inside itself or one of its own children would make a
  // loop that owns itself and that every walk up the tree runs round forever.
  for (const Widget* w = parent; w; w = w->m_parent) {
    if (w == this) rt::raise("Kontrolka nie może być swoim rodzicem ani leżeć w swoim dziecku");
  }
  // The widget leaves the old parent completely, m_parent included, before that parent's observers
  // are told, so they find both sides of the link gone.
  if (Widget* old = m_parent) {
    auto& kids = old->m_children;
    kids.erase(std::remove(kids.begin(), kids.end(), keep), kids.end());
    m_parent = nullptr;
    old->notify(Change::Children);
  }
  if (parent) {
    // A moved widget goes to the end of the new parent's list. That order is also the order of the
    // entries in snapshot.
    parent->m_children.push_back(keep);
    m_parent = parent;
    parent->notify(Change::Children);
  }
}

// Takes the widget out of use while others may still hold it: the object lives on until the last
// shared_ptr goes, but isShowing and acceptsInput are false from then on. A second call does
// nothing.
void Widget::destroy() {
  if (m_destroyed) return;
  std::shared_ptr<Widget> keep = sharedWidget();
  // Children go first so that views can drop them before their parent.
  std::vector<std::shared_ptr<Widget>> kids = m_children;
  // Each child's destroy removes it from m_children, so the loop walks a copy. The last child
  // added goes first.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->destroy();
  m_destroyed = true;
  Focus& f = Focus::of(rt::host());
  // The focus is dropped without firing bOpusc from here, in contrast to userLeave.
  if (f.focused() == this) f.clear();
  attachTo(nullptr);
  // Emptying the slots releases what the callbacks captured. A callback that captured a shared_ptr
  // to this widget would otherwise keep the widget, and so itself, alive.
  for (Slot s : {Slot::ItemSelected, Slot::Selected, Slot::BZmiana, Slot::BOpusc, Slot::Activate,
                 Slot::LbClick}) {
    slot(s) = rt::Value();
  }
  // Observers hear this last, when the widget has no parent and no callbacks any more; the list is
  // dropped only afterwards, or nobody would be told.
  notify(Change::Destroyed);
  m_observers.reset();
}

void Widget::create(const rt::Value& help) {
  m_help = help;
  m_created = true;
  notify(Change::Property);
}

void Widget::ustawDana(const rt::Value& v) {
  setValueRaw(v);
}

rt::Value Widget::pobierzDana() const {
  return m_value;
}

// A widget without children gives its value; one with children gives an array with an entry for
// each, in child order, and its own m_value is left out. A page with a field holding 5 and a group
// of two fields holding 1 and 2 gives {5, {1, 2}}.
rt::Value Widget::snapshot() const {
  if (m_children.empty()) return m_value;
  auto out = rt::makeArray();
  for (const auto& c : m_children) out->push_back(c->snapshot());
  return out;
}

// Matches values to children by position, so the children must stand in the same order as when the
// snapshot was taken. Surplus entries or children are passed over, and a widget with children
// ignores a value that is no array.
void Widget::restoreSnapshot(const rt::Value& v) {
  if (m_children.empty()) {
    setValueRaw(v);
    return;
  }
  if (!v.isArray()) return;
  const rt::Array& a = *v.asArray();
  // A callback is never run here, but copy the list anyway: restoring must not
  // depend on the children staying put while it walks them.
  std::vector<std::shared_ptr<Widget>> kids = m_children;
  for (std::size_t i = 0; i < kids.size() && i < a.size(); ++i) kids[i]->restoreSnapshot(a[i]);
}

// An equal value is not reported, so a view that writes back what it was just told does not start
// an endless round. bZmiana is not fired from here.
void Widget::setValueRaw(const rt::Value& v) {
  if (m_value == v) return;
  m_value = v;
  notify(Change::Value);
}

void Widget::enable() {
  setEnabled(true);
}
void Widget::disable() {
  setEnabled(false);
}
// Changes this widget's own flag only. Children keep theirs and are blocked through the walk up
// the tree in acceptsInput, so enabling a parent again brings back each child's earlier state.
void Widget::setEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  notify(Change::Enabled);
}

void Widget::show() {
  setVisible(true);
}
void Widget::hide() {
  setVisible(false);
}
void Widget::setVisible(bool on) {
  if (m_visible == on) return;
  m_visible = on;
  notify(Change::Visible);
}

// One hidden or destroyed ancestor is enough for false, even if this widget's own m_visible is
// true.
bool Widget::isShowing() const {
  for (const Widget* w = this; w; w = w->m_parent) {
    if (!w->m_visible || w->m_destroyed) return false;
  }
  return true;
}

// Looks at the enabled flags up to the root, not at visibility; isShowing answers that separately.
bool Widget::acceptsInput() const {
  for (const Widget* w = this; w; w = w->m_parent) {
    if (!w->m_enabled || w->m_destroyed) return false;
  }
  return true;
}

void Widget::setPos(Point p) {
  if (m_pos == p) return;
  m_pos = p;
  notify(Change::Position);
}

void Widget::setSize(Size s) {
  if (m_size == s) return;
  m_size = s;
  notify(Change::Size);
}

void Widget::setCaption(const std::string& text) {
  if (m_caption == text) return;
  m_caption = text;
  notify(Change::Caption);
}

// Notifies even when the new value equals the old one, as setHelpLink and setPointer do; the other
// property setters stay silent then.
void Widget::setCargo(const rt::Value& v) {
  m_cargo = v;
  notify(Change::Property);
}

void Widget::setHelpLink(const rt::Value& v) {
  m_helpLink = v;
  notify(Change::Property);
}

void Widget::setEditable(bool on) {
  if (m_editable == on) return;
  m_editable = on;
  notify(Change::Property);
}

void Widget::setBorder(bool on) {
  if (m_border == on) return;
  m_border = on;
  notify(Change::Property);
}

void Widget::setUnReadable(bool on) {
  if (m_unReadable == on) return;
  m_unReadable = on;
  notify(Change::Property);
}

void Widget::setTabStop(bool on) {
  if (m_tabStop == on) return;
  m_tabStop = on;
  notify(Change::Property);
}

void Widget::setPointer(const std::string& file, int resource) {
  m_pointerFile = file;
  m_pointerResource = resource;
  notify(Change::Property);
}

// Changes no state; it only asks observers to draw again.
void Widget::invalidateRect() {
  notify(Change::Repaint);
}

// The one place that ties a Slot to its field. Scripts reach the same fields as members, so a
// callback bound there is the one fire finds. A new Slot needs a case here and an entry in the
// loop in destroy.
rt::Value& Widget::slot(Slot s) {
  switch (s) {
    case Slot::ItemSelected:
      return itemSelected;
    case Slot::Selected:
      return selected;
    case Slot::BZmiana:
      return bZmiana;
    case Slot::BOpusc:
      return bOpusc;
    case Slot::Activate:
      return activate;
    case Slot::LbClick:
      return lbClick;
  }
  return lbClick;
}

const rt::Value& Widget::slot(Slot s) const {
  // Casting const away is harmless here: the other overload only picks a field, and the result
  // goes out as const again.
  return const_cast<Widget*>(this)->slot(s);
}

namespace {
// Adapts a C++ function without parameters to a runtime callback that drops its arguments. An
// empty function becomes nothing, so onClick({}) unbinds the slot and fire then skips it.
rt::Value plain(std::function<void()> fn) {
  if (!fn) return {};
  return rt::Value(rt::Callback([fn = std::move(fn)](rt::Args&) {
    fn();
    return rt::Value();
  }));
}
}  // namespace

void Widget::onItemSelected(std::function<void()> fn) {
  itemSelected = plain(std::move(fn));
}
void Widget::onSelected(std::function<void()> fn) {
  selected = plain(std::move(fn));
}
void Widget::onChange(std::function<void()> fn) {
  bZmiana = plain(std::move(fn));
}
void Widget::onLeave(std::function<void()> fn) {
  bOpusc = plain(std::move(fn));
}
void Widget::onActivate(std::function<void()> fn) {
  activate = plain(std::move(fn));
}
void Widget::onClick(std::function<void()> fn) {
  lbClick = plain(std::move(fn));
}

// Calls the slot's callback with the given arguments and the widget added last: a chosen item 3
// arrives as (3, widget), a click as ({x, y}, widget). An unbound slot gives nothing.
rt::Value Widget::fire(Slot s, rt::Args args) {
  // The callback may rebind the slot or destroy the widget while it runs:
  // hold both the callback and the widget for the length of the call.
  rt::Value cb = slot(s);
  if (!cb.isCallback()) return {};
  std::shared_ptr<Widget> keep = sharedWidget();
  args.push_back(keep ? rt::Value(keep) : rt::Value());
  return cb.call(args);
}

void Widget::setFocus() {
  Focus::of(rt::host()).setFocus(this);
}

bool Widget::hasFocus() const {
  return Focus::of(rt::host()).focused() == this;
}

// Moves the focus for the user. It answers true without firing anything when the widget already
// has the focus, and false when the user may not act.
bool Widget::userFocus() {
  if (!userMayAct()) return false;
  Focus& f = Focus::of(rt::host());
  Widget* old = f.focused();
  if (old == this) return true;
  // Taken before the focus moves, because observers or callbacks could let go of the old widget
  // before its bOpusc has run.
  std::shared_ptr<Widget> lost = old ? old->sharedWidget() : nullptr;
  f.setFocus(this);
  // The focus has already moved when bOpusc runs, so a callback that sends the focus back to the
  // field just left has the last word.
  if (lost) lost->fire(Slot::BOpusc);
  return true;
}

// Does not ask userMayAct, so a field disabled while it had the focus can still be left. The focus
// is cleared before bOpusc runs.
bool Widget::userLeave() {
  if (!hasFocus()) return false;
  std::shared_ptr<Widget> keep = sharedWidget();
  Focus::of(rt::host()).clear();
  fire(Slot::BOpusc);
  return true;
}

bool Widget::userClick(Point pos) {
  if (!userMayAct()) return false;
  // This may run the bOpusc of the field being left, so its work is done before the click callback
  // starts.
  userFocus();
  fire(Slot::LbClick, {toValue(pos)});
  return true;
}

// Builds a new list instead of changing the current one, as notify may be walking that one. The
// returned id is what unobserve needs; ids count up and belong to this widget alone.
int Widget::observe(Observer fn) {
  int id = m_nextObserverId++;
  auto next =
      m_observers ? std::make_shared<Observers>(*m_observers) : std::make_shared<Observers>();
  next->push_back({id, std::move(fn)});
  m_observers = std::move(next);
  return id;
}

// An unknown id removes nothing. In a round of notify already under way the removed observer can
// still be called, because that round holds the old list; what it captured must stay valid until
// then.
void Widget::unobserve(int id) {
  if (!m_observers) return;
  auto next = std::make_shared<Observers>(*m_observers);
  std::erase_if(*next, [id](const ObserverEntry& e) { return e.id == id; });
  if (next->empty()) {
    // With no list at all, notify returns at once.
    m_observers.reset();
  } else {
    m_observers = std::move(next);
  }
}

void Widget::notify(Change c) {
  if (!m_observers) return;
  // An observer may attach or detach others while being told: this round
  // tells the observers there when it began. The list is copied only when
  // it changes, not on every change of the model (a progress window
  // advanced a million times).
  const std::shared_ptr<const Observers> now = m_observers;
  for (const auto& e : *now) {
    if (e.fn) e.fn(*this, c);
  }
}

// Reads parent, position and size in that order. A parent of nothing leaves the widget without
// one, a position of nothing means {0, 0}, and a third argument that is no array leaves the size
// as it is.
void Widget::initArgs(rt::Args& args) {
  const rt::Value& parent = arg(args, 0);
  attachTo(parent.isNothing() ? nullptr : parent.as<Widget>().get());
  setPos(pointFrom(arg(args, 1)));
  // Containers take their size third; classes with other third arguments
  // read them in their own initArgs.
  if (arg(args, 2).isArray()) setSize(sizeFrom(arg(args, 2)));
}

std::shared_ptr<Widget> Widget::newWithArgs(rt::ClassObject& cls, rt::Args& args) {
  // The class is checked before newObject, so the constructor of a class that is no widget never
  // runs. Both a wrong class and a failed cast end in the same error.
  auto w =
      cls.derivesFrom("Widget") ? std::dynamic_pointer_cast<Widget>(cls.newObject(args)) : nullptr;
  if (!w) rt::raise("Klasa " + cls.name() + " nie jest kontrolką");
  return w;
}

}  // namespace core

using core::Widget;

namespace {

// The answer of methods such as init, create and ustawDana, so that a script can chain calls on
// the widget.
rt::Value selfOf(Widget& w) {
  return rt::Value(w.sharedWidget());
}

}  // namespace

extern "C" rt::ClassObject* WIDGET() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    using B = rt::ClassBuilder<Widget>;
    B b("Widget", nullptr);
    b.method("init",
             [](Widget& w, rt::Args& a) {
               w.init();
               // A call without arguments must skip initArgs, which would take the widget out of
               // its parent and move it to {0, 0}.
               if (!a.empty()) w.initArgs(a);
               return selfOf(w);
             })
        .method("create",
                [](Widget& w, rt::Args& a) {
                  w.create(rt::arg(a, 0));
                  return selfOf(w);
                })
        .method("destroy",
                [](Widget& w, rt::Args&) {
                  w.destroy();
                  return rt::Value();
                })
        .method("ustawDana",
                [](Widget& w, rt::Args& a) {
                  w.ustawDana(rt::arg(a, 0));
                  return selfOf(w);
                })
        .method("pobierzDana", [](Widget& w, rt::Args&) { return w.pobierzDana(); })
        .method("enable",
                [](Widget& w, rt::Args&) {
                  w.enable();
                  return rt::Value(true);
                })
        .method("disable",
                [](Widget& w, rt::Args&) {
                  w.disable();
                  return rt::Value(true);
                })
        .method("show",
                [](Widget& w, rt::Args&) {
                  w.show();
                  return rt::Value(true);
                })
        .method("hide",
                [](Widget& w, rt::Args&) {
                  w.hide();
                  return rt::Value(true);
                })
        .method("isEnabled", [](Widget& w, rt::Args&) { return rt::Value(w.isEnabled()); })
        .method("isVisible", [](Widget& w, rt::Args&) { return rt::Value(w.isVisible()); })
        .method("currentPos", [](Widget& w, rt::Args&) { return core::toValue(w.currentPos()); })
        .method("setPos",
                [](Widget& w, rt::Args& a) {
                  w.setPos(core::pointFrom(rt::arg(a, 0)));
                  return rt::Value(true);
                })
        .method("currentSize", [](Widget& w, rt::Args&) { return core::toValue(w.currentSize()); })
        .method("setSize",
                [](Widget& w, rt::Args& a) {
                  w.setSize(core::sizeFrom(rt::arg(a, 0)));
                  return rt::Value(true);
                })
        .method("setCaption",
                [](Widget& w, rt::Args& a) {
                  w.setCaption(rt::textOf(rt::arg(a, 0)));
                  return rt::Value(true);
                })
        .method("setPointer",
                [](Widget& w, rt::Args& a) {
                  const rt::Value f = rt::arg(a, 0);
                  const rt::Value r = rt::arg(a, 1);
                  // Arguments of the wrong type raise no error: a file that is not text becomes
                  // empty and a resource that is not a number becomes 0, so (nothing, 7) sets ""
                  // and 7.
                  w.setPointer(f.isText() ? f.asText() : "",
                               r.isNumber() ? rt::toInt(r.asNumber()) : 0);
                  return rt::Value(true);
                })
        .method("setFocus",
                [](Widget& w, rt::Args&) {
                  w.setFocus();
                  return selfOf(w);
                })
        .method("childList", [](Widget& w, rt::Args&) { return rt::Value(w.childList()); })
        .method("invalidateRect",
                [](Widget& w, rt::Args&) {
                  w.invalidateRect();
                  return rt::Value();
                })
        .member("itemSelected", &Widget::itemSelected)
        .member("selected", &Widget::selected)
        .member("bZmiana", &Widget::bZmiana)
        .member("bOpusc", &Widget::bOpusc)
        .member("activate", &Widget::activate)
        .member("lbClick", &Widget::lbClick)
        .member(
            "cargo", [](const Widget& w) { return w.cargo(); },
            [](Widget& w, const rt::Value& v) { w.setCargo(v); })
        .member(
            "helpLink", [](const Widget& w) { return w.helpLink(); },
            [](Widget& w, const rt::Value& v) { w.setHelpLink(v); })
        .member(
            "editable", [](const Widget& w) { return rt::Value(w.editable()); },
            [](Widget& w, const rt::Value& v) { w.setEditable(v.asLogical()); })
        .member(
            "border", [](const Widget& w) { return rt::Value(w.border()); },
            [](Widget& w, const rt::Value& v) { w.setBorder(v.asLogical()); })
        .member(
            "unReadable", [](const Widget& w) { return rt::Value(w.unReadable()); },
            [](Widget& w, const rt::Value& v) { w.setUnReadable(v.asLogical()); })
        .member(
            "tabStop", [](const Widget& w) { return rt::Value(w.tabStop()); },
            [](Widget& w, const rt::Value& v) { w.setTabStop(v.asLogical()); })
        .member(
            "caption", [](const Widget& w) { return rt::Value(w.caption()); },
            [](Widget& w, const rt::Value& v) { w.setCaption(v.isNothing() ? "" : v.asText()); });
    return b.finish();
  });
}
