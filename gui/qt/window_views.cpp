#include "gui/qt/window_views.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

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

  if (auto* progress = dynamic_cast<core::OknoPostepu*>(&w)) {
    auto* dlg = new QProgressDialog(m_owner);
    dlg->setWindowTitle(QStringLiteral("Postęp"));
    dlg->setCancelButtonText(QStringLiteral("Przerwij"));
    dlg->setLabelText(qs(progress->caption()));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setMinimumDuration(0);
    dlg->setAutoClose(false);
    dlg->setAutoReset(false);
    dlg->setRange(0, static_cast<int>(progress->range()));
    dlg->setValue(static_cast<int>(progress->position()));
    QObject::connect(dlg, &QProgressDialog::canceled, dlg, [weak = o.model] {
      if (auto m = std::dynamic_pointer_cast<core::OknoPostepu>(weak.lock())) {
        guarded([&] { m->userCancel(); });
      }
    });
    o.observer = w.observe([dlg](core::Widget& m, core::Change c) {
      auto& p = static_cast<core::OknoPostepu&>(m);
      if (c == core::Change::Value || c == core::Change::Property || c == core::Change::Caption) {
        dlg->setLabelText(qs(p.caption()));
        dlg->setMaximum(static_cast<int>(p.range()));
        // A window-modal progress dialog lets the event loop run here, so
        // it repaints and its cancel button works while the page works.
        dlg->setValue(static_cast<int>(p.position()));
      }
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
