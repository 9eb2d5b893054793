<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>shell</name>
    <message id="storage.saving_off">
        <source>Saving is off: the database file is damaged. Nothing changed in this session is saved, and the file is left as it is.</source>
        <translation>已停止保存：数据库文件已损坏。本次运行中的更改都不会保存，文件保持原样。</translation>
    </message>
    <message id="toolbar.show_left_panel">
        <source>Show or hide the left panels</source>
        <translation>显示或隐藏左侧面板</translation>
    </message>
    <message id="toolbar.show_right_panel">
        <source>Show or hide the right panel</source>
        <translation>显示或隐藏右侧面板</translation>
    </message>
    <message id="video.import">
        <source>Import Video</source>
        <translation>导入视频</translation>
    </message>
    <message id="toolbar.import_video_help">
        <source>Import a local video file (Ctrl+O)</source>
        <translation>导入本地视频文件 (Ctrl+O)</translation>
    </message>
    <message id="settings.title">
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message id="common.ok">
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message id="common.cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="project.imported_video_name">
        <source>Imported Videos</source>
        <extracomment>Imported video project name</extracomment>
        <translation>导入的视频</translation>
    </message>
    <message id="project.imported_video_description">
        <source>Videos imported from the toolbar</source>
        <extracomment>Imported video project description</extracomment>
        <translation>从工具栏导入的视频</translation>
    </message>
    <message id="video.imported_project_name">
        <source>Imported Videos</source>
        <extracomment>Name of the project a video list import creates when no project is selected</extracomment>
        <translation>导入的视频</translation>
    </message>
    <message id="video.imported_project_description">
        <source>Videos imported from the video list</source>
        <extracomment>Description of that project</extracomment>
        <translation>从视频列表导入的视频</translation>
    </message>
</context>
</TS>
