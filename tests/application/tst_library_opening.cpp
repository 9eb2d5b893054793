// The start-up's open of the library: a lock another program holds is waited out with a notice
// the user can cancel, while the GUI thread keeps running; any other refusal ends it at once.
#include "GuiGapRecorder.h"

#include "app/LocalizationService.h"
#include "application/LibraryOpening.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <memory>

using namespace kv;

namespace {

const LibraryOpening::Timing quick{std::chrono::milliseconds(200), std::chrono::milliseconds(100)};

// A library of ours on disk, and another program's connection that can hold its lock.
struct HeldLibrary
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
    std::unique_ptr<SQLite::Database> other;

    HeldLibrary()
    {
        AppDatabase made(path);
        if (!made.open())
            qFatal("cannot make the library");
    }
    void hold()
    {
        other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        other->exec("BEGIN EXCLUSIVE");
    }
    void release() { other.reset(); }
};

} // namespace

class TestLibraryOpening : public QObject
{
    Q_OBJECT
    // The notice's texts, in the language the settings name (the system's here).
    LocalizationService m_language;

private slots:
    // Held: the notice names the file and offers Cancel only; the open goes on as soon as the
    // lock goes, the notice with it. The GUI thread never waited on the file meanwhile.
    void aHeldLibraryIsWaitedForWithANotice()
    {
        HeldLibrary library;
        library.hold();
        AppDatabase database(library.path);
        LibraryOpening opening(database, quick);
        QString text;
        bool plain = false, onlyCancel = false, visible = false;
        QList<bool> waiting;
        QElapsedTimer held;
        QObject::connect(&opening, &LibraryOpening::waitingChanged, &opening, [&](bool now) {
            waiting << now;
            if (!now)
                return;
            QMessageBox *notice = opening.notice();
            text = notice->text();
            plain = notice->textFormat() == Qt::PlainText;
            onlyCancel = notice->standardButtons() == QMessageBox::Cancel;
            visible = notice->isVisible();
            // Several attempts more, then the other program lets go.
            QTimer::singleShot(3000, &opening, [&] { library.release(); });
        });
        kvtest::GuiGapRecorder gaps;
        gaps.start();
        held.start();
        QCOMPARE(opening.run(), LibraryOpening::Outcome::opened);
        const qint64 waited = held.elapsed();
        gaps.stop();
        QCOMPARE(waiting, (QList<bool>{true, false}));
        QVERIFY2(text.contains(library.path), qPrintable(text));
        QVERIFY(plain && onlyCancel && visible);
        QVERIFY(!opening.notice());
        QVERIFY(database.isOpen());
        QVERIFY2(gaps.longestMs() < kvtest::GuiGapRecorder::boundFor(waited),
                 qPrintable(QStringLiteral("%1 of %2 ms").arg(gaps.longestMs()).arg(waited)));
    }

    // Cancel (its button, Escape, or closing the notice) ends the wait; the library stays closed.
    void cancelEndsTheWait_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "close";
    }

    void cancelEndsTheWait()
    {
        QFETCH(QString, how);
        HeldLibrary library;
        library.hold();
        AppDatabase database(library.path);
        LibraryOpening opening(database, quick);
        QObject::connect(&opening, &LibraryOpening::waitingChanged, &opening, [&](bool now) {
            if (!now)
                return;
            QTimer::singleShot(300, &opening, [&] {
                QMessageBox *notice = opening.notice();
                if (how == QLatin1String("button"))
                    notice->button(QMessageBox::Cancel)->click();
                else if (how == QLatin1String("escape"))
                    QTest::keyClick(notice, Qt::Key_Escape);
                else
                    notice->close();
            });
        });
        QCOMPARE(opening.run(), LibraryOpening::Outcome::cancelled);
        QVERIFY(!opening.notice());
        QVERIFY(!database.isOpen());
        library.release();
        // The library is as it was: it opens now.
        QVERIFY(database.open().ok());
    }

    // A file that is not ours (or cannot be opened for another reason) is no wait: refused at once.
    void aRefusalEndsItWithoutANotice()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        {
            SQLite::Database notes(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            notes.exec("CREATE TABLE notes (body TEXT)");
        }
        AppDatabase database(path);
        LibraryOpening opening(database, quick);
        bool waited = false;
        QObject::connect(&opening, &LibraryOpening::waitingChanged, &opening, [&] { waited = true; });
        QCOMPARE(opening.run(), LibraryOpening::Outcome::failed);
        QVERIFY(!waited);
        QVERIFY(opening.error());
        QCOMPARE(opening.error()->kind(), DatabaseOpenError::Kind::foreign);
    }
};

QTEST_MAIN(TestLibraryOpening)
#include "tst_library_opening.moc"
