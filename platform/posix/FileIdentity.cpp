// Whether two paths name one file as the file system answers it, on Linux: device and inode,
// then for names that differ in letter case the spellings the folder lists.
#include "platform/FileIdentity.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

namespace Platform {
namespace {

// Code points of a UTF-8 text, lower-cased; a byte that starts no valid sequence stands for
// itself.
std::u32string Folded(const std::string &text)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u32string folded;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        std::size_t length = 1;
        if (byte >= 0xC0 && byte < 0xF8) {
            length = byte < 0xE0 ? 2 : (byte < 0xF0 ? 3 : 4);
            code = byte & (0x3Fu >> (length - 1));
            bool valid = i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3Fu);
            }
            if (!valid) {
                code = byte;
                length = 1;
            }
        }
        i += length;
        const auto wide = static_cast<wint_t>(code);
        folded += static_cast<char32_t>(utf8 ? ::towlower_l(wide, utf8) : std::towlower(wide));
    }
    return folded;
}

void Split(const std::string &path, std::string &parent, std::string &name)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        parent.assign(1, '.');
        name.assign(trimmed);
        return;
    }
    parent.assign(trimmed, 0, slash == 0 ? 1 : slash);
    name.assign(trimmed, slash + 1, std::string::npos);
}

// Whether the folder lists each of the two names exactly as spelt.
void Listed(const std::string &folder, const std::string &a, const std::string &b, bool &listedA, bool &listedB)
{
    listedA = listedB = false;
    DIR *directory = ::opendir(folder.c_str());
    if (!directory) return;
    while (const dirent *entry = ::readdir(directory)) {
        if (a == entry->d_name) listedA = true;
        if (b == entry->d_name) listedB = true;
    }
    ::closedir(directory);
}

bool SameEntries(const std::string &a, const std::string &b, int depth)
{
    struct stat first{}, second{};
    if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
    if (first.st_dev != second.st_dev) return false;
    if (first.st_ino == second.st_ino) return true;
    if (depth > 256) return false;
    std::string parentA, nameA, parentB, nameB;
    Split(a, parentA, nameA);
    Split(b, parentB, nameB);
    if (nameA.empty() || nameB.empty() || parentA == a || parentB == b) return false;
    if (nameA != nameB && !NamesDifferInCaseOnly(nameA, nameB)) return false;
    // Two spellings are one entry only inside one folder.
    if (parentA != parentB && !SameEntries(parentA, parentB, depth + 1)) return false;
    if (nameA == nameB) return true; // one name in one folder reached by two spellings
    // A case-sensitive folder lists both spellings; one that ignores case keeps one.
    bool listedA = false, listedB = false;
    Listed(parentA, nameA, nameB, listedA, listedB);
    return !(listedA && listedB);
}

} // namespace

bool NamesDifferInCaseOnly(const std::string &a, const std::string &b)
{
    return a != b && Folded(a) == Folded(b);
}

bool SameEntryByFileSystem(const std::string &a, const std::string &b)
{
    return SameEntries(a, b, 0);
}

bool SameFileByFileSystem(const std::string &a, const std::string &b)
{
    struct stat first{}, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    if (first.st_dev != second.st_dev) return false;
    if (first.st_ino == second.st_ino) return true;
    std::string realA, realB;
    return RealPath(a, realA) && RealPath(b, realB) && SameEntries(realA, realB, 0);
}

} // namespace Platform
