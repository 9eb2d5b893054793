#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace kv {

// Remembers the widths of the main window's three side columns in the user settings.
// The columns share one pending write, due 2 s after the last change of any of them; it
// stores the last width of every column that changed, so a drag that moves two columns
// loses neither.
class ColumnWidthRecorder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double projectListWidth READ projectListWidth NOTIFY widthsChanged)
    Q_PROPERTY(double videoListWidth READ videoListWidth NOTIFY widthsChanged)
    Q_PROPERTY(double aiPanelWidth READ aiPanelWidth NOTIFY widthsChanged)
    Q_PROPERTY(int saveDelay READ saveDelay WRITE setSaveDelay NOTIFY saveDelayChanged)

public:
    enum Column { ProjectList, VideoList, AiPanel };
    Q_ENUM(Column)

    // The narrowest and widest a restored width may size a column.
    static constexpr double minimumAppliedWidth = 160;
    static constexpr double maximumAppliedWidth = 640;

    explicit ColumnWidthRecorder(QObject *parent = nullptr);

    static QString key(Column column);
    static double defaultWidth(Column column);

    double width(Column column) const { return m_widths.at(column); }
    double projectListWidth() const { return width(ProjectList); }
    double videoListWidth() const { return width(VideoList); }
    double aiPanelWidth() const { return width(AiPanel); }
    int saveDelay() const { return m_timer.interval(); }
    void setSaveDelay(int milliseconds);

    // Reads the three stored widths; 0 or absent gives the column's default, any other
    // stored value is kept as read.
    Q_INVOKABLE void restoreColumnWidths();
    // The width to give a column when the window opens: the recorded one, held within
    // the sane bounds above (a stored -10 must not collapse the column).
    Q_INVOKABLE double appliedWidth(Column column) const;
    // A measured width of a column. The first measurement of each column is its layout,
    // not a user's change, and is not recorded; neither is a width that is not above 0.
    Q_INVOKABLE void widthMeasured(Column column, double width);
    // A change of a column's width: recorded and scheduled for writing.
    Q_INVOKABLE void columnWidthChanged(Column column, double width);

    bool hasPendingWrite() const { return m_timer.isActive(); }

signals:
    void widthsChanged();
    void saveDelayChanged();

private:
    void writePending();

    std::array<double, 3> m_widths;
    std::array<bool, 3> m_measured{};
    QTimer m_timer;
    std::array<std::optional<double>, 3> m_pending;
};

} // namespace kv
