// The Qt view of list boxes: a QListWidget, one row per item. Moving the
// current row goes to the model as userSetCurrent; a double click or Enter
// on a row chooses it (userChoose), which for a macro list puts the macro
// into its target field.
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>

#include "gui/qt/binding.h"
#include "host/core/pole_listy.h"

namespace gui {

namespace {

class ListBinding : public Binding {
 public:
  ListBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_list(new QListWidget(parent)) {
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    QObject::connect(m_list, &QListWidget::currentRowChanged, m_list, [this](int row) {
      if (row < 0) return;
      act([row](core::Widget& w) { static_cast<core::PoleListy&>(w).userSetCurrent(row + 1); });
    });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, m_list,
                     [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    m_keys = new EnterFilter(this, m_list);
    m_list->installEventFilter(m_keys);
  }
  QWidget* widget() const override { return m_list; }
  void refreshItems() override {
    auto* l = modelAs<core::PoleListy>();
    if (!l) return;
    QSignalBlocker block(m_list);
    m_list->clear();
    for (const auto& item : l->items()) m_list->addItem(QString::fromStdString(item.text));
  }
  void refreshValue() override {
    auto* l = modelAs<core::PoleListy>();
    if (!l) return;
    QSignalBlocker block(m_list);
    m_list->setCurrentRow(l->currentItem() - 1);
  }

 private:
  class EnterFilter : public QObject {
   public:
    EnterFilter(ListBinding* binding, QObject* parent) : QObject(parent), m_binding(binding) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          m_binding->choose(m_binding->m_list->currentRow());
          return true;
        }
      }
      return QObject::eventFilter(watched, event);
    }

   private:
    ListBinding* m_binding;
  };

  void choose(int row) {
    if (row < 0) return;
    act([row](core::Widget& w) { static_cast<core::PoleListy&>(w).userChoose(row + 1); });
  }

  QListWidget* m_list;
  EnterFilter* m_keys = nullptr;
};

}  // namespace

std::unique_ptr<Binding> makeListBinding(const std::shared_ptr<core::Widget>& m, QWidget* parent) {
  return std::make_unique<ListBinding>(m, parent);
}

}  // namespace gui
