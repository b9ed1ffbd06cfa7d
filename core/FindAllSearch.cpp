// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FindAllSearch.h"

#include "core/ItemModel.h"
#include "core/TextSearch.h"
#include "core/Utf8Check.h"

#include <algorithm>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isBreakAt(const QString &text, qsizetype i)
{
    return TextMatcher::isLineBreak(text[i]);
}

// The three code units nextBreak compares in its vector loop.
bool isBreakCode(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// The first line break in [at, end), or end; eight characters at a time.
qsizetype nextBreak(const char16_t *chars, qsizetype at, qsizetype end)
{
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r'),
                  ps = _mm_set1_epi16(short(QChar::ParagraphSeparator));
    for (; at + 8 <= end; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
        const __m128i breaks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)), _mm_cmpeq_epi16(v, ps));
        // movemask gives two bits per 16-bit lane, so the lowest set bit over two is the lane: a
        // break in lane 2 sets bits 4 and 5, ctz is 4, and the result is at + 2.
        if (const int mask = _mm_movemask_epi8(breaks))
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    // Finishes the last fewer than eight characters, or all of them without SSE2.
    while (at < end && !isBreakCode(chars[at]))
        ++at;
    return at;
}

// What the decoded text would count before a byte of stored UTF-8.
struct Utf8Place {
    // The byte offset the counts stand for; advance only moves it forward.
    qsizetype byte = 0;
    qsizetype utf16 = 0;    // UTF-16 units
    // CR LF pairs passed: two UTF-16 units here but one character in the editor document, so a
    // document position is utf16 - crlfPairs.
    qsizetype crlfPairs = 0;
    qint32 line = 1;
};

// UTF-16 units of the character whose lead byte is `lead`: one, or two
// beyond U+FFFF (a four-byte sequence); continuation bytes count nothing.
int utf16UnitsOfByte(uchar lead)
{
    // Example: 0x61 gives 1, 0xE4 gives 1, 0xF0 gives 1 + 1 = 2, and a continuation byte 0x80
    // gives 0.
    return ((lead & 0xC0) != 0x80) + (lead >= 0xF0);
}

// Steps over the line break (LF, CR, CR LF or U+2029) or the other
// character starting with 0xE2 at bytes[at].
void passBreakOrE2(const uchar *bytes, qsizetype size, Utf8Place &place, qsizetype &at)
{
    if (bytes[at] == 0xE2) { // a three-byte character; U+2029 is E2 80 A9
        // The stored text being valid UTF-8 is what puts two continuation bytes after E2 inside
        // the buffer.
        if (bytes[at + 1] == 0x80 && bytes[at + 2] == 0xA9)
            ++place.line;
        // Every character led by E2 lies below U+FFFF, so it is one UTF-16 unit whether or not it
        // is a break.
        ++place.utf16;
        at += 3;
        return;
    }
    ++place.line;
    // A CR with no LF after it, also one at the last byte, is a break of one unit; CR LF is one
    // break of two units and one pair.
    const bool crlf = bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n';
    place.crlfPairs += crlf ? 1 : 0;
    place.utf16 += crlf ? 2 : 1;
    at += crlf ? 2 : 1;
}

bool mayStartBreak(uchar b)
{
    // A cheap filter: 0xE2 also leads characters that are not breaks, which passBreakOrE2 steps
    // over without counting a line.
    return b == '\n' || b == '\r' || b == 0xE2;
}

// Moves `place` on to byte `to` (a character start that is not the LF of a
// CR LF pair), counting as FindAllResults::addItem counts in the decoded
// text. Sixteen bytes at a time: the units before the first byte that may
// start a break, then that character alone.
void advance(const uchar *bytes, qsizetype size, Utf8Place &place, qsizetype to)
{
    qsizetype at = place.byte;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), e2 = _mm_set1_epi8(char(0xE2));
    const __m128i lastContinuation = _mm_set1_epi8(char(0xBF)), fourByteLead = _mm_set1_epi8(char(0xF0));
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Runs only while a full 16-byte load stays inside the buffer; the rest goes to the byte loop
    // below.
    while (at < to && at + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i breaks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, e2));
        const int breakBits = _mm_movemask_epi8(breaks);
        const qsizetype left = std::min<qsizetype>(16, to - at);
        // How many bytes are counted in bulk: up to the first byte that may start a break, never
        // past `to`. Example: with to - at = 10 and an E2 in lane 3, plain is 3.
        const qsizetype plain = std::min<qsizetype>(left, breakBits ? __builtin_ctz(unsigned(breakBits)) : 16);
        // Signed, 0x80..0xBF are the lowest values: all but those start a
        // character; 0xF0 and above start one of two units.
        const __m128i starts = _mm_cmpgt_epi8(v, lastContinuation);
        // The unsigned maximum with 0xF0 equals v exactly in the lanes where v is 0xF0 or above.
        const __m128i fourByte = _mm_cmpeq_epi8(_mm_max_epu8(v, fourByteLead), v);
        // All ones in lanes below plain, so only those lanes are counted.
        const __m128i counted = _mm_cmpgt_epi8(_mm_set1_epi8(char(plain)), lanes);
        // starts and fourByte are 0 or -1 per lane; negating their sum gives 0, 1 or 2 units per
        // byte.
        const __m128i perByte = _mm_and_si128(_mm_sub_epi8(_mm_setzero_si128(), _mm_add_epi8(starts, fourByte)), counted);
        const __m128i sums = _mm_sad_epu8(perByte, _mm_setzero_si128());
        // sad against zero sums each eight-byte half into its own 64-bit lane: the low sum is in
        // the low 32 bits, the high one at 16-bit element 4.
        place.utf16 += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        at += plain;
        // A byte that may start a break lies before both the block's end and `to`; it is stepped
        // over whole, which can take at past the 16 bytes just loaded.
        if (plain < left)
            passBreakOrE2(bytes, size, place, at);
    }
#endif
    // The same counting one byte at a time.
    while (at < to) {
        if (mayStartBreak(bytes[at])) {
            passBreakOrE2(bytes, size, place, at);
        } else {
            place.utf16 += utf16UnitsOfByte(bytes[at]);
            ++at;
        }
    }
    place.byte = at;
}

} // namespace

FindAllResults::FindAllResults(const ItemModel &items, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(items)
{
}

// A flat list: only the root has rows, one per published hit.
int FindAllResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : hitCount();
}

QHash<int, QByteArray> FindAllResults::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ItemNameRole, "itemName");
    names.insert(ItemPositionRole, "itemPosition");
    names.insert(LineNumberRole, "lineNumber");
    names.insert(PositionRole, "position");
    names.insert(LengthRole, "length");
    names.insert(LineTextRole, "lineText");
    names.insert(MatchStartInLineRole, "matchStartInLine");
    names.insert(MatchLengthInLineRole, "matchLengthInLine");
    return names;
}

// Items are in order of firstHit; upper_bound finds the first shown item starting after row, and
// the one before it holds the row. Example: firstHit 0, 3, 7 and row 5 give the item starting at
// 3. The row must be below hitCount.
const FindAllResults::ItemHits &FindAllResults::itemOfRow(int row) const
{
    const auto shownEnd = m_itemHits.begin() + qsizetype(m_shownItems);
    const auto it = std::upper_bound(m_itemHits.begin(), shownEnd, row,
                                     [](int r, const ItemHits &item) { return r < item.firstHit; });
    return *(it - 1);
}

QVariant FindAllResults::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= hitCount())
        return {};
    const Hit &hit = m_hits[size_t(index.row())];
    const ItemHits &item = itemOfRow(index.row());
    switch (role) {
    case ItemNameRole:
        return m_items.name(item.itemPosition);
    case ItemPositionRole:
        return item.itemPosition;
    case LineNumberRole:
        return hit.line;
    case PositionRole:
        return hit.position;
    case LengthRole:
        return hit.length;
    case LineTextRole:
        return lineText(item, hit, nullptr, nullptr);
    case MatchStartInLineRole:
    // Both roles run lineText for the cut and keep one of its two outputs.
    case MatchLengthInLineRole: {
        int start = 0, length = 0;
        lineText(item, hit, &start, &length);
        return role == MatchStartInLineRole ? start : length;
    }
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QStringLiteral("%1:%2: %3")
            .arg(m_items.name(item.itemPosition))
            .arg(hit.line)
            .arg(lineText(item, hit, nullptr, nullptr));
    default:
        return {};
    }
}

const QString &FindAllResults::searchedText(const ItemHits &item) const
{
    // Items found in stored UTF-8 hold no text until a row of theirs is shown; the first call
    // decodes it and later calls reuse it. An empty stored slice leaves the text empty.
    if (item.text.isEmpty() && item.stored.length > 0)
        item.text = Utf8Check::decodeExact(item.stored.bytes());
    return item.text;
}

// Returns the hit's line cut to at most MaxLineText characters, with an ellipsis on each cut side,
// and can report where the match lies in the shown string.
QString FindAllResults::lineText(const ItemHits &item, const Hit &hit, int *matchStart, int *matchLength) const
{
    const QString &text = searchedText(item);
    const qsizetype matchEnd = qsizetype(hit.offset) + hit.length;
    // Look no further than one shown line's width each way: a line of a
    // megabyte is cut anyway.
    qsizetype lineStart = hit.offset;
    const qsizetype backLimit = std::max<qsizetype>(0, hit.offset - MaxLineText);
    while (lineStart > backLimit && !isBreakAt(text, lineStart - 1))
        --lineStart;
    // When the backward walk stopped at backLimit rather than at a break, the line starts farther
    // back and counts as cut before.
    const bool startKnown = lineStart == 0 || isBreakAt(text, lineStart - 1);
    qsizetype lineEnd = matchEnd;
    const qsizetype forwardLimit = std::min<qsizetype>(text.size(), matchEnd + MaxLineText);
    while (lineEnd < forwardLimit && !isBreakAt(text, lineEnd))
        ++lineEnd;

    qsizetype cutStart = lineStart, cutEnd = lineEnd;
    // A line cut at its start or longer than MaxLineText is shown from ContextBeforeMatch
    // characters before the match, or its start if nearer, for MaxLineText characters.
    if (!startKnown || lineEnd - lineStart > MaxLineText) {
        cutStart = std::max<qsizetype>(lineStart, hit.offset - ContextBeforeMatch);
        cutEnd = std::min<qsizetype>(lineEnd, cutStart + MaxLineText);
    }
    const bool cutBefore = cutStart > lineStart || !startKnown;
    // Also cut after when the forward walk stopped at its limit with neither a break nor the
    // text's end there.
    const bool cutAfter = cutEnd < lineEnd || (cutEnd < text.size() && !isBreakAt(text, cutEnd));
    QString shown;
    if (cutBefore)
        shown += u'…';
    shown += QStringView(text).sliced(cutStart, cutEnd - cutStart);
    if (cutAfter)
        shown += u'…';
    if (matchStart)
        *matchStart = int(hit.offset - cutStart) + (cutBefore ? 1 : 0);
    if (matchLength)
        *matchLength = int(std::min(matchEnd, cutEnd) - hit.offset);
    return shown;
}

FindAllResults::Location FindAllResults::location(int row) const
{
    if (row < 0 || row >= hitCount())
        return {};
    const Hit &hit = m_hits[size_t(row)];
    return {itemOfRow(row).itemPosition, hit.position, hit.length};
}

QString FindAllResults::summaryText() const
{
    if (hitCount() == 0)
        return QStringLiteral("找不到");
    return QStringLiteral("%1 项中共 %2 处").arg(itemCount()).arg(hitCount());
}

// Counts the two vectors' capacity only, not the texts the items hold.
size_t FindAllResults::memoryBytes() const
{
    return m_hits.capacity() * sizeof(Hit) + m_itemHits.capacity() * sizeof(ItemHits);
}

void FindAllResults::clear()
{
    beginResetModel();
    m_hits.clear();
    m_itemHits.clear();
    // Nothing is shown after a reset, so publish later inserts every new hit from row 0.
    m_shownHits = m_shownItems = 0;
    endResetModel();
}

void FindAllResults::addItem(int itemPosition, const QString &text, const TextMatcher &matcher)
{
    TextMatch match = matcher.findNext(text, 0);
    // A text without a match adds no item, so each item this adds has at least one hit.
    if (!match.isValid())
        return;
    // firstHit is the index in m_hits of this item's first row.
    m_itemHits.push_back({itemPosition, qint32(m_hits.size()), text, {}});
    // One walk over the text counts lines and CR LF pairs (two characters
    // here, one in the editor document) up to each match.
    const char16_t *chars = QStringView(text).utf16();
    const qsizetype size = text.size();
    qsizetype at = 0, crlfPairs = 0;
    qint32 line = 1;
    // Matches come in increasing order, so at only moves forward and the walk over the text is
    // done once for all matches.
    for (; match.isValid(); match = matcher.findNext(text, match.end())) {
        while ((at = nextBreak(chars, at, match.start)) < match.start) {
            ++line;
            // A match never starts inside a CR LF pair, so this stays before it.
            if (chars[at] == u'\r' && at + 1 < size && chars[at + 1] == u'\n') {
                ++crlfPairs;
                ++at;
            }
            ++at;
        }
        // The second value subtracts the CR LF pairs before the match, counting as the editor
        // document does; the third keeps the raw index into text that lineText cuts from.
        m_hits.push_back({line, qint32(match.start - crlfPairs), qint32(match.start), qint32(match.length)});
    }
}

// Finds matches in the stored UTF-8 without decoding it, and turns each byte offset into a line
// and UTF-16 positions with advance.
void FindAllResults::addStoredItem(int itemPosition, const Utf8Slice &stored, const Utf8Matcher &matcher)
{
    const QByteArrayView utf8 = stored.bytes();
    Utf8Match match = matcher.findNext(utf8, 0);
    if (!match.isValid())
        return;
    m_itemHits.push_back({itemPosition, qint32(m_hits.size()), {}, stored});
    // Every hit of this item gets the matcher's one UTF-16 length.
    const auto length = qint32(matcher.utf16Length());
    const auto *bytes = reinterpret_cast<const uchar *>(utf8.data());
    Utf8Place place;
    for (; match.isValid(); match = matcher.findNext(utf8, match.end)) {
        // Each advance goes on from the previous match's place, so the bytes are walked once.
        advance(bytes, utf8.size(), place, match.start);
        m_hits.push_back({place.line, qint32(place.utf16 - place.crlfPairs), qint32(place.utf16), length});
    }
}

// Hits added since the last publish become rows in one insert; data and itemOfRow see only the
// shown counts, so hits and items added after them stay out of view until then.
void FindAllResults::publish()
{
    if (m_hits.size() == m_shownHits)
        return;
    beginInsertRows({}, int(m_shownHits), int(m_hits.size()) - 1);
    m_shownHits = m_hits.size();
    m_shownItems = m_itemHits.size();
    endInsertRows();
}

// Drops the hits of items first to last, moves later items' firstHit back by the rows removed, and
// shifts positions after last down by the number of items removed.
void FindAllResults::removeItems(int first, int last)
{
    const auto byPosition = [](const ItemHits &item, int position) { return item.itemPosition < position; };
    // lower_bound needs m_itemHits in ascending itemPosition, which searching items in order
    // gives.
    const auto from = std::lower_bound(m_itemHits.begin(), m_itemHits.end(), first, byPosition);
    const auto to = std::lower_bound(from, m_itemHits.end(), last + 1, byPosition);
    const int removedItems = last - first + 1;
    if (from != to) {
        const qint32 firstRow = from->firstHit;
        const qint32 endRow = to == m_itemHits.end() ? qint32(m_hits.size()) : to->firstHit;
        beginRemoveRows({}, firstRow, endRow - 1);
        m_hits.erase(m_hits.begin() + firstRow, m_hits.begin() + endRow);
        const auto next = m_itemHits.erase(from, to);
        for (auto it = next; it != m_itemHits.end(); ++it)
            it->firstHit -= endRow - firstRow;
        m_shownHits = m_hits.size();
        m_shownItems = m_itemHits.size();
        endRemoveRows();
    }
    // Runs even when none of the removed items had hits, since later positions move either way.
    shiftItems(last + 1, -removedItems);
}

void FindAllResults::shiftItems(int first, int count)
{
    // Positions at or after first move by count, which is negative for a removal.
    for (ItemHits &item : m_itemHits)
        if (item.itemPosition >= first)
            item.itemPosition += count;
}

void FindAllResults::itemsRenamed()
{
    // Any data change in the items is taken as a possible rename: the name roles of every row are
    // refreshed.
    if (hitCount() > 0)
        Q_EMIT dataChanged(index(0), index(hitCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole, ItemNameRole});
}

FindAllSearch::FindAllSearch(ItemModel &items, QObject *parent)
    : QObject(parent)
    , m_items(items)
    , m_results(items)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FindAllSearch::runSlice);
    connect(&items, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(&items, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(&items, &QAbstractItemModel::dataChanged, &m_results, &FindAllResults::itemsRenamed);
    // The results are dropped before a reset, since their item positions will no longer hold.
    connect(&items, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_timer.stop();
        m_results.clear();
    });
    // A reload brings new texts: search them again.
    connect(&items, &QAbstractItemModel::modelReset, this, [this] {
        if (!options().text.isEmpty())
            start(options());
    });
}

void FindAllSearch::start(const FindOptions &options)
{
    // A new search drops the earlier results and begins again at the first item.
    m_timer.stop();
    m_results.clear();
    m_matcher = TextMatcher(options);
    // Derived from the text matcher; where it is not usable, searchItem searches decoded text
    // instead.
    m_storedMatcher = Utf8Matcher(m_matcher);
    m_next = 0;
    if (!m_matcher.isUsable()) {
        // A search that cannot match reports itself done at once, with no slice run.
        Q_EMIT progress(0, m_items.count());
        Q_EMIT finished();
        return;
    }
    m_timer.start();
}

void FindAllSearch::cancel()
{
    m_timer.stop();
}

void FindAllSearch::searchItem(int position)
{
    const ItemText &item = m_items.text(position);
    // An edited item is searched as it stands in its editor; the others in
    // their stored text (also one still going into its editor), without
    // making a document for them, and where the search allows in the loaded
    // bytes without decoding them.
    if (!item.isEdited() && m_storedMatcher.isUsable()) {
        if (const Utf8Slice *stored = item.storedSlice()) {
            m_results.addStoredItem(position, *stored, m_storedMatcher);
            return;
        }
    }
    const QString text = item.document() && item.isEdited() ? TextSearch::documentText(*item.document()) : item.text();
    m_results.addItem(position, text, m_matcher);
}

void FindAllSearch::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(m_sliceMs) * 1000000;
    // At least one item per slice, so even a zero budget moves on.
    do {
        // The guard lets a slice run when no items are left, as after removals, and still finish.
        if (m_next < m_items.count())
            searchItem(m_next++);
    } while (m_next < m_items.count() && clock.nsecsElapsed() < budgetNs);
    // Hits found so far are published each slice, so rows appear while the search goes on.
    m_results.publish();
    const bool done = m_next >= m_items.count();
    if (done)
        m_timer.stop();
    Q_EMIT progress(m_next, m_items.count());
    if (done)
        Q_EMIT finished();
}

void FindAllSearch::finishNow()
{
    if (!isRunning())
        return;
    const int sliceMs = m_sliceMs;
    // Runs one slice with a budget of int's maximum divided by 10^6, about 2147 ms, then restores
    // the slice length.
    m_sliceMs = std::numeric_limits<int>::max() / 1000000;
    runSlice();
    m_sliceMs = sliceMs;
}

void FindAllSearch::onRowsAboutToBeRemoved(int first, int last)
{
    m_results.removeItems(first, last);
    const int removed = last - first + 1;
    // The next item to search moves with the rows: past the removed range it moves back by their
    // count, inside it back to first. Example: removing 3 to 5 takes 8 to 5 and 4 to 3.
    if (m_next > last)
        m_next -= removed;
    else if (m_next > first)
        m_next = first;
}

void FindAllSearch::onRowsInserted(int first, int last)
{
    const int inserted = last - first + 1;
    m_results.shiftItems(first, inserted);
    // Items added at the end while a search runs are searched too.
    if (m_next > first)
        m_next += inserted;
}
