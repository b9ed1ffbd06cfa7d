/*
 * Sets a label's text and raises an accessibility name-change event for it.
 */
#include "gui/AnnouncedText.h"

#include <QAccessible>
#include <QLabel>

void setAnnouncedText(QLabel *label, const QString &text)
{
    // Unchanged text returns early, so nothing is announced twice.
    if (label->text() == text)
        return;
    label->setText(text);
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
