/*
 * Shows a VirtualUnit as a Qt window and turns mouse and keyboard input into calls on it. Each
 * deck panel built by MakeDeckPanel wires its buttons, jog and encoder areas, pitch fader and
 * search selector straight to the unit's Press, Release, Jog, Encoder, Fader and Selector calls.
 * Refresh works the other way: it reads the unit's screen and lamp bytes and repaints display_,
 * which DisplayView holds by reference and draws. It does this only when the unit's taken count
 * has moved. Keys reach TypeText through keyPressEvent only while the unit's screen is in mode 1,
 * and the other controls refuse focus so keys land on the window.
 */
#include "gui/VirtualUnitWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

#include "controller/ControlTables.h"
#include "controller/UnitScreenImage.h"

namespace tavu::gui {
namespace {

// Each unit pixel becomes a kScale by kScale block, both when Refresh draws and when a click is
// mapped back to unit coordinates.
constexpr int kScale = 2;
// Colour of a set pixel of the rendered unit screen; kDarkPixel is the unset colour and also the
// fill before the first draw.
constexpr QRgb kLitPixel = qRgb(24, 32, 40);
constexpr QRgb kDarkPixel = qRgb(178, 204, 178);
// Vertical drag distance, in pixels, of one jog or encoder step.
constexpr int kDragStep = 6;
// Item data of the selector's "Search off" entry, sent to the unit in place of one of the codes 0
// to 13.
constexpr int kSelectorStop = 15;

// Style sheet for a 14 by 14 lamp label: a rounded border with the given colour when lit, dark
// grey otherwise.
QString LampStyle(bool lit, const char* colour) {
    return QStringLiteral("QLabel { border-radius: 7px; border: 1px solid #202020; background: %1; }")
        .arg(lit ? QString::fromLatin1(colour) : QStringLiteral("#3a3a3a"));
}

}  // namespace

// The display, scaled: a click is a touch at the unit's own coordinates.
class VirtualUnitWindow::DisplayView final : public QWidget {
public:
    // image is the window's display_ and must outlive the view; the fixed size equals display_'s,
    // so it is drawn unscaled.
    DisplayView(controller::VirtualUnit& unit, const QImage& image, QWidget* parent)
        : QWidget(parent), unit_(unit), image_(image) {
        setFixedSize(controller::kDisplayWidth * kScale, controller::kDisplayHeight * kScale);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Keys typed next go to the window, which sends them while the unit shows its keyboard.
        window()->setFocus();
        // Integer division maps each 2 by 2 block back to one unit pixel, e.g. a click at (101,
        // 57) touches (50, 28).
        const QPoint at = event->position().toPoint() / kScale;
        unit_.TouchAt(at.x(), at.y());
    }

private:
    controller::VirtualUnit& unit_;
    const QImage& image_;
};

// A jog wheel or an encoder: the mouse wheel turns it a step per notch, a vertical drag a step per
// few pixels (up is forward).
class VirtualUnitWindow::TurnArea final : public QLabel {
public:
    TurnArea(const QString& caption, std::function<void(int)> turn, QWidget* parent)
        : QLabel(caption, parent), turn_(std::move(turn)) {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(90, 60);
        setStyleSheet(QStringLiteral("QLabel { background: #303840; color: #e0e0e0; border-radius: 30px; }"));
        setCursor(Qt::SizeVerCursor);
    }

protected:
    // The angle delta accumulates so wheels reporting less than 120 per event still add up to
    // whole notches, keeping the remainder. Two events of 60 make one step; -150 gives -1 step
    // with -30 left, since the division truncates toward zero.
    void wheelEvent(QWheelEvent* event) override {
        wheel_ += event->angleDelta().y();
        const int steps = wheel_ / 120;
        wheel_ -= steps * 120;
        if (steps != 0) turn_(steps);
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override { lastY_ = event->position().toPoint().y(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        const int y = event->position().toPoint().y();
        // Up is forward because y grows downwards: pressing at y 100 and moving to 87 gives (100 -
        // 87) / 6 = 2 steps.
        const int steps = (lastY_ - y) / kDragStep;
        if (steps == 0) return;
        // Moving lastY_ by whole steps rather than to y keeps the leftover pixels: in the example
        // lastY_ becomes 88, so one more pixel up completes the next step.
        lastY_ -= steps * kDragStep;
        turn_(std::clamp(steps, -127, 127));
    }

private:
    std::function<void(int)> turn_;
    int wheel_ = 0;
    int lastY_ = 0;
};

// Built once on first call; MakeDeckPanel lays the entries out in this order for both decks and
// passes the masks to Press and Release unchanged.
const std::array<VirtualUnitWindow::UnitButton, 10>& VirtualUnitWindow::Buttons() {
    static const std::array<UnitButton, 10> buttons = {{
        {controller::kPlayBit, "Play"},
        {controller::kCueBit, "Cue"},
        {controller::kHoldBit, "Load"},
        {controller::kGrabBit, "Grab"},
        {0x1000, "Bend +"},
        {0x0100, "Bend -"},
        {controller::kGrabScreenBit, "Grab screen"},
        {controller::kModifierBit, "Cue screen / Shift"},
        {0x2000, "Browse"},
        {controller::kConfigBit, "Config"},
    }};
    return buttons;
}

std::uint16_t VirtualUnitWindow::FaderWord(int position) {
    // The upper half travels in the low byte (0 ... 127); the lower half in the high byte as the
    // signed byte of its distance below the centre (1 ... 128).
    position = std::clamp(position, -128, 127);
    // Examples: 127 gives 0x007F, -1 gives 0x0100 and -128 gives 0x8000.
    if (position >= 0) return static_cast<std::uint16_t>(position);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(-position) << 8);
}

VirtualUnitWindow::VirtualUnitWindow(controller::VirtualUnit& unit, QWidget* parent)
    : QWidget(parent, Qt::Window), unit_(unit) {
    setWindowTitle(QStringLiteral("TAVU - Virtual ZUB"));
    display_ = QImage(controller::kDisplayWidth * kScale, controller::kDisplayHeight * kScale, QImage::Format_RGB32);
    display_.fill(kDarkPixel);
    displayView_ = new DisplayView(unit_, display_, this);

    auto* row = new QHBoxLayout(this);
    row->addWidget(MakeDeckPanel(0));
    auto* centre = new QVBoxLayout;
    centre->addWidget(displayView_);
    microphone_ = new QLabel(QStringLiteral("Mic"), this);
    microphone_->setAlignment(Qt::AlignCenter);
    centre->addWidget(microphone_);
    row->addLayout(centre);
    row->addWidget(MakeDeckPanel(1));
    setFocusPolicy(Qt::StrongFocus);
    // shownReports_ starts at -1, so this first Refresh draws even when the unit's taken count is
    // zero.
    Refresh();
}

QWidget* VirtualUnitWindow::MakeDeckPanel(int deck) {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(deck == 0 ? QStringLiteral("Deck A") : QStringLiteral("Deck B"), panel));

    auto* lampRow = new QHBoxLayout;
    static const char* const kLampNames[3] = {"Play", "Cue", "Flash"};
    for (int lamp = 0; lamp < 3; ++lamp) {
        auto* light = new QLabel(panel);
        light->setFixedSize(14, 14);
        light->setToolTip(QString::fromLatin1(kLampNames[lamp]));
        // Both decks share one array, deck A at 0 to 2 and deck B at 3 to 5; Refresh indexes it
        // the same way.
        lamps_[static_cast<std::size_t>(deck * 3 + lamp)] = light;
        lampRow->addWidget(light);
        lampRow->addWidget(new QLabel(QString::fromLatin1(kLampNames[lamp]), panel));
    }
    column->addLayout(lampRow);

    auto* grid = new QGridLayout;
    int index = 0;
    for (const UnitButton& entry : Buttons()) {
        auto* button = new QPushButton(QString::fromLatin1(entry.caption), panel);
        button->setFocusPolicy(Qt::NoFocus);
        const std::uint16_t mask = entry.mask;
        // The mask is copied into each lambda; pressed and released each send one call, so the
        // unit sees the button held while the mouse holds it.
        connect(button, &QPushButton::pressed, this, [this, deck, mask] { unit_.Press(deck, mask); });
        connect(button, &QPushButton::released, this, [this, deck, mask] { unit_.Release(deck, mask); });
        // Two columns: entries 0 and 1 share row 0, 2 and 3 row 1, and so on, five rows for the
        // ten buttons.
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }
    column->addLayout(grid);

    auto* turns = new QHBoxLayout;
    turns->addWidget(new TurnArea(QStringLiteral("Jog"), [this, deck](int steps) { unit_.Jog(deck, steps); }, panel));
    turns->addWidget(
        new TurnArea(QStringLiteral("Encoder"), [this, deck](int steps) { unit_.Encoder(deck, steps); }, panel));
    column->addLayout(turns);

    auto* controls = new QHBoxLayout;
    auto* fader = new QSlider(Qt::Vertical, panel);
    fader->setRange(-128, 127);
    fader->setValue(0);
    fader->setToolTip(QStringLiteral("Pitch"));
    fader->setFocusPolicy(Qt::NoFocus);  // keys belong to the unit's keyboard
    connect(fader, &QSlider::valueChanged, this, [this, deck](int value) { unit_.Fader(deck, FaderWord(value)); });
    controls->addWidget(fader);
    auto* selector = new QComboBox(panel);
    selector->addItem(QStringLiteral("Search off"), kSelectorStop);
    // Item data, not the list index, carries the code: index 1 holds code 0 "Back 1", index 2 code
    // 1 "Forward 1", up to code 13 "Forward 7".
    for (int code = 0; code < 14; ++code)
        selector->addItem(QStringLiteral("%1 %2").arg(code % 2 ? QStringLiteral("Forward") : QStringLiteral("Back"))
                              .arg(code / 2 + 1),
                          code);
    selector->setFocusPolicy(Qt::NoFocus);
    connect(selector, &QComboBox::currentIndexChanged, this, [this, deck, selector](int chosen) {
        // The chosen item's data is read back, so "Search off" sends kSelectorStop.
        unit_.Selector(deck, static_cast<std::uint8_t>(selector->itemData(chosen).toInt()));
    });
    controls->addWidget(selector, 0, Qt::AlignTop);
    column->addLayout(controls);
    return panel;
}

bool VirtualUnitWindow::LampShown(int deck, int lamp) const {
    // Deck 0 reads bytes 0 to 2 in lamp order; deck 1 reads them mirrored from byte 5 down, play
    // at 5, cue at 4, flash at 3. Any non-zero byte counts as lit.
    const int byte = deck == 0 ? lamp : 5 - lamp;
    return lampBytes_[static_cast<std::size_t>(byte)] != 0;
}

void VirtualUnitWindow::Refresh() {
    const long long taken = unit_.Counts().taken;
    // Nothing is redrawn, lamps included, while the taken count equals the one last shown.
    if (taken == shownReports_) return;
    shownReports_ = taken;
    const controller::UnitScreen screen = unit_.Screen();
    controller::UnitScreenImage image;
    controller::RenderUnitScreen(screen, &image);
    // Each unit pixel is written over two scan lines and two columns; the rendered image must be
    // no larger than kDisplayWidth by kDisplayHeight, since display_ is only twice that.
    for (int y = 0; y < image.height; ++y) {
        auto* top = reinterpret_cast<QRgb*>(display_.scanLine(y * kScale));
        auto* bottom = reinterpret_cast<QRgb*>(display_.scanLine(y * kScale + 1));
        for (int x = 0; x < image.width; ++x) {
            const QRgb colour = image.At(x, y) ? kLitPixel : kDarkPixel;
            top[x * kScale] = top[x * kScale + 1] = colour;
            bottom[x * kScale] = bottom[x * kScale + 1] = colour;
        }
    }
    displayView_->update();

    lampBytes_ = screen.Lamps();
    // Colours by lamp index, shared by both decks: play green, cue amber, flash red.
    static const char* const kColours[3] = {"#40e040", "#f0a020", "#f04040"};
    for (int deck = 0; deck < 2; ++deck)
        for (int lamp = 0; lamp < 3; ++lamp)
            lamps_[static_cast<std::size_t>(deck * 3 + lamp)]->setStyleSheet(
                LampStyle(LampShown(deck, lamp), kColours[lamp]));
    // The microphone byte is 0 while the microphone is on.
    microphone_->setText(lampBytes_[7] == 0 ? QStringLiteral("Mic on") : QStringLiteral("Mic off"));
}

void VirtualUnitWindow::TypeText(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\b')) {
            // typed_ mirrors the text entered since the last Enter. Backspace drops its last
            // character and resends the whole remaining text with false; on an empty typed_ it
            // sends an empty string.
            if (!typed_.empty()) typed_.pop_back();
            unit_.Type(typed_, false);
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Enter sends a carriage return and starts typed_ afresh, for \r and \n alike.
            unit_.Type("\r", true);
            typed_.clear();
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            typed_ += static_cast<char>(c.unicode());
            unit_.Type(std::string(1, static_cast<char>(c.unicode())), true);
        }
    }
}

void VirtualUnitWindow::keyPressEvent(QKeyEvent* event) {
    // The unit's keyboard exists only while it shows it.
    if (unit_.Screen().Mode() != 1) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Backspace and Return or Enter are mapped to the characters TypeText handles, whatever text
    // the event itself carries.
    if (event->key() == Qt::Key_Backspace) {
        TypeText(QStringLiteral("\b"));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TypeText(QStringLiteral("\r"));
    } else if (!event->text().isEmpty()) {
        TypeText(event->text());
    }
    // Accepted even when TypeText drops every character, so the key is not passed on.
    event->accept();
}

}  // namespace tavu::gui
