<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>shell</name>
    <message id="storage.saving_off">
        <source>Saving is off: the database file is damaged. Nothing changed in this session is saved, and the file is left as it is.</source>
        <translation>Saving is off: the database file is damaged. Nothing changed in this session is saved, and the file is left as it is.</translation>
    </message>
    <message id="toolbar.show_left_panel">
        <source>Show or hide the left panels</source>
        <translation>Show or hide the left panels</translation>
    </message>
    <message id="toolbar.show_right_panel">
        <source>Show or hide the right panel</source>
        <translation>Show or hide the right panel</translation>
    </message>
    <message id="video.import">
        <source>Import Video</source>
        <translation>Import Video</translation>
    </message>
    <message id="toolbar.import_video_help">
        <source>Import a local video file (Ctrl+O)</source>
        <translation>Import a local video file (Ctrl+O)</translation>
    </message>
    <message id="settings.title">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="common.ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="common.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="project.imported_video_name">
        <source>Imported Videos</source>
        <extracomment>Imported video project name</extracomment>
        <translation>Imported Videos</translation>
    </message>
    <message id="project.imported_video_description">
        <source>Videos imported from the toolbar</source>
        <extracomment>Imported video project description</extracomment>
        <translation>Videos imported from the toolbar</translation>
    </message>
    <message id="video.imported_project_name">
        <source>Imported Videos</source>
        <extracomment>Name of the project a video list import creates when no project is selected</extracomment>
        <translation>Imported Videos</translation>
    </message>
    <message id="video.imported_project_description">
        <source>Videos imported from the video list</source>
        <extracomment>Description of that project</extracomment>
        <translation>Videos imported from the video list</translation>
    </message>
</context>
</TS>
