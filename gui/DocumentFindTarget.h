// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/DocumentMatches.h"
#include "gui/FindTarget.h"

class ItemEditor;

// The find bar's target while the item editor is the editor: its document,
// searched by DocumentMatches (in the stored bytes while they are the
// text), the marks extra selections of the lines on screen.
class DocumentFindTarget : public FindTarget
{
    Q_OBJECT

public:
    // Forwards the editor's caret, selection and fill-finished signals as caretMoved, its
    // visible-lines change as marksOutdated, and the matches' firstFound and countChanged
    // unchanged.
    explicit DocumentFindTarget(ItemEditor *editor, QObject *parent = nullptr);

    ItemText *shownItem() const override;
    bool isReadOnly() const override;
    bool isFilling() const override;
    qsizetype selectionStart() const override;
    qsizetype selectionEnd() const override;
    qsizetype cursorPosition() const override;
    // Empty when the selection holds a paragraph separator, that is when it spans lines.
    QString selectionInOneLine() const override;
    void select(TextMatch match) override;
    void dropSelection() override;

    // Drops the previous document watch first; with no shown item the search only stops.
    void startSearch(const TextMatcher &matcher, qsizetype seekFrom) override;
    void stopSearch() override;
    // True only when the matches come from the document the editor shows now.
    bool searchesShownText() const override;
    bool isCounting() const override { return m_found.isCounting(); }
    bool isComplete() const override { return m_found.isComplete(); }
    qsizetype knownCount() const override { return m_found.knownCount(); }
    bool engineGaveUp() const override { return m_found.engineGaveUp(); }
    qsizetype countBefore(qsizetype position) const override { return m_found.countBefore(int(position)); }
    bool isMatch(TextMatch match) const override { return m_found.isMatch(match); }
    TextSearch::Found next(qsizetype from) const override { return m_found.next(int(from)); }
    TextSearch::Found previous(qsizetype before) const override { return m_found.previous(int(before)); }

    void markMatches() override;
    void clearMarks() override;
    int markCount() const override;

    bool replaceSelection(const TextMatcher &matcher, const QString &replaceText) override;
    TextSearch::ReplaceAllResult replaceAll(const TextMatcher &matcher, const QString &replaceText,
                                            qsizetype largestUtf8Bytes) override;

private:
    // E.g. most 4000 with 3990 on screen: the lines above get up to 10, the lines below whatever
    // those leave.
    QList<TextMatch> marksFirstOnScreen(int from, int to, int firstSeen, int lastSeen, int most) const;

    ItemEditor *m_editor;
    DocumentMatches m_found;
    // Links the searched document's changes to marksOutdated; replaced on each start, cut on stop.
    QMetaObject::Connection m_documentWatch;
};
