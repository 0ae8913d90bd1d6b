#include "gui/qt/window_views.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>

#include "gui/qt/geometry.h"
#include "gui/qt/guarded.h"
#include "gui/qt/widget_views.h"
#include "host/core/focus.h"
#include "host/core/windows.h"

namespace gui {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// A modal window's Qt dialog: the close box and Esc go to the model's close
// slot; the model decides whether the window really goes.
class ModalDialog : public QDialog {
 public:
  ModalDialog(std::shared_ptr<core::OknoModalne> model, QWidget* owner)
      : QDialog(owner), m_model(model) {}
  bool closingFromModel = false;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (closingFromModel) return QDialog::closeEvent(e);
    e->ignore();
    if (auto m = m_model.lock()) guarded([&] { m->userClose(); });
  }
  void reject() override {
    if (closingFromModel) return QDialog::reject();
    if (auto m = m_model.lock()) guarded([&] { m->userClose(); });
  }

 private:
  std::weak_ptr<core::OknoModalne> m_model;
};

// A progress window's Qt dialog. A pass may advance its window a million
// times; the dialog is drawn at most kPaintsPerSecond times a second, and
// whenever it is drawn the event loop runs (the dialog is window-modal), so
// the program stays responsive without each step paying for a repaint. Ten
// drawings a second move the bar smoothly enough and keep their cost (well
// under a millisecond each on the offscreen platform, and what they evict
// from the caches) near 1 % of a pass. The clock is read every few steps
// only. Without a way to stop (the model's
// przerywalne), the dialog has no cancel button and Esc or its close box do
// nothing.
class ProgressDialog : public QProgressDialog {
 public:
  static constexpr int kPaintsPerSecond = 10;
  static constexpr unsigned kStepsPerClockRead = 16;

  ProgressDialog(std::shared_ptr<core::OknoPostepu> model, QWidget* owner)
      : QProgressDialog(owner), m_model(model) {
    setWindowTitle(QStringLiteral("Postęp"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    showCancel(model->przerywalne());
    QObject::connect(this, &QProgressDialog::canceled, this, [this] {
      if (auto m = m_model.lock()) guarded([&] { m->userCancel(); });
    });
    paint(*model);
  }

  // `m` is the model this dialog shows (the one telling its observers).
  void changed(const core::OknoPostepu& m, core::Change c) {
    if (c == core::Change::Value) {
      // A step between the first and the last costs a count, and every few
      // steps a look at the clock.
      const bool ends = m.position() >= m.range() || m.position() == 0;
      if (!ends && ++m_steps % kStepsPerClockRead != 0) return;
      const auto now = std::chrono::steady_clock::now();
      if (!ends && now - m_painted < std::chrono::milliseconds(1000 / kPaintsPerSecond)) return;
      paint(m);
      return;
    }
    if (c == core::Change::Property || c == core::Change::Caption) {
      showCancel(m.przerywalne());
      paint(m);
    }
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (m_cancellable) return QProgressDialog::closeEvent(e);
    e->ignore();
  }
  void reject() override {
    if (m_cancellable) QProgressDialog::reject();
  }

 private:
  void showCancel(bool cancellable) {
    if (cancellable == m_cancellable && m_cancelShown) return;
    m_cancellable = cancellable;
    m_cancelShown = true;
    if (cancellable) {
      setCancelButtonText(QStringLiteral("Przerwij"));
    } else {
      setCancelButton(nullptr);
    }
  }
  void paint(const core::OknoPostepu& m) {
    m_painted = std::chrono::steady_clock::now();
    setLabelText(qs(m.caption()));
    setMaximum(static_cast<int>(m.range()));
    // Window-modal: setValue lets the event loop run, so the dialog repaints
    // and the program answers while the page works.
    setValue(static_cast<int>(m.position()));
  }

  std::weak_ptr<core::OknoPostepu> m_model;
  std::chrono::steady_clock::time_point m_painted;
  unsigned m_steps = 0;
  bool m_cancellable = false;
  bool m_cancelShown = false;
};

}  // namespace

struct WindowBridge::Open {
  std::weak_ptr<core::Widget> model;
  QPointer<QWidget> window;
  std::unique_ptr<ViewTree> tree;
  int observer = 0;
};

WindowBridge::WindowBridge(rt::Host& host, QWidget* owner) : m_host(host), m_owner(owner) {
  m_windowsObserver = core::Windows::of(host).observe([this](core::Widget& w, bool open) {
    if (open) {
      opened(w);
    } else {
      closed(w);
    }
  });
  m_focusObserver = core::Focus::of(host).observe([](core::Widget*, core::Widget* gained) {
    if (!gained) return;
    if (QWidget* q = ViewTree::findView(gained)) {
      if (!q->hasFocus()) q->setFocus(Qt::OtherFocusReason);
    }
  });
}

WindowBridge::~WindowBridge() {
  core::Windows::of(m_host).unobserve(m_windowsObserver);
  core::Focus::of(m_host).unobserve(m_focusObserver);
  for (auto& [w, o] : m_open) {
    if (auto m = o->model.lock()) m->unobserve(o->observer);
    o->tree.reset();
    if (auto* modal = dynamic_cast<ModalDialog*>(o->window.data())) modal->closingFromModel = true;
    delete o->window.data();
  }
}

QWidget* WindowBridge::windowOf(const core::Widget* w) const {
  auto it = m_open.find(w);
  return it == m_open.end() ? nullptr : it->second->window.data();
}

void WindowBridge::opened(core::Widget& w) {
  if (m_open.count(&w)) return;
  auto open = std::make_unique<Open>();
  open->model = w.sharedWidget();
  Open& o = *open;
  m_open.emplace(&w, std::move(open));

  if (auto* menuModel = dynamic_cast<core::PopupMenu*>(&w)) {
    auto* menu = new QMenu(m_owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto& items = menuModel->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Captions are shown as written: '&' is no mnemonic here.
      QString caption = qs(items[i].caption);
      caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* a = menu->addAction(caption);
      const int n = static_cast<int>(i) + 1;
      QObject::connect(a, &QAction::triggered, menu, [weak = o.model, n] {
        if (auto m = std::dynamic_pointer_cast<core::PopupMenu>(weak.lock())) {
          guarded([&] { m->userPick(n); });
        }
      });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [weak = o.model] {
      // Qt hides the menu before it tells which item was chosen; only a menu
      // still open once that is done was dismissed without a choice.
      QTimer::singleShot(0, qApp, [weak] {
        auto m = std::dynamic_pointer_cast<core::PopupMenu>(weak.lock());
        if (m && m->isOpen()) guarded([&] { m->userDismiss(); });
      });
    });
    QPoint at(0, 0);
    if (QWidget* ownerView = ViewTree::findView(menuModel->owner())) {
      at = ownerView->mapToGlobal(
          toQtPoint(menuModel->popupPos(), menuModel->owner()->currentSize().h));
    } else if (m_owner) {
      at = m_owner->mapToGlobal(QPoint(0, 0));
    }
    o.window = menu;
    // The menu hangs down from the point, as menus do: {0, 0} opens it right
    // under its owner.
    menu->popup(at);
    return;
  }

  if (dynamic_cast<core::OknoPostepu*>(&w)) {
    auto* dlg =
        new ProgressDialog(std::static_pointer_cast<core::OknoPostepu>(w.sharedWidget()), m_owner);
    o.observer = w.observe([dlg](core::Widget& m, core::Change c) {
      dlg->changed(static_cast<const core::OknoPostepu&>(m), c);
    });
    o.window = dlg;
    dlg->show();
    return;
  }

  // Modal and normal windows: a dialog showing the drawing area (or the
  // window's own children).
  auto* modal = dynamic_cast<core::OknoModalne*>(&w);
  QDialog* dlg = modal ? new ModalDialog(
                             std::static_pointer_cast<core::OknoModalne>(w.sharedWidget()), m_owner)
                       : new QDialog(m_owner);
  dlg->setWindowTitle(qs(w.caption()));
  const core::Size size = w.currentSize();
  dlg->setFixedSize(toPixels(size.w), toPixels(size.h));
  core::Widget* content = &w;
  if (modal) content = modal->drawingArea().get();
  o.tree = std::make_unique<ViewTree>(
      *content, dlg, content->currentSize().h > 0 ? content->currentSize().h : size.h);
  o.observer = w.observe([dlg](core::Widget& m, core::Change c) {
    if (c == core::Change::Caption) dlg->setWindowTitle(qs(m.caption()));
  });
  o.window = dlg;
  if (modal) {
    dlg->setWindowModality(Qt::ApplicationModal);
  } else if (auto* normal = dynamic_cast<core::OknoNormalne*>(&w); normal && normal->maximised()) {
    dlg->setWindowState(Qt::WindowMaximized);
  }
  dlg->show();
}

void WindowBridge::closed(core::Widget& w) {
  auto it = m_open.find(&w);
  if (it == m_open.end()) return;
  std::unique_ptr<Open> o = std::move(it->second);
  m_open.erase(it);
  if (!w.isDestroyed()) w.unobserve(o->observer);
  o->tree.reset();
  if (QWidget* win = o->window) {
    if (auto* modal = dynamic_cast<ModalDialog*>(win)) modal->closingFromModel = true;
    if (auto* menu = dynamic_cast<QMenu*>(win)) {
      menu->close();
      return;
    }
    win->hide();
    win->deleteLater();
  }
}

}  // namespace gui
