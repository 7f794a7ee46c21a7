#include "platform/program_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

#include <optional>

namespace {

class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which) : style(style), which(which) {}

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
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    // Every standard icon the styles have draws something; asking would
    // make it.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredStandardIcon(style, which);
        copy->icon = icon;
        return copy;
    }

private:
    const QIcon& Icon()
    {
        if (!icon && style) icon = style->standardIcon(which);
        if (!icon) icon = QIcon();
        return *icon;
    }

    QPointer<const QStyle> style;
    QStyle::StandardPixmap which;
    std::optional<QIcon> icon;
};

}  // namespace

ProgramStyle::ProgramStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ProgramStyle::standardIcon(StandardPixmap which, const QStyleOption*, const QWidget*) const
{
    // Made without the option and widget, which may be gone by then; the
    // standard icons do not depend on them but for the direction, which
    // the program does not change.
    return QIcon(new DeferredStandardIcon(baseStyle(), which));
}

QString ProgramStyleName()
{
    const QStyle* style = QApplication::style();
    if (const auto* program = qobject_cast<const ProgramStyle*>(style)) style = program->baseStyle();
    return style ? style->name() : QString();
}
