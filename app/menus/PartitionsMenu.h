// The partitions menu: one item per mounted partition, choosing one shows its root or copies,
// converts or moves the active file or the selection into it.
#pragma once

#include "Libraries/File.h"

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

// Builds the items of a partitions menu and calls back into its owner; it keeps no list of
// its own: each item carries its partition's root path.
class TPartitionsMenu
{
public:
    // Shows a path in the active column.
    std::function<void(const std::string &path)> OnShow;
    // Copies, converts or moves the active file or the selection into a path.
    std::function<void(const std::string &path, const std::string &operation)> OnOperation;

    // Replaces the menu's items by one per partition in mount-point order, captioned with its
    // mount point and partition suffix; mode is "Show", "Copy", "Convert picture" or "Move",
    // and with any other mode the items do nothing. Failures reported under
    // "TPartitionsMenu::SetupMenu"; the items added so far stay.
    void SetupMenu(QMenu *menu, const std::string &mode);
    void
    SetupMenuWith(QMenu *menu, const std::string &mode, const std::vector<TMountEntry> &partitions);
    // What choosing the item does in the mode: its root path (empty for an item without one)
    // goes to OnShow or OnOperation.
    void ItemClick(const QAction *item, const std::string &mode) const;
};
