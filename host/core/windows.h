// Windows of the core library and the window system's pop-up menu, as model
// objects on top of widget.h:
//
// - OknoNormalne: a top-level window with a title; the class-wide
//   defaultFrameState (per host) is the frame state new windows take: 2 =
//   maximised, nothing = none. The options object sets it from its option of
//   maximising windows.
// - OknoModalne: a modal window: make(size, title), create, drawingArea (the
//   parent for its contents), drawingAreaCurrentSize, the callback slot
//   `close`, show, destroy.
// - OknoPostepu: a progress window: make(steps) shows it at once; zrob()
//   advances one step, destroy closes it; a caption, the range and position,
//   and a cancel flag the user sets.
// - PopupMenu: items with captions (and optional actions of their own), an
//   itemSelected slot that gets the 1-based item number, popped up at a
//   position relative to its owner.
//
// Windows and menus that are shown are listed by the host's Windows service
// (in the order they were shown), whose observers a view uses to open and
// close its real windows. The service holds a shown window or menu, so one
// made by a local variable stays alive until it is closed or destroyed, as
// on screen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/widget.h"
#include "host/runtime/host.h"

extern "C" rt::ClassObject* OKNONORMALNE();
extern "C" rt::ClassObject* OKNOMODALNE();
extern "C" rt::ClassObject* OKNOPOSTEPU();
extern "C" rt::ClassObject* POPUPMENU();

namespace core {

// The windows and menus shown on the host now. One per host.
class Windows {
 public:
  // Told when a window or menu opens (true) or closes (false).
  using Observer = std::function<void(Widget& window, bool opened)>;

  static Windows& of(rt::Host& host);
  // Shown windows and menus, in the order they opened.
  std::vector<std::shared_ptr<Widget>> shown() const;
  // The last shown window or menu of type T, or null.
  template <class T>
  std::shared_ptr<T> top() const {
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
      if (auto w = std::dynamic_pointer_cast<T>(*it)) return w;
    }
    return nullptr;
  }

  void opened(Widget& w);
  void closed(Widget& w);
  bool isShown(const Widget& w) const;

  int observe(Observer fn);
  void unobserve(int id);

 private:
  std::vector<std::shared_ptr<Widget>> m_shown;
  struct Entry {
    int id;
    Observer fn;
  };
  std::vector<Entry> m_observers;
  int m_nextId = 1;
};

// A normal top-level window. Its caption is its title; its size the size of
// its client area.
class OknoNormalne : public Widget {
 public:
  RT_CLASS(OKNONORMALNE)
  static std::shared_ptr<OknoNormalne> make(Size size, const std::string& title);

  // Class-wide, per host: the frame state new windows take (2 = maximised,
  // nothing = none).
  static rt::Value defaultFrameState();
  static void setDefaultFrameState(const rt::Value& state);

  // This window's frame state, taken from defaultFrameState on init.
  const rt::Value& frameState() const { return m_frameState; }
  void setFrameState(const rt::Value& state);
  bool maximised() const;

  // Opens the window (Windows service, Change::Shown) and shows it.
  virtual void showWindow();
  // On a window, show opens it (as the by-name `show`).
  void show() { showWindow(); }
  bool isOpen() const { return m_open; }
  // Closes the window and destroys it with its contents.
  void destroy() override;
  void init() override;
  void initArgs(rt::Args& args) override;
  rt::Value snapshot() const override { return {}; }

 protected:
  bool m_open = false;

 private:
  rt::Value m_frameState;
};

// A modal window. Its contents go into drawingArea(), a frame without border
// that fills the client area. The `close` slot holds the close action: at
// first a callback that destroys the window. A page may replace it; the
// default action then runs the replaced one, so a button bound to the
// default action (taken before the replacement) still passes through it.
class OknoModalne : public OknoNormalne {
 public:
  RT_CLASS(OKNOMODALNE)
  static std::shared_ptr<OknoModalne> make(Size size, const std::string& title,
                                           Widget* owner = nullptr);

  // Makes the drawing area (once).
  void create(const rt::Value& help = {}) override;
  // The drawing area; made by create (or on first use).
  std::shared_ptr<Widget> drawingArea();
  Size drawingAreaCurrentSize() const { return m_size; }
  // Opens the window (as showWindow).
  void showWindow() override;
  Widget* owner() const { return m_owner.lock().get(); }

  // The close slot: nothing or a callback with the arguments {window}.
  rt::Value close;
  // The callback the slot holds at first.
  const rt::Value& defaultClose() const { return m_defaultClose; }

  // User side: the frame's close box: runs the close slot (nothing bound:
  // the window is destroyed). False when the window is not open.
  bool userClose();

  void init() override;
  void initArgs(rt::Args& args) override;
  void destroy() override;

 private:
  void runClose();
  std::shared_ptr<Widget> m_area;
  rt::Value m_defaultClose;
  std::weak_ptr<Widget> m_owner;
  bool m_closing = false;
};

// Progress window: make(steps) shows it. Position runs from 0 to range.
// A window is not cancellable unless made so (setPrzerywalne): a pass that
// cannot be stopped half way shows no cancel button.
class OknoPostepu : public OknoNormalne {
 public:
  RT_CLASS(OKNOPOSTEPU)
  static std::shared_ptr<OknoPostepu> make(double steps, const std::string& caption = "");

  // One step done; the position never passes the range.
  void zrob();
  double range() const { return m_range; }
  void setRange(double steps);
  double position() const { return m_position; }
  void setPosition(double pos);
  // Whether the window offers the user a way to stop (false at first).
  bool przerywalne() const { return m_cancellable; }
  void setPrzerywalne(bool cancellable);
  // True once the user asked to stop (userCancel); the caller decides.
  bool przerwano() const { return m_cancelled; }
  // User side: the cancel button. False when the window is not open or not
  // cancellable.
  bool userCancel();
  void initArgs(rt::Args& args) override;

 private:
  double m_range = 0;
  double m_position = 0;
  bool m_cancellable = false;
  bool m_cancelled = false;
};

// Pop-up menu: make(owner); addItem; popup(owner, pos) shows it with its top
// left corner at pos, in the owner's layout units (y upward from the owner's
// lower left corner): {0, 0} opens it right under the owner. Not a child of
// its owner: the owner's child list does not change.
class PopupMenu : public Widget {
 public:
  RT_CLASS(POPUPMENU)
  static std::shared_ptr<PopupMenu> make(Widget* owner);

  struct Item {
    std::string caption;
    rt::Value action;  // nothing, or a callback with {item number, menu}
  };
  void addItem(const std::string& caption, const rt::Value& action = {});
  const std::vector<Item>& items() const { return m_items; }
  Widget* owner() const { return m_owner.lock().get(); }

  // Shows the menu at pos relative to `owner` (null keeps the owner).
  void popup(Widget* owner, Point pos);
  bool isOpen() const { return m_open; }
  Point popupPos() const { return m_pos; }
  // Closes the menu without a choice.
  void closeMenu();

  // User side: chooses item n: the menu closes, the item's own action runs,
  // then itemSelected with n. False when the menu is not open or n is out of
  // range.
  bool userPick(int n);
  // User side: dismisses the menu (Esc, click outside): closes, no callback.
  bool userDismiss();
  void initArgs(rt::Args& args) override;
  rt::Value snapshot() const override { return {}; }
  // Closes the menu, then destroys it.
  void destroy() override;

 private:
  std::vector<Item> m_items;
  std::weak_ptr<Widget> m_owner;
  bool m_open = false;
};

}  // namespace core
