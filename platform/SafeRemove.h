// Removing entries below a folder through open directory handles, never following a symbolic
// link on the way: what a relative name reaches is what lies below the folder, whatever a link
// of that name points to. They act like the calls they wrap: false leaves errno.
#pragma once

#include <string>

namespace Platform {

// Opens the folder itself for the calls below; a symbolic link of that name is refused (ELOOP or
// ENOTDIR). -1 with errno on failure; the caller closes the handle (CloseHandle).
int OpenFolderNoFollow(const std::string &path);
// Removes the entry named by relative ("a/b/c": names separated by "/", none of them "." or
// "..") below the folder handle. Every folder on the way is entered through its handle and must
// be a real folder: a symbolic link there fails (ELOOP or ENOTDIR) and nothing is removed. The
// entry itself is unlinked when it is not a folder (a symbolic link goes itself, never its
// target). A folder goes only when it is empty (else ENOTEMPTY), unless wholeTree is set: then
// its content goes first, walked by handles the same way; an entry that cannot go stays, and the
// first failure is the result. Work on a caller's bridge stops once Cancel was asked (ECANCELED).
bool RemoveBelow(int folder, const std::string &relative, bool wholeTree);
// Reads a whole regular file below the folder handle, links on the way and at the end refused
// as above; false with errno (EINVAL for anything but a regular file).
bool ReadFileBelow(int folder, const std::string &relative, std::string &content);

} // namespace Platform
