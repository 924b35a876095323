// The partitions menu's items and their clicks.
#include "app/menus/PartitionsMenu.h"

#include "Libraries/Error.h"
#include "Libraries/Places.h"
#include "Libraries/UtilitiesUi.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr const char *ThisUnit = "PartitionsMenu";

} // namespace

void TPartitionsMenu::SetupMenu(QMenu *menu, const std::string &mode)
{
    const std::vector<TMountEntry> partitions = CurrentPartitions();
    SetupMenuWith(menu, mode, partitions);
}

void TPartitionsMenu::SetupMenuWith(QMenu *menu,
                                    const std::string &mode,
                                    const std::vector<TMountEntry> &partitions)
{
    // SetupMenu and SetupMenuWith report under one scope name; SetupMenuWith takes the list as
    // given, without reading the current partitions.
    TFunScope Fun(ThisUnit, "TPartitionsMenu::SetupMenu");
    Fun.Run([&] {
        if (!menu) return;
        menu->clear();
        for (const TMountEntry &mount : partitions) {
            // The colon before the mount point makes the partition title these helpers take; a
            // failed suffix stops the loop, and the items added so far stay.
            const std::string suffix = GetPartitionSuffix(":" + mount.MountPoint);
            if (Fun.CalleeFailed()) return;
            QAction *item =
                menu->addAction(MenuCaptionText(PartitionShownName(":" + mount.MountPoint) + suffix));
            const std::string root = IncludeTrailingBackslash(mount.MountPoint);
            // The root path, with a trailing delimiter added, travels as raw bytes in the item, so
            // ItemClick needs no list of its own.
            item->setData(QByteArray(root.data(), static_cast<qsizetype>(root.size())));
            QObject::connect(
                item, &QAction::triggered, item, [this, item, mode] { ItemClick(item, mode); });
        }
    });
}

void TPartitionsMenu::ItemClick(const QAction *item, const std::string &mode) const
{
    // A null item still passes an empty path to the callback.
    const QByteArray bytes = item ? item->data().toByteArray() : QByteArray();
    const std::string path(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (mode == "Show") {
        if (OnShow) OnShow(path);
    } else if (mode == "Copy" || mode == "Convert picture" || mode == "Move") {
        if (OnOperation) OnOperation(path, mode);
    }
}
