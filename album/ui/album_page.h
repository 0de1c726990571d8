#pragma once
// CAlbumPage: the camera's videos and photos. This first form shows the page itself; the
// lists, thumbnails, delete and download come with the album's own work.

#include "app/ui/page_base.h"

namespace solvikar {

class CAlbumPage : public CPageBase {
    Q_OBJECT
public:
    explicit CAlbumPage(QWidget* parent = nullptr);
};

}  // namespace solvikar
