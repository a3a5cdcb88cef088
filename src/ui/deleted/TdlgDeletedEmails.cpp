/*
 * Shows the log of deleted mails in a table and reads it again through the engine whenever the
 * filter in force changes. Typing only restarts a timer, and its timeout stores the keyword; the
 * check box and the two dates act at once. All of these end in ApplyFilter, which refills the
 * model and the record count. Placement and column widths are loaded in the constructor and
 * written back in done.
 */
#include "ui/deleted/TdlgDeletedEmails.h"

#include "app/Settings.h"
#include "engine/core/TCheckEngine.h"
#include "intl/MessageStrings.h"
#include "platform/Registry.h"
#include "store/TDeletedMailsModel.h"
#include "ui/FormPlacement.h"
#include "ui/intl/Language.h"

#include "ui_TdlgDeletedEmails.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>

namespace
{

// Loading and saving share these names; after a change to one, values stored under the old name
// are no longer found.
const QString kFormName = QStringLiteral("dlgDeletedEmails");
const QString kColumnPrefix = QStringLiteral("gDeleted.Column");

// The designed widths; 0 keeps the header's default.
constexpr int kDesignedWidths[TDeletedMailsModel::kColumnCount] = {0, 238, 238, 247,
                                                                   0, 0,   100, 150};

} // namespace

TdlgDeletedEmails::TdlgDeletedEmails(TCheckEngine &engine, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::dlgDeletedEmails>()), m_engine(engine)
{
  ui->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  m_model = new TDeletedMailsModel(this);
  ui->gDeleted->setModel(m_model);
  ui->gDeleted->addAction(ui->actCopyFrom);
  ui->gDeleted->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // A log reads best with one line of text per record.
  ui->gDeleted->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  lblRecords = new QLabel(this);
  lblRecords->setObjectName(QStringLiteral("lblRecords"));
  MarkNotTranslated(lblRecords); // a message row with the count filled in
  ui->sbDeleted->addWidget(lblRecords, 1);

  // Both dates are set before the signals are connected, so this does not start a read of the log.
  const QDate today = QDate::currentDate();
  ui->dtpFrom->setDate(today);
  ui->dtpTo->setDate(today);

  tmFilter.setObjectName(QStringLiteral("tmFilter"));
  tmFilter.setSingleShot(true);
  tmFilter.setInterval(kFilterDelayMs);
  connect(&tmFilter, &QTimer::timeout, this, &TdlgDeletedEmails::tmFilterTimer);
  // Each change restarts the full 750 ms, so a word typed quickly costs one read, not one per
  // letter.
  connect(ui->edtDeletedFilter, &QLineEdit::textChanged, &tmFilter, qOverload<>(&QTimer::start));
  connect(ui->cbFilter, &QCheckBox::clicked, this, &TdlgDeletedEmails::cbFilterClick);
  connect(ui->dtpFrom, &QDateEdit::dateChanged, this, &TdlgDeletedEmails::ApplyFilter);
  connect(ui->dtpTo, &QDateEdit::dateChanged, this, &TdlgDeletedEmails::ApplyFilter);
  connect(ui->actCopyFrom, &QAction::triggered, this, &TdlgDeletedEmails::CopyFromEmail);

  const TFormPlacement placement = LoadFormPlacement(kFormName, true);
  ApplyFormPlacement(this, placement);
  if (placement.windowState == 2)
    setWindowState(Qt::WindowMaximized);
  // The rows must be in the model before the widths are restored, because columns sized to their
  // contents are measured from them.
  ApplyFilter();
  RestoreColumnWidths();
}

TdlgDeletedEmails::~TdlgDeletedEmails() = default;

void TdlgDeletedEmails::RestoreColumnWidths()
{
  const QList<int> stored = LoadColumnWidths(kColumnPrefix, TDeletedMailsModel::kColumnCount);
  for (int column = 0; column < TDeletedMailsModel::kColumnCount; ++column) {
    // QList::value gives 0 past the end, so a short or empty stored list falls back too: column 1
    // takes a stored 300, else 238; column 0 with nothing stored is fitted to its texts.
    const int width = stored.value(column) > 0 ? stored.value(column) : kDesignedWidths[column];
    // The columns without a designed width (times, size) take the width of their texts, so a
    // date and time is not cut short.
    if (width > 0)
      ui->gDeleted->setColumnWidth(column, width);
    else
      ui->gDeleted->resizeColumnToContents(column);
  }
}

void TdlgDeletedEmails::tmFilterTimer()
{
  tmFilter.stop();
  // Blank is no filter; anything else is searched for as typed, spaces and all.
  const QString typed = ui->edtDeletedFilter->text();
  m_keyword = typed.trimmed().isEmpty() ? QString() : typed;
  ApplyFilter();
}

void TdlgDeletedEmails::cbFilterClick(bool checked)
{
  ui->dtpFrom->setEnabled(checked);
  ui->dtpTo->setEnabled(checked);
  // Without the blocker a changed end date would run ApplyFilter through dateChanged, and the call
  // below would read the log a second time.
  const QSignalBlocker blockTo(ui->dtpTo);
  ui->dtpTo->setDate(QDate::currentDate());
  ApplyFilter();
}

void TdlgDeletedEmails::ApplyFilter()
{
  TDeletedFilter filter;
  filter.Keyword = m_keyword;
  filter.UseDates = ui->cbFilter->isChecked();
  filter.FromDay = ui->dtpFrom->date();
  filter.ToDay = ui->dtpTo->date();
  m_model->SetRows(m_engine.ReadDeletedMails(filter));
  // A ticked date range counts as filtering even if it leaves no record out.
  const bool filtering = !m_keyword.isEmpty() || filter.UseDates;
  const QString count = QLocale().toString(m_model->rowCount());
  lblRecords->setText(MessageString(filtering ? msgRecordsFiltered : msgRecords).arg(count));
}

void TdlgDeletedEmails::CopyFromEmail()
{
  const QModelIndex current = ui->gDeleted->currentIndex();
  // With no current row, as in an empty log, the clipboard keeps its content.
  if (current.isValid())
    QGuiApplication::clipboard()->setText(m_model->Row(current.row()).From);
}

void TdlgDeletedEmails::SavePlacement()
{
  SaveFormPlacement(FormPlacementOf(this), kFormName, true);
  QList<int> widths;
  for (int column = 0; column < TDeletedMailsModel::kColumnCount; ++column)
    widths.append(ui->gDeleted->columnWidth(column));
  SaveColumnWidths(kColumnPrefix, widths);
}

void TdlgDeletedEmails::done(int result)
{
  // A keyword still waiting for its delay is dropped, as the dialog is closing.
  tmFilter.stop();
  SavePlacement();
  QDialog::done(result);
}
