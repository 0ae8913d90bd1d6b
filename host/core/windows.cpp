/*
 * Keeps the list of open windows and runs normal, modal and progress windows and popup menus from
 * opening to destruction. Opening and closing follow the same steps: the widget flips its own open
 * flag, sends Change::Shown, then reports to Windows, which updates its list and tells the
 * observers. The list holds shared pointers, so an open window lives on without other owners until
 * it is closed. A modal window adds a replaceable close callback in front of its destruction. The
 * functions at the end register the classes by name, each on top of its base.
 */
#include "host/core/windows.h"

#include <algorithm>

#include "host/core/widgets.h"
#include "host/runtime/args.h"

namespace core {

namespace {

using rt::arg;
using rt::textOf;

// The class-wide frame state of normal windows, kept per host.
struct FrameDefaults {
  rt::Value state;
};

}  // namespace

// ---- Windows ----

Windows& Windows::of(rt::Host& host) {
  return host.service<Windows>();
}

std::vector<std::shared_ptr<Widget>> Windows::shown() const {
  // The caller gets a copy, so it may open or close windows while walking it; the copy also keeps
  // those windows alive.
  return m_shown;
}

bool Windows::isShown(const Widget& w) const {
  for (const auto& e : m_shown) {
    if (e.get() == &w) return true;
  }
  return false;
}

void Windows::opened(Widget& w) {
  if (isShown(w)) return;
  std::shared_ptr<Widget> held = w.sharedWidget();
  if (!held) return;
  m_shown.push_back(held);
  // Observers run from a copy because a callback may call observe or unobserve. One removed during
  // the round is still called in it; one added waits for the next.
  std::vector<Entry> now = m_observers;
  for (auto& e : now) e.fn(w, true);
}

void Windows::closed(Widget& w) {
  if (!isShown(w)) return;
  // Observers are told while the window still lives.
  std::shared_ptr<Widget> keep = w.sharedWidget();
  // The entry goes before the observers run, so isShown is already false for them and a nested
  // closed call returns at once.
  std::erase_if(m_shown, [&w](const std::shared_ptr<Widget>& e) { return e.get() == &w; });
  std::vector<Entry> now = m_observers;
  for (auto& e : now) e.fn(w, false);
}

int Windows::observe(Observer fn) {
  // Ids come from a counter, not from positions, so removing one observer leaves the other ids
  // valid.
  int id = m_nextId++;
  m_observers.push_back({id, std::move(fn)});
  return id;
}

void Windows::unobserve(int id) {
  std::erase_if(m_observers, [id](const Entry& e) { return e.id == id; });
}

// ---- OknoNormalne ----

std::shared_ptr<OknoNormalne> OknoNormalne::make(Size size, const std::string& title) {
  auto w = makeWidget<OknoNormalne>(nullptr, {0, 0}, size);
  w->setCaption(title);
  return w;
}

rt::Value OknoNormalne::defaultFrameState() {
  return rt::host().service<FrameDefaults>().state;
}

void OknoNormalne::setDefaultFrameState(const rt::Value& state) {
  rt::host().service<FrameDefaults>().state = state;
}

void OknoNormalne::init() {
  // The window takes a copy: a later change of the class-wide state does not reach windows that
  // already have theirs.
  m_frameState = defaultFrameState();
}

void OknoNormalne::setFrameState(const rt::Value& state) {
  m_frameState = state;
  notify(Change::Property);
}

bool OknoNormalne::maximised() const {
  return m_frameState.isNumber() && m_frameState.asNumber() == 2;
}

// Widget::show runs on every call, the opening steps only while the window is not open. The flag
// is set before notify, so a nested call cannot register the window twice.
void OknoNormalne::showWindow() {
  Widget::show();
  if (m_open || isDestroyed()) return;
  m_open = true;
  notify(Change::Shown);
  Windows::of(rt::host()).opened(*this);
}

// The window is reported closed before Widget::destroy, so observers still meet it undestroyed.
// `keep` is needed because the list may hold the last reference.
void OknoNormalne::destroy() {
  if (isDestroyed()) return;
  std::shared_ptr<Widget> keep = sharedWidget();
  if (m_open) {
    m_open = false;
    notify(Change::Shown);
    Windows::of(rt::host()).closed(*this);
  }
  Widget::destroy();
}

void OknoNormalne::initArgs(rt::Args& args) {
  setSize(sizeFrom(arg(args, 0)));
  setCaption(textOf(arg(args, 1)));
}

// ---- OknoModalne ----

std::shared_ptr<OknoModalne> OknoModalne::make(Size size, const std::string& title, Widget* owner) {
  auto w = makeWidget<OknoModalne>(nullptr, {0, 0}, size);
  w->setCaption(title);
  if (owner) w->m_owner = owner->sharedWidget();
  return w;
}

void OknoModalne::init() {
  OknoNormalne::init();
  // A modal window keeps the size it was made with.
  setFrameState({});
  // The callback is stored in the window itself, so a strong pointer here would make the window
  // own itself. Once the window is gone the callback does nothing.
  std::weak_ptr<Widget> weak = sharedWidget();
  m_defaultClose = rt::Value(rt::Callback([weak](rt::Args&) {
    if (auto w = std::static_pointer_cast<OknoModalne>(weak.lock())) w->runClose();
    return rt::Value();
  }));
  close = m_defaultClose;
}

void OknoModalne::initArgs(rt::Args& args) {
  OknoNormalne::initArgs(args);
  if (auto o = rt::objectOf<Widget>(arg(args, 2))) m_owner = o;
}

// Example: a page saves the default close and sets a wrapper that calls it. Calling the saved
// default enters here, sees a replaced callback and runs the wrapper; the wrapper's call enters
// again with m_closing set and reaches destroy. A wrapper that does not call the default leaves
// the window open.
void OknoModalne::runClose() {
  // The default action passes through a replaced close callback once; if that
  // callback comes back here (it wraps the default), the window just goes.
  if (close.isCallback() && !(close == m_defaultClose) && !m_closing) {
    std::shared_ptr<Widget> keep = sharedWidget();
    m_closing = true;
    // A copy is called because destroy clears `close`, possibly while this very callback is
    // running.
    rt::Value cb = close;
    rt::Args args{rt::Value(keep)};
    try {
      cb.call(args);
    } catch (...) {
      // Without this reset, a callback that threw would be bypassed at the next close.
      m_closing = false;
      throw;
    }
    m_closing = false;
    return;
  }
  destroy();
}

// True means the request was delivered, not that the window is gone: a replaced callback may keep
// it open.
bool OknoModalne::userClose() {
  if (!m_open) return false;
  std::shared_ptr<Widget> keep = sharedWidget();
  if (close.isCallback()) {
    rt::Value cb = close;
    rt::Args args{rt::Value(keep)};
    cb.call(args);
  } else {
    destroy();
  }
  return true;
}

void OknoModalne::create(const rt::Value& help) {
  Widget::create(help);
  drawingArea();
}

// Made on first use as a borderless child of the window's size; later calls give the same frame.
std::shared_ptr<Widget> OknoModalne::drawingArea() {
  if (!m_area) {
    auto area = makeWidget<Ramka>(this, {0, 0}, m_size);
    area->setBorder(false);
    m_area = area;
  }
  return m_area;
}

void OknoModalne::showWindow() {
  OknoNormalne::showWindow();
}

void OknoModalne::destroy() {
  if (isDestroyed()) return;
  std::shared_ptr<Widget> keep = sharedWidget();
  // The close callback usually holds the window; dropping it breaks the cycle.
  close = rt::Value();
  OknoNormalne::destroy();
  // Dropped last, so observers told of the closing still get the existing area from drawingArea.
  m_area.reset();
}

// ---- OknoPostepu ----

std::shared_ptr<OknoPostepu> OknoPostepu::make(double steps, const std::string& caption) {
  auto w = makeWidget<OknoPostepu>(nullptr, {0, 0}, {300, 80});
  w->setFrameState({});
  w->setCaption(caption);
  w->setRange(steps);
  w->showWindow();
  return w;
}

void OknoPostepu::zrob() {
  setPosition(m_position + 1);
}

// The range is never below 0, which keeps the clamp in setPosition valid. A smaller range pulls
// the position back: at 8 of 10, setRange(5) gives 5 of 5.
void OknoPostepu::setRange(double steps) {
  m_range = std::max(0.0, steps);
  m_position = std::min(m_position, m_range);
  notify(Change::Value);
}

void OknoPostepu::setPosition(double pos) {
  // Steps past the end are harmless: at 3 of 3, zrob asks for 4, gets 3, and no notification goes
  // out.
  pos = std::clamp(pos, 0.0, m_range);
  if (pos == m_position) return;
  m_position = pos;
  notify(Change::Value);
}

void OknoPostepu::setPrzerywalne(bool cancellable) {
  if (cancellable == m_cancellable) return;
  m_cancellable = cancellable;
  notify(Change::Property);
}

// Only records the request and notifies; the window stays open.
bool OknoPostepu::userCancel() {
  if (!m_open || !m_cancellable) return false;
  m_cancelled = true;
  notify(Change::Value);
  return true;
}

void OknoPostepu::initArgs(rt::Args& args) {
  setSize({300, 80});
  setFrameState({});
  const rt::Value& steps = arg(args, 0);
  setRange(rt::numberOr(steps));
  setCaption(textOf(arg(args, 1)));
  showWindow();
}

// ---- PopupMenu ----

std::shared_ptr<PopupMenu> PopupMenu::make(Widget* owner) {
  auto w = makeWidget<PopupMenu>(nullptr, {0, 0}, {0, 0});
  if (owner) w->m_owner = owner->sharedWidget();
  return w;
}

void PopupMenu::addItem(const std::string& caption, const rt::Value& action) {
  m_items.push_back({caption, action});
  notify(Change::Items);
}

// On an open menu this only changes the owner and position; the menu is not registered again.
void PopupMenu::popup(Widget* owner, Point pos) {
  if (owner) m_owner = owner->sharedWidget();
  setPos(pos);
  if (m_open) return;
  m_open = true;
  notify(Change::Shown);
  Windows::of(rt::host()).opened(*this);
}

void PopupMenu::closeMenu() {
  if (!m_open) return;
  m_open = false;
  notify(Change::Shown);
  Windows::of(rt::host()).closed(*this);
}

// Item numbers are 1-based: with three items, 3 takes index 2, while 0 and 4 are refused. The menu
// closes first, then the item's action runs with the number and the menu, then ItemSelected fires.
bool PopupMenu::userPick(int n) {
  if (!m_open || n < 1 || n > static_cast<int>(m_items.size())) return false;
  std::shared_ptr<Widget> keep = sharedWidget();
  closeMenu();
  // Copied because the action may destroy the menu, which clears the items.
  rt::Value action = m_items[n - 1].action;
  if (action.isCallback()) {
    rt::Args args{n, rt::Value(keep)};
    action.call(args);
  }
  fire(Slot::ItemSelected, {n});
  return true;
}

bool PopupMenu::userDismiss() {
  if (!m_open) return false;
  closeMenu();
  return true;
}

void PopupMenu::destroy() {
  if (isDestroyed()) return;
  std::shared_ptr<Widget> keep = sharedWidget();
  closeMenu();
  // Actions may hold the menu; dropping them breaks such a cycle.
  m_items.clear();
  Widget::destroy();
}

void PopupMenu::initArgs(rt::Args& args) {
  if (auto o = rt::objectOf<Widget>(arg(args, 0))) m_owner = o;
}

}  // namespace core

using namespace core;

extern "C" rt::ClassObject* OKNONORMALNE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<OknoNormalne>("OknoNormalne", base)
        .method("show",
                [](OknoNormalne& w, rt::Args&) {
                  // Goes through showWindow, not plain Widget::show, so the window also gets
                  // registered as open.
                  w.showWindow();
                  return rt::Value(true);
                })
        .member(
            "frameState", [](const OknoNormalne& w) { return w.frameState(); },
            [](OknoNormalne& w, const rt::Value& v) { w.setFrameState(v); })
        .classMethod("defaultFrameState",
                     [](rt::ClassObject&, rt::Args& a) {
                       // With an argument it sets the state first, so the result is the new state;
                       // without one it only reads.
                       if (!a.empty()) OknoNormalne::setDefaultFrameState(a[0]);
                       return OknoNormalne::defaultFrameState();
                     })
        .finish();
  });
}

extern "C" rt::ClassObject* OKNOMODALNE() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OKNONORMALNE();
    return rt::ClassBuilder<OknoModalne>("OknoModalne", base)
        .method("drawingArea", [](OknoModalne& w, rt::Args&) { return rt::Value(w.drawingArea()); })
        .method("drawingAreaCurrentSize",
                [](OknoModalne& w, rt::Args&) { return toValue(w.drawingAreaCurrentSize()); })
        .member("close", &OknoModalne::close)
        .finish();
  });
}

extern "C" rt::ClassObject* OKNOPOSTEPU() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OKNONORMALNE();
    return rt::ClassBuilder<OknoPostepu>("OknoPostepu", base)
        .method("zrob",
                [](OknoPostepu& w, rt::Args&) {
                  w.zrob();
                  return rt::Value();
                })
        .method("przerwano", [](OknoPostepu& w, rt::Args&) { return rt::Value(w.przerwano()); })
        .member(
            "przerywalne", [](const OknoPostepu& w) { return rt::Value(w.przerywalne()); },
            [](OknoPostepu& w, const rt::Value& v) {
              // Anything but a logical true, numbers included, turns cancelling off.
              w.setPrzerywalne(v.isLogical() && v.asLogical());
            })
        .finish();
  });
}

extern "C" rt::ClassObject* POPUPMENU() {
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = WIDGET();
    return rt::ClassBuilder<PopupMenu>("PopupMenu", base)
        .method("addItem",
                [](PopupMenu& m, rt::Args& a) {
                  m.addItem(rt::textOf(rt::arg(a, 0)), rt::arg(a, 1));
                  // The new count is also the number of the item just added, as userPick takes it.
                  return rt::Value(static_cast<double>(m.items().size()));
                })
        .method("popup",
                [](PopupMenu& m, rt::Args& a) {
                  rt::Value o = rt::arg(a, 0);
                  // With nothing as owner, popup gets null and keeps the owner set earlier.
                  m.popup(o.isNothing() ? nullptr : o.as<Widget>().get(), pointFrom(rt::arg(a, 1)));
                  return rt::Value(true);
                })
        .finish();
  });
}
