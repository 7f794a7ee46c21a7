// The window's start loads no more of Qt than it shows: by its first paint
// no image plugin, icon engine plugin or SVG library is in the process (a
// program of its own, so that nothing else has loaded them), while the
// window's icon has every size and the style's standard icons still draw.
#include "app/korrivan_app.h"
#include "support/app_test_util.h"

#include <QStyle>
#include <QtTest>

#include <fstream>
#include <string>

namespace {

// The libraries of Qt's that the process has mapped, by the parts of their
// paths a start must not need.
QStringList LoadedOfInterest()
{
    QStringList found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        for (const char* part : {"/imageformats/", "/iconengines/", "libQt6Svg"}) {
            if (line.find(part) == std::string::npos) continue;
            const QString path = QString::fromStdString(line.substr(line.find('/')));
            if (!found.contains(path)) found << path;
        }
    }
    return found;
}

class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

}  // namespace

class TestWindowStart : public QObject {
    Q_OBJECT
private slots:
    void firstPaintNeedsNoImagePluginAndTheIconsStillDraw();
};

void TestWindowStart::firstPaintNeedsNoImagePluginAndTheIconsStillDraw()
{
    ConfigureApplication();
    // Nothing of the test itself has loaded one.
    QCOMPARE(LoadedOfInterest(), QStringList());
    PaintSeen paint;
    qApp->installEventFilter(&paint);
    {
        Window w;
        QTRY_VERIFY(paint.seen);
        QCoreApplication::processEvents();
        QCOMPARE(LoadedOfInterest(), QStringList());

        // The window's icon has each size, read from its PNGs.
        const QIcon icon = w.dlg->windowIcon();
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
        }
        QCOMPARE(LoadedOfInterest(), QStringList());
    }
    qApp->removeEventFilter(&paint);
    // A standard icon is made when it is drawn, and draws.
    const QIcon extension = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QVERIFY(!extension.isNull());
    const QImage drawn = extension.pixmap(16).toImage();
    QVERIFY(!drawn.isNull());
    bool anyInk = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) anyInk = anyInk || qAlpha(drawn.pixel(x, y)) != 0;
    QVERIFY(anyInk);
}

QTEST_MAIN(TestWindowStart)
#include "window_start_test.moc"
