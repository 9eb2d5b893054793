<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>views</name>
    <message id="project.title">
        <source>Projects</source>
        <translation>项目</translation>
    </message>
    <message id="project.name">
        <source>Project name</source>
        <translation>项目名称</translation>
    </message>
    <message id="project.rename">
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message id="project.delete">
        <source>Delete Project</source>
        <translation>删除项目</translation>
    </message>
    <message id="project.delete_confirm">
        <source>Are you sure you want to delete this project?</source>
        <translation>确定要删除这个项目吗？</translation>
    </message>
    <message id="search.placeholder">
        <source>Search projects</source>
        <translation>搜索项目</translation>
    </message>
    <message id="dialog.create_project">
        <source>New Project</source>
        <translation>新建项目</translation>
    </message>
    <message id="dialog.rename_project">
        <source>Edit Project</source>
        <translation>编辑项目</translation>
    </message>
    <message id="dialog.project_name_placeholder">
        <source>Enter a project name</source>
        <translation>输入项目名称</translation>
    </message>
    <message id="dialog.description_optional">
        <source>Description (optional)</source>
        <translation>描述（可选）</translation>
    </message>
    <message id="dialog.description_placeholder">
        <source>Enter a description</source>
        <translation>输入项目描述</translation>
    </message>
    <message id="dialog.edit_project_error">
        <source>No project is selected for editing.</source>
        <translation>没有可编辑的项目。</translation>
    </message>
    <message id="common.create">
        <source>Create</source>
        <translation>创建</translation>
    </message>
    <message id="common.save">
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message id="common.delete">
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message id="common.retry">
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message id="common.error">
        <source>Something went wrong</source>
        <translation>出错了</translation>
    </message>
    <message id="video.list">
        <source>Videos</source>
        <translation>视频列表</translation>
    </message>
    <message id="video.import_button">
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message id="video.play">
        <source>Play this video</source>
        <translation>播放视频</translation>
    </message>
    <message id="video.file_unavailable">
        <source>The video file is not available</source>
        <translation>视频文件不可用</translation>
    </message>
    <message id="video.status_error">
        <source>This video cannot be played because its transcription failed</source>
        <translation>转录失败，无法播放此视频</translation>
    </message>
    <message id="subtitle.title">
        <source>Subtitles</source>
        <translation>字幕</translation>
    </message>
    <message id="player.seek_bar">
        <source>Playback position</source>
        <translation>播放进度</translation>
    </message>
    <message id="content.columns">
        <source>Library and study</source>
        <translation>资料库与学习区</translation>
    </message>
    <message id="content.center_column">
        <source>Video and study panels</source>
        <translation>视频与学习面板</translation>
    </message>
    <message id="subtitle.color_settings">
        <source>Subtitle Style</source>
        <translation>字幕样式</translation>
    </message>
    <message id="subtitle.font_size">
        <source>Font size</source>
        <translation>字体大小</translation>
    </message>
    <message id="subtitle.presets">
        <source>Presets</source>
        <translation>预设样式</translation>
    </message>
    <message id="subtitle.short">
        <source>Aa</source>
        <translation>字</translation>
    </message>
    <message id="subtitle.theme_dark">
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message id="subtitle.theme_light">
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message id="subtitle.theme_eye_care">
        <source>Eye care</source>
        <translation>护眼</translation>
    </message>
    <message id="subtitle.theme_classic">
        <source>Classic</source>
        <translation>经典</translation>
    </message>
    <message id="subtitle.theme_blue">
        <source>Blue</source>
        <translation>蓝色</translation>
    </message>
    <message id="subtitle.theme_purple">
        <source>Purple</source>
        <translation>紫色</translation>
    </message>
    <message id="subtitle.theme_fresh">
        <source>Fresh</source>
        <translation>清新</translation>
    </message>
    <message id="subtitle.theme_high_contrast">
        <source>High contrast</source>
        <translation>高对比</translation>
    </message>
    <message id="subtitle.custom_color">
        <source>Custom colours</source>
        <translation>自定义颜色</translation>
    </message>
    <message id="subtitle.font_color">
        <source>Text</source>
        <translation>文字颜色</translation>
    </message>
    <message id="subtitle.background_color">
        <source>Background</source>
        <translation>背景颜色</translation>
    </message>
    <message id="subtitle.preview">
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message id="subtitle.preview_text">
        <source>Subtitle preview 字幕预览</source>
        <translation>字幕预览 Subtitle preview</translation>
    </message>
    <message id="subtitle.auto_saved">
        <source>Saved</source>
        <translation>已保存</translation>
    </message>
    <message id="subtitle.save_failed">
        <source>Not saved: %1</source>
        <translation>保存失败：%1</translation>
    </message>
    <message id="subtitle.reset_failed">
        <source>Reset not saved: %1</source>
        <translation>恢复默认未能保存：%1</translation>
    </message>
    <message id="subtitle.reset_default">
        <source>Reset to default</source>
        <translation>恢复默认样式</translation>
    </message>
    <message id="subtitle.auto_save_hint">
        <source>Changes are saved automatically and apply to every video.</source>
        <translation>更改会自动保存，并应用于所有视频。</translation>
    </message>
    <message id="subtitle.no_subtitle">
        <source>No subtitles yet: transcribe the video first</source>
        <translation>暂无字幕，请先转录视频</translation>
    </message>
    <message id="subtitle.enable_shortcut">
        <source>Show subtitles</source>
        <translation>显示字幕</translation>
    </message>
    <message id="subtitle.disable_shortcut">
        <source>Hide subtitles</source>
        <translation>隐藏字幕</translation>
    </message>
    <message id="ai.learning_assistant">
        <source>Learning Assistant</source>
        <translation>学习助手</translation>
    </message>
    <message id="player.play">
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message id="player.pause">
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message id="player.opening">
        <source>Opening the video…</source>
        <translation>正在打开视频…</translation>
    </message>
    <message id="common.close">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
</TS>
