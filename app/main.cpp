#include "app/AppIcon.h"
#include "app/EditorArguments.h"
#include "app/Translation.h"
#include "app/frmMain.h"
#include "platform/QtToolkit.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    const EditorArguments arguments = EditorArguments::parse(EditorArguments::fromArgv(argc, argv));
    if (arguments.action == EditorArguments::Action::Help) {
        std::fputs(EditorArguments::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (arguments.action == EditorArguments::Action::Version) {
        std::printf("KvelEditor %s\n", KVEL_VERSION);
        return 0;
    }

    QtArgv qtArgv(argv[0]);
    QApplication app(qtArgv.argc(), qtArgv.argv());
    QApplication::setApplicationName(QStringLiteral("KvelEditor"));
    QApplication::setApplicationVersion(QStringLiteral(KVEL_VERSION));
    QApplication::setWindowIcon(applicationIcon());
    installChineseTranslation(app);

    QtToolkit toolkit;
    Toolkit::install(&toolkit);

    frmMain window;
    window.show();
    window.Load(arguments.files);
    // For start-up measurements: leave once the first window is painted.
    if (qEnvironmentVariableIsSet("KVEL_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, &app, [&] {
            window.grab(); // painted, text and all, even without a screen
            QCoreApplication::quit();
        });
    const int status = QApplication::exec();
    Toolkit::install(nullptr);
    return status;
}
