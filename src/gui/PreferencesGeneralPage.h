// PreferencesGeneralPage: the "General" page of the preferences: the Library's automatic scanning
// switch. It shows the switch each time it is shown and sets it on each click; the switch is the
// Library's own (an atomic), so nothing else is kept here. Without an open Library the box is
// disabled.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>

class QCheckBox;

namespace tavu {
class Engine;
}

namespace tavu::gui {

class PreferencesGeneralPage : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesGeneralPage(Engine& engine, QWidget* parent = nullptr);
    QCheckBox* AutoScanBox() const { return autoScan_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Engine& engine_;
    QCheckBox* autoScan_ = nullptr;
};

}  // namespace tavu::gui
