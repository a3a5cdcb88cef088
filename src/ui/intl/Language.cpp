/*
 * Applies the lines of a language file to live Qt widgets and writes the template such files are
 * translated from. LoadLanguageFile stores the lines in the shared LanguageState, and
 * ApplyLanguage walks them from the top, keeping track of the current section and sending each key
 * to a window, a control or the message table. TTemplateWriter does the reverse, and its choice of
 * property for a kind of control has to agree with SetCaption, SetHint and SetItem, or a written
 * text would not find its way back. Windows made later are served by an event filter on the
 * application.
 */
#include "ui/intl/Language.h"

#include "app/DebugLog.h"
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTranslator>

namespace
{

// Stands for a line break inside a value, since a key and its value share one line of the file.
// LabelText writes it and SetCaption turns it back.
const QString kLineBreakMark = QStringLiteral("||");

// A control without an object name cannot be addressed by a key, and names starting with "qt_" are
// those Qt gives to the inner parts of its own widgets.
bool NamedForLanguage(const QObject *object)
{
  const QString name = object->objectName();
  return !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

// The tab widget whose page this widget is, with the page's index; null for other widgets.
QTabWidget *TabOfPage(QWidget *widget, int *index)
{
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent of
  // a page, not its parent.
  QWidget *stack = widget->parentWidget();
  if (!stack || !qobject_cast<QStackedWidget *>(stack))
    return nullptr;
  auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
  if (!tabs)
    return nullptr;
  *index = tabs->indexOf(widget);
  return *index >= 0 ? tabs : nullptr;
}

// Another window inside this one (a dialog made with this window as its parent) has its own
// section; a pop-up menu is part of the window that owns it.
bool IsOtherWindow(const QObject *object)
{
  // The static_cast below is valid only for widgets; actions and other plain objects leave here.
  if (!object->isWidgetType())
    return false;
  const auto *widget = static_cast<const QWidget *>(object);
  return widget->isWindow() && !qobject_cast<const QMenu *>(widget);
}

// Goes depth first, so a control comes before its own children. A skipped window takes its whole
// subtree with it, which keeps the controls of a child dialog out of the section of its parent.
void CollectComponents(const QObject *parent, QList<QObject *> &components)
{
  for (QObject *child : parent->children()) {
    if (IsOtherWindow(child))
      continue;
    components.append(child);
    CollectComponents(child, components);
  }
}

// The window's components in the order they were made, its dialogs left out.
QList<QObject *> ComponentsOfWindow(const QWidget *window)
{
  QList<QObject *> components;
  CollectComponents(window, components);
  return components;
}

// Without a QApplication there are no widgets to ask for, so the list is empty; ApplyLanguage can
// then still fill the message table.
QList<QWidget *> Windows()
{
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
    return {};
  return QApplication::topLevelWidgets();
}

// The first window of that name wins, in the order Qt lists them. ApplyLanguage corrects for this
// when it was asked for one particular window.
QWidget *WindowNamed(const QList<QWidget *> &windows, const QString &name)
{
  for (QWidget *window : windows)
    if (window->objectName().compare(name, Qt::CaseInsensitive) == 0)
      return window;
  return nullptr;
}

bool SameClass(const QObject *a, const QObject *b)
{
  return qstrcmp(a->metaObject()->className(), b->metaObject()->className()) == 0;
}

// Only a face this desktop has is taken: asking Qt for a missing one would swap the
// desktop's font for whatever happens to match.
void SetLanguageFont(QWidget *window)
{
  const TLanguageState &state = LanguageState();
  QFont font = window->font();
  bool changed = false;
  if (!state.FontName.isEmpty() && QFontDatabase::hasFamily(state.FontName) &&
      font.family() != state.FontName) {
    font.setFamily(state.FontName);
    changed = true;
  }
  // A size of 0 means the file sets none. A font measured in pixels reports a point size of -1, so
  // it differs from any size in the file and is replaced.
  if (state.FontSize > 0 && font.pointSize() != state.FontSize) {
    font.setPointSize(state.FontSize);
    changed = true;
  }
  // Setting a font, even an equal one, marks it as the widget's own, so an unchanged font is left
  // alone.
  if (changed)
    window->setFont(font);
}

// A number that cannot be read falls back to 1 for the charset and to 0 for the font size, which
// SetLanguageFont takes as "keep the size". Other keys are ignored.
void ReadHeaderKey(const TLanguageKey &key)
{
  TLanguageState &state = LanguageState();
  bool ok = false;
  if (key.Name == QStringLiteral("Charset")) {
    const int number = key.Value.toInt(&ok);
    state.Charset = ok ? number : 1;
  } else if (key.Name == QStringLiteral("Font")) {
    state.FontName = key.Value;
  } else if (key.Name == QStringLiteral("FontSize")) {
    const int size = key.Value.toInt(&ok);
    state.FontSize = ok ? size : 0;
  }
}

// Accepts digits only, so "-1" and "+2" are no indexes and SetItem never sees a negative one. "12"
// gives 12; "99999999999" passes the digit test but overflows, and toInt reports the failure.
bool IsItemIndex(const QString &property, int *index)
{
  if (property.isEmpty())
    return false;
  for (const QChar c : property)
    if (!c.isDigit())
      return false;
  bool ok = false;
  *index = property.toInt(&ok);
  return ok;
}

// An index past the last item or column is ignored, so a file with more items than the control
// does no harm.
void SetItem(QObject *control, int index, const QString &value)
{
  if (auto *combo = qobject_cast<QComboBox *>(control)) {
    if (index < combo->count())
      combo->setItemText(index, value); // the selected index stays as it is
    return;
  }
  // Has to come before the item view test: a QListWidget is a QAbstractItemView too and would
  // otherwise get its header data changed.
  if (qobject_cast<QListWidget *>(control))
    return; // list box items are the program's data once it runs
  if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
    QAbstractItemModel *model = view->model();
    if (model && index < model->columnCount())
      model->setHeaderData(index, Qt::Horizontal, value, Qt::DisplayRole);
  }
}

// The general QWidget test must stay last, as menus, tool bars, buttons, group boxes and combo
// boxes are widgets as well. What reaches it is given a text only when it is the page of a tab
// widget, and then the text goes on the tab.
void SetCaption(QObject *control, const QString &value)
{
  if (auto *label = qobject_cast<QLabel *>(control)) {
    // In rich text a newline is mere white space, so the break has to be a tag there. "One||Two"
    // becomes two lines with a newline between them; "<b>One</b>||Two" becomes
    // "<b>One</b><br>Two".
    QString text = value;
    text.replace(kLineBreakMark,
                 Qt::mightBeRichText(value) ? QStringLiteral("<br>") : QStringLiteral("\n"));
    label->setText(text);
  } else if (auto *action = qobject_cast<QAction *>(control)) {
    action->setText(value);
  } else if (auto *menu = qobject_cast<QMenu *>(control)) {
    menu->setTitle(value);
  } else if (auto *bar = qobject_cast<QToolBar *>(control)) {
    bar->setWindowTitle(value);
  } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
    button->setText(value);
  } else if (auto *box = qobject_cast<QGroupBox *>(control)) {
    box->setTitle(value);
  } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
    // In a fixed combo box the shown text is one of its items, which have keys of their own.
    if (combo->isEditable())
      combo->setEditText(value);
  } else if (auto *widget = qobject_cast<QWidget *>(control)) {
    int index = -1;
    if (QTabWidget *tabs = TabOfPage(widget, &index))
      tabs->setTabText(index, value);
  }
}

void SetHint(QObject *control, const QString &value)
{
  if (auto *action = qobject_cast<QAction *>(control)) {
    action->setToolTip(value);
  } else if (auto *widget = qobject_cast<QWidget *>(control)) {
    // The hint of a tab page belongs on its tab; on the page itself it would pop up over the whole
    // page.
    int index = -1;
    if (QTabWidget *tabs = TabOfPage(widget, &index))
      tabs->setTabToolTip(index, value);
    else
      widget->setToolTip(value);
  }
}

// Tells the properties apart: two fixed words for captions and hints, "Description" for the status
// tip of an action, and a bare number for an item or column. Anything else is dropped silently.
void ApplyControlLine(QObject *control, const TLanguageKey &key)
{
  int index = -1;
  if (key.Property == QStringLiteral("Caption"))
    SetCaption(control, key.Value);
  else if (key.Property == QStringLiteral("Hint"))
    SetHint(control, key.Value);
  else if (key.Property == QStringLiteral("Description")) {
    if (auto *action = qobject_cast<QAction *>(control))
      action->setStatusTip(key.Value);
  } else if (IsItemIndex(key.Property, &index))
    SetItem(control, index, key.Value);
}

// The named components of a window by lower-case name, the first of each name winning.
QHash<QString, QObject *> ComponentsOf(QWidget *window)
{
  QHash<QString, QObject *> components;
  const QList<QObject *> children = ComponentsOfWindow(window);
  for (QObject *child : children)
    if (NamedForLanguage(child)) {
      // ApplyLanguage lowers the name from the file in the same way before it looks it up; both
      // sides have to agree.
      const QString name = child->objectName().toLower();
      if (!components.contains(name))
        components.insert(name, child);
    }
  return components;
}

// Returns a reference to the pointer, so SwitchQtTexts can replace the one translator in use. It
// is null while Qt's built-in texts are showing.
QTranslator *&QtTextsTranslator()
{
  static QTranslator *translator = nullptr;
  return translator;
}

// Qt's own texts (the standard buttons of dialogs and message boxes) in the file's language,
// when the system has Qt's translations for it.
void SwitchQtTexts(const QString &languageFile)
{
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
  QTranslator *&current = QtTextsTranslator();
  // The old translator goes first in any case, so a switch to English, or to a language Qt has no
  // texts for, does not leave the previous language on the buttons.
  if (current) {
    QCoreApplication::removeTranslator(current);
    delete current;
    current = nullptr;
  }
  // Qt's built-in texts are English already, so neither that language nor a file without a code
  // needs a translator.
  const QString code = LanguageCodeOfFile(languageFile);
  if (code.isEmpty() || code == QStringLiteral("en"))
    return;
  auto *translator = new QTranslator(app);
  // The code "de" asks for "qtbase_de" in Qt's translation folder. When that fails, the unused
  // translator is deleted and the built-in texts remain.
  if (translator->load(QStringLiteral("qtbase_") + code,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    current = translator;
  } else {
    delete translator;
  }
}

// Installed on the application, so it sees the events of every object in the main thread. Qt
// polishes a widget once, before it first appears, which is late enough for all its controls to
// exist.
class TNewWindowWatcher : public QObject
{
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
      auto *widget = static_cast<QWidget *>(watched);
      if (widget->isWindow() && NamedForLanguage(widget))
        ApplyLanguage(widget);
    }
    // The event is only observed; returning true would keep the widget from being polished.
    return false;
  }
};

// --- the template ---

QString LabelText(QString text)
{
  // The pair has to be replaced before the single newline, or "a\r\nb" would keep a stray carriage
  // return in front of the mark.
  text.replace(QStringLiteral("\r\n"), kLineBreakMark);
  text.replace(QLatin1Char('\n'), kLineBreakMark);
  return text;
}

// Collects the template in memory. writeWindow is called once for each window and writeStrings
// last; the private helpers build their exception names from m_window, so they work only inside
// writeWindow.
class TTemplateWriter
{
public:
  TTemplateWriter(const QStringList &exceptions) : m_exceptions(exceptions) {}

  void writeWindow(QWidget *window)
  {
    m_window = window->objectName();
    line(QLatin1Char('[') + m_window + QLatin1Char(']'));
    // An entry of the form "dlgInstall." ends in the dot, and so stands for the window itself
    // rather than one of its controls.
    if (!m_exceptions.contains(m_window + QLatin1Char('.')))
      line(QStringLiteral("Caption=") + window->windowTitle());
    line(QString());
    const QList<QObject *> children = ComponentsOfWindow(window);
    for (QObject *child : children)
      if (NamedForLanguage(child) && child->property("tag").toInt() != kNotTranslatedTag)
        writeControl(child);
    line(QString());
  }

  // ApplyLanguage reads this section by row and not by key, so the order of the messages carries
  // their meaning.
  void writeStrings()
  {
    line(QStringLiteral("[Strings]"));
    line(MessageStrings().text().trimmed());
  }

  QString text() const { return m_text; }

private:
  void line(const QString &text)
  {
    m_text += text;
    m_text += QStringLiteral("\r\n");
  }

  bool captionsWanted(const QObject *control) const
  {
    return !m_exceptions.contains(m_window + QLatin1Char('.') + control->objectName());
  }

  // Captions and hints are excepted separately: the entry "dlgAbout.Label2" drops the caption of
  // that label but still lets its hint through.
  bool hintWanted(const QObject *control) const
  {
    return !m_exceptions.contains(m_window + QLatin1Char('.') + control->objectName() +
                                  QStringLiteral(".Hint"));
  }

  // Writes "control.property=value". A value that HasTranslatableText turns down gets no line at
  // all.
  void key(const QObject *control, const QString &property, const QString &value)
  {
    if (HasTranslatableText(value))
      line(control->objectName() + QLatin1Char('.') + property + QLatin1Char('=') + value);
  }

  void caption(const QObject *control, const QString &value)
  {
    if (captionsWanted(control))
      key(control, QStringLiteral("Caption"), value);
  }

  void hint(const QObject *control, const QString &value)
  {
    if (hintWanted(control))
      key(control, QStringLiteral("Hint"), value);
  }

  // The number in the key is the position in the control, not a running count. If the second of
  // three texts is turned down, the keys are 0 and 2, and SetItem still puts both in the right
  // place.
  void items(const QObject *control, const QStringList &texts)
  {
    if (!captionsWanted(control))
      return;
    for (int i = 0; i < texts.size(); ++i)
      key(control, QString::number(i), texts.at(i));
  }

  static QStringList columnTitles(const QAbstractItemView *view)
  {
    QStringList titles;
    if (const QAbstractItemModel *model = view->model())
      for (int i = 0; i < model->columnCount(); ++i)
        titles.append(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    return titles;
  }

  // Tests the kinds of control from special to general, as SetCaption and SetItem do. A list
  // widget has to be caught before the item view branch, or its column titles would be written
  // instead of its items.
  void writeControl(QObject *control)
  {
    if (auto *label = qobject_cast<QLabel *>(control)) {
      caption(label, LabelText(label->text()));
      hint(label, LabelText(label->toolTip()));
    } else if (auto *action = qobject_cast<QAction *>(control)) {
      if (action->isSeparator())
        return;
      caption(action, action->text());
      // Qt makes a tool tip from the text when none was set; only a set one is a text of its own.
      QString plain = action->text();
      plain.remove(QLatin1Char('&'));
      if (action->toolTip() != plain)
        hint(action, action->toolTip());
      // Goes straight to key(), so the exception list has no effect on descriptions.
      key(action, QStringLiteral("Description"), action->statusTip());
    } else if (auto *menu = qobject_cast<QMenu *>(control)) {
      caption(menu, menu->title());
    } else if (auto *bar = qobject_cast<QToolBar *>(control)) {
      caption(bar, bar->windowTitle());
    } else if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QGroupBox *>(control)) {
      auto *widget = static_cast<QWidget *>(control);
      if (auto *box = qobject_cast<QGroupBox *>(control))
        caption(box, box->title());
      else
        caption(widget, static_cast<QAbstractButton *>(control)->text());
      hint(widget, widget->toolTip());
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
      if (combo->isEditable())
        caption(combo, combo->currentText());
      hint(combo, combo->toolTip());
      QStringList texts;
      for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
      items(combo, texts);
    } else if (auto *list = qobject_cast<QListWidget *>(control)) {
      QStringList texts;
      for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
      items(list, texts);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
      hint(view, view->toolTip());
      // Column titles are written as numbered items, which SetItem puts back into the horizontal
      // header.
      items(view, columnTitles(view));
    } else if (auto *widget = qobject_cast<QWidget *>(control)) {
      int index = -1;
      if (QTabWidget *tabs = TabOfPage(widget, &index)) {
        caption(widget, tabs->tabText(index));
        hint(widget, tabs->tabToolTip(index));
      } else if (!widget->toolTip().isEmpty()) {
        hint(widget, widget->toolTip());
      }
    }
  }

  QStringList m_exceptions;
  // Object name of the window being written: the section name and the first part of every
  // exception name.
  QString m_window;
  QString m_text;
};

} // namespace

// The stored lines are replaced only after a successful read, so a failure leaves the previous
// language in force. They must be stored before ApplyLanguage runs, because it takes them from the
// state and not as an argument.
bool LoadLanguageFile(const QString &path)
{
  QStringList lines;
  QString problem;
  if (!ReadLanguageFile(path, lines, &problem))
    return false;
  if (!problem.isEmpty())
    DebugLog(QStringLiteral("Language file %1: %2").arg(path, problem));
  LanguageState().Lines = lines;
  SwitchQtTexts(path);
  ApplyLanguage();
  return true;
}

// One pass over the lines with three pieces of state: the target window, its components, and
// whether the pass is inside [Strings]. Lines for windows or controls that are not there are
// skipped, so one file serves any set of open windows.
void ApplyLanguage(QWidget *window)
{
  const QStringList &lines = LanguageState().Lines;
  if (lines.isEmpty())
    return;
  const QList<QWidget *> windows = Windows();
  QWidget *target = nullptr;
  QHash<QString, QObject *> components;
  bool inStrings = false;
  int row = 0;
  bool skipNext = false;
  for (const QString &line : lines) {
    // Tested before everything else: the line after the file header is passed over whatever it
    // holds, even if it looks like a key.
    if (skipNext) {
      skipNext = false;
      continue;
    }
    // This holds inside [Strings] too, where such a line does not use up a message row.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) ||
        line.startsWith(QLatin1Char(';')))
      continue;
    // Must precede the general test for a bracket, which would take the file header for a section.
    if (line.startsWith(QStringLiteral("[Intl File"))) {
      skipNext = true; // the writer's language line
      continue;
    }
    if (line.startsWith(QLatin1Char('['))) {
      // For "[dlgAbout]" the closing bracket is at 9, and the 8 characters from 1 on give
      // "dlgAbout". Without a closing bracket the rest of the line is the name.
      const qsizetype close = line.indexOf(QLatin1Char(']'), 1);
      const QString section = close < 0 ? line.mid(1) : line.mid(1, close - 1);
      // The font goes by class and not by object name: section "dlgAbout" looks for TdlgAbout and
      // takes the first such window. It uses the font keys read so far, so these have to stand
      // above the sections.
      const QString className = QLatin1Char('T') + section;
      for (QWidget *candidate : windows)
        if (className.compare(QLatin1String(candidate->metaObject()->className()),
                              Qt::CaseInsensitive) == 0) {
          SetLanguageFont(candidate);
          break;
        }
      // Cleared for every section, so that keys under an unknown window cannot reach the controls
      // of the window before it.
      components.clear();
      if (section == QStringLiteral("Strings")) {
        inStrings = true;
        row = 0;
        target = nullptr;
      } else {
        inStrings = false;
        target = WindowNamed(windows, section);
        // With a window given, sections for other classes are switched off. A match is then
        // redirected to the given window, since the search by name may have found another open one
        // of the same kind.
        if (window && target && !SameClass(target, window))
          target = nullptr;
        if (window && target)
          target = window;
        if (target)
          components = ComponentsOf(target);
      }
      continue;
    }
    if (inStrings) {
      // The defaults go in first, so a message the file does not reach keeps its built-in text.
      if (MessageStrings().isEmpty())
        MessageStrings().fillFromDefaults();
      // The row moves on only when the table took the line; a refused line does not shift the
      // messages after it.
      if (MessageStrings().put(row, line))
        ++row;
      continue;
    }
    TLanguageKey key;
    if (!SplitLanguageKey(line, key))
      continue;
    if (!target) {
      // Before the first section, or in the section of a window that does not exist: only
      // the font keys mean anything here.
      ReadHeaderKey(key);
      continue;
    }
    if (key.Name.isEmpty())
      continue;
    // A name without a property speaks of the window itself, and only its title can be set this
    // way.
    if (key.Property.isEmpty()) {
      if (key.Name == QStringLiteral("Caption"))
        target->setWindowTitle(key.Value);
      continue;
    }
    QObject *control = components.value(key.Name.toLower());
    if (control)
      ApplyControlLine(control, key);
  }
}

// A second call does nothing, as two watchers would apply the language twice. A call before the
// application object exists does nothing either and may be repeated later. The application owns
// the watcher.
void ApplyLanguageToNewWindows()
{
  static TNewWindowWatcher *watcher = nullptr;
  if (watcher || !QCoreApplication::instance())
    return;
  watcher = new TNewWindowWatcher(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watcher);
}

QStringList LanguageTemplateExceptions()
{
  QStringList list = {QStringLiteral("MainForm."),
                      QStringLiteral("MainForm.icTray.Hint"),
                      QStringLiteral("dlgAbout.Label2"),
                      QStringLiteral("dlgAbout.Label5"),
                      QStringLiteral("dlgInstall.Label1"),
                      QStringLiteral("dlgInstall.Label15"),
                      QStringLiteral("dlgInstall."),
                      QStringLiteral("dlgInstall.btnNext"),
                      QStringLiteral("dlgInstall.cbLanguages"),
                      QStringLiteral("dlgInstall.Label20"),
                      QStringLiteral("dlgInstall.cbTutorial"),
                      QStringLiteral("dlgInstall.Label21"),
                      QStringLiteral("dlgInstall.Label26"),
                      QStringLiteral("dlgInstall.cbNVCheck"),
                      QStringLiteral("dlgInstall.cbOptions")};
  list.sort();
  return list;
}

bool WriteLanguageTemplate(const QString &fileName, const QList<QWidget *> &windows,
                           const QStringList &exceptions, QString *error)
{
  TTemplateWriter writer(exceptions);
  // The texts are written in UTF-8, and the header says so: a template made while another
  // language is current must read back as it was written.
  QString text = QStringLiteral("[Intl File 4.0]\r\nLanguage=English\r\nCharset=1\r\n"
                                "Font=Tahoma\r\nFormat=UTF8\r\n\r\n");
  // A window without a usable name could not be found again by its section, so it is left out.
  for (QWidget *window : windows)
    if (NamedForLanguage(window))
      writer.writeWindow(window);
  writer.writeStrings();
  text += writer.text();
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // an existing template as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}

// The tag is a dynamic property that writeWindow checks. It affects only the template:
// ApplyLanguage would still set a text that a file holds for the control.
void MarkNotTranslated(QObject *control)
{
  control->setProperty("tag", kNotTranslatedTag);
}
