#include "gui/qt/options_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/qt/focus_order.h"
#include "gui/qt/geometry.h"
#include "gui/qt/guarded.h"
#include "gui/qt/host_session.h"
#include "gui/qt/widget_views.h"
#include "gui/qt/window_views.h"
#include "host/common/dialogs.h"
#include "host/core/focus.h"
#include "host/core/widgets.h"
#include "host/runtime/error.h"
#include "host/runtime/names.h"
#include "host/services/application.h"

namespace gui {

namespace {

constexpr double kMargin = 10;
using core::kPageWidth;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

constexpr int kPageRole = Qt::UserRole + 1;
constexpr int kRankRole = Qt::UserRole + 2;

// Text as the search compares it: lower case and without Polish marks, so
// "haslo" finds "Hasło".
QString searchForm(const QString& text) {
  const QString d = text.normalized(QString::NormalizationForm_D).toLower();
  QString out;
  out.reserve(d.size());
  for (QChar c : d) {
    if (c.category() == QChar::Mark_NonSpacing) continue;
    out += c == QChar(0x0142) ? QChar('l') : c;
  }
  return out;
}

// The caption of the page's first section heading, "" when it has none.
std::string firstHeading(const core::Widget& page) {
  for (const auto& child : page.children()) {
    const auto* label = dynamic_cast<const core::Napis*>(child.get());
    if (label && label->heading()) return label->caption();
  }
  return {};
}

struct Extent {
  double top;
  double bottom;
  double right;
};

// Where the page's fields lie, in its y-up units. A drop-down list counts
// with its closed box only: the room below it is for the opened list, which
// Qt draws over everything else.
Extent fieldsExtent(const core::Widget& page, double startLine, double endLine) {
  Extent e{startLine + core::kPageRowHeight, endLine + core::kPageRowStep, kPageWidth};
  for (const auto& child : page.children()) {
    const core::RowBox box = core::rowBox(*child);
    e.top = std::max(e.top, child->currentPos().y + child->currentSize().h);
    e.bottom = std::min(e.bottom, box.bottom);
    e.right = std::max(e.right, box.left + child->currentSize().w);
  }
  return e;
}

}  // namespace

int scopeRank(const std::string& scope) {
  if (rt::sameName(scope, "FIRMA")) return 0;
  if (rt::sameName(scope, "USTAW")) return 1;
  if (rt::sameName(scope, "CORE")) return 2;
  return 3;
}

QString scopeHeading(const std::string& scope) {
  if (rt::sameName(scope, "FIRMA")) return QStringLiteral("Dane firmy");
  if (rt::sameName(scope, "USTAW")) return QStringLiteral("Ustawienia");
  if (rt::sameName(scope, "CORE")) return QStringLiteral("Program");
  return QStringLiteral("Pozostałe");
}

OptionsDialog::OptionsDialog(const std::vector<rt::ClassObject*>& pageClasses,
                             rt::ObjectPtr options, std::function<void()> restart, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)), m_restart(std::move(restart)) {
  QString title = QStringLiteral("Opcje programu");
  const rt::Value company = rt::host().get("FirmaPelna");
  if (company.isText() && !company.asText().empty())
    title += QStringLiteral(" – ") + qs(company.asText());
  setWindowTitle(title);
  if (!layoutFontChosen()) useLayoutFont();
  setFont(QApplication::font());
  m_windows = std::make_unique<WindowBridge>(rt::host(), this);

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  m_search = new QLineEdit;
  m_search->setPlaceholderText(QStringLiteral("Szukaj opcji…"));
  m_search->setClearButtonEnabled(true);
  m_list = new QTreeWidget;
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(false);
  m_list->setIndentation(12);
  m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 3px 0; }"));
  leftLayout->addWidget(m_search);
  leftLayout->addWidget(m_list);

  m_stack = new QStackedWidget;
  auto* empty = new QLabel(QStringLiteral("Brak stron opcji do pokazania."));
  empty->setAlignment(Qt::AlignCenter);
  m_stack->addWidget(empty);

  auto* splitter = new QSplitter;
  splitter->addWidget(left);
  splitter->addWidget(m_stack);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 640});

  auto* buttons = new QDialogButtonBox;
  m_ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  m_apply = buttons->addButton(QStringLiteral("&Zastosuj"), QDialogButtonBox::ApplyRole);
  m_cancel = buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
  m_ok->setDefault(true);
  m_apply->setAutoDefault(false);
  m_cancel->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(buttons);

  // A page that makes the host take the company anew while it loads (the
  // first choice of the warehouse mode) has every page loaded again once
  // the dialog is built, so that all of them show the company as it is now.
  setCompanyReloaded(rt::host(), [this] {
    if (m_reloadPending) return;
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
      m_reloadPending = false;
      reloadPages();
    });
  });
  for (rt::ClassObject* cls : pageClasses) {
    if (cls) addPage(*cls);
  }
  m_list->expandAll();
  chainFocus();

  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { setFilter(t); });
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    const QVariant v = item->data(0, kPageRole);
    if (v.isValid()) showPage(v.toInt());
  });
  // The first page listed is the first shown.
  for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = m_list->topLevelItem(g);
    if (group->childCount() > 0) {
      showPage(group->child(0)->data(0, kPageRole).toInt());
      break;
    }
  }
  // The marks follow the user's edits: the model tells no one about a change
  // as a whole page, so the pages are compared with their snapshots a few
  // times a second while the dialog is open.
  auto* marks = new QTimer(this);
  marks->setInterval(300);
  connect(marks, &QTimer::timeout, this, [this] { updateModified(); });
  marks->start();
  resize(960, 660);
}

OptionsDialog::~OptionsDialog() {
  setCompanyReloaded(rt::host(), {});
  for (auto& p : m_pages) p->tree.reset();
  m_windows.reset();
}

QTreeWidgetItem* OptionsDialog::groupFor(const std::string& scope) {
  const QString heading = scopeHeading(scope);
  for (auto& [h, item] : m_groups) {
    if (qs(h) == heading) return item;
  }
  // Groups stand in a fixed order whatever order their pages come in.
  const int rank = scopeRank(scope);
  int at = 0;
  while (at < m_list->topLevelItemCount() &&
         m_list->topLevelItem(at)->data(0, kRankRole).toInt() <= rank) {
    ++at;
  }
  auto* item = new QTreeWidgetItem(QStringList{heading});
  m_list->insertTopLevelItem(at, item);
  item->setData(0, kRankRole, rank);
  item->setFlags(Qt::ItemIsEnabled);
  QFont f = item->font(0);
  f.setBold(true);
  item->setFont(0, f);
  m_groups.emplace_back(heading.toStdString(), item);
  return item;
}

void OptionsDialog::addPage(rt::ClassObject& cls) {
  bool added = false;
  if (!guarded([&] { added = m_driver.add(cls); }) || !added) return;
  const core::DriverPage& driven = m_driver.pages().back();
  auto p = std::make_unique<Page>();
  p->title = qs(driven.title);
  buildPanel(*p, driven);
  const int index = static_cast<int>(m_pages.size());
  p->item = new QTreeWidgetItem(groupFor(driven.scope), QStringList{p->title});
  p->item->setData(0, kPageRole, index);
  m_pages.push_back(std::move(p));
}

void OptionsDialog::buildPanel(Page& p, const core::DriverPage& driven) {
  auto* panel = new QWidget;
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  // Owned by the panel also while hidden and out of the layout.
  auto* title = new QLabel(p.title, panel);
  QFont f = title->font();
  f.setBold(true);
  if (f.pixelSize() > 0) {
    f.setPixelSize(f.pixelSize() * 5 / 4);
  } else {
    f.setPointSizeF(f.pointSizeF() * 1.25);
  }
  title->setFont(f);
  auto* revertButton = new QPushButton(QStringLiteral("Cofnij &zmiany"));
  revertButton->setAutoDefault(false);
  revertButton->setToolTip(QStringLiteral("Przywraca wartości pól z chwili otwarcia okna"));
  const int index = static_cast<int>(m_pages.size());
  connect(revertButton, &QPushButton::clicked, this, [this, index] { revert(index); });
  // A page whose first heading already names it needs no title line above.
  if (const core::Widget* w = driven.widget(); w && firstHeading(*w) == p.title.toStdString()) {
    title->hide();
    top->addStretch(1);
  } else {
    top->addWidget(title, 1);
  }
  p.titleLabel = title;
  p.revertButton = revertButton;
  top->addWidget(revertButton);
  v->addLayout(top);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(false);
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("pageArea"));
  double rootTop = core::pageHeight(driven.count);
  double bottom = 0;
  double right = kPageWidth;
  if (core::Widget* w = driven.widget()) {
    if (!w->children().empty()) {
      const Extent e = fieldsExtent(*w, driven.startLine, driven.endLine);
      rootTop = e.top + kMargin;
      bottom = e.bottom - kMargin;
      right = e.right;
    }
    area->resize(toPixels(right + 2 * kMargin), toPixels(rootTop - bottom));
    p.tree = std::make_unique<ViewTree>(*w, area, rootTop);
    // Texts are as wide as the font makes them, not as the model guessed.
    const int shown = area->childrenRect().right() + toPixels(kMargin);
    area->resize(std::max(shown, toPixels(kPageWidth + kMargin)), area->height());
  } else {
    area->resize(toPixels(right + 2 * kMargin), toPixels(rootTop));
  }
  scroll->setWidget(area);
  v->addWidget(scroll, 1);
  p.area = area;
  p.scroll = scroll;
  p.panel = panel;
  m_stack->addWidget(panel);
}

void OptionsDialog::reloadPages() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    guarded([&] { m_driver.reload(i); });
  }
  updateModified();
}

int OptionsDialog::currentPage() const {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    if (m_stack->currentWidget() == m_pages[i]->panel) return static_cast<int>(i);
  }
  return -1;
}

void OptionsDialog::showPage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  Page& p = *m_pages[index];
  // A page the program shows (one that refused OK) is listed again even
  // when the search had left it out.
  if (!pageListed(index)) m_search->clear();
  m_stack->setCurrentWidget(p.panel);
  if (m_list->currentItem() != p.item) m_list->setCurrentItem(p.item);
}

QWidget* OptionsDialog::viewOf(const core::Widget* w) const {
  for (const auto& p : m_pages) {
    if (p->tree) {
      if (QWidget* q = p->tree->viewOf(w)) return q;
    }
  }
  return nullptr;
}

bool OptionsDialog::save() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    Page& p = *m_pages[i];
    bool ok = false;
    if (!guarded([&] { ok = m_driver.valid(i); })) {
      showPage(static_cast<int>(i));
      return false;
    }
    if (ok) continue;
    showPage(static_cast<int>(i));
    // The page pointed at the bad field through the host's focus; the Qt
    // focus follows it now that the page is the one on show.
    if (core::Widget* bad = core::Focus::of(rt::host()).focused(); bad && p.tree) {
      if (QWidget* q = p.tree->viewOf(bad)) {
        q->setFocus(Qt::OtherFocusReason);
        p.scroll->ensureWidgetVisible(q);
      }
    }
    return false;
  }
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    if (!guarded([&] { m_driver.save(i); })) {
      showPage(static_cast<int>(i));
      return false;
    }
  }
  if (m_options && !guarded([&] {
        rt::Args none;
        m_options->send("zapisz", none);
      })) {
    return false;
  }
  const rt::Value app = rt::host().get("oApp");
  if (app.isObject()) {
    if (auto a = std::dynamic_pointer_cast<services::Aplikacja>(app.asObject())) {
      if (a->takeRestartRequest() && m_restart) m_restart();
    }
  }
  return true;
}

void OptionsDialog::accept() {
  if (save()) QDialog::accept();
}

bool OptionsDialog::apply() {
  if (!save()) return false;
  // What was saved is what "Cofnij zmiany" and the marks compare with now.
  guarded([&] { m_driver.takeSnapshots(); });
  updateModified();
  return true;
}

void OptionsDialog::reject() {
  bool changed = false;
  guarded([&] { changed = m_driver.anyModified(); });
  if (!changed) {
    QDialog::reject();
    return;
  }
  common::Dialogs::Answer answer = common::Dialogs::Answer::Cancel;
  if (!guarded([&] { answer = common::PytanieZAnulowaniem("Zapisać zmiany?"); })) return;
  switch (answer) {
    case common::Dialogs::Answer::Yes:
      accept();
      break;
    case common::Dialogs::Answer::No:
      QDialog::reject();
      break;
    case common::Dialogs::Answer::Cancel:
      break;
  }
}

void OptionsDialog::revert(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  guarded([&] { m_driver.revert(static_cast<std::size_t>(index)); });
  updateModified();
}

void OptionsDialog::chainFocus() {
  // Search box, page list, the fields of the page on show in layout order
  // (the hidden pages' fields are passed over by Qt), its "Cofnij zmiany",
  // then the dialog's buttons.
  std::vector<QWidget*> chain{m_search, m_list};
  for (const auto& p : m_pages) {
    if (p->tree) {
      for (QWidget* w : arrangePageFocus(*p->tree)) chain.push_back(w);
    }
    chain.push_back(p->revertButton);
  }
  chain.insert(chain.end(), {m_ok, m_apply, m_cancel});
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool OptionsDialog::markedModified(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size()) && m_pages[index]->modified;
}

void OptionsDialog::updateModified() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    Page& p = *m_pages[i];
    bool changed = false;
    guarded([&] { changed = m_driver.modified(i); });
    if (changed == p.modified) continue;
    p.modified = changed;
    // A changed page is listed in italics with a bullet, as desktop options
    // dialogs mark unsaved pages.
    p.item->setText(0, changed ? p.title + QStringLiteral(" •") : p.title);
    QFont f = p.item->font(0);
    f.setItalic(changed);
    p.item->setFont(0, f);
  }
}

bool OptionsDialog::pageListed(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size()) &&
         !m_pages[index]->item->isHidden();
}

void OptionsDialog::setFilter(const QString& text) {
  const QString needle = searchForm(text.trimmed());
  int firstShown = -1;
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    Page& p = *m_pages[i];
    bool match = needle.isEmpty() || searchForm(p.title).contains(needle);
    if (!match) {
      if (core::Widget* w = m_driver.pages()[i].widget()) {
        for (const std::string& t : searchTexts(*w)) {
          if (searchForm(qs(t)).contains(needle)) {
            match = true;
            break;
          }
        }
      }
    }
    p.item->setHidden(!match);
    if (match && firstShown < 0) firstShown = static_cast<int>(i);
  }
  for (auto& [h, group] : m_groups) {
    bool any = false;
    for (int c = 0; c < group->childCount(); ++c) any = any || !group->child(c)->isHidden();
    group->setHidden(!any);
  }
  const int current = currentPage();
  if ((current < 0 || !pageListed(current)) && firstShown >= 0) showPage(firstShown);
}

}  // namespace gui
