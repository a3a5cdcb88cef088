#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A trace for finding faults at users' machines: one time-stamped line per call in vt.log of
// the per-user state folder, written only when the program was started with "/L" as its
// first argument. Each call opens, appends and closes, so the file survives a crash.

// Turns the log on exactly when arguments[1] (the first after the program) is "/L".
void EnableDebugLogFromArguments(const QStringList &arguments);
void SetDebugLogEnabled(bool enabled);
bool DebugLogEnabled();
QString DebugLogFile();

// Receives (text, caption) when the file cannot be opened ("2") or fully written ("1"). The
// window installs a message box; without one the failure goes to the standard error stream.
void SetDebugLogErrorHandler(std::function<void(const QString &, const QString &)> handler);

void DebugLog(const QString &text);
