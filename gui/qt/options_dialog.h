// The options dialog of the reference host: the views of core::PageDriver,
// which drives the pages through their protocol (count, scope, tworzPola,
// wczytaj, store; poprawnie and zapisz on OK; restore for "Cofnij zmiany").
//
// On the left a list of the pages grouped by scope under Polish headings,
// with a search box that filters pages by the texts of their captions and
// labels; a page whose fields differ from what it showed when the dialog
// opened is marked in the list. On the right the chosen page in a scrolled
// area. OK runs `poprawnie` on every page first; the first page that refuses
// is shown with the focus on the field it pointed at, and nothing is saved.
// When all agree it runs `zapisz` on every page, then `zapisz` of the options
// object, and then the restart a page asked oApp for. Zastosuj does the same
// and leaves the dialog open. OK is the default button. Anuluj, Escape or
// closing the window with changes asks "Zapisać zmiany?": Tak saves as OK
// does, Nie closes without saving, Anuluj stays.
//
// A run-time error of a page is shown as a message with its text; a page
// whose layout or loading failed is left out, a failed save keeps the
// dialog open.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/page_driver.h"
#include "host/runtime/object.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedWidget;
class QScrollArea;
class QPushButton;

namespace core {
class Widget;
}

namespace gui {

class ViewTree;
class WindowBridge;

// The Polish heading of a scope word ("CORE", "FIRMA", "USTAW", "UNKNOWN"),
// and where its group stands in the list: "Dane firmy", "Ustawienia",
// "Program", and "Pozostałe" last.
QString scopeHeading(const std::string& scope);
int scopeRank(const std::string& scope);

class OptionsDialog : public QDialog {
 public:
  // The views of one driven page (the driver's page of the same index).
  struct Page {
    QString title;
    QWidget* area = nullptr;  // the Qt widget the page's fields are shown in
    QScrollArea* scroll = nullptr;
    QWidget* panel = nullptr;  // the page's panel on the right
    QTreeWidgetItem* item = nullptr;
    std::unique_ptr<ViewTree> tree;
    bool modified = false;         // marked as changed in the list
    QLabel* titleLabel = nullptr;  // hidden when the page's first heading names it
    QPushButton* revertButton = nullptr;
  };

  // `options` is the loaded options object (saved by OK); `restart` is called
  // after saving when a page asked for a restart.
  OptionsDialog(const std::vector<rt::ClassObject*>& pageClasses, rt::ObjectPtr options,
                std::function<void()> restart = {}, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  const std::vector<std::unique_ptr<Page>>& pages() const { return m_pages; }
  // The pages as the driver holds them, in the same order as pages().
  const core::PageDriver& driver() const { return m_driver; }
  // True when the page is marked as changed in the list.
  bool markedModified(int index) const;
  // Marks the pages whose fields differ from what they showed at opening.
  void updateModified();
  // The index of the page shown, -1 when none.
  int currentPage() const;
  void showPage(int index);
  // The Qt widget showing a model widget of any page, or null.
  QWidget* viewOf(const core::Widget* w) const;

  // Loads every page again (after the host took the company anew, see
  // WybierzTaFirme in host_session.h); the pages' snapshots are taken anew.
  void reloadPages();

  // What OK does; true when everything was saved (the dialog then closes).
  bool save();
  // What Zastosuj does: saves as OK does and stays open; the saved values
  // become what the pages are compared with. True when everything was saved.
  bool apply();
  // "Cofnij zmiany" of a page: the snapshot taken after loading goes back.
  void revert(int index);
  // Shows only the pages whose title, captions or labels hold `text`
  // (without regard to letter case and Polish marks); empty shows all.
  void setFilter(const QString& text);
  QLineEdit* searchBox() const { return m_search; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* applyButton() const { return m_apply; }
  // True when the page's list entry is shown by the filter.
  bool pageListed(int index) const;

  void accept() override;
  // With changes on any page asks "Zapisać zmiany?" first.
  void reject() override;

 private:
  void addPage(rt::ClassObject& cls);
  void buildPanel(Page& p, const core::DriverPage& driven);
  QTreeWidgetItem* groupFor(const std::string& scope);
  void chainFocus();

  core::PageDriver m_driver;
  std::vector<std::unique_ptr<Page>> m_pages;
  rt::ObjectPtr m_options;
  std::function<void()> m_restart;
  std::unique_ptr<WindowBridge> m_windows;
  QLineEdit* m_search = nullptr;
  QTreeWidget* m_list = nullptr;
  QStackedWidget* m_stack = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_apply = nullptr;
  std::vector<std::pair<std::string, QTreeWidgetItem*>> m_groups;
  bool m_reloadPending = false;
};

}  // namespace gui
