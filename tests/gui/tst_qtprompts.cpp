#include "gui/Translation.h"
#include "gui/QtPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

class TestQtPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kvelFilterBecomesQtNameFilters()
    {
        const QStringList filters = QtPrompts::nameFilters(kvelFileFilters());
        // "*.*" would hide files without a dot here; every file is "*".
        QCOMPARE(filters, (QStringList{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("所有文件 (*)")}));
    }

    // The real message box, answered from the keyboard.
    void aMessageBoxAnswersByKey_data()
    {
        QTest::addColumn<MessageStyle>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("yes/no/cancel, escape cancels") << MessageStyle::QuestionYesNoCancel << int(Qt::Key_Escape) << MessageAnswer::Cancel;
        QTest::newRow("yes/no/cancel, enter is yes") << MessageStyle::QuestionYesNoCancel << int(Qt::Key_Return) << MessageAnswer::Yes;
        QTest::newRow("yes/no, escape is no") << MessageStyle::QuestionYesNo << int(Qt::Key_Escape) << MessageAnswer::No;
        QTest::newRow("warning yes/no, escape is no") << MessageStyle::WarningYesNo << int(Qt::Key_Escape) << MessageAnswer::No;
        QTest::newRow("warning ok, escape is ok") << MessageStyle::WarningOk << int(Qt::Key_Escape) << MessageAnswer::Ok;
    }
    void aMessageBoxAnswersByKey()
    {
        QFETCH(MessageStyle, style);
        QFETCH(int, key);
        QFETCH(MessageAnswer, answer);
        QWidget owner;
        owner.show();
        QString shownText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        QtPrompts prompts;
        QCOMPARE(prompts.showMessage(QStringLiteral("第一行\r\n第二行"), style, QStringLiteral("标题")), answer);
        QCOMPARE(shownText, QStringLiteral("第一行\n第二行"));
    }

    void qtsOwnTextsAreChinese()
    {
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    void clockTextEndsWithTheTime()
    {
        QtPrompts prompts;
        const QString now = prompts.nowText();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
    }
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
