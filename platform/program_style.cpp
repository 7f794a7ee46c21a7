/*
 * Defers making icons until they are used. DeferredIconEngine holds a function that makes the real
 * icon, calls it on the first paint or pixmap request and keeps the result; until then, size
 * questions are answered from a given list of sizes when there is one. ProgramStyle hands out each
 * standard icon of its base style through such an engine.
 */
#include "platform/program_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

#include <optional>

namespace {

class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(std::function<QIcon()> make, QList<QSize> sizes) : make(std::move(make)), sizes(std::move(sizes))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // For sizes 16x16 and 32x32, a request of 24x24 gets 16x16; one of 8x8 fits none and gets
        // the first size scaled to fit, 8x8.
        if (icon || sizes.isEmpty()) return Icon().actualSize(size, mode, state);
        // The largest that fits, as an icon of these sizes answers.
        QSize best;
        for (const QSize& s : sizes)
            if (s.width() <= size.width() && s.height() <= size.height() && s.width() > best.width()) best = s;
        return best.isValid() ? best : sizes.first().scaled(size, Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (icon || sizes.isEmpty()) return Icon().availableSizes(mode, state);
        return sizes;
    }
    // What it makes draws something; asking would make it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredIcon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(make, sizes);
        // An icon already made goes with the clone, which then never calls make; one not yet made
        // is made by each copy on its own.
        copy->icon = icon;
        return copy;
    }

private:
    const QIcon& Icon()
    {
        if (!icon) icon = make ? make() : QIcon();
        return *icon;
    }

    std::function<QIcon()> make;
    QList<QSize> sizes;
    std::optional<QIcon> icon;
};

}  // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ProgramStyle::standardIcon(StandardPixmap which, const QStyleOption*, const QWidget*) const
{
    // Made without the option and widget, which may be gone by then; the
    // standard icons do not depend on them but for the direction, which
    // the program does not change.
    QPointer<const QStyle> base = baseStyle();
    // Through the guarded pointer, a base style deleted before the icon is made gives a null icon.
    return DeferredIcon([base, which] { return base ? base->standardIcon(which) : QIcon(); }, {});
}

QIcon DeferredIcon(std::function<QIcon()> make, QList<QSize> sizes)
{
    return QIcon(new DeferredIconEngine(std::move(make), std::move(sizes)));
}

QString ProgramStyleName()
{
    const QStyle* style = QApplication::style();
    // Looks through the proxy to the style it draws with.
    if (const auto* program = qobject_cast<const ProgramStyle*>(style)) style = program->baseStyle();
    return style ? style->name() : QString();
}
