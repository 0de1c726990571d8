/*
 * Gives each page its object name, fixed size and styled background, plus a heading helper. The
 * host's default adapter is the program-wide CWlanApi instance.
 */
#include "app/ui/page_base.h"

#include "widgets/theme.h"
#include "wifi/wlan_api.h"

namespace solvikar {

CWlanApi& PageHost::Wlan() { return CWlanApi::Instance(); }

CPageBase::CPageBase(const char* className, QSize size, QWidget* parent) : CMessageWnd(parent) {
    setObjectName(className);
    setFixedSize(size);
    setAttribute(Qt::WA_StyledBackground, true);
}

QLabel* CPageBase::AddHeading(const QString& text) {
    auto* heading = new QLabel(text, this);
    heading->setObjectName("PageHeading");
    heading->setFont(UiFont(18, QFont::DemiBold));
    // A 16 px margin sits on each side, so a 400-wide page gets a 368-wide heading.
    heading->setGeometry(16, 10, width() - 32, 30);
    return heading;
}

}  // namespace solvikar
