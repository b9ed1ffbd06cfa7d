// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FindBar.h"

#include "core/Prompts.h"
#include "core/textfiles/TextFileCodec.h"
#include "core/search/TextSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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

FindBar::FindBar(FindTarget *target, QWidget *editorWidget, Beeper &beeper, MessagePrompt &messages, QWidget *parent)
    : QWidget(parent)
    , m_target(target)
    , m_editorWidget(editorWidget)
    , m_beeper(beeper)
    , m_messages(messages)
{
    setAccessibleName(QStringLiteral("查找栏"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    createControls();
    connect(m_target, &FindTarget::caretMoved, this, &FindBar::showCount);
    connect(m_target, &FindTarget::marksOutdated, this, &FindBar::highlightMatches);
    connect(m_target, &FindTarget::firstFound, this, [this](const TextSearch::Found &found) { select(found.match); });
    connect(m_target, &FindTarget::countChanged, this, &FindBar::showCount);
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
    m_countLabel->setMinimumWidth(
        m_countLabel->fontMetrics().horizontalAdvance(QStringLiteral("第 999 处，共 999 处")));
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
    const QString selected = m_target->selectionInOneLine();
    if (!selected.isEmpty())
        m_findField->setText(selected);
}

void FindBar::dismiss()
{
    if (isHidden())
        return;
    hide();
    m_target->stopSearch();
    m_target->clearMarks();
    m_editorWidget->setFocus(Qt::OtherFocusReason);
    Q_EMIT shownChanged();
}

void FindBar::editorDocumentChanged()
{
    m_target->clearMarks();
    m_target->stopSearch();
    if (isHidden())
        return;
    // A change of the text (typing, undo, a replace) moves the matches: the
    // search counts the changed lines again itself; the marks follow.
    // The selection stays where the user left it.
    m_target->startSearch(m_matcher, -1);
    highlightMatches();
    showCount();
}

// The text or an option changed: find again and select the first match at
// or after the selection's start, so a match grows as the user types.
void FindBar::searchAnew()
{
    m_matcher = TextMatcher(options());
    const qsizetype from = m_target->selectionStart();
    // The old match goes until a new one is found: kept while nothing
    // matches, it would be replaced, or taken by Ctrl+H as the text to find.
    if (!options().text.isEmpty())
        dropSelection();
    m_target->startSearch(m_matcher, from);
    highlightMatches();
    showCount();
    Q_EMIT optionsChanged(options());
}

void FindBar::highlightMatches()
{
    if (isHidden())
        m_target->clearMarks();
    else
        m_target->markMatches();
}

void FindBar::showCount()
{
    if (isHidden())
        return;
    QPalette palette = m_countLabel->palette();
    palette.setColor(QPalette::WindowText,
                     m_matcher.errorText().isEmpty() ? QApplication::palette().color(QPalette::WindowText) : ErrorText);
    m_countLabel->setPalette(palette);
    if (!m_matcher.errorText().isEmpty()) {
        m_countLabel->setText(m_matcher.errorText());
        return;
    }
    if (m_findField->text().isEmpty()) {
        m_countLabel->clear();
        return;
    }
    const TextMatch selected{m_target->selectionStart(), m_target->selectionEnd() - m_target->selectionStart()};
    const qsizetype index =
        m_target->hasSelection() && m_target->isMatch(selected) ? m_target->countBefore(selected.start) : -1;
    // A text still going into the editor may hold more matches.
    const bool complete = m_target->isComplete() && !m_target->isFilling();
    m_countLabel->setText(TextSearch::countText(index, m_target->knownCount(), complete, m_target->engineGaveUp()));
}

void FindBar::select(const TextMatch &match)
{
    m_target->select(match);
}

// With nothing found, an old match must not stay selected: it would be
// replaced, or taken as the text to find by Ctrl+H. The caret stays at its
// start, where the search goes on as the user types.
void FindBar::dropSelection()
{
    m_target->dropSelection();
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
    const TextSearch::Found found = forward
        ? m_target->next(m_target->hasSelection() ? m_target->selectionStart() + 1 : m_target->cursorPosition())
        : m_target->previous(m_target->selectionStart());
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
    return m_target->shownItem() && !m_target->isReadOnly() && m_matcher.isUsable();
}

// Replaces the selected match, then moves to the next one; a selection that
// is not a match only moves.
void FindBar::replaceOne()
{
    if (!replacing()) {
        m_beeper.beep();
        return;
    }
    if (!m_target->replaceSelection(m_matcher, m_replaceField->text())) {
        go(true);
        return;
    }
    // The changed line was counted again as the text changed.
    const TextSearch::Found found = m_target->next(m_target->cursorPosition());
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
    const TextSearch::ReplaceAllResult result = m_target->replaceAll(m_matcher, m_replaceField->text(), Largest);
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
