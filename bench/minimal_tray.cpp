// The smallest Qt program of the same kind as Vantrel's window: an application with an icon in
// the notification area and an empty main window. The idle benchmark measures it beside
// Vantrel, as the floor that a Qt tray program cannot go below.
#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkCyan);
  QSystemTrayIcon tray{QIcon(pixmap)};
  tray.setToolTip(QStringLiteral("minimal tray"));
  tray.show();
  QMainWindow window;
  window.resize(800, 600);
  window.show();
  return app.exec();
}
