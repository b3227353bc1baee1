// The widgets of a form, one maker per kind of control, and the reading and writing
// of their state under the form model's rules (a value set by code raises no Click;
// an option button can be cleared from code; a scroll bar's change is told whoever
// made it). A made widget tells its events through a sink connected with a context
// object, so that nothing arrives once the form is gone.
#pragma once
#include <QColor>
#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"

class QObject;
class QStyle;

namespace bf::qt {

struct ControlSink {
  QObject* context = nullptr;
  std::function<void(FormEvent::Type)> send;
};

// Makes the widget of control c as a child of parent (the dialog or the widget of
// c's frame). Placement comes later, once every widget has its font.
QWidget* MakeWidget(const ControlLayout& c, QWidget* parent, double dpi, const ControlSink& sink);

// What the widget needs to show its caption whole at its font; an empty size when
// it has nothing to fit (wrapped labels, text boxes, lists, pictures, lines).
QSize CaptionNeed(const ControlLayout& c, QWidget* w);
// Whether the control's caption may wrap (only check boxes and option buttons do).
bool CaptionWraps(QWidget* w);
// The height the control needs to show its caption wrapped to width; 0 for a kind
// whose caption stays on one line.
int WrappedHeight(QWidget* w, int width);
// Draws the caption wrapped to the control's width, or on one line again.
void SetCaptionWrapped(QWidget* w, bool on);

// A stock image by the name a Picture's layout row gives it ("program", "password").
QIcon StockIcon(const std::string& name, QStyle* style);

// A frame's caption text, its blanks left out, in the frame's pixels (empty for
// another widget); and moving it right by at least px (0: where the style puts it),
// for a caption that a control laid over the frame's top edge would cover.
QRect FrameCaptionText(QWidget* frame);
void ShiftFrameCaption(QWidget* frame, int px);

// A straight line of a colour and a width, drawn between two points of its parent.
// It takes no input.
class LineWidget : public QWidget {
 public:
  LineWidget(QWidget* parent, QColor colour, int width);
  // In the parent's pixels; sets the widget's geometry to cover the line.
  void SetEnds(QPoint from, QPoint to);
  QPoint from() const { return from_; }
  QPoint to() const { return to_; }
  QColor colour() const { return colour_; }
  int lineWidth() const { return width_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor colour_;
  int width_;
  QPoint from_, to_;
};

// The list, folder list and file list: a click selects an entry, a double click
// opens it. The view asks its model only for the rows it shows, all one text line
// high, so a folder of 100,000 pictures is laid out as fast as one of ten.
class ListBox : public QListView {
 public:
  explicit ListBox(QWidget* parent);
  // Nothing is selected afterwards.
  void SetItems(const QStringList& items);
  const QStringList& Items() const { return model_.names; }
  int count() const { return int(model_.names.size()); }
  // The selected row (not merely the current one, which the focus alone sets); -1 none.
  int Selected() const;
  // Selects row (-1: none) and shows it.
  void Select(int row);
  // Whether the selection is being changed from code (which raises no Click).
  bool FromCode() const { return fromCode_; }

 private:
  struct Names : QAbstractListModel {
    void Set(const QStringList& items) {
      beginResetModel();
      names = items;
      endResetModel();
    }
    QStringList names;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
  };
  Names model_;
  bool fromCode_ = false;
};

QString TextOf(QWidget* w);
void SetTextOf(QWidget* w, const QString& text);
int ValueOf(QWidget* w);
void SetValueOf(QWidget* w, int value);
std::vector<std::string> ItemsOf(QWidget* w);
void SetItemsOf(QWidget* w, const std::vector<std::string>& items);

}  // namespace bf::qt
