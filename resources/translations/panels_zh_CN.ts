<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>panels</name>
    <message id="tab.list">
        <source>Transcript and summary</source>
        <extracomment>The name of the study tabs' tab list, as a screen reader says it</extracomment>
        <translation>转录与摘要</translation>
    </message>
    <message id="tab.transcript">
        <source>Transcript</source>
        <translation>转录</translation>
    </message>
    <message id="tab.summary">
        <source>Summary</source>
        <translation>摘要</translation>
    </message>
    <message id="transcript.no_video_selected">
        <source>No video selected</source>
        <translation>未选择视频</translation>
    </message>
    <message id="transcript.select_video_instruction">
        <source>Choose a video on the left to see or create its transcript</source>
        <translation>请在左侧选择一个视频，查看或生成它的转录文本</translation>
    </message>
    <message id="transcript.start_title">
        <source>Start transcription</source>
        <translation>开始转录</translation>
    </message>
    <message id="transcript.start_description">
        <source>Kelvarion will recognise the speech in “%1” on this computer and write it out with timestamps</source>
        <translation>将在本机识别「%1」中的语音并生成带时间戳的文本</translation>
    </message>
    <message id="transcript.start_button">
        <source>Transcribe</source>
        <translation>开始转录</translation>
    </message>
    <message id="transcript.completed">
        <source>Transcription complete</source>
        <translation>转录完成</translation>
    </message>
    <message id="transcript.duration">
        <source>Took %1</source>
        <translation>用时 %1</translation>
    </message>
    <message id="transcript.copy_all">
        <source>Copy all</source>
        <translation>复制全部</translation>
    </message>
    <message id="transcript.copy_all_accessibility">
        <source>Copy the whole transcript</source>
        <translation>复制全部转录文本</translation>
    </message>
    <message id="transcript.copy_all_hint">
        <source>Copies every segment with its timestamp to the clipboard</source>
        <translation>将全部片段连同时间戳复制到剪贴板</translation>
    </message>
    <message id="transcript.copied_to_clipboard">
        <source>Transcript copied to the clipboard</source>
        <translation>转录文本已复制到剪贴板</translation>
    </message>
    <message id="transcript.export_help">
        <source>Export as a text file (saved to Documents)</source>
        <translation>导出为文本文件（保存到“文档”文件夹）</translation>
    </message>
    <message id="transcript.exporting">
        <source>Exporting…</source>
        <translation>正在导出…</translation>
    </message>
    <message id="transcript.export_success">
        <source>Transcript exported</source>
        <translation>转录文本已导出</translation>
    </message>
    <message id="transcript.export_failed">
        <source>Export failed</source>
        <translation>导出失败</translation>
    </message>
    <message id="transcript.extracting_audio">
        <source>Extracting audio</source>
        <translation>正在提取音频</translation>
    </message>
    <message id="transcript.extracting_description">
        <source>Taking the sound track out of the video, please wait</source>
        <translation>正在从视频中提取音轨，请稍候</translation>
    </message>
    <message id="transcript.transcribing_audio">
        <source>Transcribing audio</source>
        <translation>正在转录音频</translation>
    </message>
    <message id="transcript.elapsed_time">
        <source>Elapsed: %1</source>
        <translation>已用时间：%1</translation>
    </message>
    <message id="transcript.segment_progress">
        <source>Segment %1 of %2</source>
        <translation>第 %1/%2 段</translation>
    </message>
    <message id="transcript.preparing_task">
        <source>Preparing the transcription</source>
        <translation>正在准备转录任务</translation>
    </message>
    <message id="common.processing">
        <source>Processing</source>
        <translation>处理中</translation>
    </message>
    <message id="summary.overview">
        <source>Overview</source>
        <translation>概述</translation>
    </message>
    <message id="summary.key_points">
        <source>Key points</source>
        <translation>要点</translation>
    </message>
    <message id="summary.action_items">
        <source>Action items</source>
        <translation>行动项</translation>
    </message>
    <message id="summary.copy_all_accessibility">
        <source>Copy the whole summary</source>
        <translation>复制全部摘要</translation>
    </message>
    <message id="summary.copy_all_hint">
        <source>Copies the overview, key points and action items to the clipboard</source>
        <translation>将概述、要点和行动项复制到剪贴板</translation>
    </message>
    <message id="ai.copy_all">
        <source>Copy all</source>
        <translation>复制全部</translation>
    </message>
    <message id="ai.ready_to_generate">
        <source>Ready to summarise</source>
        <translation>可以生成摘要了</translation>
    </message>
    <message id="ai.will_analyze">
        <source>The AI will read the transcript and draw out an overview, key points and action items</source>
        <translation>AI 将分析转录文本，提炼概述、要点和行动项</translation>
    </message>
    <message id="ai.generate_summary">
        <source>Generate summary</source>
        <translation>生成摘要</translation>
    </message>
    <message id="ai.generating_button">
        <source>Generating…</source>
        <translation>生成中…</translation>
    </message>
    <message id="ai.generating_summary">
        <source>Generating the summary</source>
        <translation>正在生成摘要</translation>
    </message>
    <message id="ai.analyzing">
        <source>The AI is reading the transcript, please wait</source>
        <translation>AI 正在分析转录内容，请稍候</translation>
    </message>
    <message id="status.select_video_for_summary">
        <source>Choose a video</source>
        <translation>请选择一个视频</translation>
    </message>
    <message id="status.ai_will_generate_summary">
        <source>Once a video is chosen, the AI can summarise it</source>
        <translation>选择视频后，AI 会为它生成摘要</translation>
    </message>
    <message id="status.transcript_required">
        <source>A transcript is needed first</source>
        <translation>需要先转录</translation>
    </message>
    <message id="status.please_transcript_first">
        <source>Transcribe this video in the Transcript tab first</source>
        <translation>请先在“转录”标签页中转录此视频</translation>
    </message>
    <message id="status.ai_ready_after_transcript">
        <source>Once transcribed, the AI can pick out the key points</source>
        <translation>转录完成后，AI 就能为你提炼要点</translation>
    </message>
    <message id="status.transcript_in_progress">
        <source>Transcription in progress</source>
        <translation>正在转录</translation>
    </message>
    <message id="status.summary_ready_after_transcript">
        <source>The summary can be made when the transcription has finished</source>
        <translation>转录完成后即可生成摘要</translation>
    </message>
    <message id="status.transcript_failed">
        <source>Transcription failed</source>
        <translation>转录失败</translation>
    </message>
    <message id="status.transcript_failed_summary">
        <source>Transcribe the video again before asking for a summary</source>
        <translation>请重新转录此视频后再生成摘要</translation>
    </message>
    <message id="status.transcript_empty">
        <source>The transcript is empty</source>
        <translation>转录内容为空</translation>
    </message>
    <message id="status.no_speech_detected">
        <source>No speech was recognised in this video</source>
        <translation>视频中没有识别到语音</translation>
    </message>
    <message id="copy.overview_label">
        <source>Overview</source>
        <extracomment>Overview</extracomment>
        <translation>概述</translation>
    </message>
    <message id="copy.key_points_label">
        <source>Key Points</source>
        <extracomment>Key Points</extracomment>
        <translation>要点</translation>
    </message>
    <message id="copy.action_items_label">
        <source>Action Items</source>
        <extracomment>Action Items</extracomment>
        <translation>行动项</translation>
    </message>
    <message id="copy.success_message">
        <source>Summary copied to the clipboard</source>
        <extracomment>Copy success message</extracomment>
        <translation>摘要已复制到剪贴板</translation>
    </message>
    <message id="copy.nothing_to_copy">
        <source>Nothing to copy</source>
        <extracomment>No content to copy</extracomment>
        <translation>没有可复制的内容</translation>
    </message>
    <message id="summary.ai_not_connected">
        <source>AI not connected</source>
        <translation>AI 未连接</translation>
    </message>
    <message id="status.configure_api_for_summary">
        <source>Set an API key to use smart summaries</source>
        <translation>配置 API Key 后即可使用智能摘要</translation>
    </message>
    <message id="summary.value_proposition">
        <source>Let the AI distil your videos</source>
        <translation>让 AI 帮你提炼视频要点</translation>
    </message>
    <message id="summary.feature_extract_title">
        <source>Extract the essentials</source>
        <translation>提炼内容</translation>
    </message>
    <message id="summary.feature_extract_desc">
        <source>Finds what matters in the transcript</source>
        <translation>从转录文本中找出核心内容</translation>
    </message>
    <message id="summary.feature_structure_title">
        <source>Structured</source>
        <translation>结构化整理</translation>
    </message>
    <message id="summary.feature_structure_desc">
        <source>Overview, key points and action items at a glance</source>
        <translation>概述、要点和行动项一目了然</translation>
    </message>
    <message id="summary.feature_personalize_title">
        <source>Put it to use</source>
        <translation>学以致用</translation>
    </message>
    <message id="summary.feature_personalize_desc">
        <source>Suggests next steps you can take right away</source>
        <translation>给出可以马上去做的下一步</translation>
    </message>
    <message id="status.enable_smart_summary">
        <source>Enable smart summaries</source>
        <translation>启用智能摘要</translation>
    </message>
    <message id="status.summary_setup_description">
        <source>All it takes is an API key, kept in the system keyring</source>
        <translation>只需填写一个 API Key，密钥保存在系统钥匙环中</translation>
    </message>
    <message id="ai.connected">
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message id="ai.ready">
        <source>Ask anything about the current video, or use a quick action below.</source>
        <translation>有什么想问的？可以就当前视频提问，或使用下方的快捷操作。</translation>
    </message>
    <message id="ai.thinking">
        <source>Thinking…</source>
        <translation>正在思考…</translation>
    </message>
    <message id="ai.message_not_saved">
        <source>Not saved</source>
        <translation>未保存</translation>
    </message>
    <message id="ai.message_unanswered">
        <source>No answer</source>
        <translation>未收到回答</translation>
    </message>
    <message id="ai.checking_connection">
        <source>Reading the API key…</source>
        <translation>正在读取 API Key…</translation>
    </message>
    <message id="ai.unknown_error">
        <source>Something went wrong</source>
        <translation>发生未知错误</translation>
    </message>
    <message id="ai.quick_actions">
        <source>Quick actions</source>
        <translation>快捷操作</translation>
    </message>
    <message id="ai.quick_action_key_points">
        <source>Key points</source>
        <translation>总结要点</translation>
    </message>
    <message id="ai.quick_action_notes">
        <source>Take notes</source>
        <translation>整理笔记</translation>
    </message>
    <message id="ai.quick_action_questions">
        <source>Study questions</source>
        <translation>生成问题</translation>
    </message>
    <message id="ai.input_placeholder">
        <source>Ask a question, press Return</source>
        <translation>输入问题，按回车发送</translation>
    </message>
    <message id="ai.send">
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message id="ai.placeholder_ai_not_connected">
        <source>AI not connected</source>
        <translation>AI 未连接</translation>
    </message>
    <message id="ai.configure_api_for_features">
        <source>Configure an API key for the AI features</source>
        <extracomment>Configure API key for AI features</extracomment>
        <translation>配置 API Key 以使用 AI 功能</translation>
    </message>
    <message id="ai.placeholder_value_proposition">
        <source>Your study companion for videos</source>
        <translation>你的视频学习助手</translation>
    </message>
    <message id="ai.feature_summarize_title">
        <source>Summaries</source>
        <translation>总结要点</translation>
    </message>
    <message id="ai.feature_summarize_desc">
        <source>The heart of a video in one click</source>
        <translation>一键提炼视频的核心内容</translation>
    </message>
    <message id="ai.feature_qa_title">
        <source>Questions and answers</source>
        <translation>随时提问</translation>
    </message>
    <message id="ai.feature_qa_desc">
        <source>Ask about the video and get answers</source>
        <translation>就视频内容提问，获得解答</translation>
    </message>
    <message id="ai.feature_notes_title">
        <source>Notes</source>
        <translation>整理笔记</translation>
    </message>
    <message id="ai.feature_notes_desc">
        <source>Turns the video into study notes</source>
        <translation>把视频内容整理成学习笔记</translation>
    </message>
    <message id="ai.enable_features">
        <source>Enable AI features</source>
        <extracomment>Enable AI features</extracomment>
        <translation>启用 AI 功能</translation>
    </message>
    <message id="ai.features_setup_description">
        <source>Enter your provider's API key to begin</source>
        <extracomment>AI features setup description</extracomment>
        <translation>填写服务商的 API Key 即可开始使用</translation>
    </message>
    <message id="settings.general">
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message id="settings.ai">
        <source>AI</source>
        <translation>AI 设置</translation>
    </message>
    <message id="settings.about">
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message id="ai.settings">
        <source>AI settings</source>
        <translation>AI 设置</translation>
    </message>
    <message id="ai.api_key">
        <source>API key</source>
        <translation>API Key</translation>
    </message>
    <message id="ai.api_key_placeholder">
        <source>Enter the API key</source>
        <translation>输入 API Key</translation>
    </message>
    <message id="ai.hide_api_key">
        <source>Hide the API key</source>
        <translation>隐藏 API Key</translation>
    </message>
    <message id="ai.show_api_key">
        <source>Show the API key</source>
        <translation>显示 API Key</translation>
    </message>
    <message id="ai.test">
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message id="ai.keychain_secure">
        <source>The API key is kept in the system keyring, never in a file</source>
        <translation>API Key 保存在系统钥匙环中，不会写入任何文件</translation>
    </message>
    <message id="ai.provider">
        <source>Provider</source>
        <translation>服务商</translation>
    </message>
    <message id="ai.model">
        <source>Model</source>
        <translation>模型</translation>
    </message>
    <message id="ai.advanced_settings">
        <source>Advanced</source>
        <translation>高级设置</translation>
    </message>
    <message id="ai.max_tokens">
        <source>Maximum tokens</source>
        <translation>最大 Token 数</translation>
    </message>
    <message id="ai.token_range">
        <source>1 – 128,000</source>
        <translation>1 – 128000</translation>
    </message>
    <message id="ai.temperature">
        <source>Temperature</source>
        <translation>温度</translation>
    </message>
    <message id="ai.temperature_range">
        <source>0 – 2; higher is more varied</source>
        <translation>0 – 2，越高越发散</translation>
    </message>
    <message id="settings.language">
        <source>Language</source>
        <translation>界面语言</translation>
    </message>
    <message id="settings.language.system_note">
        <source>Choose “System” to follow the system language</source>
        <translation>也可以选择“跟随系统”，随系统语言切换</translation>
    </message>
    <message id="settings.appearance">
        <source>Appearance</source>
        <translation>外观</translation>
    </message>
    <message id="settings.more_appearance_coming">
        <source>More appearance options are on the way</source>
        <translation>更多外观选项即将推出</translation>
    </message>
    <message id="about.title">
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message id="about.version">
        <source>Version %1 (%2)</source>
        <translation>版本 %1（%2）</translation>
    </message>
    <message id="about.about_app">
        <source>About the application</source>
        <translation>关于本应用</translation>
    </message>
    <message id="about.app_description">
        <source>%1 helps you study videos: it transcribes them on your computer, exports the text, and uses an AI to summarise and answer questions.</source>
        <translation>%1 是一款视频学习工具：在本机转录视频，导出文本，并借助 AI 生成摘要、回答问题。</translation>
    </message>
    <message id="about.main_features">
        <source>Main features</source>
        <translation>主要功能</translation>
    </message>
    <message id="about.feature_audio_extraction">
        <source>Audio extraction</source>
        <translation>音频提取</translation>
    </message>
    <message id="about.feature_audio_extraction_desc">
        <source>Takes the sound track out of a video</source>
        <translation>从视频中提取音轨</translation>
    </message>
    <message id="about.feature_smart_transcription">
        <source>Local transcription</source>
        <translation>本地转录</translation>
    </message>
    <message id="about.feature_smart_transcription_desc">
        <source>Turns speech into timed text on this computer</source>
        <translation>在本机把语音转成带时间戳的文本</translation>
    </message>
    <message id="about.feature_content_summary">
        <source>Summaries</source>
        <translation>内容摘要</translation>
    </message>
    <message id="about.feature_content_summary_desc">
        <source>An AI draws out overview, key points and actions</source>
        <translation>AI 提炼概述、要点和行动项</translation>
    </message>
    <message id="about.feature_export">
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message id="about.feature_export_desc">
        <source>Saves the transcript as a text file</source>
        <translation>把转录文本导出为文本文件</translation>
    </message>
    <message id="about.license">
        <source>Licence</source>
        <translation>许可</translation>
    </message>
    <message id="about.license_description">
        <source>For personal study use.</source>
        <translation>本应用仅供个人学习使用。</translation>
    </message>
    <message id="about.copyright">
        <source>© 2026 Kelvarion</source>
        <translation>© 2026 Kelvarion</translation>
    </message>
    <message id="settings.saving_failed">
        <source>The settings could not be saved: %1</source>
        <translation>设置未能保存：%1</translation>
    </message>
    <message id="ai.sender_user">
        <source>You</source>
        <translation>你</translation>
    </message>
    <message id="ai.message_spoken">
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
</context>
</TS>
