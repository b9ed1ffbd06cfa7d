// SPDX-License-Identifier: GPL-3.0-or-later
// Loads a document, adds an item and saves it once, with the fault shim
// armed around the save. Prints the save's result, the messages shown and
// how many calls of each kind the save made.
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <dlfcn.h>

namespace {

// Prints the title and the text of every message; there is no dialog to
// answer. A question is answered No, or Yes when the driver was told so.
class PrintingPrompts final : public MessagePrompt,
                              public Beeper,
                              public Clock,
                              public SaveTargetPrompt,
                              public FileChangedPrompt
{
public:
    bool answerYes = false;

    MessageAnswer showMessage(const QString &text, MessageStyle style, const QString &title) override
    {
        std::printf("message %s\n", qPrintable(title));
        std::printf("text %s\n", qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));
        if (style == MessageStyle::WarningOk)
            return MessageAnswer::Ok;
        return answerYes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    void beep() override { }
    QString nowText() override { return QStringLiteral("now"); }
    std::optional<SaveChoice> askSaveTarget(const QString &, const QString &) override { return {}; }
    FileChangedAnswer askFileChanged(const QString &, const QString &) override { return FileChangedAnswer::Keep; }
};

void call(const char *symbol)
{
    if (auto fn = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, symbol)))
        fn();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s FILE EXPECTED-OUT [--big] [--yes]\n", argv[0]);
        return 2;
    }
    PrintingPrompts prompts;
    prompts.answerYes = args.contains(QStringLiteral("--yes"));
    KvelDocument doc({prompts, prompts, prompts, prompts, prompts});
    doc.load(args[1]);
    const bool big = args.contains(QStringLiteral("--big"));
    doc.model().addItem(QStringLiteral("新的项"), big ? QString(512 * 1024, u'x') : QStringLiteral("new text\r\n"));
    QFile expected(args[2]);
    if (!expected.open(QIODevice::WriteOnly) || expected.write(KvelFormat::pack(doc.model())) < 0)
        return 3;
    expected.close();
    std::fflush(stdout);

    call("kvel_fault_arm");
    const int result = doc.save() ? 0 : 1;
    call("kvel_fault_disarm");
    if (auto report = reinterpret_cast<void (*)(FILE *)>(dlsym(RTLD_DEFAULT, "kvel_fault_report")))
        report(stdout);
    std::printf("result %d\n", result);
    return 0;
}
