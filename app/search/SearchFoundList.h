// The search dialog's found list: a list view over the search's found items, told of new items
// in batches, so that a million results cost no more than the search that found them.
#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <chrono>
#include <string>
#include <vector>

struct TFoundItem;

// The found items as rows (" (rank) title", directories bold); the rows it shows grow only when
// Flush tells the view, and in one step.
class TFoundModel : public QAbstractListModel
{
public:
    explicit TFoundModel(const std::vector<TFoundItem> &items, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // An item went into the found items at index; the view hears of it at the next Flush.
    void Added(std::size_t index);
    // Tells the view of the items added since the last time (new rows at the end in one step,
    // else the whole list again).
    void Flush();
    // Added, and a Flush when the last one is a while ago.
    void AddedInBatches(std::size_t index);
    // The found items were emptied.
    void Cleared();

private:
    const std::vector<TFoundItem> &Items;
    int Shown = 0;
    bool InsertedBefore = false;
    int SinceClock = 0;
    std::chrono::steady_clock::time_point LastFlush = std::chrono::steady_clock::now();
};

// The list view of the found items, with the few calls of a list widget the dialog uses; the
// left button drags the chosen items out as files.
class TFoundListBox : public QListView
{
public:
    explicit TFoundListBox(const std::vector<TFoundItem> &items);
    TFoundModel *Model;
    int count() const { return Model->rowCount(); }
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void setCurrentRow(int row) { setCurrentIndex(Model->index(row, 0)); }
    // The row at a point of the viewport, -1 for none.
    int RowAt(const QPoint &point) const;
    // What row shows, and whether it is bold (a directory).
    QString Text(int row) const;
    bool Bold(int row) const;
};
