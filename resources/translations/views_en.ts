<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>views</name>
    <message id="project.title">
        <source>Projects</source>
        <translation>Projects</translation>
    </message>
    <message id="project.name">
        <source>Project name</source>
        <translation>Project name</translation>
    </message>
    <message id="project.rename">
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message id="project.delete">
        <source>Delete Project</source>
        <translation>Delete Project</translation>
    </message>
    <message id="project.delete_confirm">
        <source>Are you sure you want to delete this project?</source>
        <translation>Are you sure you want to delete this project?</translation>
    </message>
    <message id="search.placeholder">
        <source>Search projects</source>
        <translation>Search projects</translation>
    </message>
    <message id="dialog.create_project">
        <source>New Project</source>
        <translation>New Project</translation>
    </message>
    <message id="dialog.rename_project">
        <source>Edit Project</source>
        <translation>Edit Project</translation>
    </message>
    <message id="dialog.project_name_placeholder">
        <source>Enter a project name</source>
        <translation>Enter a project name</translation>
    </message>
    <message id="dialog.description_optional">
        <source>Description (optional)</source>
        <translation>Description (optional)</translation>
    </message>
    <message id="dialog.description_placeholder">
        <source>Enter a description</source>
        <translation>Enter a description</translation>
    </message>
    <message id="dialog.edit_project_error">
        <source>No project is selected for editing.</source>
        <translation>No project is selected for editing.</translation>
    </message>
    <message id="common.create">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="common.save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="common.delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="common.retry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="common.error">
        <source>Something went wrong</source>
        <translation>Something went wrong</translation>
    </message>
    <message id="video.list">
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message id="video.import_button">
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message id="video.play">
        <source>Play this video</source>
        <translation>Play this video</translation>
    </message>
    <message id="video.file_unavailable">
        <source>The video file is not available</source>
        <translation>The video file is not available</translation>
    </message>
    <message id="video.status_error">
        <source>This video cannot be played because its transcription failed</source>
        <translation>This video cannot be played because its transcription failed</translation>
    </message>
    <message id="subtitle.title">
        <source>Subtitles</source>
        <translation>Subtitles</translation>
    </message>
    <message id="player.seek_bar">
        <source>Playback position</source>
        <translation>Playback position</translation>
    </message>
    <message id="content.columns">
        <source>Library and study</source>
        <translation>Library and study</translation>
    </message>
    <message id="content.center_column">
        <source>Video and study panels</source>
        <translation>Video and study panels</translation>
    </message>
    <message id="subtitle.color_settings">
        <source>Subtitle Style</source>
        <translation>Subtitle Style</translation>
    </message>
    <message id="subtitle.font_size">
        <source>Font size</source>
        <translation>Font size</translation>
    </message>
    <message id="subtitle.presets">
        <source>Presets</source>
        <translation>Presets</translation>
    </message>
    <message id="subtitle.short">
        <source>Aa</source>
        <translation>Aa</translation>
    </message>
    <message id="subtitle.theme_dark">
        <source>Dark</source>
        <translation>Dark</translation>
    </message>
    <message id="subtitle.theme_light">
        <source>Light</source>
        <translation>Light</translation>
    </message>
    <message id="subtitle.theme_eye_care">
        <source>Eye care</source>
        <translation>Eye care</translation>
    </message>
    <message id="subtitle.theme_classic">
        <source>Classic</source>
        <translation>Classic</translation>
    </message>
    <message id="subtitle.theme_blue">
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message id="subtitle.theme_purple">
        <source>Purple</source>
        <translation>Purple</translation>
    </message>
    <message id="subtitle.theme_fresh">
        <source>Fresh</source>
        <translation>Fresh</translation>
    </message>
    <message id="subtitle.theme_high_contrast">
        <source>High contrast</source>
        <translation>High contrast</translation>
    </message>
    <message id="subtitle.custom_color">
        <source>Custom colours</source>
        <translation>Custom colours</translation>
    </message>
    <message id="subtitle.font_color">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="subtitle.background_color">
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message id="subtitle.preview">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="subtitle.preview_text">
        <source>Subtitle preview 字幕预览</source>
        <translation>Subtitle preview 字幕预览</translation>
    </message>
    <message id="subtitle.auto_saved">
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message id="subtitle.save_failed">
        <source>Not saved: %1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message id="subtitle.reset_failed">
        <source>Reset not saved: %1</source>
        <translation>Reset not saved: %1</translation>
    </message>
    <message id="subtitle.reset_default">
        <source>Reset to default</source>
        <translation>Reset to default</translation>
    </message>
    <message id="subtitle.auto_save_hint">
        <source>Changes are saved automatically and apply to every video.</source>
        <translation>Changes are saved automatically and apply to every video.</translation>
    </message>
    <message id="subtitle.no_subtitle">
        <source>No subtitles yet: transcribe the video first</source>
        <translation>No subtitles yet: transcribe the video first</translation>
    </message>
    <message id="subtitle.enable_shortcut">
        <source>Show subtitles</source>
        <translation>Show subtitles</translation>
    </message>
    <message id="subtitle.disable_shortcut">
        <source>Hide subtitles</source>
        <translation>Hide subtitles</translation>
    </message>
    <message id="ai.learning_assistant">
        <source>Learning Assistant</source>
        <translation>Learning Assistant</translation>
    </message>
    <message id="player.play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="player.pause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="player.opening">
        <source>Opening the video…</source>
        <translation>Opening the video…</translation>
    </message>
    <message id="common.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
