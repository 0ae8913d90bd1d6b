// The options dialog of the reference host. For each page class, in the
// order given (the library's page registry), it asks `count` and `scope`,
// leaves out a class answering 0, makes the page, lays it out with
// `tworzPola` from the running line and fills it with `wczytaj`, then takes
// a snapshot with `store` for "Cofnij zmiany".
//
// On the left a list of the pages grouped by scope under Polish headings,
// with a search box that filters pages by the texts of their captions and
// labels; on the right the chosen page in a scrolled area. OK runs
// `poprawnie` on every page first; the first page that refuses is shown with
// the focus on the field it pointed at, and nothing is saved. When all agree
// it runs `zapisz` on every page, then `zapisz` of the options object, and
// then the restart a page asked oApp for. Cancel saves nothing.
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

#include "host/runtime/object.h"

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

// The Polish heading of a scope word ("CORE", "FIRMA", "USTAW", "UNKNOWN").
QString scopeHeading(const std::string& scope);
// The title of a page in the list: the known page classes have their own;
// another class is named by its first section heading, else its class name.
QString pageTitle(const std::string& className, const rt::Object& page);

class OptionsDialog : public QDialog {
 public:
  struct Page {
    std::string className;
    std::string scope;
    double count = 0;
    rt::ObjectPtr object;
    double startLine = 0;  // the running line given to tworzPola
    double endLine = 0;    // the running line tworzPola left
    rt::Value snapshot;    // store right after wczytaj
    QString title;
    QWidget* area = nullptr;  // the Qt widget the page's fields are shown in
    QScrollArea* scroll = nullptr;
    QWidget* panel = nullptr;  // the page's panel on the right
    QTreeWidgetItem* item = nullptr;
    std::unique_ptr<ViewTree> tree;
  };

  // `options` is the loaded options object (saved by OK); `restart` is called
  // after saving when a page asked for a restart.
  OptionsDialog(const std::vector<rt::ClassObject*>& pageClasses, rt::ObjectPtr options,
                std::function<void()> restart = {}, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  const std::vector<std::unique_ptr<Page>>& pages() const { return m_pages; }
  // The index of the page shown, -1 when none.
  int currentPage() const;
  void showPage(int index);
  // The Qt widget showing a model widget of any page, or null.
  QWidget* viewOf(const core::Widget* w) const;

  // What OK does; true when everything was saved (the dialog then closes).
  bool save();
  // "Cofnij zmiany" of a page: the snapshot taken after loading goes back.
  void revert(int index);
  // Shows only the pages whose title, captions or labels hold `text`
  // (without regard to letter case and Polish marks); empty shows all.
  void setFilter(const QString& text);
  QLineEdit* searchBox() const { return m_search; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }
  // True when the page's list entry is shown by the filter.
  bool pageListed(int index) const;

  void accept() override;

 private:
  void addPage(rt::ClassObject& cls);
  void buildPanel(Page& p);
  QTreeWidgetItem* groupFor(const std::string& scope);

  std::vector<std::unique_ptr<Page>> m_pages;
  rt::ObjectPtr m_options;
  std::function<void()> m_restart;
  std::unique_ptr<WindowBridge> m_windows;
  QLineEdit* m_search = nullptr;
  QTreeWidget* m_list = nullptr;
  QStackedWidget* m_stack = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  std::vector<std::pair<std::string, QTreeWidgetItem*>> m_groups;
};

}  // namespace gui
