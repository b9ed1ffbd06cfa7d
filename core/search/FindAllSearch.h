// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"
#include "core/search/TextMatcher.h"
#include "core/search/Utf8Matcher.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

class ItemModel;
struct ItemScan;

// The hits of a search through every item, one row per hit, in item order
// and then text order. Compact: a hit is four integers; the line shown for
// it is cut from the searched text only when a view asks (data()), and a
// text searched in its stored UTF-8 is decoded only then. Items
// keep their hits while they move up the list; an item's hits go when the
// item is removed. Names are read from the item model, so a rename shows.
class FindAllResults : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ItemNameRole = Qt::UserRole + 1, // QString
        ItemPositionRole,                // int, the item's row in the item model
        LineNumberRole,                  // int, from 1
        PositionRole,                    // int, document position of the match
        LengthRole,                      // int
        LineTextRole,                    // QString, the line, cut around a long one
        MatchStartInLineRole,            // int, where the match starts in LineTextRole
        MatchLengthInLineRole,           // int, its length there (cut at the cut end)
    };
    // Longest LineTextRole; a longer line is cut around its match with "…".
    static constexpr int MaxLineText = 200;
    static constexpr int ContextBeforeMatch = 40;

    explicit FindAllResults(const ItemModel &items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where activating a row goes: make the item current, then select
    // [position, position + length) in its editor document, or [offset,
    // offset + length) in its exact text (each break as it stands, a
    // TextBuffer's positions) in the own view.
    struct Location {
        int itemPosition = -1;
        int position = 0;
        int length = 0;
        int offset = 0;
        bool isValid() const { return itemPosition >= 0; }
    };
    Location location(int row) const;

    int hitCount() const { return int(m_shownHits); }
    int itemCount() const { return int(m_shownItems); }
    // Whether a regular expression gave up on a line of some item.
    bool engineGaveUp() const { return m_engineGaveUp; }
    // "12 项中共 40 处", or "找不到" with no hit; when the expression engine
    // gave up somewhere, "表达式过于复杂" after a count that is a lower
    // bound ("12 项中共 ≥ 40 处，表达式过于复杂") or alone.
    QString summaryText() const;
    // Bytes held for the hits, for the memory figure.
    size_t memoryBytes() const;

private:
    friend class FindAllSearch;
    struct Hit {
        qint32 line;     // from 1
        qint32 position; // in the editor document
        qint32 offset;   // in the searched text
        qint32 length;
    };
    struct ItemHits {
        int itemPosition;
        qint32 firstHit;
        // What was searched: a string sharing the item's memory, or the
        // stored bytes, decoded into `text` when a hit is first shown.
        mutable QString text;
        Utf8Slice stored;
    };

    // For FindAllSearch: a search adds hits a step of an item at a time
    // (ItemScan) and shows them in one batch per slice with publish().
    void clear();
    // One step of `scan`'s item: true once the item is searched through.
    bool scanStep(ItemScan &scan, const TextMatcher &matcher, const Utf8Matcher &storedMatcher);
    void scanStepDecoded(ItemScan &scan, const TextMatcher &matcher);
    // The same hits found in stored UTF-8 without decoding it; `matcher`
    // must be usable.
    void scanStepStored(ItemScan &scan, const Utf8Matcher &matcher);
    void listItem(ItemScan &scan);
    void publish();
    void removeItems(int first, int last);
    void shiftItems(int first, int count);
    void itemsRenamed();

    const ItemHits &itemOfRow(int row) const;
    const QString &searchedText(const ItemHits &item) const;
    QString lineText(const ItemHits &item, const Hit &hit, int *matchStart, int *matchLength) const;

    const ItemModel &m_items;
    std::vector<Hit> m_hits;
    std::vector<ItemHits> m_itemHits;
    size_t m_shownHits = 0;
    size_t m_shownItems = 0;
    bool m_engineGaveUp = false;
};

// Runs a search through every item of an ItemModel in slices of a few
// milliseconds from a zero timer, so typing never waits for it; a long
// item is searched a step at a time too (a regular expression a line at
// least). Items whose
// text was edited in the editor are searched in the document's current
// text, all others in their stored text (a loaded one in
// its UTF-8 bytes where Utf8Matcher can search them); no document is
// made and nothing is marked changed. An item edited in the own view is
// searched in a copy of its buffer's bytes where Utf8Matcher can (never
// decoded), else in its text. start() again (e.g. on every change
// of the search text) drops the old results and begins anew. A reset of the
// item model (a reload) restarts the search; removed items lose their hits.
class FindAllSearch : public QObject
{
    Q_OBJECT

public:
    explicit FindAllSearch(ItemModel &items, QObject *parent = nullptr);
    ~FindAllSearch() override;

    FindAllResults *results() { return &m_results; }
    const FindAllResults *results() const { return &m_results; }

    // Drops the old results and searches for `options`. An empty text or a
    // malformed expression finds nothing: finished() follows at once, with
    // errorText() set for the latter.
    void start(const FindOptions &options);
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    QString errorText() const { return m_matcher.errorText(); }
    const FindOptions &options() const { return m_matcher.options(); }

    // Runs what is left of the search now, without slicing.
    void finishNow();
    // Longest run of one slice; the default keeps typing responsive.
    void setSliceMilliseconds(int ms) { m_sliceMs = ms; }

Q_SIGNALS:
    // After every slice that found something new and at the end.
    void progress(int searchedItems, int totalItems);
    void finished();

private:
    void runSlice();
    bool searchStep();
    std::unique_ptr<ItemScan> scanOf(int position) const;
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsInserted(int first, int last);

    ItemModel &m_items;
    FindAllResults m_results;
    TextMatcher m_matcher;
    Utf8Matcher m_storedMatcher; // the same search on stored texts, where it can
    QTimer m_timer;
    int m_next = 0;                   // the item being searched, or the next one
    std::unique_ptr<ItemScan> m_scan; // how far the search of item m_next came
    int m_sliceMs = 4;
};
