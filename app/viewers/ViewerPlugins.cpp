// The viewer plug-in host: loading the three slots and calling their entry points.
#include "app/viewers/ViewerPlugins.h"
#include "app/viewers/ViewerPluginEntries.h"

#include "Libraries/Error.h"
#include "platform/DynamicLibrary.h"

namespace {

constexpr const char *ThisUnit = "ViewerPlugins";

// Upper-cases the ASCII letters only.
std::string UpperAscii(const std::string &text)
{
    // Only the bytes a to z change, so non-ASCII bytes, such as those of multi-byte UTF-8 text,
    // pass through untouched; "jpg" becomes "JPG".
    std::string result = text;
    for (char &c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// The library's export of the given name as a function pointer; null when it has none.
template <class TFunction> TFunction FindEntry(void *module, const char *name)
{
    // The symbol's address is cast to TFunction, so the caller's type must match the export's
    // signature.
    return reinterpret_cast<TFunction>(Platform::FindLibrarySymbol(module, name));
}

} // namespace

// The global host is destroyed at program end, and that unloads every slot.
TViewerPlugins ViewerPlugins;

TViewerPlugins::~TViewerPlugins()
{
    for (int slot = 0; slot < SlotCount; ++slot)
        UnloadViewerPlugin(slot);
}

const TViewerPlugins::TSlot *TViewerPlugins::SlotAt(int slot) const
{
    // A slot out of range gives null, and every accessor below relies on this check.
    if (slot < 0 || slot >= SlotCount) return nullptr;
    return &Slots[slot];
}

void TViewerPlugins::UnloadViewerPlugin(int slot)
{
    if (slot < 0 || slot >= SlotCount) return;
    TSlot &entry = Slots[slot];
    // After the library is freed, resetting the slot drops its function pointers and extensions,
    // so no pointer into the unloaded library remains.
    Platform::FreeLibrary(entry.Module);
    entry = TSlot();
}

bool IsPlainPluginName(const std::string &name)
{
    // The character set is built with an explicit length of 2, because a plain "/\0" literal would
    // stop at the NUL and only "/" would be searched. So "viewer.so" passes, while "../x.so" and
    // "." do not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

void TViewerPlugins::LoadViewerPlugins(bool activatePlugins,
                                       const bool slotActive[SlotCount],
                                       const std::string slotName[SlotCount],
                                       const std::string &pluginsDirectory)
{
    TFunScope Fun(ThisUnit, "TViewerPlugins::LoadViewerPlugins");
    Fun.Run([&] {
        ActivatePlugins = activatePlugins;
        // One line per slot that stays empty; the other slots load all the same.
        std::string refused;
        for (int slot = 0; slot < SlotCount; ++slot) {
            // Active is recorded and the old library is unloaded before any check, so a slot
            // switched off ends up empty.
            Active[slot] = slotActive[slot];
            UnloadViewerPlugin(slot);
            if (!activatePlugins || !slotActive[slot]) continue;

            const std::string &name = slotName[slot];
            if (name.empty()) {
                // Slots are numbered from 1 in messages, so slot 0 reads as "Plugin slot 1".
                refused += "Plugin slot " + std::to_string(slot + 1) + " names no plugin file.\n";
                continue;
            }
            // Only a file of the plug-in folder is loaded, never one a path leads to.
            if (!IsPlainPluginName(name)) {
                refused += "The plugin \"" + name +
                           "\" was not loaded: a plugin is named by its file name in the "
                           "plugin folder " +
                           pluginsDirectory + ".\n";
                continue;
            }
            // The directory and the name are joined directly, so pluginsDirectory must already end
            // with a separator.
            const std::string path = pluginsDirectory + name;
            // A failed symbol look-up leaves its text behind; start this load without it.
            Platform::LibraryErrorText();
            void *module = Platform::LoadLibrary(path);
            if (!module) {
                // When the platform gives no reason, the path is reported instead.
                const std::string reason = Platform::LibraryErrorText();
                refused += "The plugin \"" + name +
                           "\" was not loaded: " + (reason.empty() ? path : reason) + "\n";
                continue;
            }

            // Each export is looked up on its own and a missing one stays null, so a slot can load
            // with only some entries; HasRenderingEntries checks for the two needed to draw.
            TSlot &entry = Slots[slot];
            entry.Module = module;
            entry.RecacheOnTextFormatChange =
                FindEntry<TRecacheOnTextFormatChangeFunction>(module, "RecacheOnTextFormatChange");
            entry.LoadFileExtensions =
                FindEntry<TLoadFileExtensionsFunction>(module, "LoadFileExtensions");
            entry.GetPictureSize = FindEntry<TGetPictureSizeFunction>(module, "GetPictureSize");
            entry.LoadFileToBitmap =
                FindEntry<TLoadFileToBitmapFunction>(module, "LoadFileToBitmap");
            if (entry.LoadFileExtensions) {
                const char *list = entry.LoadFileExtensions();
                // The list is upper-cased and a "." is appended, so a list "jpg.png" becomes
                // "JPG.PNG." and each extension in it ends with ".".
                entry.Extensions = UpperAscii(list ? std::string(list) : std::string()) + ".";
            }
        }
        if (!refused.empty()) {
            // The last newline is dropped so that the warning does not end with a blank line.
            refused.pop_back();
            ShowWarningMessage(refused);
        }
    });
}

int TViewerPlugins::FindViewerPluginSlot(const std::string &extension) const
{
    if (extension.empty() || !ActivatePlugins) return -1;
    // The trailing "." stops a prefix from matching: "JP." is not found in "JPG.PNG.".
    const std::string wanted = UpperAscii(extension) + ".";
    for (int slot = 0; slot < SlotCount; ++slot) {
        const TSlot &entry = Slots[slot];
        if (!Active[slot] || !entry.Module) continue;
        // Whole extensions only: the match starts at a "." of the list.
        for (std::size_t at = entry.Extensions.find(wanted); at != std::string::npos;
             at = entry.Extensions.find(wanted, at + 1)) {
            if (wanted.front() == '.' || at == 0 || entry.Extensions[at - 1] == '.') return slot;
        }
    }
    return -1;
}

bool TViewerPlugins::GetPictureSize(int slot,
                                    const std::string &fileName,
                                    const std::string &extension,
                                    int wantedWidth,
                                    int wantedHeight,
                                    int &width,
                                    int &height) const
{
    const TSlot *entry = SlotAt(slot);
    // The result is true only when the entry was called; it does not mean the plug-in succeeded.
    if (!entry || !entry->GetPictureSize) return false;
    int storedWidth = 0;
    int storedHeight = 0;
    // The plug-in writes into locals that start at 0, so a side it leaves untouched reads as 0.
    entry->GetPictureSize(fileName.c_str(),
                          UpperAscii(extension).c_str(),
                          wantedWidth,
                          wantedHeight,
                          &storedWidth,
                          &storedHeight);
    // The plug-in's own answer: each caller has its rule for a side below 1 (the viewer and
    // the thumbnails take their box's side, a conversion takes 100).
    width = storedWidth;
    height = storedHeight;
    return true;
}

bool TViewerPlugins::LoadFileToBitmap(int slot,
                                      const std::string &fileName,
                                      const std::string &extension,
                                      TViewerPluginBitmapInfo &info) const
{
    const TSlot *entry = SlotAt(slot);
    if (!entry || !entry->LoadFileToBitmap) return false;
    entry->LoadFileToBitmap(fileName.c_str(), UpperAscii(extension).c_str(), &info);
    return true;
}

bool TViewerPlugins::HasRenderingEntries(int slot) const
{
    const TSlot *entry = SlotAt(slot);
    return entry && entry->GetPictureSize && entry->LoadFileToBitmap;
}

TPluginPictureSizeFunction PictureSizeEntry(const TViewerPlugins &plugins, int slot)
{
    // The plug-in host is captured by reference and must outlive the returned function. The bool
    // result is dropped, so without an entry the caller's width and height stay as they were.
    return [&plugins, slot](const std::string &file,
                        const std::string &extension,
                        int wantedWidth,
                        int wantedHeight,
                        int &width,
                        int &height) {
        plugins.GetPictureSize(slot, file, extension, wantedWidth, wantedHeight, width, height);
    };
}

TPluginLoadFileFunction LoadFileEntry(const TViewerPlugins &plugins, int slot)
{
    return [&plugins, slot](const std::string &file,
                        const std::string &extension,
                        int width,
                        int height,
                        TColorRef back,
                        TColorRef fore,
                        std::uint8_t *pixels) {
        // The caller's pixel buffer is passed straight through, and the plug-in draws into it.
        TViewerPluginBitmapInfo info;
        info.width = width;
        info.height = height;
        info.backColor = back;
        info.foreColor = fore;
        info.pixels = pixels;
        plugins.LoadFileToBitmap(slot, file, extension, info);
    };
}

bool TViewerPlugins::RecacheOnTextFormatChange(int slot, const std::string &extension) const
{
    const TSlot *entry = SlotAt(slot);
    if (!entry || !entry->RecacheOnTextFormatChange) return false;
    // Any nonzero answer counts as true.
    return entry->RecacheOnTextFormatChange(UpperAscii(extension).c_str()) != 0;
}

std::string TViewerPlugins::PluginInfo(int slot) const
{
    const TSlot *entry = SlotAt(slot);
    if (!entry || !entry->Module) return {};
    // GetPluginInfo is looked up on every call rather than kept in the slot; a missing export, or
    // one that returns null, gives an empty text.
    const auto getInfo = FindEntry<TGetPluginInfoFunction>(entry->Module, "GetPluginInfo");
    const char *info = getInfo ? getInfo() : nullptr;
    return info ? std::string(info) : std::string();
}

bool TViewerPlugins::IsLoaded(int slot) const
{
    const TSlot *entry = SlotAt(slot);
    // A slot counts as loaded when it has a library, whether or not it is active.
    return entry && entry->Module;
}

std::string TViewerPlugins::Extensions(int slot) const
{
    const TSlot *entry = SlotAt(slot);
    // The list carries the "." appended at load time, and is empty for a bad slot or a library
    // without LoadFileExtensions.
    return entry ? entry->Extensions : std::string();
}

bool TViewerPlugins::SlotActive(int slot) const
{
    // The flag is the one last stored, even when that slot's library failed to load.
    return slot >= 0 && slot < SlotCount && Active[slot];
}
