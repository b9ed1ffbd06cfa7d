// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/BufferMatches.h"
#include "gui/FindTarget.h"

class TextEditor;
class TextView;

// The find bar's target while the own TextView is the editor: the shown
// buffer, searched by BufferMatches (plain text in its bytes in place), the
// marks the view's highlight runs of what is on screen. Every change of the
// buffer the view makes is handed to the search.
class ViewFindTarget : public FindTarget
{
    Q_OBJECT

public:
    ViewFindTarget(TextView *view, const TextEditor &editor, QObject *parent = nullptr);

    ItemText *shownItem() const override;
    bool isReadOnly() const override;
    bool isFilling() const override { return false; }
    qsizetype selectionStart() const override;
    qsizetype selectionEnd() const override;
    qsizetype cursorPosition() const override;
    QString selectionInOneLine() const override;
    void select(TextMatch match) override;
    void dropSelection() override;

    void startSearch(const TextMatcher &matcher, qsizetype seekFrom) override;
    void stopSearch() override;
    bool searchesShownText() const override;
    bool isCounting() const override { return m_found.isCounting(); }
    bool isComplete() const override { return m_found.isComplete(); }
    qsizetype knownCount() const override { return m_found.knownCount(); }
    bool engineGaveUp() const override { return m_found.engineGaveUp(); }
    qsizetype countBefore(qsizetype position) const override { return m_found.countBefore(position); }
    bool isMatch(TextMatch match) const override { return m_found.isMatch(match); }
    TextSearch::Found next(qsizetype from) const override { return m_found.next(from); }
    TextSearch::Found previous(qsizetype before) const override { return m_found.previous(before); }

    void markMatches() override;
    void clearMarks() override;
    int markCount() const override;

    bool replaceSelection(const TextMatcher &matcher, const QString &replaceText) override;
    TextSearch::ReplaceAllResult replaceAll(const TextMatcher &matcher, const QString &replaceText,
                                            qsizetype largestUtf8Bytes) override;

    BufferMatches &matches() { return m_found; }

private:
    TextView *m_view;
    const TextEditor &m_editor;
    BufferMatches m_found;
};
