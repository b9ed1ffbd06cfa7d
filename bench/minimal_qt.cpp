// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt widgets program that shows a window: the start-up baseline.
// With --text it also shows one line of Chinese text, which costs what any
// program with text pays once: reading the font configuration and shaping.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window;
    if (QApplication::arguments().contains(QStringLiteral("--text")))
        window.setText(QStringLiteral("新建项"));
    window.resize(801, 600);
    window.show();
    if (qEnvironmentVariableIsSet("KVEL_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, &app, [&] {
            window.grab(); // painted, text and all, even without a screen
            std::fprintf(stderr, "first_frame_at_ns %lld\n",
                         static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
            QCoreApplication::quit();
        });
    return QApplication::exec();
}
