// Telling the desktop that its menu entries changed.
#pragma once

#include <string>

namespace Platform {

// Refreshes the MIME-type cache of a folder of desktop entries (update-desktop-database on it),
// so that the desktop's openers find the types an entry registers. Waits for the tool at most
// a few seconds; false when the tool is missing (ENOENT), failed or did not finish.
bool UpdateDesktopDatabase(const std::string &applicationsFolder);

} // namespace Platform
