/*
 * Shows, hides and restyles the buttons of a toolbar and keeps the choice in the settings. The
 * actions found at construction are the fixed design, and m_hidden holds the object names of those
 * the user took away. Changes to the hidden set go through Apply, which rebuilds the bar from
 * both, while Save writes the set and the bar's current style. Buttons are known by object name
 * alone, so each needs a unique, non-empty name without a comma.
 */
#include "ui/TToolbarLayout.h"

#include "intl/MessageStrings.h"
#include "platform/Registry.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

// The bar must already hold its buttons and its own caption style, since both are recorded here as
// the design. Widget actions are left out, so Apply never removes them.
TToolbarLayout::TToolbarLayout(QToolBar *bar)
    : QObject(bar), m_bar(bar), m_designStyle(bar->toolButtonStyle())
{
  for (QAction *action : bar->actions())
    if (!qobject_cast<QWidgetAction *>(action))
      m_design.append(action);
}

void TToolbarLayout::SetButtonMenu(QAction *button, QMenu *menu,
                                   QToolButton::ToolButtonPopupMode mode)
{
  m_menus.insert(button, {menu, mode});
  Apply();
}

// The bar needs its object name before this is used: for a bar named "main", the value "Hidden"
// gives "Bars/main/Hidden".
QString TToolbarLayout::Key(const QString &value) const
{
  return QStringLiteral("Bars/") + m_bar->objectName() + QLatin1Char('/') + value;
}

void TToolbarLayout::Restore()
{
  Registry registry;
  const QString hidden = registry.readString(Key(QStringLiteral("Hidden")));
  m_hidden.clear();
  // A stored name that matches no button hides nothing, and the next Save drops it.
  for (const QString &name : hidden.split(QLatin1Char(','), Qt::SkipEmptyParts))
    m_hidden.insert(name);
  const qint64 style = registry.readNumber(Key(QStringLiteral("ButtonStyle")));
  // A number outside the three offered styles, such as 1 for text only, gives the designed style.
  const bool known = style == Qt::ToolButtonIconOnly || style == Qt::ToolButtonTextBesideIcon ||
                     style == Qt::ToolButtonTextUnderIcon;
  m_bar->setToolButtonStyle(known ? Qt::ToolButtonStyle(style) : m_designStyle);
  Apply();
}

void TToolbarLayout::Reset()
{
  m_hidden.clear();
  m_bar->setToolButtonStyle(m_designStyle);
  Apply();
  Save();
}

void TToolbarLayout::SetButtonShown(QAction *button, bool shown)
{
  if (shown)
    m_hidden.remove(button->objectName());
  else
    m_hidden.insert(button->objectName());
  Apply();
  Save();
}

bool TToolbarLayout::IsButtonShown(const QAction *button) const
{
  return !m_hidden.contains(button->objectName());
}

void TToolbarLayout::SetButtonStyle(Qt::ToolButtonStyle style)
{
  m_bar->setToolButtonStyle(style);
  Save();
}

// The bar is rebuilt from the design: shown buttons in their designed order, a separator only
// between two groups that both still show a button.
void TToolbarLayout::Apply()
{
  for (QAction *action : m_design)
    m_bar->removeAction(action);
  // What remains are the bar's widgets. Buttons are inserted before the first of them, or appended
  // when there is none.
  QAction *tail = m_bar->actions().isEmpty() ? nullptr : m_bar->actions().constFirst();
  QAction *pendingSeparator = nullptr;
  bool anyButton = false;
  for (QAction *action : m_design) {
    if (action->isSeparator()) {
      // A separator waits until a later button shows. With A, separator, B, separator, C and B
      // hidden, the second separator replaces the first as pending and the bar reads A, separator,
      // C. Separators before the first or after the last shown button are never inserted.
      if (anyButton)
        pendingSeparator = action;
      continue;
    }
    if (!IsButtonShown(action))
      continue;
    if (pendingSeparator)
      m_bar->insertAction(tail, std::exchange(pendingSeparator, nullptr));
    m_bar->insertAction(tail, action);
    anyButton = true;
  }
  // Removing an action discards its tool button, so the menus are set again on the new ones. A
  // hidden button has no widget and is passed over.
  for (auto menu = m_menus.cbegin(); menu != m_menus.cend(); ++menu)
    if (auto *button = qobject_cast<QToolButton *>(m_bar->widgetForAction(menu.key()))) {
      button->setMenu(menu->Menu);
      button->setPopupMode(menu->Mode);
    }
}

void TToolbarLayout::Save()
{
  QStringList hidden;
  for (const QAction *action : m_design)
    if (!action->isSeparator() && !IsButtonShown(action))
      hidden.append(action->objectName());
  Registry registry;
  registry.writeString(Key(QStringLiteral("Hidden")), hidden.join(QLatin1Char(',')));
  registry.writeNumber(Key(QStringLiteral("ButtonStyle")), m_bar->toolButtonStyle());
  registry.sync();
}

// The check marks are a snapshot taken now, so a fresh menu is needed after the layout changes.
QMenu *TToolbarLayout::CreateMenu(QWidget *parent)
{
  auto *menu = new QMenu(parent);
  QMenu *buttons = menu->addMenu(MessageString(msgAddOrRemoveButtons));
  for (QAction *action : m_design) {
    if (action->isSeparator())
      continue;
    QAction *item = buttons->addAction(action->icon(), action->text());
    item->setCheckable(true);
    item->setChecked(IsButtonShown(action));
    // Connected after setChecked, so that filling the menu does not itself change and save the
    // layout.
    connect(item, &QAction::toggled, this,
            [this, action](bool shown) { SetButtonShown(action, shown); });
  }
  menu->addAction(MessageString(msgResetToolbar), this, &TToolbarLayout::ResetRequested);
  menu->addSeparator();
  auto *styles = new QActionGroup(menu);
  const QList<QPair<QString, Qt::ToolButtonStyle>> choices = {
      {QStringLiteral("Text &Beside Icons"), Qt::ToolButtonTextBesideIcon},
      {QStringLiteral("Text &Under Icons"), Qt::ToolButtonTextUnderIcon},
      {QStringLiteral("&Icons Only"), Qt::ToolButtonIconOnly}};
  for (const auto &[caption, style] : choices) {
    QAction *item = menu->addAction(caption);
    item->setCheckable(true);
    item->setChecked(m_bar->toolButtonStyle() == style);
    styles->addAction(item);
    // The copy into s is there because a structured binding cannot be captured by a lambda before
    // C++20.
    connect(item, &QAction::triggered, this, [this, s = style] { SetButtonStyle(s); });
  }
  return menu;
}
