#pragma once

#include "app/VideoImport.h"
#include "model/VideoItem.h"

#include <QObject>

namespace kv {

class AppState;

// The one import of a video: pick a file (the player's import service), put it into the
// selected project (or a new one when none is selected), store it and select it, which loads
// it into the player. The stores run on the database's thread; the flow goes on when each
// comes back. The toolbar and the video list each hold one; they differ only in how
// the project an import creates is named.
class ImportFlow : public QObject
{
    Q_OBJECT
public:
    // The name and description of the project an import creates: the keys' texts through the lookup.
    struct ProjectNaming
    {
        TextLookup text;
        const char *nameKey;
        const char *descriptionKey;
    };
    // The toolbar's import (button and Ctrl+O): named in the system language.
    static ProjectNaming toolbarNaming();
    // The video list's import: named in the in-app language.
    static ProjectNaming libraryNaming();

    ImportFlow(AppState &state, ProjectNaming naming, QObject *parent = nullptr);

    Q_INVOKABLE void start();

signals:
    // After the last step; `imported` is false when no video was picked or storing it failed.
    void finished(bool imported);

private:
    void add(const VideoItem &video);
    void store(const VideoItem &video);

    AppState &m_state;
    ProjectNaming m_naming;
};

} // namespace kv
