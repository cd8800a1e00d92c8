#pragma once
// Chart files (.cht) and chart templates (.tpl): the chart graph (our own section: the
// data groups and the panes with their line studies, series, panels and titles in drawing
// order, links kept as positions) followed by the document's record (daily series, security, periodicity and
// the pane layout). Reading checks every count, length, link and indicator id and
// changes the document only when the whole file was read.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

class CTechDoc;

namespace chartfile {

// The file image of a chart. Writes the daily series whatever the periodicity; the
// document keeps the bars it had.
QByteArray Write(CTechDoc& doc);
// Reads a file image into the document. With CTechDoc::m_bLoadingTemplate set, the
// document keeps its security and the pane legends that named the stored security name
// the document's.
Result Read(const QByteArray& bytes, CTechDoc& doc, const QString& fileName = QString());

// Written atomically: a failure leaves the old file whole and says why.
Result Save(const QString& path, CTechDoc& doc);
Result Load(const QString& path, CTechDoc& doc);

} // namespace chartfile
