// The toolkit's floor for the start-up benchmark: a bare window; with --chinese the same window showing one
// line of Chinese in the font the fee desk uses; with --faces that line in each of the four faces the desk's
// window draws with (proportional and half-width Latin, each regular and bold). Built like the program (same
// build type and Qt).

#include "widgets/Fonts.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(600, 640);
    const QString line = QStringLiteral("禾岚幼儿园收费小票打印软件");
    QList<QFont> fonts;
    if (app.arguments().contains(QStringLiteral("--chinese")))
        fonts = {QFont(QStringLiteral("Noto Sans CJK SC"), 12)};
    if (app.arguments().contains(QStringLiteral("--faces")))
        fonts = {windowFont(16), windowFont(16, true), songtiFont(16), songtiFont(16, true)};
    if (!fonts.isEmpty()) {
        auto* layout = new QVBoxLayout(&window);
        for (const QFont& font : fonts) {
            auto* label = new QLabel(line, &window);
            label->setFont(font);
            layout->addWidget(label);
        }
    }
    window.show();
    return app.exec();
}
