#pragma once

#include <QDir>
#include <QPixmap>
#include <QWidget>

// Saves a picture of the window as scripts/shots/ asks for it (VANTREL_SCREENSHOTS names the
// folder); does nothing in an ordinary test run. For windows that the program only opens from
// another dialog, the test that fills them is the simplest way to show them with data.
inline void SaveWindowShot(QWidget *window, const QString &name)
{
  const QString folder = qEnvironmentVariable("VANTREL_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  QDir().mkpath(folder);
  window->grab().save(folder + QLatin1Char('/') + name);
}
