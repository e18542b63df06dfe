#include "platform/gui/dialog_layout_win32.h"

#include <cstdint>
#include <cstring>

namespace melvara::platform {

namespace {

// Reads the template front to back; every read checks the bounds, and a
// failed one leaves the reader failed for good.
class TemplateReader {
  public:
    explicit TemplateReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }

    template <class T>
    T Read() {
        T value{};
        if (!Need(sizeof(T))) {
            return value;
        }
        std::memcpy(&value, bytes_.data() + position_, sizeof(T));
        position_ += sizeof(T);
        return value;
    }

    // A number or a zero-terminated UTF-16 name (menu, class, title).
    void SkipNameOrNumber() {
        const auto first = Read<std::uint16_t>();
        if (first == 0xFFFF) {
            Read<std::uint16_t>();
        } else if (first != 0) {
            SkipString();
        }
    }

    void SkipString() {
        while (ok_ && Read<std::uint16_t>() != 0) {
        }
    }

    void Skip(std::size_t count) {
        if (Need(count)) {
            position_ += count;
        }
    }

    // Every control starts on a four-byte boundary.
    void AlignToDword() { Skip((4 - position_ % 4) % 4); }

  private:
    bool Need(std::size_t count) {
        if (!ok_ || bytes_.size() - position_ < count) {
            ok_ = false;
        }
        return ok_;
    }

    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

DialogRect ReadRect(TemplateReader& reader) {
    DialogRect rect;
    rect.x = reader.Read<std::int16_t>();
    rect.y = reader.Read<std::int16_t>();
    rect.width = reader.Read<std::int16_t>();
    rect.height = reader.Read<std::int16_t>();
    return rect;
}

}  // namespace

std::optional<DialogLayout> ParseDialogLayout(std::span<const std::byte> templateBytes) {
    TemplateReader reader(templateBytes);
    const auto version = reader.Read<std::uint16_t>();
    const auto signature = reader.Read<std::uint16_t>();
    if (!reader.Ok() || version != 1 || signature != 0xFFFF) {
        return std::nullopt;  // a plain DIALOG template, or no template at all
    }
    reader.Read<std::uint32_t>();  // help id
    reader.Read<std::uint32_t>();  // extended style
    const auto style = reader.Read<std::uint32_t>();
    const auto controlCount = reader.Read<std::uint16_t>();
    DialogLayout layout;
    layout.window = ReadRect(reader);
    reader.SkipNameOrNumber();  // menu
    reader.SkipNameOrNumber();  // window class
    reader.SkipString();        // caption
    if ((style & (DS_SETFONT | DS_SHELLFONT)) != 0) {
        reader.Read<std::uint16_t>();  // point size
        reader.Read<std::uint16_t>();  // weight
        reader.Read<std::uint8_t>();   // italic
        reader.Read<std::uint8_t>();   // character set
        reader.SkipString();           // face name
    }
    for (int i = 0; i < controlCount && reader.Ok(); ++i) {
        reader.AlignToDword();
        reader.Read<std::uint32_t>();  // help id
        reader.Read<std::uint32_t>();  // extended style
        reader.Read<std::uint32_t>();  // style
        DialogLayout::Control control;
        control.rect = ReadRect(reader);
        control.id = static_cast<int>(reader.Read<std::uint32_t>());
        reader.SkipNameOrNumber();                  // class
        reader.SkipNameOrNumber();                  // text
        reader.Skip(reader.Read<std::uint16_t>());  // creation data
        layout.controls.push_back(control);
    }
    if (!reader.Ok()) {
        return std::nullopt;
    }
    return layout;
}

std::optional<DialogLayout> LoadDialogLayout(HINSTANCE module, int templateId) {
    // Resources live as long as their module: nothing to free.
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    if (found == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return std::nullopt;
    }
    return ParseDialogLayout(
        std::span(static_cast<const std::byte*>(data), ::SizeofResource(module, found)));
}

}  // namespace melvara::platform
