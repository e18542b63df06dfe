/*
 * Converts between the program's GBK strings and QString through codepage.h's UTF-16 conversions,
 * with lengths passed explicitly.
 */
#include "platform/gui/gui_text.h"

#include <QStringView>

#include "platform/text/codepage.h"

namespace melvara::platform {

QString GbkToQString(std::string_view gbk) {
    const std::u16string wide = GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string QStringToGbk(const QString& text) {
    const QStringView view(text);
    // The view borrows text's buffer, so no copy is made before conversion.
    return Utf16ToGbk(std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())));
}

}  // namespace melvara::platform
