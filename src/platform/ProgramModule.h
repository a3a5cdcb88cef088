#pragma once

#include <QString>

// Parts of the program that need large libraries (the windows, the full MIME parser, the
// keyring client) are modules beside the program file, loaded the first time they are needed:
// a run that does not need them does not pay for loading them.
//
// The address of symbol in the module fileName, loaded once and kept; null when the module or
// the symbol cannot be found, with the reason in error.
void *ProgramModuleSymbol(const char *fileName, const char *symbol, QString *error = nullptr);
