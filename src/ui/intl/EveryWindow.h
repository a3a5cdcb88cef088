#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QWidget;
class TCheckEngine;

// One of each of the program's dialogs, made without being shown, in the order the language
// template lists them after the main window. The caller owns them.
std::vector<std::unique_ptr<QWidget>> MakeEveryDialog(TCheckEngine &engine, QWidget *mainForm);

// The language template of the main window and every dialog ("/INTL"): the dialogs are made,
// given the current language, written after the main window, and freed again.
bool WriteTemplateOfEveryWindow(TCheckEngine &engine, QWidget *mainForm, const QString &fileName,
                                QString *error);
