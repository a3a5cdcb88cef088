#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QToolButton>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The user's layout of a toolbar: which of its designed buttons show and how their captions
// sit (beside or under the icon, or no caption). The designed buttons are the bar's actions at
// construction, in order, separators included; widgets added to the bar (a search box) stay
// after them. The layout is kept in the settings group "Bars/<bar name>" and written at every
// change.
class TToolbarLayout : public QObject
{
  Q_OBJECT
public:
  explicit TToolbarLayout(QToolBar *bar);

  // A drop-down menu on a button, kept across the bar's rebuilds.
  void SetButtonMenu(QAction *button, QMenu *menu, QToolButton::ToolButtonPopupMode mode);

  // Takes the stored layout; the designed one when none is stored.
  void Restore();
  // Back to the designed layout, written to the settings.
  void Reset();
  void SetButtonShown(QAction *button, bool shown);
  bool IsButtonShown(const QAction *button) const;
  void SetButtonStyle(Qt::ToolButtonStyle style);

  // The bar's context menu: "&Add or Remove Buttons", "&Reset Toolbar" and the caption
  // positions. Reset only asks through ResetRequested, so that the caller may confirm first.
  QMenu *CreateMenu(QWidget *parent);

Q_SIGNALS:
  void ResetRequested();

private:
  QString Key(const QString &value) const;
  void Apply();
  void Save();

  QToolBar *m_bar;
  QList<QAction *> m_design;
  Qt::ToolButtonStyle m_designStyle;
  QSet<QString> m_hidden;
  struct TButtonMenu {
    QMenu *Menu;
    QToolButton::ToolButtonPopupMode Mode;
  };
  QHash<QAction *, TButtonMenu> m_menus;
};
