#pragma once
// Pictures of the task pane: image i (16 and 32 pixels) serves task i of "Select Task",
// and the same images tell the window kinds apart in "Task Views".
#include <QIcon>
#include <QString>

namespace taskpane {

inline constexpr int kImageCount = 11;
// Image indexes of the window kinds in "Task Views".
inline constexpr int kImageWhatsNew = 0;
inline constexpr int kImageList = 1;       // company list and report windows
inline constexpr int kImageGV = 2;
inline constexpr int kImageCY = 3;
inline constexpr int kImageChart = 4;
inline constexpr int kImagePortfolio = 5;
inline constexpr int kImageWeb = 6;
inline constexpr int kImageManual = 9;
inline constexpr int kImageNewsletter = 10;

// Image `index` (0 to 10); a null icon outside that range.
QIcon Image(int index);

// The "Task Views" image of a window of the template `resourceId` titled `title`
// (web windows by their title); -1 for a kind with no image.
int ImageOfWindow(int resourceId, const QString& title);

} // namespace taskpane
