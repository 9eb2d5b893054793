<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>media</name>
    <message id="error.extraction_failed">
        <source>Audio extraction failed: %1</source>
        <translation>音频提取失败：%1</translation>
    </message>
    <message id="error.file_manager_error">
        <source>File manager error: %1</source>
        <translation>文件管理错误：%1</translation>
    </message>
    <message id="error.video_file_not_found_short">
        <source>Video file not found</source>
        <translation>找不到视频文件</translation>
    </message>
    <message id="error.audio_track_not_found">
        <source>Audio track not found</source>
        <translation>未找到音频轨道</translation>
    </message>
    <message id="error.operation_cancelled">
        <source>Operation cancelled</source>
        <translation>操作已取消</translation>
    </message>
    <message id="error.video_title_empty">
        <source>The video has no title</source>
        <translation>视频标题为空</translation>
    </message>
    <message id="error.video_file_not_found">
        <source>The video file could not be found</source>
        <translation>找不到视频文件</translation>
    </message>
    <message id="error.operation_failed">
        <source>Operation failed: %1</source>
        <translation>操作失败：%1</translation>
    </message>
    <message id="transcript.in_progress">
        <source>Transcribing</source>
        <translation>正在转录</translation>
    </message>
    <message id="transcript.auto_saved_at">
        <source>Auto-saved at %1</source>
        <translation>已自动保存于 %1</translation>
    </message>
    <message id="recognizer.model_unloadable">
        <source>whisper-cli cannot load the Whisper model (exit code %1)</source>
        <translation>whisper-cli 无法加载 Whisper 模型（退出码 %1）</translation>
    </message>
    <message id="recognizer.crashed">
        <source>whisper-cli crashed (signal %1, %2)</source>
        <translation>whisper-cli 异常终止（信号 %1，%2）</translation>
    </message>
    <message id="recognizer.exit_code">
        <source>whisper-cli failed (exit code %1)</source>
        <translation>whisper-cli 运行失败（退出码 %1）</translation>
    </message>
    <message id="recognizer.failure_output">
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message id="recognizer.output_too_large">
        <source>The recognizer's output for this piece is too large (%1 MB, at most %2 MB)</source>
        <translation>该段的识别结果过大（%1 MB，上限 %2 MB）</translation>
    </message>
    <message id="recognizer.too_many_segments">
        <source>The recognizer returned %1 segments for %2 s of audio (at most %3)</source>
        <translation>识别器为 %2 秒的音频返回了 %1 个段落（上限 %3 个）</translation>
    </message>
</context>
</TS>
