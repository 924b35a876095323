// The search dialog's found list: rows told to the view in batches, directories bold, dragged
// out as files.
#include "app/search/SearchFoundList.h"

#include "app/search/SearchFileDialog.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

TEST(SearchFoundListTest, ManyResultsReachTheViewInFewSteps)
{
    std::vector<TFoundItem> found;
    TFoundListBox list(found);
    QSignalSpy inserted(list.Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.Model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 100000; ++i) {
        found.push_back({"/data/file" + std::to_string(i), 1, false});
        list.Model->Added(found.size() - 1);
    }
    // Nothing reaches the view until it is told, then all at once.
    EXPECT_EQ(list.count(), 0);
    list.Model->Flush();
    EXPECT_EQ(list.count(), 100000);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list.Text(99999), QStringLiteral(" (1) /data/file99999"));

    // A better rank goes in front: the view is told of the whole list again.
    found.insert(found.begin(), {"/data/best", 200, true});
    list.Model->Added(0);
    list.Model->Flush();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list.count(), 100001);
    EXPECT_EQ(list.Text(0), QStringLiteral(" (200) /data/best"));
    EXPECT_TRUE(list.Bold(0));
    EXPECT_FALSE(list.Bold(1));

    // The rows drag out as files.
    std::unique_ptr<QMimeData> dragged(list.Model->mimeData({list.Model->index(0, 0)}));
    ASSERT_TRUE(dragged && dragged->hasUrls());
    EXPECT_EQ(dragged->urls().value(0).toLocalFile(), QStringLiteral("/data/best"));

    list.Model->Cleared();
    found.clear();
    EXPECT_EQ(list.count(), 0);
}
