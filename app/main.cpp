#include "gui/AppIcon.h"
#include "gui/Translation.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KvelEditor"));
    QApplication::setApplicationVersion(QStringLiteral(KVEL_VERSION));
    QApplication::setWindowIcon(applicationIcon());
    installChineseTranslation(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KvelEditor：Kvel 文件编辑器"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("要打开的 Kvel 文件，每个文件一个窗口。"),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    QtPrompts prompts;
    MainWindow window(prompts.appPrompts());
    window.show();
    window.openAtStart(parser.positionalArguments());
    // For start-up measurements: leave once the first window is painted.
    if (qEnvironmentVariableIsSet("KVEL_QUIT_AFTER_SHOW"))
        QTimer::singleShot(0, &app, [&] {
            window.grab(); // painted, text and all, even without a screen
            QCoreApplication::quit();
        });
    return QApplication::exec();
}
