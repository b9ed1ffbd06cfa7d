// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Translation.h"
#include "gui/QtPrompts.h"
#include "core/textfiles/TextTransfer.h"
#include "core/document/KvelDocument.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QAccessible>
#include <QLabel>
#include <QApplication>
#include <QFileDialog>
#include <QTreeView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Brace-initialises a RecoveryQuestion from four values in order: a title, the lead-in line, the
// given document names and the closing question.
RecoveryQuestion recoveryQuestion(const QStringList &documents)
{
    return {QStringLiteral("标题"), QStringLiteral("以下文档有未保存的修改："), documents,
            QStringLiteral("恢复还是丢弃？")};
}

} // namespace

class TestQtPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtPrompts::nameFilters turns the editor's filter list into Qt's "name (patterns)" strings,
    // one per entry, in the same order.
    void kvelFilterBecomesQtNameFilters()
    {
        const QStringList filters = QtPrompts::nameFilters(kvelFileFilters());
        // "*.*" would hide files without a dot here; every file is "*".
        QCOMPARE(filters, (QStringList{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("所有文件 (*)")}));
    }

    // The real message box, answered from the keyboard.
    void aMessageBoxAnswersByKey_data()
    {
        // Each row pairs a message style with the key pressed on the real box and the answer
        // showMessage must return for it.
        QTest::addColumn<MessageStyle>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("yes/no/cancel, escape cancels")
            << MessageStyle::QuestionYesNoCancel << int(Qt::Key_Escape) << MessageAnswer::Cancel;
        QTest::newRow("yes/no/cancel, enter is yes")
            << MessageStyle::QuestionYesNoCancel << int(Qt::Key_Return) << MessageAnswer::Yes;
        QTest::newRow("yes/no, escape is no")
            << MessageStyle::QuestionYesNo << int(Qt::Key_Escape) << MessageAnswer::No;
        QTest::newRow("warning yes/no, escape is no")
            << MessageStyle::WarningYesNo << int(Qt::Key_Escape) << MessageAnswer::No;
        // WarningOk has a single button, so Escape can only take it and the answer is Ok rather
        // than Cancel.
        QTest::newRow("warning ok, escape is ok")
            << MessageStyle::WarningOk << int(Qt::Key_Escape) << MessageAnswer::Ok;
    }
    // showMessage blocks in the box's own event loop, so the zero-delay timer queued first is what
    // runs inside that loop: it finds the box as the active modal widget, records its text and
    // presses the row's key.
    void aMessageBoxAnswersByKey()
    {
        QFETCH(MessageStyle, style);
        QFETCH(int, key);
        QFETCH(MessageAnswer, answer);
        QWidget owner;
        owner.show();
        QString shownText;
        // The timer must be queued before the blocking call; queued after it, it would fire only
        // once the box had already closed.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        QtPrompts prompts;
        // The text goes in with "\r\n" and must be shown with "\n", so the prompt turns each
        // Windows break into a plain one before display.
        QCOMPARE(prompts.showMessage(QStringLiteral("第一行\r\n第二行"), style, QStringLiteral("标题")), answer);
        QCOMPARE(shownText, QStringLiteral("第一行\n第二行"));
    }

    // The questions with named buttons, on the real box: their texts and
    // accessible names, Escape as the safe answer, Enter as the default (the
    // one that loses nothing), a click on the first.
    void namedButtonQuestions_data()
    {
        // The expected index picks from the answers arrays further down: for recovery 0 is
        // Recover, 1 Discard and 2 Later; for a changed file 0 is Reload and 1 Keep.
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected"); // the index of the button taken
        QTest::newRow("recovery, escape is later") << true << "escape" << 2;
        QTest::newRow("recovery, enter recovers") << true << "enter" << 0;
        QTest::newRow("recovery, 恢复 clicked") << true << "click" << 0;
        QTest::newRow("file changed, escape keeps") << false << "escape" << 1;
        QTest::newRow("file changed, enter keeps") << false << "enter" << 1;
        QTest::newRow("file changed, 重新载入 clicked") << false << "click" << 0;
    }
    // Whether the prompt is a QMessageBox or another dialog, the timer records every push button's
    // text and accessible name, then answers by Escape, Return or a click on the first button.
    void namedButtonQuestions()
    {
        QFETCH(bool, recovery);
        QFETCH(QString, answer);
        QFETCH(int, expected);
        QWidget owner;
        owner.show();
        QStringList texts, names;
        QTimer::singleShot(0, [&] {
            QWidget *question = QApplication::activeModalWidget();
            QVERIFY(question);
            // box stays null when the prompt is not a QMessageBox; the click branch falls back to
            // the found buttons then.
            auto *box = qobject_cast<QMessageBox *>(question);
            // findChildren finds the buttons in either kind of dialog; their order is the order
            // the texts are compared in below.
            const QList<QPushButton *> buttons = question->findChildren<QPushButton *>();
            for (QAbstractButton *button : buttons) {
                texts << button->text();
                names << button->accessibleName();
            }
            // Return goes to the widget holding focus when there is one, as a real keypress would,
            // and to the dialog itself otherwise.
            if (answer == u"escape")
                QTest::keyClick(question, Qt::Key_Escape);
            else if (answer == u"enter")
                QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Return);
            else
                (box ? box->buttons().constFirst() : buttons.constFirst())->click();
        });
        QtPrompts prompts;
        if (recovery) {
            // With expected 2, as in "escape is later", answers[2] is Later.
            const RecoveryAnswer answers[] = {RecoveryAnswer::Recover, RecoveryAnswer::Discard, RecoveryAnswer::Later};
            QCOMPARE(prompts.askRecovery(recoveryQuestion({QStringLiteral("文字")})), answers[expected]);
            // The visible texts carry the "(&R)"-style mnemonic suffix, while the accessible names
            // checked next are the bare words without it.
            QCOMPARE(texts, (QStringList{"恢复(&R)", "丢弃(&D)", "以后再说(&L)"}));
            QCOMPARE(names, (QStringList{"恢复", "丢弃", "以后再说"}));
        } else {
            const FileChangedAnswer answers[] = {FileChangedAnswer::Reload, FileChangedAnswer::Keep};
            QCOMPARE(prompts.askFileChanged(QStringLiteral("文字"), QStringLiteral("标题")), answers[expected]);
            QCOMPARE(texts, (QStringList{"重新载入(&R)", "保留我的版本(&K)"}));
            QCOMPARE(names, (QStringList{"重新载入", "保留我的版本"}));
        }
    }

    // The recovery question after a crash that left 60 documents, on a
    // screen smaller than their list: the whole question stays on the
    // screen, its buttons with it, and the list scrolls.
    void aLongRecoveryQuestionFitsTheScreen()
    {
        QWidget owner;
        owner.show();
        const QRect screen = owner.screen()->availableGeometry();
        // Sixty document lines must overflow the screen for the test to mean anything, so it
        // depends on the offscreen platform's screen being no taller than 800.
        QVERIFY2(screen.height() <= 800, "the offscreen screen is small");
        QStringList documents;
        for (int i = 1; i <= 60; ++i)
            documents << QStringLiteral("“未标题-%1”（从未保存）").arg(i);
        bool scrolls = false;
        QList<QRect> shown; // the question, then each button, on the screen
        QTimer::singleShot(0, [&] {
            QWidget *question = QApplication::activeModalWidget();
            QVERIFY(question);
            // frameGeometry includes the window frame, so the title bar has to fit on the screen
            // as well.
            shown << question->frameGeometry();
            for (QAbstractButton *button : question->findChildren<QAbstractButton *>())
                if (button->isVisible())
                    shown << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            for (QAbstractScrollArea *area : question->findChildren<QAbstractScrollArea *>())
                scrolls = scrolls || (area->isVisible() && area->verticalScrollBar()->maximum() > 0);
            QTest::keyClick(question, Qt::Key_Escape);
        });
        QtPrompts prompts;
        // Escape answers Later here, as in namedButtonQuestions.
        QCOMPARE(prompts.askRecovery(recoveryQuestion(documents)), RecoveryAnswer::Later);
        // At least four rectangles: the question itself and its three buttons.
        QVERIFY(shown.size() >= 4);
        for (const QRect &rect : shown)
            QVERIFY2(screen.contains(rect),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 off the screen")
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height())));
        QVERIFY(scrolls);
    }

    // A file name is shown as it is, never read as markup: the box's text,
    // as a screen reader gets it, holds the name with its tag.
    void messagesShowFileNamesAsPlainText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("message") << QStringLiteral("message");
        QTest::newRow("file changed") << QStringLiteral("file changed");
        QTest::newRow("recovery") << QStringLiteral("recovery");
    }
    void messagesShowFileNamesAsPlainText()
    {
        QFETCH(QString, kind);
        // The text holds a "<b>" tag, an "&amp;" entity and a "\r\n"; read as rich text, the tag
        // would vanish and the entity would become "&", so the expected string keeps both and
        // changes only the break.
        const QString text = QStringLiteral("文件 \"/tmp/<b>bold.kvel\" 已发生变化，\r\n是否保存文件？ &amp;");
        QWidget owner;
        owner.show();
        QString shown;
        QTimer::singleShot(0, [&] {
            QWidget *question = QApplication::activeModalWidget();
            QVERIFY(question);
            // In a QMessageBox the text label is found by its object name; in another dialog it is
            // the second QLabel, the first being the icon.
            auto *label = qobject_cast<QMessageBox *>(question)
                ? question->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))
                : question->findChildren<QLabel *>().value(1); // after the icon
            QVERIFY(label);
            // The accessible Name is what a screen reader announces for the label.
            shown = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
            QTest::keyClick(question, Qt::Key_Escape);
        });
        QtPrompts prompts;
        if (kind == u"message")
            prompts.showMessage(text, MessageStyle::QuestionYesNoCancel, QStringLiteral("标题"));
        else if (kind == u"file changed")
            prompts.askFileChanged(text, QStringLiteral("标题"));
        else
            prompts.askRecovery({QStringLiteral("标题"), text, {}, QString()});
        QCOMPARE(shown, QStringLiteral("文件 \"/tmp/<b>bold.kvel\" 已发生变化，\n是否保存文件？ &amp;"));
    }

    void qtsOwnTextsAreChinese()
    {
        // installChineseTranslation must report success before Qt's own strings can be checked.
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        // Qt's standard button texts are looked up in the "QPlatformTheme" context; the Chinese
        // "&Yes" keeps its mnemonic as "(&Y)".
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    // The dialog's captions come from the translation; its sizes, dates and
    // the type of a folder must be Chinese too, whatever the system's locale
    // (C in the tests). Qt's catalog lacks the folder's type.
    void fileDialogShowsSizesDatesAndTypesInChinese()
    {
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(QStringLiteral("sample.kvel"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(57, 'x'));
        file.close();
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QString expectedSize = chinese.formattedDataSize(57);
        // The expected date is the file's real modification time in the Chinese short format, so
        // it matches whatever time the write gave the file.
        const QString expectedDate = chinese.toString(QFileInfo(path).lastModified(), QLocale::ShortFormat);
        QVERIFY(expectedSize.contains(QStringLiteral("字节")));

        QString shownSize, shownDate, shownFolderType;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Only the Detail view shows the size, type and date columns.
            dialog->setViewMode(QFileDialog::Detail);
            auto *view = dialog->findChild<QTreeView *>();
            QModelIndex row, folder;
            // Rows that never come show as empty texts in the comparisons.
            (void)QTest::qWaitFor([&] {
                const QAbstractItemModel *m = view->model();
                for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                    const QModelIndex name = m->index(r, 0, view->rootIndex());
                    if (name.data().toString() == u"sample.kvel")
                        row = name;
                    if (name.data().toString() == u"folder")
                        folder = name;
                }
                return row.isValid() && folder.isValid();
            });
            if (row.isValid()) {
                // Columns 1, 2 and 3 hold size, type and date; column 0 is the name.
                shownSize = row.siblingAtColumn(1).data().toString();
                shownDate = row.siblingAtColumn(3).data().toString();
            }
            if (folder.isValid())
                shownFolderType = folder.siblingAtColumn(2).data().toString();
            dialog->reject();
        });
        QtPrompts prompts;
        QVERIFY(!prompts.askSaveTarget(QStringLiteral("保存 Kvel 文件"), path));
        QCOMPARE(shownSize, expectedSize);
        QCOMPARE(shownDate, expectedDate);
        QCOMPARE(shownFolderType, QStringLiteral("文件夹"));
    }

    // The export dialog lists the text type first and says which type was
    // chosen, so the window knows whether to add ".txt".
    void textFileDialogOffersTheTextTypes()
    {
        QTemporaryDir dir;
        const QString typed = dir.filePath(QStringLiteral("导出"));
        QString title;
        QStringList filters;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            // Selects the second filter, "所有文件 (*)", so the returned filterIndex must be 1.
            dialog->selectNameFilter(filters.value(1));
            dialog->selectFile(typed);
            // QFileDialog's accept is protected, so the call goes through QDialog; being virtual,
            // it still runs the file dialog's own accept.
            static_cast<QDialog *>(dialog)->accept(); // as the 保存 button does
        });
        QtPrompts prompts;
        const std::optional<FileChoice> choice =
            prompts.askTextFile(TextFilePrompt::Purpose::Save, QStringLiteral("导出到文本文件"),
                                QStringLiteral("笔记.txt"), TextTransfer::textFileFilters());
        QCOMPARE(title, QStringLiteral("导出到文本文件"));
        // The "*.*" of the text filter list comes out as "*", as the Kvel filter's does in the
        // first test.
        QCOMPARE(filters, (QStringList{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*)")}));
        QVERIFY(choice);
        QCOMPARE(choice->path, typed);
        QCOMPARE(choice->filterIndex, 1);
    }

    // A whole path starts the dialog in its folder; a name alone starts it
    // in the folder of the last file chosen in any of the dialogs.
    void fileDialogsStartInTheRightFolder()
    {
        QTemporaryDir first, second;
        QStringList startedIn;
        const auto answer = [&](const QString &chosen) {
            // chosen is captured by value because the lambda argument is gone by the time the
            // timer fires; startedIn lives until the end of the test.
            QTimer::singleShot(0, this, [&startedIn, chosen] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                startedIn << dialog->directory().absolutePath();
                if (chosen.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(chosen);
                static_cast<QDialog *>(dialog)->accept();
            });
        };
        QtPrompts prompts;
        // Each answer call queues the reply for the next dialog only; an empty name cancels it.
        answer(first.filePath(QStringLiteral("doc.kvel")));
        QVERIFY(prompts.askSaveTarget(QStringLiteral("保存"), second.filePath(QStringLiteral("doc.kvel"))));
        answer({});
        prompts.askSaveTarget(QStringLiteral("保存"), QStringLiteral("未标题-2"));
        answer({});
        prompts.askTextFile(TextFilePrompt::Purpose::Save, QStringLiteral("导出"), QStringLiteral("x.txt"),
                            TextTransfer::textFileFilters());
        answer(second.filePath(QStringLiteral("in.txt")));
        prompts.askTextFile(TextFilePrompt::Purpose::Open, QStringLiteral("导入"), {}, TextTransfer::textFileFilters());
        answer({});
        prompts.askOpenPath(QStringLiteral("打开"));
        // Traced: a full path in second starts there and first/doc.kvel is chosen; "未标题-2",
        // "x.txt" and the empty open name then start in first; second/in.txt is chosen, so the
        // last dialog starts in second.
        QCOMPARE(startedIn, (QStringList{second.path(), first.path(), first.path(), first.path(), second.path()}));
    }

    // A document saved through the real save dialog: the Kvel type adds
    // ".kvel" to the name typed, 所有文件 keeps it as typed.
    void theKvelTypeAddsItsExtension_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("saved");
        QTest::newRow("Kvel 文件") << 0 << "notes.kvel";
        QTest::newRow("所有文件") << 1 << "notes";
    }
    void theKvelTypeAddsItsExtension()
    {
        QFETCH(int, type);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->selectNameFilter(dialog->nameFilters().value(type));
            dialog->selectFile(dir.filePath(QStringLiteral("notes")));
            static_cast<QDialog *>(dialog)->accept(); // as the 保存 button does
        });
        QtPrompts prompts;
        // The one QtPrompts object fills all five prompt slots of the document.
        KvelDocument document({prompts, prompts, prompts, prompts, prompts});
        // The document is untitled, so saving goes through the real save dialog that the timer
        // answers.
        QVERIFY(document.save());
        QCOMPARE(document.path(), dir.filePath(saved));
        // The folder must hold exactly the one saved file and nothing else.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{saved});
    }

    // Saving over a file asks once, with the editor's own question; the
    // dialog's confirmation stays off.
    void replacingAFileAsksOnce()
    {
        QTemporaryDir dir;
        const QString taken = dir.filePath(QStringLiteral("taken.kvel"));
        {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old bytes");
        }
        QStringList questions;
        bool chosen = false;
        // Unlike a single shot, this 10 ms repeating timer answers each modal in turn: first the
        // file dialog, then any question its accept raises.
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                questions << box->text();
                // Every message box is recorded before Yes is clicked, so a second question from
                // any source would make the count two.
                box->button(QMessageBox::Yes)->click();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !chosen) {
                // The flag stops a later tick from selecting the file again while the dialog is
                // still open.
                chosen = true;
                dialog->selectFile(taken);
                // Accepted outside this slot, so that the timer can answer
                // what the accept itself may ask.
                QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
            }
        });
        answerer.start();
        QtPrompts prompts;
        KvelDocument document({prompts, prompts, prompts, prompts, prompts});
        QVERIFY(document.save());
        QCOMPARE(questions.size(), 1);
        // The one question must be the editor's own "已存在" text naming the chosen file.
        QVERIFY2(questions[0].startsWith(QStringLiteral("文件 \"") + taken + QStringLiteral("\" 已存在")),
                 qPrintable(questions[0]));
        QVERIFY(document.matchesFile(taken));
    }

    void clockTextEndsWithTheTime()
    {
        QtPrompts prompts;
        const QString now = prompts.nowText();
        // Requires a non-blank start, then a space and a 24-hour H:MM:SS time whose hour has no
        // leading zero: "9:05:03" and "23:59:59" match, "09:05:03" does not.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
    }
};

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
