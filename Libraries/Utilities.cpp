// General helpers without a user interface.
#include "Libraries/Utilities.h"

#include "Libraries/Error.h"
#include "Libraries/MyMath.h"
#include "Libraries/MyRandom.h"
#include "Libraries/Sha1.h"
#include "Libraries/Text.h"
#include "platform/FileHandle.h"
#include "platform/Input.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"
#include "platform/Wallpaper.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The unit name every TFunScope of this file reports under.
constexpr const char *ThisUnit = "Utilities";

// Parses a whole decimal integer of 32 bits; false for anything else.
bool ParseInt32(const std::string &text, std::int32_t &value)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    // One sign at most: the conversion below takes its own "-", which may not follow a "+".
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return false;
    }
    // from_chars neither skips whitespace nor takes a leading '+'. It reports a value beyond 32
    // bits as out of range, and that fails here.
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole text must be consumed. "+12" gives 12, while "", "+", "12a", "+-3" and
    // "2147483648" all give false.
    return error == std::errc() && stop == end && begin != end;
}

bool ParseReal(const std::string &text, double &value)
{
    // Only spaces are trimmed, so a tab or line break around the number makes it fail.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    const char *begin = trimmed.data();
    const char *end = begin + trimmed.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return false;
    }
    // from_chars reads "." as the decimal separator whatever the locale.
    const auto [stop, error] = std::from_chars(begin, end, value);
    // isfinite rejects the "inf" and "nan" that from_chars accepts. " +1.5 " gives 1.5.
    return error == std::errc() && stop == end && begin != end && std::isfinite(value);
}

std::string RegistryKey(TRegistryRoot root, const std::string &key)
{
    (void)root; // both roots live in the user's own store
    return key;
}

std::string UninstallKey(const std::string &name)
{
    // The name is appended to one fixed key path with backslash separators, so the writes and the
    // delete all reach the same key.
    return "Software\\Velmordian\\Uninstall\\" + name;
}

// One digest of the bytes, in a single update.
TSha1Digest Sha1Of(const void *data, std::size_t size)
{
    TSha1 hasher;
    hasher.Update(data, size);
    return hasher.Final();
}

} // namespace

// ---- Numbers from texts -------------------------------------------------------------------

bool CheckIntFromText(const std::string &text,
                      std::int32_t minimum,
                      std::int32_t maximum,
                      std::int32_t &value,
                      std::int32_t defaultValue)
{
    bool ok = false;
    // The default is stored before anything else, so every path that does not end in success
    // leaves it in value.
    value = defaultValue;
    TFunScope Fun(ThisUnit, "CheckIntFromText");
    Fun.Run([&] {
        if (text.empty()) {
            // An empty text is no error: it keeps the default and reports only whether that
            // default lies within the limits.
            ok = defaultValue >= minimum && defaultValue <= maximum;
            return;
        }
        std::int32_t parsed = 0;
        if (!ParseInt32(text, parsed)) {
            Fun.Raise("Unhandled exception: '" + text + "' is not a valid integer value.");
            return;
        }
        // Out of range gives false without raising. For limits 0..10, "50" leaves the default and
        // returns false.
        if (parsed < minimum || parsed > maximum) return;
        value = parsed;
        ok = true;
    });
    return ok;
}

std::int32_t GetIntFromText(const std::string &text,
                            std::int32_t minimum,
                            std::int32_t maximum,
                            std::int32_t defaultValue)
{
    std::int32_t value = defaultValue;
    // The success flag is dropped, so the caller sees either the parsed value or the default.
    CheckIntFromText(text, minimum, maximum, value, defaultValue);
    return value;
}

std::int32_t GetIntFromText(const std::string &text)
{
    // The full 32-bit range with default 0, so only an empty or unparsable text gives 0.
    return GetIntFromText(
        text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0);
}

double GetRealFromText(const std::string &text,
                       bool &invalid,
                       double defaultValue,
                       double maximum,
                       double minimum)
{
    invalid = false;
    // An empty text gives the default without marking it invalid.
    if (text.empty()) return defaultValue;
    double value = 0;
    // Parse failures and values outside the limits are treated alike: both set invalid and give
    // the default.
    if (!ParseReal(text, value) || value < minimum || value > maximum) {
        invalid = true;
        return defaultValue;
    }
    return value;
}

double GetRealFromText(const std::string &text, bool &invalid)
{
    // lowest() is the most negative double, unlike min(), which is the smallest positive one. With
    // these limits only a text that does not parse sets invalid.
    return GetRealFromText(
        text, invalid, 0, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest());
}

std::string IntegerLimitsWarning(std::int32_t minimum, std::int32_t maximum, std::int32_t defaultValue)
{
    return "Integer value outside limits.\nIt will be set to default.\n    * Minimum = " +
           std::to_string(minimum) + "\n    * Maximum = " + std::to_string(maximum) +
           "\n    * Default = " + std::to_string(defaultValue);
}

std::string RealLimitsWarning(double minimum, double maximum, double defaultValue)
{
    return "Real value outside limits.\nIt will be set to default.\n    * Minimum = " +
           RealText(minimum) + "\n    * Maximum = " + RealText(maximum) + "\n    * Default = " +
           RealText(defaultValue);
}

std::string BoolText(bool value)
{
    return value ? "TRUE" : "FALSE";
}

bool TextBool(const std::string &text)
{
    // Exact and case-sensitive: "true", "True" and " TRUE" all give false.
    return text == "TRUE";
}

// ---- Registry texts -----------------------------------------------------------------------

std::string GetRegistryText(TRegistryRoot root, const std::string &key, const std::string &valueName)
{
    std::string value;
    // A read that fails gives an empty text.
    if (!Platform::SettingsStoreRead(RegistryKey(root, key), valueName, value)) value.clear();
    // The status is reset afterwards, so a missing value never leaves a failure for the caller to
    // show.
    FunStatContext.Reset(fsPerfect);
    return value;
}

void SetRegistryText(TRegistryRoot root,
                     const std::string &key,
                     const std::string &valueName,
                     const std::string &text)
{
    TFunScope Fun(ThisUnit, "SetRegistryText");
    Fun.Run([&] {
        if (!Platform::SettingsStoreWrite(RegistryKey(root, key), valueName, text))
            Fun.RaiseLastError("Failed to write registry value.", key, valueName);
    });
}

std::string GetProgramRegistryText(const std::string &program,
                                   const std::string &subkey,
                                   const std::string &valueName)
{
    // For program "P" and subkey "S" the key is "Software\P\S".
    return GetRegistryText(TRegistryRoot::CurrentUser, "Software\\" + program + "\\" + subkey, valueName);
}

void SetProgramRegistryText(const std::string &program,
                            const std::string &subkey,
                            const std::string &valueName,
                            const std::string &text)
{
    SetRegistryText(TRegistryRoot::CurrentUser, "Software\\" + program + "\\" + subkey, valueName, text);
}

void SetUninstallRegistry(const std::string &name,
                          const std::string &displayName,
                          const std::string &uninstallCommand)
{
    TFunScope Fun(ThisUnit, "SetUninstallRegistry");
    Fun.Run([&] {
        SetRegistryText(TRegistryRoot::LocalMachine, UninstallKey(name), "DisplayName", displayName);
        // The second value is written only when the first write did not fail.
        if (Fun.CalleeFailed()) return;
        SetRegistryText(TRegistryRoot::LocalMachine, UninstallKey(name), "UninstallString", uninstallCommand);
    });
}

void DeleteUninstallerRegistry(const std::string &name)
{
    TFunScope Fun(ThisUnit, "DeleteUninstallerRegistry");
    Fun.Run([&] {
        // The key is built again for the message, giving the same text that was passed to the
        // store.
        if (!Platform::SettingsStoreDeleteKey(UninstallKey(name)))
            Fun.RaiseLastError("Failed to delete registry key.", UninstallKey(name));
    });
}

void SetFileAsWallpaper(const std::string &path)
{
    TFunScope Fun(ThisUnit, "SetFileAsWallpaper");
    Fun.Run([&] {
        // Only an absolute path to an existing file is passed on. A relative or missing one raises
        // with ENOENT.
        if (path.empty() || path.front() != '/' || !Platform::FileExists(path)) {
            Fun.Raise("Failed to set wallpaper.", path, {}, ENOENT);
            return;
        }
        // A refusal by the desktop raises the same message without an error code.
        if (!Platform::SetDesktopWallpaper(path)) Fun.Raise("Failed to set wallpaper.", path);
    });
}

// ---- Hashes -------------------------------------------------------------------------------

bool HashText(const std::string &text, const std::string &algorithm, int iterations, std::string &digest)
{
    // An empty algorithm name means SHA160, the only algorithm known here.
    if (!algorithm.empty() && algorithm != "SHA160") return false;
    TSha1Digest value = Sha1Of(text.data(), text.size());
    // Each further round hashes the 20-byte digest, not its hex text. Iterations of 1, 0 or less
    // give a single hash, and 3 give three hashes in all.
    for (int i = 1; i < iterations; ++i) value = Sha1Of(value.data(), value.size());
    // The 20 digest bytes become 40 hexadecimal digits.
    digest = HexText(value.data(), value.size());
    return true;
}

std::string RandomHashText(int length)
{
    std::string text;
    TFunScope Fun(ThisUnit, "RandomHashText");
    Fun.Run([&] {
        // Only its remainder by 1000 is used, to vary the number of rounds below.
        const auto n = static_cast<std::int32_t>(Random.Next());
        if (Fun.CalleeFailed()) return;
        std::uint32_t buffer[8];
        for (std::uint32_t &word : buffer)
            word = Random.Next();
        // A password made from the clock is no password.
        if (Fun.CalleeFailed()) {
            explicit_bzero(buffer, sizeof buffer);
            return;
        }
        // The 32 random bytes are hashed once before the rounds.
        TSha1Digest value = Sha1Of(buffer, sizeof buffer);
        // Wipes the compiler keeps: the buffers are never read again.
        explicit_bzero(buffer, sizeof buffer);
        // The remainder keeps the sign of n, hence abs. n = -2500 gives 500 and so 1499 rounds;
        // any n gives 999 to 1998 rounds.
        const int rounds = std::abs(n % 1000) + 999;
        for (int i = 0; i < rounds; ++i)
            value = Sha1Of(value.data(), value.size());
        std::string hex = HexText(value.data(), value.size());
        // Each intermediate copy is wiped once its value has been taken.
        explicit_bzero(value.data(), value.size());
        // Length 1 takes the first 10 digits and length 2 the first 20; any other value takes all
        // 40.
        text = hex.substr(0, length == 1 ? 10 : (length == 2 ? 20 : 40));
        explicit_bzero(hex.data(), hex.size());
    });
    return text;
}

// ---- Size fitting -------------------------------------------------------------------------

bool FitSize(int sourceWidth,
             int sourceHeight,
             int boxWidth,
             double &ratio,
             int &height,
             int &width,
             bool enlarge,
             bool stretch,
             double stretchTolerance,
             int minimumSize,
             int boxHeight)
{
    ratio = 1;
    // A zero or negative side in the source or the box gives a size of 0 by 0 and false.
    if (sourceWidth < 1 || sourceHeight < 1 || boxWidth < 1 || boxHeight < 1) {
        width = height = 0;
        return false;
    }
    // A source smaller than the minimum on either side is never enlarged or stretched.
    if (minimumSize > 0 && (sourceWidth < minimumSize || sourceHeight < minimumSize))
        enlarge = stretch = false;
    // How far the two aspect ratios differ, always 1 or more. A 200x100 source in a 100x100 box
    // gives 2, and so does a 100x200 source.
    double h = (static_cast<double>(sourceWidth) / sourceHeight) / (static_cast<double>(boxWidth) / boxHeight);
    if (h < 1) h = 1 / h;
    ratio = h;
    // Stretching fills the box when the ratios differ by no more than the tolerance, or always
    // when the tolerance is zero or less. It is the only case that returns true.
    if (stretch && (h <= stretchTolerance || stretchTolerance <= 0)) {
        width = boxWidth;
        height = boxHeight;
        return true;
    }
    // Width is fitted first, and without enlarge the picture never grows past its own size. The
    // 64-bit products below keep side times side from overflowing int.
    width = enlarge ? boxWidth : std::min(boxWidth, sourceWidth);
    height = width == sourceWidth ? sourceHeight
                                  : static_cast<int>(static_cast<std::int64_t>(sourceHeight) * width / sourceWidth);
    // A size limited by the width that also fits the box height stands.
    if (height <= boxHeight) return false;
    // Otherwise height is the limit. A 400x300 source in a 200x100 box first gets 200x150, which
    // is too tall, then height 100 and width 400*100/300 = 133.
    height = enlarge ? boxHeight : std::min(boxHeight, sourceHeight);
    width = height == sourceHeight ? sourceWidth
                                   : static_cast<int>(static_cast<std::int64_t>(sourceWidth) * height / sourceHeight);
    return false;
}

bool ScaleToFixed(int sourceWidth,
                  int sourceHeight,
                  int fixedWidth,
                  int &height,
                  int &width,
                  bool enlarge,
                  int fixedHeight,
                  bool enabled,
                  bool useHeight,
                  bool useWidth)
{
    if (!enabled || sourceWidth < 1 || sourceHeight < 1) return false;
    // With both sides fixed, the picture is fitted into that box, keeping its aspect ratio and
    // never stretched.
    if (useWidth && useHeight && fixedWidth > 0 && fixedHeight > 0) {
        double ratio = 1;
        FitSize(sourceWidth, sourceHeight, fixedWidth, ratio, height, width, enlarge, false, 0, 0, fixedHeight);
        return true;
    }
    if (useWidth && fixedWidth > 0) {
        width = fixedWidth;
        // With the width only, the height follows the ratio: a 400x300 source at width 200 gets
        // height 150.
        height = static_cast<int>(static_cast<std::int64_t>(sourceHeight) * fixedWidth / sourceWidth);
        return true;
    }
    // With the height only, the width follows the ratio in the same way.
    if (useHeight && fixedHeight >= 1) {
        height = fixedHeight;
        width = static_cast<int>(static_cast<std::int64_t>(sourceWidth) * fixedHeight / sourceHeight);
        return true;
    }
    return false;
}

// ---- System facts -------------------------------------------------------------------------

void MemoryStatus(std::uint64_t &totalPhysical,
                  std::uint64_t &availablePhysical,
                  std::uint64_t &totalPageFile,
                  std::uint64_t &availablePageFile)
{
    // All four start at zero before the platform fills them.
    totalPhysical = availablePhysical = totalPageFile = availablePageFile = 0;
    std::uint64_t swapTotal = 0, swapFree = 0;
    Platform::PhysicalMemory(availablePhysical, totalPhysical);
    Platform::SwapMemory(swapFree, swapTotal);
    // The page file figures are memory plus swap: 8 GiB of memory and 2 GiB of swap give a total
    // of 10 GiB.
    totalPageFile = totalPhysical + swapTotal;
    availablePageFile = availablePhysical + swapFree;
}

std::uint64_t TotalPhysicalMemory()
{
    std::uint64_t available = 0, total = 0;
    Platform::PhysicalMemory(available, total);
    return total;
}

std::uint64_t AvailablePhysicalMemory()
{
    std::uint64_t available = 0, total = 0;
    Platform::PhysicalMemory(available, total);
    return available;
}

// ---- Keyboard and mouse state ---------------------------------------------------------------

namespace {
// Bits 0, 1, 2 and 6, mask 0x47. The mouse buttons (bits 3 to 5) are left out, so the tests below
// ignore them.
constexpr TShiftState KeyboardPart = ShiftBit(ssShift) | ShiftBit(ssAlt) | ShiftBit(ssCtrl) | ShiftBit(ssDouble);
}

bool ShiftHas(TShiftState state, TShiftMember key)
{
    // A button member is never found, since its bit lies outside the mask: ShiftHas(state, ssLeft)
    // is always false.
    return (state & KeyboardPart & ShiftBit(key)) != 0;
}

bool ShiftIsOnly(TShiftState state, TShiftMember key)
{
    // Held buttons do not spoil the test. Shift with the left button (0x09) is masked to 0x01, so
    // ShiftIsOnly(state, ssShift) is true.
    return (state & KeyboardPart) == ShiftBit(key);
}

bool ShiftIsOnlyPair(TShiftState state, TShiftMember key1, TShiftMember key2)
{
    // With key1 equal to key2 this is the same as ShiftIsOnly for that key.
    return (state & KeyboardPart) == (ShiftBit(key1) | ShiftBit(key2));
}

bool ShiftIsEmpty(TShiftState state)
{
    // True when no key bit and no double-click bit is set, whatever buttons are held.
    return (state & KeyboardPart) == 0;
}

bool IsLeftButtonDown()
{
    return Platform::LeftButtonDown();
}

bool IsAnyButtonDown()
{
    return Platform::AnyButtonDown();
}
