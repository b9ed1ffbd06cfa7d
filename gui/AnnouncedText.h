#pragma once

class QLabel;
class QString;

// Sets the text of a label that reports a state (a count, totals): to
// assistive technology the label is named by its text, and each change of
// it is announced as a change of that name.
void setAnnouncedText(QLabel *label, const QString &text);
