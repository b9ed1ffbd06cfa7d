#include "app/AppIcon.h"
#include "app/Translation.h"
#include "app/frmMain.h"
#include "document/FsPath.h"
#include "platform/QtToolkit.h"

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
    // Paths keep every byte, also bytes that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FsPath::decode(argv[i]);
    parser.process(arguments);

    QtToolkit toolkit;
    Toolkit::install(&toolkit);

    frmMain window;
    window.show();
    window.Load(parser.positionalArguments());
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
