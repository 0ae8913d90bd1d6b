/*
 * Translates the model of a file field into the settings of a QFileDialog and returns the path
 * picked. chooseFile takes the file types from fileDialogFilters and the starting name from
 * fileDialogStart, and leaves the dialog's own defaults in place where the field gives nothing.
 */
#include "gui/qt/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "host/core/widgets.h"

namespace gui {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

QStringList fileDialogFilters(const core::PoleWyboruPliku& field) {
  QStringList filters;
  if (!field.Filtr) return filters;
  for (const rt::Value& pair : *field.Filtr) {
    // Entries after the second in a pair are ignored; a malformed pair is skipped without stopping
    // the rest.
    if (!pair.isArray() || pair.asArray()->size() < 2) continue;
    const rt::Array& a = *pair.asArray();
    if (!a[0].isText() || !a[1].isText()) continue;
    const QString description = qs(a[0].asText());
    // QFileDialog reads the wildcards from the parentheses: {"Archiwum", "*.zip"} becomes
    // "Archiwum (*.zip)".
    const QString pattern = QLatin1Char('(') + qs(a[1].asText()) + QLatin1Char(')');
    // A description that already shows its pattern is taken as it is.
    filters << (description.endsWith(pattern) ? description
                                              : description + QLatin1Char(' ') + pattern);
  }
  return filters;
}

QString fileDialogStart(const core::PoleWyboruPliku& field) {
  if (!field.text().empty()) return qs(field.text());
  QString start = qs(field.domyslnyPlik);
  // The extension is joined to the default name only, as "kopia" and "zip" give "kopia.zip"; text
  // already in the field is used unchanged.
  if (!start.isEmpty() && !field.domyslneRozszerzenie.empty()) {
    start += QLatin1Char('.') + qs(field.domyslneRozszerzenie);
  }
  return start;
}

QString chooseFile(QWidget* parent, const core::PoleWyboruPliku& field) {
  QFileDialog dialog(parent, QStringLiteral("Wybierz plik"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList filters = fileDialogFilters(field);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!field.domyslneRozszerzenie.empty()) dialog.setDefaultSuffix(qs(field.domyslneRozszerzenie));
  const QString start = fileDialogStart(field);
  if (!start.isEmpty()) {
    const QFileInfo info(start);
    // A bare name starts in the dialog's own folder with the name filled in.
    if (info.isAbsolute() || start.contains(QLatin1Char('/'))) {
      // A relative path with a folder in it is resolved against the working directory. The folder
      // is set before selectFile, which gets just the name.
      dialog.setDirectory(info.absolutePath());
    }
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace gui
