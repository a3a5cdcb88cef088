#pragma once

// Runs the program with its windows (main window, tray, dialogs) until the main window closes,
// and returns the exit status.
int RunWithWindows(int argc, char **argv);
