#pragma once
// Help: local HTML pages in the install folder's Docs folder. A help context opens
// "Docs/ctx<id>.htm" when that page is there, else the section that "Docs/contexts.txt"
// names for it, else "Docs/index.htm". The application installs how a page is shown (a
// web window); tests install their own.
#include <QString>
#include <cstdint>
#include <functional>

namespace help {

// The page of a help context (0: the default topic), or empty when none is there. A
// section named by "Docs/contexts.txt" (lines "<id> <page>#<anchor>", the id decimal or
// 0x-hex, "#" starting a comment line) comes as a file: address with its anchor.
QString ContextPage(const QString& installFolder, int contextId);

using Opener = std::function<void(const QString& page)>;
// Installs the opener; returns the previous one.
Opener SetOpener(Opener opener);

// The pop-up text of a control's help id from "Docs/pryx3.txt" in the install folder (the
// help compiler's pop-up text format: a ".topic <id>" line, decimal or 0x-hex, then the
// text up to the next ".topic"; lines starting with ";" are comments). Empty when there is none.
QString PopupText(const QString& installFolder, uint32_t helpId);
// What a pop-up shows for a help id without a text.
inline const QString kNoPopupText = QStringLiteral("No Help topic is associated with this item.");

// Shows the page of a context; without a page "Cannot open file <path>" is shown.
// False when nothing was opened.
bool ShowContext(const QString& installFolder, int contextId);

} // namespace help
