// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TextView.h"

#include "gui/AccessibleTextView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Lines are laid out as one unwrapped line each, as wide as they are.
constexpr qreal UnboundedWidth = 1e9;

bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\t')
            return false;
    return true;
}

// Lines longer than this walk the caret as QTextLayout says, even where
// directions meet: measuring a character costs a walk over the line, and a
// line of 1K mixed characters takes some 6 ms.
constexpr qsizetype MaxMeasuredLine = 1024;

// Edges closer than this are the same place on screen.
constexpr qreal SameEdge = 0.01;

bool holdsRightToLeft(const QString &text)
{
    for (QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

QString decoded(const TextBuffer &buffer, qsizetype fromByte, qsizetype toByte)
{
    QByteArray scratch;
    return QString::fromUtf8(buffer.bytes(fromByte, toByte, scratch));
}

} // namespace

// Each view calls AccessibleTextView::install on construction, before the widget takes any state.
// Both scroll bars stay on so that the viewport's size never depends on the ranges
// updateScrollBars sets from that size.
TextView::TextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    AccessibleTextView::install();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Strong focus lets the view take the focus by Tab and by a click, so it gets key presses.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Drags arrive at the viewport, in its coordinates, like clicks.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The background is not filled for the view: paintEvent fills the exposed rectangle with the
    // Base brush itself.
    viewport()->setAutoFillBackground(false);
    // Sets m_lineHeight before any geometry runs; several methods divide by it.
    updateFont();
    // The vertical scroll value is the first line shown, so every vertical scroll changes the
    // visible lines.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextView::visibleLinesChanged);
}

TextView::~TextView() = default;

// The order matters: the preedit and the offered selection are settled, and the shown layouts are
// filed under the old buffer and revision, before m_buffer changes. takeBackScreen then compares
// against the new buffer's line count and revision, which must already be stored. The caret and
// both scroll bars go back to the start.
void TextView::setBuffer(TextBuffer *buffer)
{
    commitPreedit();
    settleOfferedSelection();
    keepShownScreen();
    // A null buffer selects the view's own empty buffer, so m_buffer is never null anywhere else.
    m_buffer = buffer ? buffer : &m_empty;
    m_lineCount = m_buffer->lineCount();
    m_revision = m_buffer->revision();
    takeBackScreen();
    m_anchor = m_position = 0;
    m_desiredX = -1;
    // Highlights are byte runs of the old buffer and mean nothing in the new one.
    m_highlights.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    // Passing true announces a selection change too, since the old selection is gone.
    noteCaretMoved(true);
}

TextView::ViewState TextView::viewState() const
{
    // The state holds buffer offsets and raw scroll values, in the order anchor, caret,
    // horizontal, vertical.
    return {m_anchor, m_position, horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TextView::applyViewState(const ViewState &state)
{
    // A saved state may come from a longer text: each offset is clamped into the buffer and
    // snapped, so 120 in a 100-unit buffer becomes 100.
    const auto inside = [&](qsizetype position) {
        return m_buffer->snappedPosition(std::clamp<qsizetype>(position, 0, m_buffer->size()));
    };
    m_anchor = inside(state.anchor);
    m_position = inside(state.position);
    // The next vertical move measures its x afresh from the restored caret.
    m_desiredX = -1;
    // The caret's line is laid out first so that the horizontal range holds
    // the scroll position being put back.
    laidOut(m_buffer->lineColumn(m_position).line);
    // laidOut has just raised m_widest for the caret's line, so this range can hold the saved
    // horizontal value; setValue clamps any value still outside the range.
    updateScrollBars();
    verticalScrollBar()->setValue(state.verticalScroll);
    horizontalScrollBar()->setValue(state.horizontalScroll);
    viewport()->update();
    noteCaretMoved(true);
}

void TextView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Without the attribute no input method composes text into a read-only view.
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

void TextView::setTabStopDistance(qreal distance)
{
    m_tabStop = distance;
    // Every layout carries the tab distance in its options, so all of them are rebuilt on the next
    // paint.
    forgetAllLayouts();
    viewport()->update();
}

void TextView::updateFont()
{
    const QFontMetrics metrics(font());
    // At least one pixel, because the line height divides pixel heights in fullyVisibleLineCount,
    // visibleLines and positionAt.
    m_lineHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    forgetAllLayouts();
    updateScrollBars();
}

std::size_t TextView::keptLayoutCount() const
{
    // Counts only the layouts filed among the recent screens, not those of the buffer shown now.
    std::size_t count = 0;
    for (const RecentScreen &screen : m_recentScreens)
        count += screen.layouts.size();
    return count;
}

// Layouts made with another font or tab width are of no use to any text.
void TextView::forgetAllLayouts()
{
    m_layouts.clear();
    m_recentScreens.clear();
    // The widest width was measured with the old font or tab distance; it only grows otherwise, so
    // it must be reset here.
    m_widest = 0;
}

// Tab types a tab in an editable text, as in Qt's editors; it moves the
// focus on only from a read-only one.
bool TextView::focusNextPrevChild(bool next)
{
    // Returning false in an editable view keeps Tab as a key press, which then types a tab.
    return m_readOnly && QAbstractScrollArea::focusNextPrevChild(next);
}

void TextView::changeEvent(QEvent *event)
{
    // A font change alters line height, ascent and every width, so layouts and scroll ranges are
    // redone before the base class handles the event.
    if (event->type() == QEvent::FontChange)
        updateFont();
    QAbstractScrollArea::changeEvent(event);
}

// ---- geometry -------------------------------------------------------------

int TextView::fullyVisibleLineCount() const
{
    // Only lines shown whole are counted, but never fewer than one: a 100-pixel viewport with
    // 16-pixel lines gives 6.
    return std::max(1, viewport()->height() / m_lineHeight);
}

qsizetype TextView::firstVisibleLine() const
{
    // The vertical scroll bar steps one line at a time, so its value is a line number.
    return verticalScrollBar()->value();
}

std::pair<qsizetype, qsizetype> TextView::visibleLines() const
{
    const qsizetype first = firstVisibleLine();
    const qsizetype shown = (viewport()->height() + m_lineHeight - 1) / m_lineHeight;
    return {first, std::min(m_buffer->lineCount() - 1, first + std::max<qsizetype>(shown, 1) - 1)};
}

int TextView::lineY(qsizetype line) const
{
    // Lines above the first visible one get negative y values.
    return int(line - firstVisibleLine()) * m_lineHeight;
}

// Every line starts at the left margin, right-to-left ones too, as in Qt's
// plain text editor without wrapping: a line does not jump across the view
// when its first letter changes direction, and the scroll range is the same
// for all.
qreal TextView::lineX(const LaidOutLine &) const
{
    return m_margin - horizontalScrollBar()->value();
}

void TextView::updateScrollBars()
{
    // The vertical range ends where the last line sits on the last full row: 100 lines with 6 full
    // rows give 0 to 94, clamped into int for huge texts.
    const qsizetype lines = m_buffer->lineCount();
    const int last = int(
        std::min<qsizetype>(std::numeric_limits<int>::max(), std::max<qsizetype>(0, lines - fullyVisibleLineCount())));
    verticalScrollBar()->setRange(0, last);
    verticalScrollBar()->setPageStep(fullyVisibleLineCount());
    verticalScrollBar()->setSingleStep(1);
    // The width covers the widest line laid out so far plus a margin on each side and two pixels
    // for a caret after its end; lines never laid out do not count.
    const int wide = int(std::ceil(m_widest)) + 2 * m_margin + 2;
    horizontalScrollBar()->setRange(0, std::max(0, wide - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // One step of the horizontal bar is about two characters.
    horizontalScrollBar()->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth() * 2));
}

void TextView::resizeEvent(QResizeEvent *event)
{
    // Both ranges depend on the viewport's size, and the number of lines shown changes with its
    // height.
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    Q_EMIT visibleLinesChanged();
}

void TextView::scrollContentsBy(int, int)
{
    // The scroll deltas are not used: every painted place is worked out from the scroll values, so
    // the whole viewport is repainted.
    viewport()->update();
}

// ---- layouts ---------------------------------------------------------------

std::unique_ptr<QTextLayout> TextView::layoutSegment(const QString &text, bool rightToLeft) const
{
    // One QTextLayout per segment. The direction given is the whole line's, so all segments of a
    // line agree; the alignment is absolute left whatever the direction, and the visual move style
    // makes the left and right cursor positions follow the screen. Caching keeps the shaping for
    // repaints.
    auto layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabStop);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCursorMoveStyle(Qt::VisualMoveStyle);
    layout->setCacheEnabled(true);
    return layout;
}

namespace {

void finishLayout(QTextLayout &layout)
{
    // One line, far wider than any text, placed at the origin: nothing wraps and naturalTextWidth
    // gives the text's own width.
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(UnboundedWidth);
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
}

// Where to end a segment that should end near `cut`: after a space shortly
// before it, where shaping rarely joins anything, else on a character's edge.
qsizetype segmentEnd(const QString &text, qsizetype cut, qsizetype slack)
{
    // Looks back at most `slack` characters for a space and ends right after it: with cut 256 and
    // slack 64, text[255] down to text[192] are checked.
    for (qsizetype at = cut; at > cut - slack; --at)
        if (text[at - 1] == u' ')
            return at;
    // The grapheme finder sees only a 64-unit window around the cut, so its cost does not grow
    // with the line.
    const qsizetype from = std::max<qsizetype>(0, cut - 32);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QStringView(text).mid(from, 64).toString());
    graphemes.setPosition(int(cut - from));
    // Not between two graphemes: back to the previous boundary, unless that is the window's own
    // start, which is a boundary only because the window begins there.
    if (!graphemes.isAtBoundary()) {
        const qsizetype before = graphemes.toPreviousBoundary();
        if (before > 0)
            return from + before;
    }
    // As a last resort the cut at least keeps a surrogate pair together.
    return text[cut].isLowSurrogate() ? cut - 1 : cut;
}

} // namespace

// A line up to the threshold is one segment; a longer one is cut into
// segments of about a quarter of it, none longer than one and a half.
std::vector<TextView::Segment> TextView::cutIntoSegments(const QString &text, qsizetype offset, bool rightToLeft) const
{
    // Segments aim at a quarter of the threshold but at least 8 units: a threshold of 4096 gives
    // 1024, and cutting goes on while more than 1536 units remain, so the last segment holds at
    // most 1536.
    const qsizetype size = std::max<qsizetype>(8, m_longLineThreshold / 4);
    std::vector<Segment> segments;
    qsizetype from = 0;
    // A nonzero offset means the text is a piece of a line being cut again by patchLayout, so it
    // is cut whatever the threshold; a whole line up to the threshold stays one segment.
    if (offset > 0 || text.size() > m_longLineThreshold) {
        while (text.size() - from > size + size / 2) {
            const qsizetype to = segmentEnd(text, from + size, size / 4);
            // Starts are in line columns (offset plus the place in the piece); x and width are
            // filled in once each segment is laid out.
            segments.push_back({offset + from, to - from, 0, 0, nullptr});
            from = to;
        }
    }
    segments.push_back({offset + from, text.size() - from, 0, 0, nullptr});
    for (Segment &segment : segments) {
        // Subtracting the offset turns the segment's line column back into a place in `text`.
        segment.layout = layoutSegment(text.mid(segment.start - offset, segment.length), rightToLeft);
        finishLayout(*segment.layout);
        segment.width = segment.layout->lineAt(0).naturalTextWidth();
        // Counts every segment layout made, across all lines.
        ++m_segmentLayouts;
    }
    return segments;
}

TextView::LaidOutLine TextView::makeLayout(qsizetype line) const
{
    LaidOutLine made;
    const QString text = m_buffer->lineText(line);
    // QString::isRightToLeft decides by the first strong character, and that direction serves
    // every segment of the line.
    made.rightToLeft = text.isRightToLeft();
    made.segments = cutIntoSegments(text, 0, made.rightToLeft);
    // The preedit is shown only in the caret's line; it is not in the buffer.
    if (!m_preedit.isEmpty() && line == m_buffer->lineColumn(m_position).line) {
        // The text being composed joins the segment of the caret.
        const qsizetype column = m_position - m_buffer->lineStart(line);
        // Places the segments first, so that segmentAt can find the one holding the caret's
        // column.
        made.placeSegments();
        Segment &caret = made.segments[made.segmentAt(column)];
        const qsizetype local = column - caret.start;
        caret.layout = layoutSegment(text.mid(caret.start, caret.length), made.rightToLeft);
        caret.layout->setPreeditArea(int(local), m_preedit);
        // The input method's formats count from the preedit's start; shifting them by the caret's
        // local column puts them over the preedit in the segment's text.
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &range : formats)
            range.start += int(local);
        caret.layout->setFormats(formats);
        finishLayout(*caret.layout);
        caret.width = caret.layout->lineAt(0).naturalTextWidth();
        // The segment now holds the preedit too, so the second placeSegments moves the starts of
        // the segments after it.
        caret.length += m_preedit.size();
    }
    made.placeSegments();
    // m_widest only grows here, and updateScrollBars builds the horizontal range from it.
    m_widest = std::max(m_widest, made.width);
    return made;
}

// Only the segments from the one before the change to the one after it are
// cut and laid out again; the others keep their layouts and move along.
bool TextView::patchLayout(qsizetype line, const TextChange &change)
{
    // true with no layout kept means there is nothing to fix; false tells applyChange to drop the
    // line's layout.
    const auto found = m_layouts.find(line);
    if (found == m_layouts.end())
        return true;
    LaidOutLine &laid = found->second;
    // A one-segment line is cheaper to lay out again whole, and a preedit inside the layout would
    // upset the column arithmetic.
    if (laid.segments.size() < 2 || !m_preedit.isEmpty())
        return false;
    const qsizetype column = change.position - m_buffer->lineStart(line);
    // Example: segments at 0, 1000 and 2000, each 1000 long, and one unit typed at column 1500:
    // first and last are segment 1, from is 1000 and to is 2000 + 1 = 2001, so only columns 1000
    // to 2001 of the new text are cut again.
    const qsizetype delta = change.added - change.removed;
    std::size_t first = laid.segmentAt(column);
    if (first > 0 && column == laid.segments[first].start)
        --first; // a mark typed there may join the character before
    const std::size_t last = laid.segmentAt(column + change.removed);
    const qsizetype from = laid.segments[first].start;
    const qsizetype to = laid.segments[last].start + laid.segments[last].length + delta;
    const qsizetype start = m_buffer->lineStart(line);
    // The laid-out line must be the line the edit changed: its new length is the old one plus
    // delta, and the stretch to redo ends inside it; otherwise the whole line is dropped.
    if (m_buffer->lineLength(line) != laid.length + delta || to > laid.length + delta)
        return false;
    // text() reads the buffer after the edit, in absolute positions, and the new segments get
    // starts from `from` onwards.
    std::vector<Segment> fresh = cutIntoSegments(text(start + from, start + to), from, laid.rightToLeft);
    laid.segments.erase(laid.segments.begin() + qsizetype(first), laid.segments.begin() + qsizetype(last) + 1);
    laid.segments.insert(laid.segments.begin() + qsizetype(first), std::make_move_iterator(fresh.begin()),
                         std::make_move_iterator(fresh.end()));
    laid.placeSegments();
    // The measured character edges belong to the old text.
    laid.drawn.reset();
    m_widest = std::max(m_widest, laid.width);
    return true;
}

void TextView::LaidOutLine::placeSegments()
{
    // Starts run from 0 without gaps and x adds up the widths. For a right-to-left line the places
    // are mirrored, so the first segment is rightmost: widths 100 and 50 give x 0 and 100 left to
    // right, 50 and 0 right to left.
    qsizetype start = 0;
    width = 0;
    for (Segment &segment : segments) {
        segment.start = start;
        segment.x = width;
        start += segment.length;
        width += segment.width;
    }
    length = start;
    if (rightToLeft)
        for (Segment &segment : segments)
            segment.x = width - segment.x - segment.width;
}

std::size_t TextView::LaidOutLine::segmentAt(qsizetype column) const
{
    // upper_bound finds the first segment starting after the column and the one before it holds
    // the column, so a column on a boundary belongs to the later segment, and a column past the
    // end to the last one.
    const auto after = std::upper_bound(segments.begin(), segments.end(), column,
                                        [](qsizetype c, const Segment &segment) { return c < segment.start; });
    return after == segments.begin() ? 0 : std::size_t(after - segments.begin() - 1);
}

qreal TextView::LaidOutLine::cursorToX(qsizetype column) const
{
    const Segment &segment = segments[segmentAt(column)];
    // The segment's own cursorToX, moved by where the segment sits in the line.
    return segment.x + segment.layout->lineAt(0).cursorToX(int(column - segment.start));
}

qsizetype TextView::LaidOutLine::xToCursor(qreal x) const
{
    // The segment under x, else the nearest one.
    std::size_t best = 0;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        // The gap between x and the segment, zero when x is inside it.
        const qreal distance = x < segment.x ? segment.x - x : std::max<qreal>(0, x - segment.x - segment.width);
        // A segment with x strictly inside it wins at once; an x exactly on a right edge is left
        // to the next segment, which starts there.
        if (distance < bestDistance || (distance == 0 && x < segment.x + segment.width)) {
            best = i;
            bestDistance = distance;
        }
        if (distance == 0 && x < segment.x + segment.width)
            break;
    }
    const Segment &segment = segments[best];
    // QTextLine::xToCursor clamps an x outside the segment to its nearest end.
    return segment.start + segment.layout->lineAt(0).xToCursor(x - segment.x);
}

qsizetype TextView::LaidOutLine::nextCursorPosition(qsizetype column) const
{
    const Segment &segment = segments[segmentAt(column)];
    // The position after the character at the column within its segment, as a line column.
    return segment.start + segment.layout->nextCursorPosition(int(column - segment.start));
}

// At a segment's edge the move goes on in the segment before it, which
// shares that edge.
qsizetype TextView::LaidOutLine::visualNeighbour(qsizetype column, bool toRight) const
{
    // Returns the column unchanged when neither its own segment nor the previous one can move,
    // which the caller takes to mean the line's edge.
    std::size_t index = segmentAt(column);
    for (int tries = 0; tries < 2; ++tries) {
        const Segment &segment = segments[index];
        const int local = int(column - segment.start);
        const int next =
            toRight ? segment.layout->rightCursorPosition(local) : segment.layout->leftCursorPosition(local);
        // A position that did not change means the segment's edge was reached.
        if (next != local)
            return segment.start + next;
        // Only at a segment's first place, and not in the first segment, is there a previous
        // segment to try.
        if (local != 0 || index == 0)
            break;
        --index;
    }
    return column;
}

void TextView::drawLine(QPainter &painter, const LaidOutLine &shown, QPointF origin,
                        const QList<QTextLayout::FormatRange> &formats) const
{
    // Segments wholly off the viewport are skipped, so a long line costs only its visible
    // segments.
    const qreal right = viewport()->width();
    for (const Segment &segment : shown.segments) {
        const qreal left = origin.x() + segment.x;
        if (left + segment.width < 0 || left > right)
            continue;
        QList<QTextLayout::FormatRange> inSegment;
        // Line ranges are clipped to the segment and made local: a range from 900 to 1100 over
        // segments starting at 0 and 1000 becomes 900 to 1000 in the first and 0 to 100 in the
        // second.
        for (const QTextLayout::FormatRange &range : formats) {
            const qsizetype from = std::max<qsizetype>(range.start, segment.start);
            const qsizetype to = std::min<qsizetype>(range.start + range.length, segment.start + segment.length);
            if (to > from)
                inSegment.append({int(from - segment.start), int(to - from), range.format});
        }
        segment.layout->draw(&painter, QPointF(left, origin.y()), inSegment);
    }
}

void TextView::drawCaret(QPainter &painter, const LaidOutLine &shown, QPointF origin, qsizetype column, int width) const
{
    const Segment &segment = shown.segments[shown.segmentAt(column)];
    // Width 1 draws the caret, width 2 the drop marker, in the segment that holds the column.
    segment.layout->drawCursor(&painter, origin + QPointF(segment.x, 0), int(column - segment.start), width);
}

void TextView::setLongLineThreshold(qsizetype units)
{
    // At least 8 units; the cutting changes with the threshold, so every layout is rebuilt.
    m_longLineThreshold = std::max<qsizetype>(units, 8);
    forgetAllLayouts();
    viewport()->update();
}

const TextView::LaidOutLine &TextView::laidOut(qsizetype line) const
{
    // Laid out at most once until forgotten: the const view fills its cache on a miss.
    auto found = m_layouts.find(line);
    if (found == m_layouts.end())
        found = m_layouts.emplace(line, makeLayout(line)).first;
    return found->second;
}

void TextView::forgetLayouts(qsizetype fromLine, qsizetype toLine)
{
    // Both ends are included; callers pass the largest qsizetype to drop every line from fromLine
    // down.
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first >= fromLine && it->first <= toLine)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

// The shown buffer's laid-out lines (what the last paint left: the lines
// on screen) go among the recent screens, unless they are long ones.
void TextView::keepShownScreen()
{
    // Nothing is kept for the empty buffer or when no line is laid out.
    if (m_buffer == &m_empty || m_layouts.empty())
        return;
    qsizetype units = 0;
    for (const auto &[line, laid] : m_layouts)
        units += laid.length;
    // A screen of very long lines costs too much to keep and is dropped instead.
    if (units > RecentScreenUnits) {
        m_layouts.clear();
        return;
    }
    // Full: the oldest screen goes to make room.
    if (m_recentScreens.size() == RecentScreenCount)
        m_recentScreens.erase(m_recentScreens.begin());
    // Filed with the buffer's address, its revision and the widest width, which takeBackScreen
    // checks.
    m_recentScreens.push_back({m_buffer, m_revision, m_widest, std::move(m_layouts)});
    m_layouts.clear();
}

// The layouts kept for the buffer now shown, when it is unchanged since:
// each line's text is compared too, as another buffer may since have taken
// the address of one that is gone.
void TextView::takeBackScreen()
{
    // Cleared first, so every early return leaves the new buffer without stale layouts.
    m_layouts.clear();
    m_widest = 0;
    const auto kept = std::find_if(m_recentScreens.begin(), m_recentScreens.end(),
                                   [&](const RecentScreen &screen) { return screen.buffer == m_buffer; });
    if (kept == m_recentScreens.end())
        return;
    RecentScreen screen = std::move(*kept);
    // The screen leaves the list whether or not it can be used.
    m_recentScreens.erase(kept);
    // Any edit since the screen was kept rules it out.
    if (screen.revision != m_revision)
        return;
    for (const auto &[line, laid] : screen.layouts) {
        // A kept line past the buffer's end means this is another text at the same address.
        if (line >= m_lineCount)
            return;
        QString text;
        // A line's text is its segments' texts joined in order.
        for (const Segment &segment : laid.segments)
            text += segment.layout->text();
        if (text != m_buffer->lineText(line))
            return;
    }
    m_layouts = std::move(screen.layouts);
    m_widest = screen.widest;
}

// Only the lines on screen keep their layouts.
void TextView::pruneLayouts()
{
    // Lines outside the visible range lose their layouts, so the cache holds about one screen.
    const auto [first, last] = visibleLines();
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first < first || it->first > last)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

// The caret's place in its line's layout, past the text being composed.
qsizetype TextView::caretColumnInLayout(qsizetype line) const
{
    const qsizetype column = m_position - m_buffer->lineStart(line);
    // While composing, the caret sits inside the preedit: column 5 with the preedit's caret at 2
    // gives 7 in the layout.
    return m_preedit.isEmpty() ? column : column + m_preeditCursor;
}

// Each character's edges from its glyphs: QTextLayout's own cursor places
// are a character off inside a right-to-left run that has text after it.
// Characters sharing one glyph (a ligature) share its width evenly, the
// first in their direction first.
const std::vector<TextView::DrawnCharacter> &TextView::drawnCharacters(const LaidOutLine &line) const
{
    // Computed once per layout and cached in the line; an empty list means that callers go by
    // QTextLayout's own cursor places.
    if (line.drawn)
        return *line.drawn;
    line.drawn.emplace();
    if (line.segments.size() != 1) // a long line, cut into segments: left to its layouts
        return *line.drawn;
    const QTextLayout &layout = *line.segments.front().layout;
    const QString text = layout.text();
    // Only a short, single-segment line with right-to-left text and no preedit is measured: a line
    // wholly left to right has no places where directions meet.
    if (text.size() > MaxMeasuredLine || !layout.preeditAreaText().isEmpty() || !holdsRightToLeft(text))
        return *line.drawn;
    std::vector<DrawnCharacter> drawn;
    for (int from = 0; from < text.size();) {
        // One step per cursor position, so a grapheme is one character; taking at least one unit
        // keeps the walk going.
        const int to = std::max(from + 1, layout.nextCursorPosition(from));
        DrawnCharacter character{from, to, std::numeric_limits<qreal>::max(), 0, false};
        for (const QGlyphRun &run : layout.glyphRuns(from, to - from)) {
            for (const QPointF &point : run.positions())
                character.left = std::min(character.left, point.x());
            // The direction is that of the last glyph run the character touches.
            character.rightToLeft = run.isRightToLeft();
        }
        if (character.left == std::numeric_limits<qreal>::max())
            return *line.drawn; // a character without a glyph: left to QTextLayout
        drawn.push_back(character);
        from = to;
    }
    // Sorted by left edge as drawn; the stable sort keeps text order among equal edges.
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto &a, const auto &b) { return a.left < b.left; });
    const qreal end = layout.lineAt(0).horizontalAdvance();
    for (std::size_t first = 0; first < drawn.size();) {
        std::size_t last = first;
        // Characters with the same left edge share one glyph.
        while (last < drawn.size() && drawn[last].left == drawn[first].left)
            ++last;
        const qreal left = drawn[first].left;
        // Each character gets an even share of the room up to the next glyph, or the line's
        // advance after the last: two characters at 40 with the next glyph at 60 are 10 wide each.
        const qreal width = ((last < drawn.size() ? drawn[last].left : end) - left) / qreal(last - first);
        // In a right-to-left group the later character goes to the left, so the first in reading
        // order lies rightmost.
        std::sort(drawn.begin() + first, drawn.begin() + last,
                  [](const auto &a, const auto &b) { return a.rightToLeft ? a.from > b.from : a.from < b.from; });
        for (std::size_t i = first; i < last; ++i) {
            drawn[i].left = left + width * qreal(i - first);
            drawn[i].right = drawn[i].left + width;
        }
        first = last;
    }
    *line.drawn = std::move(drawn);
    return *line.drawn;
}

// Where the caret at `column` stands in its line: after the character
// before it, as typing leaves it, unless a move put it before the next one.
qreal TextView::caretX(const LaidOutLine &line, qsizetype column) const
{
    // A caret column matches the character ending there (before) and the one starting there
    // (after).
    const std::vector<DrawnCharacter> &drawn = drawnCharacters(line);
    const DrawnCharacter *before = nullptr;
    const DrawnCharacter *after = nullptr;
    for (const DrawnCharacter &character : drawn) {
        before = character.to == column ? &character : before;
        after = character.from == column ? &character : after;
    }
    // At the line's start, or after a visual move that put the caret leading, the caret stands on
    // the leading edge of the next character: its right edge when right-to-left.
    if (after && (m_caretLeading || !before))
        return after->rightToLeft ? after->right : after->left;
    // Otherwise on the trailing edge of the character before: its left edge when right-to-left, as
    // after typing it.
    if (before)
        return before->rightToLeft ? before->left : before->right;
    // No measured character borders the column, or the line is not measured: QTextLayout places
    // the caret.
    return line.cursorToX(column);
}

// ---- painting --------------------------------------------------------------

QList<QTextLayout::FormatRange> TextView::lineFormats(qsizetype line, qsizetype lineLength) const
{
    QList<QTextLayout::FormatRange> formats;
    const qsizetype start = m_buffer->lineStart(line);
    const qsizetype caretColumn = m_position - start;
    const qsizetype shift = m_preedit.size();
    // The preedit shifts columns only in the caret's line.
    const bool composing = !m_preedit.isEmpty() && caretColumn >= 0 && caretColumn <= lineLength;
    // A column of the buffer's line as a place in the layout's text, which
    // holds the text being composed at the caret.
    const auto inLayout = [&](qsizetype column) {
        // Columns at or after the caret move past the preedit: with a 3-unit preedit at column 5,
        // column 8 becomes 11, column 4 stays 4.
        return int(composing && column >= caretColumn ? column + shift : column);
    };
    if (!m_highlights.empty()) {
        const qsizetype lineStartByte = m_buffer->lineStartByte(line);
        const qsizetype lineEndByte = m_buffer->lineEndByte(line);
        auto run = std::lower_bound(m_highlights.begin(), m_highlights.end(), lineStartByte,
                                    [](const ByteRun &r, qsizetype byte) { return r.start + r.length <= byte; });
        QTextCharFormat marked;
        marked.setBackground(m_highlightColor);
        // Runs from the first one starting at or after the line's end lie wholly beyond the line.
        for (; run != m_highlights.end() && run->start < lineEndByte; ++run) {
            const qsizetype from = std::max(run->start, lineStartByte);
            const qsizetype to = std::min(run->start + run->length, lineEndByte);
            // Byte offsets clipped to the line become line columns through the buffer's positions.
            const qsizetype fromColumn = m_buffer->position(from) - start;
            const qsizetype toColumn = m_buffer->position(to) - start;
            formats.append({inLayout(fromColumn), inLayout(toColumn) - inLayout(fromColumn), marked});
        }
    }
    if (hasSelection()) {
        // The selection is clipped to this line, so a selection over several lines marks only its
        // part here.
        const qsizetype from = std::clamp<qsizetype>(selectionStart() - start, 0, lineLength);
        const qsizetype to = std::clamp<qsizetype>(selectionEnd() - start, 0, lineLength);
        if (to > from) {
            QTextCharFormat selected;
            selected.setBackground(palette().brush(QPalette::Highlight));
            selected.setForeground(palette().brush(QPalette::HighlightedText));
            formats.append({inLayout(from), inLayout(to) - inLayout(from), selected});
        }
    }
    return formats;
}

void TextView::paintLine(QPainter &painter, qsizetype line, int y)
{
    // laidOut may make the layout and raise m_widest; paintEvent notices the growth.
    const LaidOutLine &shown = laidOut(line);
    const qreal x = lineX(shown);
    const qsizetype start = m_buffer->lineStart(line);
    const qsizetype length = m_buffer->lineLength(line);
    // The caret's line includes its end, so a caret at the end of the line is drawn on that line.
    const bool caretLine = m_position >= start && m_position <= start + length;
    // The caret's line gets a faint tint of the highlight colour, only when nothing is selected.
    if (caretLine && !hasSelection()) {
        QColor current = palette().color(QPalette::Highlight);
        current.setAlpha(24);
        painter.fillRect(QRect(0, y, viewport()->width(), m_lineHeight), current);
    }
    drawLine(painter, shown, QPointF(x, y), lineFormats(line, length));
    // A selection that goes on past the line's end covers its break too.
    if (hasSelection() && selectionStart() <= start + length && selectionEnd() > start + length) {
        const qreal end = x + shown.width;
        // The break after the line is drawn as a selected block one space wide.
        painter.fillRect(QRectF(end, y, QFontMetrics(font()).horizontalAdvance(u' '), m_lineHeight),
                         palette().brush(QPalette::Highlight));
    }
    // The caret is drawn only with the focus and while the blink has it shown.
    if (caretLine && m_caretShown && hasFocus()) {
        const qsizetype column = caretColumnInLayout(line);
        // Without measured characters QTextLayout draws the caret; otherwise a one-pixel bar at
        // caretX.
        if (drawnCharacters(shown).empty())
            drawCaret(painter, shown, QPointF(x, y), column, 1);
        else
            painter.fillRect(QRectF(x + caretX(shown, column), y, 1, qreal(m_lineHeight)),
                             palette().brush(QPalette::Text));
    }
    // The place a drop would go is marked with a two-pixel caret.
    if (m_dropPosition >= start && m_dropPosition <= start + length)
        drawCaret(painter, shown, QPointF(x, y), m_dropPosition - start, 2);
}

void TextView::syncWithBuffer()
{
    // Edits made through the view keep the revision current, so this acts only when the buffer
    // changed some other way.
    if (m_revision == m_buffer->revision())
        return;
    m_revision = m_buffer->revision();
    m_lineCount = m_buffer->lineCount();
    m_layouts.clear();
    // Highlight bytes of the older text may no longer fit it.
    m_highlights.clear();
    const auto inside = [&](qsizetype position) {
        return m_buffer->snappedPosition(std::clamp<qsizetype>(position, 0, m_buffer->size()));
    };
    // Caret and anchor are clamped into the new size and snapped to whole characters.
    m_anchor = inside(m_anchor);
    m_position = inside(m_position);
    m_caretLeading = false;
    updateScrollBars();
}

void TextView::paintEvent(QPaintEvent *event)
{
    syncWithBuffer();
    QPainter painter(viewport());
    // Only the exposed rectangle is filled, and lines wholly outside it are skipped.
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    // Laying out the visible lines may widen m_widest; comparing afterwards updates the ranges
    // once.
    const qreal widest = m_widest;
    const auto [first, last] = visibleLines();
    for (qsizetype line = first; line <= last; ++line) {
        const int y = lineY(line);
        if (y + m_lineHeight < event->rect().top() || y > event->rect().bottom())
            continue;
        paintLine(painter, line, y);
    }
    // Layouts made for lines that scrolled away go now.
    pruneLayouts();
    if (m_widest > widest)
        updateScrollBars();
}

QRect TextView::cursorRect() const
{
    const qsizetype line = m_buffer->lineColumn(m_position).line;
    const LaidOutLine &shown = laidOut(line);
    // Uses the caret's column in the layout, so the rectangle stands inside a preedit when there
    // is one.
    const qreal x = lineX(shown) + caretX(shown, caretColumnInLayout(line));
    return QRect(int(x), lineY(line), 1, m_lineHeight);
}

QRect TextView::characterRect(qsizetype position) const
{
    // Clamped and snapped first, so any position yields the rectangle of a whole character.
    position = m_buffer->snappedPosition(std::clamp<qsizetype>(position, 0, m_buffer->size()));
    const qsizetype line = m_buffer->lineColumn(position).line;
    const LaidOutLine &shown = laidOut(line);
    const qsizetype column = position - m_buffer->lineStart(line);
    const qsizetype next = shown.nextCursorPosition(column);
    const qreal from = shown.cursorToX(column);
    // No next place, at a line's end, leaves from and to equal; a zero width becomes one average
    // character.
    qreal to = next > column ? shown.cursorToX(next) : from;
    if (to == from)
        to = from + QFontMetrics(font()).averageCharWidth();
    const qreal x = lineX(shown);
    // min and abs handle right-to-left characters, whose next place lies to their left;
    // toAlignedRect rounds outward.
    return QRectF(x + std::min(from, to), lineY(line), std::abs(to - from), m_lineHeight).toAlignedRect();
}

qsizetype TextView::positionAt(const QPoint &point) const
{
    const qsizetype line = std::clamp<qsizetype>(firstVisibleLine() + std::floor(qreal(point.y()) / m_lineHeight), 0,
                                                 m_buffer->lineCount() - 1);
    const LaidOutLine &shown = laidOut(line);
    const qsizetype column = shown.xToCursor(point.x() - lineX(shown));
    return m_buffer->lineStart(line) + column;
}

void TextView::ensureCursorVisible()
{
    const qsizetype line = m_buffer->lineColumn(m_position).line;
    const qsizetype first = firstVisibleLine();
    const qsizetype shown = fullyVisibleLineCount();
    // A caret above the screen puts its line at the top; below it, its line on the last full row.
    if (line < first)
        verticalScrollBar()->setValue(int(line));
    else if (line >= first + shown)
        verticalScrollBar()->setValue(int(line - shown + 1));
    // Laid out before updateScrollBars, so the range includes this line's width.
    const LaidOutLine &laid = laidOut(line);
    updateScrollBars();
    const int scroll = horizontalScrollBar()->value();
    // Adding the scroll back gives x in content coordinates, while x minus scroll is its place in
    // the viewport.
    const qreal x = lineX(laid) + scroll + caretX(laid, caretColumnInLayout(line));
    const int room = viewport()->width();
    // The caret is kept a margin from each edge: at content x 500 in a 400-pixel viewport, the
    // value becomes 500 minus 400 plus the margin.
    if (x - scroll < m_margin)
        horizontalScrollBar()->setValue(int(x) - m_margin);
    else if (x - scroll > room - m_margin)
        horizontalScrollBar()->setValue(int(x) - room + m_margin);
}

// ---- caret and selection ---------------------------------------------------

void TextView::setCursorPosition(qsizetype position, bool keepAnchor)
{
    // Every caret place is inside the buffer and on a whole character.
    position = m_buffer->snappedPosition(std::clamp<qsizetype>(position, 0, m_buffer->size()));
    const bool hadSelection = hasSelection();
    m_position = position;
    // Without keepAnchor the selection collapses onto the caret.
    if (!keepAnchor)
        m_anchor = position;
    m_buffer->endTyping();
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
    // The selection is announced only when there was one or is one now.
    noteCaretMoved(hadSelection || hasSelection());
}

void TextView::select(qsizetype anchor, qsizetype position)
{
    // The anchor is snapped here; setCursorPosition snaps the caret and keeps this anchor.
    m_anchor = m_buffer->snappedPosition(std::clamp<qsizetype>(anchor, 0, m_buffer->size()));
    setCursorPosition(position, true);
}

void TextView::selectAll()
{
    select(0, m_buffer->size());
}

void TextView::noteCaretMoved(bool selectionMoved)
{
    // Every move clears the leading flag; handleMoveKey sets it again after the move, so that
    // order must stay.
    m_caretLeading = false;
    if (selectionMoved) {
        Q_EMIT selectionChanged();
        QAccessibleTextSelectionEvent selection(this, selectionStart(), selectionEnd());
        QAccessible::updateAccessibility(&selection);
    }
    // Assistive tools get the caret on every move, and the input method is told to query again.
    QAccessibleTextCursorEvent caret(this, int(m_position));
    QAccessible::updateAccessibility(&caret);
    Q_EMIT cursorPositionChanged();
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

QString TextView::text(qsizetype from, qsizetype to) const
{
    from = m_buffer->snappedPosition(std::clamp<qsizetype>(from, 0, m_buffer->size()));
    // The end is clamped to at least the start, so reversed positions give an empty string.
    to = m_buffer->snappedPosition(std::clamp<qsizetype>(to, from, m_buffer->size()));
    return decoded(*m_buffer, m_buffer->byteOffset(from), m_buffer->byteOffset(to));
}

QString TextView::selectedText() const
{
    return text(selectionStart(), selectionEnd());
}

// The caret goes over the character next to it on screen. A selection
// this move starts is anchored on the character's other side, which is
// where the caret stood but, where directions meet, may be another offset.
TextView::VisualStep TextView::visualNeighbour(bool toRight, bool selecting) const
{
    const qsizetype line = m_buffer->lineColumn(m_position).line;
    const qsizetype start = m_buffer->lineStart(line);
    const LaidOutLine &shown = laidOut(line);
    const qsizetype column = m_position - start;
    // An empty list means the line is not measured, and QTextLayout's visual moves are used.
    const std::vector<DrawnCharacter> &drawn = drawnCharacters(shown);
    if (drawn.empty()) {
        const qsizetype next = shown.visualNeighbour(column, toRight);
        // The anchor stays where the caret stood; no leading edge is set.
        if (next != column)
            return {start + next, m_position, false};
    } else {
        const auto touching = [&](qreal x) {
            return std::find_if(drawn.begin(), drawn.end(), [&](const DrawnCharacter &c) {
                // Moving right the next character has its left edge at the caret; moving left its
                // right edge.
                return std::abs((toRight ? c.left : c.right) - x) < SameEdge;
            });
        };
        const auto next = touching(caretX(shown, column));
        if (next != drawn.end()) {
            // Over a character the caret comes to its edge on the far side.
            bool leading = toRight == next->rightToLeft;
            qsizetype far = leading ? next->from : next->to;
            const qsizetype near = leading ? next->to : next->from;
            // A plain move out of a run against the line's direction stops
            // where the line's own text typed there would go: at the near
            // edge of the character beyond.
            const auto beyond = touching(toRight ? next->right : next->left);
            // Example: in a left-to-right line, moving right over the last right-to-left character
            // onto a left-to-right "c" at offset 4 stops at 4, drawn at c's left edge.
            if (!selecting && next->rightToLeft != shown.rightToLeft && beyond != drawn.end()
                && beyond->rightToLeft == shown.rightToLeft) {
                leading = toRight != beyond->rightToLeft;
                far = leading ? beyond->from : beyond->to;
            }
            return {start + far, start + near, leading};
        }
    }
    // At the line's visual edge: onwards into the next line when moving in
    // the line's own direction, back into the previous one otherwise.
    const bool forward = toRight != shown.rightToLeft;
    // Moving right in a left-to-right line goes to the next line's start; at the last line the
    // caret stays.
    if (forward)
        return {line + 1 < m_buffer->lineCount() ? m_buffer->lineStart(line + 1) : m_position, m_position, false};
    // The other way lands at the end of the previous line, and at the first line stays.
    return {line > 0 ? m_buffer->lineStart(line - 1) + m_buffer->lineLength(line - 1) : m_position, m_position, false};
}

// Words as QTextBoundaryFinder finds them in the line, where each Chinese
// character and each emoji is one: forward to the start of the next one
// (or the line's end), back to the start of this or the previous one, never
// stopping before white space; from a line's edge into the next or the
// previous line.
qsizetype TextView::wordNeighbour(bool forward) const
{
    const TextBuffer::Position at = m_buffer->lineColumn(m_position);
    const qsizetype start = m_buffer->lineStart(at.line);
    const qsizetype length = m_buffer->lineLength(at.line);
    // At the line's end forward, or its start backward, the move crosses into the next or previous
    // line.
    if (forward && at.column >= length)
        return at.line + 1 < m_buffer->lineCount() ? m_buffer->lineStart(at.line + 1) : m_position;
    if (!forward && at.column == 0)
        return at.line > 0 ? m_buffer->lineStart(at.line - 1) + m_buffer->lineLength(at.line - 1) : m_position;
    const QString text = m_buffer->lineText(at.line);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(int(at.column));
    for (;;) {
        // Example: in "foo  bar" from column 0 forward, the boundary at 3 has a space after it and
        // is passed, and 5 is returned.
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        // A boundary at the line's start or end, or none at all (-1), ends the move there.
        if (next <= 0 || next >= length)
            return start + std::clamp<qsizetype>(next < 0 ? (forward ? length : 0) : next, 0, length);
        if (!text[next].isSpace())
            return start + next;
    }
}

std::pair<qsizetype, qsizetype> TextView::wordAround(qsizetype position) const
{
    const TextBuffer::Position at = m_buffer->lineColumn(position);
    const qsizetype start = m_buffer->lineStart(at.line);
    const QString text = m_buffer->lineText(at.line);
    // An empty line gives an empty range at the position.
    if (text.isEmpty())
        return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(int(at.column));
    // Right after a word, before white space or the line's end, the word is
    // the one before.
    const qsizetype column = at.column;
    // The second test indexes text[column] only after column == text.size() has been ruled out.
    const bool afterWord =
        column == text.size() || (column > 0 && text[column].isSpace() && !text[column - 1].isSpace());
    if (afterWord) {
        const qsizetype from = finder.toPreviousBoundary();
        // In "foo bar" at column 3 this gives 0 to 3.
        return {start + std::max<qsizetype>(0, from), start + column};
    }
    // Inside a word it runs from the boundary before to the boundary after: column 5 in "foo bar"
    // gives 4 to 7; a double-click among spaces selects the spaces.
    const qsizetype from = finder.isAtBoundary() ? column : std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(int(from));
    const qsizetype to = finder.toNextBoundary();
    return {start + from, start + (to < 0 ? text.size() : to)};
}

std::pair<qsizetype, qsizetype> TextView::lineAround(qsizetype position) const
{
    const qsizetype line = m_buffer->lineColumn(position).line;
    // The line's break is included, so a triple click selects the break too; the last line ends at
    // the buffer's end.
    const qsizetype end = line + 1 < m_buffer->lineCount() ? m_buffer->lineStart(line + 1) : m_buffer->size();
    return {m_buffer->lineStart(line), end};
}

qsizetype TextView::verticalNeighbour(qsizetype lines)
{
    const qsizetype line = m_buffer->lineColumn(m_position).line;
    const qsizetype target = std::clamp<qsizetype>(line + lines, 0, m_buffer->lineCount() - 1);
    // The x is measured once, in viewport coordinates, and kept through a run of vertical moves,
    // so passing a short line does not lose the column.
    if (m_desiredX < 0) {
        const LaidOutLine &here = laidOut(line);
        m_desiredX = lineX(here) + caretX(here, m_position - m_buffer->lineStart(line));
    }
    // At the first or last line the caret stays, but the x is still kept.
    if (target == line)
        return m_position;
    const LaidOutLine &there = laidOut(target);
    return m_buffer->lineStart(target) + there.xToCursor(m_desiredX - lineX(there));
}

qsizetype TextView::moved(Move move)
{
    // Works out where a move would go, without moving the caret.
    switch (move) {
    case Move::Left:
        return visualNeighbour(false, false).position;
    case Move::Right:
        return visualNeighbour(true, false).position;
    case Move::WordLeft:
        return wordNeighbour(false);
    case Move::WordRight:
        return wordNeighbour(true);
    case Move::LineStart:
        return m_buffer->lineStart(m_buffer->lineColumn(m_position).line);
    case Move::LineEnd: {
        const qsizetype line = m_buffer->lineColumn(m_position).line;
        return m_buffer->lineStart(line) + m_buffer->lineLength(line);
    }
    case Move::Up:
        return verticalNeighbour(-1);
    case Move::Down:
        return verticalNeighbour(1);
    case Move::PageUp:
    case Move::PageDown: {
        const int page = fullyVisibleLineCount();
        // Page moves take the caret and the view the same number of lines, so the caret keeps
        // roughly its row; setValue clamps at the ends.
        const qsizetype target = verticalNeighbour(move == Move::PageDown ? page : -page);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (move == Move::PageDown ? page : -page));
        return target;
    }
    case Move::Start:
        return 0;
    case Move::End:
        return m_buffer->size();
    }
    // A value outside the listed moves leaves the caret where it is.
    return m_position;
}

// ---- keys ------------------------------------------------------------------

namespace {

// Pairs a plain move key with the key that selects the same way.
struct MoveKey {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    // The Move, as an int.
    int what;
};

} // namespace

bool TextView::handleMoveKey(QKeyEvent *event)
{
    // Block starts and ends move like line starts and ends, as each line is one block here.
    static constexpr MoveKey keys[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, int(Move::Left)},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, int(Move::Right)},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, int(Move::WordLeft)},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, int(Move::WordRight)},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, int(Move::LineStart)},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, int(Move::LineStart)},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, int(Move::LineEnd)},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, int(Move::LineEnd)},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, int(Move::Up)},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, int(Move::Down)},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, int(Move::PageUp)},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, int(Move::PageDown)},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, int(Move::Start)},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, int(Move::End)},
    };
    for (const MoveKey &key : keys) {
        // moves is true for the plain key; otherwise only the selecting key matched.
        const bool moves = event->matches(key.move);
        if (!moves && !event->matches(key.select))
            continue;
        const Move move = Move(key.what);
        const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
        // Any other move forgets the kept x, so the next vertical move measures again.
        if (!vertical)
            m_desiredX = -1;
        // A plain arrow on a selection goes to its edge, as in Qt's editors.
        if (moves && hasSelection() && (move == Move::Left || move == Move::Right)) {
            // Which edge depends on the line's direction: Left in a left-to-right line goes to the
            // selection's start, in a right-to-left one to its end.
            const bool toStart = (move == Move::Left) != laidOut(m_buffer->lineColumn(m_position).line).rightToLeft;
            setCursorPosition(toStart ? selectionStart() : selectionEnd());
            return true;
        }
        if (move == Move::Left || move == Move::Right) {
            const VisualStep step = visualNeighbour(move == Move::Right, !moves);
            // A selection that this move starts is anchored on the passed character's far side.
            if (!moves && !hasSelection())
                m_anchor = step.passed;
            setCursorPosition(step.position, !moves);
            // Set after setCursorPosition, whose noteCaretMoved clears it; the caret is kept in
            // view again since its x changes with the flag.
            m_caretLeading = step.leading;
            ensureCursorVisible();
            // Selecting with the keys offers the selection for a middle-click paste.
            if (!moves)
                setSelectionClipboard();
            return true;
        }
        // The x kept from earlier vertical moves is put back after the move.
        const qreal desired = m_desiredX;
        setCursorPosition(moved(move), !moves);
        if (vertical)
            m_desiredX = desired >= 0 ? desired : m_desiredX;
        if (!moves)
            setSelectionClipboard();
        return true;
    }
    return false;
}

bool TextView::handleEditKey(QKeyEvent *event)
{
    // Copy and Select All work in a read-only view; every later key edits and is refused there.
    const QKeyCombination combination = event->keyCombination();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        setSelectionClipboard();
    } else if (m_readOnly) {
        return false;
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
               || combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)
               || event->matches(QKeySequence::InsertLineSeparator)) {
        insertLineBreak();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // The anchor goes to the word's start, making a selection that deletePrevious removes; an
        // existing selection is removed instead.
        if (!hasSelection())
            m_anchor = wordNeighbour(false);
        deletePrevious();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection())
            m_anchor = wordNeighbour(true);
        deleteNext();
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        deletePrevious();
    } else if (event->matches(QKeySequence::Delete)) {
        deleteNext();
    } else {
        // Not an edit key, so move keys and typing get their turn.
        return false;
    }
    return true;
}

// Keys the view takes before any shortcut of the window does (Del edits the
// text here, it does not remove the item).
bool TextView::isEditorKey(QKeyEvent *event)
{
    // Standard keys a window shortcut might also claim.
    static constexpr QKeySequence::StandardKey keys[] = {
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
        QKeySequence::Delete,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
    };
    for (QKeySequence::StandardKey key : keys)
        if (event->matches(key))
            return true;
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))
        return true;
    // Printable text without Ctrl, Alt or Meta is typing, so a one-letter shortcut never takes it.
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && isPrintable(event->text());
}

bool TextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing the
        // shortcut.
        if (isEditorKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    syncWithBuffer();
    // A key press ends any composition before it acts.
    if (!m_preedit.isEmpty())
        commitPreedit();
    if (handleEditKey(event) || handleMoveKey(event)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // With Ctrl or Alt held a key is not typed.
    if (!m_readOnly && isPrintable(typed) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(typed);
        event->accept();
        return;
    }
    // Everything else goes to QAbstractScrollArea.
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- edits -----------------------------------------------------------------

void TextView::edit(qsizetype from, qsizetype to, const QString &text)
{
    // Every edit of the view passes here, so a read-only view refuses them all in one place.
    if (m_readOnly)
        return;
    // The edit takes whole characters and whole breaks: its start moves
    // back and its end on out of a surrogate pair or a CR LF.
    from = m_buffer->snappedPosition(std::clamp<qsizetype>(from, 0, m_buffer->size()));
    to = std::clamp<qsizetype>(to, from, m_buffer->size());
    // Example: an end between CR and LF is not a snapped position, so it moves on past the LF.
    while (m_buffer->snappedPosition(to) != to)
        ++to;
    // Nothing removed and nothing added is no change.
    if (from == to && text.isEmpty())
        return;
    // The removed text is read before the change, and only when assistive tools are listening.
    const QString removed = QAccessible::isActive() && to > from ? this->text(from, to) : QString();
    // The offered selection still reads the old text and is settled before it changes.
    settleOfferedSelection();
    const TextChange change = m_buffer->replace(from, to - from, text);
    // The caret goes after the inserted text.
    applyChange(change, from + text.size());
    if (change.isValid())
        AccessibleTextView::notifyChange(this, change.position, removed, text);
}

void TextView::applyChange(const TextChange &change, qsizetype caret)
{
    // An invalid change leaves the view as it was.
    if (!change.isValid())
        return;
    // Lines below an edit that changed the number of lines moved: their
    // layouts go too; otherwise only the lines the edit touched.
    const qsizetype firstLine = m_buffer->lineColumn(change.position).line;
    // The last line is taken at the end of the added text, in the new text's positions.
    const qsizetype lastLine = m_buffer->lineColumn(change.position + change.added).line;
    // m_lineCount still holds the count from before the edit.
    const bool linesMoved = m_buffer->lineCount() != m_lineCount;
    m_lineCount = m_buffer->lineCount();
    m_revision = m_buffer->revision();
    // Only an edit within one line that kept the line count is patched in place; otherwise the
    // touched lines, or all from the first down, lose their layouts.
    if (linesMoved || firstLine != lastLine || !patchLayout(firstLine, change))
        forgetLayouts(firstLine, linesMoved ? std::numeric_limits<qsizetype>::max() : lastLine);
    shiftHighlights(change);
    updateScrollBars();
    Q_EMIT textChanged(change);
    m_desiredX = -1;
    const bool hadSelection = hasSelection();
    // The edit ends any selection; both ends go to the caret.
    m_anchor = m_position = m_buffer->snappedPosition(std::clamp<qsizetype>(caret, 0, m_buffer->size()));
    ensureCursorVisible();
    restartBlink();
    viewport()->update();
    // A selection change is announced only if one was there before.
    noteCaretMoved(hadSelection);
}

void TextView::replaceRange(qsizetype from, qsizetype to, const QString &text)
{
    // The buffer's typing is ended on both sides of the edit.
    m_buffer->endTyping();
    edit(from, to, text);
    m_buffer->endTyping();
}

void TextView::insertText(const QString &text)
{
    // Typing over a selection ends the buffer's typing first; plain typing does not.
    if (hasSelection())
        m_buffer->endTyping();
    edit(selectionStart(), selectionEnd(), text);
}

void TextView::insertLineBreak()
{
    if (m_readOnly)
        return;
    const qsizetype from = selectionStart();
    m_buffer->endTyping();
    // The buffer's own line break, so a text with CR LF breaks gets CR LF.
    edit(from, selectionEnd(), QString::fromLatin1(m_buffer->lineBreak()));
    m_buffer->endTyping();
}

// Backspace takes a whole surrogate pair or a whole CR LF.
void TextView::deletePrevious()
{
    m_buffer->endTyping();
    if (hasSelection())
        edit(selectionStart(), selectionEnd(), QString());
    else if (m_position > 0)
        edit(m_buffer->snappedPosition(m_position - 1), m_position, QString());
    m_buffer->endTyping();
}

void TextView::deleteNext()
{
    m_buffer->endTyping();
    if (hasSelection()) {
        edit(selectionStart(), selectionEnd(), QString());
    } else if (m_position < m_buffer->size()) {
        // Forward one unit, then on until a snapped position, so a surrogate pair or CR LF goes
        // whole.
        qsizetype next = m_position + 1;
        while (next < m_buffer->size() && m_buffer->snappedPosition(next) != next)
            ++next;
        edit(m_position, next, QString());
    }
    m_buffer->endTyping();
}

void TextView::undo()
{
    if (m_readOnly || !m_buffer->canUndo())
        return;
    // The bytes the undo removes are read before undoing, for assistive tools.
    const auto [fromByte, toByte] = m_buffer->bytesUndoRemoves();
    const QString removed = QAccessible::isActive() ? decoded(*m_buffer, fromByte, toByte) : QString();
    settleOfferedSelection();
    const TextChange change = m_buffer->undo();
    // The caret goes after the restored text.
    applyChange(change, change.position + change.added);
    AccessibleTextView::notifyChange(this, change.position, removed,
                                     text(change.position, change.position + change.added));
}

void TextView::redo()
{
    if (m_readOnly || !m_buffer->canRedo())
        return;
    // As for undo, the bytes the redo removes are read first.
    const auto [fromByte, toByte] = m_buffer->bytesRedoRemoves();
    const QString removed = QAccessible::isActive() ? decoded(*m_buffer, fromByte, toByte) : QString();
    settleOfferedSelection();
    const TextChange change = m_buffer->redo();
    applyChange(change, change.position + change.added);
    AccessibleTextView::notifyChange(this, change.position, removed,
                                     text(change.position, change.position + change.added));
}

void TextView::copy() const
{
    // Without a selection the clipboard is left as it is.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextView::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // Copied first, then removed as one edit.
    copy();
    m_buffer->endTyping();
    edit(selectionStart(), selectionEnd(), QString());
}

void TextView::paste()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    // Empty clipboard text does nothing; a read-only view is refused in edit.
    if (!pasted.isEmpty())
        replaceRange(selectionStart(), selectionEnd(), pasted);
}

// The selection offered for a middle-click paste, read from the view only
// when a program asks for it, so that selecting all of a huge text costs
// nothing until then. It answers only while the text is as it was; the view
// settles it before changing the text or the buffer.
class OfferedSelection final : public QMimeData
{
public:
    // Notes the view, the buffer's address and revision and the selection's bounds; the text
    // itself is read later.
    explicit OfferedSelection(TextView *view)
        : m_view(view)
        , m_buffer(view->buffer())
        , m_revision(view->buffer()->revision())
        , m_from(view->selectionStart())
        , m_to(view->selectionEnd())
    {
    }
    // In the same UTF-16 units as the view's positions.
    qsizetype length() const { return m_to - m_from; }
    // Keeps the text as it is now, for after the view changes it.
    void freeze()
    {
        // Copies the text into QMimeData's own storage; the frozen object then answers from that.
        setText(current());
        m_frozen = true;
    }

    QStringList formats() const override
    {
        // Unfrozen it offers only plain text.
        return m_frozen ? QMimeData::formats() : QStringList{QStringLiteral("text/plain")};
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (m_frozen)
            return QMimeData::retrieveData(mimeType, type);
        // Plain text is read from the view at the moment it is asked for.
        return mimeType == QLatin1String("text/plain") ? QVariant(current()) : QVariant();
    }

private:
    QString current() const
    {
        // Once the view is destroyed, shows another buffer or the text changed, the answer is an
        // empty string.
        if (!m_view || m_view->buffer() != m_buffer || m_buffer->revision() != m_revision)
            return {};
        return m_view->text(m_from, m_to);
    }

    // The QPointer becomes null once the view is destroyed.
    QPointer<TextView> m_view;
    const TextBuffer *m_buffer; // compared, and read only while the view shows it
    // The buffer's revision at the selection.
    quint64 m_revision;
    qsizetype m_from;
    qsizetype m_to;
    bool m_frozen = false;
};

void TextView::setSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only platforms with a selection clipboard get one, and only while something is selected.
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    // The clipboard takes the object; m_offered only watches it and becomes null once the
    // clipboard deletes it.
    auto *offered = new OfferedSelection(this);
    m_offered = offered;
    clipboard->setMimeData(offered, QClipboard::Selection);
}

void TextView::settleOfferedSelection()
{
    // Up to this many characters are kept as text when the text changes.
    static constexpr qsizetype KeptOfferLength = 1024 * 1024;
    // Settled before every change of the text and every buffer switch.
    if (!m_offered)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Nothing to do when another selection has since replaced this one.
    if (clipboard->mimeData(QClipboard::Selection) == m_offered.data()) {
        // Up to a million units are copied to stay readable; a larger selection is withdrawn from
        // the clipboard.
        if (m_offered->length() <= KeptOfferLength)
            m_offered->freeze();
        else
            clipboard->clear(QClipboard::Selection);
    }
    m_offered.clear();
}

// ---- highlights ------------------------------------------------------------

void TextView::setHighlights(std::vector<ByteRun> runs)
{
    // lineFormats and shiftHighlights search the runs with lower_bound, so they must come in order
    // of their bytes and not overlap.
    m_highlights = std::move(runs);
    viewport()->update();
}

void TextView::setHighlightColor(const QColor &color)
{
    m_highlightColor = color;
    viewport()->update();
}

// Marks behind an edit move with the text; those it touched go.
void TextView::shiftHighlights(const TextChange &change)
{
    if (m_highlights.empty())
        return;
    // The edit's byte range and how far the bytes after it move.
    const qsizetype from = change.bytePosition;
    const qsizetype to = from + change.bytesRemoved;
    const qsizetype delta = change.bytesAdded - change.bytesRemoved;
    // A run reaching the edit's start, even one ending right there, counts as touched.
    auto first = std::lower_bound(m_highlights.begin(), m_highlights.end(), from,
                                  [](const ByteRun &r, qsizetype byte) { return r.start + r.length < byte; });
    auto last = first;
    // Runs starting at or before the edit's end are touched too.
    while (last != m_highlights.end() && last->start <= to)
        ++last;
    // Example: runs at bytes 10 to 15 and 40 to 45, and bytes 20 to 22 replaced by 5: delta is 3,
    // neither run is touched, and the second becomes 43 to 48.
    for (auto it = last; it != m_highlights.end(); ++it)
        it->start += delta;
    // Touched runs go, since their text has changed.
    m_highlights.erase(first, last);
}

// ---- mouse -----------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent *event)
{
    syncWithBuffer();
    // A click ends any composition before placing the caret.
    commitPreedit();
    const qsizetype at = positionAt(event->position().toPoint());
    // Middle-click pastes the selection clipboard at the click, only in an editable view on a
    // platform that has one.
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!m_readOnly && clipboard->supportsSelection()) {
            setCursorPosition(at);
            const QString pasted = clipboard->text(QClipboard::Selection);
            if (!pasted.isEmpty())
                replaceRange(at, at, pasted);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A triple click is a press soon after a double click and near where it was.
    const bool tripleClick = m_sinceDoubleClick.isValid()
        && !m_sinceDoubleClick.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval())
        && (event->position().toPoint() - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // Cleared on each press, so a fourth click does not select the line again.
    m_sinceDoubleClick.invalidate();
    m_desiredX = -1;
    // A plain press inside the selection keeps it, for a drag; with Shift it extends the
    // selection.
    const bool onSelection =
        hasSelection() && at >= selectionStart() && at < selectionEnd() && !(event->modifiers() & Qt::ShiftModifier);
    if (tripleClick) {
        const auto [from, to] = lineAround(at);
        select(from, to);
    } else if (onSelection) {
        m_dragStart = event->position().toPoint(); // a drag, or a click that places the caret on release
    } else {
        // Shift extends the selection from its anchor; otherwise it starts anew, and mouse moves
        // then extend it.
        setCursorPosition(at, event->modifiers() & Qt::ShiftModifier);
        m_selectingWithMouse = true;
    }
    event->accept();
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    // A non-negative drag start is a press inside the selection that has not yet moved the drag
    // distance.
    if (m_dragStart.x() >= 0 && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragStart = {-1, -1};
            // The drag starts once only; the drag start is cleared before it.
            startDrag();
        }
        event->accept();
        return;
    }
    if (m_selectingWithMouse && (event->buttons() & Qt::LeftButton))
        extendMouseSelection(event->position().toPoint());
    event->accept();
}

// Past an edge of the viewport the selection goes on growing, scrolling the
// text, while the mouse stays there: the further out, the faster.
void TextView::extendMouseSelection(const QPoint &point)
{
    // The point is kept for the auto-scroll timer, which calls again with it while the mouse stays
    // outside.
    m_selectingPoint = point;
    setCursorPosition(positionAt(point), true);
    // Each call moves the caret to the place under the point; ensureCursorVisible scrolls to it,
    // so a point outside keeps scrolling.
    if (viewport()->rect().contains(point))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(AutoScrollInterval, this);
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press inside the selection that never became a drag was a click: the caret goes where
        // it was pressed.
        if (m_dragStart.x() >= 0)
            setCursorPosition(positionAt(m_dragStart));
        m_dragStart = {-1, -1};
        m_selectingWithMouse = false;
        m_autoScroll.stop();
        // Whatever the mouse selected is offered for a middle-click paste.
        setSelectionClipboard();
    }
    event->accept();
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only the left button selects a word.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const auto [from, to] = wordAround(positionAt(event->position().toPoint()));
    select(from, to);
    setSelectionClipboard();
    // Starts the window in which a press counts as a triple click.
    m_sinceDoubleClick.start();
    m_doubleClickPoint = event->position().toPoint();
    event->accept();
}

// ---- context menu ----------------------------------------------------------

namespace {

// "\tCtrl+C" after an action's name, where the platform shows shortcuts in
// context menus.
QString shortcutSuffix(QKeySequence::StandardKey key)
{
    // Empty for an action without a key, or where the application or style hides shortcuts in
    // context menus.
    if (key == QKeySequence::UnknownKey || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    syncWithBuffer();
    commitPreedit();
    QMenu *menu = createContextMenu();
    // popup does not block; the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// The edits Qt's own text editors offer on a right click, named in Qt's
// words so that the translation the application loads shows them as the
// item editor did; each is enabled only where it can act.
QMenu *TextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    // Each action gets translated words, an object name and whether it is enabled, and is
    // connected to a TextView member.
    const auto add = [this, menu](const char *name, const char *words, QKeySequence::StandardKey key, bool enabled,
                                  void (TextView::*edit)()) {
        QAction *action =
            menu->addAction(QCoreApplication::translate("QWidgetTextControl", words) + shortcutSuffix(key));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, edit);
    };
    const bool selected = hasSelection();
    if (!m_readOnly) {
        // Undo, Redo and Cut are offered only in an editable view.
        add("edit-undo", "&Undo", QKeySequence::Undo, m_buffer->canUndo(), &TextView::undo);
        add("edit-redo", "&Redo", QKeySequence::Redo, m_buffer->canRedo(), &TextView::redo);
        menu->addSeparator();
        add("edit-cut", "Cu&t", QKeySequence::Cut, selected, &TextView::cut);
    }
    // Copy is added apart and connected through a lambda, because copy() is const and a pointer to
    // a non-const member cannot hold it.
    QAction *copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy")
                                    + shortcutSuffix(QKeySequence::Copy));
    copy->setObjectName(QStringLiteral("edit-copy"));
    copy->setEnabled(selected);
    connect(copy, &QAction::triggered, this, [this] { this->copy(); });
    if (!m_readOnly) {
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        // Paste is enabled only while the clipboard holds text.
        const bool canPaste = clipboard && clipboard->hasText();
        add("edit-paste", "&Paste", QKeySequence::Paste, canPaste, &TextView::paste);
        // Delete acts through deleteNext, which removes the selection, and is enabled only with
        // one.
        add("edit-delete", "Delete", QKeySequence::UnknownKey, selected, &TextView::deleteNext);
    }
    menu->addSeparator();
    // Select All needs a non-empty text.
    add("select-all", "Select All", QKeySequence::SelectAll, m_buffer->size() > 0, &TextView::selectAll);
    return menu;
}

// ---- drag and drop ---------------------------------------------------------

// Text, but not local files: those open as documents (the window's file
// drop filter takes them), never typed as their URLs.
bool TextView::carriesText(const QMimeData *data)
{
    if (!data || !data->hasText())
        return false;
    // One local file among the URLs is enough to refuse the whole drop.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return false;
    return true;
}

void TextView::startDrag()
{
    // The QDrag takes the mime data; the drag carries the selected text.
    auto *data = new QMimeData;
    data->setText(selectedText());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The bounds are kept before exec, which runs its own event loop, so that a drop into this
    // view may change the selection meanwhile.
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    // A read-only view offers only a copy; a move is the default.
    const Qt::DropAction done =
        drag->exec(m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved into another widget: the text leaves this one. A move inside
    // this view was made by its own drop.
    if (done == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
        replaceRange(from, to, QString());
}

void TextView::moveSelectionTo(qsizetype position)
{
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    // Nothing moves in a read-only view, without a selection, or onto the selection or its edges.
    if (m_readOnly || from == to || (position >= from && position <= to))
        return;
    // One replacement over the selection and the stretch it crosses: one
    // undo step, and every other byte stays where it was.
    const QString moved = selectedText();
    // Example: "abc" selected at 2 to 5 and dropped at 9: the four units between, 5 to 9, come
    // first, 2 to 9 is replaced, and the selection becomes 6 to 9.
    if (position > to) {
        const QString between = text(to, position);
        replaceRange(from, position, between + moved);
        select(from + between.size(), from + between.size() + moved.size());
    } else {
        const QString between = text(position, from);
        replaceRange(position, to, moved + between);
        // Dropped before the selection, the moved text leads and is selected at its new place.
        select(position, position + moved.size());
    }
}

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    // Read-only views and drops without usable text are refused.
    if (m_readOnly || !carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_readOnly || !carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    // The drop marker follows the mouse; paintLine draws it.
    m_dropPosition = positionAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // The marker goes once the drag leaves.
    m_dropPosition = -1;
    viewport()->update();
    event->accept();
}

void TextView::dropEvent(QDropEvent *event)
{
    // The marker goes whether or not the drop is taken.
    m_dropPosition = -1;
    if (m_readOnly || !carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype at = positionAt(event->position().toPoint());
    // A drag started here comes from the view or its viewport.
    const bool fromHere = event->source() == this || event->source() == viewport();
    // A move within this view rearranges the text in one edit; a copy within it, or text from
    // elsewhere, is inserted and selected.
    if (fromHere && event->dropAction() == Qt::MoveAction) {
        moveSelectionTo(at);
    } else {
        const QString dropped = event->mimeData()->text();
        replaceRange(at, at, dropped);
        select(at, at + dropped.size());
    }
    event->acceptProposedAction();
    // The view takes the focus after a drop.
    setFocus(Qt::MouseFocusReason);
}

// ---- input methods ---------------------------------------------------------

void TextView::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // Asks the input method to reset its composition; the view drops its own copy of the preedit.
    QGuiApplication::inputMethod()->reset();
    m_preedit.clear();
    m_preeditFormats.clear();
    // The caret's line was laid out with the preedit in it.
    forgetLayouts(m_buffer->lineColumn(m_position).line, m_buffer->lineColumn(m_position).line);
    viewport()->update();
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    // A read-only view takes no input method text.
    if (m_readOnly) {
        event->ignore();
        return;
    }
    syncWithBuffer();
    const qsizetype caretLine = m_buffer->lineColumn(m_position).line;
    // The old preedit leaves the line's layout in any case.
    forgetLayouts(caretLine, caretLine);
    m_preedit.clear();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        qsizetype from = selectionStart();
        qsizetype to = selectionEnd();
        // With replacement data the range counts from the caret; otherwise the commit string
        // replaces the selection.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = m_position + event->replacementStart();
            to = from + event->replacementLength();
        }
        edit(from, to, event->commitString());
    } else if (!event->preeditString().isEmpty() && hasSelection()) {
        edit(selectionStart(), selectionEnd(), QString());
    }
    // The line start after any commit, for Selection attributes, which count from it.
    const qsizetype lineStart = m_buffer->lineStart(m_buffer->lineColumn(m_position).line);
    m_preeditFormats.clear();
    // The preedit's caret defaults to its end.
    m_preeditCursor = int(event->preeditString().size());
    bool formatted = false;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            // A Cursor attribute of length zero hides the caret.
            m_caretShown = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid()) {
                m_preeditFormats.append({attribute.start, attribute.length, format});
                formatted = true;
            }
        } else if (attribute.type == QInputMethodEvent::Selection && event->preeditString().isEmpty()) {
            select(lineStart + attribute.start, lineStart + attribute.start + attribute.length);
        }
    }
    m_preedit = event->preeditString();
    // Without any format from the input method the preedit is underlined.
    if (!m_preedit.isEmpty() && !formatted) {
        QTextCharFormat underlined;
        underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        m_preeditFormats.append({0, int(m_preedit.size()), underlined});
    }
    // The caret's line may have changed with the commit, so its layout goes too and is made with
    // the new preedit.
    forgetLayouts(m_buffer->lineColumn(m_position).line, m_buffer->lineColumn(m_position).line);
    ensureCursorVisible();
    viewport()->update();
    event->accept();
}

// Every answer counts UTF-16 units from the start of the caret's line, the
// surrounding text: never the whole text.
QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const qsizetype line = m_buffer->lineColumn(m_position).line;
    const qsizetype start = m_buffer->lineStart(line);
    const qsizetype length = m_buffer->lineLength(line);
    const qsizetype column = m_position - start;
    // The anchor may lie on another line, so it is clamped into this one.
    const qsizetype anchorColumn = std::clamp<qsizetype>(m_anchor - start, 0, length);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        // Viewport coordinates become the widget's own by the viewport's offset inside the view.
        return QRectF(cursorRect().translated(viewport()->pos()));
    case Qt::ImAnchorRectangle:
        // The anchor's rectangle is the caret's own.
        return QRectF(cursorRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(column);
    case Qt::ImAnchorPosition:
        return int(anchorColumn);
    case Qt::ImSurroundingText:
        return m_buffer->lineText(line);
    case Qt::ImCurrentSelection: {
        const qsizetype from = std::min(column, anchorColumn);
        return m_buffer->lineText(line).mid(from, std::max(column, anchorColumn) - from);
    }
    case Qt::ImTextBeforeCursor:
        return m_buffer->lineText(line).left(column);
    case Qt::ImTextAfterCursor:
        return m_buffer->lineText(line).mid(column);
    case Qt::ImAbsolutePosition:
        // The absolute position is the one answer in buffer offsets.
        return qlonglong(m_position);
    case Qt::ImMaximumTextLength:
        // A null value sets no length limit.
        return QVariant();
    case Qt::ImHints:
        // The text holds several lines.
        return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly:
        return m_readOnly;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- focus and caret blink -------------------------------------------------

void TextView::restartBlink()
{
    // The caret shows at once; with the focus it toggles every half flash time, and without the
    // focus, or with a flash time of zero, it stays shown and does not blink.
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        // Only the caret's strip, two pixels wider on each side, is repainted on each blink.
        const QRect caret = cursorRect().adjusted(-2, 0, 2, 0);
        viewport()->update(caret);
        return;
    }
    if (event->timerId() == m_autoScroll.timerId()) {
        // Auto-scroll goes on only while mouse selecting and while the left button is still held
        // anywhere on screen.
        if (m_selectingWithMouse && (QGuiApplication::mouseButtons() & Qt::LeftButton))
            extendMouseSelection(m_selectingPoint);
        else
            m_autoScroll.stop();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void TextView::focusInEvent(QFocusEvent *event)
{
    // Gaining the focus shows the caret and restarts its blink.
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    // Without the focus the caret stops blinking and paintLine no longer draws it.
    m_blink.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}
