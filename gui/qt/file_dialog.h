// The file dialog behind the browse button of a file-choice field
// (PoleWyboruPliku). The field's model says how it starts: the file now in
// the field, else domyslnyPlik + "." + domyslneRozszerzenie; its Filtr pairs
// {description, wildcard} become the dialog's file types, in their order.
//
// A file that does not exist yet may be named (the field often names where
// something will be written, such as the archive); a name typed without an
// extension gets domyslneRozszerzenie.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace core {
class PoleWyboruPliku;
}

namespace gui {

// The dialog's file types from the field's Filtr, as "description (wildcard)"
// (a description that already ends so is taken as it is). Pairs that are not
// two texts are left out.
QStringList fileDialogFilters(const core::PoleWyboruPliku& field);

// Where the dialog starts: the field's text, else its default file name.
QString fileDialogStart(const core::PoleWyboruPliku& field);

// Shows the dialog modally over `parent`; the chosen path, or "" when the
// user cancelled.
QString chooseFile(QWidget* parent, const core::PoleWyboruPliku& field);

}  // namespace gui
