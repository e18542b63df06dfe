#pragma once

// The numbers of a dialog template, read as they stand. The system would
// take them as dialog units and scale them by the template's font; the main
// window's template holds pixels, so the window reads them here and places
// its controls itself.

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace melvara::platform {

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DialogRect&) const = default;
};

struct DialogLayout {
    DialogRect window;
    struct Control {
        int id = 0;
        DialogRect rect;
    };
    std::vector<Control> controls;  // in the template's order
};

// An extended dialog template (DIALOGEX) in memory; nothing for any other
// form or for one that ends early.
std::optional<DialogLayout> ParseDialogLayout(std::span<const std::byte> templateBytes);

// The template resource of module.
std::optional<DialogLayout> LoadDialogLayout(HINSTANCE module, int templateId);

}  // namespace melvara::platform
