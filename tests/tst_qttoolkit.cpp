#include "app/Translation.h"
#include "platform/QtToolkit.h"
#include "platform/clsCdlg.h"

#include <QApplication>
#include <QFileDialog>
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
        const QStringList filters = QtToolkit::nameFilters(clsCdlg::parseFilter(clsCdlg::kvelFilter()));
        // "*.*" would hide files without a dot here; every file is "*".
        QCOMPARE(filters, (QStringList{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("所有文件 (*)")}));
    }

    void qtsOwnTextsAreChinese()
    {
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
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
        file.write(QByteArray(57, 'x'));
        file.close();
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QString expectedSize = chinese.formattedDataSize(57);
        const QString expectedDate = chinese.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);
        QVERIFY(expectedSize.contains(QStringLiteral("字节")));

        QString shownSize, shownDate;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setViewMode(QFileDialog::Detail);
            auto *view = dialog->findChild<QTreeView *>();
            QModelIndex row;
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
                shownSize = row.siblingAtColumn(1).data().toString();
                shownDate = row.siblingAtColumn(3).data().toString();
            }
            dialog->reject();
        });
        QtToolkit toolkit;
        FileDialogRequest request{FileDialogRequest::Kind::Save, nullptr, QStringLiteral("保存 Kvel 文件"),
                                  clsCdlg::parseFilter(clsCdlg::kvelFilter()), path};
        QVERIFY(!toolkit.fileDialog(request).accepted);
        QCOMPARE(shownSize, expectedSize);
        QCOMPARE(shownDate, expectedDate);
    }

    void clockTextEndsWithTheTime()
    {
        QtToolkit toolkit;
        const QString now = toolkit.nowText();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
    }
};

QTEST_MAIN(TestQtToolkit)
#include "tst_qttoolkit.moc"
