#pragma once
// Joins PDF documents into one (qpdf): the pages of each in turn, with their text, fonts
// and pictures as they are. For printed reports made of many laid-out pages: each page is
// taken in as it is laid out, so that the end of the run only writes the whole.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QPDF;

namespace pdfjoin {

class Joiner {
public:
    Joiner();
    ~Joiner();
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;

    // Takes in the pages of one PDF file image (`name` says which, in a failure); fails when
    // it cannot be read as a PDF. `pages` receives how many it added. The bytes are kept
    // until the joiner goes: no file stays open, however many documents come.
    Result Add(const QByteArray& pdf, const QString& name, int* pages = nullptr);
    // The same with only the pages `only` of it (numbered from 1, in that order); a number
    // the document does not have fails, adding nothing.
    Result Add(const QByteArray& pdf, const QString& name, const std::vector<int>& only, int* pages = nullptr);
    // The PDF of every page taken in, in order; `pages` receives their number.
    Result Write(QByteArray* out, int* pages = nullptr);
    int PageCount() const { return m_pages; }

private:
    Result Take(const QByteArray& pdf, const QString& name, const std::vector<int>* only, int* pages);

    struct Source;
    std::unique_ptr<QPDF> m_joined;
    std::vector<std::unique_ptr<Source>> m_sources;
    int m_pages = 0;
};

// A PDF file image that begins with its header and ends with its trailer's end mark
// (trailing blank lines aside): anything cut short fails.
bool IsWhole(const QByteArray& bytes);
// The number of pages of a PDF file image that is whole and that qpdf reads as it is, with
// nothing to repair or warn of; 0 for any other (cut short, patched together, not a PDF).
int WholePageCount(const QByteArray& bytes);
// The number of pages of a PDF file image as a viewer reads it (small damage repaired);
// 0 when it cannot be read.
int PageCount(const QByteArray& bytes);
// The pages `pages` (numbered from 1, in that order) of the PDF file image `pdf` as a PDF of
// their own, each with its text, fonts and pictures as they are.
Result SelectPages(const QByteArray& pdf, const std::vector<int>& pages, QByteArray* out);

// Puts the printed PDF `pdf` under `target` through the safe saver, only when it is whole and
// has `pages` pages (any number but none when `pages` is 0). Otherwise fails with what to say,
// the file of that name left as it was.
Result PlaceWhole(const QString& target, const QByteArray& pdf, int pages = 0);
// What a print to the PDF file `target` that wrote nothing says after its reason and "so":
// the file of that name as it was, or none made, its path on a line of its own (a box's
// wrapping never breaks it, and no full stop runs into it).
QString NothingWrittenText(const QString& target);

} // namespace pdfjoin
