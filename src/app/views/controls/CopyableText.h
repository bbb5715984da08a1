#pragma once

#include <QMargins>
#include <QString>

class QFont;
class QVBoxLayout;
class QWidget;

namespace wendlark {

class CopiedBanner;
class LarkState;
class MiddleElidedText;

// Text a user copies from the settings: a row with the text, middle-elided, and a copy button at
// its end (the link symbol in front when asked), and under it the banner that confirms a copy.
// While the banner is up the row gives up its bottom space to it. Both go into `column`.
struct CopyableText {
    struct Look {
        QMargins rowMargins;
        bool linkSymbol = false;
        QString bannerMessage;
        // The space the column keeps between the banner's hairline and its band.
        int bannerGap = 0;
    };

    MiddleElidedText *text = nullptr;
    CopiedBanner *banner = nullptr;

    static CopyableText add(LarkState &state, QVBoxLayout *column, QWidget *parent, const QFont &font,
                            const Look &look);
};

} // namespace wendlark
