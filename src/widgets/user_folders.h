#pragma once
// The user's folders the screens write into: a private temporary folder and where a save-file
// dialog starts. Thread: any.

#include <QStandardPaths>
#include <QString>

namespace vorlink::folders {

// The user's temporary folder: a folder of this user alone (mode 0700) under the system's
// temporary location, made on first use. "" when it cannot be made or is not ours.
QString tempFolder();

// Where a save-file dialog starts: the user's folder of that kind (documents, music...) when it
// exists, else the home folder. A fresh account often has neither yet, and a dialog sent to a
// missing folder opens wherever the program happened to be started.
QString saveFolder(QStandardPaths::StandardLocation kind);

} // namespace vorlink::folders
