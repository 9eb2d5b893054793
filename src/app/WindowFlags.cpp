/*
 * Stores the window's flags; a setter emits its change signal only when assign() returns true, so
 * not every call notifies.
 */
#include "app/WindowFlags.h"

#include "app/Assign.h"

namespace kv {

void WindowFlags::setShowLeftPanels(bool show)
{
    if (assign(m_showLeftPanels, show))
        emit showLeftPanelsChanged();
}

void WindowFlags::setShowRightPanel(bool show)
{
    if (assign(m_showRightPanel, show))
        emit showRightPanelChanged();
}

void WindowFlags::setShowingSettings(bool show)
{
    if (assign(m_showingSettings, show))
        emit showingSettingsChanged();
}

} // namespace kv
