/*
 * Tests QtToolkit against real Qt widgets inside the QApplication that QTEST_MAIN creates. The
 * tests cover filter conversion, Qt's own translated button texts, the file dialog's detail
 * columns, the message box's answers to keys, and the clock text. A test that opens a modal dialog
 * first queues a zero-delay timer and then makes the blocking call. When the dialog's event loop
 * runs, the timer finds the active modal widget, reads or drives it, and closes it so the call can
 * return. Each test that needs the Chinese translation installs it itself.
 */
#include "app/Translation.h"
#include "platform/QtToolkit.h"
#include "platform/clsCdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

class TestQtToolkit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kvelFilterBecomesQtNameFilters()
    {
        // parseFilter splits the kvel filter into entries, and nameFilters turns each entry into
        // Qt's "caption (patterns)" form, one string per entry.
        const QStringList filters = QtToolkit::nameFilters(clsCdlg::parseFilter(clsCdlg::kvelFilter()));
        // "*.*" would hide files without a dot here; every file is "*".
        QCOMPARE(filters, (QStringList{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("所有文件 (*)")}));
    }

    void qtsOwnTextsAreChinese()
    {
        // Qt's standard button texts are looked up in the "QPlatformTheme" context, so the checks
        // below show that Qt's own catalogue was loaded along with the application's.
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        // The mnemonic stays on the Latin letter, in parentheses after the Chinese word.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    // The dialog's captions come from the translation; its sizes and dates
    // must be Chinese too, whatever the system's locale (C in the tests).
    void fileDialogShowsSizesAndDatesInChinese()
    {
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sample.kvel"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 57 bytes gives the size column a known value to compare.
        file.write(QByteArray(57, 'x'));
        file.close();
        // The expected strings come from a zh_CN QLocale and are not typed in, so they follow Qt's
        // own size and short-date formatting.
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QString expectedSize = chinese.formattedDataSize(57);
        const QString expectedDate = chinese.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);
        // This guards that 57 is shown with the Chinese byte unit, so the size comparison really
        // checks Chinese text.
        QVERIFY(expectedSize.contains(QStringLiteral("字节")));

        QString shownSize, shownDate;
        // The timer fires inside fileDialog's modal loop. If no QFileDialog is the active modal
        // widget, it returns at once and the comparisons below fail on empty strings.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Only the detail view shows the size and date columns.
            dialog->setViewMode(QFileDialog::Detail);
            auto *view = dialog->findChild<QTreeView *>();
            QModelIndex row;
            // The model fills its rows asynchronously, so qWaitFor spins the event loop until the
            // sample's row appears or the wait times out.
            QTest::qWaitFor([&] {
                const QAbstractItemModel *m = view->model();
                for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                    const QModelIndex name = m->index(r, 0, view->rootIndex());
                    if (name.data().toString() == u"sample.kvel")
                        row = name;
                }
                return row.isValid();
            });
            if (row.isValid()) {
                // In the file system model, column 1 is the size and column 3 is the modification
                // date.
                shownSize = row.siblingAtColumn(1).data().toString();
                shownDate = row.siblingAtColumn(3).data().toString();
            }
            // Rejecting the dialog makes fileDialog return with accepted false, which the check
            // below expects.
            dialog->reject();
        });
        QtToolkit toolkit;
        FileDialogRequest request{FileDialogRequest::Kind::Save, nullptr, QStringLiteral("保存 Kvel 文件"),
                                  clsCdlg::parseFilter(clsCdlg::kvelFilter()), path};
        QVERIFY(!toolkit.fileDialog(request).accepted);
        QCOMPARE(shownSize, expectedSize);
        QCOMPARE(shownDate, expectedDate);
    }

    // The real message box, answered with real keys.
    void escapeOnTheRealMessageBox_data()
    {
        // Each value streamed into a row must have the column's type, int, which is why the keys
        // are cast.
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        // Escape gives the box's cancelling answer: Cancel when offered, otherwise No, and Ok for
        // an Ok-only box. Return gives Yes.
        QTest::newRow("yes/no/cancel, escape cancels") << MsgStyle::QuestionYesNoCancel << int(Qt::Key_Escape) << MsgAnswer::Cancel;
        QTest::newRow("yes/no, escape is no") << MsgStyle::QuestionYesNo << int(Qt::Key_Escape) << MsgAnswer::No;
        QTest::newRow("warning yes/no, escape is no") << MsgStyle::WarningYesNo << int(Qt::Key_Escape) << MsgAnswer::No;
        QTest::newRow("ok, escape") << MsgStyle::WarningOk << int(Qt::Key_Escape) << MsgAnswer::Ok;
        QTest::newRow("yes/no/cancel, enter is yes") << MsgStyle::QuestionYesNoCancel << int(Qt::Key_Return) << MsgAnswer::Yes;
    }
    void escapeOnTheRealMessageBox()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(int, answer);
        QString shownText;
        // This runs inside messageBox's modal loop, records the text shown and sends the key to
        // the box itself.
        QTimer::singleShot(0, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (auto *message = qobject_cast<QMessageBox *>(box))
                shownText = message->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        QtToolkit toolkit;
        // The text is passed with "\r\n"; the check below expects a lone "\n", so messageBox must
        // turn CRLF into LF.
        QCOMPARE(toolkit.messageBox(QStringLiteral("文件 \"未标题-1\" 已发生变化，\r\n是否保存文件？"), style,
                                    QStringLiteral("保存文件")),
                 answer);
        QCOMPARE(shownText, QStringLiteral("文件 \"未标题-1\" 已发生变化，\n是否保存文件？"));
    }

    void clockTextEndsWithTheTime()
    {
        QtToolkit toolkit;
        const QString now = toolkit.nowText();
        // The pattern needs a non-space first character, then a space and a 24-hour time whose
        // hour has no leading zero: "… 9:05:07" and "… 21:05:07" match, "… 09:05:07" does not. On
        // failure the text is printed.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
    }
};

QTEST_MAIN(TestQtToolkit)
#include "tst_qttoolkit.moc"
