/*
 * Sets Polish as the default locale, then loads and installs Qt's own Polish texts once per run.
 */
#include "gui/qt/polish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace gui {

bool usePolishQt(QCoreApplication& app) {
  const QLocale polish(QLocale::Polish, QLocale::Poland);
  // Set before loading, so Polish number formats hold even when the translations cannot be loaded.
  QLocale::setDefault(polish);
  // One translator for the whole run, owned by the application.
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* qt = new QTranslator(&app);
  if (!qt->load(polish, QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt;
    return false;
  }
  app.installTranslator(qt);
  installed = qt;
  return true;
}

}  // namespace gui
