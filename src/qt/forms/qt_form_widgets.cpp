#include "qt/forms/qt_form_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cmath>

#include "qt/forms/qt_form_placement.h"

namespace bf::qt {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool HasColour(uint32_t c) { return (c >> 24) != 0; }

void Tint(QWidget* w, uint32_t colour) {
  if (!HasColour(colour)) return;
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  w->setPalette(pal);
}

// A frame whose caption may have a colour of its own. Only the caption: a palette
// set on the frame would pass the colour on to every control inside it.
class FrameBox : public QGroupBox {
 public:
  FrameBox(const QString& title, QWidget* parent, uint32_t colour) : QGroupBox(title, parent), colour_(colour) {}

  void SetCaptionShift(int px) {
    shift_ = std::max(0, px);
    update();
  }
  // The caption's text without its blanks, in the frame's pixels.
  QRect CaptionText() const {
    QStyleOptionGroupBox o;
    initStyleOption(&o);
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, this);
    const QString shown = o.text.trimmed();
    if (shown.isEmpty()) return {};
    const QFontMetrics fm(font());
    const int x = label.x() + fm.horizontalAdvance(o.text.left(int(o.text.indexOf(shown.at(0)))));
    return {x, label.y(), fm.horizontalAdvance(shown), label.height()};
  }

 protected:
  void initStyleOption(QStyleOptionGroupBox* o) const override {
    QGroupBox::initStyleOption(o);
    // Blanks added before the caption's own, as wide as the shift asks.
    if (const int space = QFontMetrics(font()).horizontalAdvance(' '); shift_ > 0 && space > 0)
      o->text.prepend(QString((shift_ + space - 1) / space, ' '));
    if (!HasColour(colour_)) return;
    const QColor c = QColor::fromRgba(colour_);
    o->textColor = c;
    o->palette.setColor(QPalette::WindowText, c);
  }

 private:
  uint32_t colour_;
  int shift_ = 0;
};

// A check box or option button whose caption can wrap onto further lines, for a row
// that leaves it too little room on its right: Qt draws their captions on one line,
// and a control moved left out of its column would stand out of line.
class WrapsCaption {
 public:
  virtual ~WrapsCaption() = default;
  virtual int HeightAt(int width) const = 0;
  virtual void SetWrapped(bool on) = 0;
};

struct ButtonParts {
  QStyle::SubElement indicator, contents;
  QStyle::PrimitiveElement drawIndicator;
};

template <class Base>
class WrappingButton : public Base, public WrapsCaption {
 public:
  WrappingButton(const QString& text, QWidget* parent, ButtonParts parts) : Base(text, parent), parts_(parts) {}

  int HeightAt(int width) const override {
    QStyleOptionButton o;
    this->initStyleOption(&o);
    o.rect = QRect(0, 0, width, this->sizeHint().height());
    const QRect text = this->style()->subElementRect(parts_.contents, &o, this);
    const QFontMetrics fm(this->font());
    const int lines = fm.boundingRect(QRect(0, 0, std::max(1, text.width()), 1 << 20), Flags(), o.text).height();
    // The one-line height with its margins, and the further lines on top.
    return this->sizeHint().height() + std::max(0, lines - fm.boundingRect(o.text).height());
  }
  void SetWrapped(bool on) override {
    if (on == wrapped_) return;
    wrapped_ = on;
    this->update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!wrapped_) {
      Base::paintEvent(e);
      return;
    }
    QPainter p(this);
    QStyleOptionButton o;
    this->initStyleOption(&o);
    QStyle* st = this->style();
    QStyleOptionButton box = o;
    box.rect = st->subElementRect(parts_.indicator, &o, this);
    st->drawPrimitive(parts_.drawIndicator, &box, &p, this);
    const QRect contents = st->subElementRect(parts_.contents, &o, this);
    const QRect text = QFontMetrics(this->font()).boundingRect(contents, Flags(), o.text);
    st->drawItemText(&p, contents, Flags(), o.palette, this->isEnabled(), o.text, QPalette::WindowText);
    if (o.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect f;
      f.QStyleOption::operator=(o);
      f.rect = text.adjusted(-1, 0, 1, 0) & this->rect();
      st->drawPrimitive(QStyle::PE_FrameFocusRect, &f, &p, this);
    }
  }
  // Every line of the caption takes the click, as the one line does.
  bool hitButton(const QPoint& pos) const override { return wrapped_ ? this->rect().contains(pos) : Base::hitButton(pos); }

 private:
  int Flags() const {
    int f = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!this->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)) f |= Qt::TextHideMnemonic;
    return f;
  }
  ButtonParts parts_;
  bool wrapped_ = false;
};

auto Sender(const ControlSink& sink, FormEvent::Type t) {
  return [send = sink.send, t] { send(t); };
}

// The program's own picture when the desktop gives the program no icon: a framed
// photograph, a landscape under a sun, drawn for each size so that it stays sharp.
QPixmap ProgramPicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 48, 30));
  p.drawRoundedRect(QRectF(1, 4, 30, 24), 2, 2);
  QLinearGradient sky(0, 7, 0, 25);
  sky.setColorAt(0, QColor(90, 160, 235));
  sky.setColorAt(1, QColor(200, 230, 255));
  p.setBrush(sky);
  p.drawRect(QRectF(4, 7, 24, 18));
  p.setBrush(QColor(255, 200, 40));
  p.drawEllipse(QPointF(22, 12), 3, 3);
  p.setBrush(QColor(40, 130, 60));
  p.drawPolygon(QPolygonF({QPointF(4, 25), QPointF(11, 14), QPointF(17, 21), QPointF(21, 17),
                           QPointF(28, 24), QPointF(28, 25)}));
  return pm;
}

QIcon StockImage(const std::string& name, QStyle* style) {
  if (name == "password") {
    QIcon icon = QIcon::fromTheme("dialog-password", QIcon::fromTheme("system-lock-screen"));
    return icon.isNull() ? style->standardIcon(QStyle::SP_MessageBoxWarning) : icon;
  }
  if (name == "program") {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
      for (int size : {32, 48, 64}) icon.addPixmap(ProgramPicture(size));
    return icon;
  }
  if (name == "information") return style->standardIcon(QStyle::SP_MessageBoxInformation);
  if (name == "warning") return style->standardIcon(QStyle::SP_MessageBoxWarning);
  return QIcon::fromTheme(Q(name));
}

QWidget* MakeLabel(const ControlLayout& c, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(Q(c.caption));
  l->setWordWrap(c.wrap);
  l->setAlignment((c.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  Tint(l, c.colour);
  if (c.bordered) {
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setLineWidth(1);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (HasColour(c.backColour)) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(c.backColour));
    l->setPalette(pal);
    l->setAutoFillBackground(true);
  }
  return l;
}

QWidget* MakePicture(const ControlLayout& c, QWidget* parent, double dpi) {
  auto* l = new QLabel(parent);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (!c.image.empty()) {
    // The icons of the layouts are 32 pixels at 96 DPI and grow with the DPI, as the
    // window does: from the icon's own larger size where it has one, else scaled. An
    // icon that comes smaller than 32 keeps its share.
    const QIcon icon = StockImage(c.image, parent->style());
    const int want = RoundHalfEven(32 * dpi / 96.0);
    QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(want, want);
    if (!pm.isNull() && pm.width() < want) {
      pm = icon.pixmap(32, 32);
      if (dpi != 96) pm = pm.scaled(pm.size() * (dpi / 96.0), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    l->setPixmap(pm);
  }
  return l;
}

QWidget* MakeTextBox(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* e = new QLineEdit(parent);
  if (c.kind == ControlKind::PasswordBox) e->setEchoMode(QLineEdit::Password);
  QObject::connect(e, &QLineEdit::textChanged, sink.context, Sender(sink, FormEvent::Type::Change));
  return e;
}

QWidget* MakeButton(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* p = new QPushButton(Q(c.caption), parent);
  p->setDefault(c.isDefault);
  QObject::connect(p, &QAbstractButton::clicked, sink.context, Sender(sink, FormEvent::Type::Click));
  return p;
}

QWidget* MakeCheckBox(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* x = new WrappingButton<QCheckBox>(
      Q(c.caption), parent, {QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents, QStyle::PE_IndicatorCheckBox});
  x->setChecked(c.value != 0);
  QObject::connect(x, &QAbstractButton::clicked, sink.context, Sender(sink, FormEvent::Type::Click));
  return x;
}

QWidget* MakeOptionButton(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  // Auto-exclusive among the option buttons of one parent: one group per frame.
  auto* r = new WrappingButton<QRadioButton>(
      Q(c.caption), parent, {QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents, QStyle::PE_IndicatorRadioButton});
  r->setChecked(c.value != 0);
  QObject::connect(r, &QAbstractButton::clicked, sink.context, Sender(sink, FormEvent::Type::Click));
  return r;
}

QWidget* MakeFrame(const ControlLayout& c, QWidget* parent) {
  return new FrameBox(Q(c.caption), parent, c.colour);
}

QWidget* MakeScrollBar(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* s = new QScrollBar(Qt::Horizontal, parent);
  s->setRange(std::min(c.min, c.max), std::max(c.min, c.max));
  s->setSingleStep(std::max(1, c.smallChange));
  s->setPageStep(std::max(1, c.largeChange));
  s->setValue(c.value);
  // A tab stop whose arrow keys move it, so the keyboard alone can set it; Qt's
  // scroll bars take Left as "more" unless told otherwise.
  s->setFocusPolicy(Qt::StrongFocus);
  s->setInvertedControls(false);
  QObject::connect(s, &QScrollBar::valueChanged, sink.context, Sender(sink, FormEvent::Type::Change));
  return s;
}

QWidget* MakeComboBox(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* cb = new QComboBox(parent);
  SetItemsOf(cb, c.items);
  QObject::connect(cb, &QComboBox::activated, sink.context, Sender(sink, FormEvent::Type::Click));
  return cb;
}

QWidget* MakeList(const ControlLayout& c, QWidget* parent, const ControlSink& sink) {
  auto* lb = new ListBox(parent);
  SetItemsOf(lb, c.items);
  QObject::connect(lb->selectionModel(), &QItemSelectionModel::selectionChanged, sink.context,
                   [lb, send = Sender(sink, FormEvent::Type::Click)] {
                     if (!lb->FromCode()) send();
                   });
  QObject::connect(lb, &QAbstractItemView::doubleClicked, sink.context, Sender(sink, FormEvent::Type::DblClick));
  return lb;
}

QWidget* MakeLine(const ControlLayout& c, QWidget* parent, double dpi) {
  const int width = std::max(1, RoundHalfEven(std::max(1, c.lineWidth) * dpi / 96.0));
  return new LineWidget(parent, HasColour(c.colour) ? QColor::fromRgba(c.colour) : parent->palette().color(QPalette::WindowText), width);
}

QWidget* MakeOfKind(const ControlLayout& c, QWidget* parent, double dpi, const ControlSink& sink) {
  switch (c.kind) {
    case ControlKind::Label: return MakeLabel(c, parent);
    case ControlKind::Picture: return MakePicture(c, parent, dpi);
    case ControlKind::TextBox:
    case ControlKind::PasswordBox: return MakeTextBox(c, parent, sink);
    case ControlKind::Button: return MakeButton(c, parent, sink);
    case ControlKind::CheckBox: return MakeCheckBox(c, parent, sink);
    case ControlKind::OptionButton: return MakeOptionButton(c, parent, sink);
    case ControlKind::Frame: return MakeFrame(c, parent);
    case ControlKind::HScrollBar: return MakeScrollBar(c, parent, sink);
    // A drive list drops down, as the standard one does.
    case ControlKind::ComboBox:
    case ControlKind::DriveList: return MakeComboBox(c, parent, sink);
    case ControlKind::ListBox:
    case ControlKind::FolderList:
    case ControlKind::FileList: return MakeList(c, parent, sink);
    case ControlKind::Line: return MakeLine(c, parent, dpi);
  }
  return new QWidget(parent);
}

}  // namespace

QWidget* MakeWidget(const ControlLayout& c, QWidget* parent, double dpi, const ControlSink& sink) {
  QWidget* w = MakeOfKind(c, parent, dpi, sink);
  if (c.fontPoints > 0 || c.bold) {
    QFont f = w->font();
    if (c.fontPoints > 0) f.setPointSizeF(c.fontPoints);
    f.setBold(c.bold);
    w->setFont(f);
  }
  return w;
}

QSize CaptionNeed(const ControlLayout& c, QWidget* w) {
  switch (c.kind) {
    case ControlKind::Label:
      if (c.wrap) return {};
      return w->sizeHint();
    case ControlKind::CheckBox:
    case ControlKind::OptionButton: return w->sizeHint();
    case ControlKind::Button: {
      // The style's own size without the smallest width some styles add: a button
      // laid out narrower than that is fine as long as its caption shows.
      auto* b = static_cast<QPushButton*>(w);
      const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
      QStyle* st = b->style();
      const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) * 2;
      const int margin = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
      const int indicator = b->autoDefault() || b->isDefault() ? st->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, b) * 2 : 0;
      return {text.width() + frame + margin + indicator, text.height() + frame + margin + indicator};
    }
    case ControlKind::Frame: return {w->minimumSizeHint().width(), 0};
    default: return {};
  }
}

bool CaptionWraps(QWidget* w) { return dynamic_cast<const WrapsCaption*>(w) != nullptr; }

int WrappedHeight(QWidget* w, int width) {
  auto* b = dynamic_cast<const WrapsCaption*>(w);
  return b ? b->HeightAt(width) : 0;
}

void SetCaptionWrapped(QWidget* w, bool on) {
  if (auto* b = dynamic_cast<WrapsCaption*>(w)) b->SetWrapped(on);
}

QIcon StockIcon(const std::string& name, QStyle* style) { return StockImage(name, style); }

QRect FrameCaptionText(QWidget* frame) {
  auto* f = dynamic_cast<FrameBox*>(frame);
  return f ? f->CaptionText() : QRect();
}

void ShiftFrameCaption(QWidget* frame, int px) {
  if (auto* f = dynamic_cast<FrameBox*>(frame)) f->SetCaptionShift(px);
}

LineWidget::LineWidget(QWidget* parent, QColor colour, int width)
    : QWidget(parent), colour_(colour), width_(width) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void LineWidget::SetEnds(QPoint from, QPoint to) {
  from_ = from;
  to_ = to;
  const int pad = width_ / 2 + 1;
  setGeometry(QRect(from, to).normalized().adjusted(-pad, -pad, pad, pad));
}

void LineWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(colour_, width_, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(from_ - pos(), to_ - pos());
}

ListBox::ListBox(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setModel(&model_);
}

QVariant ListBox::Names::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= names.size()) return {};
  return names[index.row()];
}

void ListBox::SetItems(const QStringList& items) {
  fromCode_ = true;
  model_.Set(items);
  fromCode_ = false;
}

int ListBox::Selected() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::Select(int row) {
  fromCode_ = true;
  if (row >= 0 && row < count()) {
    const QModelIndex i = model_.index(row);
    setCurrentIndex(i);
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
  } else {
    selectionModel()->clear();
  }
  fromCode_ = false;
}

QString TextOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  // A list's value is its selected entry: the focus alone makes an entry current.
  if (auto* lb = dynamic_cast<ListBox*>(w)) {
    const int row = lb->Selected();
    return row < 0 ? QString() : lb->Items()[row];
  }
  if (auto* s = qobject_cast<QScrollBar*>(w)) return QString::number(s->value());
  return {};
}

void SetTextOf(QWidget* w, const QString& t) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);  // also drops the box's undo history
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->setCurrentText(t);
  } else if (auto* s = qobject_cast<QScrollBar*>(w)) {
    s->setValue(t.toInt());
  } else if (auto* lb = dynamic_cast<ListBox*>(w)) {
    const int row = int(lb->Items().indexOf(t));
    if (row >= 0) lb->Select(row);
  }
}

int ValueOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  if (auto* s = qobject_cast<QScrollBar*>(w)) return s->value();
  if (auto* lb = dynamic_cast<ListBox*>(w)) return lb->Selected();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  return 0;
}

void SetValueOf(QWidget* w, int value) {
  if (auto* r = qobject_cast<QRadioButton*>(w)) {
    if (value != 0 || !r->isChecked()) {
      r->setChecked(value != 0);
    } else {
      // The checked button of a group does not let go by itself.
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(true);
    }
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setChecked(value != 0);
  } else if (auto* s = qobject_cast<QScrollBar*>(w)) {
    s->setValue(value);
  } else if (auto* lb = dynamic_cast<ListBox*>(w)) {
    lb->Select(value);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    const QSignalBlocker quiet(c);
    c->setCurrentIndex(value >= 0 && value < c->count() ? value : -1);
  }
}

std::vector<std::string> ItemsOf(QWidget* w) {
  std::vector<std::string> out;
  if (auto* lb = dynamic_cast<ListBox*>(w))
    for (const QString& s : lb->Items()) out.push_back(s.toStdString());
  if (auto* c = qobject_cast<QComboBox*>(w))
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  return out;
}

void SetItemsOf(QWidget* w, const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& s : items) list << Q(s);
  if (auto* lb = dynamic_cast<ListBox*>(w)) {
    lb->SetItems(list);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    const QSignalBlocker quiet(c);
    c->clear();
    c->addItems(list);
    c->setCurrentIndex(-1);
  }
}

}  // namespace bf::qt
