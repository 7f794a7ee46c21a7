#pragma once
// The program's style: a given style whose standard icons are made only
// when they are first drawn or measured. Qt builds some of them from image
// files it reads through every image plugin it has, which loads them all;
// the menu bar asks for its overflow button's icon as it is made, before
// the window's first paint, and seldom shows it.

#include <QIcon>
#include <QProxyStyle>

#include <functional>

class ProgramStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of base.
    explicit ProgramStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// The name of the style the program draws with (QStyleFactory's key): the
// application style's, or the style a ProgramStyle draws with.
QString ProgramStyleName();

// An icon made by `make` when it is first drawn or its pixmaps are asked
// for; until then it says it has `sizes` without making anything.
QIcon DeferredIcon(std::function<QIcon()> make, QList<QSize> sizes);
