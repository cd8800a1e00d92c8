/*
 * Base opening records the path and file-name title, reading nothing from disk.
 */
#include "platform/core/CDocument.h"

#include <QFileInfo>

bool CDocument::OnOpenDocument(const QString& path)
{
    SetPathName(path);
    SetTitle(QFileInfo(path).fileName());
    return true;
}
