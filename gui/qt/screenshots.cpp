/*
 * Walks the dialog's pages in order: shows one, grows the window until the page fits, grabs the
 * dialog and saves the picture, then puts the old size back. A failed save raises an error and
 * ends the walk, so later pages are not written.
 */
#include "gui/qt/screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollArea>
#include <algorithm>
#include <string>

#include "gui/qt/options_dialog.h"
#include "host/runtime/error.h"

namespace gui {

std::vector<std::filesystem::path> renderPages(OptionsDialog& dialog,
                                               const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::vector<std::filesystem::path> written;
  const auto& pages = dialog.pages();
  const QSize normal = dialog.size();
  dialog.show();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    dialog.showPage(static_cast<int>(i));
    const auto& p = *pages[i];
    // Room for the whole page: what the scroll area lacks now is added to
    // the dialog's height.
    QApplication::processEvents();
    const int lacking = p.area->height() - p.scroll->viewport()->height();
    // With a normal height of 600 and 250 pixels lacking the dialog becomes 854 high; a page that
    // already fits adds just the 4.
    const int height =
        std::clamp(normal.height() + std::max(0, lacking) + 4, normal.height(), 2400);
    dialog.resize(normal.width(), height);
    // The new size must be laid out before the grab.
    QApplication::processEvents();
    const QPixmap shot = dialog.grab();
    std::string prefix = std::to_string(i + 1);
    if (prefix.size() < 2) prefix.insert(0, "0");
    prefix += "-";
    const std::filesystem::path file =
        dir / (prefix + dialog.driver().pages()[i].className + ".png");
    if (!shot.save(QString::fromStdString(file.string()), "PNG")) {
      rt::raise("Nie można zapisać pliku " + file.string() + ".");
    }
    written.push_back(file);
    dialog.resize(normal);
  }
  return written;
}

}  // namespace gui
