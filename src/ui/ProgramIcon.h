#pragma once

#include <QIcon>

// The program's icon (window, tray, desktop entry): an envelope, from the SVG in the
// resources, or drawn when no SVG image plugin is at hand.
QIcon ProgramIcon();
