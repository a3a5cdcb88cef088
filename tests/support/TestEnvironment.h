#pragma once

#include <QString>

// Every test executable runs with a private home: settings, data, state and runtime folders
// point into one temporary folder made for the run, so tests never touch the user's files
// and never see each other's.
namespace TestEnvironment
{

// Points HOME and the XDG folders at a fresh temporary folder. Call before the
// application object exists.
void isolateHome();

// The temporary home of this run.
QString homeFolder();

// The source tree (for fixture files under tests/).
QString sourceFolder();

} // namespace TestEnvironment
