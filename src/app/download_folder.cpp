#include "app/download_folder.h"

#include "app/notices.h"

namespace melvara::app {
namespace {

bool HoldsOnlyValidCharacters(const QString& text) {
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

}  // namespace

DownloadFolder ResolveDownloadFolder(const QString& typed, const QString& home) {
    QString folder = typed.trimmed();
    if (folder.isEmpty()) {
        return {{}, kFolderEmptyNotice};
    }
    if (folder == u'~' || folder.startsWith(u"~/")) {
        if (home.isEmpty()) {
            return {{}, kFolderInvalidNotice};  // "~/x" must not become "/x"
        }
        folder = home + folder.mid(1);
    }
    if (!HoldsOnlyValidCharacters(folder)) {
        return {{}, kFolderInvalidNotice};
    }
    return {folder.toStdString(), {}};
}

}  // namespace melvara::app
