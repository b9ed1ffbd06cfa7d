// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/FindAllSearch.h"

#include "core/items/ItemModel.h"
#include "core/items/TextBuffer.h"
#include "core/search/TextSearch.h"
#include "core/bytes/Utf8Check.h"

#include <algorithm>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// What the decoded text would count before a byte of stored UTF-8.
struct Utf8Place {
    qsizetype byte = 0;
    qsizetype utf16 = 0; // UTF-16 units
    qsizetype crlfPairs = 0;
    qint32 line = 1;
};

namespace {

bool isBreakAt(const QString &text, qsizetype i)
{
    return TextMatcher::isLineBreak(text[i]);
}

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
        if (const int mask = _mm_movemask_epi8(breaks))
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    while (at < end && !isBreakCode(chars[at]))
        ++at;
    return at;
}

// UTF-16 units of the character whose lead byte is `lead`: one, or two
// beyond U+FFFF (a four-byte sequence); continuation bytes count nothing.
int utf16UnitsOfByte(uchar lead)
{
    return ((lead & 0xC0) != 0x80) + (lead >= 0xF0);
}

// Steps over the line break (LF, CR, CR LF or U+2029) or the other
// character starting with 0xE2 at bytes[at].
void passBreakOrE2(const uchar *bytes, qsizetype size, Utf8Place &place, qsizetype &at)
{
    if (bytes[at] == 0xE2) { // a three-byte character; U+2029 is E2 80 A9
        if (bytes[at + 1] == 0x80 && bytes[at + 2] == 0xA9)
            ++place.line;
        ++place.utf16;
        at += 3;
        return;
    }
    ++place.line;
    const bool crlf = bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n';
    place.crlfPairs += crlf ? 1 : 0;
    place.utf16 += crlf ? 2 : 1;
    at += crlf ? 2 : 1;
}

bool mayStartBreak(uchar b)
{
    return b == '\n' || b == '\r' || b == 0xE2;
}

// Moves `place` on to byte `to` (a character start that is not the LF of a
// CR LF pair), counting as FindAllResults::scanStepDecoded counts in the decoded
// text. Sixteen bytes at a time: the units before the first byte that may
// start a break, then that character alone.
void advance(const uchar *bytes, qsizetype size, Utf8Place &place, qsizetype to)
{
    qsizetype at = place.byte;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), e2 = _mm_set1_epi8(char(0xE2));
    const __m128i lastContinuation = _mm_set1_epi8(char(0xBF)), fourByteLead = _mm_set1_epi8(char(0xF0));
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    while (at < to && at + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i breaks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, e2));
        const int breakBits = _mm_movemask_epi8(breaks);
        const qsizetype left = std::min<qsizetype>(16, to - at);
        const qsizetype plain = std::min<qsizetype>(left, breakBits ? __builtin_ctz(unsigned(breakBits)) : 16);
        // Signed, 0x80..0xBF are the lowest values: all but those start a
        // character; 0xF0 and above start one of two units.
        const __m128i starts = _mm_cmpgt_epi8(v, lastContinuation);
        const __m128i fourByte = _mm_cmpeq_epi8(_mm_max_epu8(v, fourByteLead), v);
        const __m128i counted = _mm_cmpgt_epi8(_mm_set1_epi8(char(plain)), lanes);
        const __m128i perByte =
            _mm_and_si128(_mm_sub_epi8(_mm_setzero_si128(), _mm_add_epi8(starts, fourByte)), counted);
        const __m128i sums = _mm_sad_epu8(perByte, _mm_setzero_si128());
        place.utf16 += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        at += plain;
        if (plain < left)
            passBreakOrE2(bytes, size, place, at);
    }
#endif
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

// A decoded text is searched this many UTF-16 units a step, stored bytes
// this many bytes: well under a millisecond of plain search each.
constexpr qsizetype DecodedStep = 256 * 1024;
constexpr qsizetype StoredStep = 1024 * 1024;

} // namespace

// How far the search of one item has come, so that a long item is searched
// over several slices.
struct ItemScan {
    int itemPosition = -1;
    bool isStored = false;
    QString text; // the decoded text searched, shared with the item
    std::unique_ptr<SearchText> searched;
    Utf8Slice stored;
    qsizetype from = 0;  // where the search goes on: a unit, or a byte
    bool listed = false; // the item has its entry in the results
    // Decoded: how far the walk to the hits has counted lines and CR LFs.
    qsizetype at = 0;
    qsizetype crlfPairs = 0;
    qint32 line = 1;
    // Stored: the same walk in the bytes.
    Utf8Place place;

    bool isDone() const { return from >= (isStored ? stored.length : text.size()); }
};

FindAllResults::FindAllResults(const ItemModel &items, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(items)
{
}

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
    if (item.text.isEmpty() && item.stored.length > 0)
        item.text = Utf8Check::decodeExact(item.stored.bytes());
    return item.text;
}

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
    const bool startKnown = lineStart == 0 || isBreakAt(text, lineStart - 1);
    qsizetype lineEnd = matchEnd;
    const qsizetype forwardLimit = std::min<qsizetype>(text.size(), matchEnd + MaxLineText);
    while (lineEnd < forwardLimit && !isBreakAt(text, lineEnd))
        ++lineEnd;

    qsizetype cutStart = lineStart, cutEnd = lineEnd;
    if (!startKnown || lineEnd - lineStart > MaxLineText) {
        cutStart = std::max<qsizetype>(lineStart, hit.offset - ContextBeforeMatch);
        cutEnd = std::min<qsizetype>(lineEnd, cutStart + MaxLineText);
    }
    const bool cutBefore = cutStart > lineStart || !startKnown;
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
    return {itemOfRow(row).itemPosition, hit.position, hit.length, hit.offset};
}

QString FindAllResults::summaryText() const
{
    if (m_engineGaveUp && hitCount() == 0)
        return TextSearch::tooComplexText();
    if (m_engineGaveUp)
        return QStringLiteral("%1 项中共 ≥ %2 处，").arg(itemCount()).arg(hitCount()) + TextSearch::tooComplexText();
    if (hitCount() == 0)
        return QStringLiteral("找不到");
    return QStringLiteral("%1 项中共 %2 处").arg(itemCount()).arg(hitCount());
}

size_t FindAllResults::memoryBytes() const
{
    return m_hits.capacity() * sizeof(Hit) + m_itemHits.capacity() * sizeof(ItemHits);
}

void FindAllResults::clear()
{
    beginResetModel();
    m_hits.clear();
    m_itemHits.clear();
    m_shownHits = m_shownItems = 0;
    m_engineGaveUp = false;
    endResetModel();
}

bool FindAllResults::scanStep(ItemScan &scan, const TextMatcher &matcher, const Utf8Matcher &storedMatcher)
{
    if (scan.isStored)
        scanStepStored(scan, storedMatcher);
    else
        scanStepDecoded(scan, matcher);
    return scan.isDone();
}

// The item's entry, made at its first hit: its hits follow it in m_hits.
void FindAllResults::listItem(ItemScan &scan)
{
    if (scan.listed)
        return;
    scan.listed = true;
    m_itemHits.push_back({scan.itemPosition, qint32(m_hits.size()), scan.text, scan.stored});
}

void FindAllResults::scanStepDecoded(ItemScan &scan, const TextMatcher &matcher)
{
    const SearchText &searched = *scan.searched;
    const qsizetype until = std::min(scan.text.size(), scan.from + DecodedStep);
    // One walk over the text counts lines and CR LF pairs (two characters
    // here, one in the editor document) up to each match.
    const char16_t *chars = QStringView(scan.text).utf16();
    const qsizetype size = scan.text.size();
    while (scan.from < until) {
        const TextMatch match = matcher.findNext(searched, scan.from, until);
        if (!match.isValid()) {
            scan.from = std::max(until, searched.searchedTo());
            break;
        }
        listItem(scan);
        while ((scan.at = nextBreak(chars, scan.at, match.start)) < match.start) {
            ++scan.line;
            // A match never starts inside a CR LF pair, so this stays before it.
            if (chars[scan.at] == u'\r' && scan.at + 1 < size && chars[scan.at + 1] == u'\n') {
                ++scan.crlfPairs;
                ++scan.at;
            }
            ++scan.at;
        }
        m_hits.push_back({scan.line, qint32(match.start - scan.crlfPairs), qint32(match.start), qint32(match.length)});
        scan.from = match.end();
    }
    m_engineGaveUp |= searched.engineGaveUp();
}

void FindAllResults::scanStepStored(ItemScan &scan, const Utf8Matcher &matcher)
{
    const QByteArrayView utf8 = scan.stored.bytes();
    const auto *bytes = reinterpret_cast<const uchar *>(utf8.data());
    qsizetype limit = std::min(utf8.size(), scan.from + StoredStep);
    while (limit < utf8.size() && (bytes[limit] & 0xC0) == 0x80) // a character start
        ++limit;
    // A match starting before the limit may end past it: a UTF-16 unit is
    // at most three bytes (a pair four).
    const QByteArrayView reach = utf8.first(std::min(utf8.size(), limit + matcher.utf16Length() * 3 + 4));
    const auto length = qint32(matcher.utf16Length());
    for (Utf8Match match = matcher.findNext(reach, scan.from); match.isValid() && match.start < limit;
         match = matcher.findNext(reach, match.end)) {
        listItem(scan);
        advance(bytes, utf8.size(), scan.place, match.start);
        m_hits.push_back(
            {scan.place.line, qint32(scan.place.utf16 - scan.place.crlfPairs), qint32(scan.place.utf16), length});
        scan.from = match.end;
    }
    scan.from = std::max(scan.from, limit);
}

void FindAllResults::publish()
{
    if (m_hits.size() == m_shownHits)
        return;
    beginInsertRows({}, int(m_shownHits), int(m_hits.size()) - 1);
    m_shownHits = m_hits.size();
    m_shownItems = m_itemHits.size();
    endInsertRows();
}

void FindAllResults::removeItems(int first, int last)
{
    const auto byPosition = [](const ItemHits &item, int position) { return item.itemPosition < position; };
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
    shiftItems(last + 1, -removedItems);
}

void FindAllResults::shiftItems(int first, int count)
{
    for (ItemHits &item : m_itemHits)
        if (item.itemPosition >= first)
            item.itemPosition += count;
}

void FindAllResults::itemsRenamed()
{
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
    connect(&items, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_timer.stop();
        m_scan.reset();
        m_results.clear();
    });
    // A reload brings new texts: search them again.
    connect(&items, &QAbstractItemModel::modelReset, this, [this] {
        if (!options().text.isEmpty())
            start(options());
    });
}

FindAllSearch::~FindAllSearch() = default;

void FindAllSearch::start(const FindOptions &options)
{
    m_timer.stop();
    m_scan.reset();
    m_results.clear();
    m_matcher = TextMatcher(options);
    m_storedMatcher = Utf8Matcher(m_matcher);
    m_next = 0;
    if (!m_matcher.isUsable()) {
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

// How item `position` is searched. An edited item as it stands in its
// editor; the others in their stored text (also one still going into its
// editor), without making a document for them, and where the search allows
// in the loaded bytes without decoding them.
std::unique_ptr<ItemScan> FindAllSearch::scanOf(int position) const
{
    const ItemText &item = m_items.text(position);
    auto scan = std::make_unique<ItemScan>();
    scan->itemPosition = position;
    if (!item.isEdited() && m_storedMatcher.isUsable()) {
        if (const Utf8Slice *stored = item.storedSlice()) {
            scan->isStored = true;
            scan->stored = *stored;
            return scan;
        }
    }
    // Edited in the own view: the buffer's bytes, copied (they change as the
    // user types) but not decoded.
    const TextBuffer *buffer = item.existingTextBuffer();
    if (buffer && m_storedMatcher.isUsable()) {
        scan->isStored = true;
        scan->stored = {buffer->toBytes(), 0, buffer->byteSize()};
        return scan;
    }
    scan->text = item.document() && item.isEdited() ? TextSearch::documentText(*item.document()) : item.text();
    scan->searched = std::make_unique<SearchText>(scan->text);
    return scan;
}

// One step of the search; false once every item is searched.
bool FindAllSearch::searchStep()
{
    if (m_next >= m_items.count())
        return false;
    if (!m_scan)
        m_scan = scanOf(m_next);
    if (m_results.scanStep(*m_scan, m_matcher, m_storedMatcher)) {
        m_scan.reset();
        ++m_next;
    }
    return m_next < m_items.count();
}

void FindAllSearch::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(m_sliceMs) * 1000000;
    // At least one step per slice, so even a zero budget moves on.
    while (searchStep() && clock.nsecsElapsed() < budgetNs) { }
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
    m_sliceMs = std::numeric_limits<int>::max() / 1000000;
    runSlice();
    m_sliceMs = sliceMs;
}

void FindAllSearch::onRowsAboutToBeRemoved(int first, int last)
{
    m_results.removeItems(first, last);
    const int removed = last - first + 1;
    // The item being searched goes (its hits went above), or moves up.
    if (m_scan && m_scan->itemPosition >= first && m_scan->itemPosition <= last)
        m_scan.reset();
    else if (m_scan && m_scan->itemPosition > last)
        m_scan->itemPosition -= removed;
    if (m_next > last)
        m_next -= removed;
    else if (m_next > first)
        m_next = first;
}

void FindAllSearch::onRowsInserted(int first, int last)
{
    const int inserted = last - first + 1;
    m_results.shiftItems(first, inserted);
    // Items added at the end while a search runs are searched too; the item
    // being searched goes on where it moved.
    if (m_scan && m_scan->itemPosition >= first) {
        m_scan->itemPosition += inserted;
        m_next = m_scan->itemPosition;
    } else if (m_next > first) {
        m_next += inserted;
    }
}
