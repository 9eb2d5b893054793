<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>panels</name>
    <message id="tab.list">
        <source>Transcript and summary</source>
        <extracomment>The name of the study tabs' tab list, as a screen reader says it</extracomment>
        <translation>Transcript and summary</translation>
    </message>
    <message id="tab.transcript">
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
    <message id="tab.summary">
        <source>Summary</source>
        <translation>Summary</translation>
    </message>
    <message id="transcript.no_video_selected">
        <source>No video selected</source>
        <translation>No video selected</translation>
    </message>
    <message id="transcript.select_video_instruction">
        <source>Choose a video on the left to see or create its transcript</source>
        <translation>Choose a video on the left to see or create its transcript</translation>
    </message>
    <message id="transcript.start_title">
        <source>Start transcription</source>
        <translation>Start transcription</translation>
    </message>
    <message id="transcript.start_description">
        <source>Kelvarion will recognise the speech in "%1" on this computer and write it out with timestamps</source>
        <translation>Kelvarion will recognise the speech in "%1" on this computer and write it out with timestamps</translation>
    </message>
    <message id="transcript.start_button">
        <source>Transcribe</source>
        <translation>Transcribe</translation>
    </message>
    <message id="transcript.completed">
        <source>Transcription complete</source>
        <translation>Transcription complete</translation>
    </message>
    <message id="transcript.duration">
        <source>Took %1</source>
        <translation>Took %1</translation>
    </message>
    <message id="transcript.copy_all">
        <source>Copy all</source>
        <translation>Copy all</translation>
    </message>
    <message id="transcript.copy_all_accessibility">
        <source>Copy the whole transcript</source>
        <translation>Copy the whole transcript</translation>
    </message>
    <message id="transcript.copy_all_hint">
        <source>Copies every segment with its timestamp to the clipboard</source>
        <translation>Copies every segment with its timestamp to the clipboard</translation>
    </message>
    <message id="transcript.copied_to_clipboard">
        <source>Transcript copied to the clipboard</source>
        <translation>Transcript copied to the clipboard</translation>
    </message>
    <message id="transcript.export_help">
        <source>Export as a text file (saved to Documents)</source>
        <translation>Export as a text file (saved to Documents)</translation>
    </message>
    <message id="transcript.exporting">
        <source>Exporting…</source>
        <translation>Exporting…</translation>
    </message>
    <message id="transcript.export_success">
        <source>Transcript exported</source>
        <translation>Transcript exported</translation>
    </message>
    <message id="transcript.export_failed">
        <source>Export failed</source>
        <translation>Export failed</translation>
    </message>
    <message id="transcript.extracting_audio">
        <source>Extracting audio</source>
        <translation>Extracting audio</translation>
    </message>
    <message id="transcript.extracting_description">
        <source>Taking the sound track out of the video, please wait</source>
        <translation>Taking the sound track out of the video, please wait</translation>
    </message>
    <message id="transcript.transcribing_audio">
        <source>Transcribing audio</source>
        <translation>Transcribing audio</translation>
    </message>
    <message id="transcript.elapsed_time">
        <source>Elapsed: %1</source>
        <translation>Elapsed: %1</translation>
    </message>
    <message id="transcript.segment_progress">
        <source>Segment %1 of %2</source>
        <translation>Segment %1 of %2</translation>
    </message>
    <message id="transcript.preparing_task">
        <source>Preparing the transcription</source>
        <translation>Preparing the transcription</translation>
    </message>
    <message id="common.processing">
        <source>Processing</source>
        <translation>Processing</translation>
    </message>
    <message id="summary.overview">
        <source>Overview</source>
        <translation>Overview</translation>
    </message>
    <message id="summary.key_points">
        <source>Key points</source>
        <translation>Key points</translation>
    </message>
    <message id="summary.action_items">
        <source>Action items</source>
        <translation>Action items</translation>
    </message>
    <message id="summary.copy_all_accessibility">
        <source>Copy the whole summary</source>
        <translation>Copy the whole summary</translation>
    </message>
    <message id="summary.copy_all_hint">
        <source>Copies the overview, key points and action items to the clipboard</source>
        <translation>Copies the overview, key points and action items to the clipboard</translation>
    </message>
    <message id="ai.copy_all">
        <source>Copy all</source>
        <translation>Copy all</translation>
    </message>
    <message id="ai.ready_to_generate">
        <source>Ready to summarise</source>
        <translation>Ready to summarise</translation>
    </message>
    <message id="ai.will_analyze">
        <source>The AI will read the transcript and draw out an overview, key points and action items</source>
        <translation>The AI will read the transcript and draw out an overview, key points and action items</translation>
    </message>
    <message id="ai.generate_summary">
        <source>Generate summary</source>
        <translation>Generate summary</translation>
    </message>
    <message id="ai.generating_button">
        <source>Generating…</source>
        <translation>Generating…</translation>
    </message>
    <message id="ai.generating_summary">
        <source>Generating the summary</source>
        <translation>Generating the summary</translation>
    </message>
    <message id="ai.analyzing">
        <source>The AI is reading the transcript, please wait</source>
        <translation>The AI is reading the transcript, please wait</translation>
    </message>
    <message id="status.select_video_for_summary">
        <source>Choose a video</source>
        <translation>Choose a video</translation>
    </message>
    <message id="status.ai_will_generate_summary">
        <source>Once a video is chosen, the AI can summarise it</source>
        <translation>Once a video is chosen, the AI can summarise it</translation>
    </message>
    <message id="status.transcript_required">
        <source>A transcript is needed first</source>
        <translation>A transcript is needed first</translation>
    </message>
    <message id="status.please_transcript_first">
        <source>Transcribe this video in the Transcript tab first</source>
        <translation>Transcribe this video in the Transcript tab first</translation>
    </message>
    <message id="status.ai_ready_after_transcript">
        <source>Once transcribed, the AI can pick out the key points</source>
        <translation>Once transcribed, the AI can pick out the key points</translation>
    </message>
    <message id="status.transcript_in_progress">
        <source>Transcription in progress</source>
        <translation>Transcription in progress</translation>
    </message>
    <message id="status.summary_ready_after_transcript">
        <source>The summary can be made when the transcription has finished</source>
        <translation>The summary can be made when the transcription has finished</translation>
    </message>
    <message id="status.transcript_failed">
        <source>Transcription failed</source>
        <translation>Transcription failed</translation>
    </message>
    <message id="status.transcript_failed_summary">
        <source>Transcribe the video again before asking for a summary</source>
        <translation>Transcribe the video again before asking for a summary</translation>
    </message>
    <message id="status.transcript_empty">
        <source>The transcript is empty</source>
        <translation>The transcript is empty</translation>
    </message>
    <message id="status.no_speech_detected">
        <source>No speech was recognised in this video</source>
        <translation>No speech was recognised in this video</translation>
    </message>
    <message id="copy.overview_label">
        <source>Overview</source>
        <extracomment>Overview</extracomment>
        <translation>Overview</translation>
    </message>
    <message id="copy.key_points_label">
        <source>Key Points</source>
        <extracomment>Key Points</extracomment>
        <translation>Key Points</translation>
    </message>
    <message id="copy.action_items_label">
        <source>Action Items</source>
        <extracomment>Action Items</extracomment>
        <translation>Action Items</translation>
    </message>
    <message id="copy.success_message">
        <source>Summary copied to the clipboard</source>
        <extracomment>Copy success message</extracomment>
        <translation>Summary copied to the clipboard</translation>
    </message>
    <message id="copy.nothing_to_copy">
        <source>Nothing to copy</source>
        <extracomment>No content to copy</extracomment>
        <translation>Nothing to copy</translation>
    </message>
    <message id="summary.ai_not_connected">
        <source>AI not connected</source>
        <translation>AI not connected</translation>
    </message>
    <message id="status.configure_api_for_summary">
        <source>Set an API key to use smart summaries</source>
        <translation>Set an API key to use smart summaries</translation>
    </message>
    <message id="summary.value_proposition">
        <source>Let the AI distil your videos</source>
        <translation>Let the AI distil your videos</translation>
    </message>
    <message id="summary.feature_extract_title">
        <source>Extract the essentials</source>
        <translation>Extract the essentials</translation>
    </message>
    <message id="summary.feature_extract_desc">
        <source>Finds what matters in the transcript</source>
        <translation>Finds what matters in the transcript</translation>
    </message>
    <message id="summary.feature_structure_title">
        <source>Structured</source>
        <translation>Structured</translation>
    </message>
    <message id="summary.feature_structure_desc">
        <source>Overview, key points and action items at a glance</source>
        <translation>Overview, key points and action items at a glance</translation>
    </message>
    <message id="summary.feature_personalize_title">
        <source>Put it to use</source>
        <translation>Put it to use</translation>
    </message>
    <message id="summary.feature_personalize_desc">
        <source>Suggests next steps you can take right away</source>
        <translation>Suggests next steps you can take right away</translation>
    </message>
    <message id="status.enable_smart_summary">
        <source>Enable smart summaries</source>
        <translation>Enable smart summaries</translation>
    </message>
    <message id="status.summary_setup_description">
        <source>All it takes is an API key, kept in the system keyring</source>
        <translation>All it takes is an API key, kept in the system keyring</translation>
    </message>
    <message id="ai.connected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="ai.ready">
        <source>Ask anything about the current video, or use a quick action below.</source>
        <translation>Ask anything about the current video, or use a quick action below.</translation>
    </message>
    <message id="ai.thinking">
        <source>Thinking…</source>
        <translation>Thinking…</translation>
    </message>
    <message id="ai.message_not_saved">
        <source>Not saved</source>
        <translation>Not saved</translation>
    </message>
    <message id="ai.message_unanswered">
        <source>No answer</source>
        <translation>No answer</translation>
    </message>
    <message id="ai.checking_connection">
        <source>Reading the API key…</source>
        <translation>Reading the API key…</translation>
    </message>
    <message id="ai.unknown_error">
        <source>Something went wrong</source>
        <translation>Something went wrong</translation>
    </message>
    <message id="ai.quick_actions">
        <source>Quick actions</source>
        <translation>Quick actions</translation>
    </message>
    <message id="ai.quick_action_key_points">
        <source>Key points</source>
        <translation>Key points</translation>
    </message>
    <message id="ai.quick_action_notes">
        <source>Take notes</source>
        <translation>Take notes</translation>
    </message>
    <message id="ai.quick_action_questions">
        <source>Study questions</source>
        <translation>Study questions</translation>
    </message>
    <message id="ai.input_placeholder">
        <source>Ask a question, press Return</source>
        <translation>Ask a question, press Return</translation>
    </message>
    <message id="ai.send">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="ai.placeholder_ai_not_connected">
        <source>AI not connected</source>
        <translation>AI not connected</translation>
    </message>
    <message id="ai.configure_api_for_features">
        <source>Configure an API key for the AI features</source>
        <extracomment>Configure API key for AI features</extracomment>
        <translation>Configure an API key for the AI features</translation>
    </message>
    <message id="ai.placeholder_value_proposition">
        <source>Your study companion for videos</source>
        <translation>Your study companion for videos</translation>
    </message>
    <message id="ai.feature_summarize_title">
        <source>Summaries</source>
        <translation>Summaries</translation>
    </message>
    <message id="ai.feature_summarize_desc">
        <source>The heart of a video in one click</source>
        <translation>The heart of a video in one click</translation>
    </message>
    <message id="ai.feature_qa_title">
        <source>Questions and answers</source>
        <translation>Questions and answers</translation>
    </message>
    <message id="ai.feature_qa_desc">
        <source>Ask about the video and get answers</source>
        <translation>Ask about the video and get answers</translation>
    </message>
    <message id="ai.feature_notes_title">
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message id="ai.feature_notes_desc">
        <source>Turns the video into study notes</source>
        <translation>Turns the video into study notes</translation>
    </message>
    <message id="ai.enable_features">
        <source>Enable AI features</source>
        <extracomment>Enable AI features</extracomment>
        <translation>Enable AI features</translation>
    </message>
    <message id="ai.features_setup_description">
        <source>Enter your provider's API key to begin</source>
        <extracomment>AI features setup description</extracomment>
        <translation>Enter your provider's API key to begin</translation>
    </message>
    <message id="settings.general">
        <source>General</source>
        <translation>General</translation>
    </message>
    <message id="settings.ai">
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message id="settings.about">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="ai.settings">
        <source>AI settings</source>
        <translation>AI settings</translation>
    </message>
    <message id="ai.api_key">
        <source>API key</source>
        <translation>API key</translation>
    </message>
    <message id="ai.api_key_placeholder">
        <source>Enter the API key</source>
        <translation>Enter the API key</translation>
    </message>
    <message id="ai.hide_api_key">
        <source>Hide the API key</source>
        <translation>Hide the API key</translation>
    </message>
    <message id="ai.show_api_key">
        <source>Show the API key</source>
        <translation>Show the API key</translation>
    </message>
    <message id="ai.test">
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message id="ai.keychain_secure">
        <source>The API key is kept in the system keyring, never in a file</source>
        <translation>The API key is kept in the system keyring, never in a file</translation>
    </message>
    <message id="ai.provider">
        <source>Provider</source>
        <translation>Provider</translation>
    </message>
    <message id="ai.model">
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message id="ai.advanced_settings">
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message id="ai.max_tokens">
        <source>Maximum tokens</source>
        <translation>Maximum tokens</translation>
    </message>
    <message id="ai.token_range">
        <source>1 – 128,000</source>
        <translation>1 – 128,000</translation>
    </message>
    <message id="ai.temperature">
        <source>Temperature</source>
        <translation>Temperature</translation>
    </message>
    <message id="ai.temperature_range">
        <source>0 – 2; higher is more varied</source>
        <translation>0 – 2; higher is more varied</translation>
    </message>
    <message id="settings.language">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="settings.language.system_note">
        <source>Choose "System" to follow the system language</source>
        <translation>Choose "System" to follow the system language</translation>
    </message>
    <message id="settings.appearance">
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message id="settings.more_appearance_coming">
        <source>More appearance options are on the way</source>
        <translation>More appearance options are on the way</translation>
    </message>
    <message id="about.title">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="about.version">
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message id="about.about_app">
        <source>About the application</source>
        <translation>About the application</translation>
    </message>
    <message id="about.app_description">
        <source>%1 helps you study videos: it transcribes them on your computer, exports the text, and uses an AI to summarise and answer questions.</source>
        <translation>%1 helps you study videos: it transcribes them on your computer, exports the text, and uses an AI to summarise and answer questions.</translation>
    </message>
    <message id="about.main_features">
        <source>Main features</source>
        <translation>Main features</translation>
    </message>
    <message id="about.feature_audio_extraction">
        <source>Audio extraction</source>
        <translation>Audio extraction</translation>
    </message>
    <message id="about.feature_audio_extraction_desc">
        <source>Takes the sound track out of a video</source>
        <translation>Takes the sound track out of a video</translation>
    </message>
    <message id="about.feature_smart_transcription">
        <source>Local transcription</source>
        <translation>Local transcription</translation>
    </message>
    <message id="about.feature_smart_transcription_desc">
        <source>Turns speech into timed text on this computer</source>
        <translation>Turns speech into timed text on this computer</translation>
    </message>
    <message id="about.feature_content_summary">
        <source>Summaries</source>
        <translation>Summaries</translation>
    </message>
    <message id="about.feature_content_summary_desc">
        <source>An AI draws out overview, key points and actions</source>
        <translation>An AI draws out overview, key points and actions</translation>
    </message>
    <message id="about.feature_export">
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message id="about.feature_export_desc">
        <source>Saves the transcript as a text file</source>
        <translation>Saves the transcript as a text file</translation>
    </message>
    <message id="about.license">
        <source>Licence</source>
        <translation>Licence</translation>
    </message>
    <message id="about.license_description">
        <source>For personal study use.</source>
        <translation>For personal study use.</translation>
    </message>
    <message id="about.copyright">
        <source>© 2026 Kelvarion</source>
        <translation>© 2026 Kelvarion</translation>
    </message>
    <message id="settings.saving_failed">
        <source>The settings could not be saved: %1</source>
        <translation>The settings could not be saved: %1</translation>
    </message>
    <message id="ai.sender_user">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="ai.message_spoken">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
</TS>
