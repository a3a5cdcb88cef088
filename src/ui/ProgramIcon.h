#pragma once

#include <QIcon>

// The program's icon (window, tray): an envelope, drawn so that no image file has to ship.
QIcon ProgramIcon();
