#include "TestSupport.h"

#include "app/LibraryListModels.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QSignalSpy>

using namespace kv;

// The list's own diff against Qt's model checker: every refresh must announce removals,
// insertions, moves and changes that add up to the new source, and never reset.
class TestLibraryListModel : public QObject
{
    Q_OBJECT

    // "a1" is the video with identity "a" whose title is version 1.
    static QList<VideoRow> rowsOf(const QString &spec)
    {
        QList<VideoRow> rows;
        for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            VideoRow row;
            row.videoId = item.left(1);
            row.title = item;
            rows.append(row);
        }
        return rows;
    }

    // The titles as a view reads them: through the role the delegates bind to.
    static QString shown(const VideoListModel &model)
    {
        const int title = model.roleNames().key("title");
        QStringList items;
        for (int row = 0; row < model.rowCount(); ++row)
            items << model.data(model.index(row), title).toString();
        return items.join(QLatin1Char(' '));
    }

    // Every field of a row reads back under the role of the same name, and no role is left over.
    template <typename Row> static void rolesMatchFields(const Row &row)
    {
        RowListModel<Row> model([&] { return QList<Row>{row}; });
        model.refresh();
        const QMetaObject &fields = Row::staticMetaObject;
        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.size(), fields.propertyCount());
        for (int i = 0; i < fields.propertyCount(); ++i) {
            const QMetaProperty field = fields.property(i);
            const int role = roles.key(field.name(), -1);
            QVERIFY2(role > Qt::UserRole, field.name());
            QCOMPARE(model.data(model.index(0), role), field.readOnGadget(&row));
        }
        QCOMPARE(model.get(0).size(), roles.size());
    }

private slots:
    void rolesAreTheRowFields()
    {
        ProjectRow project;
        project.projectId = QStringLiteral("p");
        project.name = QStringLiteral("Name");
        project.description = QStringLiteral("Description");
        project.createdAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        project.updatedAt = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
        project.videoCount = 3;
        rolesMatchFields(project);
        if (QTest::currentTestFailed())
            return;

        VideoRow video;
        video.videoId = QStringLiteral("v");
        video.title = QStringLiteral("Title");
        video.duration = 61.5;
        video.durationText = QStringLiteral("01:01");
        video.progress = 0.25;
        video.status = QStringLiteral("completed");
        video.audioExtractionStatus = QStringLiteral("failed");
        video.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/v.mp4"));
        video.hasTranscript = true;
        video.hasSummary = true;
        video.createdAt = QDateTime::fromSecsSinceEpoch(3000, Qt::UTC);
        rolesMatchFields(video);
    }

    void refreshFollowsTheSource_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("first rows") << ""
                                    << "a1 b1 c1";
        QTest::newRow("all removed") << "a1 b1 c1"
                                     << "";
        QTest::newRow("appended") << "a1 b1"
                                  << "a1 b1 c1 d1";
        QTest::newRow("prepended") << "c1 d1"
                                   << "a1 b1 c1 d1";
        QTest::newRow("removed from the middle") << "a1 b1 c1 d1"
                                                 << "a1 d1";
        QTest::newRow("changed in place") << "a1 b1 c1"
                                          << "a1 b2 c1";
        QTest::newRow("moved to the front") << "a1 b1 c1 d1"
                                            << "d1 a1 b1 c1";
        QTest::newRow("moved to the end") << "a1 b1 c1 d1"
                                          << "b1 c1 d1 a1";
        QTest::newRow("reversed") << "a1 b1 c1 d1 e1"
                                  << "e1 d1 c1 b1 a1";
        QTest::newRow("swapped and changed") << "a1 b1 c1"
                                             << "c2 b1 a2";
        QTest::newRow("everything at once") << "a1 b1 c1 d1 e1"
                                            << "f1 d2 b1 g1 a1";
        QTest::newRow("replaced entirely") << "a1 b1"
                                           << "c1 d1 e1";
    }
    void refreshFollowsTheSource()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QString source = before;
        VideoListModel model([&] { return rowsOf(source); });
        model.refresh();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &LibraryListModel::countChanged);
        QCOMPARE(shown(model), before);

        source = after;
        model.refresh();
        QCOMPARE(shown(model), after);
        QCOMPARE(model.count(), rowsOf(after).size());
        QCOMPARE(resets.count(), 0);
        if (rowsOf(before).size() != rowsOf(after).size())
            QVERIFY(!counts.isEmpty());

        // A refresh with nothing new announces nothing.
        QSignalSpy anything(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refresh();
        QCOMPARE(shown(model), after);
        QVERIFY(anything.isEmpty() && changed.isEmpty());
    }
};

KV_APP_TEST_MAIN(TestLibraryListModel)
#include "tst_library_list_model.moc"
