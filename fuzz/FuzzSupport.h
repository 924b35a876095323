// What the fuzz targets share: a private scratch folder per process, writing an input into a
// file there, and the offscreen application of the readers that need Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// This process's own scratch folder, made at the first call in $TMPDIR (else /tmp) and removed
// when the process ends normally; with a trailing delimiter. The XDG folders and HOME point
// into it, so nothing a reader does reaches the user's own files.
const std::string &FuzzDirectory();
// Replaces the file's content by the bytes (the file is reused from one input to the next).
void WriteFuzzFile(const std::string &path, const std::uint8_t *data, std::size_t size);
// The start of an input: no failure of the previous input is left in the status context.
void BeginFuzzInput();
// A QApplication on the offscreen platform, made once for the whole run, with the colour names
// and the regional settings the program registers at its start.
void StartOffscreenApplication(int *argc, char ***argv);
