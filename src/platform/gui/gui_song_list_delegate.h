#pragma once

// Draws the song list's cells as the standard delegate does, and remembers the
// size it last measured for each column. The list lays out every row again
// whenever one is appended, measuring the first row's cells each time (its
// rows share that height); measuring the same text again cost more than all
// the rest of what the window does while a playlist is parsed.

#include <QFont>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <vector>

namespace melvara::platform {

class SongListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // The cells hold plain text only, so text and font decide the size.
    struct Measured {
        QString text;
        QFont font;
        QSize size;
    };
    mutable std::vector<Measured> lastMeasured_;
};

}  // namespace melvara::platform
