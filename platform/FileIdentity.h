// Whether two paths name one file as the file system itself answers it: by device and inode,
// and on a file system that ignores letter case (FAT, exFAT, ntfs3, casefold folders, FUSE
// file systems that give each spelling an inode of its own) also by the one spelling the
// folder keeps. The calls touch no program state.
#pragma once

#include <string>

namespace Platform {

// The two entries (links not followed) are one: the same device and inode, or two spellings
// of one name that the folder lists once (also where the folders on the way differ in case).
bool SameEntryByFileSystem(const std::string &a, const std::string &b);
// The same with symbolic links followed.
bool SameFileByFileSystem(const std::string &a, const std::string &b);
// The two names differ in letter case only (Unicode simple case folding).
bool NamesDifferInCaseOnly(const std::string &a, const std::string &b);

} // namespace Platform
