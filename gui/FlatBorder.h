#pragma once

#include <QColor>

class QWidget;

// Frames a widget with a flat one-pixel ring over its own border, drawn after
// every paint of the widget. One colour serves every framed widget: the
// colour of the latest call. A second call for a widget only changes the
// colour; the frame goes away with the widget.
void SetFlatBorder(QWidget *widget, const QColor &colour);

// The colour every frame is drawn in.
extern QColor lBorderColor;

// The property that marks a framed widget.
inline constexpr const char *FlatBorderProperty = "OrigProcAddr";
