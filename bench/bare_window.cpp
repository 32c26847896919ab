// The toolkit's floor for the start-up benchmark: a bare window, or with --chinese the same window showing one
// line of Chinese in the font the fee desk uses. Built like the program (same build type and Qt).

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
    if (app.arguments().contains(QStringLiteral("--chinese"))) {
        auto* layout = new QVBoxLayout(&window);
        auto* line = new QLabel(QStringLiteral("禾岚幼儿园收费小票打印软件"), &window);
        line->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
        layout->addWidget(line);
    }
    window.show();
    return app.exec();
}
