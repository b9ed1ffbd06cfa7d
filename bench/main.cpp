// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the editor at 1, 1,000 and 32,767 items. Run with ./dev bench.
// Prints a table, then one "RESULT <name> <value> <unit>" line per figure and
// one "RATIO <name> <value>" line per budget.
#include "gui/MainWindow.h"
#include "core/search/FindAllSearch.h"
#include "core/document/KvelFormat.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryStore.h"
#include "core/files/SafeFileWriter.h"
#include "core/bytes/Utf8Check.h"
#include "core/items/TextBuffer.h"
#include "core/textfiles/TextTransfer.h"
#include "core/search/TextSearch.h"
#include "core/files/WholeFile.h"
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/FindResultsPanel.h"
#include "gui/ItemEditor.h"
#include "QtParts.h"
#include "gui/TextView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QProcess>
#include <chrono>
#include <QRandomGenerator>
#include <QSettings>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Answers No to every question, so closing a changed document never waits.
class BenchPrompts final : public AllPrompts
{
public:
    // Raised by each showMessage call; expressionsChild prints it to show how many messages a
    // refused replace-all produced.
    int messages = 0; // messages shown

    // Only an OK-style warning gets Ok and every other question gets No. A changed document
    // therefore closes without saving, and nothing waits for a person.
    MessageAnswer showMessage(const QString &, MessageStyle style, const QString &) override
    {
        ++messages;
        return style == MessageStyle::WarningOk ? MessageAnswer::Ok : MessageAnswer::No;
    }
    // Beeps are counted instead of sounded; measureHostileInputs records the count after a load.
    void beep() override { ++beeps; }
    // Each call returns the next integer as text, "1", "2" and so on, so successive values differ
    // without reading a clock.
    QString nowText() override { return QString::number(++m_tick); }
    // Every save, open and text-file dialog reads as cancelled, so no measurement can stop on a
    // file choice.
    std::optional<SaveChoice> askSaveTarget(const QString &, const QString &) override { return {}; }
    std::optional<QString> askOpenPath(const QString &) override { return {}; }
    void showAbout(const QString &, const QString &) override { }
    std::optional<FileChoice> askTextFile(Purpose, const QString &, const QString &, const QList<FileFilter> &) override
    {
        return {};
    }

    // A file changed on disk is kept as it is, and any recovery offer is put off, so neither
    // question interrupts a run.
    FileChangedAnswer askFileChanged(const QString &, const QString &) override { return FileChangedAnswer::Keep; }
    RecoveryAnswer askRecovery(const RecoveryQuestion &) override { return RecoveryAnswer::Later; }

    // Raised by beep() and read directly by the measurements.
    int beeps = 0;

private:
    int m_tick = 0;
};

// One recorded measurement; the unit is printed after the value in the table and in the RESULT
// lines.
struct Figure {
    QString name;
    double value;
    QString unit;
};

// Every measurement is a member, so the figures live in one Benchmark
// object that main() makes, not in a global.
class Benchmark
{
public:
    // Reads the first argument after the program name. It runs one child mode or one group, or,
    // when no argument is given, every measurement followed by every budget.
    int run(const QStringList &args);
    int loadFiguresOnly();
    void measureFile(const QString &folder, int n, bool loadOnly);

private:
    // Kept in the order recorded; figure() looks names up here and printResults prints them all.
    QList<Figure> m_figures;

    void measureQtPartsFigures()
    {
        // Ratios from measureQtParts have an empty unit. They are printed at once as RATIO lines
        // and never stored, so only the timings reach the RESULT lines.
        std::printf("\nown parts against Qt's\n");
        for (const QtPartsFigure &f : measureQtParts()) {
            if (f.unit.isEmpty())
                std::printf("RATIO %s %.3f\n", qPrintable(f.name), f.value);
            else
                record(f.name, f.value, f.unit);
        }
    }

    // Stores the figure and prints its table row at once. The flush makes each row appear as soon
    // as it is measured, also when stdout is a pipe.
    void record(const QString &name, double value, const QString &unit)
    {
        m_figures.append({name, value, unit});
        std::printf("  %-28s %12.3f %s\n", qPrintable(name), value, qPrintable(unit));
        std::fflush(stdout);
    }

    // The first figure with that name wins. A name never recorded gives 0, which the budget lines
    // then show as the value.
    double figure(const QString &name)
    {
        for (const Figure &f : m_figures)
            if (f.name == name)
                return f.value;
        return 0;
    }

    // The wall-clock time of one call, in milliseconds, read with nanosecond resolution.
    static double millis(const std::function<void()> &work)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Sorts its own copy and takes the element at half the size: of 5 values the third smallest,
    // of 4 the third (the upper middle). An empty list gives 0.
    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0 : values[values.size() / 2];
    }

    // Calls run the given number of times and collects what each call returns, usually a millis()
    // result, so any setup inside run stays outside the timed part.
    static double medianOf(int repetitions, const std::function<double()> &run)
    {
        QList<double> values;
        for (int i = 0; i < repetitions; ++i)
            values << run();
        return median(values);
    }

    // About 1 KB of mixed ASCII and Chinese with "\r\n" line endings.
    static QString itemText(int seed)
    {
        QString text;
        // The whole text is re-encoded after each line to measure its UTF-8 size. The loop stops
        // at the first line that reaches 1000 bytes, so every text runs slightly over. The seed
        // appears on every line, so each item's text differs.
        for (int line = 0; text.toUtf8().size() < 1000; ++line)
            text += QStringLiteral("第%1行 line %2: 今天的笔记, some notes and 一些文字。\r\n").arg(line).arg(seed);
        return text;
    }

    static QString documentPath(const QString &folder, int items)
    {
        // For example, folder "/tmp/b" and 1000 items give "/tmp/b/doc-1000.kvel". The full run
        // finds the 32,767-item file again by this name to read its size.
        return QStringLiteral("%1/doc-%2.kvel").arg(folder).arg(items);
    }

    static QString makeDocument(const QString &folder, int items)
    {
        KvelFormat::Items all;
        all.reserve(size_t(items));
        // Names run "项目-0", "项目-1" and so on; the result of the write is not checked.
        for (int i = 0; i < items; ++i)
            all.emplace_back(QStringLiteral("项目-%1").arg(i), itemText(i));
        PropertyBag pb;
        KvelFormat::fillPack(pb, all);
        const QString path = documentPath(folder, items);
        SafeFileWriter::write(path, pb.contents());
        return path;
    }

    static void paint(DocumentWindow *doc)
    {
        // repaint paints at once instead of scheduling a paint, so a timed span includes drawing
        // both the item list and the editor.
        doc->itemList()->viewport()->repaint();
        doc->textEditor().viewport()->repaint();
    }

    // Objects handed to deleteLater are destroyed now, inside the timed span, rather than on a
    // later turn of the loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void measureFloor(int n, const QString &path)
    {
        // The floor of a load that decodes: read the whole file and decode it to a QString,
        // building nothing from it. The figure is the median of five runs.
        record(QStringLiteral("floor_%1").arg(n),
               medianOf(5,
                        [&] {
                            return millis([&] {
                                // A failed read gives empty bytes, and the run then times only the
                                // attempt.
                                const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
                                QStringDecoder decoder(QStringConverter::Utf8);
                                const QString text = decoder.decode(bytes);
                                Q_UNUSED(text);
                            });
                        }),
               QStringLiteral("ms"));
    }

    static DocumentWindow *openAndPaint(MainWindow &main, const QString &path)
    {
        // The window that openFile makes is taken to be the active one, and its list and editor
        // are both painted before returning.
        main.openFile(path);
        DocumentWindow *doc = main.activeDocumentWindow();
        paint(doc);
        return doc;
    }

    static void closeActive(MainWindow &main)
    {
        // A current sub-window must exist. Pending deletions then run, so whatever the close
        // scheduled for deletion is destroyed inside the timed span.
        main.mdiArea()->currentSubWindow()->close();
        flushDeletes();
    }

    // The parts of a load without any window: the strict scan of bytes already
    // in memory, and the document's whole load from the file.
    void measureLoadParts(int n, const QString &path)
    {
        // The file is read once outside the timer, and every parse works on the same bytes.
        const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
        record(QStringLiteral("load_parse_%1").arg(n),
               medianOf(5, [&] { return millis([&] { KvelFormat::parseStored(bytes); }); }), QStringLiteral("ms"));
        BenchPrompts prompts;
        record(QStringLiteral("load_document_%1").arg(n),
               medianOf(5,
                        [&] {
                            // Each run gets a fresh document, made before its timer starts, so
                            // only the load is measured.
                            KvelDocument document(prompts.documentPrompts());
                            return millis([&] { document.load(path); });
                        }),
               QStringLiteral("ms"));
    }

    // A bag of "/version", one item "a" and an index that names it ten
    // million times.
    static QByteArray indexRepeatingOneName()
    {
        // u32 appends a value as four bytes, lowest byte first, so 3 becomes 03 00 00 00. text
        // appends one tag byte, then the name and the value, each after its u32 length.
        QByteArray bag("PBAG\x01", 5);
        const auto u32 = [&bag](quint32 v) {
            for (int i = 0; i < 4; ++i)
                bag += char((v >> (8 * i)) & 0xff);
        };
        const auto text = [&](const QByteArray &name, const QByteArray &value) {
            bag += '\x02';
            u32(quint32(name.size()));
            bag += name;
            u32(quint32(value.size()));
            bag += value;
        };
        u32(3);
        bag += '\x01';
        u32(8);
        bag += "/version";
        u32(0);
        text("a", "1");
        // "a/" ten million times makes a value of 20,000,000 bytes.
        text("/index", QByteArray("a/").repeated(10'000'000));
        return bag;
    }

    // A sparse file of 3 GB that starts with `head`.
    static QString sparseFile(const QString &path, const QByteArray &head)
    {
        // Writes head, then extends the file to 3 << 30 bytes (3,221,225,472). The extension is
        // never written, so on file systems with sparse files it takes no disk space. Any failure
        // returns an empty path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size()
            || !file.resize(qint64(3) << 30))
            return {};
        return path;
    }

    // Inputs that once held up the window or the start: an index naming one
    // item ten million times (a beep per dropped name: 50 s), a 3 GB file of
    // another kind (read whole before it was refused: 7.9 s) and a 3 GB
    // recovery record (read at start: 12.7 s).
    void measureHostileInputs(const QString &folder)
    {
        BenchPrompts prompts;
        const QString repeats = folder + QStringLiteral("/repeats.kvel");
        {
            // Closing the file at the end of the block flushes the bytes before the document reads
            // them. A failed open or write ends the whole measurement.
            QFile file(repeats);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(indexRepeatingOneName()) < 0)
                return;
        }
        KvelDocument document(prompts.documentPrompts());
        // Each of these loads is timed once, not as a median of several runs.
        record(QStringLiteral("load_index_repeats_10m"), millis([&] { document.load(repeats); }), QStringLiteral("ms"));
        // The beep count is read right after this load; the later loads share the same prompts
        // object.
        record(QStringLiteral("load_index_repeats_10m_beeps"), prompts.beeps, QStringLiteral("beeps"));
        QFile::remove(repeats);

        const QString other = sparseFile(folder + QStringLiteral("/other.bin"),
                                         QByteArray("\x7f"
                                                    "ELF\2\1\1\0",
                                                    8));
        KvelDocument refused(prompts.documentPrompts());
        record(QStringLiteral("load_refused_other_kind_3gb"), millis([&] { refused.load(other); }),
               QStringLiteral("ms"));
        QFile::remove(other);

        // A store over folder/recovery; newRecordPath gives the place for a new record in it.
        RecoveryStore store(folder + QStringLiteral("/recovery"));
        const QString hugeRecord = sparseFile(store.newRecordPath(), QByteArray("KVELREC"));
        record(QStringLiteral("recovery_record_3gb_set_aside"), millis([&] { store.load(hugeRecord); }),
               QStringLiteral("ms"));
        // Only the name with SetAsideSuffix appended is removed, which is where the figure's name
        // expects the load to have moved the record.
        QFile::remove(hugeRecord + QLatin1String(RecoveryStore::SetAsideSuffix));
    }

    void measureLoadAndClose(MainWindow &main, int n, const QString &path)
    {
        QList<double> loads, closes;
        // Five pairs of open and close of the same file in the same main window; loads and closes
        // get separate medians.
        for (int i = 0; i < 5; ++i) {
            loads << millis([&] { openAndPaint(main, path); });
            closes << millis([&] { closeActive(main); });
        }
        record(QStringLiteral("load_%1").arg(n), median(loads), QStringLiteral("ms"));
        record(QStringLiteral("close_%1").arg(n), median(closes), QStringLiteral("ms"));
    }

    void measureFileOperations(DocumentWindow *doc, int n, const QString &path, const QString &folder)
    {
        // pack builds the file's bytes from the shown document's model without writing them
        // anywhere.
        record(QStringLiteral("pack_%1").arg(n),
               medianOf(5, [&] { return millis([&] { KvelFormat::pack(doc->model()); }); }), QStringLiteral("ms"));
        int copy = 0;
        record(QStringLiteral("save_%1").arg(n),
               medianOf(5,
                        [&] {
                            // Each save goes to a new name, for example "folder/saved-1000-0.kvel"
                            // and then "saved-1000-1.kvel", and the file is removed after the
                            // timer stops.
                            const QString target = QStringLiteral("%1/saved-%2-%3.kvel").arg(folder).arg(n).arg(copy++);
                            const double ms =
                                millis([&] { SafeFileWriter::write(target, KvelFormat::packChain(doc->model())); });
                            QFile::remove(target);
                            return ms;
                        }),
               QStringLiteral("ms"));
        record(QStringLiteral("compare_%1").arg(n),
               medianOf(5, [&] { return millis([&] { doc->document().matchesFile(path); }); }), QStringLiteral("ms"));
    }

    void measureItemOperations(DocumentWindow *doc, int n)
    {
        ItemModel &model = doc->model();
        // A fixed seed gives the same 1,000 positions on every run, so figures from different runs
        // can be compared.
        QRandomGenerator random(42);
        const int switches = 1000;
        const double total = millis([&] {
            for (int i = 0; i < switches; ++i) {
                model.setCurrentPosition(int(random.bounded(model.count())));
                doc->textEditor().viewport()->repaint();
            }
        });
        // The switch figure is the mean over all switches, each followed by an editor repaint, not
        // a median.
        record(QStringLiteral("switch_%1").arg(n), total / switches, QStringLiteral("ms"));
        record(QStringLiteral("search_%1").arg(n),
               medianOf(5,
                        [&] {
                            // Each search starts at position 0 and looks for a name that no item
                            // has, since every item is named 项目-i, so no search stops early at a
                            // match.
                            model.setCurrentPosition(0);
                            return millis([&] { doc->model().findNext(QStringLiteral("没有这个名字")); });
                        }),
               QStringLiteral("ms"));
        // Each run removes the item that is then first. Adding then appends five items, "added-0"
        // to "added-4", each with itemText(0).
        record(QStringLiteral("remove_first_%1").arg(n),
               medianOf(5,
                        [&] {
                            model.setCurrentPosition(0);
                            return millis([&] { doc->model().removeCurrent(); });
                        }),
               QStringLiteral("ms"));
        int added = 0;
        record(QStringLiteral("add_%1").arg(n),
               medianOf(5,
                        [&] {
                            const QString name = QStringLiteral("added-%1").arg(added++);
                            return millis([&] { doc->model().addItem(name, itemText(0)); });
                        }),
               QStringLiteral("ms"));
    }

    // The recovery record of a shown document where one item is being edited:
    // what the keeper writes after each pause in typing.
    void measureRecovery(DocumentWindow *doc, int n, const QString &folder)
    {
        RecoveryStore store(folder + QStringLiteral("/recovery"));
        RecoveryKeeper keeper(doc->document(), store);
        ItemModel &model = doc->model();
        // The middle item, for example item 500 of 1000; a file of one item uses item 0.
        model.setCurrentPosition(n / 2);
        paint(doc);
        // The cursor sits at the start of the item's text document. Each run types one character
        // there outside the timer, so every record holds a changed item.
        QTextCursor typing(model.text(n / 2).document());
        record(QStringLiteral("recovery_write_%1").arg(n),
               medianOf(9,
                        [&] {
                            typing.insertText(QStringLiteral("字"));
                            return millis([&] { keeper.writeNow(); });
                        }),
               QStringLiteral("ms"));
        // The part spent building the record's bytes, without the file system.
        const QString path = doc->document().path();
        // The file's stamp is taken once, outside the timer, and passed to each encode.
        const std::optional<FileStamp> base = FileStamp::of(path);
        record(
            QStringLiteral("recovery_encode_%1").arg(n),
            medianOf(
                9,
                [&] { return millis([&] { RecoveryRecord::encode(model, path, doc->document().caption(), base); }); }),
            QStringLiteral("ms"));
    }

    // About `mb` MB of UTF-8 in lines of 40 to 120 characters, every third
    // line Chinese, a marker only on the last line.
    static QString linesOfText(int mb)
    {
        // Seeded by mb, so the same size gives the same text on every run.
        QRandomGenerator random(mb);
        const QString ascii = QStringLiteral("the quick brown fox jumps over the lazy dog and counts its steps ");
        const QString chinese = QStringLiteral("今天的笔记记下了一些要做的事情和想到的句子，还有明天的计划与安排。");
        QString text;
        qsizetype bytes = 0;
        // Bytes are counted as one per ASCII character and three per Chinese one, leaving out line
        // breaks; for example, a Chinese line of 50 characters adds 150. The UTF-8 text therefore
        // ends a little over mb MiB.
        for (int line = 0; bytes < qsizetype(mb) * 1024 * 1024; ++line) {
            const int length = 40 + int(random.bounded(81));
            const QString &source = line % 3 == 2 ? chinese : ascii;
            QString piece;
            while (piece.size() < length)
                piece += source;
            // The source is repeated and then cut to exactly length characters.
            piece.truncate(length);
            bytes += line % 3 == 2 ? 3 * length : length;
            text += piece;
            text += QStringLiteral("\r\n");
        }
        // The marker follows the last line break and has none after it.
        return text + QStringLiteral("MARKER-END");
    }

    // The window's thread's part of the recovery record after one key typed
    // into a shown item of `mb` MB: the longest of a few keys, each record
    // written (on the keeper's writer) before the next key.
    void measureRecoveryRecord(const QString &folder, int mb)
    {
        const QString path = QStringLiteral("%1/record-%2mb.kvel").arg(folder).arg(mb);
        // One item named 长 holds the text; the file is removed at the end.
        SafeFileWriter::write(path, KvelFormat::pack(KvelFormat::Items{{QStringLiteral("长"), linesOfText(mb)}}));
        BenchPrompts prompts;
        KvelDocument doc(DocumentPrompts{prompts, prompts, prompts, prompts, prompts});
        doc.load(path);
        RecoveryStore store(folder + QStringLiteral("/recovery"));
        RecoveryKeeper keeper(doc, store);
        ItemText &item = doc.model().text(0);
        auto shown = std::make_unique<QTextDocument>();
        shown->setDocumentLayout(new QPlainTextDocumentLayout(shown.get()));
        // The item gets a QTextDocument of its own, as a shown item has, and typing goes into the
        // middle of that document.
        QTextCursor typing(item.adoptDocument(std::move(shown)));
        typing.setPosition(typing.document()->characterCount() / 2);
        // On this shared machine a wall-clock figure also counts the time the
        // thread waited for a core; the thread's own CPU time is what it spent.
        const auto threadMs = [] {
            timespec t{};
            // CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        };
        double longest = 0, longestCpu = 0, worker = 0;
        // Nine keys are typed, and each figure is the largest of the nine, not a median.
        for (int key = 0; key < 9; ++key) {
            typing.insertText(QStringLiteral("字"));
            QEventLoop written;
            // The loop is connected before the write starts, so it catches recordWritten. The loop
            // and its connection end with each key.
            QObject::connect(&keeper, &RecoveryKeeper::recordWritten, &written, &QEventLoop::quit);
            QElapsedTimer onDisk;
            onDisk.start();
            const double cpuBefore = threadMs();
            // Only the call on this thread is timed here, and its CPU time is taken around the
            // same call.
            longest = std::max(longest, millis([&] { keeper.writeInBackground(); }));
            longestCpu = std::max(longestCpu, threadMs() - cpuBefore);
            written.exec();
            // The on-disk figure runs from before the call until the signal, so it covers the
            // writer's whole record.
            worker = std::max(worker, double(onDisk.nsecsElapsed()) / 1e6);
        }
        record(QStringLiteral("recovery_record_window_%1mb").arg(mb), longest, QStringLiteral("ms"));
        record(QStringLiteral("recovery_record_window_cpu_%1mb").arg(mb), longestCpu, QStringLiteral("ms"));
        record(QStringLiteral("recovery_record_on_disk_%1mb").arg(mb), worker, QStringLiteral("ms"));
        QFile::remove(path);
    }

    void measureRecoveryRecords()
    {
        QTemporaryDir folder;
        // One temporary folder serves all four sizes, and each size removes its own file.
        for (int mb : {1, 5, 20, 100})
            measureRecoveryRecord(folder.path(), mb);
    }

    // The budget is on the thread's own time: the wall-clock maximum on this
    // shared machine is mostly waiting for a core, and is printed beside it.
    void printRecoveryBudgets()
    {
        // Each size must stay under 5 ms of thread CPU time. For 5, 20 and 100 MB the growth over
        // 1 MB is printed too; for example, 2 ms at 100 MB over 1 ms at 1 MB gives 2.000.
        const double one = figure(QStringLiteral("recovery_record_window_cpu_1mb"));
        for (int mb : {1, 5, 20, 100}) {
            const double ms = figure(QStringLiteral("recovery_record_window_cpu_%1mb").arg(mb));
            ratio(QStringLiteral("record after a key, %1 MB (ms)").arg(mb), ms, QStringLiteral("< 5"), ms < 5);
            if (mb > 1)
                std::printf("RATIO recovery_record_window_cpu_%dmb_over_1mb %.3f\n", mb, ms / one);
        }
    }

    // Undo of removing all items, in the shown window (list and editor follow).
    void measureUndoRemoveAll(DocumentWindow *doc, int n)
    {
        record(QStringLiteral("undo_remove_all_%1").arg(n),
               medianOf(5,
                        [&] {
                            // Removing all items and painting happen before the timer starts; only
                            // the undo and the repaint it causes are timed.
                            doc->model().removeAll();
                            paint(doc);
                            return millis([&] {
                                doc->model().undoRemoval();
                                paint(doc);
                            });
                        }),
               QStringLiteral("ms"));
    }

    // The floor of a load that keeps the file's bytes: read them and check
    // every byte as UTF-8 without decoding. The length fields are not text, so
    // the check starts again after each byte it refuses.
    void measureFloorValidate(int n, const QString &path)
    {
        record(QStringLiteral("floor_validate_%1").arg(n),
               medianOf(5,
                        [&] {
                            return millis([&] {
                                const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
                                QByteArrayView rest(bytes);
                                while (!rest.isEmpty()) {
                                    // For example, with 10 bytes left and a valid prefix of 4, the
                                    // next slice starts at byte 5, skipping the refused byte. When
                                    // everything left is valid, min keeps the slice at the end and
                                    // the loop stops.
                                    const qsizetype valid = Utf8Check::validPrefixLength(rest);
                                    rest = rest.sliced(std::min(valid + 1, rest.size()));
                                }
                            });
                        }),
               QStringLiteral("ms"));
    }

    // The floors of pack and save: copy the file's bytes, and write them to a
    // new file with fsync.
    void measureCopyAndWrite(int n, const QString &path, const QString &folder)
    {
        const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
        record(QStringLiteral("copy_%1").arg(n),
               medianOf(5,
                        [&] {
                            return millis([&] {
                                // Built from a pointer and a size, so the bytes are copied rather
                                // than shared.
                                QByteArray copy(bytes.constData(), bytes.size());
                                Q_UNUSED(copy);
                            });
                        }),
               QStringLiteral("ms"));
        int copies = 0;
        record(QStringLiteral("write_fsync_%1").arg(n),
               medianOf(5,
                        [&] {
                            const QByteArray target =
                                QStringLiteral("%1/plain-%2-%3").arg(folder).arg(n).arg(copies++).toLocal8Bit();
                            const double ms = millis([&] {
                                const int fd =
                                    ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                                qsizetype done = 0;
                                // write may take fewer bytes than asked. The loop goes on from
                                // where it stopped and ends on an error or when the open failed.
                                while (fd >= 0 && done < bytes.size()) {
                                    const ssize_t w =
                                        ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                                    if (w <= 0)
                                        break;
                                    done += w;
                                }
                                if (fd >= 0) {
                                    ::fsync(fd);
                                    ::close(fd);
                                }
                            });
                            ::unlink(target.constData());
                            // The unlink before this return ran after the timer had stopped.
                            return ms;
                        }),
               QStringLiteral("ms"));
    }

    // A file of two items: a short one, shown first, and one of about `mb` MB of
    // UTF-8 text in lines like every other item's.
    static QString makeHugeItemDocument(const QString &folder, int mb)
    {
        const QString block = itemText(0);
        const qsizetype blockBytes = block.toUtf8().size();
        // Enough copies are made to reach mb MiB. If the block were 1,000 bytes, 20 MB would need
        // 20,971,520 / 1,000 = 20,971 copies, plus one, so 20,972.
        const QString huge = block.repeated(qsizetype(mb) * 1024 * 1024 / blockBytes + 1);
        // The short item is first and so is shown first; the huge one is item 1.
        const KvelFormat::Items items{{QStringLiteral("短"), QStringLiteral("short\r\n")},
                                      {QStringLiteral("长"), huge}};
        const QString path = QStringLiteral("%1/huge-%2mb.kvel").arg(folder).arg(mb);
        SafeFileWriter::write(path, KvelFormat::pack(items));
        return path;
    }

    // A child process of the benchmark, with settings and data folders of its
    // own: an editor started with the user's would find the recovery records a
    // crashed editor left there and wait for an answer to its question.
    class BenchChild
    {
    public:
        BenchChild(const QStringList &extraEnvironment = {})
        {
            // Each child gets config and data folders inside its own temporary folder. Extra
            // variables come as "NAME=value" and are split at the first "=", so
            // "KVEL_TEXT_VIEW=plain" sets KVEL_TEXT_VIEW to plain.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folders.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), m_folders.filePath(QStringLiteral("data")));
            for (const QString &variable : extraEnvironment)
                env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
            m_process.setProcessEnvironment(env);
        }

        // Starts the program and waits until it has ended.
        void run(const QString &program, const QStringList &arguments)
        {
            m_process.start(program, arguments);
            // Waits without any time limit.
            m_process.waitForFinished(-1);
        }
        QProcess &process() { return m_process; }

    private:
        // Declared before the process, so the process is destroyed first and the folders are
        // removed after it.
        QTemporaryDir m_folders;
        QProcess m_process;
    };

    // Child mode: open the file in a shown window, switch to its second item
    // and paint its first screen; prints that time in ms, the peak RSS in KiB
    // once the whole text is in, the time to switch away from the shown huge
    // item and back (its document kept) and the time until the text was all in.

    void measureShowItem(const QString &folder, int mb)
    {
        const QString path = makeHugeItemDocument(folder, mb);
        QList<double> times, peaks, returns, filled;
        for (int i = 0; i < 3; ++i) {
            BenchChild child;
            // Three children run in turn. Each prints one line, "ms peak away filled", which is
            // split at spaces; a missing field reads as 0.
            child.run(QCoreApplication::applicationFilePath(), {QStringLiteral("--show-item"), path});
            const QStringList fields =
                QString::fromLatin1(child.process().readAllStandardOutput()).simplified().split(u' ');
            times << fields.value(0).toDouble();
            peaks << fields.value(1).toDouble();
            returns << fields.value(2).toDouble();
            filled << fields.value(3).toDouble();
        }
        QFile::remove(path);
        // A median of three runs is the middle value of each.
        record(QStringLiteral("show_item_%1mb").arg(mb), median(times), QStringLiteral("ms"));
        record(QStringLiteral("show_item_%1mb_peak_rss").arg(mb), median(peaks), QStringLiteral("KiB"));
        record(QStringLiteral("show_item_%1mb_switch_back").arg(mb), median(returns), QStringLiteral("ms"));
        record(QStringLiteral("show_item_%1mb_filled").arg(mb), median(filled), QStringLiteral("ms"));
    }

    // Peak resident memory, from a fresh process.
    static double peakRssKb(const QStringList &arguments)
    {
        BenchChild child;
        child.run(QCoreApplication::applicationFilePath(), arguments);
        // The child prints one number, its peak resident memory in KiB.
        return QString::fromLatin1(child.process().readAllStandardOutput()).trimmed().toDouble();
    }

    // One start of the program until it exits after its first frame. The child
    // prints its steady clock at that frame; the same clock here at the start
    // gives the time to the frame without the process's exit.
    struct StartupRun {
        double whole = 0;                 // from the start of the child to its exit
        std::optional<double> firstFrame; // from the start of the child to its first painted frame
        std::optional<double> inProcess;  // from the top of main() to that frame (the editor only)
    };

    static StartupRun startOnce(const QString &program, const QStringList &arguments)
    {
        // KVEL_QUIT_AFTER_SHOW makes the editor quit after its first frame and print its times on
        // stderr.
        BenchChild child({QStringLiteral("KVEL_QUIT_AFTER_SHOW=1")});
        StartupRun run;
        // The steady clock's raw count, read just before the start; the child prints the same
        // clock's count at its first frame.
        const auto startedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        run.whole = millis([&] { child.run(program, arguments); });
        for (const QByteArray &line : child.process().readAllStandardError().split('\n')) {
            // "first_paint_ms " is 15 characters and "first_frame_at_ns " is 18, so mid() leaves
            // the number after each. The difference of the two counts over 1e6 turns nanoseconds
            // into milliseconds.
            if (line.startsWith("first_paint_ms "))
                run.inProcess = line.mid(15).toDouble();
            if (line.startsWith("first_frame_at_ns "))
                run.firstFrame = double(line.mid(18).toLongLong() - startedAt) / 1e6;
        }
        return run;
    }

    // The medians of many starts.
    struct StartupTimes {
        QList<double> whole, firstFrame, inProcess;

        // Missing optional values are left out. A child that prints neither value adds only to
        // whole, so the lists may differ in length.
        void add(const StartupRun &run)
        {
            whole << run.whole;
            if (run.firstFrame)
                firstFrame << *run.firstFrame;
            if (run.inProcess)
                inProcess << *run.inProcess;
        }
    };

    // The editor against the smallest Qt program, taking turns, so that what
    // else the machine does weighs on all of them alike.
    void measureStartup()
    {
        // The minimal program's path comes from the KVEL_MINIMAL_QT_PATH macro, and the program is
        // started both without arguments and with "--text".
        const QString bare = QStringLiteral(KVEL_MINIMAL_QT_PATH);
        StartupTimes editor, minimal, minimalText;
        // Eleven rounds of the three programs in turn; each median is the sixth of eleven.
        for (int round = 0; round < 11; ++round) {
            editor.add(startOnce(QStringLiteral(KVEL_EDITOR_PATH), {}));
            minimal.add(startOnce(bare, {}));
            minimalText.add(startOnce(bare, {QStringLiteral("--text")}));
        }
        record(QStringLiteral("startup_editor"), median(editor.whole), QStringLiteral("ms"));
        record(QStringLiteral("startup_minimal_qt"), median(minimal.whole), QStringLiteral("ms"));
        record(QStringLiteral("startup_minimal_qt_text"), median(minimalText.whole), QStringLiteral("ms"));
        record(QStringLiteral("startup_editor_first_paint"), median(editor.inProcess), QStringLiteral("ms"));
        record(QStringLiteral("startup_editor_first_frame"), median(editor.firstFrame), QStringLiteral("ms"));
        record(QStringLiteral("startup_minimal_qt_first_frame"), median(minimal.firstFrame), QStringLiteral("ms"));
    }

    // The straightforward design: one editor widget per item, in a stack.
    void measurePerItemWidgets(int n)
    {
        // Every editor gets the same 1 KB text. Creating, filling and showing the editors and one
        // repaint are timed together.
        const QString text = itemText(0);
        auto *stack = new QStackedWidget;
        stack->resize(800, 600);
        const double load = millis([&] {
            for (int i = 0; i < n; ++i) {
                auto *editor = new QPlainTextEdit;
                editor->setPlainText(text);
                stack->addWidget(editor);
            }
            stack->show();
            stack->repaint();
        });
        // Deleting the stack deletes all n editors it owns.
        const double destroy = millis([&] { delete stack; });
        record(QStringLiteral("widgets_load_%1").arg(n), load, QStringLiteral("ms"));
        record(QStringLiteral("widgets_close_%1").arg(n), destroy, QStringLiteral("ms"));
    }

    // A "Vm...:" line of /proc/self/status, in KiB.
    static long procStatusKb(const QByteArray &field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        // For example, "VmHWM:    123456 kB" gives 123456: the text after the colon is trimmed and
        // cut at the first space. A missing field gives 0.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
        return 0;
    }

    // VmHWM is the process's peak resident size so far.
    static long vmHwmKb() { return procStatusKb("VmHWM"); }

    // Child mode: open one document (or an untitled one) and print the peak RSS.
    int rssChild(const QString &path)
    {
        BenchPrompts prompts;
        QTemporaryDir settingsFolder; // the user's own settings stay out of the figures
        QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MainWindow main(prompts.appPrompts(), settings);
        main.show();
        // An empty path gives the baseline with only an untitled document, recorded as rss_empty.
        if (path.isEmpty())
            main.newUntitled();
        else
            openAndPaint(main, path);
        paint(main.activeDocumentWindow());
        // Printed as one number, which peakRssKb reads.
        std::printf("%ld\n", vmHwmKb());
        return 0;
    }

    // Import of a text file at the 64 MB limit into one item, UTF-8 and GB18030,
    // into an item not yet shown and into one whose document is shown.
    void measureTextImport(const QString &folder)
    {
        std::printf("\ntext import, 64 MB\n");
        QString text;
        // Each UTF-16 unit is counted as 3 bytes, the most UTF-8 needs for one unit, and text is
        // added until that bound passes the limit less 4096.
        for (int seed = 0; text.size() * 3 < TextFileCodec::MaxFileBytes - 4096; ++seed)
            text += itemText(seed);
        QByteArray utf8 = text.toUtf8();
        // Cut after the last line break, so the file ends with a whole line.
        utf8.truncate(utf8.lastIndexOf('\n') + 1);
        const QString utf8Path = folder + QStringLiteral("/import-utf8.txt");
        const QString gbPath = folder + QStringLiteral("/import-gb18030.txt");
        {
            QFile f(utf8Path);
            f.open(QIODevice::WriteOnly);
            f.write(utf8);
            QFile g(gbPath);
            g.open(QIODevice::WriteOnly);
            // The same text, encoded as GB18030.
            g.write(QStringEncoder("GB18030").encode(QString::fromUtf8(utf8)));
        }
        const auto importInto = [](const QString &path, bool shown) {
            // Each run gets a fresh item with a short old text that the import replaces. "shown"
            // gives the item a QTextDocument, as a displayed item has.
            ItemText item(QStringLiteral("old\r\n"));
            if (shown) {
                auto document = std::make_unique<QTextDocument>();
                document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
                item.adoptDocument(std::move(document));
            }
            return millis([&] {
                // A refused import is printed, and its time still counts.
                if (!TextTransfer::importFile(item, path).ok())
                    std::printf("  import of %s refused\n", qPrintable(path));
            });
        };
        record(QStringLiteral("import_text_64mb"), medianOf(3, [&] { return importInto(utf8Path, false); }),
               QStringLiteral("ms"));
        record(QStringLiteral("import_text_64mb_gb18030"), medianOf(3, [&] { return importInto(gbPath, false); }),
               QStringLiteral("ms"));
        // The import into a shown item runs only once.
        record(QStringLiteral("import_text_64mb_shown"), medianOf(1, [&] { return importInto(utf8Path, true); }),
               QStringLiteral("ms"));
        record(QStringLiteral("floor_read_64mb"),
               medianOf(3, [&] { return millis([&] { (void)readWholeFile(utf8Path); }); }), QStringLiteral("ms"));
    }

    static long vmRssKb() { return procStatusKb("VmRSS"); }

    // Times in milliseconds from the start of the search; hits is the final count.
    struct FindAllTiming {
        double firstMs = 0;
        double doneMs = 0;
        int hits = 0;
    };

    // One search through every item, sliced as in the window: the time to the
    // first published hit and to the complete list.
    static FindAllTiming timeFindAll(ItemModel &model, const QString &word)
    {
        FindAllSearch search(model);
        FindAllTiming timing;
        QElapsedTimer clock;
        QEventLoop loop;
        // The first rowsInserted marks the first published hits; later signals leave firstMs
        // alone.
        QObject::connect(search.results(), &QAbstractItemModel::rowsInserted, &loop, [&] {
            if (timing.firstMs == 0)
                timing.firstMs = double(clock.nsecsElapsed()) / 1e6;
        });
        QObject::connect(&search, &FindAllSearch::finished, &loop, [&] {
            timing.doneMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        FindOptions options;
        options.text = word;
        clock.start();
        search.start(options);
        // start may finish the whole search by itself, so the loop runs only when work is left.
        if (search.isRunning())
            loop.exec();
        timing.hits = search.results()->hitCount();
        // With no hits no rows arrive, and the first-hit time falls back to the whole time.
        if (timing.firstMs == 0)
            timing.firstMs = timing.doneMs;
        return timing;
    }

    // Find in every item (32,767 items of about 1 KB), find next in a 1 MB item,
    // and the memory held by 100,000 hits.
    void measureTextSearch()
    {
        std::printf("\nfind and replace in item texts\n");
        BenchPrompts clock;
        ItemModel model(clock);
        std::vector<std::pair<QString, QString>> items;
        for (int i = 0; i < 32767; ++i)
            items.emplace_back(QStringLiteral("项目-%1").arg(i), itemText(i));
        // The same items as a loaded file holds them: slices of its bytes.
        ItemModel loaded(clock);
        // The items are packed and parsed before they are moved into model. Both models thus hold
        // the same items, one as strings and one as slices of the packed bytes.
        loaded.replaceItems(KvelFormat::parseStored(KvelFormat::pack(items)).items);
        model.replaceItems(std::move(items));

        // "第0行" stands once in every item, "notes" on every line of every item.
        QList<FindAllTiming> hits, everyLine, misses, storedHits, storedEveryLine, storedMisses, storedUpper;
        // The seven searches take turns in each of five rounds.
        for (int i = 0; i < 5; ++i) {
            hits << timeFindAll(model, QStringLiteral("第0行"));
            everyLine << timeFindAll(model, QStringLiteral("notes"));
            misses << timeFindAll(model, QStringLiteral("没有这个词"));
            storedHits << timeFindAll(loaded, QStringLiteral("第0行"));
            storedEveryLine << timeFindAll(loaded, QStringLiteral("notes"));
            storedMisses << timeFindAll(loaded, QStringLiteral("没有这个词"));
            storedUpper << timeFindAll(loaded, QStringLiteral("SOME NOTES"));
        }
        // Picks one field of every timing through a member pointer and returns the median over the
        // runs.
        const auto medianOfField = [](const QList<FindAllTiming> &runs, double FindAllTiming::*field) {
            QList<double> values;
            for (const FindAllTiming &t : runs)
                values << t.*field;
            return median(values);
        };
        record(QStringLiteral("findall_stored_hit_32767"), medianOfField(storedHits, &FindAllTiming::doneMs),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_stored_every_line_32767"),
               medianOfField(storedEveryLine, &FindAllTiming::doneMs), QStringLiteral("ms"));
        record(QStringLiteral("findall_stored_miss_32767"), medianOfField(storedMisses, &FindAllTiming::doneMs),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_stored_other_case_32767"), medianOfField(storedUpper, &FindAllTiming::doneMs),
               QStringLiteral("ms"));
        // Hit counts come from the first run; all five runs search the same text.
        record(QStringLiteral("findall_stored_other_case_count_32767"), storedUpper.first().hits,
               QStringLiteral("hits"));
        // The name search alone (the full run's search_32767 includes the window).
        record(QStringLiteral("name_search_32767"),
               medianOf(5,
                        [&] {
                            loaded.setCurrentPosition(0);
                            return millis([&] { loaded.findNext(QStringLiteral("没有这个名字")); });
                        }),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_hit_32767"), medianOfField(hits, &FindAllTiming::doneMs), QStringLiteral("ms"));
        record(QStringLiteral("findall_hit_first_32767"), medianOfField(hits, &FindAllTiming::firstMs),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_hit_count_32767"), hits.first().hits, QStringLiteral("hits"));
        record(QStringLiteral("findall_every_line_32767"), medianOfField(everyLine, &FindAllTiming::doneMs),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_every_line_first_32767"), medianOfField(everyLine, &FindAllTiming::firstMs),
               QStringLiteral("ms"));
        record(QStringLiteral("findall_every_line_count_32767"), everyLine.first().hits, QStringLiteral("hits"));
        record(QStringLiteral("findall_miss_32767"), medianOfField(misses, &FindAllTiming::doneMs),
               QStringLiteral("ms"));

        // A 1 MB item, shown; the word stands only near its start, so a search
        // from the middle runs to the end and wraps: the slowest find next.
        QString big = QStringLiteral("findme\r\n");
        // "findme" appears only at the start, followed by copies of itemText(7) until the UTF-8
        // reaches 1 MiB.
        while (big.toUtf8().size() < 1024 * 1024)
            big += itemText(7);
        ItemText bigItem(big);
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
        QTextDocument *shown = bigItem.adoptDocument(std::move(doc));
        FindOptions wanted;
        wanted.text = QStringLiteral("findme");
        const TextMatcher matcher(wanted);
        record(QStringLiteral("findnext_1mb"),
               medianOf(9,
                        [&] {
                            return millis([&] {
                                const QString text = TextSearch::documentText(*shown);
                                // The text is taken from the document inside the timer on each
                                // run, and the search starts at half its length.
                                TextSearch::findNext(matcher, text, text.size() / 2);
                            });
                        }),
               QStringLiteral("ms"));
        FindOptions common;
        common.text = QStringLiteral("notes");
        const TextMatcher commonMatcher(common);
        record(QStringLiteral("findall_1mb"),
               medianOf(5, [&] { return millis([&] { commonMatcher.findAll(TextSearch::documentText(*shown)); }); }),
               QStringLiteral("ms"));

        // 100,000 hits: 10,000 items with ten each.
        std::vector<std::pair<QString, QString>> tenEach;
        for (int i = 0; i < 10000; ++i)
            tenEach.emplace_back(QStringLiteral("hits-%1").arg(i),
                                 QStringLiteral("a hit in the line\r\n").repeated(10));
        ItemModel hitModel(clock);
        hitModel.replaceItems(std::move(tenEach));
        const long before = vmRssKb();
        FindAllSearch search(hitModel);
        FindOptions hitWord;
        hitWord.text = QStringLiteral("hit");
        search.start(hitWord);
        // The search is driven to its end before RSS is read again.
        search.finishNow();
        const long after = vmRssKb();
        record(QStringLiteral("findall_results_100k_hits"), search.results()->hitCount(), QStringLiteral("hits"));
        // The growth in MiB is recorded next to the results model's own count of its bytes.
        record(QStringLiteral("findall_results_100k_memory"), double(after - before) / 1024.0, QStringLiteral("MB"));
        record(QStringLiteral("findall_results_100k_model_bytes"), double(search.results()->memoryBytes()) / 1048576.0,
               QStringLiteral("MB"));
    }

    // Up to `bytes` of text in lines of 40 to 120 characters, every third
    // line Chinese, each ending in "\n".
    static QByteArray makeLinesOfText(qsizetype bytes)
    {
        static const QString chinese = QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分"
                                                      "对成会可主发年动同工也能下过子说产种面而方后"
                                                      "多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现"
                                                      "实加量都两体制机当使点从业本去把性好应开它合");
        static const QByteArray ascii = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ 0123456789,.;";
        // Seed 23, so the text is the same on every run.
        QRandomGenerator random(23);
        QByteArray text;
        text.reserve(bytes);
        for (int line = 0;; ++line) {
            const int characters = 40 + int(random.bounded(81));
            QByteArray next;
            if (line % 3 == 0) {
                QString chars;
                for (int i = 0; i < characters; ++i)
                    chars += chinese[random.bounded(chinese.size())];
                next = chars.toUtf8();
            } else {
                for (int i = 0; i < characters; ++i)
                    next += ascii[random.bounded(ascii.size())];
            }
            next += '\n';
            // A line that would pass bytes ends the text, so the result never exceeds bytes and
            // always ends with a whole line.
            if (text.size() + next.size() > bytes)
                return text;
            text += next;
        }
    }

    // Median time of one call of `work(i)` over `count` calls, in microseconds.
    static double medianMicros(int count, const std::function<void(int)> &work)
    {
        QList<double> values;
        QElapsedTimer timer;
        // The timer restarts for each call, so every value is the time of one call.
        for (int i = 0; i < count; ++i) {
            timer.start();
            work(i);
            values << double(timer.nsecsElapsed()) / 1e3;
        }
        return median(values);
    }

    // The text buffer over a 100 MB text: its line index, edits and offset
    // conversions.
    void measureTextBuffer()
    {
        std::printf("\ntext buffer over a 100 MB text\n");
        const QByteArray text = makeLinesOfText(100 * 1000 * 1000);
        // The index build is timed three times on temporary buffers. Another buffer is then built
        // between two RSS readings to measure its memory.
        record(QStringLiteral("textbuffer_index_100mb"),
               medianOf(3, [&] { return millis([&] { const TextBuffer built(text); }); }), QStringLiteral("ms"));
        const long rssBefore = vmRssKb();
        TextBuffer buffer(text);
        const long rssAfter = vmRssKb();
        const qsizetype lines = buffer.lineCount();
        record(QStringLiteral("textbuffer_lines_100mb"), double(lines), QStringLiteral("lines"));
        // The buffer's own count of its bytes, divided by the number of lines: what the index
        // costs per line.
        record(QStringLiteral("textbuffer_index_bytes_per_line"), double(buffer.memoryBytes()) / double(lines),
               QStringLiteral("B"));
        record(QStringLiteral("textbuffer_index_rss_100mb"), double(rssAfter - rssBefore) / 1024.0,
               QStringLiteral("MB"));

        // Each edit is undone (untimed) before the next, so all meet the same text.
        const qsizetype middle = buffer.snappedPosition(buffer.size() / 2);
        // 51 runs make the median the 26th value. A refused edit aborts the whole run, and each
        // edit is undone outside the timer.
        const auto timedEdit = [&](const QString &name, const std::function<TextChange()> &edit) {
            QList<double> micros;
            QElapsedTimer timer;
            for (int i = 0; i < 51; ++i) {
                timer.start();
                const TextChange change = edit();
                micros << double(timer.nsecsElapsed()) / 1e3;
                if (!change.isValid())
                    qFatal("refused edit in the benchmark");
                buffer.undo();
            }
            record(name, median(micros), QStringLiteral("us"));
        };
        timedEdit(QStringLiteral("textbuffer_insert_end_100mb"), [&] {
            buffer.endTyping();
            return buffer.insert(buffer.size(), u"字");
        });
        timedEdit(QStringLiteral("textbuffer_insert_middle_100mb"), [&] {
            buffer.endTyping();
            return buffer.insert(middle, u"字");
        });
        timedEdit(QStringLiteral("textbuffer_enter_middle_100mb"), [&] { return buffer.insertLineBreak(middle); });
        timedEdit(QStringLiteral("textbuffer_remove_line_middle_100mb"), [&] {
            // The whole line at the middle position, plus one character after it.
            const qsizetype line = buffer.lineColumn(middle).line;
            return buffer.remove(buffer.lineStart(line), buffer.lineLength(line) + 1);
        });
        // A span of 10,000,000 from the middle, removed once and undone once, each timed.
        record(QStringLiteral("textbuffer_remove_10mb_middle"),
               millis([&] { buffer.remove(middle, 10 * 1000 * 1000); }), QStringLiteral("ms"));
        record(QStringLiteral("textbuffer_undo_remove_10mb_middle"), millis([&] { buffer.undo(); }),
               QStringLiteral("ms"));
        // After all the undos the buffer must be back to the text it was built from, or the run
        // aborts.
        if (!buffer.isUntouched())
            qFatal("the text buffer did not come back to its stored bytes");

        // Conversions at seeded random places.
        QRandomGenerator random(7);
        const int calls = 20000;
        std::vector<qsizetype> positions, lineNumbers;
        for (int i = 0; i < calls; ++i) {
            positions.push_back(buffer.snappedPosition(qsizetype(random.bounded(quint64(buffer.size())))));
            lineNumbers.push_back(qsizetype(random.bounded(quint64(lines))));
        }
        qsizetype sink = 0;
        record(QStringLiteral("textbuffer_position_to_line_column"),
               medianMicros(calls, [&](int i) { sink += buffer.lineColumn(positions[size_t(i)]).column; }),
               QStringLiteral("us"));
        record(QStringLiteral("textbuffer_line_column_to_position"),
               medianMicros(calls,
                            [&](int i) {
                                sink += buffer.position(TextBuffer::Position{lineNumbers[size_t(i)], 0});
                            }),
               QStringLiteral("us"));
        record(QStringLiteral("textbuffer_position_to_byte"),
               medianMicros(calls, [&](int i) { sink += buffer.byteOffset(positions[size_t(i)]); }),
               QStringLiteral("us"));
        record(QStringLiteral("textbuffer_byte_to_line"),
               medianMicros(calls, [&](int i) { sink += buffer.lineOfByte(buffer.byteSize() / calls * i); }),
               QStringLiteral("us"));
        record(QStringLiteral("textbuffer_line_text"),
               medianMicros(calls, [&](int i) { sink += buffer.lineText(lineNumbers[size_t(i)]).size(); }),
               QStringLiteral("us"));
        // Using sink keeps the timed calls from being dropped; it prints only a blank line, and
        // only if sink happens to be 42.
        if (sink == 42)
            std::printf("\n");
    }

    int showItemChild(const QString &path)
    {
        BenchPrompts prompts;
        QTemporaryDir settingsFolder; // the user's own settings stay out of the figures
        QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MainWindow main(prompts.appPrompts(), settings);
        main.show();
        DocumentWindow *doc = openAndPaint(main, path);
        QElapsedTimer clock;
        clock.start();
        // Item 1 is the huge item; the figure covers this switch up to its first painted screen.
        doc->model().setCurrentPosition(1);
        paint(doc);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The rest of the text goes in from the event loop.
        while (doc->editor() && doc->editor()->isFilling())
            QCoreApplication::processEvents();
        const double filled = double(clock.nsecsElapsed()) / 1e6;
        // The peak resident memory, read after the whole text is in.
        const long peak = vmHwmKb();
        // Switches away to the short item and back, painting after each switch.
        const double away = millis([&] {
            doc->model().setCurrentPosition(0);
            paint(doc);
            doc->model().setCurrentPosition(1);
            paint(doc);
        });
        // The field order must match what measureShowItem reads.
        std::printf("%.3f %ld %.3f %.3f\n", ms, peak, away, filled);
        return 0;
    }

    void ratio(const QString &name, double value, const QString &budget, bool met)
    {
        // Prints one budget line. The caller decides met, so each budget chooses its own
        // comparison.
        std::printf("  %-34s %10.3f   budget %-22s %s\n", qPrintable(name), value, qPrintable(budget),
                    met ? "met" : "MISSED");
    }

    // ---- Never freeze: the longest block of the event loop per action ----

    // A text of about `mb` MB as the peers were measured on: lines of 40 to 120
    // characters, about a third of them Chinese, the marker only on the last
    // line (the random text holds no capitals or hyphens).
    static QByteArray neverFreezeText(int mb)
    {
        // Seeded by mb, so each size gives the same text on every run.
        QRandomGenerator random{quint32(mb)};
        QByteArray text;
        text.reserve(qsizetype(mb) * 1024 * 1024 + 256);
        // Lines are added until the text reaches mb MiB, and then comes the marker line, which has
        // no line end.
        while (text.size() < qsizetype(mb) * 1024 * 1024) {
            const int length = random.bounded(40, 121);
            QString line;
            for (int i = 0; i < length; ++i) {
                // Of 30 picks, 10 give a character from the range starting at U+4E00, 5 give a
                // space and 15 give a lowercase letter: a third, a sixth and a half.
                const quint32 pick = random.bounded(30u);
                if (pick < 10)
                    line += QChar(char16_t(0x4E00 + random.bounded(0x51A5u)));
                else if (pick < 15)
                    line += u' ';
                else
                    line += QChar(char16_t(u'a' + random.bounded(26u)));
            }
            text += line.toUtf8() + "\r\n";
        }
        text += "last line with the END-MARKER-XQ";
        return text;
    }

    // The marker that neverFreezeText puts on its last line.
    static QString neverFreezeMarker() { return QStringLiteral("END-MARKER-XQ"); }

    static QString makeNeverFreezeDocument(const QString &folder, int mb)
    {
        const QByteArray text = neverFreezeText(mb);
        // Item 0 is short and is shown first; item 1 holds the text.
        const KvelFormat::Items items{{QStringLiteral("短"), QStringLiteral("short\r\n")},
                                      {QStringLiteral("长"), QString::fromUtf8(text)}};
        const QString path = QStringLiteral("%1/never-freeze-%2mb.kvel").arg(folder).arg(mb);
        SafeFileWriter::write(path, KvelFormat::pack(items));
        return path;
    }

    // Runs `action` from the event loop and then turns the loop until `done`;
    // the longest time between two turns (the action's own time included).
    static double longestBlockMs(const std::function<void()> &action, const std::function<bool()> &done,
                                 double *totalMs = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        bool acted = false;
        QTimer beat;
        // A zero-interval timer fires on each turn of the loop, and the gaps between its firings
        // are the blocks.
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // With KVEL_BENCH_DETAIL set, every gap over 30 ms is printed to stderr together with
            // its time.
            if (qEnvironmentVariableIsSet("KVEL_BENCH_DETAIL") && now - last > 30000000)
                std::fprintf(stderr, "gap %.3f ms at %.3f ms\n", double(now - last) / 1e6, double(now) / 1e6);
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start();
        // The action runs from a queued call inside the loop, so its own time shows up as one gap.
        QTimer::singleShot(0, [&] {
            QElapsedTimer own;
            own.start();
            action();
            acted = true;
            if (qEnvironmentVariableIsSet("KVEL_BENCH_DETAIL"))
                std::fprintf(stderr, "action %.3f ms\n", double(own.nsecsElapsed()) / 1e6);
        });
        // The loop turns until the action has run and done() holds. For example, gaps of 2, 45 and
        // 3 ms return 45.
        while (!acted || !done())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the paint the action asked for
        // The time since the last beat counts too, so a block at the very end is not missed.
        longest = std::max(longest, clock.nsecsElapsed() - last);
        if (totalMs)
            *totalMs = double(clock.nsecsElapsed()) / 1e6;
        return double(longest) / 1e6;
    }

    static void sendKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers = {}, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        // sendEvent delivers both events at once, without going through the event queue.
        QCoreApplication::sendEvent(to, &press);
        QCoreApplication::sendEvent(to, &release);
    }

    // Child mode: one document with the huge item; prints "name value" lines.
    int neverFreezeChild(const QString &path)
    {
        BenchPrompts prompts;
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MainWindow main(prompts.appPrompts(), settings);
        main.resize(1000, 700);
        main.show();
        DocumentWindow *doc = openAndPaint(main, path);
        TextEditor &editor = doc->textEditor();
        // The item counts as filled when no editor exists or when the editor is no longer filling.
        const auto filled = [&] { return !doc->editor() || !doc->editor()->isFilling(); };
        FindBar *bar = doc->findBar();
        const auto print = [](const char *name, double value) { std::printf("%s %.3f\n", name, value); };

        double filledMs = 0;
        // The switch to the huge item; show_filled is the total time until its whole text was in.
        print("show", longestBlockMs([&] { doc->model().setCurrentPosition(1); }, filled, &filledMs));
        print("show_filled", filledMs);

        editor.widget()->setFocus();
        QCoreApplication::processEvents();
        // Each key's done() is true at once, so the block covers only the key and the paint after
        // it.
        for (const auto &[name, key, modifiers] : {std::tuple{"ctrl_end", Qt::Key_End, Qt::ControlModifier},
                                                   std::tuple{"page_up", Qt::Key_PageUp, Qt::NoModifier},
                                                   std::tuple{"ctrl_home", Qt::Key_Home, Qt::ControlModifier},
                                                   std::tuple{"page_down", Qt::Key_PageDown, Qt::NoModifier},
                                                   std::tuple{"select_all", Qt::Key_A, Qt::ControlModifier}})
            print(name,
                  longestBlockMs([&, key = key, modifiers = modifiers] { sendKey(editor.widget(), key, modifiers); },
                                 [] { return true; }));

        // The marker stands only on the last line: the search runs to the end.
        editor.moveToStart();
        doc->showFind();
        double firstMatchMs = 0;
        longestBlockMs([&] { bar->findField()->setText(neverFreezeMarker()); },
                       [&] { return editor.selectedText() == neverFreezeMarker(); }, &firstMatchMs);
        print("first_match_at_end", firstMatchMs);

        // One letter typed into the empty field: the first match at once, every
        // other one counted in slices.
        bar->findField()->clear();
        editor.moveToStart();
        // The field is cleared, the cursor is at the start and the focus is on the field, so the
        // letter's key goes to the field.
        bar->findField()->setFocus();
        QCoreApplication::processEvents();
        const long before = vmRssKb();
        print("find_key",
              longestBlockMs([&] { sendKey(bar->findField(), Qt::Key_E, {}, QStringLiteral("e")); },
                             [&] { return !bar->matches().isCounting(); }));
        // RSS after the count divided by RSS before it; for example, 1.05 for 5% growth.
        print("find_key_memory_ratio", double(vmRssKb()) / double(before));
        print("find_key_count", double(bar->matches().knownCount()));

        // One letter typed into the text with the bar open, in the middle line.
        editor.setCursor({editor.lineCount() / 2, 0});
        editor.widget()->setFocus();
        QCoreApplication::processEvents(); // the scroll's own paint is not the key's
        print("text_key",
              longestBlockMs([&] { sendKey(editor.widget(), Qt::Key_E, {}, QStringLiteral("e")); },
                             [&] { return !bar->matches().isCounting(); }));
        return 0;
    }

    void measureNeverFreeze(const QString &folder)
    {
        std::printf("\nnever freeze (longest block of the event loop)\n");
        for (int mb : {1, 5, 20, 100}) {
            const QString path = makeNeverFreezeDocument(folder, mb);
            QProcess child;
            // The child's stderr is forwarded, so KVEL_BENCH_DETAIL lines reach the terminal.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--never-freeze-child"), path});
            child.waitForFinished(-1);
            QFile::remove(path);
            const QStringList lines =
                QString::fromLatin1(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                const QStringList fields = line.split(u' ');
                const QString name = fields.value(0);
                // For example, "find_key 12.5" from the 5 MB child is recorded as
                // never_freeze_find_key_5mb in ms. Names ending in "ratio" take the unit "x", and
                // names ending in "count" take "hits".
                const bool isRatio = name.endsWith(QStringLiteral("ratio")),
                           isCount = name.endsWith(QStringLiteral("count"));
                record(QStringLiteral("never_freeze_%1_%2mb").arg(name).arg(mb), fields.value(1).toDouble(),
                       isRatio       ? QStringLiteral("x")
                           : isCount ? QStringLiteral("hits")
                                     : QStringLiteral("ms"));
            }
        }
    }

    void printNeverFreezeBudgets()
    {
        struct Budget {
            const char *name;
            double limit;
        };
        // Every action has a 50 ms budget except showing the item, which has 100 ms, at each of
        // the four sizes.
        for (const Budget &b :
             {Budget{"find_key", 50}, Budget{"text_key", 50}, Budget{"show", 100}, Budget{"ctrl_end", 50},
              Budget{"ctrl_home", 50}, Budget{"page_down", 50}, Budget{"page_up", 50}, Budget{"select_all", 50}}) {
            for (int mb : {1, 5, 20, 100}) {
                const double ms = figure(QStringLiteral("never_freeze_%1_%2mb").arg(QLatin1String(b.name)).arg(mb));
                ratio(QStringLiteral("%1, %2 MB (ms)").arg(QLatin1String(b.name)).arg(mb), ms,
                      QStringLiteral("<= %1").arg(b.limit), ms <= b.limit);
            }
        }
        // The time to the only match at the end of 100 MB has its own budget of 400 ms, and memory
        // may grow by at most 10% after one letter.
        const double end = figure(QStringLiteral("never_freeze_first_match_at_end_100mb"));
        ratio(QStringLiteral("first match at the end of 100 MB (ms)"), end, QStringLiteral("<= 400"), end <= 400);
        const double memory = figure(QStringLiteral("never_freeze_find_key_memory_ratio_100mb"));
        ratio(QStringLiteral("memory after one letter, 100 MB"), memory, QStringLiteral("<= 1.1x"), memory <= 1.1);
    }

    void printNeverFreezeRatios()
    {
        for (const char *name :
             {"find_key", "text_key", "show", "first_match_at_end", "ctrl_end", "page_down", "select_all"}) {
            const double one = figure(QStringLiteral("never_freeze_%1_1mb").arg(QLatin1String(name)));
            const double hundred = figure(QStringLiteral("never_freeze_%1_100mb").arg(QLatin1String(name)));
            // Prints 0 when the 1 MB figure is missing or 0.
            std::printf("RATIO never_freeze_%s_100mb_over_1mb %.3f\n", name, one > 0 ? hundred / one : 0.0);
        }
    }

    // ---- Regular expressions and replace-all: linear work, no freeze ----

    // One line of comma-separated fields, `bytes` long: every match of
    // "[^,]+" is a field, and before the expressions were checked once per
    // text each match read the whole line again.
    static QString commaLine(qsizetype bytes)
    {
        QString line;
        line.reserve(bytes);
        for (int i = 0; line.size() < bytes; ++i)
            line += QStringLiteral("field%1,").arg(i % 1000, 3, 10, QLatin1Char('0'));
        line.truncate(bytes);
        return line;
    }

    static QString fieldExpression() { return QStringLiteral("[^,]+"); }

    void measureExpressions()
    {
        std::printf("\nregular expressions (one line of fields)\n");
        FindOptions fields;
        fields.text = fieldExpression();
        fields.regularExpression = true;
        // One matcher serves both sizes, and each size runs eleven times.
        const TextMatcher matcher(fields);
        for (int kb : {100, 1024}) {
            const QString text = commaLine(qsizetype(kb) * 1024);
            qsizetype found = 0;
            const double ms = medianOf(11, [&] { return millis([&] { found = matcher.findAll(text).size(); }); });
            record(QStringLiteral("regex_findall_%1kb").arg(kb), ms, QStringLiteral("ms"));
            // The count from the last run, which every run shares.
            record(QStringLiteral("regex_findall_%1kb_count").arg(kb), double(found), QStringLiteral("hits"));
        }
    }

    void printExpressionRatios()
    {
        const double small = figure(QStringLiteral("regex_findall_100kb"));
        const double large = figure(QStringLiteral("regex_findall_1024kb"));
        // Linear work gives 1024 / 100 = 10.24, and anything up to 20 passes. The ratio is 0 when
        // the small figure is missing.
        const double growth = small > 0 ? large / small : 0.0;
        ratio(QStringLiteral("regex find-all 1 MB over 100 KB"), growth, QStringLiteral("<= 20 (linear: 10.24)"),
              growth <= 20);
        std::printf("RATIO regex_findall_1mb_over_100kb %.3f\n", growth);
    }

    // Child mode: a document with a 500 KB line of fields and a 100 KB item of
    // "a"; prints "name value" lines, as the never-freeze child does.
    int expressionsChild(const QString &path)
    {
        BenchPrompts prompts;
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MainWindow main(prompts.appPrompts(), settings);
        main.resize(1000, 700);
        main.show();
        DocumentWindow *doc = openAndPaint(main, path);
        TextEditor &editor = doc->textEditor();
        const auto filled = [&] { return !doc->editor() || !doc->editor()->isFilling(); };
        FindBar *bar = doc->findBar();
        const auto print = [](const char *name, double value) { std::printf("%s %.3f\n", name, value); };

        // Shows item 0 and waits until it is filled.
        longestBlockMs([&] { doc->model().setCurrentPosition(0); }, filled);
        doc->showFind();
        // The expression is set as plain text first, where "[^,]+" appears nowhere, so ticking the
        // box is what starts the matching.
        bar->findField()->setText(fieldExpression()); // plain text: no match
        QCoreApplication::processEvents();
        double totalMs = 0;
        print(
            "tick_regex",
            longestBlockMs([&] { bar->regexBox()->click(); }, [&] { return !bar->matches().isCounting(); }, &totalMs));
        print("tick_regex_total", totalMs);
        print("tick_regex_count", double(bar->matches().knownCount()));

        // With a match selected, the bar would take it as the text to find.
        editor.moveToStart();
        // The results panel's search, polled until it is no longer running.
        FindAllSearch &all = doc->resultsPanel()->findAll();
        print("find_all_regex",
              longestBlockMs([&] { doc->showFindAll(); }, [&] { return !all.isRunning(); }, &totalMs));
        print("find_all_regex_total", totalMs);
        print("find_all_regex_count", double(all.results()->hitCount()));

        // "a" to 1,000 characters in 100 KB: 100 MB, refused before anything changes.
        longestBlockMs([&] { doc->model().setCurrentPosition(1); }, filled);
        doc->showReplace();
        bar->regexBox()->setChecked(false);
        bar->findField()->setText(QStringLiteral("a"));
        // 99,000 "a" in 1,000 lines of 99, each turned into 1,000 "b", would make 99,000,000
        // characters.
        bar->replaceField()->setText(QString(1000, u'b'));
        QCoreApplication::processEvents();
        print("replace_all_refused", longestBlockMs([&] { bar->replaceAll(); }, [] { return true; }));
        // prompts.messages shows how many messages the refusal raised.
        print("replace_all_refused_messages", double(prompts.messages));

        // "a" to ten characters: 1 MB, then one Ctrl+Z.
        bar->replaceField()->setText(QString(10, u'b'));
        QCoreApplication::processEvents();
        print("replace_all_1mb", longestBlockMs([&] { bar->replaceAll(); }, [] { return true; }, &totalMs));
        print("replace_all_1mb_total", totalMs);
        editor.widget()->setFocus();
        QCoreApplication::processEvents();
        // The undo goes to the editor as Ctrl+Z, and its total time is compared with the
        // replace's.
        print("undo_replace_all_1mb",
              longestBlockMs([&] { sendKey(editor.widget(), Qt::Key_Z, Qt::ControlModifier); }, [] { return true; },
                             &totalMs));
        print("undo_replace_all_1mb_total", totalMs);
        return 0;
    }

    void measureExpressionsInWindow(const QString &folder)
    {
        std::printf("\nregular expressions and replace-all in the window (longest block of the event loop)\n");
        // A 500 KB line of fields and 1,000 lines of 99 "a".
        const KvelFormat::Items items{
            {QStringLiteral("fields"), commaLine(500 * 1024)},
            {QStringLiteral("a"), (QString(99, u'a') + QStringLiteral("\r\n")).repeated(1000)}};
        const QString path = folder + QStringLiteral("/expressions.kvel");
        SafeFileWriter::write(path, KvelFormat::pack(items));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--expressions-child"), path});
        child.waitForFinished(-1);
        QFile::remove(path);
        const QStringList lines = QString::fromLatin1(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QStringList fields = line.split(u' ');
            const QString name = fields.value(0);
            // Names ending in "count" or "messages" are counts and the rest are ms; for example,
            // "tick_regex" becomes window_tick_regex.
            const bool isCount = name.endsWith(QStringLiteral("count")) || name.endsWith(QStringLiteral("messages"));
            record(QStringLiteral("window_%1").arg(name), fields.value(1).toDouble(),
                   isCount ? QStringLiteral("count") : QStringLiteral("ms"));
        }
        for (const char *name : {"tick_regex", "find_all_regex", "replace_all_refused"}) {
            const double ms = figure(QStringLiteral("window_%1").arg(QLatin1String(name)));
            ratio(QStringLiteral("%1 (longest block, ms)").arg(QLatin1String(name)), ms, QStringLiteral("<= 50"),
                  ms <= 50);
        }
        const double replaceMs = figure(QStringLiteral("window_replace_all_1mb_total"));
        const double undoMs = figure(QStringLiteral("window_undo_replace_all_1mb_total"));
        // The undo must take no longer than the replace; the value shown is their quotient.
        ratio(QStringLiteral("undo of replace-all over the replace"), replaceMs > 0 ? undoMs / replaceMs : 0,
              QStringLiteral("<= 1"), undoMs <= replaceMs);
    }

    void printHugeItemBudgets()
    {
        for (int mb : {20, 100}) {
            const double ms = figure(QStringLiteral("show_item_%1mb").arg(mb));
            // The peak is stored in KiB and shown in MB.
            const double peakMb = figure(QStringLiteral("show_item_%1mb_peak_rss").arg(mb)) / 1024.0;
            ratio(QStringLiteral("show %1 MB item (ms)").arg(mb), ms, QStringLiteral("< 2000"), ms < 2000);
            ratio(QStringLiteral("show %1 MB item peak (MB)").arg(mb), peakMb, QStringLiteral("< 600"), peakMb < 600);
        }
    }

    void printResults()
    {
        for (const Figure &f : m_figures)
            std::printf("RESULT %s %.3f %s\n", qPrintable(f.name), f.value, qPrintable(f.unit));
    }

    double startupRatio()
    {
        // Medians of the whole runs, the editor's over the minimal program's.
        return figure(QStringLiteral("startup_editor")) / figure(QStringLiteral("startup_minimal_qt"));
    }

    double firstFrameRatio()
    {
        return figure(QStringLiteral("startup_editor_first_frame"))
            / figure(QStringLiteral("startup_minimal_qt_first_frame"));
    }

    void printSummary(double fileSizeMb)
    {
        const double floor = figure(QStringLiteral("floor_32767"));
        const double validateFloor = figure(QStringLiteral("floor_validate_32767"));
        std::printf("\nBudgets at 32,767 items (file %.1f MB)\n", fileSizeMb);
        // Load is measured against validating the bytes, and compare against the decoding floor.
        const double load = figure(QStringLiteral("load_32767")) / validateFloor;
        const double pack = figure(QStringLiteral("pack_32767")) / figure(QStringLiteral("copy_32767"));
        const double save = figure(QStringLiteral("save_32767")) / figure(QStringLiteral("write_fsync_32767"));
        const double compare = figure(QStringLiteral("compare_32767")) / floor;
        // Memory over the file size. For example, 400,000 KiB loaded minus a 100,000 KiB baseline
        // is about 293 MB, which over a 33 MB file gives 8.9.
        const double rss =
            (figure(QStringLiteral("rss_load_32767")) - figure(QStringLiteral("rss_empty"))) / 1024.0 / fileSizeMb;
        const double startup = startupRatio();
        const double startupText =
            figure(QStringLiteral("startup_editor")) / figure(QStringLiteral("startup_minimal_qt_text"));
        const double firstFrame = firstFrameRatio();
        // A value above 1 means that 2,000 editor widgets took longer than loading all 32,767
        // items here.
        const double widgets = figure(QStringLiteral("widgets_load_2000")) / figure(QStringLiteral("load_32767"));
        ratio(QStringLiteral("load / floor_validate"), load, QStringLiteral("<= 1.5"), load <= 1.5);
        ratio(QStringLiteral("pack / plain copy"), pack, QStringLiteral("<= 1.5"), pack <= 1.5);
        ratio(QStringLiteral("save / write with fsync"), save, QStringLiteral("<= 2"), save <= 2);
        ratio(QStringLiteral("compare / floor"), compare, QStringLiteral("<= 3"), compare <= 3);
        const double sw = figure(QStringLiteral("switch_32767")), se = figure(QStringLiteral("search_32767")),
                     rm = figure(QStringLiteral("remove_first_32767")), ad = figure(QStringLiteral("add_32767")),
                     cl = figure(QStringLiteral("close_32767"));
        ratio(QStringLiteral("switch (ms)"), sw, QStringLiteral("< 1"), sw < 1);
        ratio(QStringLiteral("search (ms)"), se, QStringLiteral("< 20"), se < 20);
        ratio(QStringLiteral("remove first (ms)"), rm, QStringLiteral("< 5"), rm < 5);
        ratio(QStringLiteral("add (ms)"), ad, QStringLiteral("< 5"), ad < 5);
        ratio(QStringLiteral("close (ms)"), cl, QStringLiteral("< 100"), cl < 100);
        const double rw = figure(QStringLiteral("recovery_write_32767")),
                     ur = figure(QStringLiteral("undo_remove_all_32767"));
        ratio(QStringLiteral("recovery record (ms)"), rw, QStringLiteral("< 10"), rw < 10);
        ratio(QStringLiteral("undo remove all (ms)"), ur, QStringLiteral("< 100"), ur < 100);
        ratio(QStringLiteral("memory above baseline / file"), rss, QStringLiteral("<= 1.3"), rss <= 1.3);
        ratio(QStringLiteral("start-up / minimal Qt"), startup, QStringLiteral("<= 1.5"), startup <= 1.5);
        ratio(QStringLiteral("start-up / minimal Qt with text"), startupText, QStringLiteral("(context only)"), true);
        ratio(QStringLiteral("start to first frame / minimal Qt"), firstFrame, QStringLiteral("<= 1.5"),
              firstFrame <= 1.5);
        ratio(QStringLiteral("widgets@2000 / ours@32767"), widgets, QStringLiteral("> 1"), widgets > 1);
        printHugeItemBudgets();
        printNeverFreezeBudgets();
        const double hit = figure(QStringLiteral("findall_hit_32767")),
                     miss = figure(QStringLiteral("findall_miss_32767")),
                     first = figure(QStringLiteral("findall_hit_first_32767")),
                     next = figure(QStringLiteral("findnext_1mb")),
                     hitsMemory = figure(QStringLiteral("findall_results_100k_memory"));
        ratio(QStringLiteral("find all, word in every item (ms)"), hit, QStringLiteral("< 50"), hit < 50);
        ratio(QStringLiteral("find all, word nowhere (ms)"), miss, QStringLiteral("< 50"), miss < 50);
        ratio(QStringLiteral("find all, first results (ms)"), first, QStringLiteral("< 30"), first < 30);
        ratio(QStringLiteral("find next in 1 MB (ms)"), next, QStringLiteral("< 5"), next < 5);
        ratio(QStringLiteral("100,000 hits (MB)"), hitsMemory, QStringLiteral("< 20"), hitsMemory < 20);

        // The RESULT and RATIO lines follow the table.
        std::printf("\n");
        printResults();
        std::printf("RATIO load_over_floor_validate_32767 %.3f\n", load);
        std::printf("RATIO pack_over_copy_32767 %.3f\n", pack);
        std::printf("RATIO save_over_write_fsync_32767 %.3f\n", save);
        std::printf("RATIO compare_over_floor_32767 %.3f\n", compare);
        std::printf("RATIO rss_above_baseline_over_file_32767 %.3f\n", rss);
        std::printf("RATIO startup_over_minimal_qt %.3f\n", startup);
        std::printf("RATIO startup_over_minimal_qt_text %.3f\n", startupText);
        std::printf("RATIO startup_first_frame_over_minimal_qt %.3f\n", firstFrame);
        std::printf("RATIO widgets_load_2000_over_load_32767 %.3f\n", widgets);
        printNeverFreezeRatios();
    }

    // ---- the own text view against QPlainTextEdit -------------------------------

    // Offscreen a shown window is exposed, and so painted, from the event loop.
    static void waitUntilExposed(QWidget *widget)
    {
        // The loop turns until the window has a native handle and that handle is exposed.
        while (!widget->windowHandle() || !widget->windowHandle()->isExposed())
            QCoreApplication::processEvents();
    }

    // Child mode: from a text's bytes in memory to the first painted frame of a
    // shown editor, either the own view ("own") or QPlainTextEdit ("plain");
    // then Ctrl+End, 40 keys typed there, and (own view only) the highlights of
    // a one-letter search and two accessibility queries. Prints "name value"
    // lines; the peak is the whole process's, the text's bytes included.
    int textViewChild(int mb, const QString &kind)
    {
        // mb counts decimal megabytes here, 1,000,000 bytes each, and the text is built before the
        // clock starts.
        const QByteArray bytes = makeLinesOfText(qsizetype(mb) * 1000 * 1000);
        const bool own = kind == QStringLiteral("own");
        std::unique_ptr<TextBuffer> buffer;
        std::unique_ptr<QAbstractScrollArea> editor;
        QElapsedTimer clock;
        // Timing starts before the buffer or the QPlainTextEdit is made, so it spans building,
        // showing and the first paint.
        clock.start();
        if (own) {
            buffer = std::make_unique<TextBuffer>(bytes);
            auto view = std::make_unique<TextView>();
            view->setBuffer(buffer.get());
            editor = std::move(view);
        } else {
            auto plain = std::make_unique<QPlainTextEdit>();
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            // QPlainTextEdit takes the text decoded to a QString, with line wrapping off.
            plain->setPlainText(QString::fromUtf8(bytes));
            editor = std::move(plain);
        }
        editor->resize(900, 700);
        editor->show();
        waitUntilExposed(editor.get());
        editor->viewport()->repaint();
        std::printf("first_paint %.3f\n", double(clock.nsecsElapsed()) / 1e6);
        std::printf("peak_rss %ld\n", vmHwmKb());
        editor->setFocus();

        QWidget *keys = editor.get();
        const double ctrlEnd = millis([&] {
            sendKey(keys, Qt::Key_End, Qt::ControlModifier);
            editor->viewport()->repaint();
        });
        std::printf("ctrl_end %.3f\n", ctrlEnd);
        // Only the own view reports how many line layouts it holds after the last paint.
        if (own) // what the last paint laid out: the lines on screen
            std::printf("laid_out_lines %zu\n", static_cast<TextView *>(editor.get())->cachedLayoutCount());
        QList<double> typed;
        for (int i = 0; i < 40; ++i)
            typed << millis([&] {
                // Letters a to z in turn, with key code and text matching, each followed by a
                // paint.
                sendKey(keys, Qt::Key_A + i % 26, {}, QString(QChar(u'a' + i % 26)));
                editor->viewport()->repaint();
            });
        std::printf("key_median %.3f\n", median(typed));
        std::printf("key_longest %.3f\n", *std::max_element(typed.begin(), typed.end()));
        if (!own)
            return 0;

        auto *view = static_cast<TextView *>(editor.get());
        // Accessibility queries on the own view, 101 runs each: the caret offset and the line at
        // the caret.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
        QAccessibleTextInterface *text = accessible->textInterface();
        int sink = 0;
        std::printf("a11y_caret_offset %.6f\n",
                    medianOf(101, [&] { return millis([&] { sink += text->cursorPosition(); }); }));
        std::printf(
            "a11y_caret_line %.6f\n", medianOf(101, [&] {
                return millis([&] {
                    int start = 0, end = 0;
                    sink +=
                        int(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end).size());
                });
            }));

        // Every match of one Chinese character, found in the bytes in place and
        // kept as byte runs, then painted.
        view->setCursorPosition(0);
        const QByteArray letter = QStringLiteral("的").toUtf8();
        std::vector<TextView::ByteRun> runs;
        const long rssBefore = vmRssKb();
        const double highlight = millis([&] {
            QByteArray scratch;
            // The whole range, from 0 to byteSize(), is taken as one view.
            const QByteArrayView all = buffer->bytes(0, buffer->byteSize(), scratch);
            const char *const begin = all.data();
            const char *const end = begin + all.size();
            for (const char *at = begin; at < end;) {
                // memmem finds each next occurrence, and the search restarts right after it, so
                // matches never overlap.
                const auto *found =
                    static_cast<const char *>(memmem(at, size_t(end - at), letter.data(), size_t(letter.size())));
                if (!found)
                    break;
                // Each run is the match's byte offset from the start plus its length, 3 bytes for
                // this letter in UTF-8.
                runs.push_back({found - begin, letter.size()});
                at = found + letter.size();
            }
            view->setHighlights(std::move(runs));
            view->viewport()->repaint();
        });
        std::printf("highlight_all %.3f\n", highlight);
        std::printf("highlight_count %zu\n", view->highlights().size());
        std::printf("highlight_bytes %.3f\n",
                    double(view->highlights().capacity() * sizeof(TextView::ByteRun)) / 1048576.0);
        std::printf("highlight_rss %.3f\n", double(vmRssKb() - rssBefore) / 1024.0);
        if (sink == 42)
            std::printf("\n");
        return 0;
    }

    // Child mode: one line of 1 MB (the lines of text joined by spaces) in a
    // shown editor, the own view ("own") or QPlainTextEdit ("plain"): 20 keys
    // typed in the middle of the line, then 20 at its end, each to the screen.
    // Prints the median and the longest of each twenty.
    int longLineChild(const QString &kind)
    {
        // 1,000,000 bytes of lines with every line break turned into a space, which makes one
        // line.
        QByteArray bytes = makeLinesOfText(1000 * 1000);
        bytes.replace('\n', ' ');
        const bool own = kind == QStringLiteral("own");
        std::unique_ptr<TextBuffer> buffer;
        std::unique_ptr<QAbstractScrollArea> editor;
        if (own) {
            buffer = std::make_unique<TextBuffer>(bytes);
            auto view = std::make_unique<TextView>();
            view->setBuffer(buffer.get());
            editor = std::move(view);
        } else {
            auto plain = std::make_unique<QPlainTextEdit>();
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            plain->setPlainText(QString::fromUtf8(bytes));
            editor = std::move(plain);
        }
        editor->resize(900, 700);
        editor->show();
        waitUntilExposed(editor.get());
        editor->setFocus();
        const auto moveTo = [&](qsizetype position) {
            if (own) {
                static_cast<TextView *>(editor.get())->setCursorPosition(position);
            } else {
                auto *plain = static_cast<QPlainTextEdit *>(editor.get());
                QTextCursor cursor = plain->textCursor();
                cursor.setPosition(int(position));
                plain->setTextCursor(cursor);
            }
            editor->viewport()->repaint();
        };
        // The length in UTF-16 units of the decoded text.
        const qsizetype length = QString::fromUtf8(bytes).size();
        const auto typeTwenty = [&](const char *where) {
            QList<double> typed;
            for (int i = 0; i < 20; ++i)
                typed << millis([&] {
                    sendKey(editor.get(), Qt::Key_A + i % 26, {}, QString(QChar(u'a' + i % 26)));
                    editor->viewport()->repaint();
                });
            std::printf("long_line_key_%s_median %.3f\n", where, median(typed));
            std::printf("long_line_key_%s_longest %.3f\n", where, *std::max_element(typed.begin(), typed.end()));
        };
        moveTo(length / 2);
        typeTwenty("middle");
        // After twenty letters typed in the middle, the text is length + 20 long, so this position
        // is its end.
        moveTo(length + 20);
        typeTwenty("end");
        return 0;
    }

    void measureLongLine()
    {
        // For example, the own child's "long_line_key_middle_median 3.2" becomes
        // textview_own_1mb_long_line_key_middle_median.
        for (const QString &kind : {QStringLiteral("own"), QStringLiteral("plain")}) {
            BenchChild child;
            child.run(QCoreApplication::applicationFilePath(), {QStringLiteral("--long-line-child"), kind});
            const QStringList lines = QString::fromLatin1(child.process().readAllStandardOutput()).split(u'\n');
            for (const QString &line : lines)
                if (line.contains(u' '))
                    record(QStringLiteral("textview_%1_1mb_%2").arg(kind, line.section(u' ', 0, 0)),
                           line.section(u' ', 1).toDouble(), QStringLiteral("ms"));
        }
    }

    // Child mode: the find bar on a 100 MB item of a shown document, in the
    // own view, or in the item editor when the parent set KVEL_TEXT_VIEW=plain
    // (QPlainTextEdit), whose filling of the text is waited for first. Prints
    // "name value" lines: the only match at the end found from the start; a
    // one-letter search with every match counted and those on screen marked,
    // and what it added to the process; the longest block of the event loop
    // while a search is typed into the bar key by key.
    int findBarChild(const QString &path)
    {
        BenchPrompts prompts;
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MainWindow main(prompts.appPrompts(), settings);
        main.resize(1000, 700);
        main.show();
        DocumentWindow *doc = openAndPaint(main, path);
        doc->model().setCurrentPosition(1);
        FindBar *bar = doc->findBar();
        // Waits until the bar has finished filling and the editor shows an item, before any find
        // starts.
        while (bar->matches().isFilling() || !doc->textEditor().shownItem())
            QCoreApplication::processEvents();
        TextEditor &editor = doc->textEditor();
        const auto print = [](const char *name, double value) { std::printf("%s %.3f\n", name, value); };

        editor.moveToStart();
        doc->showFind();
        QCoreApplication::processEvents();
        double firstMatchMs = 0;
        longestBlockMs([&] { bar->findField()->setText(neverFreezeMarker()); },
                       [&] { return editor.selectedText() == neverFreezeMarker(); }, &firstMatchMs);
        print("first_match_at_end", firstMatchMs);

        bar->findField()->clear();
        editor.moveToStart();
        QCoreApplication::processEvents();
        const long before = vmRssKb();
        double countedMs = 0;
        const double letterBlock = longestBlockMs([&] { bar->findField()->setText(QStringLiteral("的")); },
                                                  [&] { return !bar->matches().isCounting(); }, &countedMs);
        print("letter_all_counted", countedMs);
        print("letter_longest_block", letterBlock);
        print("letter_count", double(bar->matches().knownCount()));
        print("letter_marks", double(editor.marks().size()));
        print("letter_rss", double(vmRssKb() - before) / 1024.0);

        bar->findField()->clear();
        editor.moveToStart();
        bar->findField()->setFocus();
        QCoreApplication::processEvents();
        double typing = 0;
        for (const QChar c : QStringLiteral("end-m")) {
            // e maps to Key_E and "-" to Key_Minus; the largest of the five blocks is kept.
            const int key = c == u'-' ? Qt::Key_Minus : Qt::Key_A + (c.unicode() - u'a');
            typing = std::max(typing,
                              longestBlockMs([&] { sendKey(bar->findField(), key, {}, QString(c)); },
                                             [&] { return !bar->matches().isCounting(); }));
        }
        print("typing_longest_block", typing);
        return 0;
    }

    void measureTextViewItem(int mb)
    {
        for (const QString &kind : {QStringLiteral("own"), QStringLiteral("plain")}) {
            // QPlainTextEdit takes seconds and a gigabyte at 100 MB: once.
            const int runs = kind == QStringLiteral("own") ? 3 : 1;
            // Values are gathered under the name before the space, and their median is recorded;
            // for example, own's first_paint at 100 MB becomes textview_own_100mb_first_paint.
            QMap<QString, QList<double>> values;
            for (int i = 0; i < runs; ++i) {
                BenchChild child;
                child.run(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--text-view-child"), QString::number(mb), kind});
                const QStringList lines = QString::fromLatin1(child.process().readAllStandardOutput()).split(u'\n');
                for (const QString &line : lines)
                    if (line.contains(u' '))
                        values[line.section(u' ', 0, 0)] << line.section(u' ', 1).toDouble();
            }
            const QString prefix = QStringLiteral("textview_%1_%2mb_").arg(kind).arg(mb);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                const QString &name = it.key();
                // Units follow from the name, and every other name is in ms.
                const QString unit = name == QStringLiteral("peak_rss") ? QStringLiteral("KiB")
                    : name == QStringLiteral("highlight_count")         ? QStringLiteral("runs")
                    : name == QStringLiteral("laid_out_lines")          ? QStringLiteral("lines")
                    : name.startsWith(QStringLiteral("highlight_b")) || name == QStringLiteral("highlight_rss")
                    ? QStringLiteral("MB")
                    : QStringLiteral("ms");
                record(prefix + name, median(it.value()), unit);
            }
        }
    }

    // The find bar on a 100 MB item, in the own view and in the item editor.
    void measureFindBar()
    {
        QTemporaryDir folder;
        // The marker line ends the 100 MB text, with no line end after it.
        const QByteArray text = makeLinesOfText(100 * 1000 * 1000) + "last line with the END-MARKER-XQ";
        const QString path = folder.filePath(QStringLiteral("find-bar-100mb.kvel"));
        SafeFileWriter::write(path,
                              KvelFormat::pack({{QStringLiteral("短"), QStringLiteral("short\r\n")},
                                                {QStringLiteral("长"), QString::fromUtf8(text)}}));
        for (const QString &kind : {QStringLiteral("own"), QStringLiteral("plain")}) {
            // The plain child gets KVEL_TEXT_VIEW=plain, and with it the item editor.
            BenchChild child(kind == QStringLiteral("plain") ? QStringList{QStringLiteral("KVEL_TEXT_VIEW=plain")}
                                                             : QStringList{});
            child.run(QCoreApplication::applicationFilePath(), {QStringLiteral("--find-bar-child"), path});
            const QStringList lines = QString::fromLatin1(child.process().readAllStandardOutput()).split(u'\n');
            for (const QString &line : lines) {
                if (!line.contains(u' '))
                    continue;
                const QString name = line.section(u' ', 0, 0);
                const QString unit = name == QStringLiteral("letter_rss") ? QStringLiteral("MB")
                    : name == QStringLiteral("letter_count")              ? QStringLiteral("matches")
                    : name == QStringLiteral("letter_marks")              ? QStringLiteral("marks")
                                                                          : QStringLiteral("ms");
                // For example, plain's letter_rss becomes textview_plain_100mb_find_letter_rss, in
                // MB.
                record(QStringLiteral("textview_%1_100mb_find_%2").arg(kind, name), line.section(u' ', 1).toDouble(),
                       unit);
            }
        }
    }

    // 32,767 small items shown one after another in one editor: the own view
    // over a buffer made when an item is first shown, against QPlainTextEdit
    // over a document made then. The same random switches for both, then
    // switches back and forth among the last few items shown ("recent"); memory
    // is the growth of the process over the items shown.
    void measureTextViewSwitching()
    {
        constexpr int Items = 32767;
        constexpr int Switches = 3000;
        constexpr int RecentSwitches = 600;
        constexpr int RecentItems = 4;
        QByteArray store;
        std::vector<std::pair<qsizetype, qsizetype>> slices;
        // All item texts go into one byte store, and each item's offset and length are kept.
        for (int i = 0; i < Items; ++i) {
            const QByteArray text = itemText(i).toUtf8();
            slices.emplace_back(store.size(), text.size());
            store += text;
        }
        QRandomGenerator random(5);
        std::vector<int> order;
        for (int i = 0; i < Switches; ++i)
            order.push_back(int(random.bounded(Items)));
        const auto distinct = [&] {
            std::vector<int> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            return double(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
        }();
        // The last four items of that order are shown 600 more times, never the same one twice in
        // a row.
        const std::vector<int> recent(order.end() - RecentItems, order.end());
        for (int i = 0; i < RecentSwitches; ++i) {
            int next = recent[size_t(random.bounded(RecentItems))];
            while (next == order.back())
                next = recent[size_t(random.bounded(RecentItems))];
            order.push_back(next);
        }

        {
            std::vector<std::unique_ptr<TextBuffer>> buffers(Items);
            std::vector<TextView::ViewState> states(Items);
            TextView view;
            view.resize(700, 500);
            view.show();
            waitUntilExposed(&view);
            int shown = -1;
            const long before = vmRssKb();
            long after = 0;
            QList<double> first, again, back;
            for (size_t i = 0; i < order.size(); ++i) {
                const int item = order[i];
                // RSS is read at the 3,000th switch, before the recent ones, so the memory figure
                // covers the random phase only.
                if (i == size_t(Switches))
                    after = vmRssKb();
                // An item counts as fresh until its buffer is first made; the buffer is then kept
                // for later switches.
                const bool fresh = !buffers[size_t(item)];
                const double ms = millis([&] {
                    // The view state of the item being left is saved, and the new item's state is
                    // restored, a default one on a first show.
                    if (shown >= 0)
                        states[size_t(shown)] = view.viewState();
                    if (fresh)
                        buffers[size_t(item)] = std::make_unique<TextBuffer>(store, slices[size_t(item)].first,
                                                                             slices[size_t(item)].second);
                    view.setBuffer(buffers[size_t(item)].get());
                    view.applyViewState(states[size_t(item)]);
                    view.viewport()->repaint();
                });
                (i >= size_t(Switches) ? back : fresh ? first : again) << ms;
                shown = item;
            }
            record(QStringLiteral("textview_own_switch_first_show"), median(first), QStringLiteral("ms"));
            record(QStringLiteral("textview_own_switch_again"), median(again), QStringLiteral("ms"));
            record(QStringLiteral("textview_own_switch_recent"), median(back), QStringLiteral("ms"));
            // The growth in KiB, times 1024 for bytes, over the number of distinct items shown.
            record(QStringLiteral("textview_own_bytes_per_shown_item"), double(after - before) * 1024.0 / distinct,
                   QStringLiteral("B"));
        }
        {
            std::vector<std::unique_ptr<QTextDocument>> documents(Items);
            QPlainTextEdit edit;
            edit.setLineWrapMode(QPlainTextEdit::NoWrap);
            edit.resize(700, 500);
            edit.show();
            waitUntilExposed(&edit);
            const long before = vmRssKb();
            long after = 0;
            QList<double> first, again, back;
            for (size_t i = 0; i < order.size(); ++i) {
                const int item = order[i];
                if (i == size_t(Switches))
                    after = vmRssKb();
                const bool fresh = !documents[size_t(item)];
                const double ms = millis([&] {
                    if (fresh) {
                        auto document = std::make_unique<QTextDocument>();
                        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
                        // Each first show decodes the item's slice into a fresh document, which is
                        // then kept.
                        document->setPlainText(
                            QString::fromUtf8(store.mid(slices[size_t(item)].first, slices[size_t(item)].second)));
                        documents[size_t(item)] = std::move(document);
                    }
                    edit.setDocument(documents[size_t(item)].get());
                    edit.viewport()->repaint();
                });
                (i >= size_t(Switches) ? back : fresh ? first : again) << ms;
            }
            edit.setDocument(nullptr);
            record(QStringLiteral("textview_plain_switch_first_show"), median(first), QStringLiteral("ms"));
            record(QStringLiteral("textview_plain_switch_again"), median(again), QStringLiteral("ms"));
            record(QStringLiteral("textview_plain_switch_recent"), median(back), QStringLiteral("ms"));
            record(QStringLiteral("textview_plain_bytes_per_shown_item"), double(after - before) * 1024.0 / distinct,
                   QStringLiteral("B"));
        }
    }

    // The issue's budgets for the own view, with QPlainTextEdit's figure of the
    // same run beside each.
    void printTextViewBudgets()
    {
        std::printf("\nthe own text view: budgets (QPlainTextEdit's figure in brackets)\n");
        const auto check = [&](const QString &label, const QString &name, double budget, double scale = 1.0) {
            // For example, a KiB figure times 1.0/1024 is compared in MB. QPlainTextEdit's value
            // appears in brackets with one decimal.
            const double own = figure(QStringLiteral("textview_own_") + name) * scale;
            const double plain = figure(QStringLiteral("textview_plain_") + name) * scale;
            ratio(QStringLiteral("%1 [%2]").arg(label).arg(plain, 0, 'f', 1), own, QStringLiteral("< %1").arg(budget),
                  own < budget);
        };
        check(QStringLiteral("100 MB to first frame (ms)"), QStringLiteral("100mb_first_paint"), 500);
        check(QStringLiteral("100 MB peak (MB)"), QStringLiteral("100mb_peak_rss"), 250, 1.0 / 1024.0);
        check(QStringLiteral("20 MB to first frame (ms)"), QStringLiteral("20mb_first_paint"), 150);
        check(QStringLiteral("key at the end of 100 MB (ms)"), QStringLiteral("100mb_key_median"), 25);
        check(QStringLiteral("longest of 40 keys (ms)"), QStringLiteral("100mb_key_longest"), 50);
        check(QStringLiteral("Ctrl+End in 100 MB (ms)"), QStringLiteral("100mb_ctrl_end"), 30);
        check(QStringLiteral("key in the middle of a 1 MB line (ms)"),
              QStringLiteral("1mb_long_line_key_middle_median"), 25);
        check(QStringLiteral("longest of 20 keys there (ms)"), QStringLiteral("1mb_long_line_key_middle_longest"), 50);
        check(QStringLiteral("key at the end of a 1 MB line (ms)"), QStringLiteral("1mb_long_line_key_end_median"), 25);
        check(QStringLiteral("longest of 20 keys there (ms)"), QStringLiteral("1mb_long_line_key_end_longest"), 50);
        check(QStringLiteral("switch of 32,767 items (ms)"), QStringLiteral("switch_again"), 1);
        check(QStringLiteral("switch among the last 4 shown (ms)"), QStringLiteral("switch_recent"), 1);
        check(QStringLiteral("bytes per shown item (KB)"), QStringLiteral("bytes_per_shown_item"), 6, 1.0 / 1024.0);
        check(QStringLiteral("find bar: only match at the end of 100 MB (ms)"),
              QStringLiteral("100mb_find_first_match_at_end"), 50);
        check(QStringLiteral("find bar: one letter, all counted, 100 MB (ms)"),
              QStringLiteral("100mb_find_letter_all_counted"), 300);
        check(QStringLiteral("find bar: one letter, memory added (MB)"), QStringLiteral("100mb_find_letter_rss"), 20);
        check(QStringLiteral("find bar: longest block typing a search (ms)"),
              QStringLiteral("100mb_find_typing_longest_block"), 50);
        // The own view's highlight figures and accessibility queries have no QPlainTextEdit
        // counterpart, so they are checked alone.
        const double highlight = figure(QStringLiteral("textview_own_100mb_highlight_all"));
        ratio(QStringLiteral("highlight all matches, 100 MB (ms)"), highlight, QStringLiteral("< 300"),
              highlight < 300);
        const double highlightMb = figure(QStringLiteral("textview_own_100mb_highlight_bytes"));
        ratio(QStringLiteral("their run list (MB)"), highlightMb, QStringLiteral("< 20"), highlightMb < 20);
        for (const char *query : {"caret_offset", "caret_line"}) {
            const double ms = figure(QStringLiteral("textview_own_100mb_a11y_%1").arg(QLatin1String(query)));
            ratio(QStringLiteral("accessibility %1, 100 MB (ms)").arg(QLatin1String(query)), ms, QStringLiteral("< 5"),
                  ms < 5);
        }
    }

    void measureTextView()
    {
        std::printf("\nthe own text view against QPlainTextEdit\n");
        measureTextViewSwitching();
        measureTextViewItem(20);
        measureTextViewItem(100);
        measureLongLine();
        measureFindBar();
    }
};

// The figures of one file of n items; the load-only run skips the item
// operations and the decode floor, and splits the load into its parts.
void Benchmark::measureFile(const QString &folder, int n, bool loadOnly)
{
    // The file stays in folder, and the full run reads its size from there.
    const QString path = makeDocument(folder, n);
    if (!loadOnly)
        measureFloor(n, path);
    // The validation, copy and write floors are measured in both kinds of run.
    measureFloorValidate(n, path);
    measureCopyAndWrite(n, path, folder);
    if (loadOnly)
        measureLoadParts(n, path);
    BenchPrompts prompts;
    // Settings go to an INI file inside folder.
    QSettings settings(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    MainWindow main(prompts.appPrompts(), settings);
    main.show();
    measureLoadAndClose(main, n, path);
    // One more open, kept for the operations below.
    DocumentWindow *doc = openAndPaint(main, path);
    measureFileOperations(doc, n, path, folder);
    if (!loadOnly) {
        measureItemOperations(doc, n);
        measureRecovery(doc, n, folder);
        measureUndoRemoveAll(doc, n);
    }
    // The peak memory comes from a separate child that opens the same file.
    record(QStringLiteral("rss_load_%1").arg(n), peakRssKb({QStringLiteral("--rss"), path}), QStringLiteral("KiB"));
    // The main window is closed and its deletions flushed before the next size starts.
    main.close();
    flushDeletes();
}

int Benchmark::loadFiguresOnly()
{
    QTemporaryDir folder;
    measureFile(folder.path(), 32767, true);
    // The empty baseline is recorded too, so the memory ratio can be worked out from the printed
    // results.
    record(QStringLiteral("rss_empty"), peakRssKb({QStringLiteral("--rss"), QString()}), QStringLiteral("KiB"));
    printResults();
    return 0;
}

int Benchmark::run(const QStringList &args)
{
    // value(1) is the first argument after the program name. It is empty when there is none, which
    // falls through to the full run.
    if (args.value(1) == QStringLiteral("--rss"))
        return rssChild(args.value(2));
    if (args.value(1) == QStringLiteral("--show-item"))
        return showItemChild(args.value(2));
    if (args.value(1) == QStringLiteral("--never-freeze-child"))
        return neverFreezeChild(args.value(2));
    if (args.value(1) == QStringLiteral("--expressions-child"))
        return expressionsChild(args.value(2));
    if (args.value(1) == QStringLiteral("--expressions")) {
        // Only the regular expression and replace-all figures: ./dev bench --expressions
        QTemporaryDir folder;
        measureExpressions();
        measureExpressionsInWindow(folder.path());
        printResults();
        printExpressionRatios();
        return 0;
    }
    if (args.value(1) == QStringLiteral("--never-freeze")) {
        // Only the never-freeze figures: ./dev bench --never-freeze
        QTemporaryDir folder;
        measureNeverFreeze(folder.path());
        printNeverFreezeBudgets();
        printResults();
        printNeverFreezeRatios();
        return 0;
    }
    if (args.value(1) == QStringLiteral("--huge-item")) {
        // Only the huge item figures: ./dev bench --huge-item
        QTemporaryDir folder;
        measureShowItem(folder.path(), 20);
        measureShowItem(folder.path(), 100);
        printHugeItemBudgets();
        return 0;
    }
    if (args.value(1) == QStringLiteral("--long-line-child"))
        return longLineChild(args.value(2));
    if (args.value(1) == QStringLiteral("--text-view-child"))
        return textViewChild(args.value(2).toInt(), args.value(3));
    if (args.value(1) == QStringLiteral("--find-bar-child"))
        return findBarChild(args.value(2));

    // Groups that measure, print their results, then their budgets:
    // ./dev bench --text-view, --text-buffer, ...
    const auto none = [] {};
    // Each group flag runs its measurement, prints the RESULT lines, then prints its budgets; none
    // prints no budgets.
    const struct {
        const char *flag;
        std::function<void()> measure;
        std::function<void()> budgets;
    } groups[] = {
        {"--text-view", [this] { measureTextView(); }, [this] { printTextViewBudgets(); }},
        {"--text-buffer", [this] { measureTextBuffer(); }, none},
        {"--recovery", [this] { measureRecoveryRecords(); }, [this] { printRecoveryBudgets(); }},
        {"--qt-parts", [this] { measureQtPartsFigures(); }, none},
        {"--text-search", [this] { measureTextSearch(); }, none},
        {"--hostile",
         [this] {
             QTemporaryDir folder;
             measureHostileInputs(folder.path());
         },
         none},
    };
    for (const auto &group : groups) {
        if (args.value(1) != QLatin1String(group.flag))
            continue;
        group.measure();
        printResults();
        group.budgets();
        return 0;
    }

    if (args.value(1) == QStringLiteral("--startup")) {
        // Only the start-up figures: ./dev bench --startup
        measureStartup();
        printResults();
        std::printf("RATIO startup_over_minimal_qt %.3f\n", startupRatio());
        std::printf("RATIO startup_first_frame_over_minimal_qt %.3f\n", firstFrameRatio());
        return 0;
    }
    if (args.value(1) == QStringLiteral("--load")) {
        // Only the 32,767-item file figures, repeated: ./dev bench --load
        return loadFiguresOnly();
    }

    QTemporaryDir folder;
    double fileSizeMb = 0;
    // Files of 1, 1,000 and 32,767 items, each measured in full.
    for (int n : {1, 1000, 32767}) {
        std::printf("\n%d items\n", n);
        measureFile(folder.path(), n, false);
        if (n == 32767)
            fileSizeMb = double(QFileInfo(documentPath(folder.path(), n)).size()) / 1048576.0;
    }

    measureTextSearch();
    measureTextBuffer();
    measureQtPartsFigures();

    std::printf("\nbaselines\n");
    record(QStringLiteral("rss_empty"), peakRssKb({QStringLiteral("--rss"), QString()}), QStringLiteral("KiB"));
    measureStartup();
    measurePerItemWidgets(2000);
    std::printf("\none huge item\n");
    measureShowItem(folder.path(), 20);
    measureShowItem(folder.path(), 100);
    measureTextView();
    measureTextImport(folder.path());
    measureNeverFreeze(folder.path());
    std::printf("\ninputs that once froze\n");
    measureHostileInputs(folder.path());
    measureExpressions();
    measureExpressionsInWindow(folder.path());
    std::printf("\nrecovery record after a key\n");
    measureRecoveryRecords();

    // The budgets come after all measuring, so each one reads figures recorded above.
    printSummary(fileSizeMb);
    printRecoveryBudgets();
    printTextViewBudgets();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is made; children started later inherit it through the process
    // environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Benchmark bench;
    return bench.run(QCoreApplication::arguments());
}
