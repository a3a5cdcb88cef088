/*
 * Lets the user correct and thin out a list of address lines before the caller takes them. The
 * list widget holds the working lines itself: edits and deletions act on it directly, and Lines
 * reads the result back. m_editing follows the item editor, set by eventFilter when one opens and
 * cleared by the delegate's closeEditor signal; refreshButtons keeps Add disabled in between.
 */
#include "ui/rules/TdlgAddSelected.h"

#include "intl/MessageStrings.h"
#include "ui/rules/RuleDialogSupport.h"

#include "ui_TdlgAddSelected.h"

#include <QAbstractItemDelegate>
#include <QEvent>

TdlgAddSelected::TdlgAddSelected(const QStringList &lines, bool blackList, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgAddSelected>())
{
  ui->setupUi(this);
  ui->lbBlack->setVisible(blackList);
  ui->lbWhite->setVisible(!blackList);
  for (const QString &line : lines) {
    auto *item = new QListWidgetItem(line, ui->lvEmails);
    // List items are not editable by default, so without this flag F2 would do nothing.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  if (ui->lvEmails->count() > 0)
    ui->lvEmails->setCurrentRow(0);
  // While a line is edited, Enter ends the edit instead of adding.
  QAbstractItemDelegate *delegate = ui->lvEmails->itemDelegate();
  connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
    m_editing = false;
    refreshButtons();
  });
  ui->lvEmails->viewport()->installEventFilter(this);
  ui->lvEmails->installEventFilter(this);
  connect(ui->lvEmails, &QListWidget::itemSelectionChanged, this, &TdlgAddSelected::refreshButtons);
  connect(ui->btnDelete, &QPushButton::clicked, this, &TdlgAddSelected::deleteClick);
  connect(ui->btnAdd, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  CancelOnCtrlBreak(this);
  refreshButtons();
}

TdlgAddSelected::~TdlgAddSelected() = default;

// A line edited down to nothing is still returned, as an empty string.
QStringList TdlgAddSelected::Lines() const
{
  QStringList lines;
  for (int row = 0; row < ui->lvEmails->count(); ++row)
    lines << ui->lvEmails->item(row)->text();
  return lines;
}

bool TdlgAddSelected::eventFilter(QObject *watched, QEvent *event)
{
  // An editor opening is seen as a child being added to the list's viewport.
  if (event->type() == QEvent::ChildAdded && watched == ui->lvEmails->viewport()) {
    m_editing = true;
    refreshButtons();
  }
  return QDialog::eventFilter(watched, event);
}

void TdlgAddSelected::deleteClick()
{
  if (ui->lvEmails->selectedItems().isEmpty() ||
      !AskConfirmation(this, MessageStringLines(msgDeleteSelectedItemsQuestion)))
    return;
  // A deleted item takes itself out of its list, so no takeItem is needed. selectedItems returns a
  // separate list, which the deletions do not disturb.
  qDeleteAll(ui->lvEmails->selectedItems());
  refreshButtons();
}

void TdlgAddSelected::refreshButtons()
{
  ui->btnDelete->setEnabled(!ui->lvEmails->selectedItems().isEmpty());
  ui->btnAdd->setEnabled(!m_editing);
}
