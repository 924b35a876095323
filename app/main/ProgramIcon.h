// The program's own icon, for its windows and the desktop's panels.
#pragma once

#include <QIcon>

// The icon drawn from the program's SVG in the sizes windows and panels ask for (16 to 256
// pixels); null only when the picture cannot be read.
QIcon ProgramIcon();
