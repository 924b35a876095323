// The main window of the fuzz targets that read the options files.
#pragma once

class TMainForm;

// The main window and the dialogs whose settings the options text file holds, made as the
// start-up makes them (offscreen, never shown), with both options files bound to its readers
// in a folder of the scratch folder. Made at the first call; needs StartOffscreenApplication.
TMainForm &FuzzMainWindow();
