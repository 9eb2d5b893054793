#pragma once

#include "model/VideoItem.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

namespace kv {

// A project as views read it: the values of its row in the project list.
struct ProjectRow
{
    Q_GADGET
    Q_PROPERTY(QString projectId MEMBER projectId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)
    Q_PROPERTY(int videoCount MEMBER videoCount)

public:
    QString projectId;
    QString name;
    QString description;
    QDateTime createdAt;
    QDateTime updatedAt;
    int videoCount = 0;

    bool operator==(const ProjectRow &) const = default;
};

// A video as views read it: the values of its row in the video list. `status` and
// `audioExtractionStatus` are the statuses' stored names.
struct VideoRow
{
    Q_GADGET
    Q_PROPERTY(QString videoId MEMBER videoId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(QString durationText MEMBER durationText)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString audioExtractionStatus MEMBER audioExtractionStatus)
    Q_PROPERTY(QUrl fileURL MEMBER fileURL)
    Q_PROPERTY(bool hasTranscript MEMBER hasTranscript)
    Q_PROPERTY(bool hasSummary MEMBER hasSummary)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QString videoId;
    QString title;
    double duration = 0;
    QString durationText;
    double progress = 0;
    QString status;
    QString audioExtractionStatus;
    QUrl fileURL;
    bool hasTranscript = false;
    bool hasSummary = false;
    QDateTime createdAt;

    bool operator==(const VideoRow &) const = default;
};

ProjectRow projectRow(const Project &project);
VideoRow videoRow(const VideoItem &video);

} // namespace kv
