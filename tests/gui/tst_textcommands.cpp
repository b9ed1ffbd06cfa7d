// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/textfiles/TextTransfer.h"
#include "gui/DocumentWindow.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The starting text of item 笔记, with Windows breaks throughout.
const QString Old = QStringLiteral("旧的笔记\r\n第二行\r\n");
// Covers every break a file can hold: "\r\n", a lone "\n", a lone "\r", a blank line, "\r\r\n" and
// no break at the end.
const QString Mixed = QStringLiteral("甲\r\n乙\n丙\r丁\r\n\n\r\r\n末");

// QStringEncoder writes no BOM by default, so the UTF-16 rows below prepend their BOM bytes
// themselves.
QByteArray encoded(const char *encoding, const QString &text)
{
    return QStringEncoder(encoding).encode(text);
}

// The item texts of the Kvel file at path, as a load reads them.
QStringList storedTexts(const QString &path)
{
    QStringList texts;
    // Each parsed item is a name and text pair; only the texts are kept, in file order.
    for (const auto &item : KvelFormat::parse(readAll(path)).items)
        texts << item.second;
    return texts;
}

} // namespace

// 导入内容 and 导出内容 through the real actions on a shown document whose
// current item "笔记" holds Old; the dialogs are answered by FakePrompts.
class TestTextCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_kvel;
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> w;

    // The window whose document the actions act on; after init it holds notes.kvel.
    DocumentWindow *doc() const { return w->activeDocumentWindow(); }
    // The text of the document's current item, which after init is 笔记.
    QString itemText() const { return doc()->model().text(doc()->model().currentPosition()).text(); }

    QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        writeAll(path, bytes);
        return path;
    }

    void importFile(const QString &path)
    {
        // The outcome is queued before the trigger, so the fake answers the import's open dialog
        // with path.
        fakePrompts->dialogOutcomes << FakePrompts::chosen(path);
        w->actions().importText->trigger();
    }

    // Saves the document to its own file and reads back what was written.
    QString savedItemText()
    {
        w->actions().save->trigger();
        // Item 0 of the saved file is 笔记, the item every test edits.
        return storedTexts(m_kvel).value(0);
    }

private Q_SLOTS:
    // Each test gets fresh fake prompts, settings in the temporary folder and a shown window with
    // notes.kvel open, its first item 笔记 current and in the editor.
    void init()
    {
        fakePrompts = std::make_unique<FakePrompts>();
        settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
        KvelFormat::Items items{{QStringLiteral("笔记"), Old}, {QStringLiteral("其他"), QStringLiteral("x")}};
        PropertyBag bag;
        KvelFormat::fillPack(bag, items);
        m_kvel = fileWith(QStringLiteral("notes.kvel"), bag.contents());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openAtStart({m_kvel});
        QCOMPARE(doc()->model().currentName(), QStringLiteral("笔记"));
        QCOMPARE(doc()->textEditor().shownItem(), &doc()->model().text(0)); // shown in the editor
    }
    void cleanup()
    {
        // Spare No answers cover any save-before-close question as the window is destroyed, so
        // nothing is written. The window is reset first because it was built on the prompts and
        // settings.
        for (int i = 0; i < 10; ++i)
            fakePrompts->answers << MessageAnswer::No;
        w.reset();
        settings.reset();
        fakePrompts.reset();
    }

    void importDecodesByTheBytesAndKeepsEveryBreak_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        const QString chinese = QStringLiteral("中文笔记：€ 𠀋\r\n第二行\r\n");
        QTest::newRow("UTF-8") << chinese.toUtf8() << chinese;
        // The BOM is decoded away and is not part of the item's text.
        QTest::newRow("UTF-8 with BOM, not kept") << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << chinese;
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + encoded("UTF-16LE", chinese) << chinese;
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + encoded("UTF-16BE", chinese) << chinese;
        QTest::newRow("GB18030") << encoded("GB18030", chinese) << chinese;
        QTest::newRow("mixed breaks") << Mixed.toUtf8() << Mixed;
        QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
        // An empty file imports as an empty text, not as a refusal.
        QTest::newRow("empty file") << QByteArray() << QString();
    }
    void importDecodesByTheBytesAndKeepsEveryBreak()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        importFile(fileWith(QStringLiteral("in.txt"), file));

        QCOMPARE(fakePrompts->dialogRequests.size(), 1);
        const FakePrompts::DialogRequest &asked = fakePrompts->dialogRequests.constFirst();
        QCOMPARE(asked.kind, FakePrompts::DialogRequest::Kind::OpenText);
        QCOMPARE(asked.title, QStringLiteral("导入文本文件"));
        const QList<FileFilter> textTypes{{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")},
                                          {QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")}};
        // The request keeps "*.*"; the change to "*" happens only in the Qt layer.
        QCOMPARE(asked.filters, textTypes);
        QVERIFY(fakePrompts->messages.isEmpty());
        QCOMPARE(itemText(), text);
        QCOMPARE(doc()->textEditor().shownItem(), &doc()->model().text(0)); // the editor shows it
        // The editor shows each break as "\n" while the item keeps them as read: Mixed's "丙\r丁" is
        // shown as "丙\n丁".
        QCOMPARE(doc()->textEditor().shownText(),
                 QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
        // Saving writes the item back with the breaks exactly as imported.
        QCOMPARE(savedItemText(), text);
        QCOMPARE(storedTexts(m_kvel).value(1), QStringLiteral("x")); // the other item untouched
    }

    void refusedImportChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file"); // "big" makes a sparse file just over 64 MB
        QTest::addColumn<QString>("reason");
        QTest::newRow("binary") << QStringLiteral("photo.txt") << QByteArray("GIF89a\0\x01\x02", 9)
                                << QStringLiteral("文件含有控制字符，不是文本文件。");
        QTest::newRow("none of the encodings")
            << QStringLiteral("odd.txt") << QByteArray("\x81\x20\xFF")
            << QStringLiteral("文件的编码无法识别，只能导入 UTF-8、带 BOM 的 UTF-16 或 GB18030 编码的文本文件。");
        QTest::newRow("over 64 MB")
            << QStringLiteral("big.txt") << QByteArray("big") << QStringLiteral("文件大于 64 MB，不能导入。");
    }
    void refusedImportChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        const QString path = fileWith(name, file);
        // Resizing to 64 MiB plus one byte, 67108865, makes the file one byte too big to import.
        if (file == "big")
            QVERIFY(QFile(path).resize(64 * 1024 * 1024 + 1));
        // The packed document before the import; it must be unchanged afterwards.
        const QByteArray before = doc()->document().pack();

        importFile(path);

        QCOMPARE(fakePrompts->messages.size(), 1);
        // The refusal names the file, gives the reason and says the item is untouched, each part
        // on its own "\r\n" line.
        QCOMPARE(fakePrompts->messages[0].text,
                 QStringLiteral("无法导入文件 \"") + path + QStringLiteral("\"：\r\n") + reason
                     + QStringLiteral("\r\n当前项的内容没有改动。"));
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("导入失败"));
        QCOMPARE(fakePrompts->messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(doc()->document().pack(), before);
        QVERIFY(!doc()->textEditor().isUndoAvailable());
        QVERIFY(doc()->document().matchesFile(m_kvel)); // closing would not even ask
    }

    void cancelledImportAsksNothingMore()
    {
        w->actions().importText->trigger(); // no scripted outcome: cancelled
        QCOMPARE(fakePrompts->dialogRequests.size(), 1);
        QVERIFY(fakePrompts->messages.isEmpty());
        QCOMPARE(itemText(), Old);
    }

    void ctrlZInTheEditorUndoesTheImport()
    {
        importFile(fileWith(QStringLiteral("in.txt"), Mixed.toUtf8()));
        QCOMPARE(itemText(), Mixed);
        QWidget *editor = doc()->textEditor().widget();
        editor->setFocus();
        // Ctrl+Z in the editor undoes the whole import as one step.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(itemText(), Old);
        QCOMPARE(savedItemText(), Old);
        QVERIFY(!doc()->textEditor().isUndoAvailable()); // it was one step

        // Ctrl+Shift+Z redoes it.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(itemText(), Mixed);
        QCOMPARE(savedItemText(), Mixed);
    }

    void exportWritesTheExactText_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        // Each row pairs the typed name and the filter value given to FakePrompts::chosen with the
        // file expected on disk; ".txt" is added only when missing, and "out.TXT" counts as having
        // it.
        QTest::newRow("text type adds .txt") << QStringLiteral("out") << 1 << QStringLiteral("out.txt");
        QTest::newRow("text type, .TXT already") << QStringLiteral("out.TXT") << 1 << QStringLiteral("out.TXT");
        QTest::newRow("every file: as typed") << QStringLiteral("out.md") << 2 << QStringLiteral("out.md");
    }
    void exportWritesTheExactText()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, written);
        importFile(fileWith(QStringLiteral("in.txt"), Mixed.toUtf8())); // an item with every kind of break
        // The name holds ':' and '?', which the suggested export name turns into '_' each:
        // "笔记_2024_.txt".
        doc()->model().commitRename(QStringLiteral("笔记:2024?"));
        fakePrompts->dialogOutcomes << FakePrompts::chosen(m_dir.filePath(chosen), filter);
        w->actions().exportText->trigger();

        const FakePrompts::DialogRequest &asked = fakePrompts->dialogRequests.constLast();
        QCOMPARE(asked.kind, FakePrompts::DialogRequest::Kind::SaveText);
        QCOMPARE(asked.title, QStringLiteral("导出到文本文件"));
        QCOMPARE(asked.initialName, m_dir.filePath(QStringLiteral("笔记_2024_.txt"))); // in the document's folder
        QCOMPARE(asked.filters, TextTransfer::textFileFilters());
        QVERIFY(fakePrompts->messages.isEmpty());
        // The exported bytes are Mixed's UTF-8 with no BOM and every break as held.
        QCOMPARE(readAll(m_dir.filePath(written)), Mixed.toUtf8()); // no BOM, every break as held
    }

    // An untitled document has no folder: the dialog is offered the name
    // alone and starts in the last folder used.
    void exportOfAnUntitledDocumentOffersTheNameAlone()
    {
        // An untitled document suggests the bare item name plus ".txt", with no folder.
        w->newUntitled();
        w->actions().exportText->trigger();
        QCOMPARE(fakePrompts->dialogRequests.constLast().initialName, QStringLiteral("Default.txt"));
    }

    void exportAsksBeforeReplacing_data()
    {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("yes") << MessageAnswer::Yes << true;
        QTest::newRow("no") << MessageAnswer::No << false;
        // Cancel from Escape leaves the file in place, just as No does.
        QTest::newRow("escape") << MessageAnswer::Cancel << false;
    }
    void exportAsksBeforeReplacing()
    {
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, replaced);
        const QByteArray old("an older, longer file that was there first");
        const QString path = fileWith(QStringLiteral("there.txt"), old);
        fakePrompts->dialogOutcomes << FakePrompts::chosen(path);
        fakePrompts->answers << answer;
        w->actions().exportText->trigger();

        QCOMPARE(fakePrompts->messages.size(), 1);
        QCOMPARE(fakePrompts->messages[0].text,
                 QStringLiteral("文件 \"") + path + QStringLiteral("\" 已存在，\r\n是否继续？"));
        QCOMPARE(fakePrompts->messages[0].style, MessageStyle::QuestionYesNo);
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("保存文件"));
        // Replacing writes Old, the current item's text, as UTF-8.
        QCOMPARE(readAll(path), replaced ? Old.toUtf8() : old);
    }

    void failedExportKeepsTheOldFileAndSaysWhy()
    {
        const QByteArray old("old bytes");
        const QString path = fileWith(QStringLiteral("full.txt"), old);
        // A 300-character text is larger than the 64-byte limit set below, so the write must fail.
        doc()->model().text(0).replaceAll(QString(300, u'x'));
        fakePrompts->dialogOutcomes << FakePrompts::chosen(path);
        fakePrompts->answers << MessageAnswer::Yes; // replace it
        {
            // The limit holds only inside this block, for the export alone.
            FileSizeLimit diskFull(64);
            w->actions().exportText->trigger();
        }
        // Two messages: the replace question answered Yes, then the failure.
        QCOMPARE(fakePrompts->messages.size(), 2);
        const FakePrompts::Message &failure = fakePrompts->messages[1];
        QVERIFY2(failure.text.startsWith(QStringLiteral("无法导出到文件 \"") + path + QStringLiteral("\"：\r\n")),
                 qPrintable(failure.text));
        QVERIFY(failure.text.endsWith(QStringLiteral("\r\n磁盘上原有的文件没有改动。")));
        QVERIFY(failure.text.size() > 40); // the system's reason is in between
        QCOMPARE(failure.title, QStringLiteral("导出失败"));
        QCOMPARE(failure.style, MessageStyle::WarningOk);
        QCOMPARE(readAll(path), old);
        // No temporary or partial file is left beside full.txt.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("full*")}, QDir::Files), QStringList{"full.txt"});
    }

    void commandsFollowTheOpenDocument()
    {
        const MainWindow::Actions &a = w->actions();
        QVERIFY(a.importText->isEnabled());
        QVERIFY(a.exportText->isEnabled());
        QVERIFY(w->editMenu()->actions().contains(a.importText));
        QVERIFY(w->editMenu()->actions().contains(a.exportText));
        fakePrompts->answers << MessageAnswer::No;
        // Closing the only document, without saving, leaves a new untitled one, so the commands
        // stay enabled.
        a.closeWindow->trigger(); // a fresh untitled document takes its place
        QVERIFY(a.importText->isEnabled());
        w->mdiArea()->closeAllSubWindows();
        // With no document open, both commands are disabled.
        QVERIFY(!a.importText->isEnabled());
        QVERIFY(!a.exportText->isEnabled());
    }
};

QTEST_MAIN(TestTextCommands)
#include "tst_textcommands.moc"
