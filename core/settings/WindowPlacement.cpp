// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/WindowPlacement.h"

#include <QDataStream>
#include <QSettings>

namespace WindowPlacement {

namespace {

const QString GeometryKey = QStringLiteral("mainWindow/geometry");
const QString StateKey = QStringLiteral("mainWindow/state");
const QString ToolbarKey = QStringLiteral("mainWindow/toolbarVisible");

// The blob's header as QWidget::saveGeometry writes it, unchanged since
// version 1 in Qt 4.2.
constexpr quint32 GeometryMagic = 0x1D9D0CB;

QByteArray bytesAt(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

} // namespace

Stored load(const QSettings &settings)
{
    Stored stored;
    stored.geometry = bytesAt(settings, GeometryKey);
    stored.state = bytesAt(settings, StateKey);
    // An INI file gives "true"/"false" back as text; anything else counts as shown.
    const QString toolbar = settings.value(ToolbarKey).toString();
    stored.toolbarVisible = toolbar != u"false";
    return stored;
}

namespace {

// Whether the settings already hold this value under the key, as load()
// would read it back.
bool holds(const QSettings &settings, const QString &key, const QVariant &value)
{
    if (!settings.contains(key))
        return false;
    const QVariant old = settings.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return old.typeId() == QMetaType::QByteArray && old.toByteArray() == value.toByteArray();
    return old.toString() == value.toString();
}

// Any value set, even an equal one, makes QSettings rewrite and sync the
// whole file; a quit with the window where it was then writes nothing.
void setIfChanged(QSettings &settings, const QString &key, const QVariant &value)
{
    if (!holds(settings, key, value))
        settings.setValue(key, value);
}

} // namespace

void save(QSettings &settings, const Stored &stored)
{
    setIfChanged(settings, GeometryKey, stored.geometry);
    setIfChanged(settings, StateKey, stored.state);
    setIfChanged(settings, ToolbarKey, stored.toolbarVisible);
}

std::optional<Geometry> readGeometry(const QByteArray &saved)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    Geometry g;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    stream >> magic >> major >> minor >> g.frame >> g.normal >> screenNumber >> maximized;
    if (stream.status() != QDataStream::Ok || magic != GeometryMagic || major < 1 || major > 3)
        return std::nullopt;
    if (!g.frame.isValid() || !g.normal.isValid())
        return std::nullopt;
    g.maximized = maximized != 0;
    return g;
}

bool isPlaceVisible(const QRect &frame, const QList<QRect> &screens)
{
    if (!frame.isValid())
        return false;
    const QRect titleStrip(frame.left(), frame.top(), frame.width(), std::min(32, frame.height()));
    const int needWidth = std::min(100, frame.width());
    const int needHeight = std::min(16, titleStrip.height());
    for (const QRect &screen : screens) {
        const QRect onScreen = titleStrip.intersected(screen);
        if (onScreen.width() >= needWidth && onScreen.height() >= needHeight)
            return true;
    }
    return false;
}

bool shouldRestore(const QByteArray &saved, const QList<QRect> &availableScreens)
{
    const std::optional<Geometry> g = readGeometry(saved);
    return g && isPlaceVisible(g->normal, availableScreens);
}

} // namespace WindowPlacement
