/*
 * Folds text through Qt's Unicode case folding and copies the UTF-16 result back into a standard
 * string.
 */
#include <QString>

#include "platform/text/case_folding.h"

namespace melvara::platform {

std::u16string FoldCase(std::u16string_view text) {
    const QString folded =
        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded();
    const QStringView view(folded);
    return std::u16string(view.utf16(), static_cast<std::size_t>(view.size()));
}

}  // namespace melvara::platform
