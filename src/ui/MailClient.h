#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// The Exec value of the "[Desktop Entry]" group of a desktop file, with the escapes of a
// desktop entry's string values (\s, \n, \t, \r, \\) undone; empty when there is none.
QString DesktopEntryExec(const QByteArray &desktopFile);

// The program that an Exec value starts, to be run without arguments:
// - a value with a double quote: a leading quote is dropped and the text ends before the next
//   (unescaped) quote, so a quoted path with blanks comes out whole;
// - an unquoted value: without its field codes ("%u"), the whole value when it names a program
//   file (isProgramFile), else its first word, since blanks separate an Exec line's arguments.
QString MailClientProgram(const QString &execValue,
                          const std::function<bool(const QString &)> &isProgramFile);

// Runs the user's mail client: the default handler of mailto: links as xdg-mime names it, then
// the program of that desktop file's Exec line, with no arguments. Nothing happens when no
// handler is set. Never waits: xdg-mime answers through the event loop.
class TMailClientLauncher : public QObject
{
  Q_OBJECT
public:
  using QObject::QObject;

  void Run();

private:
  void HandlerFound(const QString &desktopFileName);
};
