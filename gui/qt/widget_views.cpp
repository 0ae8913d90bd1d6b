/*
 * Mirrors a tree of model widgets as Qt widgets and keeps the two in step. ViewTree gives each
 * model widget below its root an Entry with a Binding that makeBinding picks by class. Model
 * changes arrive through observe in ViewTree::changed, which refreshes the view or places it anew;
 * what the user does goes from Qt signals and events to the model's user methods. Refreshes block
 * signals or set m_syncing, so that a change made by the program does not come back as the user's.
 * Entries must be in m_entries before place or changed can act on them.
 */
#include "gui/qt/widget_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <limits>

#include "gui/qt/binding.h"
#include "gui/qt/drawn_pictures.h"
#include "gui/qt/file_dialog.h"
#include "gui/qt/geometry.h"
#include "gui/qt/guarded.h"
#include "gui/qt/qt_dialogs.h"
#include "host/common/prosta_przegladarka.h"
#include "host/core/pole_listy.h"
#include "host/core/widgets.h"
#include "host/runtime/host.h"

namespace gui {

namespace {

// Trees add themselves in the constructor and leave in the destructor, so findView can search them
// without knowing which page holds a widget. The pointers are not owned, and there is no lock:
// trees are to be made and destroyed on the GUI thread.
std::vector<ViewTree*>& liveTrees() {
  static std::vector<ViewTree*> trees;
  return trees;
}

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// Model texts separate lines with CR LF; Qt's editors with LF alone.
QString toQtLines(const std::string& s) {
  return messageText(s);
}

// Expects LF breaks alone, as Qt's editors give them; a CR LF already in `s` would become CR CR
// LF.
std::string fromQtLines(const QString& s) {
  QString t = s;
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return t.toStdString();
}

// Characters of the model text (code points, CR LF counting two) before Qt
// position `pos` (UTF-16 units, a line break counting one).
std::size_t modelPosition(const QString& qtText, int pos) {
  // For "a\nb" and pos 2 the part before is "a\n": two code points plus one line break give 3,
  // which is the place of b in the model's "a\r\nb".
  const QString before = qtText.left(pos);
  return static_cast<std::size_t>(before.toUcs4().size() + before.count(QLatin1Char('\n')));
}

// The reverse of modelPosition: walks the model's code points up to `pos` and adds up their width
// in Qt units. A position past the end gives the length of the Qt text.
int qtPosition(const std::string& modelText, std::size_t pos) {
  const QString all = qs(modelText);
  const QList<uint> points = all.toUcs4();
  int qt = 0;
  std::size_t seen = 0;
  for (qsizetype i = 0; i < points.size() && seen < pos; ++i, ++seen) {
    const uint c = points[i];
    // The CR of a pair counts in the model but has no width in Qt; its LF then counts one. In
    // "a\r\nb" model position 3 gives 2, and position 2, between CR and LF, gives 1. A lone CR
    // counts one, as toQtLines makes it a line break.
    if (c == '\r' && i + 1 < points.size() && points[i + 1] == '\n') continue;
    // A code point above 0xFFFF is a surrogate pair in a QString, so it takes two positions.
    qt += c > 0xFFFF ? 2 : 1;
  }
  return qt;
}

// Sends an edit the user made in Qt to the field. Typing or pasting at one
// place goes in as keystrokes (userType), so a character the field does not
// take is dropped and the rest of the text stays as it was, even a program
// value longer than the field's limit; any other edit (deleting, replacing a
// selection) replaces the text (userSetText). The insertion point follows
// Qt's cursor.
void sendEdit(core::EditField& f, const QString& before, const QString& after, int cursor) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // The suffix may not run into the prefix. Without the bound, "aa" changed to "aaa" would count
  // the same letters twice; with it the prefix is 2, the suffix 0, and the typed text is the last
  // "a".
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  // True when the old text is still there whole around one inserted piece. "12" to "132" has
  // prefix 1 and suffix 1, which is the old length, so "3" is typed at 1. "abc" to "axc" is not
  // longer and replaces the text.
  if (after.size() > before.size() && prefix + suffix == before.size()) {
    const QString typed = after.mid(prefix, after.size() - before.size());
    f.userSetInsertionPoint(modelPosition(before, static_cast<int>(prefix)));
    f.userType(fromQtLines(typed));
  } else {
    f.userSetText(fromQtLines(after));
  }
  // Comes last, because both branches above change the text and the model's insertion point has to
  // match Qt's cursor after that.
  f.userSetInsertionPoint(modelPosition(after, cursor));
}

// The tooltip text: a textual helpLink wins over a textual help. A numeric value gives no tooltip
// here; openHelp takes it as a topic.
QString helpText(const core::Widget& w) {
  if (w.helpLink().isText()) return qs(w.helpLink().asText());
  if (w.help().isText()) return qs(w.help().asText());
  return {};
}

// A button caption is shown as written: '&' is no mnemonic here.
QString plainCaption(const QString& s) {
  QString t = s;
  t.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return t;
}

QString plainCaption(const std::string& s) {
  return plainCaption(qs(s));
}

// Each line of `text` cut with an ellipsis to `width` pixels of `font`.
QString elided(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, std::max(0, width));
  return lines.join(QLatin1Char('\n'));
}

// F1 on a widget whose help is a topic number opens the manual there
// (oInstrukcja:show). False when the widget has no help topic.
bool openHelp(core::Widget& w) {
  // A numeric helpLink goes before help; if neither is a number, F1 is left to Qt.
  const rt::Value& topic = w.helpLink().isNumber() ? w.helpLink() : w.help();
  if (!topic.isNumber()) return false;
  const rt::Value manual = rt::host().get("oInstrukcja");
  if (!manual.isObject()) return false;
  // True is returned once the call was tried, so FocusFilter then swallows the key.
  guarded([&] {
    rt::Args args{topic};
    manual.asObject()->send("show", args);
  });
  return true;
}

// Sends the Qt focus moves of a field to the model: the user clicks or tabs
// in (userFocus), or leaves it (userLeave, which runs bOpusc). Focus that
// goes to a pop-up, a message box or another window is not the user leaving
// the field.
class FocusFilter : public QObject {
 public:
  FocusFilter(std::weak_ptr<core::Widget> model, QObject* parent)
      : QObject(parent), m_model(std::move(model)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      if (auto m = m_model.lock()) {
        // Without a topic the key goes on to the widget and from there, if it ignores it, to its
        // parents.
        if (openHelp(*m)) return true;
      }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        if (auto m = m_model.lock()) {
          if (event->type() == QEvent::FocusIn) {
            // Focus the model already holds, for instance because the program set it, is not
            // reported as a new move by the user.
            if (!m->hasFocus()) guarded([&] { m->userFocus(); });
          } else {
            guarded([&] { m->userLeave(); });
          }
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::weak_ptr<core::Widget> m_model;
};

// Stops a Qt widget and everything inside it from reaching a binding that
// is going: its signals are blocked until Qt deletes it.
void silence(QWidget* w) {
  if (!w) return;
  // The signal handlers capture the binding by a raw `this`, while the Qt widget can outlive the
  // binding until its parent or deleteLater removes it. A signal in between would reach a
  // destroyed object.
  w->blockSignals(true);
  for (QObject* child : w->findChildren<QObject*>()) child->blockSignals(true);
}

}  // namespace

// The part common to the view classes; overrides call it first and then set their own. The tooltip
// set here is the plain help text, so a shortened caption needs place again afterwards, as changed
// does for Property.
void Binding::refreshProperties() {
  widget()->setToolTip(helpText(*model()));
  if (!model()->pointerFile().empty() || model()->pointerResource() != 0) {
    widget()->setCursor(Qt::PointingHandCursor);
  }
  QWidget* f = focusTarget();
  // A view that takes no focus, such as a plain label, stays that way. For the others tabStop
  // decides whether Tab reaches them or just a click.
  if (f->focusPolicy() != Qt::NoFocus) {
    f->setFocusPolicy(model()->tabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

namespace {

class LabelBinding : public Binding {
 public:
  LabelBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_label(new QLabel(parent)) {
    // Plain text keeps a caption that looks like markup from being rendered as such.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (auto* n = dynamic_cast<core::Napis*>(m.get()); n && n->heading()) {
      QFont f = m_label->font();
      f.setBold(true);
      m_label->setFont(f);
      m_label->setStyleSheet(QStringLiteral("QLabel { border-bottom: 1px solid palette(mid); }"));
      m_heading = true;
    }
  }
  QWidget* widget() const override { return m_label; }
  void refreshCaption() override { m_label->setText(toQtLines(model()->caption())); }
  void showWholeCaption() override { refreshCaption(); }
  void shortenCaption(int width) override {
    m_label->setText(elided(toQtLines(model()->caption()), m_label->font(), width));
  }
  // A heading keeps the model's width, so its line runs across the whole room; other labels shrink
  // or grow to their text. The height is never less than the text needs. The width comes from the
  // text now in the label, so the whole caption must be back in it before this is called.
  QRect geometryFor(QRect r) const override {
    const QSize hint = m_label->sizeHint();
    if (!m_heading) r.setWidth(hint.width());
    r.setHeight(std::max(r.height(), hint.height()));
    return r;
  }
  // Headings are left out of the fitting in place and are not cut with an ellipsis.
  bool fitsText() const override { return !m_heading; }

 private:
  QLabel* m_label;
  bool m_heading = false;
};

// The line editor of a one-line field: text fields, e-mail, numbers, and the
// editors inside the amount and file-choice fields.
class LineEditor {
 public:
  LineEditor(QLineEdit* edit, std::function<core::EditField*()> model,
             std::function<void(const std::function<void(core::Widget&)>&)> act)
      : m_edit(edit), m_model(std::move(model)), m_act(std::move(act)) {
    // textEdited comes from the user's edits and not from setText. The handler holds this
    // LineEditor's address, so the object must stay where it was built; as a member of a
    // heap-allocated binding it does.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString& text) {
      // Read before the model is told, since the model's answer may set the text anew and move the
      // cursor.
      const int cursor = m_edit->cursorPosition();
      m_act([&](core::Widget& w) {
        auto& f = static_cast<core::EditField&>(w);
        // The model's text is the state before the edit and Qt's the state after it; sendEdit
        // works out the difference.
        sendEdit(f, qs(f.text()), text, cursor);
      });
    });
  }
  void refreshValue() {
    core::EditField* f = m_model();
    if (!f) return;
    const QString text = qs(f->text());
    // The limit must be raised before setText, or Qt would cut a program value longer than the old
    // limit.
    applyMaxLength(*f);
    if (m_edit->text() != text) {
      QSignalBlocker block(m_edit);
      const int cursor = m_edit->cursorPosition();
      m_edit->setText(text);
      // The old cursor place is kept where the new text is long enough, else the cursor goes to
      // its end.
      m_edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
    }
  }
  void refreshProperties() {
    core::EditField* f = m_model();
    if (!f) return;
    m_edit->setReadOnly(!f->editable());
    m_edit->setFrame(f->border());
    // A masked field keeps its text only inside the editor and never shows it.
    m_edit->setEchoMode(f->unReadable() ? QLineEdit::Password : QLineEdit::Normal);
    applyMaxLength(*f);
    if (f->unReadable()) m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
  }
  QLineEdit* edit() const { return m_edit; }

 private:
  // Qt cuts a text longer than its maximum length; the model keeps a value
  // the program set whole, so the editor's limit is never below it.
  void applyMaxLength(const core::EditField& f) {
    // Counted in UTF-16 units, as QLineEdit counts. With a model limit of 10 and a program text of
    // 14 the editor allows 14; once the text is down to 8 the limit is 10 again. A model limit of
    // 0 or less gives 32767, Qt's own default.
    const int text = static_cast<int>(qs(f.text()).size());
    const int limit = f.maxLength() > 0 ? static_cast<int>(f.maxLength()) : 32767;
    const int wanted = std::max(limit, text);
    if (m_edit->maxLength() == wanted) return;
    // Qt moves the cursor to the end when the limit changes, which scrolls a
    // long text to its end: the cursor is put back.
    QSignalBlocker block(m_edit);
    const int cursor = m_edit->cursorPosition();
    m_edit->setMaxLength(wanted);
    m_edit->setCursorPosition(cursor);
  }

  QLineEdit* m_edit;
  std::function<core::EditField*()> m_model;
  std::function<void(const std::function<void(core::Widget&)>&)> m_act;
};

class LineBinding : public Binding {
 public:
  LineBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m),
        m_editor(
            new QLineEdit(parent), [this] { return modelAs<core::EditField>(); },
            [this](const std::function<void(core::Widget&)>& fn) { act(fn); }) {
    if (dynamic_cast<core::PoleLiczby*>(m.get())) {
      m_editor.edit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // A hint for on-screen keyboards; it does not restrict what can be typed, the field decides
      // that itself.
      m_editor.edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    if (dynamic_cast<core::PoleEmail*>(m.get())) {
      m_editor.edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    }
  }
  QWidget* widget() const override { return m_editor.edit(); }
  void refreshValue() override { m_editor.refreshValue(); }
  void refreshProperties() override {
    Binding::refreshProperties();
    m_editor.refreshProperties();
  }

 private:
  LineEditor m_editor;
};

// Amount: the number editor, then the unit text after it.
class AmountBinding : public Binding {
 public:
  AmountBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m),
        m_box(new QWidget(parent)),
        m_unit(new QLabel(m_box)),
        m_editor(
            new QLineEdit(m_box), [this] { return modelAs<core::EditField>(); },
            [this](const std::function<void(core::Widget&)>& fn) { act(fn); }) {
    m_editor.edit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_unit->setTextFormat(Qt::PlainText);
  }
  QWidget* widget() const override { return m_box; }
  // Focus, the tab policy and the focus filter belong to the inner editor, while place, showing
  // and enabling work on the box around it.
  QWidget* focusTarget() const override { return m_editor.edit(); }
  void refreshValue() override { m_editor.refreshValue(); }
  // The unit stands for the caption here. A Caption change is followed by place, so a longer unit
  // also gets its room.
  void refreshCaption() override {
    if (auto* z = modelAs<core::PoleZlotowki>()) m_unit->setText(qs(z->unit()));
  }
  void refreshProperties() override {
    Binding::refreshProperties();
    m_editor.refreshProperties();
  }
  // The model's width is that of the number alone; the unit is added after it. A width of 80 and a
  // unit of 15 put the label at 84 and make the box 99 wide. The inner widgets are laid out here
  // as well, as the box has no Qt layout.
  QRect geometryFor(QRect r) const override {
    const int unitWidth = m_unit->sizeHint().width();
    m_editor.edit()->setGeometry(0, 0, r.width(), r.height());
    m_unit->setGeometry(r.width() + 4, 0, unitWidth, r.height());
    r.setWidth(r.width() + 4 + unitWidth);
    return r;
  }

 private:
  QWidget* m_box;
  QLabel* m_unit;
  LineEditor m_editor;
};

// File choice: the path editor and a button that opens the file dialog.
class FileBinding : public Binding {
 public:
  FileBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m),
        m_box(new QWidget(parent)),
        m_button(new QToolButton(m_box)),
        m_editor(
            new QLineEdit(m_box), [this] { return modelAs<core::EditField>(); },
            [this](const std::function<void(core::Widget&)>& fn) { act(fn); }) {
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("Wybierz plik"));
    // The button is part of the field: choosing a file is not leaving it.
    m_button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_button, &QToolButton::clicked, m_box, [this] { choose(); });
  }
  QWidget* widget() const override { return m_box; }
  QWidget* focusTarget() const override { return m_editor.edit(); }
  void refreshValue() override { m_editor.refreshValue(); }
  void refreshProperties() override {
    Binding::refreshProperties();
    m_editor.refreshProperties();
    // A field that cannot be edited must not be changed through the file dialog either.
    if (auto* f = modelAs<core::PoleWyboruPliku>()) m_button->setEnabled(f->editable());
  }
  // The button is a little wider than the field is high, but at most a third of its width. A field
  // of 200 by 22 gets a button of 26 at 174 and an editor of 172, with a gap of 2; one 60 wide
  // gets a button of 20.
  QRect geometryFor(QRect r) const override {
    const int b = std::min(r.height() + 4, r.width() / 3);
    m_editor.edit()->setGeometry(0, 0, r.width() - b - 2, r.height());
    m_button->setGeometry(r.width() - b, 0, b, r.height());
    return r;
  }

 private:
  void choose() {
    auto* f = modelAs<core::PoleWyboruPliku>();
    if (!f) return;
    const QString path = chooseFile(m_box, *f);
    // An empty path means nothing was chosen, and the model keeps its text.
    if (path.isEmpty()) return;
    act([&](core::Widget& w) {
      static_cast<core::PoleWyboruPliku&>(w).userChooseFile(path.toStdString());
    });
  }

  QWidget* m_box;
  QToolButton* m_button;
  LineEditor m_editor;
};

// A multi-line field that, once told to, shows its text from the start also
// when it is first shown or resized: Qt scrolls a text view to its cursor
// then, and the program's cursor is at the end of the text it set. The
// user's own move of the cursor (by keys or the mouse) ends that.
class MemoEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  void showFromStart() {
    m_fromStart = true;
    scrollToStart();
  }
  void userMoved() { m_fromStart = false; }

 protected:
  void showEvent(QShowEvent* e) override {
    QPlainTextEdit::showEvent(e);
    // After the base class, because it is the base handler that may scroll to the cursor.
    if (m_fromStart) scrollToStart();
  }
  void resizeEvent(QResizeEvent* e) override {
    QPlainTextEdit::resizeEvent(e);
    if (m_fromStart) scrollToStart();
  }

 private:
  void scrollToStart() {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  }
  bool m_fromStart = false;
};

class MemoBinding : public Binding {
 public:
  MemoBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_edit(new MemoEdit(parent)) {
    // Tab moves on to the next field instead of putting a tab character into the text.
    m_edit->setTabChangesFocus(true);
    // Unlike a line edit's textEdited, this signal also follows setPlainText; refreshValue
    // therefore blocks signals while it sets the text.
    QObject::connect(m_edit, &QPlainTextEdit::textChanged, m_edit, [this] {
      const QString text = m_edit->toPlainText();
      const int cursor = m_edit->textCursor().position();
      act([&](core::Widget& w) {
        auto& f = static_cast<core::EditField&>(w);
        // The old text must be in Qt's line form too, or the comparison with the editor's text
        // would differ at each CR LF.
        sendEdit(f, toQtLines(f.text()), text, cursor);
      });
    });
    // The cursor and the selection are the model's too: a macro inserted
    // by the program goes in at the cursor or over the selection.
    auto sendCursor = [this] {
      // A cursor set by refreshValue is the model's own and must neither be sent back nor end the
      // showing from the start.
      if (m_syncing) return;
      m_edit->userMoved();
      auto* f = modelAs<core::EditField>();
      if (!f) return;
      const QString text = m_edit->toPlainText();
      const QTextCursor c = m_edit->textCursor();
      const std::size_t pos = modelPosition(text, c.position());
      const std::size_t anchor = modelPosition(text, c.anchor());
      // One move can raise both signals connected below; the second finds the model up to date and
      // sends nothing.
      if (pos != f->insertionPoint() || anchor != f->selectionAnchor()) {
        guarded([&] {
          if (anchor == pos) {
            f->userSetInsertionPoint(pos);
          } else {
            // The anchor goes first, the moving end second, so the direction of the selection is
            // kept.
            f->userSelect(anchor, pos);
          }
        });
      }
    };
    QObject::connect(m_edit, &QPlainTextEdit::cursorPositionChanged, m_edit, sendCursor);
    QObject::connect(m_edit, &QPlainTextEdit::selectionChanged, m_edit, sendCursor);
  }
  QWidget* widget() const override { return m_edit; }
  void refreshValue() override {
    auto* f = modelAs<core::EditField>();
    if (!f) return;
    const QString text = toQtLines(f->text());
    m_syncing = true;
    // The text is set only when it differs: setPlainText would reset the cursor and the undo
    // history while the user types.
    const bool replaced = m_edit->toPlainText() != text;
    if (replaced) {
      QSignalBlocker block(m_edit);
      m_edit->setPlainText(text);
    }
    // The insertion point and the selection are the model's: WstawDana
    // inserts there.
    const int size = static_cast<int>(m_edit->toPlainText().size());
    // The model's positions are turned into Qt's and held within the editor's text, as QTextCursor
    // refuses a position outside the document.
    const int pos = std::min<int>(qtPosition(f->text(), f->insertionPoint()), size);
    const int anchor = std::min<int>(qtPosition(f->text(), f->selectionAnchor()), size);
    if (m_edit->textCursor().position() != pos || m_edit->textCursor().anchor() != anchor) {
      QSignalBlocker block(m_edit);
      QTextCursor c = m_edit->textCursor();
      // The first call drops any selection and sets the anchor, the second stretches from there.
      // Anchor 5 and position 2 select three characters with the cursor on the left.
      c.setPosition(anchor);
      c.setPosition(pos, QTextCursor::KeepAnchor);
      m_edit->setTextCursor(c);
    }
    // A text the program set shows from its start, wherever the insertion
    // point is (setText leaves it at the end): its first lines are what the
    // user reads first.
    if (replaced) m_edit->showFromStart();
    m_syncing = false;
  }
  void refreshProperties() override {
    Binding::refreshProperties();
    auto* f = modelAs<core::PoleOpisu>();
    if (!f) return;
    m_edit->setReadOnly(!f->editable());
    m_edit->setFrameShape(f->border() ? QFrame::StyledPanel : QFrame::NoFrame);
    m_edit->setLineWrapMode(f->wordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(f->horizontalScroll() ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(f->verticalScroll() ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
  }

 private:
  MemoEdit* m_edit;
  bool m_syncing = false;
};

class CheckBinding : public Binding {
 public:
  CheckBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_box(new QCheckBox(parent)) {
    // clicked comes from the user and not from setChecked. Qt has already flipped the box by then;
    // refreshValue sets it to what the model holds.
    QObject::connect(m_box, &QCheckBox::clicked, m_box, [this] {
      act([](core::Widget& w) { static_cast<core::PoleZaznaczenia&>(w).userTick(); });
    });
  }
  QWidget* widget() const override { return m_box; }
  void refreshCaption() override { m_box->setText(plainCaption(model()->caption())); }
  void refreshValue() override {
    if (auto* c = modelAs<core::PoleZaznaczenia>()) {
      QSignalBlocker block(m_box);
      m_box->setChecked(c->checked());
    }
  }
  QRect geometryFor(QRect r) const override {
    r.setWidth(m_box->sizeHint().width());
    return r;
  }
  bool fitsText() const override { return true; }
  void showWholeCaption() override { refreshCaption(); }
  // What the size hint has beyond the caption is the room of the tick box. A hint of 130 with a
  // caption of 110 leaves 20, so a width of 90 gives the text 70. This holds only while the whole
  // caption is in the box, which place sees to. Ampersands are doubled after the cut, so they are
  // measured as they are drawn.
  void shortenCaption(int width) override {
    const QString caption = qs(model()->caption());
    const int box = m_box->sizeHint().width() - m_box->fontMetrics().horizontalAdvance(caption);
    m_box->setText(plainCaption(elided(caption, m_box->font(), width - box)));
  }

 private:
  QCheckBox* m_box;
};

class ComboBinding : public Binding {
 public:
  ComboBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_combo(new QComboBox(parent)) {
    // activated is raised by the user's choice, also when the same item is picked again, but not
    // by setCurrentIndex. Qt counts items from 0, the model from 1.
    QObject::connect(m_combo, &QComboBox::activated, m_combo, [this](int index) {
      act([index](core::Widget& w) { static_cast<core::PoleZwijane&>(w).userPick(index + 1); });
    });
  }
  QWidget* widget() const override { return m_combo; }
  void refreshItems() override {
    auto* z = modelAs<core::PoleZwijane>();
    if (!z) return;
    QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const auto& item : z->items()) m_combo->addItem(qs(item.text));
    // Adding to an empty combo box makes Qt select the first item, so the model's choice must be
    // put back after filling.
    refreshValue();
  }
  void refreshValue() override {
    if (auto* z = modelAs<core::PoleZwijane>()) {
      QSignalBlocker block(m_combo);
      // A selectedItem of 0 gives -1, which Qt shows as no choice.
      m_combo->setCurrentIndex(z->selectedItem() - 1);
    }
  }
  // The model's height holds the room of the opened list below the row;
  // Qt opens its list on its own, so only the closed box is placed.
  QRect geometryFor(QRect r) const override {
    const int box = toPixels(20);
    r.setHeight(std::min(r.height(), box));
    return r;
  }

 private:
  QComboBox* m_combo;
};

// The platform has no icon files: a button's icon is a standard one that
// fits its caption, else one picked by its number.
QIcon buttonIcon(const std::string& caption, int icon) {
  static const std::pair<const char*, QStyle::StandardPixmap> byCaption[] = {
      {"Nowy", QStyle::SP_FileIcon},
      {"Dodaj", QStyle::SP_FileIcon},
      {"Edytuj", QStyle::SP_FileDialogContentsView},
      {"Usuń", QStyle::SP_TrashIcon},
      {"Zamknij", QStyle::SP_DialogCloseButton},
      {"Zapisz", QStyle::SP_DialogSaveButton},
      {"Anuluj", QStyle::SP_DialogCancelButton},
      {"Pomoc", QStyle::SP_DialogHelpButton},
      {"Test", QStyle::SP_DialogApplyButton},
      {"Sprawdź", QStyle::SP_DialogApplyButton},
  };
  for (const auto& [start, pixmap] : byCaption) {
    // rfind from position 0 tests for a beginning, so "Dodaj konto" matches "Dodaj". The
    // comparison minds letter case.
    if (caption.rfind(start, 0) == 0) return QApplication::style()->standardIcon(pixmap);
  }
  static const QStyle::StandardPixmap icons[] = {
      QStyle::SP_DirIcon,       QStyle::SP_DialogOpenButton,      QStyle::SP_FileDialogDetailedView,
      QStyle::SP_BrowserReload, QStyle::SP_MessageBoxInformation, QStyle::SP_ComputerIcon};
  const int n = static_cast<int>(std::size(icons));
  // Brings any number, also a negative one, into the table of six: 8 gives 2, and -1 gives 5.
  return QApplication::style()->standardIcon(icons[((icon % n) + n) % n]);
}

class ButtonBinding : public Binding {
 public:
  ButtonBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_button(new QPushButton(parent)) {
    // Push buttons in a QDialog are auto-default: one with the focus would take Enter from the
    // dialog's default button.
    m_button->setAutoDefault(false);
    // The icon is chosen once, from the caption at construction; refreshCaption changes the text
    // alone.
    if (auto* i = dynamic_cast<core::PrzyciskZIkona*>(m.get())) {
      m_button->setIcon(buttonIcon(i->caption(), i->icon()));
    }
    QObject::connect(m_button, &QPushButton::clicked, m_button, [this] {
      act([](core::Widget& w) { static_cast<core::ProstyPrzycisk&>(w).userPress(); });
    });
  }
  QWidget* widget() const override { return m_button; }
  void refreshCaption() override { m_button->setText(plainCaption(model()->caption())); }

 private:
  QPushButton* m_button;
};

// Frames, grouping frames, plain containers and widget classes the view does
// not know (drawn as an empty frame with their caption): their children go
// inside.
class FrameBinding : public Binding {
 public:
  // At most one of m_group and m_frame is set, and both stay null for a plain container; the
  // refreshes test them to see which kind they have. m_widget is set in each branch.
  FrameBinding(std::shared_ptr<core::Widget> m, QWidget* parent) : Binding(m) {
    if (dynamic_cast<core::RamkaGrupujaca*>(m.get())) {
      m_group = new QGroupBox(parent);
      m_widget = m_group;
    } else if (dynamic_cast<core::XbpStaticScalable*>(m.get())) {
      m_widget = new QWidget(parent);
    } else {
      m_frame = new QFrame(parent);
      m_widget = m_frame;
    }
  }
  QWidget* widget() const override { return m_widget; }
  // A non-null area is what makes ViewTree build the children inside this widget.
  QWidget* childArea() const override { return m_widget; }
  void refreshCaption() override {
    if (m_group) m_group->setTitle(plainCaption(model()->caption()));
  }
  void refreshProperties() override {
    Binding::refreshProperties();
    // Must follow the base call, which may give a focusable widget a click or tab policy: a frame
    // is not a stop for the focus.
    m_widget->setFocusPolicy(Qt::NoFocus);
    if (m_frame) m_frame->setFrameStyle(model()->border() ? QFrame::StyledPanel : QFrame::NoFrame);
  }

 private:
  QWidget* m_widget = nullptr;
  QFrame* m_frame = nullptr;
  QGroupBox* m_group = nullptr;
};

// Pictures are drawn by the view: the platform has no picture files, so a
// picture is a labelled panel of its size.
QString pictureText(int picture) {
  // Two pictures have a text of their own; any other number is spelled out, so 5 gives "Rysunek
  // 5".
  if (picture == 11) return QStringLiteral("Zaloguj się kontem Google");
  if (picture == 12) return QStringLiteral("Skonfiguruj inną skrzynkę pocztową");
  return QStringLiteral("Rysunek %1").arg(picture);
}

class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void(QPoint)> clicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && clicked) {
      clicked(e->position().toPoint());
      e->accept();
      return;
    }
    QLabel::mousePressEvent(e);
  }
  // Lets the keyboard press a picture. There is no mouse position then, so the top left corner is
  // reported.
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && clicked) {
      clicked(QPoint(0, 0));
      return;
    }
    QLabel::keyPressEvent(e);
  }
};

class PictureBinding : public Binding {
 public:
  PictureBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m), m_label(new ClickLabel(parent)) {
    m_label->setAlignment(Qt::AlignCenter);
    // Labels take no focus by default. Without this the keys would not arrive, and
    // refreshProperties would leave the picture out of the tab order.
    m_label->setFocusPolicy(Qt::StrongFocus);
    m_label->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 4px; background: "
                       "palette(base); }"));
    m_label->clicked = [this](QPoint p) {
      // The conversion needs the picture's own height in model units, much as placing a child
      // needs the height of its parent.
      act([&](core::Widget& w) { w.userClick(fromQtPoint(p, w.currentSize().h)); });
    };
  }
  QWidget* widget() const override { return m_label; }
  void refreshCaption() override {
    auto* r = modelAs<core::Rysunek>();
    if (!r) return;
    // A picture the view can draw loses the panel's border and is stretched to the widget, with
    // its text moved to the tooltip. For any other the text itself is shown in the panel.
    if (QPixmap drawn = drawnPicture(r->picture()); !drawn.isNull()) {
      m_label->setStyleSheet(QString());
      m_label->setScaledContents(true);
      m_label->setPixmap(drawn);
      m_label->setToolTip(pictureText(r->picture()));
      m_label->setCursor(Qt::PointingHandCursor);
    } else {
      m_label->setText(pictureText(r->picture()));
    }
  }

 private:
  ClickLabel* m_label;
};

// The table browser: a table view of its rows with a frozen view over the
// left columns that stay in place when the view scrolls sideways.
class BrowserTable : public QTableView {
 public:
  using QTableView::QTableView;
  std::function<void(const QString&)> search;
  // Takes the place of Qt's own search by typed letters; without a handler typing does nothing.
  void keyboardSearch(const QString& text) override {
    if (search) search(text);
  }
};

// Runs `fn` whenever the watched widget changes its size.
class ResizeWatcher : public QObject {
 public:
  ResizeWatcher(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The watched widget already has its new size when this event arrives, so the function can
    // measure it. The event is passed on.
    if (event->type() == QEvent::Resize) m_fn();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_fn;
};

class BrowserBinding : public Binding {
 public:
  BrowserBinding(std::shared_ptr<core::Widget> m, QWidget* parent)
      : Binding(m),
        m_box(new QWidget(parent)),
        m_items(new QStandardItemModel(m_box)),
        m_table(new BrowserTable(m_box)),
        m_frozen(new BrowserTable(m_box)) {
    // Both views show the same item model, so a cell is filled once and appears in each. They also
    // share the search and the choice of a row.
    for (BrowserTable* t : {m_table, m_frozen}) {
      t->setModel(m_items);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->verticalHeader()->hide();
      t->verticalHeader()->setDefaultSectionSize(toPixels(20));
      t->search = [this](const QString& prefix) {
        act([&](core::Widget& w) {
          static_cast<common::ProstaPrzegladarka&>(w).userSearch(prefix.toStdString());
        });
      };
      QObject::connect(t, &QTableView::activated, m_box, [this](const QModelIndex& i) {
        act([&](core::Widget& w) {
          // Rows go to the model as Qt counts them, from 0, here and in userMoveTo.
          static_cast<common::ProstaPrzegladarka&>(w).userChoose(i.row());
        });
      });
    }
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One selection model for both views marks the same row in each. It has to come after setModel
    // above, which gives a view a new selection model.
    m_frozen->setSelectionModel(m_table->selectionModel());
    m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // The rows' room shrinks when the sideways scroll bar appears; the
    // frozen view keeps clear of it.
    m_table->viewport()->installEventFilter(new ResizeWatcher(m_box, [this] { layoutFrozen(); }));
    // The two connections keep the rows level whichever view is scrolled. They do not run in
    // circles, because valueChanged is raised only when the value really changes.
    QObject::connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged,
                     m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    QObject::connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged,
                     m_table->verticalScrollBar(), &QScrollBar::setValue);
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, m_box,
                     [this](const QModelIndex& now) {
                       // Rows moved by a refresh are not the user's doing, and an invalid index
                       // means the current row has gone.
                       if (m_syncing || !now.isValid()) return;
                       act([&](core::Widget& w) {
                         static_cast<common::ProstaPrzegladarka&>(w).userMoveTo(now.row());
                       });
                     });
  }
  QWidget* widget() const override { return m_box; }
  QWidget* focusTarget() const override { return m_table; }
  void refreshItems() override {
    auto* b = modelAs<common::ProstaPrzegladarka>();
    if (!b) return;
    // Clearing and filling can move the current row; without the flag that would reach the browser
    // as a move by the user.
    m_syncing = true;
    m_items->clear();
    const auto& columns = b->columns();
    QStringList headings;
    for (const auto& c : columns) headings << toQtLines(c.heading);
    m_items->setColumnCount(static_cast<int>(columns.size()));
    m_items->setHorizontalHeaderLabels(headings);
    const auto& rows = b->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      QList<QStandardItem*> cells;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        auto* item = new QStandardItem(qs(b->cellText(r, c)));
        if (columns[c].type == "N") item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cells << item;
      }
      m_items->appendRow(cells);
    }
    const int charWidth = m_table->fontMetrics().averageCharWidth();
    // Room for at least one heading line: three lines of a font 16 high give a header of 56.
    const int lines = std::max(1, static_cast<int>(b->Wiersze));
    for (BrowserTable* t : {m_table, m_frozen}) {
      t->horizontalHeader()->setMinimumHeight(t->fontMetrics().height() * lines + 8);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        // A column of 10 characters at 7 pixels is 82 wide, with 12 added for margins; one of 2
        // characters would be 26 and gets the least width, 30. Both views need the same widths for
        // the frozen columns to cover the ones below.
        t->setColumnWidth(static_cast<int>(c),
                          std::max(30, static_cast<int>(columns[c].width * charWidth) + 12));
      }
    }
    m_syncing = false;
    // The flag is dropped first because refreshValue sets and clears it itself. The row counts
    // agree now, so it does not start another fill.
    refreshValue();
    updateFrozen();
  }
  void refreshProperties() override {
    Binding::refreshProperties();
    updateFrozen();
  }
  void refreshValue() override {
    auto* b = modelAs<common::ProstaPrzegladarka>();
    if (!b) return;
    // A different number of rows means the items are out of date. They are filled anew, and
    // refreshItems then calls back here to mark the row.
    if (static_cast<std::size_t>(m_items->rowCount()) != b->rows().size()) return refreshItems();
    m_syncing = true;
    const int row = b->currentRow();
    if (row >= 0) {
      m_table->selectRow(row);
      m_table->scrollTo(m_items->index(row, 0));
    } else {
      // A negative row means there is no current one.
      m_table->clearSelection();
    }
    m_syncing = false;
  }
  QRect geometryFor(QRect r) const override {
    m_table->setGeometry(0, 0, r.width(), r.height());
    // layoutFrozen is not const, but it changes the child view's geometry and no field of the
    // binding.
    const_cast<BrowserBinding*>(this)->layoutFrozen();
    return r;
  }

 private:
  // The frozen view shows the columns up to the last frozen one.
  void updateFrozen() {
    auto* b = modelAs<common::ProstaPrzegladarka>();
    if (!b) return;
    const int columns = m_items->columnCount();
    m_frozenCount = 0;
    // The highest column number, counted from 1, serves as the number of frozen columns: {1, 3}
    // freezes the first three, with column 2 among them. No entries give 0, and the frozen view is
    // hidden.
    for (int col : b->leftFrozen()) m_frozenCount = std::max(m_frozenCount, col);
    m_frozenCount = std::min(m_frozenCount, columns);
    for (int c = 0; c < columns; ++c) m_frozen->setColumnHidden(c, c >= m_frozenCount);
    m_frozen->setVisible(m_frozenCount > 0);
    layoutFrozen();
  }
  void layoutFrozen() {
    int width = 0;
    // The widths are read from the main table, so the frozen view ends exactly where its last
    // frozen column does.
    for (int c = 0; c < m_frozenCount; ++c) width += m_table->columnWidth(c);
    const int frame = m_table->frameWidth();
    // Starts inside the table's frame and covers header and rows, but not the sideways scroll bar,
    // which lies outside the viewport.
    m_frozen->setGeometry(frame, frame, width,
                          m_table->viewport()->height() + m_table->horizontalHeader()->height());
    m_frozen->raise();
  }

  QWidget* m_box;
  QStandardItemModel* m_items;
  BrowserTable* m_table;
  BrowserTable* m_frozen;
  int m_frozenCount = 0;
  bool m_syncing = false;
};

// Picks the view by the model's class, and the order of the tests matters: the multi-line, file
// and amount fields are edit fields too and must be tested before EditField, or they would get a
// plain line editor. FrameBinding takes whatever is left, so the result is not null for an unknown
// class.
std::unique_ptr<Binding> makeBinding(const std::shared_ptr<core::Widget>& m, QWidget* parent) {
  core::Widget* w = m.get();
  if (dynamic_cast<core::Napis*>(w)) return std::make_unique<LabelBinding>(m, parent);
  if (dynamic_cast<core::PoleOpisu*>(w)) return std::make_unique<MemoBinding>(m, parent);
  if (dynamic_cast<core::PoleWyboruPliku*>(w)) return std::make_unique<FileBinding>(m, parent);
  if (dynamic_cast<core::PoleZlotowki*>(w)) return std::make_unique<AmountBinding>(m, parent);
  if (dynamic_cast<core::EditField*>(w)) return std::make_unique<LineBinding>(m, parent);
  if (dynamic_cast<core::PoleZaznaczenia*>(w)) return std::make_unique<CheckBinding>(m, parent);
  if (dynamic_cast<core::PoleZwijane*>(w)) return std::make_unique<ComboBinding>(m, parent);
  if (dynamic_cast<core::ProstyPrzycisk*>(w)) return std::make_unique<ButtonBinding>(m, parent);
  if (dynamic_cast<core::Rysunek*>(w)) return std::make_unique<PictureBinding>(m, parent);
  if (dynamic_cast<common::ProstaPrzegladarka*>(w)) {
    return std::make_unique<BrowserBinding>(m, parent);
  }
  if (dynamic_cast<core::PoleListy*>(w)) return makeListBinding(m, parent);
  return std::make_unique<FrameBinding>(m, parent);
}

}  // namespace

// What the tree keeps for one model widget. The model is held weakly, so a view does not keep it
// alive. Qt parents own the widgets, and the QPointers turn null when Qt deletes them first.
// `observer` is the number needed to stop observing.
struct ViewTree::Entry {
  std::weak_ptr<core::Widget> model;
  std::unique_ptr<Binding> binding;
  QPointer<QWidget> outer;
  QPointer<QWidget> focus;
  int observer = 0;
};

// The root itself gets no entry: its children are built straight into the container, and the
// observer below looks after later additions. `rootTop` is the reference height for placing those
// children, as topOfParent explains.
ViewTree::ViewTree(core::Widget& root, QWidget* container, double rootTop)
    : m_root(root.sharedWidget()), m_container(container), m_rootTop(rootTop) {
  liveTrees().push_back(this);
  m_rootObserver = m_root->observe([this](core::Widget& w, core::Change c) {
    if (c != core::Change::Children || !m_container) return;
    buildChildren(w, m_container);
    placeTexts(w);
    // A widget added below the fields laid out so far makes room for itself.
    const QRect used = m_container->childrenRect();
    // The container grows to hold the new widgets with a margin, and does not shrink here.
    m_container->resize(std::max(m_container->width(), used.right() + toPixels(10)),
                        std::max(m_container->height(), used.bottom() + toPixels(10)));
  });
  buildChildren(*m_root, m_container);
}

// The observers hold `this`, so they are taken off before the entries go. Views are silenced but
// not deleted; they still belong to their Qt parents. A model widget that is already gone has
// nothing to take off.
ViewTree::~ViewTree() {
  std::erase(liveTrees(), this);
  if (!m_root->isDestroyed()) m_root->unobserve(m_rootObserver);
  for (auto& [w, e] : m_entries) {
    if (auto m = e->model.lock()) m->unobserve(e->observer);
    silence(e->outer);
  }
}

// A new reference height moves the root's children, so the whole tree is placed again; no view is
// rebuilt.
void ViewTree::setRootTop(double top) {
  m_rootTop = top;
  placeChildren(*m_root);
}

// Gives the widget that takes the focus, for an amount field its inner editor; outerViewOf gives
// the box around it. Null when the model widget has no view here or Qt has deleted it.
QWidget* ViewTree::viewOf(const core::Widget* w) const {
  auto it = m_entries.find(w);
  return it == m_entries.end() ? nullptr : it->second->focus.data();
}

QWidget* ViewTree::outerViewOf(const core::Widget* w) const {
  auto it = m_entries.find(w);
  return it == m_entries.end() ? nullptr : it->second->outer.data();
}

// Asks the live trees in the order they were made and returns the first view found.
QWidget* ViewTree::findView(const core::Widget* w) {
  for (ViewTree* t : liveTrees()) {
    if (QWidget* q = t->viewOf(w)) return q;
  }
  return nullptr;
}

QWidget* ViewTree::findOuterView(const core::Widget* w) {
  for (ViewTree* t : liveTrees()) {
    if (QWidget* q = t->outerViewOf(w)) return q;
  }
  return nullptr;
}

// Can be called again after children were added: those that already have an entry are skipped, and
// so are destroyed ones.
void ViewTree::buildChildren(core::Widget& w, QWidget* area) {
  if (!area) return;
  for (const auto& child : w.children()) {
    if (!child->isDestroyed() && !m_entries.count(child.get())) build(*child, area);
  }
}

// Makes the view of one widget and then of what lies inside it. The entry goes into the map before
// anything is observed or placed, because changed and place look it up there and would otherwise
// do nothing.
void ViewTree::build(core::Widget& w, QWidget* parentQt) {
  auto model = w.sharedWidget();
  auto entry = std::make_unique<Entry>();
  entry->model = model;
  entry->binding = makeBinding(model, parentQt);
  entry->outer = entry->binding->widget();
  entry->focus = entry->binding->focusTarget();
  // The filter is a child of the widget it watches, so Qt deletes the two together.
  entry->focus->installEventFilter(new FocusFilter(model, entry->focus));
  // The reference stays good while children are added to the map: the entry lives on the heap and
  // only its pointer moves.
  Entry& e = *entry;
  m_entries.emplace(&w, std::move(entry));
  e.observer = w.observe([this](core::Widget& m, core::Change c) { changed(m, c); });
  e.binding->refreshAll();
  // After refreshAll, since labels and tick boxes take their width from the text just set.
  place(w);
  e.outer->setEnabled(w.isEnabled());
  e.outer->setVisible(w.isVisible());
  if (QWidget* area = e.binding->childArea()) buildChildren(w, area);
}

// The height positions are converted against: the given one for children of the root, the parent's
// current height for deeper widgets. A parent that changes its size therefore has to have its
// children placed again.
double ViewTree::topOfParent(const core::Widget& w) const {
  if (w.parent() == m_root.get() || !w.parent()) return m_rootTop;
  return w.parent()->currentSize().h;
}

// Works out a view's rectangle from the model and, for captions that are fitted, the room up to
// the next widget in the row. Safe to repeat: it starts from the model's values and not from the
// view's present geometry.
void ViewTree::place(core::Widget& w) {
  auto it = m_entries.find(&w);
  if (it == m_entries.end() || !it->second->outer) return;
  const double parentTop = topOfParent(w);
  Binding& binding = *it->second->binding;
  // A caption shortened earlier would give too narrow a size hint, and the text could not grow
  // back when room is made.
  if (binding.fitsText()) binding.showWholeCaption();
  QRect r = binding.geometryFor(toQtRect(w.currentPos(), w.currentSize(), parentTop));
  if (binding.fitsText()) {
    // A caption longer than its room ends with an ellipsis where the next
    // widget of the row starts, never drawn over it; the whole text stays in
    // the tooltip.
    int limit = std::numeric_limits<int>::max();
    if (w.parent()) {
      for (const auto& s : w.parent()->children()) {
        // A hidden neighbour takes no room; the row is fitted again when it
        // is shown.
        if (s.get() == &w || s->isDestroyed() || !s->isVisible()) continue;
        core::Size size = s->currentSize();
        core::Point pos = s->currentPos();
        // The model's size of a drop-down includes its opened list, which would seem to overlap
        // the rows below and shorten captions there.
        if (auto* list = dynamic_cast<core::PoleZwijane*>(s.get())) {
          pos = list->closedPos();
          size = list->closedSize();
        }
        const QRect other = toQtRect(pos, size, parentTop);
        // Counts a neighbour that starts further right and shares some height with this widget;
        // the nearest one wins, less a gap of 6 pixels.
        if (other.left() > r.left() && other.top() < r.bottom() && other.bottom() > r.top()) {
          limit = std::min(limit, other.left() - 6);
        }
      }
    }
    const QString help = helpText(w);
    if (r.right() > limit) {
      // A caption at 10 that needs 200 ends at 209. With a neighbour at 150 the limit is 144, and
      // the text is cut to 135 pixels.
      r.setRight(limit);
      binding.shortenCaption(r.width());
      // A help text keeps the tooltip even when the caption is cut; the whole caption goes there
      // only when there is no help.
      it->second->outer->setToolTip(help.isEmpty() ? qs(w.caption()) : help);
    } else {
      it->second->outer->setToolTip(help);
    }
  }
  it->second->outer->setGeometry(r);
}

// Goes through the whole subtree, because callers change a height that the positions below depend
// on.
void ViewTree::placeChildren(core::Widget& w) {
  for (const auto& child : w.children()) {
    place(*child);
    placeChildren(*child);
  }
}

// Fits the captions among the children again after one of them moved, appeared or changed its
// size; other views do not depend on their neighbours.
void ViewTree::placeTexts(core::Widget& parent) {
  for (const auto& child : parent.children()) {
    auto it = m_entries.find(child.get());
    if (it != m_entries.end() && it->second->binding->fitsText()) place(*child);
  }
}

// Drops the view of a destroyed widget. An unknown widget is ignored, so a second call does no
// harm.
void ViewTree::forget(const core::Widget* w) {
  auto it = m_entries.find(w);
  if (it == m_entries.end()) return;
  if (QWidget* q = it->second->outer) {
    // Qt deletes it later: the model may be destroying it from one of its
    // own signals.
    silence(q);
    q->hide();
    q->deleteLater();
  }
  // The binding goes at once while the Qt widget waits for the event loop, which is why it was
  // silenced first.
  m_entries.erase(it);
}

// Receives the model's changes for every built widget and does the least work that brings its view
// up to date. Nothing happens when the entry is unknown or Qt has already deleted the view.
void ViewTree::changed(core::Widget& w, core::Change c) {
  auto it = m_entries.find(&w);
  if (it == m_entries.end()) return;
  Entry& e = *it->second;
  if (!e.outer) return;
  switch (c) {
    case core::Change::Value:
      e.binding->refreshValue();
      break;
    case core::Change::Enabled:
      e.outer->setEnabled(w.isEnabled());
      break;
    case core::Change::Visible:
      e.outer->setVisible(w.isVisible());
      // A widget shown or hidden gives or takes room for the captions to its left.
      if (w.parent()) placeTexts(*w.parent());
      break;
    case core::Change::Position:
      place(w);
      if (w.parent()) placeTexts(*w.parent());
      break;
    case core::Change::Size:
      place(w);
      // The children are placed against this widget's height, so they move with it although their
      // own positions are the same.
      placeChildren(w);
      if (w.parent()) placeTexts(*w.parent());
      break;
    case core::Change::Caption:
      e.binding->refreshCaption();
      // The new text may need another width. The neighbours stay as they are, since their limits
      // come from this widget's left edge in the model.
      place(w);
      break;
    case core::Change::Items:
      e.binding->refreshItems();
      break;
    case core::Change::Children:
      if (QWidget* area = e.binding->childArea()) {
        buildChildren(w, area);
        // A new child may stand to the right of an existing caption, which then has less room.
        placeTexts(w);
      }
      break;
    case core::Change::Property:
      e.binding->refreshProperties();
      if (e.binding->fitsText()) place(w);  // the tooltip of a shortened caption
      break;
    case core::Change::Repaint:
      e.binding->refreshAll();
      place(w);
      e.outer->update();
      break;
    case core::Change::Destroyed:
      // Erases the entry `e` refers to, so nothing after this may use it.
      forget(&w);
      break;
    case core::Change::Focus:
    case core::Change::Shown:
      break;
  }
}

// Collects the captions of `w` and everything below it, a parent before its children. Empty
// captions are skipped, hidden widgets are not.
std::vector<std::string> searchTexts(const core::Widget& w) {
  std::vector<std::string> out;
  // A std::function, because the lambda has to name itself to go down the tree.
  std::function<void(const core::Widget&)> walk = [&](const core::Widget& x) {
    if (!x.caption().empty()) out.push_back(x.caption());
    for (const auto& child : x.children()) walk(*child);
  };
  walk(w);
  return out;
}

}  // namespace gui
