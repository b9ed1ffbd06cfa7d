// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AfterFirstPaint.h"
#include "gui/AppIcon.h"
#include "gui/EditorArguments.h"
#include "gui/FontConfigWarmUp.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompts.h"
#include "gui/Translation.h"
#include "core/recovery/RecoveryStore.h"
#include "core/settings/SettingsFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer started;
    started.start();
    const EditorArguments arguments = EditorArguments::parse(EditorArguments::fromArgv(argc, argv));
    if (arguments.action == EditorArguments::Action::Help) {
        std::fputs(EditorArguments::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (arguments.action == EditorArguments::Action::Version) {
        std::printf("KvelEditor %s\n", KVEL_VERSION);
        return 0;
    }

    FontConfigWarmUp fontConfig;
    // Qt sees no argument of the user's: every one of them is a file.
    QtArgv qtArgv(argv[0]);
    QApplication app(qtArgv.argc(), qtArgv.argv());
    // The settings go to the standard per-user place, named after these.
    QApplication::setOrganizationName(QStringLiteral("KvelEditor"));
    QApplication::setApplicationName(QStringLiteral("KvelEditor"));
    QApplication::setApplicationVersion(QStringLiteral(KVEL_VERSION));
    useChineseLocale();
    // Before any window: each document tab takes the icon when it is made.
    QApplication::setWindowIcon(applicationIcon());

    QtPrompts prompts;
    // A damaged settings file reads as empty: the window starts as designed.
    // One that is no regular file is never opened (a FIFO would hold the
    // start for ever): the run starts with defaults, and says so below.
    SettingsFile settingsFile;
    QSettings &settings = settingsFile.settings();
    // Recovery records of this editor's documents, for the app's whole life.
    RecoveryStore recovery;
    fontConfig.wait(); // the window measures its texts from here on
    MainWindow window(prompts.appPrompts(), settings, &recovery);
    const bool quitAfterFirstPaint = qEnvironmentVariableIsSet("KVEL_QUIT_AFTER_SHOW");
    if (!quitAfterFirstPaint) {
        // Qt's translation names only its own dialogs and menus, which the
        // first painted window does not show.
        runAfterFirstPaint(&window, [&app] { installChineseTranslation(app); });
    }
    if (!settingsFile.problem().isEmpty()) {
        runAfterFirstPaint(&window, [&prompts, &settingsFile] {
            prompts.showMessage(settingsFile.problem(), MessageStyle::WarningOk, QStringLiteral("设置"));
        });
    }
    window.show();
    window.openAtStart(arguments.files);
    if (quitAfterFirstPaint) {
        // For start-up measurements: leave right after the first frame, which
        // paints the whole window (menu bar, toolbar strip, the document's
        // list and editor), also offscreen. A question asked at start keeps
        // the editor open. The time from the top of main() to that frame goes
        // to stderr; loading the program shows only in the measurer's clock.
        runAfterFirstPaint(&window, [started] {
            std::fprintf(stderr, "first_paint_ms %.3f\n", double(started.nsecsElapsed()) / 1e6);
            // The measurer reads the same clock when it starts the program.
            std::fprintf(stderr, "first_frame_at_ns %lld\n",
                         static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
            QCoreApplication::quit();
        });
    }
    return QApplication::exec();
}
