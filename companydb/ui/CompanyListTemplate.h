#pragma once
// The "Q&L" document template: company list documents, their child frames and views.
#include "platform/ui/CDocTemplate.h"

#include <functional>
#include <memory>

class CQLView;

// Window title, document name, new-file name, filter name, extension, type id, type name.
inline constexpr const char* kCompanyListDocString = "\nQ&L\nQ&L\nQ&L Files (*.kwt)\n.kwt\nQ&L.Document\n Marrowby List";

// The template the main frame opens company lists with. `attach` is given each new list
// view before its window is first shown, to add the commands that live in the subsystems
// above the company list (screens, user fields, alerts).
std::unique_ptr<CDocTemplate> CreateCompanyListTemplate(std::function<void(CQLView&)> attach = {});
