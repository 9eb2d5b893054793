import QtQuick
import Kelvarion

// The summary panel without a usable API key.
OnboardingScreen {
    objectName: "summaryOnboardingView"
    color: AppPalette.background
    statusTitle: qsTrId("summary.ai_not_connected")
    statusLine: qsTrId("status.configure_api_for_summary")
    valueText: qsTrId("summary.value_proposition")
    features: [
        { icon: "qrc:/icons/doc-text.svg", title: qsTrId("summary.feature_extract_title"),
          description: qsTrId("summary.feature_extract_desc") },
        { icon: "qrc:/icons/list-bullet.svg", title: qsTrId("summary.feature_structure_title"),
          description: qsTrId("summary.feature_structure_desc") },
        { icon: "qrc:/icons/lightbulb.svg", title: qsTrId("summary.feature_personalize_title"),
          description: qsTrId("summary.feature_personalize_desc") }
    ]
    buttonText: qsTrId("status.enable_smart_summary")
    footnote: qsTrId("status.summary_setup_description")
}
