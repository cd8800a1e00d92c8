#pragma once
// What the placement and the one-file write ask of the recovery.
#include <QByteArray>
#include <QString>

namespace safesave {

// Whether `name` is one of a staging folder (of StagingFolder, or of an earlier release).
bool IsStagingName(const QByteArray& name);
// The file StagingFolder makes in each staging folder first: a folder named like one that
// holds anything without it is not the program's.
inline constexpr const char* kStagingMark = ".pryx-staging";

// Whether the start has said before that the folder `folder` holds the user's files (that
// very folder: one made anew under its name is another), noted as said now; as the folders
// named like staging folders are, so that each is said once.
bool FolderSaidBefore(const QString& folder);

// Whether what a start says is noted as said for later starts (by default it is). A run with
// nobody at the screen (an unattended update, its words going to standard error) notes it for
// itself alone, so that the next start with a window still says it to the user.
void NoteWhatIsSaid(bool note);

// From HoldWhatIsSaid on, what a start says is noted as said only by NoteWhatWasShown, once
// its message has been shown: a start stopped while the message is on the screen (or before)
// says it again next time. Within this process it counts as said at once.
void HoldWhatIsSaid();
void NoteWhatWasShown();

// Finishes the sets a stop left in `folder` whose journals are proven this user's own (those
// that are not are left for a start to say); what could not be done, or empty.
QString FinishProvenSets(const QString& folder);

// The staging folder of a proven set in `folder` that a stop cut short and is not finished
// yet (no live process holds it); empty when there is none.
QByteArray PendingSet(const QString& folder);

} // namespace safesave
