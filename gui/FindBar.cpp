// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FindBar.h"

#include "core/Prompts.h"
#include "core/TextFileCodec.h"
#include "core/TextSearch.h"
#include "gui/ItemEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor MatchBackground(255, 226, 110);
const QColor ErrorText(200, 0, 0);

QPushButton *makeButton(const QString &text, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAccessibleName(accessibleName);
    button->setAutoDefault(false);
    return button;
}

QCheckBox *makeOption(const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

} // namespace

FindBar::FindBar(ItemEditor *editor, Beeper &beeper, MessagePrompt &messages, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_editorWidget(editor)
    , m_beeper(beeper)
    , m_messages(messages)
{
    setAccessibleName(QStringLiteral("查找栏"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    createControls();
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &FindBar::showCount);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &FindBar::showCount);
    connect(m_editor, &ItemEditor::visibleLinesChanged, this, &FindBar::highlightMatches);
    connect(&m_found, &DocumentMatches::firstFound, this, [this](const TextSearch::Found &found) {
        select(found.match);
    });
    connect(&m_found, &DocumentMatches::countChanged, this, &FindBar::showCount);
    connect(m_editor, &ItemEditor::fillFinished, this, &FindBar::showCount);
    hide();
}

void FindBar::createControls()
{
    m_findField = new QLineEdit(this);
    m_findField->setAccessibleName(QStringLiteral("查找内容"));
    m_findField->setPlaceholderText(QStringLiteral("查找"));
    m_findField->setMinimumWidth(m_findField->fontMetrics().horizontalAdvance(u'M') * 12);
    m_previousButton = makeButton(QStringLiteral("上一个"), QStringLiteral("查找上一个"), this);
    m_nextButton = makeButton(QStringLiteral("下一个"), QStringLiteral("查找下一个"), this);
    m_caseBox = makeOption(QStringLiteral("区分大小写"), this);
    m_wholeWordBox = makeOption(QStringLiteral("全字匹配"), this);
    m_regexBox = makeOption(QStringLiteral("正则表达式"), this);
    m_countLabel = new QLabel(this);
    // Named by the count itself: a label with a fixed name hides its text
    // from a screen reader, and Qt announces only changes of its name.
    m_countLabel->setAccessibleDescription(QStringLiteral("查找结果计数"));
    m_countLabel->setMinimumWidth(m_countLabel->fontMetrics().horizontalAdvance(QStringLiteral("第 999 处，共 999 处")));
    m_closeButton = new QToolButton(this);
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setAccessibleName(QStringLiteral("关闭查找栏"));
    m_closeButton->setToolTip(QStringLiteral("关闭查找栏 (Esc)"));

    // The options get a row of their own: the bar is as narrow as the editor.
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(m_findField, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{m_previousButton, m_nextButton, m_countLabel, m_closeButton})
        findRow->addWidget(w);
    auto *optionRow = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_caseBox, m_wholeWordBox, m_regexBox})
        optionRow->addWidget(w);
    optionRow->addStretch(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 3, 4, 3);
    column->setSpacing(3);
    column->addLayout(findRow);
    column->addLayout(optionRow);
    column->addWidget(createReplaceRow());

    connect(m_findField, &QLineEdit::textChanged, this, &FindBar::searchAnew);
    for (QCheckBox *box : {m_caseBox, m_wholeWordBox, m_regexBox})
        connect(box, &QCheckBox::toggled, this, &FindBar::searchAnew);
    connect(m_previousButton, &QPushButton::clicked, this, &FindBar::findPrevious);
    connect(m_nextButton, &QPushButton::clicked, this, &FindBar::findNext);
    connect(m_closeButton, &QToolButton::clicked, this, &FindBar::dismiss);
}

QWidget *FindBar::createReplaceRow()
{
    m_replaceRow = new QWidget(this);
    m_replaceField = new QLineEdit(m_replaceRow);
    m_replaceField->setAccessibleName(QStringLiteral("替换为"));
    m_replaceField->setPlaceholderText(QStringLiteral("替换为"));
    m_replaceButton = makeButton(QStringLiteral("替换"), QStringLiteral("替换"), m_replaceRow);
    m_replaceAllButton = makeButton(QStringLiteral("全部替换"), QStringLiteral("全部替换"), m_replaceRow);
    auto *row = new QHBoxLayout(m_replaceRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_replaceField, 1);
    row->addWidget(m_replaceButton);
    row->addWidget(m_replaceAllButton);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replaceOne);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    m_replaceRow->hide();
    return m_replaceRow;
}

bool FindBar::isReplaceShown() const
{
    return m_replaceRow->isVisibleTo(this);
}

FindOptions FindBar::options() const
{
    return {m_findField->text(), m_caseBox->isChecked(), m_wholeWordBox->isChecked(), m_regexBox->isChecked()};
}

void FindBar::openFind()
{
    open(false);
}

void FindBar::openReplace()
{
    open(true);
}

void FindBar::open(bool withReplace)
{
    const bool rowChanges = isReplaceShown() != withReplace;
    m_replaceRow->setVisible(withReplace);
    const bool wasHidden = isHidden();
    takeSelectionAsText();
    show();
    if (wasHidden)
        editorDocumentChanged();
    if (wasHidden || rowChanges)
        Q_EMIT shownChanged(); // the window gives the bar its new height
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
}

// A word selected in the editor is what the user wants to find; a selection
// over several lines is not.
void FindBar::takeSelectionAsText()
{
    const QString selected = m_editor->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_findField->setText(selected);
}

void FindBar::dismiss()
{
    if (isHidden())
        return;
    hide();
    m_found.stop();
    m_editor->setExtraSelections({});
    m_editorWidget->setFocus(Qt::OtherFocusReason);
    Q_EMIT shownChanged();
}

void FindBar::editorDocumentChanged()
{
    disconnect(m_documentWatch);
    m_editor->setExtraSelections({});
    m_found.stop();
    if (isHidden())
        return;
    // A change of the text (typing, undo, a replace) moves the matches: the
    // search counts the changed lines again itself; the marks follow here.
    // The selection stays where the user left it.
    if (m_editor->shownItem()) {
        m_documentWatch = connect(m_editor->document(), &QTextDocument::contentsChanged, this,
                                  &FindBar::highlightMatches);
        ItemText *item = m_editor->shownItem();
        m_found.start(m_editor->document(), m_matcher, -1, item->isFilling() ? nullptr : item->storedSlice());
    }
    highlightMatches();
    showCount();
}

// The text or an option changed: find again and select the first match at
// or after the selection's start, so a match grows as the user types.
void FindBar::searchAnew()
{
    m_matcher = TextMatcher(options());
    const int from = m_editor->textCursor().selectionStart();
    // The old match goes until a new one is found: kept while nothing
    // matches, it would be replaced, or taken by Ctrl+H as the text to find.
    if (!options().text.isEmpty())
        dropSelection();
    if (ItemText *item = m_editor->shownItem()) {
        // An unedited, loaded text is searched in its stored bytes.
        const Utf8Slice *stored = item->isFilling() ? nullptr : item->storedSlice();
        m_found.start(m_editor->document(), m_matcher, from, stored);
    } else
        m_found.stop();
    highlightMatches();
    showCount();
    Q_EMIT optionsChanged(options());
}

// The matches between from and to, at most `most`: those on screen
// (firstSeen to lastSeen) first, so that lines full of matches just above
// it never take every mark; the margins get what is left.
QList<TextMatch> FindBar::marksFirstOnScreen(int from, int to, int firstSeen, int lastSeen, int most) const
{
    QList<TextMatch> marks = m_found.matchesBetween(firstSeen, lastSeen, most);
    for (const TextMatch &match : m_found.matchesBetween(from, firstSeen, int(most - marks.size())))
        if (match.end() <= firstSeen)
            marks.append(match);
    for (const TextMatch &match : m_found.matchesBetween(lastSeen + 1, to, int(most - marks.size())))
        if (match.start > lastSeen)
            marks.append(match);
    return marks;
}

// Only the lines on screen and a few around them are marked: a mark is a
// text cursor each, and a text may hold millions of matches.
void FindBar::highlightMatches()
{
    // The editor swaps in another document before the bar hears of it.
    if (isHidden() || m_found.document() != m_editor->document()) {
        m_editor->setExtraSelections({});
        return;
    }
    constexpr int MarginLines = 20;
    constexpr int MarginCharacters = 4096; // in a line longer than the screen
    constexpr int MostMarks = 4000; // a screen of lines full of one-letter matches
    const auto [first, last] = m_editor->visibleLines();
    const auto [firstSeen, lastSeen] = m_editor->visiblePositions();
    QTextDocument *document = m_editor->document();
    const QTextBlock before = document->findBlockByNumber(std::max(0, first - MarginLines));
    QTextBlock after = document->findBlockByNumber(last + MarginLines);
    if (!after.isValid())
        after = document->lastBlock();
    const int from = std::max(before.position(), firstSeen - MarginCharacters);
    const int to = std::min(after.position() + after.length(), lastSeen + MarginCharacters);
    // Qt spends one to two milliseconds on each mark in a line of hundreds of
    // kilobytes (laid out again per mark): there only the first few are marked.
    constexpr int LongLine = 16 * 1024;
    constexpr int MostMarksInLongLine = 32;
    const bool longLine = document->findBlock(firstSeen).length() > LongLine
                       || document->findBlock(lastSeen).length() > LongLine;
    const QList<TextMatch> shown = marksFirstOnScreen(from, to, firstSeen, lastSeen,
                                                      longLine ? MostMarksInLongLine : MostMarks);
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(shown.size());
    QTextCharFormat format;
    format.setBackground(MatchBackground);
    for (const TextMatch &match : shown) {
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(int(match.start));
        cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
        marks.append({cursor, format});
    }
    m_editor->setExtraSelections(marks);
}

void FindBar::showCount()
{
    if (isHidden())
        return;
    QPalette palette = m_countLabel->palette();
    palette.setColor(QPalette::WindowText, m_matcher.errorText().isEmpty()
                                               ? QApplication::palette().color(QPalette::WindowText)
                                               : ErrorText);
    m_countLabel->setPalette(palette);
    if (!m_matcher.errorText().isEmpty()) {
        m_countLabel->setText(m_matcher.errorText());
        return;
    }
    if (m_findField->text().isEmpty()) {
        m_countLabel->clear();
        return;
    }
    const QTextCursor cursor = m_editor->textCursor();
    const TextMatch selected{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    const qsizetype index = cursor.hasSelection() && m_found.isMatch(selected)
                                ? m_found.countBefore(int(selected.start))
                                : -1;
    // A text still going into the editor may hold more matches.
    const bool complete = m_found.isComplete() && !m_editor->isFilling();
    m_countLabel->setText(TextSearch::countText(index, m_found.knownCount(), complete, m_found.engineGaveUp()));
}

void FindBar::select(const TextMatch &match)
{
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(int(match.start));
    cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
}

// With nothing found, an old match must not stay selected: it would be
// replaced, or taken as the text to find by Ctrl+H. The caret stays at its
// start, where the search goes on as the user types.
void FindBar::dropSelection()
{
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.setPosition(cursor.selectionStart());
    m_editor->setTextCursor(cursor);
}

void FindBar::findNext()
{
    go(true);
}

void FindBar::findPrevious()
{
    go(false);
}

// Past the last match the search starts again at the top (or, backwards, at
// the bottom) with a beep; finding nothing beeps too.
void FindBar::go(bool forward)
{
    const QTextCursor cursor = m_editor->textCursor();
    const TextSearch::Found found =
        forward ? m_found.next(cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position())
                : m_found.previous(cursor.selectionStart());
    if (!found.match.isValid()) {
        m_beeper.beep();
        return;
    }
    select(found.match);
    if (found.wrapped)
        m_beeper.beep();
}

bool FindBar::replacing() const
{
    return m_editor->shownItem() && !m_editor->isReadOnly() && m_matcher.isUsable();
}

// Replaces the selected match, then moves to the next one; a selection that
// is not a match only moves.
void FindBar::replaceOne()
{
    if (!replacing()) {
        m_beeper.beep();
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    if (!TextSearch::replaceSelection(m_matcher, cursor, m_replaceField->text())) {
        go(true);
        return;
    }
    m_editor->setTextCursor(cursor); // the changed line was counted again as the text changed
    const TextSearch::Found found = m_found.next(cursor.position());
    if (!found.match.isValid())
        return;
    select(found.match);
    if (found.wrapped)
        m_beeper.beep();
}

// Every match of the item in one undo step. A result larger than an
// import may be is refused before anything changes, and so is a search the
// expression engine gave up on somewhere: it would replace only part.
void FindBar::replaceAll()
{
    if (!replacing()) {
        m_beeper.beep();
        return;
    }
    constexpr qsizetype Largest = TextFileCodec::MaxFileBytes;
    const TextSearch::ReplaceAllResult result =
        TextSearch::replaceAll(m_matcher, *m_editor->document(), m_replaceField->text(), Largest);
    if (result.tooLarge) {
        m_messages.showMessage(TextSearch::replaceAllTooLargeMessage(Largest), MessageStyle::WarningOk,
                               TextSearch::replaceAllTitle());
        return;
    }
    if (result.engineGaveUp) {
        m_countLabel->setText(TextSearch::tooComplexText());
        m_beeper.beep();
        return;
    }
    if (result.replaced == 0) {
        m_beeper.beep();
        return;
    }
    m_countLabel->setText(QStringLiteral("已替换 %1 处").arg(result.replaced));
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_replaceField->hasFocus())
            replaceOne();
        else if (event->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
