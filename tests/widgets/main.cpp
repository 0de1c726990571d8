// The widget tests run without a display, in English whatever the machine's locale.
#include <QApplication>

#include <gtest/gtest.h>

#include "resources/string_table.h"
#include "widgets/theme.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    solvikar::SetLanguage(solvikar::Language::English);
    solvikar::ApplyDarkTheme(app);
    return RUN_ALL_TESTS();
}
