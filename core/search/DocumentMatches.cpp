// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/DocumentMatches.h"

#include <QTextCursor>

#include <algorithm>
#include <limits>
#include <numeric>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// An edit that changes more lines than this leaves them to the slices, so
// that a paste of a huge text costs the keystroke nothing.
constexpr int LinesCountedAtOnce = 64;
// What a slice does whatever its budget: well under a millisecond.
constexpr int LinesPerSliceAtLeast = 64;
// The stored bytes the search or the count reads in one step: about a
// millisecond of work.
constexpr qsizetype StoredStep = 1024 * 1024;

// Characters of the document that byte `k` of the stored UTF-8 adds: a
// character's lead byte one (two beyond U+FFFF, a surrogate pair), the LF
// of a CR LF none, as the document holds each break as one character.
int documentUnitsOf(const uchar *bytes, qsizetype k)
{
    const uchar c = bytes[k];
    if ((c & 0xC0) == 0x80 || (c == '\n' && k > 0 && bytes[k - 1] == '\r'))
        return 0;
    return c >= 0xF0 ? 2 : 1;
}

// The document characters of stored bytes [from, to) (both at a character
// start or between CR and LF), sixteen bytes at a time.
qsizetype documentLength(QByteArrayView all, qsizetype from, qsizetype to)
{
    const auto *bytes = reinterpret_cast<const uchar *>(all.data());
    qsizetype length = 0;
    qsizetype i = from;
    if (i == 0 && i < to)
        length += documentUnitsOf(bytes, i++);
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i belowLead = _mm_set1_epi8(char(0xC0)); // signed: continuations are less
    const __m128i belowFour = _mm_set1_epi8(char(0xEF)); // signed: 0xF0..0xFF are greater, below 0
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (i + 16 <= to) {
        // Each byte lane grows by at most two per round: 120 rounds fit.
        __m128i lanes = zero;
        for (int round = 0; round < 120 && i + 16 <= to; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i - 1));
            const __m128i continuation = _mm_cmplt_epi8(here, belowLead);
            const __m128i four = _mm_and_si128(_mm_cmpgt_epi8(here, belowFour), _mm_cmplt_epi8(here, zero));
            const __m128i crlf = _mm_and_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(before, cr));
            // Comparisons give -1 per lane: one for every byte, minus
            // continuations and LFs of CR LF, plus one more for four bytes.
            lanes = _mm_add_epi8(lanes, _mm_set1_epi8(1));
            lanes = _mm_add_epi8(lanes, continuation);
            lanes = _mm_add_epi8(lanes, crlf);
            lanes = _mm_sub_epi8(lanes, four);
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        length += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < to; ++i)
        length += documentUnitsOf(bytes, i);
    return length;
}

// The line breaks of stored bytes [from, to) as the document makes them: LF,
// CR LF and a lone CR each end a line (a CR LF is counted at its LF).
qsizetype lineBreaks(QByteArrayView all, qsizetype from, qsizetype to)
{
    const auto *bytes = reinterpret_cast<const uchar *>(all.data());
    const qsizetype size = all.size();
    const auto breakAt = [&](qsizetype k) {
        return bytes[k] == '\n' || (bytes[k] == '\r' && (k + 1 >= size || bytes[k + 1] != '\n'));
    };
    qsizetype breaks = 0;
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (i + 16 <= to && i + 17 <= size) {
        __m128i lanes = zero; // one at most per lane and round: 255 rounds fit
        for (int round = 0; round < 255 && i + 16 <= to && i + 17 <= size; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            lanes = _mm_sub_epi8(lanes, _mm_or_si128(_mm_cmpeq_epi8(here, lf), loneCr));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        breaks += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < to; ++i)
        breaks += breakAt(i) ? 1 : 0;
    return breaks;
}

// The start of the line after the one byte `at` is in, or the end.
qsizetype nextLineStart(QByteArrayView bytes, qsizetype at)
{
    for (; at < bytes.size(); ++at) {
        if (bytes[at] == '\n')
            return at + 1;
        if (bytes[at] == '\r')
            return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
    }
    return at;
}

// Characters other than LF and CR that the document takes as breaks: a text
// holding one is counted in the document instead.
bool holdsOtherBreaks(QByteArrayView bytes)
{
    return bytes.indexOf("\xE2\x80\xA9") >= 0 || bytes.indexOf("\xEF\xB7\x90") >= 0
        || bytes.indexOf("\xEF\xB7\x91") >= 0;
}

// Back from `at` to the start of the character it is in.
qsizetype characterStart(QByteArrayView bytes, qsizetype at)
{
    while (at > 0 && at < bytes.size() && (uchar(bytes[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Plain text found in the stored bytes is found in the document's lines only
// while it holds no character that the document turns into a break.
bool findsInStoredBytes(const TextMatcher &matcher)
{
    for (QChar c : matcher.options().text) {
        if (TextMatcher::isLineBreak(c) || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            return false;
    }
    return true;
}

} // namespace

DocumentMatches::DocumentMatches(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DocumentMatches::runSlice);
}

void DocumentMatches::stop()
{
    m_timer.stop();
    disconnect(m_edits);
    m_document = nullptr;
    m_counts.clear();
    m_seekFrom = -1;
    m_storedSeek.reset();
    m_storedCount.reset();
    m_lastLine = -1;
    m_longLine = {};
}

void DocumentMatches::start(QTextDocument *document, const TextMatcher &matcher, int seekFrom, const Utf8Slice *stored)
{
    stop();
    m_document = document;
    m_matcher = matcher;
    if (!document)
        return;
    m_edits = connect(document, &QTextDocument::contentsChange, this, &DocumentMatches::onContentsChange);
    forgetCounts();
    if (m_counts.unknownLines() == 0)
        return;
    m_seekFrom = seekFrom >= 0 ? std::min(seekFrom, document->characterCount() - 1) : -1;
    m_seekStartLine = m_seekLine = m_seekFrom >= 0 ? lineOf(m_seekFrom) : 0;
    m_seekWrapped = false;
    if (stored && findsInStoredBytes(matcher)) {
        Utf8Matcher bytesMatcher(matcher);
        if (bytesMatcher.isUsable() && m_seekFrom >= 0)
            m_storedSeek = StoredSeek{*stored, bytesMatcher};
        if (bytesMatcher.isUsable())
            m_storedCount = StoredCount{*stored, bytesMatcher};
    }
    runSlice();
}

// Every line becomes uncounted; a search that cannot match counts nothing.
void DocumentMatches::forgetCounts()
{
    const bool searching = m_matcher.isUsable();
    m_counts.reset(searching ? m_document->blockCount() : 0);
    m_nextLine = 0;
    m_lastLine = -1;
}

void DocumentMatches::finishNow()
{
    while (workOnce()) { }
    m_timer.stop();
    Q_EMIT countChanged();
}

void DocumentMatches::runSlice()
{
    // At least a few lines per slice, so even a zero budget moves on and a
    // short text is done in the first slice however busy the machine is.
    // A step in the stored bytes is a large one: it alone is enough.
    // Lines that are slow for an expression end that early, at a bound.
    const int leastSteps = isSeekingStoredBytes() || isCountingStoredBytes() ? 1 : LinesPerSliceAtLeast;
    const bool more = LineMatchCounts::workForSlice(m_sliceMs, leastSteps, [this] { return workOnce(); });
    if (!more)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    Q_EMIT countChanged();
}

// One line of work: the next line of the first-match search, else the next
// uncounted line. False when nothing is left.
bool DocumentMatches::workOnce()
{
    if (!m_document)
        return false;
    if (m_seekFrom >= 0 && m_storedSeek) {
        seekInStoredBytes();
        return true;
    }
    if (m_seekFrom >= 0) {
        // Plain text is looked for in runs of lines: it never matches a break.
        if (m_matcher.options().regularExpression)
            seekInLine(m_seekLine);
        else
            seekInLines(m_seekLine);
        return true;
    }
    if (m_counts.unknownLines() == 0)
        return false;
    if (m_storedCount) {
        countInStoredBytes();
        return m_counts.unknownLines() > 0;
    }
    const int lines = int(m_counts.size());
    for (int step = 0; step < lines && m_counts[size_t(m_nextLine)] >= 0; ++step)
        m_nextLine = m_nextLine + 1 < lines ? m_nextLine + 1 : 0;
    countLine(m_nextLine);
    return m_counts.unknownLines() > 0;
}

// Searches one line for the first match from m_seekFrom: the lines after it
// to the end, then from the top back to it.
void DocumentMatches::seekInLine(int line)
{
    const QTextBlock block = blockAt(line);
    bool gaveUp = false;
    const QList<TextMatch> matches = lineMatches(block, &gaveUp);
    setCount(line, qint32(matches.size()), gaveUp);
    for (const TextMatch &m : matches) {
        if (m_seekWrapped || line != m_seekStartLine || m.start >= m_seekFrom) {
            const TextSearch::Found found{m, m_seekWrapped};
            m_seekFrom = -1;
            Q_EMIT firstFound(found);
            return;
        }
    }
    seekGoesOn(line);
}

// Lines from `line` on, up to a run of about SeekRun characters, as one text
// the way the document holds them (U+2029 between lines). The lines' counts
// are left to the counting.
void DocumentMatches::seekInLines(int line)
{
    constexpr int SeekRun = 64 * 1024;
    const int lastLine = m_seekWrapped ? m_seekStartLine : int(m_counts.size()) - 1;
    const QTextBlock first = blockAt(line);
    int last = line;
    int length = first.length();
    while (last < lastLine && length < SeekRun) {
        length += blockAt(last + 1).length();
        ++last;
    }
    const QTextBlock lastBlock = blockAt(last);
    QTextCursor run(m_document);
    run.setPosition(first.position());
    run.setPosition(lastBlock.position() + lastBlock.length() - 1, QTextCursor::KeepAnchor);
    const QString text = run.selectedText();
    const int shift = first.position();
    for (TextMatch m = m_matcher.findNext(text, 0); m.isValid(); m = m_matcher.findNext(text, m.end())) {
        const TextMatch match{m.start + shift, m.length};
        if (m_seekWrapped || match.start >= m_seekFrom) {
            const TextSearch::Found found{match, m_seekWrapped};
            m_seekFrom = -1;
            Q_EMIT firstFound(found);
            return;
        }
    }
    seekGoesOn(last);
}

// The next line to look in after `lastSearched`: on to the end, then from
// the top back to the line the search began in.
void DocumentMatches::seekGoesOn(int line)
{
    const int lines = int(m_counts.size());
    if (!m_seekWrapped && line + 1 < lines) {
        m_seekLine = line + 1;
    } else if (!m_seekWrapped) {
        m_seekWrapped = true;
        m_seekLine = 0;
    } else if (line < m_seekStartLine && line + 1 < lines) {
        m_seekLine = line + 1;
    } else {
        m_seekFrom = -1; // round the whole text: no match anywhere
    }
}

// One step of the first-match search in the stored bytes: first on to the
// byte of m_seekFrom, then from there to the end, then from the top back to
// it; a step reads at most StoredStep bytes.
void DocumentMatches::seekInStoredBytes()
{
    StoredSeek &seek = *m_storedSeek;
    if (seek.seekByte < 0) {
        reachSeekFromInStoredBytes();
        return;
    }
    const QByteArrayView bytes = seek.stored.bytes();
    const qsizetype stop = m_seekWrapped ? seek.seekByte : bytes.size();
    const qsizetype limit = std::max(seek.at, characterStart(bytes, std::min(stop, seek.at + StoredStep)));
    // A match starting before the limit may end past it: a UTF-16 unit is
    // at most three bytes (a pair four).
    const qsizetype reach = std::min(bytes.size(), limit + seek.matcher.utf16Length() * 3 + 4);
    const Utf8Match match = seek.matcher.findNext(bytes.first(reach), seek.at);
    if (match.isValid() && match.start < limit) {
        const qsizetype start = seek.position + documentLength(bytes, seek.at, match.start);
        foundInStoredBytes({start, seek.matcher.utf16Length()});
        return;
    }
    seek.position += documentLength(bytes, seek.at, limit);
    seek.at = limit;
    if (seek.at < stop)
        return;
    if (m_seekWrapped) {
        m_seekFrom = -1; // round the whole text: no match anywhere
        m_storedSeek.reset();
        return;
    }
    m_seekWrapped = true;
    seek.at = 0;
    seek.position = 0;
}

// Counts characters on to the byte where the document position m_seekFrom
// is: whole steps while it lies beyond, then character by character.
void DocumentMatches::reachSeekFromInStoredBytes()
{
    StoredSeek &seek = *m_storedSeek;
    const QByteArrayView bytes = seek.stored.bytes();
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype limit = characterStart(bytes, std::min(bytes.size(), seek.at + StoredStep));
    const qsizetype length = documentLength(bytes, seek.at, limit);
    if (seek.position + length < m_seekFrom && limit < bytes.size()) {
        seek.position += length;
        seek.at = limit;
        return;
    }
    while (seek.position < m_seekFrom && seek.at < bytes.size()) {
        seek.position += documentUnitsOf(data, seek.at);
        ++seek.at;
    }
    // The LF of a CR LF and the rest of a character belong to it.
    while (seek.at < bytes.size() && documentUnitsOf(data, seek.at) == 0) {
        ++seek.at;
    }
    seek.seekByte = seek.at;
}

void DocumentMatches::foundInStoredBytes(TextMatch match)
{
    const TextSearch::Found found{match, m_seekWrapped};
    m_seekFrom = -1;
    m_storedSeek.reset();
    Q_EMIT firstFound(found);
}

// Counts the matches of the lines in the next StoredStep bytes or so (whole
// lines), the line of each match found by counting the breaks before it.
void DocumentMatches::countInStoredBytes()
{
    StoredCount &count = *m_storedCount;
    const QByteArrayView bytes = count.stored.bytes();
    const qsizetype end = nextLineStart(bytes, std::min(bytes.size(), count.at + StoredStep));
    const QByteArrayView step = bytes.first(end);
    const int lines = int(m_counts.size());
    const int lastLine = count.line + int(lineBreaks(bytes, count.at, end)) - (end < bytes.size() ? 1 : 0);
    if (holdsOtherBreaks(step.sliced(count.at)) || lastLine >= lines) {
        m_storedCount.reset(); // the document's lines are not the bytes' lines
        m_nextLine = count.line;
        return;
    }
    std::vector<qint32> found(size_t(lastLine - count.line + 1), 0);
    qsizetype at = count.at;
    int line = count.line;
    for (Utf8Match m = count.matcher.findNext(step, at); m.isValid(); m = count.matcher.findNext(step, m.end)) {
        line += int(lineBreaks(bytes, at, m.start));
        at = m.start;
        ++found[size_t(line - count.line)];
    }
    for (size_t k = 0; k < found.size(); ++k)
        setCount(count.line + int(k), found[k]);
    count.at = end;
    count.line = lastLine + 1;
    if (count.at >= bytes.size() && m_counts.unknownLines() > 0) {
        m_storedCount.reset(); // lines the bytes did not account for
        m_nextLine = 0;
    }
}

void DocumentMatches::countLine(int line)
{
    bool gaveUp = false;
    const qsizetype count = lineCount(blockAt(line), &gaveUp);
    setCount(line, qint32(std::min<qsizetype>(count, std::numeric_limits<qint32>::max())), gaveUp);
}

void DocumentMatches::setCount(int line, qint32 count, bool gaveUp)
{
    m_counts.set(line, count, gaveUp);
}

int DocumentMatches::lineOf(int position) const
{
    const QTextBlock block = m_document->findBlock(std::clamp(position, 0, m_document->characterCount() - 1));
    return std::max(0, block.blockNumber());
}

QTextBlock DocumentMatches::blockAt(int line) const
{
    if (m_lastLine >= 0 && line == m_lastLine + 1 && m_lastBlock.isValid())
        m_lastBlock = m_lastBlock.next();
    else if (line != m_lastLine || !m_lastBlock.isValid())
        m_lastBlock = m_document->findBlockByNumber(line);
    m_lastLine = line;
    return m_lastBlock;
}

QList<TextMatch> DocumentMatches::lineMatches(const QTextBlock &block, bool *gaveUp) const
{
    constexpr int LongLineLength = 16 * 1024;
    QList<TextMatch> matches;
    if (!block.isValid() || !m_matcher.isUsable())
        return matches;
    const bool isLong = block.length() > LongLineLength;
    if (isLong && m_longLine.line == block.blockNumber() && m_longLine.revision == m_document->revision()) {
        if (gaveUp)
            *gaveUp = m_longLine.gaveUp;
        return m_longLine.matches;
    }
    qsizetype offset = 0;
    const QString text = TextSearch::lineForMatcher(block, m_matcher, &offset);
    const SearchText searched(text);
    const qsizetype shift = block.position() - offset;
    for (TextMatch m = m_matcher.findNext(searched, offset); m.isValid(); m = m_matcher.findNext(searched, m.end()))
        matches.append({m.start + shift, m.length});
    if (gaveUp)
        *gaveUp = searched.engineGaveUp();
    if (isLong)
        m_longLine = {block.blockNumber(), m_document->revision(), matches, searched.engineGaveUp()};
    return matches;
}

qsizetype DocumentMatches::lineCount(const QTextBlock &block, bool *gaveUp) const
{
    if (!block.isValid() || !m_matcher.isUsable())
        return 0;
    qsizetype offset = 0;
    const QString text = TextSearch::lineForMatcher(block, m_matcher, &offset);
    const SearchText searched(text);
    qsizetype count = 0;
    for (TextMatch m = m_matcher.findNext(searched, offset); m.isValid(); m = m_matcher.findNext(searched, m.end()))
        ++count;
    *gaveUp = searched.engineGaveUp();
    return count;
}

qsizetype DocumentMatches::countBefore(int position) const
{
    if (!m_document || m_counts.empty())
        return m_document ? 0 : -1;
    const int line = lineOf(position);
    qsizetype before = m_counts.sumBefore(line);
    if (before < 0)
        return -1;
    for (const TextMatch &m : lineMatches(blockAt(line)))
        before += m.start < position ? 1 : 0;
    return before;
}

bool DocumentMatches::isMatch(TextMatch match) const
{
    if (!m_document || m_counts.empty() || match.start < 0)
        return false;
    return lineMatches(blockAt(lineOf(int(match.start)))).contains(match);
}

TextSearch::Found DocumentMatches::next(int from) const
{
    if (!m_document || m_counts.empty())
        return {};
    return m_counts.next(lineOf(from), from, [this](qsizetype line) { return lineMatches(blockAt(int(line))); });
}

TextSearch::Found DocumentMatches::previous(int before) const
{
    if (!m_document || m_counts.empty())
        return {};
    return m_counts.previous(lineOf(before), before,
                             [this](qsizetype line) { return lineMatches(blockAt(int(line))); });
}

QList<TextMatch> DocumentMatches::matchesInLines(int firstLine, int lastLine, int limit) const
{
    QList<TextMatch> out;
    if (!m_document || m_counts.empty())
        return out;
    firstLine = std::max(0, firstLine);
    lastLine = std::min(lastLine, int(m_counts.size()) - 1);
    for (int line = firstLine; line <= lastLine && out.size() < limit; ++line) {
        if (m_counts[size_t(line)] == 0)
            continue;
        const QList<TextMatch> matches = lineMatches(blockAt(line));
        out.append(matches.first(std::min(matches.size(), limit - out.size())));
    }
    return out;
}

QList<TextMatch> DocumentMatches::matchesBetween(int from, int to, int limit) const
{
    QList<TextMatch> out;
    if (!m_document || m_counts.empty())
        return out;
    const int lastLine = lineOf(to);
    for (int line = lineOf(from); line <= lastLine && out.size() < limit; ++line) {
        if (m_counts[size_t(line)] == 0)
            continue;
        const QTextBlock block = blockAt(line);
        qsizetype offset = 0;
        const QString text = TextSearch::lineForMatcher(block, m_matcher, &offset);
        const SearchText searched(text);
        const qsizetype shift = block.position() - offset;
        // From the line's start, as the matches are defined, up to `to`.
        for (TextMatch m = m_matcher.findNext(searched, offset); m.isValid() && m.start + shift <= to;
             m = m_matcher.findNext(searched, m.end())) {
            if (m.end() + shift <= from)
                continue;
            out.append({m.start + shift, m.length});
            if (out.size() >= limit)
                break;
        }
    }
    return out;
}

// An edit replaced some lines by others: the lines from the one the edit
// starts in to the one it ends in are new, the lines after them moved by
// the change in the number of lines. Only the new lines are searched.
void DocumentMatches::onContentsChange(int position, int, int added)
{
    if (!m_document || m_counts.empty())
        return;
    m_lastLine = -1;
    m_longLine = {}; // the revision alone does not change without undo
    // The stored bytes are no longer the text: the search goes on in the
    // document, from the line it began in.
    if (m_storedSeek) {
        m_storedSeek.reset();
        m_seekLine = m_seekStartLine;
        m_seekWrapped = false;
    }
    if (m_storedCount) {
        m_nextLine = std::min(m_storedCount->line, std::max(0, int(m_counts.size()) - 1));
        m_storedCount.reset();
    }
    const int lines = m_document->blockCount();
    const int delta = lines - int(m_counts.size());
    const int first = lineOf(position);
    const int last = lineOf(position + added);
    const int newSpan = last - first + 1;
    const int oldSpan = newSpan - delta;
    if (!m_counts.splice(first, oldSpan, newSpan)) {
        forgetCounts(); // a change Qt reported in a way not foreseen: count all again
        m_seekFrom = -1;
        runSlice();
        return;
    }
    moveLinesAfterEdit(first, oldSpan, delta);
    if (newSpan <= LinesCountedAtOnce) {
        for (int line = first; line <= last; ++line)
            countLine(line);
    }
    if (m_counts.unknownLines() > 0 || m_seekFrom >= 0)
        m_timer.start();
    Q_EMIT countChanged();
}

// Where the slices go on: a place after the changed lines moves with them,
// one inside them goes back to their start.
void DocumentMatches::moveLinesAfterEdit(int first, int oldSpan, int delta)
{
    const auto move = [&](int &line) {
        if (line >= first + oldSpan)
            line += delta;
        else if (line > first)
            line = first;
        line = std::clamp(line, 0, std::max(0, int(m_counts.size()) - 1));
    };
    move(m_nextLine);
    move(m_seekLine);
    move(m_seekStartLine);
}
