#pragma once
// The pictures the generated pages name but no data file carries: the logo "kw_logo.gif"
// beside the pages, the cover banner "banner.gif" one folder above them, the What's New
// background "640x140.gif" and its tab pictures. Plain pictures of our own, drawn once
// into the temporary folder so that no page shows a broken image.
#include "platform/core/Result.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace pagepictures {

// The file names written beside the pages (the banner goes one folder above).
QStringList PictureNames();

// Draws the picture of that name; a null image for a name that is not one of ours.
QImage Draw(const QString& name);

// Writes every picture that is missing in `pageFolder` (and the banner in its parent).
Result EnsurePictures(const QString& pageFolder);

} // namespace pagepictures
