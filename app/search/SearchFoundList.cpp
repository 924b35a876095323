// The found list of the search dialog as a model and a view.
#include "app/search/SearchFoundList.h"

#include "app/search/SearchFileDialog.h"

#include <QFile>
#include <QFont>
#include <QMimeData>
#include <QUrl>

namespace {

// The view hears of new items at most this often while a search runs.
constexpr auto FlushInterval = std::chrono::milliseconds(100);

} // namespace

TFoundModel::TFoundModel(const std::vector<TFoundItem> &items, QObject *parent)
    : QAbstractListModel(parent), Items(items)
{
}

int TFoundModel::rowCount(const QModelIndex &parent) const
{
    // Shown, not the vector's size, is the row count: items added since the last Flush stay out of
    // view until Flush tells the view of them.
    return parent.isValid() ? 0 : Shown;
}

QVariant TFoundModel::data(const QModelIndex &index, int role) const
{
    // A row beyond Shown or beyond the vector gives an empty variant.
    if (!index.isValid() || index.row() >= Shown || index.row() >= static_cast<int>(Items.size()))
        return {};
    const TFoundItem &item = Items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Rank 3 with title "a/b" shows as " (3) a/b".
        return QString::fromStdString(" (" + std::to_string(item.Rank) + ") " + item.Title);
    case Qt::FontRole: {
        if (!item.IsDirectory) return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    // The raw title bytes, which mimeData turns into a local file URL through QFile::decodeName.
    case Qt::UserRole: return QByteArray::fromStdString(item.Title);
    default: return {};
    }
}

Qt::ItemFlags TFoundModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList TFoundModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *TFoundModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes)
        urls << QUrl::fromLocalFile(QFile::decodeName(data(index, Qt::UserRole).toByteArray()));
    auto *files = new QMimeData;
    files->setUrls(urls);
    return files;
}

void TFoundModel::Added(std::size_t index)
{
    // An item placed before the last shown row moves rows the view already has, so the next Flush
    // must reset rather than append. With Shown 10, index 4 sets the flag and index 10 does not.
    if (index < static_cast<std::size_t>(Shown)) InsertedBefore = true;
}

void TFoundModel::AddedInBatches(std::size_t index)
{
    Added(index);
    // The clock is read every so many items only: a million results cost no more than their
    // search.
    if (++SinceClock < 256) return;
    // The clock is read on every 256th item, and a Flush goes out when 100 ms have passed since
    // the last one. Items after the last Flush wait for an explicit Flush.
    SinceClock = 0;
    if (std::chrono::steady_clock::now() - LastFlush >= FlushInterval) Flush();
}

void TFoundModel::Flush()
{
    LastFlush = std::chrono::steady_clock::now();
    const int count = static_cast<int>(Items.size());
    // Nothing new and nothing moved: only the time of the flush changes.
    if (count == Shown && !InsertedBefore) return;
    if (!InsertedBefore) {
        // Only appended items, so they go in as rows Shown to count-1. With Shown 10 and 25 items,
        // rows 10 through 24 are inserted.
        beginInsertRows(QModelIndex(), Shown, count - 1);
        Shown = count;
        endInsertRows();
        return;
    }
    // Items went in between the rows shown: the whole list again, in one step.
    beginResetModel();
    Shown = count;
    InsertedBefore = false;
    endResetModel();
}

void TFoundModel::Cleared()
{
    // The vector the rows read from has emptied, so the view drops every row, and a pending reset
    // is no longer needed.
    beginResetModel();
    Shown = 0;
    InsertedBefore = false;
    endResetModel();
}

TFoundListBox::TFoundListBox(const std::vector<TFoundItem> &items) : Model(new TFoundModel(items, this))
{
    setModel(Model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

int TFoundListBox::RowAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

QString TFoundListBox::Text(int row) const
{
    return Model->data(Model->index(row, 0), Qt::DisplayRole).toString();
}

bool TFoundListBox::Bold(int row) const
{
    // A row that is not a directory gives an empty variant, whose default QFont is not bold.
    return Model->data(Model->index(row, 0), Qt::FontRole).value<QFont>().bold();
}
