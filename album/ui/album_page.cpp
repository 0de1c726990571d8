/*
 * Builds the album page with its heading and a handler that only logs the result carried by a
 * delete-complete message.
 */
#include "album/ui/album_page.h"

#include "platform/log.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

CAlbumPage::CAlbumPage(QWidget* parent) : CPageBase("CAlbumPage", theme::kPageFrame.size(), parent) {
    AddHeading(UiLabel(kStrVideoAndPhoto));
    OnMessage(UWM_ALBUM_DELETE_COMPLETE, [](Message& m) {
        log("CAlbumPage: delete result %ld", static_cast<long>(m.wParam));
    });
}

}  // namespace solvikar
