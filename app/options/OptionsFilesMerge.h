// Two instances of the program (one started with "--new-instance") save the same options files.
// Each save writes what this instance changed since it loaded or last saved the files, over what
// the files hold now: another instance's changes stay. While nobody else wrote the files, a save
// writes them as before.
#pragma once

#include "Libraries/StoredTextList.h"

#include <array>
#include <string>
#include <vector>

class TContainerDialog;
struct TBoardData;

// What this instance loaded or last saved of the options files.
struct TOptionsFilesBase
{
    // Each file and its bytes as this instance last loaded or wrote them; a save into another
    // folder (the options folder moved) writes this instance's content as it is.
    std::string TextFileName, DataFileName;
    std::string TextFileBytes, DataFileBytes;
    // Another instance has written one of the files since: every later save merges.
    bool Merging = false;
    // The options text as this instance itself would have written it then.
    TStoredTextList Text;
    // Each board's record and the two histories, as this instance had them then.
    std::array<std::string, 30> Boards;
    std::string Histories;
    // Each container's file text as this instance had it then.
    std::vector<std::string> Containers;
};

// The options text that keeps theirs (what the file holds now) except where ours differs from
// base (this instance changed it): key by key, and a section holding a list ("Count") as a
// whole. Sections and keys only theirs has stay; those only ours has are added.
void MergeOptionsText(const TStoredTextList &base,
                      const TStoredTextList &ours,
                      const TStoredTextList &theirs,
                      TStoredTextList &merged);

// The record of a board as bytes, to see whether it changed.
std::string BoardRecordBytes(const TBoardData &board);

// The bytes of a file; empty when it cannot be read (a missing file).
std::string FileBytes(const std::string &path);

// Saves the containers whose items changed since the base (and those whose file is missing),
// leaving the files of the others as another instance may have written them; the base follows.
// A failure is shown as "Failed to save container.".
void SaveChangedContainers(TContainerDialog &containers,
                           const std::string &directory,
                           std::vector<std::string> &base);
// Each container's file text now.
std::vector<std::string> ContainerTexts(const TContainerDialog &containers);
