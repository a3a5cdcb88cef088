#pragma once

#include <QString>

class QWidget;

// The start page of the help, help/index.html: beside the program, in the installed data
// folder (../share/vantrel/help), or, for a program run from a build folder inside the source
// tree, in the source tree above it; help/<language>/index.html first when the language in use
// has its own pages. Empty when there is none.
QString HelpIndexFile(const QString &programFolder);

// Opens a help page in the browser: help/html/<topic>.html beside the start page, or the start
// page itself for an empty or missing topic. Says so when there are no help pages at all.
void OpenHelpTopic(QWidget *parent, const QString &topic = QString());
