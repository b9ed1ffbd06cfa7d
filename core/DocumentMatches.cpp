#include "core/DocumentMatches.h"

#include <QTextCursor>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// An edit that changes more lines than this leaves them to the slices, so
// that a paste of a huge text costs the keystroke nothing.
constexpr int LinesCountedAtOnce = 64;
// What a slice does whatever its budget: well under a millisecond.
constexpr int LinesPerSliceAtLeast = 64;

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
    m_counts = {};
    m_known = 0;
    m_unknownLines = 0;
    m_seekFrom = -1;
    m_lastLine = -1;
}

void DocumentMatches::start(QTextDocument *document, const TextMatcher &matcher, int seekFrom)
{
    stop();
    m_document = document;
    m_matcher = matcher;
    if (!document)
        return;
    m_edits = connect(document, &QTextDocument::contentsChange, this, &DocumentMatches::onContentsChange);
    forgetCounts();
    if (m_unknownLines == 0)
        return;
    m_seekFrom = seekFrom >= 0 ? std::min(seekFrom, document->characterCount() - 1) : -1;
    m_seekStartLine = m_seekLine = m_seekFrom >= 0 ? lineOf(m_seekFrom) : 0;
    m_seekWrapped = false;
    runSlice();
}

// Every line becomes uncounted; a search that cannot match counts nothing.
void DocumentMatches::forgetCounts()
{
    const bool searching = m_matcher.isUsable();
    m_counts.assign(searching ? size_t(m_document->blockCount()) : 0, -1);
    m_known = 0;
    m_unknownLines = qsizetype(m_counts.size());
    m_nextLine = 0;
    m_lastLine = -1;
}

void DocumentMatches::finishNow()
{
    while (workOnce()) {
    }
    m_timer.stop();
    Q_EMIT countChanged();
}

void DocumentMatches::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(m_sliceMs) * 1000000;
    // At least a few lines per slice, so even a zero budget moves on and a
    // short text is done in the first slice however busy the machine is.
    bool more = true;
    int lines = 0;
    do {
        more = workOnce();
    } while (more && (++lines < LinesPerSliceAtLeast || clock.nsecsElapsed() < budgetNs));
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
    if (m_seekFrom >= 0) {
        // Plain text is looked for in runs of lines: it never matches a break.
        if (m_matcher.options().regularExpression)
            seekInLine(m_seekLine);
        else
            seekInLines(m_seekLine);
        return true;
    }
    if (m_unknownLines == 0)
        return false;
    const int lines = int(m_counts.size());
    for (int step = 0; step < lines && m_counts[size_t(m_nextLine)] >= 0; ++step)
        m_nextLine = m_nextLine + 1 < lines ? m_nextLine + 1 : 0;
    countLine(m_nextLine);
    return m_unknownLines > 0;
}

// Searches one line for the first match from m_seekFrom: the lines after it
// to the end, then from the top back to it.
void DocumentMatches::seekInLine(int line)
{
    const QTextBlock block = blockAt(line);
    const QList<TextMatch> matches = lineMatches(block);
    setCount(line, qint32(matches.size()));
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

void DocumentMatches::countLine(int line)
{
    setCount(line, qint32(std::min<qsizetype>(lineCount(blockAt(line)), std::numeric_limits<qint32>::max())));
}

void DocumentMatches::setCount(int line, qint32 count)
{
    qint32 &slot = m_counts[size_t(line)];
    if (slot < 0)
        --m_unknownLines;
    else
        m_known -= slot;
    slot = count;
    m_known += count;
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

QList<TextMatch> DocumentMatches::lineMatches(const QTextBlock &block) const
{
    QList<TextMatch> matches;
    if (!block.isValid() || !m_matcher.isUsable())
        return matches;
    qsizetype offset = 0;
    const QString text = TextSearch::lineForMatcher(block, m_matcher, &offset);
    const qsizetype shift = block.position() - offset;
    for (TextMatch m = m_matcher.findNext(text, offset); m.isValid(); m = m_matcher.findNext(text, m.end()))
        matches.append({m.start + shift, m.length});
    return matches;
}

qsizetype DocumentMatches::lineCount(const QTextBlock &block) const
{
    if (!block.isValid() || !m_matcher.isUsable())
        return 0;
    qsizetype offset = 0;
    const QString text = TextSearch::lineForMatcher(block, m_matcher, &offset);
    qsizetype count = 0;
    for (TextMatch m = m_matcher.findNext(text, offset); m.isValid(); m = m_matcher.findNext(text, m.end()))
        ++count;
    return count;
}

qsizetype DocumentMatches::countBefore(int position) const
{
    if (!m_document || m_counts.empty())
        return m_document ? 0 : -1;
    const int line = lineOf(position);
    qsizetype before = 0;
    bool unknown = false;
    for (int i = 0; i < line; ++i) {
        const qint32 c = m_counts[size_t(i)];
        unknown |= c < 0;
        before += c;
    }
    if (unknown)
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
    const int lines = int(m_counts.size());
    const int startLine = lineOf(from);
    for (const TextMatch &m : lineMatches(blockAt(startLine)))
        if (m.start >= from)
            return {m, false};
    for (int pass = 0; pass < 2; ++pass) {
        const int first = pass == 0 ? startLine + 1 : 0;
        const int last = pass == 0 ? lines - 1 : startLine;
        for (int line = first; line <= last; ++line) {
            if (m_counts[size_t(line)] == 0)
                continue;
            const QList<TextMatch> matches = lineMatches(blockAt(line));
            if (!matches.isEmpty())
                return {matches.first(), pass == 1};
        }
    }
    return {};
}

TextSearch::Found DocumentMatches::previous(int before) const
{
    if (!m_document || m_counts.empty())
        return {};
    const int lines = int(m_counts.size());
    const int startLine = lineOf(before);
    const QList<TextMatch> here = lineMatches(blockAt(startLine));
    for (auto it = here.crbegin(); it != here.crend(); ++it)
        if (it->start < before)
            return {*it, false};
    for (int pass = 0; pass < 2; ++pass) {
        const int first = pass == 0 ? startLine - 1 : lines - 1;
        const int last = pass == 0 ? 0 : startLine;
        for (int line = first; line >= last; --line) {
            if (m_counts[size_t(line)] == 0)
                continue;
            const QList<TextMatch> matches = lineMatches(blockAt(line));
            if (!matches.isEmpty())
                return {matches.last(), pass == 1};
        }
    }
    return {};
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

// An edit replaced some lines by others: the lines from the one the edit
// starts in to the one it ends in are new, the lines after them moved by
// the change in the number of lines. Only the new lines are searched.
void DocumentMatches::onContentsChange(int position, int, int added)
{
    if (!m_document || m_counts.empty())
        return;
    m_lastLine = -1;
    const int lines = m_document->blockCount();
    const int delta = lines - int(m_counts.size());
    const int first = lineOf(position);
    const int last = lineOf(position + added);
    const int newSpan = last - first + 1;
    const int oldSpan = newSpan - delta;
    if (oldSpan < 1 || first + oldSpan > int(m_counts.size())) {
        forgetCounts(); // a change Qt reported in a way not foreseen: count all again
        m_seekFrom = -1;
        runSlice();
        return;
    }
    for (int line = first; line < first + oldSpan; ++line) {
        const qint32 c = m_counts[size_t(line)];
        if (c < 0)
            --m_unknownLines;
        else
            m_known -= c;
    }
    const auto at = m_counts.begin() + first;
    if (delta > 0)
        m_counts.insert(at, size_t(delta), -1);
    else if (delta < 0)
        m_counts.erase(at, at + (-delta));
    std::fill(m_counts.begin() + first, m_counts.begin() + first + newSpan, -1);
    m_unknownLines += newSpan;
    moveLinesAfterEdit(first, oldSpan, delta);
    if (newSpan <= LinesCountedAtOnce) {
        for (int line = first; line <= last; ++line)
            countLine(line);
    }
    if (m_unknownLines > 0 || m_seekFrom >= 0)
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
