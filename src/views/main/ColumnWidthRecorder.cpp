/*
 * Holds three column widths in memory and copies changed ones to QSettings once changes pause.
 * Measurements enter through widthMeasured and, after the first for a column, go on to
 * columnWidthChanged, which marks the value pending and restarts the single-shot timer; its
 * timeout runs writePending. Restoring replaces the widths but marks nothing pending.
 */
#include "views/main/ColumnWidthRecorder.h"

#include <QSettings>

#include <algorithm>

namespace kv {

ColumnWidthRecorder::ColumnWidthRecorder(QObject *parent)
    : QObject(parent)
    , m_widths{defaultWidth(ProjectList), defaultWidth(VideoList), defaultWidth(AiPanel)}
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, &ColumnWidthRecorder::writePending);
}

QString ColumnWidthRecorder::key(Column column)
{
    switch (column) {
    case ProjectList:
        return QStringLiteral("splitView_projectWidth");
    case VideoList:
        return QStringLiteral("splitView_videoWidth");
    case AiPanel:
        break;
    }
    return QStringLiteral("splitView_aiWidth");
}

double ColumnWidthRecorder::defaultWidth(Column column)
{
    switch (column) {
    case ProjectList:
        return 240;
    case VideoList:
        return 280;
    case AiPanel:
        break;
    }
    return 320;
}

void ColumnWidthRecorder::setSaveDelay(int milliseconds)
{
    if (milliseconds == saveDelay())
        return;
    m_timer.setInterval(milliseconds);
    emit saveDelayChanged();
}

void ColumnWidthRecorder::restoreColumnWidths()
{
    QSettings settings;
    for (Column column : {ProjectList, VideoList, AiPanel}) {
        const double stored = settings.value(key(column), 0.0).toDouble();
        // Text that is not a number converts to 0 and so also gives the default. A stored -10
        // stays as it is until appliedWidth deals with it.
        m_widths[column] = stored == 0 ? defaultWidth(column) : stored;
    }
    emit widthsChanged();
}

double ColumnWidthRecorder::appliedWidth(Column column) const
{
    const double recorded = width(column);
    // The negated test catches NaN too. For the project list -10 gives 240, while 50 is raised to
    // 160 and 900 is cut to 640.
    if (!(recorded > 0))
        return defaultWidth(column);
    return std::clamp(recorded, minimumAppliedWidth, maximumAppliedWidth);
}

void ColumnWidthRecorder::widthMeasured(Column column, double width)
{
    if (!m_measured[column]) {
        m_measured[column] = true;
        return;
    }
    columnWidthChanged(column, width);
}

void ColumnWidthRecorder::columnWidthChanged(Column column, double width)
{
    // Also rejects NaN: no comparison with it holds.
    if (!(width > 0))
        return;
    m_widths[column] = width;
    emit widthsChanged();
    m_pending[column] = width;
    m_timer.start();
}

void ColumnWidthRecorder::writePending()
{
    QSettings settings;
    for (Column column : {ProjectList, VideoList, AiPanel}) {
        if (m_pending[column])
            settings.setValue(key(column), *m_pending[column]);
        // Cleared so that the next timeout writes only columns changed since this one.
        m_pending[column].reset();
    }
}

} // namespace kv
