// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a document (untitled, or the given file), makes unsaved edits with a
// recovery keeper running, and once the record is written saves what the
// document holds to EXPECTED and prints "ready". The test then kills it.
// With a fourth argument the edits are another kind: "large" types into the
// item "big" at its start, middle and end; "many" makes hundreds of edits
// (typing, deletions across lines, breaks, undo) all over item "medium";
// "type" types " FIRST" at the end of item "a" and " ONE" at the end of
// "b"; "recover" takes the one
// record a killed child left in FOLDER (FILE is then ignored), as a start
// that recovers it does, and types " SECOND" at the end of item "a".
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <cstdio>

namespace {

// Answers nothing and asks nothing: the child never shows a question.
class QuietPrompts final : public MessagePrompt,
                           public Beeper,
                           public Clock,
                           public SaveTargetPrompt,
                           public FileChangedPrompt
{
public:
    MessageAnswer showMessage(const QString &, MessageStyle, const QString &) override { return MessageAnswer::Ok; }
    void beep() override { }
    QString nowText() override { return QStringLiteral("2024/1/2 3:04:05"); }
    std::optional<SaveChoice> askSaveTarget(const QString &, const QString &) override { return {}; }
    FileChangedAnswer askFileChanged(const QString &, const QString &) override { return FileChangedAnswer::Keep; }

    DocumentPrompts prompts() { return {*this, *this, *this, *this, *this}; }
};

// Types into an item as the editor would, through its shown document.
void typeInto(ItemModel &model, int position, const QString &typed)
{
    ItemText &text = model.text(position);
    if (!text.hasDocument())
        text.adoptDocument(std::make_unique<QTextDocument>());
    QTextCursor cursor(text.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(typed);
}

int positionOf(const ItemModel &model, const QString &name)
{
    for (int i = 0; i < model.count(); ++i)
        if (model.name(i) == name)
            return i;
    return -1;
}

void editUntitled(KvelDocument &doc)
{
    ItemModel &m = doc.model();
    doc.setCaption(QStringLiteral("未标题-3"));
    typeInto(m, 0, QStringLiteral("打字\n第二行"));
    m.addItem(QStringLiteral("混合"), QStringLiteral("一\r\n二\r三\n四\r\n"));
    m.addItem(QStringLiteral("空"), QString());
}

void editFile(KvelDocument &doc)
{
    ItemModel &m = doc.model();
    typeInto(m, positionOf(m, QStringLiteral("b")), QStringLiteral("added\nline"));
    m.setCurrentPosition(positionOf(m, QStringLiteral("c")));
    m.commitRename(QStringLiteral("c2"));
    m.setCurrentPosition(positionOf(m, QStringLiteral("d")));
    m.removeCurrent();
    m.addItem(QStringLiteral("new"), QStringLiteral("x\r\ny\rz\n"));
    m.setCurrentPosition(1);
}

QTextDocument *shown(ItemModel &model, const QString &name)
{
    // With a layout, as the editor shows it: Qt then says where each change was.
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout();
    return model.text(positionOf(model, name)).adoptDocument(std::move(document));
}

void editLarge(KvelDocument &doc)
{
    QTextDocument *text = shown(doc.model(), QStringLiteral("big"));
    const int middle = text->characterCount() / 2;
    for (const int at : {0, middle, text->characterCount() - 1}) {
        QTextCursor cursor(text);
        cursor.setPosition(at);
        cursor.insertText(QStringLiteral("打字 typed\n"));
    }
    QTextCursor cursor(text);
    cursor.setPosition(middle + 200);
    cursor.setPosition(middle + 900, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void editMany(KvelDocument &doc)
{
    QTextDocument *text = shown(doc.model(), QStringLiteral("medium"));
    QRandomGenerator random(20);
    const QStringList pieces{QStringLiteral("字"), QStringLiteral("ab"), QStringLiteral("\n"),
                             QStringLiteral("行\r\n尾"), QStringLiteral(" ")};
    for (int i = 0; i < 600; ++i) {
        QTextCursor cursor(text);
        const int size = text->characterCount() - 1;
        cursor.setPosition(int(random.bounded(size + 1)));
        switch (random.bounded(6)) {
        case 0:
        case 1:
        case 2:
            cursor.insertText(pieces[random.bounded(int(pieces.size()))]);
            break;
        case 3: // a deletion that may take line breaks with it
            cursor.setPosition(std::min(size, cursor.position() + int(random.bounded(12))), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 4:
            text->undo();
            break;
        default: // typing on where the last key went
            cursor.insertText(QStringLiteral("k"));
            cursor.insertText(QStringLiteral("ey"));
        }
    }
}

void typeAtEndOf(ItemModel &model, const QString &name, const QString &typed)
{
    typeInto(model, positionOf(model, name), typed);
}

// What a start that recovers the work does: the document takes the record,
// which then goes; its own record is written before the old one goes.
bool recoverLeftRecord(RecoveryStore &store, RecoveryKeeper &keeper)
{
    const QStringList stale = store.staleRecords();
    if (stale.size() != 1)
        return false;
    const RecoveryStore::Loaded loaded = store.load(stale.first());
    if (loaded.status != RecoveryRecord::Status::Ok)
        return false;
    keeper.adopt(loaded.document);
    return RecoveryStore::remove(stale.first());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: %s FOLDER FILE|- EXPECTED [large|many|type|recover]\n", argv[0]);
        return 2;
    }
    QuietPrompts prompts;
    RecoveryStore store(args[1]);
    KvelDocument doc(prompts.prompts());
    doc.setCaption(QStringLiteral("untlt"));
    const QString edits = args.value(4);
    const bool untitled = args[2] == u"-";
    if (!untitled && edits != u"recover")
        doc.load(args[2]);
    RecoveryKeeper keeper(doc, store);
    keeper.setDelay(50);
    if (edits == u"recover" && !recoverLeftRecord(store, keeper))
        return 4;
    QObject::connect(&keeper, &RecoveryKeeper::recordWritten, [&] {
        QFile expected(args[3]);
        if (!expected.open(QIODevice::WriteOnly) || expected.write(KvelFormat::pack(doc.model())) < 0)
            std::exit(3);
        expected.close();
        std::printf("ready %d\n", doc.model().currentPosition());
        std::fflush(stdout);
    });
    if (edits == u"recover")
        typeAtEndOf(doc.model(), QStringLiteral("a"), QStringLiteral(" SECOND"));
    else if (edits == u"type") {
        typeAtEndOf(doc.model(), QStringLiteral("a"), QStringLiteral(" FIRST"));
        typeAtEndOf(doc.model(), QStringLiteral("b"), QStringLiteral(" ONE"));
    } else if (edits == u"large")
        editLarge(doc);
    else if (edits == u"many")
        editMany(doc);
    else if (untitled)
        editUntitled(doc);
    else
        editFile(doc);
    return app.exec();
}
