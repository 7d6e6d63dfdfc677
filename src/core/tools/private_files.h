#pragma once

// The application's files are its user's alone: folders 0700 and files 0600 from their first
// write, whatever file-creation mask the user runs with. The data and configuration folders hold
// subscription addresses with their tokens, server rows and compiled configurations with server
// credentials, which no other local account may read. On Windows the per-user profile folders
// already keep other accounts out, so these do nothing there.

#include <QString>

namespace tovik {

// Sets this process's file-creation mask so that nothing created from now on, by this process or
// by a program it starts (the core writes its logs), is open to group or others.
void keepNewFilesPrivate();

// Creates the folder and any missing parent, each readable by its owner alone, and narrows an
// existing folder at the path to 0700 (an earlier version left it open). False when the folder
// could not be made.
bool makePrivateFolder(const QString& path);

// Narrows an existing file of ours to 0600 (an earlier version left it open); a link is not
// followed and a missing file is no error.
void narrowToOwner(const QString& path);

}  // namespace tovik
