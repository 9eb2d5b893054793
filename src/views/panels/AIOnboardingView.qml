import QtQuick
import Kelvarion

// The assistant panel without a usable API key. Three of its texts follow the system
// language rather than the one chosen in the application.
OnboardingScreen {
    objectName: "aiOnboardingView"
    color: AppPalette.surface
    statusTitle: qsTrId("ai.placeholder_ai_not_connected")
    statusLine: PanelRules.systemText("ai.configure_api_for_features")
    valueText: qsTrId("ai.placeholder_value_proposition")
    features: [
        { icon: "qrc:/icons/brain-head-profile.svg", title: qsTrId("ai.feature_summarize_title"),
          description: qsTrId("ai.feature_summarize_desc") },
        { icon: "qrc:/icons/questionmark-bubble.svg", title: qsTrId("ai.feature_qa_title"),
          description: qsTrId("ai.feature_qa_desc") },
        { icon: "qrc:/icons/doc-text.svg", title: qsTrId("ai.feature_notes_title"),
          description: qsTrId("ai.feature_notes_desc") }
    ]
    buttonText: PanelRules.systemText("ai.enable_features")
    footnote: PanelRules.systemText("ai.features_setup_description")
}
