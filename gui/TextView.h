// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/TextBuffer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTextLayout>

class QMenu;
class OfferedSelection;

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A text editor over a TextBuffer that lays out only what it shows.
//
// Each visible line gets one QTextLayout, made from the buffer's decoded
// line when it first comes on screen and dropped once it leaves it; nothing
// is kept for the other lines, so a text of any length costs the buffer and
// a screenful of layouts (and the screens of a few buffers shown before, so
// switching back to one paints without laying it out again). Lines never wrap and all have the font's height,
// so the vertical scroll bar counts lines and a line's place on screen is a
// multiplication. The horizontal range is the widest line laid out so far.
//
// Positions are the buffer's UTF-16 offsets. Right-to-left and mixed lines
// are drawn by QTextLayout and walked visually, one character on screen per
// arrow, by the characters' edges where directions meet; words
// are QTextBoundaryFinder's. Edits go to the buffer, whose undo history is the
// view's: a buffer shown again keeps it. The view does not own its buffer.
class TextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Where the caret, the selection and the scroll bars stood in a text.
    struct ViewState {
        qsizetype anchor = 0;
        qsizetype position = 0;
        int horizontalScroll = 0;
        int verticalScroll = 0;
        bool operator==(const ViewState &) const = default;
    };
    // A stretch of the text to mark, in the buffer's bytes (a search's
    // terms); a list of them is kept sorted by start and not overlapping.
    struct ByteRun {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // Shows `buffer` (or nothing) with the caret at its start.
    void setBuffer(TextBuffer *buffer);
    TextBuffer *buffer() const { return m_buffer; }

    ViewState viewState() const;
    // Keeps the caret inside the text and on a character's edge.
    void applyViewState(const ViewState &state);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    qreal tabStopDistance() const { return m_tabStop; }
    void setTabStopDistance(qreal distance);

    qsizetype cursorPosition() const { return m_position; }
    qsizetype anchorPosition() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_position; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_position); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_position); }
    QString selectedText() const;
    // Moves the caret to `position`, keeping the anchor where it is when
    // `keepAnchor`, and scrolls it into view.
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    void select(qsizetype anchor, qsizetype position);
    void selectAll();
    // The text [from, to), snapped to whole characters.
    QString text(qsizetype from, qsizetype to) const;

    // Edits as the keys make them: each replaces the selection.
    void insertText(const QString &text);
    void insertLineBreak();
    void deletePrevious();
    void deleteNext();
    // [from, to) gives way to `text` as one undo step, the caret after it.
    void replaceRange(qsizetype from, qsizetype to, const QString &text);
    // Moves the selected text to `position` as one undo step (a drag inside
    // the view); nothing when `position` lies inside the selection.
    void moveSelectionTo(qsizetype position);
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();

    // Marks for the find bar's matches; painted where visible only.
    void setHighlights(std::vector<ByteRun> runs);
    const std::vector<ByteRun> &highlights() const { return m_highlights; }
    void setHighlightColor(const QColor &color);

    // The first and the last line on screen.
    std::pair<qsizetype, qsizetype> visibleLines() const;
    int lineHeight() const { return m_lineHeight; }
    // The caret's rectangle in the viewport's coordinates.
    QRect cursorRect() const;
    // The rectangle of the character at `position`, in the viewport's
    // coordinates (empty when its line is not on screen).
    QRect characterRect(qsizetype position) const;
    // The offset nearest a point of the viewport.
    qsizetype positionAt(const QPoint &point) const;
    // Lines laid out and kept now (the visible ones after a paint).
    std::size_t cachedLayoutCount() const { return m_layouts.size(); }
    // Segments laid out since the view was made: a line longer than the
    // threshold is laid out in segments of about a quarter of it.
    std::size_t segmentLayoutCount() const { return m_segmentLayouts; }
    qsizetype longLineThreshold() const { return m_longLineThreshold; }
    void setLongLineThreshold(qsizetype units);
    // Lines laid out and kept for buffers shown before.
    std::size_t keptLayoutCount() const;
    // The input method's text being composed at the caret.
    QString preeditText() const { return m_preedit; }

    // The word (QTextBoundaryFinder's) and the line with its break that
    // hold `position`, as [first, second).
    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const;
    std::pair<qsizetype, qsizetype> lineAround(qsizetype position) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // The buffer changed: an edit, an undo or a redo.
    void textChanged(const TextChange &change);
    void cursorPositionChanged();
    void selectionChanged();
    // Other lines came on screen: a scroll or a resize.
    void visibleLinesChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // One character (a grapheme) of a line as drawn: its offsets in the
    // line, its edges and its direction.
    struct DrawnCharacter {
        int from = 0;
        int to = 0;
        qreal left = 0;
        qreal right = 0;
        bool rightToLeft = false;
    };
    // One stretch of a line with its own QTextLayout. A short line is one
    // segment; a long one is cut into several, placed side by side, so that
    // an edit lays out again only the segments it touched.
    struct Segment {
        qsizetype start = 0; // in the layout's columns (those of the text being composed included)
        qsizetype length = 0;
        qreal x = 0; // from the line's left edge
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    struct LaidOutLine {
        std::vector<Segment> segments;
        bool rightToLeft = false;
        qreal width = 0;
        qsizetype length = 0; // in the layout's columns

        // The segment holding `column`: the one it starts, at an edge.
        std::size_t segmentAt(qsizetype column) const;
        qreal cursorToX(qsizetype column) const;
        qsizetype xToCursor(qreal x) const;
        qsizetype nextCursorPosition(qsizetype column) const;
        qsizetype visualNeighbour(qsizetype column, bool toRight) const;
        // Places the segments side by side: right to left in such a line.
        void placeSegments();

        // Left to right, made on demand for a line that holds right-to-left
        // text (empty for the others and for long lines).
        mutable std::optional<std::vector<DrawnCharacter>> drawn;
    };
    // A caret move by one character on screen: the caret's new offset, the
    // offset on the other side of the character passed over (the anchor of
    // a selection this move starts), and whether the caret stands at the
    // leading edge of the character after it rather than at the trailing
    // edge of the one before it (the two differ where directions meet).
    struct VisualStep {
        qsizetype position = 0;
        qsizetype passed = 0;
        bool leading = false;
    };
    // The laid-out lines of a buffer shown before, kept so that switching
    // back to it paints without laying its screen out again.
    struct RecentScreen {
        const TextBuffer *buffer = nullptr; // compared only, never read
        quint64 revision = 0;
        qreal widest = 0;
        std::unordered_map<qsizetype, LaidOutLine> layouts;
    };
    // A few recently shown buffers, each with at most a screenful of short
    // lines: bounded memory however many items are shown.
    static constexpr std::size_t RecentScreenCount = 8;
    static constexpr qsizetype RecentScreenUnits = 32 * 1024; // of line text

    static constexpr int AutoScrollInterval = 50; // ms

    enum class Move { Left, Right, WordLeft, WordRight, LineStart, LineEnd, Up, Down, PageUp, PageDown, Start, End };

    bool handleEditKey(QKeyEvent *event);
    bool handleMoveKey(QKeyEvent *event);
    static bool isEditorKey(QKeyEvent *event);
    qsizetype moved(Move move);
    VisualStep visualNeighbour(bool toRight, bool selecting) const;
    const std::vector<DrawnCharacter> &drawnCharacters(const LaidOutLine &line) const;
    qreal caretX(const LaidOutLine &line, qsizetype column) const;
    qsizetype wordNeighbour(bool forward) const;
    qsizetype verticalNeighbour(qsizetype lines);

    void applyChange(const TextChange &change, qsizetype caret);
    void edit(qsizetype from, qsizetype to, const QString &text);
    void commitPreedit();
    // Reads the buffer again when someone else changed it.
    void syncWithBuffer();
    void updateFont();
    void updateScrollBars();
    void ensureCursorVisible();
    void noteCaretMoved(bool selectionMoved);
    void restartBlink();

    int fullyVisibleLineCount() const;
    qsizetype firstVisibleLine() const;
    qreal lineX(const LaidOutLine &line) const;
    int lineY(qsizetype line) const;
    // The cached layout of a line, made when missing.
    const LaidOutLine &laidOut(qsizetype line) const;
    LaidOutLine makeLayout(qsizetype line) const;
    // Cuts `text` (the line's columns from `offset`) into segments.
    std::vector<Segment> cutIntoSegments(const QString &text, qsizetype offset, bool rightToLeft) const;
    std::unique_ptr<QTextLayout> layoutSegment(const QString &text, bool rightToLeft) const;
    // Lays out again only the segments a change inside one line touched.
    bool patchLayout(qsizetype line, const TextChange &change);
    void drawLine(QPainter &painter, const LaidOutLine &shown, QPointF origin,
                  const QList<QTextLayout::FormatRange> &formats) const;
    void drawCaret(QPainter &painter, const LaidOutLine &shown, QPointF origin, qsizetype column, int width) const;
    void forgetLayouts(qsizetype fromLine, qsizetype toLine);
    void pruneLayouts();
    void keepShownScreen();
    void takeBackScreen();
    void forgetAllLayouts();
    qsizetype caretColumnInLayout(qsizetype line) const;
    QList<QTextLayout::FormatRange> lineFormats(qsizetype line, qsizetype lineLength) const;
    void paintLine(QPainter &painter, qsizetype line, int y);
    void shiftHighlights(const TextChange &change);
    void setSelectionClipboard();
    // Before the text or the buffer changes: a small offered selection keeps
    // its text, a large one is withdrawn.
    void settleOfferedSelection();
    void extendMouseSelection(const QPoint &point);
    QMenu *createContextMenu();
    void startDrag();
    static bool carriesText(const QMimeData *data);

    TextBuffer m_empty; // shown when no buffer is given
    TextBuffer *m_buffer = &m_empty;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
    qreal m_desiredX = -1;       // kept by Up/Down/PageUp/PageDown
    bool m_caretLeading = false; // see VisualStep::leading
    bool m_readOnly = false;
    qreal m_tabStop = 80;
    int m_lineHeight = 1;
    int m_ascent = 0;
    int m_margin = 4;
    mutable std::unordered_map<qsizetype, LaidOutLine> m_layouts;
    mutable qreal m_widest = 0;
    qsizetype m_longLineThreshold = 16 * 1024; // UTF-16 units
    mutable std::size_t m_segmentLayouts = 0;
    std::vector<RecentScreen> m_recentScreens; // the most recent last
    qsizetype m_lineCount = 1;                 // before the last edit
    quint64 m_revision = 0;                    // of the buffer as this view last saw it
    QString m_preedit;
    int m_preeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    std::vector<ByteRun> m_highlights;
    QColor m_highlightColor{255, 230, 120};
    QBasicTimer m_blink;
    bool m_caretShown = true;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
    bool m_selectingWithMouse = false;
    QPointer<OfferedSelection> m_offered; // the X selection, while this view's
    QBasicTimer m_autoScroll;             // runs while a mouse selection is held past an edge
    QPoint m_selectingPoint;              // where that mouse stands, in the viewport
    QPoint m_dragStart{-1, -1};           // a press inside the selection may start a drag
    qsizetype m_dropPosition = -1;        // where a drag over the view would drop
};
