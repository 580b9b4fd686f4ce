// Places controls at fixed design positions and keeps each one locked to the window edges its
// design names: locked to both left and right it stretches with the width, to the right only it
// keeps its distance to the right edge; likewise top and bottom.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QWidget>

enum class Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)

// Creates a control inside parent, named so that code and tests find it by its name.
template <typename Control>
Control* MakeControl(QWidget* parent, const char* name)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

class AnchoredLayout : public QLayout {
public:
    // designSize: the size of the container that the design positions refer to, also its minimum.
    AnchoredLayout(QSize designSize, QWidget* parent);
    ~AnchoredLayout() override;

    void Add(QWidget* widget, QRect design, Edges edges);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Where a control with this design goes in a container of the given size.
    static QRect Place(QRect design, Edges edges, QSize designSize, QSize size);

private:
    struct Entry {
        QLayoutItem* item;
        QRect design;
        Edges edges;
    };
    QSize designSize_;
    QList<Entry> entries_;
};
