#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

// Acts on the next modal window of type T as soon as it shows, from the event loop, while the
// code under test waits in its exec(). Gives up after five seconds (the test then fails on
// what it expected the window to do).
template <class T, class Action> void OnNextModal(Action action)
{
  auto *poll = new QTimer;
  poll->setInterval(5);
  auto deadline = std::make_shared<QDeadlineTimer>(5000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, action]() mutable {
    T *window = qobject_cast<T *>(QApplication::activeModalWidget());
    if (window == nullptr && !deadline->hasExpired())
      return;
    poll->stop();
    poll->deleteLater();
    if (window != nullptr)
      action(window);
  });
  poll->start();
}

// What a message box showed.
struct TShownBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box with button and keeps what it showed in shown.
inline void AnswerNextBox(QMessageBox::StandardButton button,
                          std::shared_ptr<QList<TShownBox>> shown = nullptr)
{
  OnNextModal<QMessageBox>([button, shown](QMessageBox *box) {
    if (shown)
      shown->append({box->windowTitle(), box->text(), box->icon()});
    if (QAbstractButton *answer = box->button(button))
      answer->click();
    else
      box->reject();
  });
}
