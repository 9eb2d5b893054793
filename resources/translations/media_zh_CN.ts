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
</context>
</TS>
