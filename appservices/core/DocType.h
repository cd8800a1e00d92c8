#pragma once
// Window kinds: the application object's DocType picks the template that OnFileNew opens.
#include <QString>

namespace doctype {
inline constexpr int None = -1; // value from start-up until a first window is requested
inline constexpr int HTML = 0;
inline constexpr int CY = 1;
inline constexpr int QL = 2;
inline constexpr int GV = 3;
inline constexpr int Chart = 4;
inline constexpr int Port = 5;
inline constexpr int Report = 6;
inline constexpr int WhatsNew = 7;
inline constexpr int Alert = 8;
inline constexpr int Commentary = 9; // has no template: opens nothing

// Document name of a kind ("HTML", "C&Y", ... "Commentary"); empty for any other value.
QString DocumentName(int docType);
} // namespace doctype
