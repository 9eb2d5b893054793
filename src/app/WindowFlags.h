#pragma once

#include <QObject>

namespace kv {

// The window's own flags, which the toolbar switches: whether the left-hand columns and the
// right-hand panel show, and whether the settings window is open.
class WindowFlags : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showLeftPanels READ showLeftPanels WRITE setShowLeftPanels NOTIFY showLeftPanelsChanged)
    Q_PROPERTY(bool showRightPanel READ showRightPanel WRITE setShowRightPanel NOTIFY showRightPanelChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY showingSettingsChanged)

public:
    using QObject::QObject;

    bool showLeftPanels() const { return m_showLeftPanels; }
    void setShowLeftPanels(bool show);
    bool showRightPanel() const { return m_showRightPanel; }
    void setShowRightPanel(bool show);
    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool show);

signals:
    void showLeftPanelsChanged();
    void showRightPanelChanged();
    void showingSettingsChanged();

private:
    bool m_showLeftPanels = true;
    bool m_showRightPanel = true;
    bool m_showingSettings = false;
};

} // namespace kv
