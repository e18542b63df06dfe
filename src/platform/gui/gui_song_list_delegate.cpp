/*
 * Caches, per column, the text, font and size last measured, so repeated layouts of an unchanged
 * cell reuse that size.
 */
#include "platform/gui/gui_song_list_delegate.h"

#include <QModelIndex>

namespace melvara::platform {

QSize SongListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto column = static_cast<std::size_t>(index.column());
    if (column >= lastMeasured_.size()) {
        lastMeasured_.resize(column + 1);
    }
    Measured& last = lastMeasured_[column];
    const QString text = index.data(Qt::DisplayRole).toString();
    // An invalid size marks a slot never filled; new text or font replaces the slot.
    if (last.size.isValid() && last.text == text && last.font == option.font) {
        return last.size;
    }
    last = Measured{text, option.font, QStyledItemDelegate::sizeHint(option, index)};
    return last.size;
}

}  // namespace melvara::platform
