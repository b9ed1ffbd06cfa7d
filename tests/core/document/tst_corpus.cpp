// SPDX-License-Identifier: GPL-3.0-or-later
// Replays every file of the fuzzing corpus through the strict reader, the
// load path and the differential checks, so whatever the fuzzers once found
// stays fixed.
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "fuzz/DifferentialChecks.h"
#include "support/FakePrompts.h"

#include <QDir>
#include <QtTest>

class TestCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFileIsRefusedOrRoundTrips_data() { corpusFiles(); }
    void everyFileIsRefusedOrRoundTrips()
    {
        const QByteArray bytes = fetchedBytes();

        // Any file the bag reader accepts must save back to the same bytes.
        if (const auto bag = PropertyBag::fromContents(bytes))
            QCOMPARE(bag->contents(), bytes);

        FakePrompts fakePrompts;
        const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
        // Files the format parser refuses have nothing more to check.
        if (parsed.status != KvelFormat::Status::Ok)
            return;
        ItemModel model(fakePrompts);
        // Items go through an ItemModel, so the model's pack path is what gets tested.
        model.replaceItems(KvelFormat::Items(parsed.items));
        const QByteArray packed = KvelFormat::pack(model);
        const KvelFormat::Parsed again = KvelFormat::parse(packed);
        QCOMPARE(int(again.status), int(KvelFormat::Status::Ok));
        QCOMPARE(again.items, parsed.items);
        // A file that went through the model must parse again with no names refused.
        QCOMPARE(again.refusedNames, 0);
    }

    void everyFileGetsOneAnswerBothWays_data() { corpusFiles(); }
    void everyFileGetsOneAnswerBothWays()
    {
        const QByteArray bytes = fetchedBytes();
        // Returns null when both paths agree; otherwise the text it returns is the failure
        // message.
        const char *problem = Differential::anyDisagreement(bytes);
        QVERIFY2(!problem, problem);
    }

private:
    static void corpusFiles()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(KVEL_CORPUS_DIR));
        const QStringList files = corpus.entryList(QDir::Files);
        // Having at least 10 files keeps a wrong or empty corpus folder from passing with no rows.
        // Files ending in .py or .md are not corpus inputs.
        QVERIFY(files.size() >= 10);
        for (const QString &name : files)
            if (!name.endsWith(QStringLiteral(".py")) && !name.endsWith(QStringLiteral(".md")))
                QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
    static QByteArray fetchedBytes()
    {
        QFETCH(QString, path);
        QFile file(path);
        // A file that cannot be read stops the whole run instead of failing one row.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        return file.readAll();
    }
};

QTEST_GUILESS_MAIN(TestCorpus)
#include "tst_corpus.moc"
