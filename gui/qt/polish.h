// Qt in Polish: its own texts (context menus of the fields, the file dialog,
// the standard buttons) from Qt's Polish translations, and Polish number and
// date formats as the default locale.
#pragma once

class QCoreApplication;

namespace gui {

// Installs Qt's Polish translations in `app` and makes pl_PL the default
// locale. False when the translations are not installed (Qt then speaks
// English; everything else works).
bool usePolishQt(QCoreApplication& app);

}  // namespace gui
