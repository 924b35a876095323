// The texts and the decisions of the properties dialog, without a window: permission letters
// and octal numbers, what a change of mode does to a folder's contents, sizes and counts.
#include "app/properties/PropertiesDialog.h"

#include "Libraries/File.h"
#include "Libraries/MyMath.h"
#include "platform/System.h"

// Starts from nine dashes and fills each of the nine permission bits in turn, then lets the three
// special bits overwrite the execute letters; the result is always nine characters long.
std::string PermissionText(std::uint32_t mode)
{
    std::string text = "---------";
    const char letters[] = "rwx";
    // Index 0 tests 0400 (owner read) and index 8 tests 0001 (others execute), so the text
    // position equals the loop index and bit % 3 picks r, w or x: 0754 gives "rwxr-xr--".
    for (int bit = 0; bit < 9; ++bit)
        if (mode & (0400u >> bit)) text[static_cast<std::size_t>(bit)] = letters[bit % 3];
    const struct
    {
        std::uint32_t Bit;
        std::size_t At;
        char WithExecute, WithoutExecute;
    } special[] = {{04000, 2, 's', 'S'}, {02000, 5, 's', 'S'}, {01000, 8, 't', 'T'}};
    for (const auto &s : special)
        if (mode & s.Bit) text[s.At] = text[s.At] == 'x' ? s.WithExecute : s.WithoutExecute;
    return text;
}

std::string OctalText(std::uint32_t mode)
{
    std::string text(4, '0');
    // Fills the text from the last digit back, three bits per digit, so only the low twelve bits
    // appear: 0100755 gives "0755".
    for (int digit = 3; digit >= 0; --digit) {
        text[static_cast<std::size_t>(digit)] = static_cast<char>('0' + (mode & 7));
        mode >>= 3;
    }
    return text;
}

bool ParseOctal(const std::string &text, std::uint32_t &mode)
{
    // With at most four octal digits the value never exceeds 07777, and "755" and "0755" both give
    // 0755; mode is left untouched whenever this returns false.
    if (text.empty() || text.size() > 4) return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '7') return false;
        value = value * 8 + static_cast<std::uint32_t>(c - '0');
    }
    mode = value;
    return true;
}

Platform::TContentsChange ContentsChangeOf(std::uint32_t oldMode,
                                           std::uint32_t newMode,
                                           std::uint32_t owner,
                                           std::uint32_t group)
{
    Platform::TContentsChange change;
    // Only bits that differ are reported, masked to the permission bits: old 0644 and new 0755
    // give Set 0111 and Clear 0.
    change.Set = newMode & ~oldMode & 07777;
    change.Clear = oldMode & ~newMode & 07777;
    change.Owner = owner;
    change.Group = group;
    return change;
}

std::string SizeText(std::uint64_t bytes)
{
    const std::string exact = GroupedIntText(static_cast<std::int64_t>(bytes)) + " bytes";
    // Under 1024 bytes only the exact count is shown; from 1024 up, the short form comes first
    // with the exact count in parentheses.
    if (bytes < 1024) return exact;
    return FileSizeText(3, 1, bytes) + " (" + exact + ")";
}

std::string CountText(const Platform::TTreeCount &count)
{
    std::string text = GroupedIntText(static_cast<std::int64_t>(count.Files)) +
                       (count.Files == 1 ? " file, " : " files, ") +
                       GroupedIntText(static_cast<std::int64_t>(count.Folders)) +
                       (count.Folders == 1 ? " folder: " : " folders: ") + SizeText(count.Bytes);
    if (count.Unreadable > 0)
        text += "; " + GroupedIntText(static_cast<std::int64_t>(count.Unreadable)) +
                (count.Unreadable == 1 ? " folder could not be read" : " folders could not be read");
    return text;
}

std::string FailuresText(const std::vector<Platform::TPathFailure> &failures, std::size_t limit)
{
    std::string text;
    for (std::size_t i = 0; i < failures.size() && i < limit; ++i)
        text += (i ? "\n" : "") + failures[i].Path + ": " + Platform::SystemErrorText(failures[i].Error);
    // With 12 failures and a limit of 10, ten lines are followed by "(2 more)". A limit of 0 gives
    // only that line, and it begins with a newline.
    if (failures.size() > limit) text += "\n(" + std::to_string(failures.size() - limit) + " more)";
    return text;
}
