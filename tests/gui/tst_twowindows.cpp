// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"
#include "gui/DocumentWindow.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QAction>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// One file open in two windows of the real main window: an unedited window
// follows what the other saves, an edited one is asked and told the true
// cause, a new modification time alone is no change, and a document
// without unsaved edits closes without a question.
namespace {

using Items = KvelFormat::Items;

QString manyLines(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    return text;
}

// A new modification time, same bytes (what `touch` does).
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
}

QMdiSubWindow *subWindowOf(DocumentWindow *doc)
{
    return qobject_cast<QMdiSubWindow *>(doc->parentWidget());
}

} // namespace

class TestTwoWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<MainWindow> w;
    QString path;
    DocumentWindow *first = nullptr;
    DocumentWindow *second = nullptr;

    void activate(DocumentWindow *doc) { w->mdiArea()->setActiveSubWindow(subWindowOf(doc)); }

    // Window 1 edits and saves; window 2 is left in front afterwards.
    void saveEditInFirst()
    {
        activate(first);
        first->model().setCurrentPosition(0);
        first->model().removeCurrent(); // "b" moves up one place
        first->model().addItem(QStringLiteral("new"), QStringLiteral("saved in window 1"));
        w->actions().save->trigger();
        activate(second);
    }

    bool asksNothing() const { return fakePrompts->messages.isEmpty() && fakePrompts->fileChangedQuestions.isEmpty(); }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_settings->clear();
        fakePrompts = std::make_unique<FakePrompts>();
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *m_settings);
        path = m_dir.filePath(QStringLiteral("two.kvel"));
        QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"a", "1"}, {"b", manyLines(300)}, {"c", "3"}})).ok);
        first = w->openFile(path);
        second = w->openFile(path);
    }
    void cleanup()
    {
        fakePrompts->answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::No};
        w.reset();
        m_settings.reset();
    }

    // The window without edits reloads silently after the other's save and
    // stays on its item by name, with the text scrolled and the caret as they
    // were; closing it afterwards asks nothing.
    void anUneditedWindowFollowsTheOthersSave()
    {
        w->resize(800, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        activate(second);
        second->model().setCurrentPosition(1);
        TextEditor &editor = second->textEditor();
        editor.setCursor({16, 2});
        editor.verticalScrollBar()->setValue(100);
        QCOMPARE(editor.verticalScrollBar()->value(), 100);

        saveEditInFirst();
        QTest::qWait(400); // the file watch's own notices arrive too
        QVERIFY(asksNothing());
        QCOMPARE(namesOf(second->model()), (QStringList{"b", "c", "new"}));
        QCOMPARE(second->model().currentName(), QStringLiteral("b"));
        QCOMPARE(editor.cursor(), (TextEditor::Place{16, 2}));
        QCOMPARE(editor.verticalScrollBar()->value(), 100);
        QVERIFY(!second->document().hasUnsavedEdits());
        QVERIFY(subWindowOf(second)->close());
        QVERIFY(subWindowOf(first)->close());
        QVERIFY(asksNothing());
        QCOMPARE(KvelFormat::parse(readWholeFile(path).value()).items.size(), size_t(3));
    }

    // With unsaved edits the window asks once, naming the other window as
    // the cause; Keep leaves the edits (and the close asks to save them),
    // Reload takes the saved file.
    void anEditedWindowIsAskedWithTheTrueCause_data()
    {
        QTest::addColumn<FileChangedAnswer>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("reload") << FileChangedAnswer::Reload << QStringList{"b", "c", "new"};
        QTest::newRow("keep") << FileChangedAnswer::Keep << QStringList{"a", "b", "c", "mine"};
    }
    void anEditedWindowIsAskedWithTheTrueCause()
    {
        QFETCH(FileChangedAnswer, answer);
        QFETCH(QStringList, names);
        second->model().addItem(QStringLiteral("mine"), QStringLiteral("typed in window 2"));
        fakePrompts->fileChangedAnswers = {answer};
        saveEditInFirst();
        QTest::qWait(400);
        QCOMPARE(fakePrompts->fileChangedQuestions.size(), 1);
        QCOMPARE(
            fakePrompts->fileChangedQuestions[0].text,
            QStringLiteral("文件 \"") + path
                + QStringLiteral("\" 已在另一个窗口中保存。\r\n重新载入将丢弃您对 \"two.kvel\" 所做的未保存修改。"));
        QVERIFY(fakePrompts->messages.isEmpty());
        QCOMPARE(namesOf(second->model()), names);
        QCOMPARE(second->document().hasUnsavedEdits(), answer == FileChangedAnswer::Keep);
        fakePrompts->answers = {MessageAnswer::Cancel};
        QCOMPARE(subWindowOf(second)->close(), answer == FileChangedAnswer::Reload);
        QCOMPARE(fakePrompts->messages.size(), answer == FileChangedAnswer::Reload ? 0 : 1);
        if (answer == FileChangedAnswer::Keep) {
            QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("保存文件"));
            // Saving over the other window's save asks, naming it too.
            fakePrompts->answers = {MessageAnswer::No};
            w->actions().save->trigger();
            QCOMPARE(fakePrompts->messages.size(), 2);
            QCOMPARE(fakePrompts->messages[1].text,
                     QStringLiteral("文件 \"") + path
                         + QStringLiteral("\" 已在另一个窗口中保存，\r\n保存将覆盖另一个窗口所保存的内容，是否继续？"));
        }
    }

    // Another program's change is still called so.
    void anOutsideChangeNamesAnotherProgram()
    {
        second->model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"theirs", "x"}})).ok);
        second->document().checkFileOnDisk();
        QCOMPARE(fakePrompts->fileChangedQuestions.size(), 1);
        QVERIFY(fakePrompts->fileChangedQuestions[0].text.startsWith(QStringLiteral("文件 \"") + path
                                                                     + QStringLiteral("\" 已被其他程序修改。")));
        // The unedited first window follows the file without a word.
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(first->model()), QStringList{"theirs"}, 3000);
        QCOMPARE(fakePrompts->fileChangedQuestions.size(), 1);
    }

    // A new modification time with the same bytes is no change: nothing is
    // asked or reloaded, and a save does not warn of another program.
    void aTouchIsNoChange_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unedited") << false;
        QTest::newRow("edited") << true;
    }
    void aTouchIsNoChange()
    {
        QFETCH(bool, edited);
        if (edited)
            second->model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        QSignalSpy reloads(&second->model(), &QAbstractItemModel::modelReset);
        QVERIFY(touch(path));
        QTest::qWait(400);
        activate(first);
        activate(second);
        QVERIFY(asksNothing());
        QCOMPARE(reloads.count(), 0);
        QCOMPARE(second->document().hasUnsavedEdits(), edited);
        w->actions().save->trigger();
        QVERIFY(asksNothing());
    }

    // No unsaved edits, no question on closing: also after the file was
    // deleted, rewritten by another program, or after typing undone.
    void closingWithoutEditsNeverAsks_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("file deleted") << "delete";
        QTest::newRow("file rewritten") << "rewrite";
        QTest::newRow("typing undone") << "undo";
    }
    void closingWithoutEditsNeverAsks()
    {
        QFETCH(QString, what);
        delete subWindowOf(first);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        if (what == u"delete") {
            QVERIFY(QFile::remove(path));
            second->document().checkFileOnDisk();
            QCOMPARE(fakePrompts->messages.size(), 1); // told once that the file went
            fakePrompts->messages.clear();
        } else if (what == u"rewrite") {
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"theirs", "x"}})).ok);
            second->document().checkFileOnDisk();
        } else {
            second->textEditor().widget()->setFocus();
            QTest::keyClicks(second->textEditor().widget(), QStringLiteral("typed"));
            QVERIFY(second->document().isModified());
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(second->textEditor().widget(), Qt::Key_Z, Qt::ControlModifier);
        }
        QVERIFY(subWindowOf(second)->close());
        QVERIFY(asksNothing());
    }

    // F5 asks only when the document really differs from what it last
    // loaded or saved, and says what would be lost.
    void reloadAsksOnlyAboutRealEdits_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("edits kept, then undone: no question") << true;
        QTest::newRow("edits kept: asked") << false;
    }
    void reloadAsksOnlyAboutRealEdits()
    {
        QFETCH(bool, undo);
        delete subWindowOf(first);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        second->textEditor().widget()->setFocus();
        QTest::keyClicks(second->textEditor().widget(), QStringLiteral("typed"));
        QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"theirs", "x"}})).ok);
        fakePrompts->fileChangedAnswers = {FileChangedAnswer::Keep};
        second->document().checkFileOnDisk();
        QCOMPARE(fakePrompts->fileChangedQuestions.size(), 1);
        if (undo)
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(second->textEditor().widget(), Qt::Key_Z, Qt::ControlModifier);
        fakePrompts->answers = {MessageAnswer::No};
        w->actions().reload->trigger();
        if (undo) {
            QVERIFY(fakePrompts->messages.isEmpty());
            QCOMPARE(namesOf(second->model()), QStringList{"theirs"});
        } else {
            QCOMPARE(fakePrompts->messages.size(), 1);
            QCOMPARE(fakePrompts->messages[0].text,
                     QStringLiteral("重新载入将丢弃您对 \"two.kvel\" 所做的未保存修改，是否继续？"));
            QCOMPARE(namesOf(second->model()), (QStringList{"a", "b", "c"}));
            QVERIFY(second->document().hasUnsavedEdits());
        }
    }
};

QTEST_MAIN(TestTwoWindows)
#include "tst_twowindows.moc"
