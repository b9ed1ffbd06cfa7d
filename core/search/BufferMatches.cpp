// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/BufferMatches.h"

#include "core/bytes/Utf8Check.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace {

// An edit that changes more lines than this leaves them to the slices.
constexpr qsizetype LinesCountedAtOnce = 64;
// What a slice does whatever its budget: well under a millisecond.
constexpr int LinesPerSliceAtLeast = 64;
// The bytes the search or the count reads in one step: about a millisecond.
constexpr qsizetype BytesStep = 1024 * 1024;
// A line longer than this keeps its matches while it is searched again.
constexpr qsizetype LongLineLength = 16 * 1024;

bool isContinuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// Plain text is found in the bytes only while it holds no line break: the
// bytes do not stop a match at one.
bool searchesBytes(const TextMatcher &matcher)
{
    for (QChar c : matcher.options().text) {
        if (TextMatcher::isLineBreak(c))
            return false;
    }
    return true;
}

// The UTF-8 bytes of `text`.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

} // namespace

BufferMatches::BufferMatches(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &BufferMatches::runSlice);
}

void BufferMatches::stop()
{
    m_timer.stop();
    m_buffer = nullptr;
    m_counts.clear();
    m_seekFrom = -1;
    m_longLine = {};
}

void BufferMatches::start(const TextBuffer *buffer, const TextMatcher &matcher, qsizetype seekFrom)
{
    stop();
    m_buffer = buffer;
    m_matcher = matcher;
    m_bytesMatcher = {};
    if (!buffer)
        return;
    m_revision = buffer->revision();
    if (!matcher.options().regularExpression && searchesBytes(matcher))
        m_bytesMatcher = Utf8Matcher(matcher);
    forgetCounts();
    if (m_counts.unknownLines() == 0)
        return;
    m_seekFrom = seekFrom >= 0 ? std::min(seekFrom, buffer->size()) : -1;
    restartSeek();
    runSlice();
}

void BufferMatches::forgetCounts()
{
    m_counts.reset(m_matcher.isUsable() ? size_t(m_buffer->lineCount()) : 0);
    m_nextLine = 0;
    m_longLine = {};
}

// The first-match search begins (again) at the line, and byte, of m_seekFrom.
void BufferMatches::restartSeek()
{
    if (m_seekFrom < 0)
        return;
    m_seekFrom = m_buffer->snappedPosition(std::min(m_seekFrom, m_buffer->size()));
    m_seekStartLine = m_seekLine = lineOf(m_seekFrom);
    m_seekWrapped = false;
    m_seekByte = m_buffer->byteOffset(m_seekFrom);
    m_seekAt = m_buffer->lineStartByte(m_seekStartLine);
}

void BufferMatches::finishNow()
{
    while (workOnce()) { }
    m_timer.stop();
    Q_EMIT countChanged();
}

void BufferMatches::catchUp()
{
    if (!m_buffer || m_buffer->revision() == m_revision)
        return;
    m_revision = m_buffer->revision();
    forgetCounts();
    restartSeek();
    runSlice();
}

void BufferMatches::runSlice()
{
    if (m_buffer && m_buffer->revision() != m_revision) {
        catchUp();
        return;
    }
    // A step in the bytes is a large one: it alone is enough.
    const int leastSteps = m_bytesMatcher.isUsable() ? 1 : LinesPerSliceAtLeast;
    const bool more = LineMatchCounts::workForSlice(m_sliceMs, leastSteps, [this] { return workOnce(); });
    if (!more)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    Q_EMIT countChanged();
}

// One step: of the first-match search, else of the count. False when
// nothing is left.
bool BufferMatches::workOnce()
{
    if (!m_buffer)
        return false;
    if (m_seekFrom >= 0) {
        if (m_bytesMatcher.isUsable())
            seekInBytes();
        else
            seekInLine();
        return true;
    }
    if (m_counts.unknownLines() == 0)
        return false;
    const qsizetype lines = qsizetype(m_counts.size());
    for (qsizetype step = 0; step < lines && m_counts[size_t(m_nextLine)] >= 0; ++step)
        m_nextLine = m_nextLine + 1 < lines ? m_nextLine + 1 : 0;
    if (m_bytesMatcher.isUsable())
        countInBytes(m_nextLine);
    else
        countLine(m_nextLine);
    return m_counts.unknownLines() > 0;
}

// One step of the first-match search in the bytes: from the byte of
// m_seekFrom to the end, then from the top back to it.
void BufferMatches::seekInBytes()
{
    const qsizetype stop = m_seekWrapped ? m_seekByte : m_buffer->byteSize();
    QByteArray scratch;
    // A match starting before the limit may end past it: a UTF-16 unit is
    // at most three bytes (a pair four).
    const qsizetype reach =
        std::min(m_buffer->byteSize(), std::min(stop, m_seekAt + BytesStep) + m_bytesMatcher.utf16Length() * 3 + 4);
    const QByteArrayView bytes = m_buffer->bytes(m_seekAt, reach, scratch);
    qsizetype limit = std::min(stop, m_seekAt + BytesStep) - m_seekAt;
    while (limit > 0 && limit < bytes.size() && isContinuation(bytes[limit]))
        --limit;
    // The matches of a line are counted from its start, so the search
    // begins at the start of m_seekFrom's line and skips those before it.
    qsizetype resume = limit;
    for (Utf8Match m = m_bytesMatcher.findNext(bytes, 0); m.isValid() && m.start < limit;
         m = m_bytesMatcher.findNext(bytes, m.end)) {
        if (m_seekWrapped || m_seekAt + m.start >= m_seekByte) {
            found({m_buffer->position(m_seekAt + m.start), m_bytesMatcher.utf16Length()});
            return;
        }
        resume = std::max(resume, m.end);
    }
    m_seekAt += resume;
    if (m_seekAt < stop)
        return;
    if (m_seekWrapped) {
        m_seekFrom = -1; // round the whole text: no match anywhere
        return;
    }
    m_seekWrapped = true;
    m_seekAt = 0;
}

// Searches one line for the first match from m_seekFrom: the lines after it
// to the end, then from the top back to it.
void BufferMatches::seekInLine()
{
    const qsizetype line = m_seekLine;
    bool gaveUp = false;
    const QList<TextMatch> matches = lineMatches(line, &gaveUp);
    setCount(line, qint32(std::min<qsizetype>(matches.size(), std::numeric_limits<qint32>::max())), gaveUp);
    for (const TextMatch &m : matches) {
        if (m_seekWrapped || line != m_seekStartLine || m.start >= m_seekFrom) {
            found(m);
            return;
        }
    }
    seekGoesOn(line);
}

void BufferMatches::seekGoesOn(qsizetype line)
{
    const qsizetype lines = qsizetype(m_counts.size());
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

void BufferMatches::found(TextMatch match)
{
    const TextSearch::Found result{match, m_seekWrapped};
    m_seekFrom = -1;
    Q_EMIT firstFound(result);
}

// Counts the matches of whole lines from `line` on, about BytesStep bytes of
// them, in the bytes; each match's line comes from the buffer's index.
void BufferMatches::countInBytes(qsizetype line)
{
    const qsizetype from = m_buffer->lineStartByte(line);
    const qsizetype lastLine = std::max(line, m_buffer->lineOfByte(std::min(m_buffer->byteSize(), from + BytesStep)));
    const qsizetype to = m_buffer->lineEndByte(lastLine);
    QByteArray scratch;
    const QByteArrayView bytes = m_buffer->bytes(from, to, scratch);
    std::vector<qint32> found(size_t(lastLine - line + 1), 0);
    qsizetype matchLine = line;
    qsizetype lineEnd = m_buffer->lineEndByte(line) - from;
    for (Utf8Match m = m_bytesMatcher.findNext(bytes, 0); m.isValid(); m = m_bytesMatcher.findNext(bytes, m.end)) {
        if (m.start >= lineEnd) {
            matchLine = m_buffer->lineOfByte(from + m.start);
            lineEnd = m_buffer->lineEndByte(matchLine) - from;
        }
        ++found[size_t(matchLine - line)];
    }
    for (size_t k = 0; k < found.size(); ++k)
        setCount(line + qsizetype(k), found[k]);
}

void BufferMatches::countLine(qsizetype line)
{
    bool gaveUp = false;
    const qsizetype count = lineMatches(line, &gaveUp).size();
    setCount(line, qint32(std::min<qsizetype>(count, std::numeric_limits<qint32>::max())), gaveUp);
}

void BufferMatches::setCount(qsizetype line, qint32 count, bool gaveUp)
{
    m_counts.set(line, count, gaveUp);
}

qsizetype BufferMatches::lineOf(qsizetype position) const
{
    return std::max<qsizetype>(0, m_buffer->lineColumn(std::clamp<qsizetype>(position, 0, m_buffer->size())).line);
}

QString BufferMatches::lineForMatcher(const TextBuffer &buffer, qsizetype line, const TextMatcher &matcher,
                                      qsizetype *offset)
{
    QString text = buffer.lineText(line);
    *offset = 0;
    if (!matcher.options().regularExpression)
        return text;
    if (line > 0) {
        text.prepend(u'\n');
        *offset = 1;
    }
    if (line + 1 < buffer.lineCount())
        text.append(u'\n');
    return text;
}

QList<TextMatch> BufferMatches::lineMatches(qsizetype line, bool *gaveUp) const
{
    QList<TextMatch> matches;
    if (!m_buffer || !m_matcher.isUsable() || line < 0 || line >= m_buffer->lineCount())
        return matches;
    const qsizetype start = m_buffer->lineStart(line);
    const bool isLong = m_buffer->lineLength(line) > LongLineLength;
    if (isLong && m_longLine.line == line && m_longLine.revision == m_buffer->revision()) {
        if (gaveUp)
            *gaveUp = m_longLine.gaveUp;
        return m_longLine.matches;
    }
    qsizetype offset = 0;
    const QString text = lineForMatcher(*m_buffer, line, m_matcher, &offset);
    const SearchText searched(text);
    const qsizetype shift = start - offset;
    for (TextMatch m = m_matcher.findNext(searched, offset); m.isValid(); m = m_matcher.findNext(searched, m.end()))
        matches.append({m.start + shift, m.length});
    if (gaveUp)
        *gaveUp = searched.engineGaveUp();
    if (isLong)
        m_longLine = {line, m_buffer->revision(), matches, searched.engineGaveUp()};
    return matches;
}

qsizetype BufferMatches::countBefore(qsizetype position) const
{
    if (!m_buffer || m_counts.empty())
        return m_buffer ? 0 : -1;
    const qsizetype line = lineOf(position);
    qsizetype before = m_counts.sumBefore(line);
    if (before < 0)
        return -1;
    for (const TextMatch &m : lineMatches(line))
        before += m.start < position ? 1 : 0;
    return before;
}

bool BufferMatches::isMatch(TextMatch match) const
{
    if (!m_buffer || m_counts.empty() || match.start < 0 || match.start > m_buffer->size())
        return false;
    return lineMatches(lineOf(match.start)).contains(match);
}

TextSearch::Found BufferMatches::next(qsizetype from) const
{
    if (!m_buffer || m_counts.empty())
        return {};
    return m_counts.next(lineOf(from), from, [this](qsizetype line) { return lineMatches(line); });
}

TextSearch::Found BufferMatches::previous(qsizetype before) const
{
    if (!m_buffer || m_counts.empty())
        return {};
    return m_counts.previous(lineOf(before), before, [this](qsizetype line) { return lineMatches(line); });
}

QList<TextMatch> BufferMatches::matchesBetween(qsizetype from, qsizetype to, int limit) const
{
    QList<TextMatch> out;
    if (!m_buffer || m_counts.empty())
        return out;
    const qsizetype lastLine = lineOf(to);
    for (qsizetype line = lineOf(from); line <= lastLine && out.size() < limit; ++line) {
        if (m_counts[size_t(line)] == 0)
            continue;
        const bool isLong = m_buffer->lineLength(line) > LongLineLength;
        if (!isLong) {
            for (const TextMatch &m : lineMatches(line)) {
                if (m.end() > from && m.start <= to && out.size() < limit)
                    out.append(m);
            }
            continue;
        }
        // A long line is searched from its start, as its matches are
        // defined, only up to `to`.
        qsizetype offset = 0;
        const QString text = lineForMatcher(*m_buffer, line, m_matcher, &offset);
        const SearchText searched(text);
        const qsizetype shift = m_buffer->lineStart(line) - offset;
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

// The lines from the one the change starts in to the one it ends in are new,
// the lines after them moved by the change in the number of lines.
void BufferMatches::textChanged(const TextChange &change)
{
    if (!m_buffer || !change.isValid())
        return;
    m_revision = m_buffer->revision();
    m_longLine = {};
    if (m_counts.empty())
        return;
    restartSeek();
    const qsizetype lines = m_buffer->lineCount();
    const qsizetype delta = lines - qsizetype(m_counts.size());
    const qsizetype first = lineOf(change.position);
    const qsizetype last = lineOf(change.position + change.added);
    const qsizetype newSpan = last - first + 1;
    const qsizetype oldSpan = newSpan - delta;
    if (!m_counts.splice(first, oldSpan, newSpan)) {
        forgetCounts(); // not the change this follows: count all again
        runSlice();
        return;
    }
    moveLinesAfterEdit(first, oldSpan, delta);
    if (newSpan <= LinesCountedAtOnce) {
        for (qsizetype line = first; line <= last; ++line)
            countLine(line);
    }
    if (m_counts.unknownLines() > 0 || m_seekFrom >= 0)
        m_timer.start();
    Q_EMIT countChanged();
}

void BufferMatches::moveLinesAfterEdit(qsizetype first, qsizetype oldSpan, qsizetype delta)
{
    auto &line = m_nextLine;
    if (line >= first + oldSpan)
        line += delta;
    else if (line > first)
        line = first;
    line = std::clamp<qsizetype>(line, 0, std::max<qsizetype>(0, qsizetype(m_counts.size()) - 1));
}

// Each line's matches are replaced as the line's own search finds them; the
// text between them is the buffer's, its breaks untouched.
BufferMatches::Replacement BufferMatches::replaceAll(const QString &replaceText, qsizetype largestUtf8Bytes)
{
    Replacement out;
    if (!m_buffer || m_counts.empty())
        return out;
    finishNow();
    if (engineGaveUp()) {
        out.result.engineGaveUp = true;
        return out;
    }
    if (m_counts.known() == 0)
        return out;
    qsizetype bytes = m_buffer->byteSize();
    qsizetype copiedTo = -1; // where the text copied so far ends
    int replaced = 0;
    QByteArray scratch;
    for (qsizetype line = 0; line < qsizetype(m_counts.size()); ++line) {
        if (m_counts[size_t(line)] == 0)
            continue;
        qsizetype offset = 0;
        const QString text = lineForMatcher(*m_buffer, line, m_matcher, &offset);
        const SearchText searched(text);
        const qsizetype shift = m_buffer->lineStart(line) - offset;
        for (TextMatch m = m_matcher.findNext(searched, offset); m.isValid();
             m = m_matcher.findNext(searched, m.end())) {
            const QString replacement = m_matcher.replacementFor(searched, m, replaceText);
            bytes += utf8Length(replacement) - utf8Length(QStringView(text).sliced(m.start, m.length));
            if (copiedTo < 0) {
                out.from = m.start + shift;
            } else {
                const qsizetype fromByte = m_buffer->byteOffset(copiedTo);
                out.text +=
                    Utf8Check::decodeExact(m_buffer->bytes(fromByte, m_buffer->byteOffset(m.start + shift), scratch));
            }
            out.text += replacement;
            copiedTo = m.end() + shift;
            ++replaced;
        }
    }
    if (bytes > largestUtf8Bytes) {
        out = {};
        out.result.tooLarge = true;
        return out;
    }
    out.to = copiedTo;
    out.result.replaced = replaced;
    return out;
}
